#include "core/export/html_export.h"

#include "core/export/export_set.h"

#include "core/shell/failure.h"
#include "core/shell/platform.h"

#include <QLocale>
#include <QRegularExpression>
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

const QString kPrintStyleAndBodyStart = QStringLiteral(R"HTML(@media print {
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

QString escapeNoLineBreaks(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&#x27;"));
    return out;
}

QString td(const QString& content)
{
    return QStringLiteral("<td>") + content + QStringLiteral("</td>");
}

QString hex4(ushort unit)
{
    return QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
}

} // namespace

QString html_lang_attribute(const QString& code)
{
    if (code == QLatin1String("en"))
        return QStringLiteral("en");
    if (code == QLatin1String("jp"))
        return QStringLiteral("ja");
    return QStringLiteral("ko");
}

QString html_escape(const QString& text)
{
    QString out = escapeNoLineBreaks(text);
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}

QString html_link(const QString& link)
{
    static const QRegularExpression scheme(
        QStringLiteral("^(https?|ftp|file)://"), QRegularExpression::CaseInsensitiveOption);
    if (!scheme.match(link).hasMatch())
        return html_escape(link);
    return QStringLiteral("<a href=\"") + escapeNoLineBreaks(link) + QStringLiteral("\" target=\"_blank\">")
        + html_escape(link) + QStringLiteral("</a>");
}

QString html_issue_rows(const json::Value& issue, int pos)
{
    const json::Array& links = doc::issueLinks(issue);
    // An issue without links still gets its link and note cells, empty.
    const json::Array noLinks { json::Value() };
    const json::Array& rows = links.empty() ? noLinks : links;
    const QString span = QStringLiteral("<td rowspan=\"%1\">").arg(rows.size());

    QString out = QStringLiteral("<tr>") + span + QString::number(pos + 1) + QStringLiteral("</td>") + span
        + html_escape(doc::issueName(issue)) + QStringLiteral("</td>") + span + html_escape(doc::issueDesc(issue))
        + QStringLiteral("</td>") + td(html_link(doc::linkText(rows.front())))
        + td(html_escape(doc::linkNote(rows.front()))) + QStringLiteral("</tr>");
    for (size_t i = 1; i < rows.size(); ++i)
        out += QStringLiteral("<tr>") + td(html_link(doc::linkText(rows[i]))) + td(html_escape(doc::linkNote(rows[i])))
            + QStringLiteral("</tr>");
    return out;
}

QString js_string_literal(const QString& text)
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

QString build_html_page(HtmlPage kind, const Document& issues, const std::vector<int>& set,
    const std::function<QString(const QString&)>& tr, const QString& langCode, const QDateTime& now)
{
    const bool preview = kind == HtmlPage::PrintPreview;

    // Every position is checked before any row is built.
    check_positions(issues, set);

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
        { QStringLiteral("{{LANG}}"), html_lang_attribute(langCode) },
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
            js_string_literal(
                tr(QStringLiteral(u"PDF 모듈이 없어 프린트 대화상자를 엽니다.\n'PDF로 저장'을 선택하세요."))));
    }
    // The rows go in last, so no text of an issue is ever taken for a placeholder.
    QString rows;
    for (const int pos : set)
        rows += html_issue_rows(issues[static_cast<size_t>(pos)], pos);
    values.emplace_back(QStringLiteral("{{ROWS}}"), rows);

    for (const auto& [key, value] : values)
        page.replace(key, value);
    return page;
}

QString html_export_suggested_name(const QDateTime& now)
{
    return QStringLiteral("issues_") + QLocale::c().toString(now, QStringLiteral("yyyyMMdd_HHmm"))
        + QStringLiteral(".html");
}

QString print_preview_file_name(const QDateTime& now)
{
    return QStringLiteral("issues_") + QLocale::c().toString(now, QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".html");
}

QByteArray page_bytes(const QString& page)
{
    return platform::toPlatformLineEndings(page).toUtf8();
}

} // namespace tolvane
