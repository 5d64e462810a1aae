/*
 * Prepares the log path and handlers before the application object, ends early if a startup hook
 * returns an exit status, and otherwise runs the main window.
 */
#include "shell/application.h"
#include "shell/error_report.h"
#include "shell/mainwindow.h"
#include "shell/startup_hooks.h"

using namespace tolvane;

int main(int argc, char** argv)
{
    initLogPath();
    installFatalHandlers();
    installSignalHandlers();
    GuardedApplication app(argc, argv);
    if (const std::optional<int> status = startup_hooks::after_application(app))
        return *status;
    return run_main_window([]() -> QWidget* {
        startup_hooks::before_window();
        return new MainWindow();
    });
}
