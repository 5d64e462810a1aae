#pragma once
// How a link text names a local file or folder: its first line, trimmed,
// without a pair of surrounding quotes, with a leading "~" and variable
// references (%NAME%, $NAME, ${NAME}) expanded, and a relative path taken
// from the document's folder. The link opener and the HTML pages read links
// through these, so a page links exactly what the open button opens.
#include <QString>
#include <optional>

namespace tolvane {

// The text before the first line boundary (LF, CR, VT, FF, U+001C to U+001E,
// U+0085, U+2028, U+2029), trimmed of white space at both ends.
QString linkFirstLine(const QString& text);

// A trimmed first line read as a local path: unquoted, then "~" and the
// references of set variables expanded; references to unset ones stay.
QString linkLocalPath(const QString& firstLine);

// The folder relative links are taken from: the document's own, or the
// working directory for a document without a file.
QString link_folder(const std::optional<QString>& documentPath);

// The absolute path of the existing file or folder that a link text names,
// a relative path taken from folder; empty when it names none.
QString resolveLocalLink(const QString& text, const QString& folder);

// The same for a relative path only: what the pages link to from elsewhere.
// An absolute path, "~" and a web address give empty, as does a missing one.
QString relativeLinkTarget(const QString& text, const QString& folder);

// False for a text that relativeLinkTarget gives nothing for, told by its
// first character (none, "/" or "~"): the pages ask it of every link first.
inline bool mayBeRelativeLink(const QString& text)
{
    return !text.isEmpty() && text.front() != QLatin1Char('/') && text.front() != QLatin1Char('~');
}

} // namespace tolvane
