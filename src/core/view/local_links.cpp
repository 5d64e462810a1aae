#include "core/view/local_links.h"

#include <QDir>
#include <QFileInfo>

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
// become the variables' values; values are not expanded again.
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

QString existing(const QString& path, const QString& folder)
{
    if (path.isEmpty())
        return QString();
    // An empty folder is the working directory, as QDir() is.
    const QFileInfo info(folder.isEmpty() ? QDir() : QDir(folder), path);
    if (!info.isDir() && !info.isFile())
        return QString();
    return QDir::cleanPath(info.absoluteFilePath());
}

} // namespace

QString linkFirstLine(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (isLineBoundary(text.at(i)))
            return text.left(i).trimmed();
    }
    return text.trimmed();
}

QString linkLocalPath(const QString& firstLine)
{
    return expandPath(stripQuotes(firstLine));
}

QString link_folder(const std::optional<QString>& documentPath)
{
    if (!documentPath || documentPath->isEmpty())
        return QDir::currentPath();
    return QFileInfo(*documentPath).absolutePath();
}

QString resolveLocalLink(const QString& text, const QString& folder)
{
    return existing(linkLocalPath(linkFirstLine(text)), folder);
}

QString relativeLinkTarget(const QString& text, const QString& folder)
{
    // Most links that are no address are absolute paths: they are told apart
    // by their first character, before any copy is made.
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c == QLatin1Char('/') || c == QLatin1Char('~') || isLineBoundary(c))
            return QString();
        break;
    }
    const QString unquoted = stripQuotes(linkFirstLine(text));
    // "~/a" is not relative, nor is "$HOME/a" once expanded; an absolute path
    // is seen before the expansion's copy is made.
    if (unquoted.isEmpty() || unquoted.startsWith(QLatin1Char('~')) || !QDir::isRelativePath(unquoted)
        || unquoted.contains(QLatin1String("://")))
        return QString();
    const QString path = expandPath(unquoted);
    if (!QDir::isRelativePath(path))
        return QString();
    return existing(path, folder);
}

} // namespace tolvane
