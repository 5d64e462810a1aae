/*
 * Holds the line ending for written text, with a default chosen by platform, and opens local paths
 * with the desktop's default application. The setter changes the ending for both conversions from
 * then on.
 */
#include "shell/platform.h"

#include <QDesktopServices>
#include <QUrl>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace tolvane::platform {

namespace {
#ifdef Q_OS_WIN
LineEnding g_ending = LineEnding::CRLF;
#else
LineEnding g_ending = LineEnding::LF;
#endif
} // namespace

LineEnding textLineEnding() { return g_ending; }
void setTextLineEnding(LineEnding ending) { g_ending = ending; }

// The input must have bare line feeds: "a\nb" becomes "a\r\nb", but an existing "\r\n" would turn
// into "\r\r\n".
QByteArray toPlatformLineEndings(const QByteArray& lfText)
{
    if (g_ending == LineEnding::LF)
        return lfText;
    QByteArray out = lfText;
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

bool openLocalPath(const QString& path)
{
#ifdef Q_OS_WIN
    // The shell's default open action, as Explorer does on a double click.
    const auto r = reinterpret_cast<quintptr>(ShellExecuteW(nullptr, L"open",
        reinterpret_cast<const wchar_t*>(path.utf16()), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32.
    return r > 32;
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

} // namespace tolvane::platform
