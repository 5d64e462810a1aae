#include "core/shell/exit_cleanup.h"

#include <QFile>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tolvane::exit_cleanup {

namespace {

// NUL-ended native paths one after another; a path counts once `used` has
// grown past it, so a signal in the middle of an append sees none of it.
constexpr std::size_t kBufferSize = 64 * 1024;
char buffer[kBufferSize];
std::atomic<std::size_t> used { 0 };
static_assert(std::atomic<std::size_t>::is_always_lock_free, "read from a signal handler");
std::mutex appending;

extern "C" void removeAtProcessExit()
{
    removeAllNow();
}

} // namespace

bool remove_at_exit(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    std::lock_guard<std::mutex> hold(appending);
    static const bool hooked = std::atexit(removeAtProcessExit) == 0;
    Q_UNUSED(hooked);
    const std::size_t start = used.load();
    if (native.isEmpty() || start + std::size_t(native.size()) + 1 > kBufferSize)
        return false;
    std::memcpy(buffer + start, native.constData(), std::size_t(native.size()) + 1);
    used.store(start + std::size_t(native.size()) + 1);
    return true;
}

void remove_all()
{
    std::lock_guard<std::mutex> hold(appending);
    removeAllNow();
    used.store(0);
}

void removeAllNow() noexcept
{
    const std::size_t end = used.load();
    for (std::size_t at = 0; at < end;) {
        const char* path = buffer + at;
#ifdef Q_OS_UNIX
        ::unlink(path);
#else
        std::remove(path);
#endif
        at += std::strlen(path) + 1;
    }
}

} // namespace tolvane::exit_cleanup
