#include "i18n/i18n.h"
#include "shell/application.h"
#include "shell/error_report.h"
#include "shell/mainwindow.h"
#include "shell/failure.h"

#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

using namespace tolvane;

namespace {

// Self-test switches for the process-level tests: TOLVANE_SELFTEST holds
// "fail-construction", "close-boxes" or "print-lang-file". Nothing else reads them.
bool selftest(const char* what)
{
    return qEnvironmentVariable("TOLVANE_SELFTEST").split(QLatin1Char(',')).contains(QLatin1String(what));
}

} // namespace

int main(int argc, char** argv)
{
    initLogPath();
    installSignalHandlers();
    GuardedApplication app(argc, argv);
    if (selftest("print-lang-file")) {
        QTextStream(stdout) << i18n::_lang_file(QStringLiteral("en")) << '\n';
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
    return run_main_window([]() -> QWidget* {
        if (selftest("fail-construction"))
            throw TracedError(QStringLiteral("window construction failed (self-test)"));
        return new MainWindow();
    });
}
