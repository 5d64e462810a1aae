// What the widgets layer may include.
#include "core/document/json_value.h"
#include "gui/shell/guard.h"
#include <QWidget>
