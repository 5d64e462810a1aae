#include "gui/shell/error_report.h"

#include "core/build_config.h"
#include "core/shell/exit_cleanup.h"
#include "core/shell/failure.h"
#include "core/shell/platform.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace tolvane {

QString LOG_PATH;
const QString APP_VERSION = QStringLiteral(TOLVANE_VERSION);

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
        f.write(platform::toPlatformLineEndings(entry).toUtf8());
        f.close();
    } catch (...) {
        // The log is best effort: a failure here must never become a second failure.
    }
}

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
    try {
        message = describe(failure).message;
    } catch (...) {
    }
    const QString path = log_exception(failure);
    alert(QStringLiteral("오류"),
        QStringLiteral("예기치 못한 오류가 발생했습니다.\n") + message + QStringLiteral("\n\n로그: ") + path);
}

void runGuarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        excepthook(std::current_exception());
    }
}

// Qt's fatal message as a failure, with the stack it was raised from; the log
// names it by this class.
class QtFatalMessage : public TracedError {
public:
    using TracedError::TracedError;
};

namespace {

#if defined(_WIN32)
// Windows has no way for another process to send SIGABRT: it only ever comes
// from abort() inside the program, which must not pass for a clean end.
extern "C" void onTerminationSignal(int sig)
{
    exit_cleanup::removeAllNow();
    std::_Exit(sig == SIGABRT ? 3 : 0);
}
#else
// Only async-signal-safe calls here; nothing is saved on this path, but the
// files that must not outlive the process are removed. A SIGABRT the process
// raised itself (abort() after Qt's fatal message, std::terminate, a failed
// check in a library) keeps its default action, so the process ends as
// aborted; one sent from outside ends it with 0 like SIGTERM.
extern "C" void onTerminationSignal(int sig, siginfo_t* info, void*)
{
    exit_cleanup::removeAllNow();
    if (sig == SIGABRT && info && info->si_pid == getpid()) {
        signal(SIGABRT, SIG_DFL);
        raise(SIGABRT); // delivered when this handler returns
        return;
    }
    std::_Exit(0);
}
#endif

QtMessageHandler previousMessageHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg)
        log_exception(std::make_exception_ptr(QtFatalMessage(message)));
    if (previousMessageHandler)
        previousMessageHandler(type, context, message); // prints it; Qt aborts after a fatal one
}

[[noreturn]] void onTerminate()
{
    static bool entered = false;
    if (!entered) {
        entered = true;
        std::exception_ptr failure = std::current_exception();
        if (!failure)
            failure = std::make_exception_ptr(TracedError(QStringLiteral("std::terminate without a failure")));
        const QString path = log_exception(failure);
        const FailureInfo info = describe(failure);
        const QByteArray line = (QStringLiteral("tolvane: ") + info.typeName + QStringLiteral(": ") + info.message
            + QStringLiteral(" (error log: ") + path + QStringLiteral(")\n"))
                                    .toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    std::abort();
}

} // namespace

void installFatalHandlers()
{
    previousMessageHandler = qInstallMessageHandler(onQtMessage);
    std::set_terminate(onTerminate);
}

void installSignalHandlers()
{
#if defined(_WIN32)
    for (int sig : { SIGINT, SIGTERM, SIGABRT })
        std::signal(sig, onTerminationSignal); // a refused handler is skipped
#else
    // SIGHUP: the terminal the program was started from went away; one that
    // the starter ignores (nohup) stays ignored.
    for (int sig : { SIGINT, SIGTERM, SIGABRT, SIGHUP }) {
        struct sigaction previous = {};
        if (sig == SIGHUP && sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_sigaction = onTerminationSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr); // a refused handler is skipped
    }
#endif
}

} // namespace tolvane
