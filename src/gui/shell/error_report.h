#pragma once
// The failure hook and the error log: what no command handled is appended to
// the log and shown in an error box, and the program runs on.
#include <QString>
#include <exception>

namespace tolvane {

extern QString LOG_PATH;
extern const QString APP_VERSION; // "1.3.6"

// Fixes LOG_PATH from TOLVANE_LOG_PATH (set but empty counts as set) or the home folder.
void initLogPath();

void excepthook(const std::exception_ptr& failure);
QString log_exception(const std::exception_ptr& failure);
void _log(const QString& text);
void alert(const QString& title, const QString& msg);

// Qt's fatal message and std::terminate: the failure is logged, then the
// process aborts with a non-zero status. Needs LOG_PATH.
void installFatalHandlers();

// SIGINT, SIGTERM, SIGHUP and SIGABRT from outside end the process with status
// 0, after removing the files registered with exit_cleanup; an
// abort the process raises itself stays an abort.
void installSignalHandlers();

} // namespace tolvane
