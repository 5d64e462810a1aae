#include "core/shell/platform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolvane::platform {

namespace {
#ifdef Q_OS_WIN
LineEnding g_ending = LineEnding::CRLF;
#else
LineEnding g_ending = LineEnding::LF;
#endif
} // namespace

LineEnding textLineEnding()
{
    return g_ending;
}
void setTextLineEnding(LineEnding ending)
{
    g_ending = ending;
}

QByteArray toPlatformLineEndings(const QByteArray& lfText)
{
    if (g_ending == LineEnding::LF)
        return lfText;
    QByteArray out = lfText;
    // Expects bare LF input: "a\nb" becomes "a\r\nb", but a break that is already CR LF would gain
    // a second CR.
    out.replace("\n", "\r\n");
    return out;
}

QString toPlatformLineEndings(const QString& lfText)
{
    if (g_ending == LineEnding::LF)
        return lfText;
    QString out = lfText;
    out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return out;
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // Fixed, so that glibc does not raise it by itself (up to 32 MiB) once
    // such a block is freed.
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

} // namespace tolvane::platform
