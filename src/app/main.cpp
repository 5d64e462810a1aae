#include "gui/shell/application.h"
#include "gui/shell/error_report.h"
#include "gui/shell/guard.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/startup_hooks.h"

#include <QTimer>

using namespace tolvane;

int main(int argc, char** argv)
{
    initLogPath();
    installFatalHandlers();
    installSignalHandlers();
    // Before the application object: scaled to the screen's factor, with
    // pixmaps (the window icon) taken at the device's resolution.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    GuardedApplication app(argc, argv);
    if (const std::optional<int> status = startup_hooks::after_application(app))
        return *status;
    return run_main_window([&app]() -> QWidget* {
        startup_hooks::before_window();
        auto* window = new MainWindow();
        // Once the window shows: recovery copies left behind, then the file named on the command line.
        QTimer::singleShot(0, window, guarded([window, arguments = app.arguments()] { window->start_up(arguments); }));
        return window;
    });
}
