// Folders that include one way only, with includes inside a folder too.
#pragma once
#include "core/document/value.h"
