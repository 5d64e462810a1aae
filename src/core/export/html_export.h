#pragma once
// The HTML export page and the print preview page as pure functions. The
// caller chooses the file, writes htmlPageBytes() and opens it.
#include "core/document/document.h"
#include "core/export/issue_fields.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

namespace tolvane {

enum class HtmlPage { Export, PrintPreview };

// The page as its file holds it: UTF-8 without a byte-order mark, with the
// platform's text line endings. tr translates a Korean source text (i18n_t in
// the program); langCode is the current language code. An issue's done
// state, tags and due date stand under its name. A link that is a
// relative path of an existing file or folder under linkFolder (the folder
// the open buttons take it from) becomes an anchor to that file's absolute
// URL; without linkFolder it stays text. Throws TracedError when a position
// of set is not in the document.
QByteArray htmlPageBytes(HtmlPage kind, const Document& issues, const std::vector<int>& set,
    const std::function<QString(const QString&)>& tr, const QString& langCode, const QDateTime& now,
    const QString& linkFolder = QString());

// The same in two steps, for a page made on a thread other than the one
// that owns the lookups: the page without its rows and the captions of the
// rows, translated through tr, then the bytes of the page with the rows of
// set put in.
struct HtmlTemplate {
    QString page;
    FieldCaptions captions;
};
HtmlTemplate htmlPageTemplate(
    HtmlPage kind, const std::function<QString(const QString&)>& tr, const QString& langCode, const QDateTime& now);
QByteArray htmlPageBytes(const Document& issues, const std::vector<int>& set, const HtmlTemplate& page,
    const QString& linkFolder = QString());

// The same page as text, with LF line breaks; a lone surrogate in a text
// reads "?", as in the file.
QString buildHtmlPage(HtmlPage kind, const Document& issues, const std::vector<int>& set,
    const std::function<QString(const QString&)>& tr, const QString& langCode, const QDateTime& now,
    const QString& linkFolder = QString());

// "ko", "en", "jp" -> "ja"; any other code -> "ko".
QString htmlLangAttribute(const QString& code);
// A link with the scheme http, https, ftp or file (any case) as an anchor
// opening in a new tab, and so a relative path of an existing file or folder
// under linkFolder, to its absolute file URL; any other text only escaped.
QString htmlLink(const QString& link, const QString& linkFolder = QString());
// A double-quoted JavaScript string literal holding only ASCII; "<" is
// escaped too, so no text can close the script element around it.
QString jsStringLiteral(const QString& text);

// "issues_%Y%m%d_%H%M.html", the name the HTML export's dialog suggests.
QString htmlExportSuggestedName(const QDateTime& now);
// "issues_%Y%m%d_%H%M%S.html", the print preview's file in the temporary folder.
QString printPreviewFileName(const QDateTime& now);

// A page's text as htmlPageBytes gives it: UTF-8 without a byte-order
// mark, with the platform's text line endings.
QByteArray page_bytes(const QString& page);

} // namespace tolvane
