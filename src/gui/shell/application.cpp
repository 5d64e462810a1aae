#include "gui/shell/application.h"

#include "gui/i18n/i18n.h"
#include "gui/shell/accessibility.h"
#include "gui/shell/error_report.h"

#include <QIcon>
#include <QWidget>
#include <memory>

namespace tolvane {

void prepareScreenScaling()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
}

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("tolvane"));
    // No display name: the X11 and Wayland plugins append it to every window
    // title, and the titles shown must be exactly the window's own.
    setApplicationVersion(APP_VERSION);
    setDesktopFileName(QStringLiteral("org.tolvane.Tolvane")); // Wayland app id = desktop entry
    // PNG sizes: an SVG icon would need the Qt SVG plugin, which is not a dependency.
    QIcon fallback;
    for (int size : { 16, 24, 32, 48, 64, 128, 256 })
        fallback.addFile(QStringLiteral(":/icons/%1/org.tolvane.Tolvane.png").arg(size), QSize(size, size));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tolvane.Tolvane"), fallback));
    i18n::initRoots(applicationDirPath());
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        // Before every filter: the accessibility bridge's would pass the key on.
        if (a11y::SecretTyping::deliverSecretKey(receiver, event))
            return true;
        return QApplication::notify(receiver, event);
    } catch (...) {
        excepthook(std::current_exception());
        return false;
    }
}

int runMainWindow(const std::function<QWidget*()>& makeWindow)
{
    std::unique_ptr<QWidget> window;
    try {
        window.reset(makeWindow());
        window->show();
    } catch (...) {
        excepthook(std::current_exception());
        return 1;
    }
    return QApplication::exec();
}

} // namespace tolvane
