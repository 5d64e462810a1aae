#include "gui/view/link_opener.h"

#include "gui/shell/desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace tolvane {

namespace {

bool isLineBoundary(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x001C:
    case 0x001D:
    case 0x001E:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isSeparator(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

bool isNameChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The value of a set variable, or nothing; an empty value is still a value.
bool lookup(const QString& name, QString* value)
{
    const QByteArray key = name.toLocal8Bit();
    if (key.isEmpty() || key.contains('=') || !qEnvironmentVariableIsSet(key.constData()))
        return false;
    *value = qEnvironmentVariable(key.constData());
    return true;
}

// The text before the first line boundary.
QString firstLine(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (isLineBoundary(text.at(i)))
            return text.left(i);
    }
    return text;
}

// Drops a pair of matching double or single quotes around the whole text.
QString stripQuotes(const QString& text)
{
    for (const QChar quote : { QLatin1Char('"'), QLatin1Char('\'') }) {
        if (text.startsWith(quote) && text.endsWith(quote))
            return text.size() >= 2 ? text.mid(1, text.size() - 2) : QString();
    }
    return text;
}

// A leading "~" becomes the home folder, then %NAME%, $NAME and ${NAME}
// become the variables' values; references to unset variables stay as
// written, and values are not expanded again.
QString expandPath(const QString& text)
{
    QString p = text;
    // "~user" is left alone: only the current user's home is meant here.
    if (p.startsWith(QLatin1Char('~')) && (p.size() == 1 || isSeparator(p.at(1))))
        p = QDir::homePath() + p.mid(1);

    QString out;
    out.reserve(p.size());
    const int n = p.size();
    int i = 0;
    while (i < n) {
        const QChar c = p.at(i);
        QString value;
        if (c == QLatin1Char('%')) {
            const int close = p.indexOf(QLatin1Char('%'), i + 1);
            if (close > i + 1 && lookup(p.mid(i + 1, close - i - 1), &value)) {
                out += value;
                i = close + 1;
                continue;
            }
            // Not a reference: the closing "%" may still open one, as in "100%/%HOME%".
        } else if (c == QLatin1Char('$') && i + 1 < n && p.at(i + 1) == QLatin1Char('{')) {
            const int close = p.indexOf(QLatin1Char('}'), i + 2);
            if (close > i + 2 && lookup(p.mid(i + 2, close - i - 2), &value)) {
                out += value;
                i = close + 1;
                continue;
            }
        } else if (c == QLatin1Char('$')) {
            int end = i + 1;
            while (end < n && isNameChar(p.at(end)))
                ++end;
            if (end > i + 1 && lookup(p.mid(i + 1, end - i - 1), &value)) {
                out += value;
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

bool openLink(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QString t = firstLine(text).trimmed();
    if (t.isEmpty())
        return false;

    static const QRegularExpression web(QStringLiteral("^(https?|ftp)://"), QRegularExpression::CaseInsensitiveOption);
    if (web.match(t).hasMatch())
        return QDesktopServices::openUrl(QUrl(t, QUrl::TolerantMode));

    const QString p = expandPath(stripQuotes(t));
    const QFileInfo info(p);
    if (!p.isEmpty() && (info.isDir() || info.isFile())) {
        // A relative path means nothing to the desktop's opener; Windows wants its own separators.
        return platform::openLocalPath(QDir::toNativeSeparators(info.absoluteFilePath()));
    }

    const QUrl url = QUrl::fromUserInput(t);
    if (url.isValid())
        return QDesktopServices::openUrl(url);
    return false;
}

} // namespace

bool _open_path_or_url(const QString& text)
{
    try {
        return openLink(text);
    } catch (...) {
        // A link that cannot be opened leaves the window as it was.
        return false;
    }
}

} // namespace tolvane
