#pragma once
// Failures are exceptions. Those the program raises itself carry the stack
// trace of the place they were thrown from; for others the trace is taken
// where they are caught.
#include <QString>
#include <exception>
#include <stdexcept>

namespace tolvane {

// One frame a line, most recent first, ending with a line break.
QString captureStackTrace(int skipFrames = 1);
QString demangle(const char* mangled);

class TracedError : public std::runtime_error {
public:
    explicit TracedError(const QString& message);
    const QString& message() const { return m_message; }
    const QString& trace() const { return m_trace; }

private:
    QString m_message;
    QString m_trace;
};

// What a report shows of a caught failure.
struct FailureInfo {
    QString typeName; // demangled class name, e.g. std::runtime_error
    QString message;
    QString trace; // multi-line, ends with a line break
};
FailureInfo describe(const std::exception_ptr& failure);

// The system's text for an errno value, safe on any thread (strerror is not).
QString errnoText(int code);

} // namespace tolvane
