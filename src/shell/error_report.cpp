/*
 * Turns an exception that reached a guard into a log entry and a warning box. runGuarded catches
 * it and passes it to excepthook, which logs it through log_exception and _log and then calls
 * alert. The logging and the box each swallow their own failures, so a failed log entry does not
 * stop the box. initLogPath has to come first: while LOG_PATH is empty, nothing is written.
 */
#include "shell/error_report.h"

#include "build_config.h"
#include "shell/failure.h"
#include "shell/guard.h"
#include "shell/platform.h"
#include "shell/prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>

namespace tolvane {

QString LOG_PATH;
const QString APP_VERSION = QStringLiteral(TOLVANE_VERSION);

// The environment variable wins even when it is set to an empty text; LOG_PATH is then empty and
// logging is off.
void initLogPath()
{
    if (qEnvironmentVariableIsSet("TOLVANE_LOG_PATH"))
        LOG_PATH = qEnvironmentVariable("TOLVANE_LOG_PATH");
    else
        LOG_PATH = QDir(QDir::homePath()).filePath(QStringLiteral("tolvane_error.log"));
}

void _log(const QString& text)
{
    try {
        if (LOG_PATH.isEmpty())
            return;
        // A bare file name has the folder "." and lands in the working directory.
        if (!QDir().mkpath(QFileInfo(LOG_PATH).path()))
            return;
        QFile f(LOG_PATH);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QString entry = QLatin1Char('\n') + QString(70, QLatin1Char('=')) + QLatin1Char('\n')
            + QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd HH:mm:ss] ")) + text
            + QLatin1Char('\n');
        // The file is open in binary mode, so the line feeds have to be converted here.
        f.write(platform::toPlatformLineEndings(entry).toUtf8());
        f.close();
    } catch (...) {
        // The log is best effort: a failure here must never become a second failure.
    }
}

// The path comes back even if the entry could not be written.
QString log_exception(const std::exception_ptr& failure)
{
    try {
        const FailureInfo info = describe(failure);
        _log(info.typeName + QStringLiteral(": ") + info.message + QLatin1Char('\n') + info.trace);
    } catch (...) {
    }
    return LOG_PATH;
}

void alert(const QString& title, const QString& msg)
{
    try {
        MessageSpec spec;
        spec.icon = QMessageBox::Warning;
        spec.title = title;
        spec.text = msg;
        prompts().message(spec);
    } catch (...) {
    }
}

void excepthook(const std::exception_ptr& failure)
{
    QString message;
    // A failed description leaves the message empty; logging and the box still follow.
    try {
        message = describe(failure).message;
    } catch (...) {
    }
    const QString path = log_exception(failure);
    alert(QStringLiteral("오류"),
          QStringLiteral("예기치 못한 오류가 발생했습니다.\n") + message + QStringLiteral("\n\n로그: ") + path);
}

// An exception from body ends here after it is reported; the caller carries on as if body had
// returned.
void runGuarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        excepthook(std::current_exception());
    }
}

namespace {
extern "C" void onTerminationSignal(int)
{
    // Only async-signal-safe calls here; nothing is saved on this path.
    std::_Exit(0);
}
} // namespace

void installSignalHandlers()
{
    for (int sig : {SIGINT, SIGTERM, SIGABRT})
        std::signal(sig, onTerminationSignal); // a refused handler is skipped
}

} // namespace tolvane
