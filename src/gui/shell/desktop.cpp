#include "gui/shell/desktop.h"

#include <QDesktopServices>
#include <QUrl>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace tolvane::platform {

bool openLocalPath(const QString& path)
{
#ifdef Q_OS_WIN
    // The shell's default open action, as Explorer does on a double click.
    const auto r = reinterpret_cast<quintptr>(ShellExecuteW(
        nullptr, L"open", reinterpret_cast<const wchar_t*>(path.utf16()), nullptr, nullptr, SW_SHOWNORMAL));
    return r > 32;
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

} // namespace tolvane::platform
