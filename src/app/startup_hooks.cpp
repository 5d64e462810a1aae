// The shipped program has no test switches.
#include "gui/shell/startup_hooks.h"

namespace tolvane::startup_hooks {

std::optional<int> afterApplication(QApplication&)
{
    return std::nullopt;
}

void beforeWindow() { }

} // namespace tolvane::startup_hooks
