#pragma once
#include "core/document/record.h"
#include "core/files/reader.h"
