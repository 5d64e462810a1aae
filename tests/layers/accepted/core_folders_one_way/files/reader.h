#pragma once
#include "core/document/record.h"
