// What the widgets layer may include.
#include "core/files/json_value.h"
#include "gui/shell/guard.h"
#include <QWidget>
