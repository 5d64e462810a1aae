// The widgets layer may not reach the program.
#include "app/main.h"
