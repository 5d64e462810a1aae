// The shipped program has no test switches.
#include "gui/shell/startup_hooks.h"

namespace tolvane::startup_hooks {

std::optional<int> after_application(QApplication&)
{
    return std::nullopt;
}

void before_window() { }

} // namespace tolvane::startup_hooks
