/*
 * Sorts the raw arguments, program name skipped, into a request and a list of absolute document
 * paths.
 */
#include "core/shell/command_line.h"

#include <QFileInfo>
#include <QUrl>

namespace tolvane::command_line {

Request request(const QStringList& arguments)
{
    for (const QString& a : arguments.mid(1)) {
        // What follows "--" is a document, even if it is spelled "--help".
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return Request::Help;
        if (a == QLatin1String("--version") || a == QLatin1String("-v"))
            return Request::Version;
    }
    return Request::Run;
}

QStringList documents(const QStringList& arguments)
{
    QStringList out;
    bool options = true;
    for (const QString& a : arguments.mid(1)) {
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (!(options && a.startsWith(QLatin1Char('-'))) && !a.isEmpty()) {
            // A plain path is not a file URL and is used as given, relative to the current folder.
            const QUrl url(a);
            out << QFileInfo(url.isLocalFile() ? url.toLocalFile() : a).absoluteFilePath();
        }
    }
    return out;
}

} // namespace tolvane::command_line
