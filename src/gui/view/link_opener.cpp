#include "gui/view/link_opener.h"

#include "core/view/local_links.h"
#include "gui/shell/desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace tolvane {

namespace {

bool openLink(const QString& text, const QString& folder)
{
    if (text.isEmpty())
        return false;
    const QString t = linkFirstLine(text);
    if (t.isEmpty())
        return false;

    static const QRegularExpression web(QStringLiteral("^(https?|ftp)://"), QRegularExpression::CaseInsensitiveOption);
    if (web.match(t).hasMatch())
        return QDesktopServices::openUrl(QUrl(t, QUrl::TolerantMode));

    // A relative path means nothing to the desktop's opener; Windows wants its own separators.
    const QString local = resolveLocalLink(t, folder);
    if (!local.isEmpty())
        return platform::openLocalPath(QDir::toNativeSeparators(local));

    const QUrl url = QUrl::fromUserInput(t);
    if (url.isValid())
        return QDesktopServices::openUrl(url);
    return false;
}

} // namespace

QString missingLocalPath(const QString& text)
{
    try {
        const QString p = linkLocalPath(linkFirstLine(text));
        // Only what is plainly a path: absolute, from the home folder, or a
        // Windows drive's (a bare word may be a host name).
        static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
        if (p.isEmpty() || !(QDir::isAbsolutePath(p) || drive.match(p).hasMatch()))
            return QString();
        return QFileInfo::exists(p) ? QString() : p;
    } catch (...) {
        return QString();
    }
}

bool _open_path_or_url(const QString& text, const QString& folder)
{
    try {
        return openLink(text, folder);
    } catch (...) {
        // A link that cannot be opened leaves the window as it was.
        return false;
    }
}

} // namespace tolvane
