/*
 * Describes a caught exception as type name, message and stack trace. A TracedError records the
 * stack when it is constructed and describe hands that trace on; for other exceptions the throwing
 * frames are already unwound, so the trace shows the path to describe instead.
 */
#include "shell/failure.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tolvane {

QString demangle(const char* mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && out ? out.get() : mangled);
}

QString captureStackTrace(int skipFrames)
{
    void* frames[64];
    const int n = backtrace(frames, 64);
    // One block holds the pointers and the strings, so one free releases all of them.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, n), std::free);
    QString out;
    for (int i = skipFrames; i < n; ++i) {
        QString line = symbols ? QString::fromLocal8Bit(symbols.get()[i]) : QStringLiteral("?");
        // "binary(mangled+0x12) [0x...]": show the function name demangled.
        const int open = line.indexOf(QLatin1Char('('));
        const int plus = line.indexOf(QLatin1Char('+'), open);
        // "app(_Z3foov+0x12)" becomes "app(foo()+0x12)". In "app(+0x12)" the name is empty and the
        // line stays as it is.
        if (open >= 0 && plus > open + 1) {
            const QByteArray name = line.mid(open + 1, plus - open - 1).toLocal8Bit();
            line = line.left(open + 1) + demangle(name.constData()) + line.mid(plus);
        }
        out += QStringLiteral("  at ") + line + QLatin1Char('\n');
    }
    return out;
}

TracedError::TracedError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_trace(captureStackTrace(2))
{
}

// The failure must not be null, as rethrowing needs an exception. TracedError is caught before its
// base class, which would otherwise take it and lose the stored trace.
FailureInfo describe(const std::exception_ptr& failure)
{
    FailureInfo info;
    try {
        std::rethrow_exception(failure);
    } catch (const TracedError& e) {
        info = {demangle(typeid(e).name()), e.message(), e.trace()};
    } catch (const std::exception& e) {
        info = {demangle(typeid(e).name()), QString::fromUtf8(e.what()), captureStackTrace(2)};
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        info = {t ? demangle(t->name()) : QStringLiteral("unknown"), QString(), captureStackTrace(2)};
    }
    if (info.trace.isEmpty())
        info.trace = QStringLiteral("  (no stack trace)\n");
    return info;
}

} // namespace tolvane
