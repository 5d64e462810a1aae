// A core source may not reach the widgets layer.
#include "gui/shell/guard.h"
