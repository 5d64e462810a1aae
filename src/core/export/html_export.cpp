#include "core/export/html_export.h"

#include "core/document/issue_schema.h"
#include "core/export/export_set.h"
#include "core/export/issue_fields.h"

#include "core/export/utf8_out.h"
#include "core/files/utf8.h"
#include "core/shell/platform.h"
#include "core/view/local_links.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>
#include <utility>

namespace tolvane {

namespace {

const QString kHead = QStringLiteral(R"HTML(<!doctype html>
<html lang="{{LANG}}">
<meta charset="utf-8">
<title>{{TITLE}}</title>
<style>
:root { --fg:#222; --muted:#666; --line:#ddd; --bg:#fff; }
* { box-sizing:border-box; }
body { margin:24px; color:var(--fg); background:var(--bg); font:14px/1.5 -apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,"Noto Sans KR","Malgun Gothic",Arial; }
h1 { margin:0 0 8px; font-size:20px; }
.meta { color:var(--muted); margin-bottom:16px; }
table { width:100%; border-collapse:collapse; table-layout:fixed; border:1px solid var(--line); }
th,td { border:1px solid var(--line); padding:10px; vertical-align:top; word-break:break-word; }
th { background:#f7f7f7; text-align:left; }
)HTML");

const QString kToolbarStyle = QStringLiteral(R"HTML(.export-toolbar { margin-bottom:16px; }
.export-toolbar button { padding:.4rem .75rem; border:1px solid #d1d5db; border-radius:.4rem; background:white; cursor:pointer; font-weight:600; margin-right:.5rem; }
.export-toolbar button:hover { background:#f3f4f6; }
)HTML");

// Filled in with kFieldStyle only when the document has a state, a tag or a
// due date, so a page of a document without them keeps its bytes.
const QString kFieldStyleKey = QStringLiteral("{{FIELD_STYLE}}");
const QString kFieldStyle = QStringLiteral(R"HTML(.issue-fields { margin-top:4px; color:var(--muted); font-size:12px; }
.tag { display:inline-block; padding:0 6px; margin:0 2px 2px 0; border:1px solid var(--line); border-radius:9px; }
)HTML");

const QString kPrintStyleAndBodyStart = QStringLiteral(R"HTML({{FIELD_STYLE}}@media print {
  body { margin:0; }
  .no-print { display:none !important; }
  .avoid-break { break-inside:avoid; page-break-inside:avoid; }
  .page-break { break-before:page; page-break-before:always; }
}
</style>
<body>
)HTML");

// U+1F5A8 and U+2B07 written out as code points: a variation selector after
// them would turn the symbols into coloured emoji in some browsers.
const QString kToolbar = QStringLiteral(R"HTML(<div class="export-toolbar no-print"><button onclick="doPrint()">)HTML")
    + QString::fromUcs4(U"\U0001F5A8 ") + QStringLiteral(R"HTML({{PRINT}}</button><button onclick="savePDF()">)HTML")
    + QString::fromUcs4(U"\U00002B07 ") + QStringLiteral(R"HTML({{SAVE_PDF}}</button></div>
)HTML");

const QString kContent = QStringLiteral(R"HTML(<h1>{{HEADING}}</h1>
<div class="meta">{{EXPORT_TIME}}</div>
<div id="print-area">
<table>
<thead><tr><th style="width:6%">{{TH_NUMBER}}</th><th style="width:22%">{{TH_NAME}}</th><th style="width:32%">{{TH_DESC}}</th><th style="width:22%">{{TH_LINK}}</th><th style="width:18%">{{TH_NOTE}}</th></tr></thead>
<tbody>{{ROWS}}</tbody>
</table>
</div>
)HTML");

// The page loads no converter itself; a user who drops html2pdf.bundle.min.js
// next to the page can enable it by removing the comment.
const QString kScript = QStringLiteral(R"HTML(<!-- <script src="./html2pdf.bundle.min.js"></script> -->
<script>
function doPrint() {
  window.print();
}
function savePDF() {
  if (window.html2pdf) {
    var d = new Date();
    var pad = function (n) { return String(n).padStart(2, "0"); };
    var name = "Tolvane_" + String(d.getFullYear()).padStart(4, "0") + pad(d.getMonth() + 1) + pad(d.getDate())
      + "_" + pad(d.getHours()) + pad(d.getMinutes()) + ".pdf";
    var opt = {
      margin: 10,
      filename: name,
      image: { type: "jpeg", quality: 0.98 },
      html2canvas: { scale: 2, useCORS: true },
      jsPDF: { unit: "mm", format: "a4", orientation: "portrait" }
    };
    html2pdf().set(opt).from(document.getElementById("print-area")).save();
  } else {
    alert({{PDF_FALLBACK}});
    window.print();
  }
}
</script>
)HTML");

const QString kTail = QStringLiteral("</body>\n</html>\n");

QString hex4(ushort unit)
{
    return QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
}

using exporting::Utf8Out;

// ---- the texts of the issues, written as UTF-8 ------------------------------

// & < > " ' as entities; LF as "<br>" in a cell, as the line ending (the
// page's own) inside an attribute. CR stays.
enum class Place { Cell, Attribute };

// Whether the text held a line break.
bool escaped(Utf8Out& out, const QString& text, Place place, const char* newline)
{
    static constexpr exporting::Specials special = exporting::specials("&<>\"'\n");
    bool lineBreak = false;
    out.text(text, special, 6, [place, newline, &lineBreak](char* o, char16_t c) {
        const char* e = nullptr;
        switch (c) {
        case '&':
            e = "&amp;";
            break;
        case '<':
            e = "&lt;";
            break;
        case '>':
            e = "&gt;";
            break;
        case '"':
            e = "&quot;";
            break;
        case '\'':
            e = "&#x27;";
            break;
        default: // LF
            e = place == Place::Cell ? "<br>" : newline;
            lineBreak = true;
        }
        while (*e)
            *o++ = *e++;
        return o;
    });
    return lineBreak;
}

// A text of the page around the rows: escaped as in an attribute, so LF
// stays a line break, which the page's line ending replaces later.
QString escapeNoLineBreaks(const QString& text)
{
    Utf8Out out(text.size() * 6);
    escaped(out, text, Place::Attribute, "\n");
    return utf8::decode(out.take());
}

// Whether a link opens as an anchor: the scheme http, https, ftp or file in
// any case. A link whose first eight units are ASCII is read here, with no
// match made per link; any other head, and a link holding a surrogate, goes
// to the expression, whose reading of case beyond ASCII (U+017F matches "s")
// and of ill-formed UTF-16 (no match) stays the rule.
bool opensAsAnchor(const QString& link)
{
    const int head = qMin(link.size(), 8);
    bool ascii = true;
    for (int i = 0; i < head; ++i)
        ascii = ascii && link.at(i).unicode() < 0x80;
    if (ascii) {
        static const QLatin1String schemes[] { QLatin1String("http://"), QLatin1String("https://"),
            QLatin1String("ftp://"), QLatin1String("file://") };
        bool scheme = false;
        for (const QLatin1String& s : schemes)
            scheme = scheme || link.startsWith(s, Qt::CaseInsensitive);
        if (!scheme)
            return false;
        bool surrogate = false;
        for (const QChar c : link)
            surrogate = surrogate || c.isSurrogate();
        if (!surrogate)
            return true;
    }
    static const QRegularExpression expression(
        QStringLiteral("^(https?|ftp|file)://"), QRegularExpression::CaseInsensitiveOption);
    return expression.match(link).hasMatch();
}

void linkCell(Utf8Out& out, const QString& link, const char* newline, const QString& folder)
{
    if (!opensAsAnchor(link)) {
        // A relative path names a file beside the document, but the page lies
        // elsewhere: the anchor holds the file's absolute URL, which opens the
        // same file from wherever the page is.
        if (!folder.isEmpty() && mayBeRelativeLink(link)) {
            const QString target = relativeLinkTarget(link, folder);
            if (!target.isEmpty()) {
                out.literal("<a href=\"");
                escaped(out, QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded), Place::Attribute, newline);
                out.literal("\" target=\"_blank\">");
                escaped(out, link, Place::Cell, newline);
                out.literal("</a>");
                return;
            }
        }
        escaped(out, link, Place::Cell, newline);
        return;
    }
    out.literal("<a href=\"");
    const qsizetype from = out.size();
    const bool lineBreak = escaped(out, link, Place::Attribute, newline);
    const qsizetype length = out.size() - from;
    out.literal("\" target=\"_blank\">");
    if (lineBreak) {
        escaped(out, link, Place::Cell, newline);
    } else {
        // Without a line break the shown text is the attribute's, byte for byte.
        char* o = out.room(length);
        std::memcpy(o, out.at(from), size_t(length));
        out.put(o + length);
    }
    out.literal("</a>");
}

// What every row of a page needs besides its issue.
struct RowContext {
    const char* newline;
    const QString& folder;
    const FieldCaptions& captions;
    bool withFields; // some issue of the document has a state, a tag or a due date
};

// Under the name: the done state, the tags and the due date, a line each,
// for an issue that has one of them.
void issueFields(Utf8Out& out, const json::Value& issue, const RowContext& c)
{
    if (!c.withFields)
        return;
    const IssueFields fields = issue_fields(issue);
    if (fields.empty())
        return;
    const auto caption = [&out, &c](const QString& text) {
        escaped(out, text, Place::Cell, c.newline);
        out.literal(": ");
    };
    out.literal("<div class=\"issue-fields\">");
    if (fields.done) {
        out.literal("<div class=\"state\">");
        caption(c.captions.state);
        escaped(out, c.captions.done, Place::Cell, c.newline);
        out.literal("</div>");
    }
    if (!fields.tags.isEmpty()) {
        out.literal("<div class=\"tags\">");
        caption(c.captions.tags);
        bool first = true;
        for (const QString& tag : fields.tags) {
            // A blank between the chips, so that a copied line still reads as words.
            if (!first)
                out.literal(" ");
            first = false;
            out.literal("<span class=\"tag\">");
            escaped(out, tag, Place::Cell, c.newline);
            out.literal("</span>");
        }
        out.literal("</div>");
    }
    if (!fields.due.isEmpty()) {
        out.literal("<div class=\"due\">");
        caption(c.captions.due);
        escaped(out, fields.due, Place::Cell, c.newline);
        out.literal("</div>");
    }
    out.literal("</div>");
}

// The table rows of one issue: number, name and description span its link rows.
void issueRows(Utf8Out& out, const json::Value& issue, int pos, const RowContext& c)
{
    const char* const newline = c.newline;
    const QString& folder = c.folder;
    const json::Array& links = schema::links(issue);
    // An issue without links still gets its link and note cells, empty.
    static const json::Array noLinks { json::Value() };
    const json::Array& rows = links.empty() ? noLinks : links;
    const auto span = [&out, &rows] {
        out.literal("<td rowspan=\"");
        out.number(int(rows.size()));
        out.literal("\">");
    };
    out.literal("<tr>");
    span();
    out.number(pos + 1);
    out.literal("</td>");
    span();
    escaped(out, schema::text(issue, schema::Field::Name), Place::Cell, newline);
    issueFields(out, issue, c);
    out.literal("</td>");
    span();
    escaped(out, schema::text(issue, schema::Field::Desc), Place::Cell, newline);
    out.literal("</td>");
    bool first = true;
    for (const json::Value& row : rows) {
        if (!first)
            out.literal("<tr>");
        first = false;
        out.literal("<td>");
        linkCell(out, schema::text(row, schema::Field::Link), newline, folder);
        out.literal("</td><td>");
        escaped(out, schema::text(row, schema::Field::Note), Place::Cell, newline);
        out.literal("</td></tr>");
    }
}

// A piece of the page around the rows, with LF turned into the line ending given.
void templatePiece(Utf8Out& out, QStringView piece, const char* newline)
{
    const QByteArray bytes = piece.toUtf8();
    if (newline[1] == '\0') {
        out.ascii(bytes);
        return;
    }
    qsizetype from = 0;
    for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', int(from))) {
        out.ascii(bytes.constData() + from, at - from);
        out.literal("\r\n");
        from = at + 1;
    }
    out.ascii(bytes.constData() + from, bytes.size() - from);
}

// The page with every placeholder but the rows' filled in.
QString pageTemplate(
    HtmlPage kind, const std::function<QString(const QString&)>& tr, const QString& langCode, const QDateTime& now)
{
    const bool preview = kind == HtmlPage::PrintPreview;
    QString page = kHead;
    if (preview)
        page += kToolbarStyle;
    page += kPrintStyleAndBodyStart;
    if (preview)
        page += kToolbar;
    page += kContent;
    if (preview)
        page += kScript;
    page += kTail;

    const QString stamp = QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd HH:mm"));
    // Language files come from outside: their texts are escaped like the issues'
    // own, so a translation can never put markup or script into the page.
    QString exportTime = tr(QStringLiteral(u"내보내기 시간: {now}"));
    exportTime = escapeNoLineBreaks(exportTime.replace(QLatin1String("{now}"), stamp));

    std::vector<std::pair<QString, QString>> values {
        { QStringLiteral("{{LANG}}"), htmlLangAttribute(langCode) },
        { QStringLiteral("{{TITLE}}"), escapeNoLineBreaks(tr(QStringLiteral("TOLVANE"))) },
        { QStringLiteral("{{HEADING}}"), escapeNoLineBreaks(tr(QStringLiteral(u"톨베인"))) },
        { QStringLiteral("{{EXPORT_TIME}}"), exportTime },
        { QStringLiteral("{{TH_NUMBER}}"), escapeNoLineBreaks(tr(QStringLiteral(u"번호"))) },
        { QStringLiteral("{{TH_NAME}}"), escapeNoLineBreaks(tr(QStringLiteral(u"이슈명"))) },
        { QStringLiteral("{{TH_DESC}}"), escapeNoLineBreaks(tr(QStringLiteral(u"이슈 설명"))) },
        { QStringLiteral("{{TH_LINK}}"), escapeNoLineBreaks(tr(QStringLiteral(u"링크"))) },
        { QStringLiteral("{{TH_NOTE}}"), escapeNoLineBreaks(tr(QStringLiteral(u"주석"))) },
    };
    if (preview) {
        values.emplace_back(QStringLiteral("{{PRINT}}"), escapeNoLineBreaks(tr(QStringLiteral(u"인쇄"))));
        values.emplace_back(QStringLiteral("{{SAVE_PDF}}"), escapeNoLineBreaks(tr(QStringLiteral(u"PDF 저장"))));
        values.emplace_back(QStringLiteral("{{PDF_FALLBACK}}"),
            jsStringLiteral(
                tr(QStringLiteral(u"PDF 모듈이 없어 프린트 대화상자를 엽니다.\n'PDF로 저장'을 선택하세요."))));
    }
    for (const auto& [key, value] : values)
        page.replace(key, value);
    return page;
}

// The page's bytes. The rows go in last, so no text of an issue is ever taken
// for a placeholder; they are written once, and copied wherever a translation
// put their placeholder again.
QByteArray pageBytes(const Document& issues, const std::vector<int>& set, const QString& pageTemplate,
    const FieldCaptions& captions, const char* newline, const QString& folder)
{
    // Every position is checked before any row is built.
    checkPositions(issues, set);
    static const QString rowsKey = QStringLiteral("{{ROWS}}");
    QString page = pageTemplate;
    const bool withFields = documentHasIssueFields(issues);
    page.replace(kFieldStyleKey, withFields ? kFieldStyle : QString());
    const RowContext context { newline, folder, captions, withFields };

    Utf8Out out(qsizetype(set.size()) * 480 + page.size() * 3);
    qsizetype rowsAt = -1, rowsSize = 0;
    int from = 0;
    for (;;) {
        const int at = page.indexOf(rowsKey, from);
        templatePiece(out, at < 0 ? QStringView(page).mid(from) : QStringView(page).mid(from, at - from), newline);
        if (at < 0)
            break;
        if (rowsAt < 0) {
            rowsAt = out.size();
            for (const int pos : set)
                issueRows(out, issues[size_t(pos)], pos, context);
            rowsSize = out.size() - rowsAt;
        } else {
            char* o = out.room(rowsSize);
            std::memcpy(o, out.at(rowsAt), size_t(rowsSize));
            out.put(o + rowsSize);
        }
        from = at + rowsKey.size();
    }
    return out.take();
}

} // namespace

QString htmlLangAttribute(const QString& code)
{
    if (code == QLatin1String("en"))
        return QStringLiteral("en");
    if (code == QLatin1String("jp"))
        return QStringLiteral("ja");
    return QStringLiteral("ko");
}

QString htmlLink(const QString& link, const QString& linkFolder)
{
    Utf8Out out(link.size() * 12 + 64);
    linkCell(out, link, "\n", linkFolder);
    return utf8::decode(out.take());
}

QString jsStringLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        default:
            // Other controls, "<" (so "</script>" and "<!--" cannot end or
            // bend the script element) and every non-ASCII code unit, which
            // gives surrogate pairs beyond U+FFFF.
            if (u < 0x20 || u == '<' || u >= 0x7F)
                out += hex4(u);
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString buildHtmlPage(HtmlPage kind, const Document& issues, const std::vector<int>& set,
    const std::function<QString(const QString&)>& tr, const QString& langCode, const QDateTime& now,
    const QString& linkFolder)
{
    return utf8::decode(
        pageBytes(issues, set, pageTemplate(kind, tr, langCode, now), FieldCaptions(tr), "\n", linkFolder));
}

QByteArray htmlPageBytes(HtmlPage kind, const Document& issues, const std::vector<int>& set,
    const std::function<QString(const QString&)>& tr, const QString& langCode, const QDateTime& now,
    const QString& linkFolder)
{
    return pageBytes(
        issues, set, pageTemplate(kind, tr, langCode, now), FieldCaptions(tr), exporting::newlineBytes(), linkFolder);
}

HtmlTemplate htmlPageTemplate(
    HtmlPage kind, const std::function<QString(const QString&)>& tr, const QString& langCode, const QDateTime& now)
{
    return { pageTemplate(kind, tr, langCode, now), FieldCaptions(tr) };
}

QByteArray htmlPageBytes(
    const Document& issues, const std::vector<int>& set, const HtmlTemplate& page, const QString& linkFolder)
{
    return pageBytes(issues, set, page.page, page.captions, exporting::newlineBytes(), linkFolder);
}

QString htmlExportSuggestedName(const QDateTime& now)
{
    return QStringLiteral("issues_") + QLocale::c().toString(now, QStringLiteral("yyyyMMdd_HHmm"))
        + QStringLiteral(".html");
}

QString printPreviewFileName(const QDateTime& now)
{
    return QStringLiteral("issues_") + QLocale::c().toString(now, QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".html");
}

QByteArray page_bytes(const QString& page)
{
    return platform::toPlatformLineEndings(page).toUtf8();
}

} // namespace tolvane
