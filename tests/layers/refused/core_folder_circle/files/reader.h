// ...while the reader of the files folder includes the record helpers: a circle.
#pragma once
#include "core/editing/record.h"
