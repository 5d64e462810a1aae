// The test switches of tolvane_selftest, the program built from the same main
// for the process-level tests. TOLVANE_SELFTEST holds a comma-separated list:
//   print-lang-file    prints the path of the English language file and ends with 0;
//   print-high-dpi     prints the high-DPI attributes in force and the window icon's sizes, ends with 0;
//   close-boxes        accepts the open modal box every 200 ms;
//   fail-construction  the main window's construction fails;
//   terminate          a failure escapes every handler once the event loop runs.
#include "core/shell/failure.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/startup_hooks.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

namespace tolvane::startup_hooks {

namespace {

bool selftest(const char* what)
{
    return qEnvironmentVariable("TOLVANE_SELFTEST").split(QLatin1Char(',')).contains(QLatin1String(what));
}

[[noreturn]] void raiseFailure()
{
    throw TracedError(QStringLiteral("escaped every handler (self-test)"));
}

// A failure that reaches a noexcept boundary goes to std::terminate.
void escapeEverything() noexcept
{
    void (*volatile raise)() = raiseFailure;
    raise();
}

} // namespace

std::optional<int> after_application(QApplication& app)
{
    if (selftest("print-lang-file")) {
        QTextStream(stdout) << i18n::_lang_file(QStringLiteral("en")) << '\n';
        return 0;
    }
    if (selftest("print-high-dpi")) {
        QTextStream out(stdout);
        out << "scaling " << QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling) << " pixmaps "
            << QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps) << " icon";
        for (const QSize& s : QApplication::windowIcon().availableSizes())
            out << ' ' << s.width();
        out << '\n';
        return 0;
    }
    if (selftest("close-boxes")) {
        auto* closer = new QTimer(&app);
        QObject::connect(closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        closer->start(200);
    }
    if (selftest("terminate"))
        QTimer::singleShot(0, &app, [] { escapeEverything(); });
    return std::nullopt;
}

void before_window()
{
    if (selftest("fail-construction"))
        throw TracedError(QStringLiteral("window construction failed (self-test)"));
}

} // namespace tolvane::startup_hooks
