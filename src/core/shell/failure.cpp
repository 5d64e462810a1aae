/*
 * Turns a caught exception into a type name, a message and a stack trace that can be shown. A
 * TracedError takes its trace while it is constructed, and describe() later passes that trace on;
 * for other exceptions describe() takes one on the spot, which shows where the failure was
 * handled. Both variants of captureStackTrace() write one "  at " line per frame, and demangle()
 * makes the names readable.
 */
#include "core/shell/failure.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// dbghelp.h needs the types of windows.h first.
#include <dbghelp.h>
#ifdef _MSC_VER
#pragma comment(lib, "dbghelp.lib")
#endif
#else
#include <execinfo.h>
#endif

namespace tolvane {

QString demangle(const char* mangled)
{
#if defined(__GNUC__)
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free. St13runtime_error becomes
    // std::runtime_error; a name it cannot decode comes back unchanged.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && out ? out.get() : mangled);
#else
    // MSVC's type names are readable already: "class std::runtime_error".
    QString name = QString::fromUtf8(mangled);
    for (const QLatin1String prefix : { QLatin1String("class "), QLatin1String("struct ") }) {
        if (name.startsWith(prefix))
            return name.mid(prefix.size());
    }
    return name;
#endif
}

#if defined(_WIN32)
QString captureStackTrace(int skipFrames)
{
    const HANDLE process = GetCurrentProcess();
    // The symbol handler is set up once; only the GUI thread takes traces.
    static const bool symbols = [process] {
        SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
        return SymInitialize(process, nullptr, TRUE) != FALSE;
    }();
    void* frames[62];
    const int n = CaptureStackBackTrace(DWORD(skipFrames), 62, frames, nullptr);
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
    auto* info = reinterpret_cast<SYMBOL_INFO*>(buffer);
    QString out;
    for (int i = 0; i < n; ++i) {
        const DWORD64 address = reinterpret_cast<DWORD64>(frames[i]);
        QString module = QStringLiteral("?");
        wchar_t path[MAX_PATH];
        HMODULE handle = nullptr;
        // The flags look the module up by an address inside it and leave its reference count
        // alone, so no FreeLibrary is due.
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                reinterpret_cast<LPCWSTR>(frames[i]), &handle)
            && GetModuleFileNameW(handle, path, MAX_PATH) > 0)
            module = QString::fromWCharArray(path);
        QString line = module;
        // The buffer is reused for each frame, and clearing it also wipes the two size fields,
        // which SymFromAddr needs set before the call.
        std::memset(buffer, 0, sizeof(buffer));
        info->SizeOfStruct = sizeof(SYMBOL_INFO);
        info->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        if (symbols && SymFromAddr(process, address, &displacement, info))
            line += QLatin1Char('(') + QString::fromLocal8Bit(info->Name) + QStringLiteral("+0x")
                + QString::number(displacement, 16) + QLatin1Char(')');
        line += QStringLiteral(" [0x") + QString::number(address, 16) + QLatin1Char(']');
        out += QStringLiteral("  at ") + line + QLatin1Char('\n');
    }
    return out;
}
#else
QString captureStackTrace(int skipFrames)
{
    void* frames[64];
    const int n = backtrace(frames, 64);
    // The strings lie in the same malloc block as the pointer array, so one free releases both. On
    // failure the pointer is null and each frame shows "?".
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, n), std::free);
    QString out;
    for (int i = skipFrames; i < n; ++i) {
        QString line = symbols ? QString::fromLocal8Bit(symbols.get()[i]) : QStringLiteral("?");
        // "binary(mangled+0x12) [0x...]": show the function name demangled.
        const int open = line.indexOf(QLatin1Char('('));
        const int plus = line.indexOf(QLatin1Char('+'), open);
        // In "app(_Z3foov+0x1a)" open is 3 and plus is 11, so the 7 characters between them become
        // "foo()". A frame without a name, as in "lib.so(+0x12)", has plus right after open and
        // stays as it is.
        if (open >= 0 && plus > open + 1) {
            const QByteArray name = line.mid(open + 1, plus - open - 1).toLocal8Bit();
            line = line.left(open + 1) + demangle(name.constData()) + line.mid(plus);
        }
        out += QStringLiteral("  at ") + line + QLatin1Char('\n');
    }
    return out;
}
#endif

// Skipping two frames leaves out captureStackTrace() and this constructor, so the trace starts
// where the error was made, provided neither was inlined.
TracedError::TracedError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_trace(captureStackTrace(2))
{
}

FailureInfo describe(const std::exception_ptr& failure)
{
    FailureInfo info;
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr, which must not be null.
        // TracedError has to be caught before its base std::exception, or its own trace would be
        // lost.
        std::rethrow_exception(failure);
    } catch (const TracedError& e) {
        info = { demangle(typeid(e).name()), e.message(), e.trace() };
    } catch (const std::exception& e) {
        info = { demangle(typeid(e).name()), QString::fromUtf8(e.what()), captureStackTrace(2) };
    } catch (...) {
#if defined(__GNUC__)
        // Names even types that are no class: after throw 42 this gives "int". It can be null for
        // an exception from another language.
        const std::type_info* t = abi::__cxa_current_exception_type();
        info = { t ? demangle(t->name()) : QStringLiteral("unknown"), QString(), captureStackTrace(2) };
#else
        info = { QStringLiteral("unknown"), QString(), captureStackTrace(2) };
#endif
    }
    if (info.trace.isEmpty())
        info.trace = QStringLiteral("  (no stack trace)\n");
    return info;
}

QString errnoText(int code)
{
    return qt_error_string(code);
}

} // namespace tolvane
