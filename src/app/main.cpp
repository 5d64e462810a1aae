#include "app/main_window.h"
#include "core/files/recovery.h"
#include "core/shell/command_line.h"
#include "core/shell/platform.h"
#include "gui/export/preview_files.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/application.h"
#include "gui/shell/error_report.h"
#include "gui/shell/guard.h"
#include "gui/shell/startup_hooks.h"

#include <QTimer>

#include <cstdio>

using namespace tolvane;

namespace {

void print(const QString& text)
{
    // UTF-8 whatever the locale: nothing has set the locale's codec yet.
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    platform::keepLargeBlocksApart();
    initLogPath();
    installFatalHandlers();
    installSignalHandlers();
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    switch (command_line::request(raw)) {
    case command_line::Request::Help:
        print(
            i18n_t(QStringLiteral("사용법: tolvane [옵션] [파일]\n톨베인을 시작하고, 파일을 주면 그 파일을 엽니다.\n\n"
                                  "  -h, --help     이 도움말을 보이고 끝냅니다\n"
                                  "  -v, --version  버전을 보이고 끝냅니다\n\n"
                                  "Qt의 옵션(-platform, -style 등)도 받습니다.")));
        return 0;
    case command_line::Request::Version:
        print(QStringLiteral("tolvane ") + APP_VERSION);
        return 0;
    case command_line::Request::Run:
        break;
    }
    prepareScreenScaling();
    GuardedApplication app(argc, argv);
    // Pages of password documents that an earlier run could not remove.
    sweepStalePreviews();
    if (const std::optional<int> status = startup_hooks::afterApplication(app))
        return *status;
    return runMainWindow([&app]() -> QWidget* {
        startup_hooks::beforeWindow();
        auto* window = new MainWindow();
        window->keepStateIn(recovery::defaultFolder()); // before it shows: at its place at once
        // Once the window shows: recovery copies left behind, then the file named on the command line.
        QTimer::singleShot(0, window, guarded([window, arguments = app.arguments()] { window->start_up(arguments); }));
        return window;
    });
}
