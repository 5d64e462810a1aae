#pragma once
// Where the test build of the program steps into start-up (the switches of
// tests/app/selftest_hooks.cpp). The shipped program links
// src/app/startup_hooks.cpp, in which both do nothing.
#include <optional>

class QApplication;

namespace tolvane::startup_hooks {

// Once the application object exists: a status to end with at once, or none to go on.
std::optional<int> afterApplication(QApplication& app);
// Right before the main window is made.
void beforeWindow();

} // namespace tolvane::startup_hooks
