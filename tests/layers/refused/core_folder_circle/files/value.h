#pragma once
#include "core/files/reader.h"
