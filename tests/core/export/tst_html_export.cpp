/*
 * Builds HTML pages from small documents, as export and as print preview, and checks their rows,
 * escaping, links, captions, script, file names and bytes. The usual path is to build a page with
 * a fixed time and a translation that adds brackets, cut out the table body and compare it with
 * markup written out in full. The rules for links, language codes, script literals and file names
 * are also called directly. The line-ending mode is shared by the whole process, so the case that
 * switches it to CR LF relies on cleanup to set LF again.
 */
#include "core/document/document.h"
#include "core/export/export_set.h"
#include "core/export/html_export.h"
#include "core/shell/failure.h"
#include "core/shell/platform.h"

#include <QtTest>

using namespace tolvane;

namespace {
// Marks every translated text, so a test sees which texts went through the map.
QString fakeTr(const QString& key)
{
    // Square brackets are not escaped in HTML, so "번호" appears in the page as "[번호]" and a text
    // that skipped the translation stands out by lacking them.
    return QLatin1Char('[') + key + QLatin1Char(']');
}

// The seconds are not zero on purpose of the checks below: the page and the export name stop at
// the minute, 09:05, while the preview name carries the 12 as well.
const QDateTime kNow(QDate(2024, 1, 31), QTime(9, 5, 12));
// This has to equal the key the page asks for, character for character and with its line feed.
// Otherwise the translation in fallbackMessage_entersScriptAsLiteral would not recognise it and
// would hand the key back.
const QString kFallbackKey = QStringLiteral(u"PDF 모듈이 없어 프린트 대화상자를 엽니다.\n'PDF로 저장'을 선택하세요.");

QString page(HtmlPage kind, const Document& d, const QString& lang = QStringLiteral("ko"))
{
    // No selection is given, so the set covers the whole document. Cases that need particular
    // positions call buildHtmlPage themselves.
    return buildHtmlPage(kind, d, exportSet(d, std::nullopt), fakeTr, lang, kNow);
}

QString tbody(const QString& html)
{
    const int from = html.indexOf(QLatin1String("<tbody>"));
    const int to = html.indexOf(QLatin1String("</tbody>"));
    // The 7 skips "<tbody>" itself. The marker text is returned when a tag is missing or the two
    // stand in the wrong order, so that an expected empty body cannot match by accident.
    return from < 0 || to < from ? QStringLiteral("<no tbody>") : html.mid(from + 7, to - from - 7);
}

json::Value issueWithLinks(int count)
{
    json::Array links;
    // Counting from 1 gives the links l1, l2, l3 with the notes n1, n2, n3. The last argument is
    // false for the second link alone, and a count of 0 leaves the array empty.
    for (int i = 1; i <= count; ++i)
        links.push_back(doc::makeLink(QStringLiteral("l%1").arg(i), QStringLiteral("n%1").arg(i), i != 2));
    return doc::makeIssue(QStringLiteral("N"), QStringLiteral("D"), std::move(links));
}
} // namespace

// Both types are used as test data columns, which travel in a QVariant and so need this
// declaration at global scope.
Q_DECLARE_METATYPE(tolvane::HtmlPage)
Q_DECLARE_METATYPE(tolvane::json::Value)

class TestHtmlExport : public QObject {
    Q_OBJECT

private slots:
    // Runs after every data row, also after one that failed halfway, so a failure in CR LF mode
    // does not spoil the rows that follow.
    void cleanup() { platform::setTextLineEnding(platform::LineEnding::LF); }

    void rows_spanTheIssueCellsOverAllLinks_data()
    {
        QTest::addColumn<json::Value>("issue");
        QTest::addColumn<QString>("rows");
        // An issue without links still takes one table row: the span is 1, not 0, and the link and
        // note cells are there but empty.
        const QString noLinkRow = QStringLiteral(
            "<tr><td rowspan=\"1\">1</td><td rowspan=\"1\">N</td><td rowspan=\"1\">D</td><td></td><td></td></tr>");
        QTest::newRow("empty links") << issueWithLinks(0) << noLinkRow;
        // The record is put together by hand because makeIssue is given a link list. Here the
        // member is missing altogether, and that has to read the same as an empty list.
        QTest::newRow("links absent") << json::Value(json::Object {
            { QStringLiteral("name"), QStringLiteral("N") }, { QStringLiteral("desc"), QStringLiteral("D") } })
                                      << noLinkRow;
        QTest::newRow("one link") << issueWithLinks(1)
                                  << QStringLiteral(
                                         "<tr><td rowspan=\"1\">1</td><td rowspan=\"1\">N</td><td rowspan=\"1\">D</td>"
                                         "<td>l1</td><td>n1</td></tr>");
        // The second link is inactive and still exported.
        QTest::newRow("three links")
            << issueWithLinks(3)
            << QStringLiteral("<tr><td rowspan=\"3\">1</td><td rowspan=\"3\">N</td><td rowspan=\"3\">D</td>"
                              "<td>l1</td><td>n1</td></tr>"
                              "<tr><td>l2</td><td>n2</td></tr>"
                              "<tr><td>l3</td><td>n3</td></tr>");
    }
    void rows_spanTheIssueCellsOverAllLinks()
    {
        QFETCH(json::Value, issue);
        QFETCH(QString, rows);
        // The comparison is exact, so white space between rows or cells would fail it too. Both
        // kinds of page must give the same rows.
        QCOMPARE(tbody(page(HtmlPage::Export, { issue })), rows);
        QCOMPARE(tbody(page(HtmlPage::PrintPreview, { issue })), rows);
    }

    void rows_followSetOrderWithNothingBetween()
    {
        Document d;
        for (int i = 1; i <= 8; ++i)
            d.push_back(doc::makeIssue(QStringLiteral("i%1").arg(i), QString(), {}));
        // Positions count from 0 and the numbers shown count from 1, so positions 1 and 6 appear
        // as 2 and 7. The set puts the later issue first, and the rows have to keep that order.
        const QString html = buildHtmlPage(
            HtmlPage::Export, d, exportSet(d, std::vector<int> { 1, 6 }), fakeTr, QStringLiteral("ko"), kNow);
        QCOMPARE(tbody(html),
            QStringLiteral(
                "<tr><td rowspan=\"1\">7</td><td rowspan=\"1\">i7</td><td rowspan=\"1\"></td><td></td><td></td></tr>"
                "<tr><td rowspan=\"1\">2</td><td rowspan=\"1\">i2</td><td rowspan=\"1\"></td><td></td><td></td></tr>"));
    }

    void escaping_coversEveryFieldAndCharacter()
    {
        // All five escaped characters occur, and the four kinds of field are covered. Two texts
        // already look like entities: "&amp;" has to come out as "&amp;amp;" and "&lt;" as
        // "&amp;lt;", so that the reader sees what was typed.
        const Document d { doc::makeIssue(QStringLiteral("<b>\"x\" & 'y'</b>"), QStringLiteral("l1\nl2\r\nl3 &amp;"),
            { doc::makeLink(QStringLiteral("C:\\a<b>&\"'\nz"), QStringLiteral("<i>n</i>\n'q'\""), true),
                doc::makeLink(QStringLiteral("&lt;"), QStringLiteral(">"), true) }) };
        // In the description the CR of "l2\r\n" stays before the <br>, because only the line feed
        // is turned into a tag.
        QCOMPARE(tbody(page(HtmlPage::Export, d)),
            QStringLiteral("<tr><td rowspan=\"2\">1</td>"
                           "<td rowspan=\"2\">&lt;b&gt;&quot;x&quot; &amp; &#x27;y&#x27;&lt;/b&gt;</td>"
                           "<td rowspan=\"2\">l1<br>l2\r<br>l3 &amp;amp;</td>"
                           "<td>C:\\a&lt;b&gt;&amp;&quot;&#x27;<br>z</td>"
                           "<td>&lt;i&gt;n&lt;/i&gt;<br>&#x27;q&#x27;&quot;</td></tr>"
                           "<tr><td>&amp;lt;</td><td>&gt;</td></tr>"));
    }

    void linkRule_schemesInAnyCaseBecomeAnchors_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("cell");
        // The scheme is recognised in any case but copied as it was typed, so HTTP stays in
        // capitals in both the href and the visible text.
        QTest::newRow("http upper") << QStringLiteral("HTTP://a.example/x")
                                    << QStringLiteral(
                                           "<a href=\"HTTP://a.example/x\" target=\"_blank\">HTTP://a.example/x</a>");
        QTest::newRow("https mixed") << QStringLiteral("hTtPs://a.example")
                                     << QStringLiteral(
                                            "<a href=\"hTtPs://a.example\" target=\"_blank\">hTtPs://a.example</a>");
        QTest::newRow("ftp mixed") << QStringLiteral("FtP://h/f")
                                   << QStringLiteral("<a href=\"FtP://h/f\" target=\"_blank\">FtP://h/f</a>");
        QTest::newRow("file upper") << QStringLiteral("FILE:///C:/t/a.txt")
                                    << QStringLiteral(
                                           "<a href=\"FILE:///C:/t/a.txt\" target=\"_blank\">FILE:///C:/t/a.txt</a>");
        // The quotes have to be escaped in the href as well. A bare one would end the attribute
        // early and leave the rest of the link as markup.
        QTest::newRow("quote and ampersand in href")
            << QStringLiteral("https://e/?a=1&b=\"2\"")
            << QStringLiteral("<a href=\"https://e/?a=1&amp;b=&quot;2&quot;\" "
                              "target=\"_blank\">https://e/?a=1&amp;b=&quot;2&quot;</a>");
        // The href holds the line feed unchanged and only the visible text gets <br>, since a tag
        // has no meaning inside an attribute.
        QTest::newRow("line feed only broken in content") << QStringLiteral(
            "http://a\nb") << QStringLiteral("<a href=\"http://a\nb\" target=\"_blank\">http://a<br>b</a>");
        // A drive letter with a colon is not one of the four schemes, so the path is shown as
        // text.
        QTest::newRow("windows path") << QStringLiteral("C:\\temp\\a.txt") << QStringLiteral("C:\\temp\\a.txt");
        QTest::newRow("no scheme") << QStringLiteral("www.example.com") << QStringLiteral("www.example.com");
        QTest::newRow("other scheme") << QStringLiteral("mailto:a@b.c") << QStringLiteral("mailto:a@b.c");
        // The scheme has to start at the first character. The blank is not trimmed away for the
        // test, and it stays in the cell.
        QTest::newRow("not at first character") << QStringLiteral(" http://a") << QStringLiteral(" http://a");
        // "://" has to follow the scheme name directly, so a longer name that merely begins with
        // "http" gives no anchor.
        QTest::newRow("longer scheme name") << QStringLiteral("httpx://a") << QStringLiteral("httpx://a");
        QTest::newRow("one slash") << QStringLiteral("http:/a") << QStringLiteral("http:/a");
        QTest::newRow("markup without scheme") << QStringLiteral("<a href=x>") << QStringLiteral("&lt;a href=x&gt;");
    }
    void linkRule_schemesInAnyCaseBecomeAnchors()
    {
        QFETCH(QString, link);
        QFETCH(QString, cell);
        QCOMPARE(htmlLink(link), cell);
        // The link is made inactive here, which must not change the cell: inactive links are
        // exported like the others.
        const Document d { doc::makeIssue(QStringLiteral("N"), QString(), { doc::makeLink(link, QString(), false) }) };
        // The empty note cell and the end of the row are part of the text searched for, so nothing
        // extra can follow the link inside its cell.
        QVERIFY(tbody(page(HtmlPage::Export, d))
                    .contains(QStringLiteral("<td>") + cell + QStringLiteral("</td><td></td></tr>")));
    }

    // A relative path of an existing file or folder under the document's
    // folder links to that file's absolute URL, since the page is written
    // elsewhere; anything else stays text as before.
    void relativeLinks_anchorTheFileBesideTheDocument_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target"); // under the folder; empty: text only
        QTest::addColumn<QString>("shown");
        QTest::newRow("file") << QStringLiteral("notes/spec.txt") << QStringLiteral("notes/spec.txt")
                              << QStringLiteral("notes/spec.txt");
        QTest::newRow("dot first") << QStringLiteral("./notes/spec.txt") << QStringLiteral("notes/spec.txt")
                                   << QStringLiteral("./notes/spec.txt");
        QTest::newRow("folder") << QStringLiteral("notes") << QStringLiteral("notes") << QStringLiteral("notes");
        // The quotes around the path are dropped to find the file, but the visible text keeps
        // them, escaped. The blanks, the # and the % belong to the file name and must not be read
        // as parts of a URL.
        QTest::newRow("quoted, blanks, Hangul, # and %")
            << QStringLiteral("'notes/보고서 #1 50%.txt'") << QStringLiteral("notes/보고서 #1 50%.txt")
            << QStringLiteral("&#x27;notes/보고서 #1 50%.txt&#x27;");
        QTest::newRow("ampersand and apostrophe")
            << QStringLiteral("notes/a&b's.txt") << QStringLiteral("notes/a&b's.txt")
            << QStringLiteral("notes/a&amp;b&#x27;s.txt");
        // Only the first line is taken as the path. The rest still appears in the anchor's text,
        // after a <br> and escaped.
        QTest::newRow("second line") << QStringLiteral("notes/spec.txt\n<i>why</i>") << QStringLiteral("notes/spec.txt")
                                     << QStringLiteral("notes/spec.txt<br>&lt;i&gt;why&lt;/i&gt;");
        // The path is well formed, but no such file is made below, so the cell stays text. The
        // existence of the file decides, not the look of the path.
        QTest::newRow("missing") << QStringLiteral("notes/none.txt") << QString() << QStringLiteral("notes/none.txt");
        QTest::newRow("words") << QStringLiteral("see the wiki") << QString() << QStringLiteral("see the wiki");
        // The tilde is not taken as the home folder, which does exist on disk, so no anchor is
        // made.
        QTest::newRow("home") << QStringLiteral("~") << QString() << QStringLiteral("~");
    }
    void relativeLinks_anchorTheFileBesideTheDocument()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        // The folder's own name holds Hangul, a blank and a #, so the encoding of the folder part
        // is put to the test in every row that has a target. The temporary directory is removed
        // when dir goes out of scope.
        const QString folder = dir.filePath(QStringLiteral("문서 #2"));
        // mkpath makes the missing parents too, so this one call creates both the document's
        // folder and "notes" inside it.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/notes")));
        for (const char* name : { "notes/spec.txt", "notes/보고서 #1 50%.txt", "notes/a&b's.txt" }) {
            QFile f(folder + QLatin1Char('/') + QString::fromUtf8(name));
            // Opening the file for writing creates it, and it stays empty: only its existence
            // matters. It is closed when f goes out of scope at the end of the round.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QString cell = shown;
        if (!target.isEmpty()) {
            // Full encoding turns # into %23 and % into %25, but & and the apostrophe are allowed
            // in a URL and remain. They are escaped for HTML afterwards, the & first so that the
            // one in "&#x27;" is not escaped again.
            const QString href = QUrl::fromLocalFile(folder + QLatin1Char('/') + target)
                                     .toString(QUrl::FullyEncoded)
                                     .replace(QLatin1Char('&'), QLatin1String("&amp;"))
                                     .replace(QLatin1Char('\''), QLatin1String("&#x27;"));
            // This checks the expected value itself. The folder name has a #, so %23 must occur in
            // every address, since a bare # would start a fragment and cut the path short.
            QVERIFY(href.startsWith(QLatin1String("file:///")) && href.contains(QLatin1String("%23")));
            cell = QStringLiteral("<a href=\"") + href + QStringLiteral("\" target=\"_blank\">") + shown
                + QStringLiteral("</a>");
        }
        QCOMPARE(htmlLink(link, folder), cell);
        const Document d { doc::makeIssue(QStringLiteral("N"), QString(), { doc::makeLink(link, QString(), true) }) };
        // The folder is the last argument and may be left out. Both kinds of page must hand it on
        // to the link cells.
        for (const HtmlPage kind : { HtmlPage::Export, HtmlPage::PrintPreview })
            QVERIFY(tbody(buildHtmlPage(kind, d, { 0 }, fakeTr, QStringLiteral("ko"), kNow, folder))
                        .contains(QStringLiteral("<td>") + cell + QStringLiteral("</td><td></td></tr>")));
        // Without a folder, as before: the text only.
        QCOMPARE(htmlLink(link), shown);
    }

    void langAttribute_fromLanguageCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("lang");
        QTest::newRow("ko") << QStringLiteral("ko") << QStringLiteral("ko");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("en");
        // The program's code for Japanese is "jp", while the lang attribute needs the language tag
        // "ja". This is the one code here whose value changes without falling back.
        QTest::newRow("jp") << QStringLiteral("jp") << QStringLiteral("ja");
        QTest::newRow("custom") << QStringLiteral("custom") << QStringLiteral("ko");
        // "ja" is a value this function gives, not one it takes, so it falls back to "ko" like any
        // unknown code. The same happens to "JP", as upper and lower case are told apart.
        QTest::newRow("ja is not a code") << QStringLiteral("ja") << QStringLiteral("ko");
        QTest::newRow("exact compare") << QStringLiteral("JP") << QStringLiteral("ko");
    }
    void langAttribute_fromLanguageCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, lang);
        QCOMPARE(htmlLangAttribute(code), lang);
        const QString html = page(HtmlPage::PrintPreview, { issueWithLinks(0) }, code);
        // The attribute is checked at the very start of the page, so the doctype and the html
        // element must come first with nothing before them.
        QVERIFY(html.startsWith(QStringLiteral("<!doctype html>\n<html lang=\"") + lang + QStringLiteral("\">\n")));
    }

    void page_structureAndTranslatedTexts_data()
    {
        QTest::addColumn<HtmlPage>("kind");
        QTest::newRow("export") << HtmlPage::Export;
        QTest::newRow("print preview") << HtmlPage::PrintPreview;
    }
    void page_structureAndTranslatedTexts()
    {
        QFETCH(HtmlPage, kind);
        const bool preview = kind == HtmlPage::PrintPreview;
        const QString html = page(kind, { issueWithLinks(1) });

        QVERIFY(html.startsWith(QLatin1String("<!doctype html>\n")));
        // The search text includes the angle bracket, so the "<thead>" of the table does not match
        // it.
        QVERIFY(!html.contains(QLatin1String("<head")));
        // No issue text here contains "{{", so any that is found would be a placeholder of the
        // page left unfilled.
        QVERIFY(!html.contains(QLatin1String("{{")));
        QVERIFY(!html.contains(QChar(0xFEFF)));

        // Elements and style rules in their order; the toolbar, its rules and the
        // script belong to the print preview page only.
        struct Piece {
            // The pieces must be listed in the order of the page, because each search starts after
            // the place where the last piece was found. A new rule or element belongs at its real
            // position in this list.
            QString text;
            bool previewOnly;
        };
        const std::vector<Piece> inOrder {
            { QStringLiteral("<meta charset=\"utf-8\">"), false },
            { QStringLiteral("<title>[TOLVANE]</title>"), false },
            { QStringLiteral("<style>"), false },
            { QStringLiteral(":root { --fg:#222; --muted:#666; --line:#ddd; --bg:#fff; }"), false },
            { QStringLiteral("* { box-sizing:border-box; }"), false },
            { QStringLiteral(
                  "body { margin:24px; color:var(--fg); background:var(--bg); font:14px/1.5 "
                  "-apple-system,BlinkMacSystemFont,\"Segoe UI\",Roboto,\"Noto Sans KR\",\"Malgun Gothic\",Arial; }"),
                false },
            { QStringLiteral("h1 { margin:0 0 8px; font-size:20px; }"), false },
            { QStringLiteral(".meta { color:var(--muted); margin-bottom:16px; }"), false },
            { QStringLiteral(
                  "table { width:100%; border-collapse:collapse; table-layout:fixed; border:1px solid var(--line); }"),
                false },
            { QStringLiteral(
                  "th,td { border:1px solid var(--line); padding:10px; vertical-align:top; word-break:break-word; }"),
                false },
            { QStringLiteral("th { background:#f7f7f7; text-align:left; }"), false },
            { QStringLiteral(".export-toolbar { margin-bottom:16px; }"), true },
            { QStringLiteral(
                  ".export-toolbar button { padding:.4rem .75rem; border:1px solid #d1d5db; border-radius:.4rem; "
                  "background:white; cursor:pointer; font-weight:600; margin-right:.5rem; }"),
                true },
            { QStringLiteral(".export-toolbar button:hover { background:#f3f4f6; }"), true },
            { QStringLiteral("@media print {"), false },
            { QStringLiteral("body { margin:0; }"), false },
            { QStringLiteral(".no-print { display:none !important; }"), false },
            { QStringLiteral(".avoid-break { break-inside:avoid; page-break-inside:avoid; }"), false },
            { QStringLiteral(".page-break { break-before:page; page-break-before:always; }"), false },
            { QStringLiteral("</style>"), false },
            { QStringLiteral("<body>"), false },
            { QStringLiteral("<div class=\"export-toolbar no-print\"><button onclick=\"doPrint()\">")
                    + QString::fromUcs4(U"\U0001F5A8")
                    + QStringLiteral(u" [인쇄]</button><button onclick=\"savePDF()\">")
                    + QString::fromUcs4(U"\U00002B07") + QStringLiteral(u" [PDF 저장]</button></div>"),
                true },
            { QStringLiteral(u"<h1>[톨베인]</h1>"), false },
            { QStringLiteral(u"<div class=\"meta\">[내보내기 시간: 2024-01-31 09:05]</div>"), false },
            { QStringLiteral("<div id=\"print-area\">"), false },
            { QStringLiteral(
                  u"<table>\n<thead><tr><th style=\"width:6%\">[번호]</th><th style=\"width:22%\">[이슈명]</th>"
                  u"<th style=\"width:32%\">[이슈 설명]</th><th style=\"width:22%\">[링크]</th>"
                  u"<th style=\"width:18%\">[주석]</th></tr></thead>\n<tbody>"),
                false },
            { QStringLiteral("</table>\n</div>"), false },
            { QStringLiteral("<!-- <script src=\"./html2pdf.bundle.min.js\"></script> -->"), true },
            { QStringLiteral("<script>"), true },
            { QStringLiteral("alert(") + jsStringLiteral(fakeTr(kFallbackKey)) + QStringLiteral(");"), true },
            { QStringLiteral("</body>\n</html>\n"), false },
        };
        // Starting at -1 makes the first search begin at index 0.
        int last = -1;
        for (const Piece& piece : inOrder) {
            const int at = html.indexOf(piece.text, last + 1);
            if (piece.previewOnly && !preview) {
                // In the export page such a piece must not be found. The loop then goes on without
                // moving last, so the next piece is searched for from the same place.
                QVERIFY2(at < 0, qPrintable(QStringLiteral("unexpected: ") + piece.text));
                continue;
            }
            // One condition covers two failures. A piece that is missing, or stands before the
            // previous one, is not found and gives -1, which is not greater than last, even for
            // the first piece, where last is also -1.
            QVERIFY2(at > last, qPrintable(QStringLiteral("missing or out of order: ") + piece.text));
            last = at;
        }
        QVERIFY(html.endsWith(QLatin1String("</html>\n")));
        // The symbols are plain text, never emoji presentation.
        QVERIFY(!html.contains(QChar(0xFE0F)));
        // The style sheet defines both classes, so their names do occur in the page. What is ruled
        // out is an element whose class attribute begins with one of them.
        QVERIFY(!html.contains(QLatin1String("class=\"avoid-break")));
        QVERIFY(!html.contains(QLatin1String("class=\"page-break")));
        // No converter script is loaded: the only script src sits in the comment.
        QCOMPARE(html.count(QLatin1String("<script src=")), preview ? 1 : 0);
        // The count takes in the tag within the comment, hence 2 for the preview: that one and the
        // real script. The export page has no script at all.
        QCOMPARE(html.count(QLatin1String("<script")), preview ? 2 : 0);
    }

    void printPreview_scriptCarriesTheConverterOptions()
    {
        const QString html = page(HtmlPage::PrintPreview, { issueWithLinks(1) });
        // The line feeds and indents are part of the pieces, so they pin the layout of the script
        // too. The pieces are plain ASCII, as QLatin1String needs, and are looked up one by one
        // without regard to order.
        for (const char* piece : { "function doPrint() {\n  window.print();\n}", "if (window.html2pdf) {",
                 "\"Tolvane_\"", "margin: 10,", "filename: name,", "image: { type: \"jpeg\", quality: 0.98 },",
                 "html2canvas: { scale: 2, useCORS: true },",
                 "jsPDF: { unit: \"mm\", format: \"a4\", orientation: \"portrait\" }",
                 ".from(document.getElementById(\"print-area\")).save();", "window.print();\n  }\n}" })
            QVERIFY2(html.contains(QLatin1String(piece)), piece);
    }

    void placeholdersInIssueTexts_stayAsWritten()
    {
        // These texts look like the page's own placeholders. Filling the page must not go over
        // text that has already been put in, or an issue name could be replaced by the page title.
        const QString name = QStringLiteral("{{TITLE}} {{LANG}} {now}");
        const QString desc = QStringLiteral("{{ROWS}} {{HEADING}} {{EXPORT_TIME}}");
        const QString link = QStringLiteral("{{TH_NUMBER}}{{TH_NAME}}{{TH_DESC}}{{TH_LINK}}{{TH_NOTE}}");
        const QString note = QStringLiteral("{{PRINT}} {{SAVE_PDF}} {{PDF_FALLBACK}}");
        const Document d { doc::makeIssue(name, desc, { doc::makeLink(link, note, true) }) };
        const QString html = page(HtmlPage::PrintPreview, d);
        QCOMPARE(tbody(html),
            QStringLiteral("<tr><td rowspan=\"1\">1</td><td rowspan=\"1\">") + name
                + QStringLiteral("</td><td rowspan=\"1\">") + desc + QStringLiteral("</td><td>") + link
                + QStringLiteral("</td><td>") + note + QStringLiteral("</td></tr>"));
        // The texts hold 2 + 3 + 5 + 3 = 13 double braces, and {now} has only a single one. A
        // higher count would mean a placeholder left unfilled, a lower one that issue text was
        // replaced.
        QCOMPARE(html.count(QLatin1String("{{")), 13);
    }

    void jsStringLiteral_asciiOnlyAndScriptSafe_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << QStringLiteral("Save as PDF") << QStringLiteral("\"Save as PDF\"");
        // A null string still gives a pair of quotes, so the script has a valid argument to pass.
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a\\nb\"");
        QTest::newRow("quotes and backslash")
            << QStringLiteral("\"q\" 's' \\") << QStringLiteral("\"\\\"q\\\" 's' \\\\\"");
        QTest::newRow("hangul lower-case hex") << QStringLiteral(u"한글") << QStringLiteral("\"\\ud55c\\uae00\"");
        QTest::newRow("latin-1") << QStringLiteral(u"é") << QStringLiteral("\"\\u00e9\"");
        QTest::newRow("beyond U+FFFF as surrogates")
            << QString::fromUcs4(U"\U0001F600") << QStringLiteral("\"\\ud83d\\ude00\"");
        // JavaScript before ES2019 treats these two characters as line ends, which would break off
        // a string literal.
        QTest::newRow("line separators") << QString::fromUcs4(U"\u2028\u2029") << QStringLiteral("\"\\u2028\\u2029\"");
        QTest::newRow("other controls") << QStringLiteral("\r\t\b\f") + QChar(0x01) + QChar(0x1f) + QChar(0x7f)
                                        << QStringLiteral("\"\\r\\t\\b\\f\\u0001\\u001f\\u007f\"");
        // An HTML parser ends the script at "</script" even inside a string literal. Escaping "<"
        // alone prevents that, so ">" and "/" stay as they are.
        QTest::newRow("closing script tag")
            << QStringLiteral("</script><b>") << QStringLiteral("\"\\u003c/script>\\u003cb>\"");
        // "<!--" inside a script changes how an HTML parser looks for the script's end, and
        // escaping its first character avoids this.
        QTest::newRow("comment opener") << QStringLiteral("<!--") << QStringLiteral("\"\\u003c!--\"");
    }
    void jsStringLiteral_asciiOnlyAndScriptSafe()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(jsStringLiteral(text), literal);
    }

    void fallbackMessage_entersScriptAsLiteral()
    {
        // Only the fallback message is replaced, and other keys come back unchanged. Its text
        // joins the difficult parts in one string: quotes, a line feed, script tags and a
        // character beyond ASCII.
        const auto tr = [](const QString& key) {
            return key == kFallbackKey ? QStringLiteral(u"No PDF \"module\"\n</script><script>alert(1)</script> 終")
                                       : key;
        };
        const Document d { issueWithLinks(0) };
        const QString html = buildHtmlPage(HtmlPage::PrintPreview, d, { 0 }, tr, QStringLiteral("jp"), kNow);
        QVERIFY(html.contains(QStringLiteral(
            "alert(\"No PDF \\\"module\\\"\\n\\u003c/script>\\u003cscript>alert(1)\\u003c/script> \\u7d42\");")));
        // The two closing tags are the one in the comment and the one of the real script. A third
        // would have come from the message and would end the script early.
        QCOMPARE(html.count(QLatin1String("</script>")), 2);
    }

    void translatedPageTexts_escaped()
    {
        const auto tr = [](const QString& key) {
            // The replaced key is a column heading, so the markup lands in a table header cell,
            // outside the rows that hold issue texts.
            return key == QStringLiteral(u"번호") ? QStringLiteral("<img src=x onerror=alert(1)> & \"No\"") : key;
        };
        const Document d { issueWithLinks(0) };
        const QString html = buildHtmlPage(HtmlPage::Export, d, { 0 }, tr, QStringLiteral("en"), kNow);
        QVERIFY(!html.contains(QStringLiteral("<img")));
        // With "</th>" at its end the search shows that the heading was written in its cell in
        // escaped form, and not just left out.
        QVERIFY(html.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt; &amp; &quot;No&quot;</th>")));
    }

    void fileNames_fromLocalTime_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QString>("previewName");
        QTest::newRow("morning") << kNow << QStringLiteral("issues_20240131_0905.html")
                                 << QStringLiteral("issues_20240131_090512.html");
        // Month, day, hour and minute are padded with zeros to two digits, so the names have a
        // constant length and sort by time.
        QTest::newRow("midnight") << QDateTime(QDate(2025, 3, 4), QTime(0, 0, 0))
                                  << QStringLiteral("issues_20250304_0000.html")
                                  << QStringLiteral("issues_20250304_000000.html");
        // The hours run to 23, and the seconds are cut off instead of rounded: 23:59:59 gives 2359
        // and not the next day.
        QTest::newRow("afternoon") << QDateTime(QDate(2024, 12, 9), QTime(23, 59, 59))
                                   << QStringLiteral("issues_20241209_2359.html")
                                   << QStringLiteral("issues_20241209_235959.html");
    }
    void fileNames_fromLocalTime()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, exportName);
        QFETCH(QString, previewName);
        QCOMPARE(htmlExportSuggestedName(now), exportName);
        QCOMPARE(printPreviewFileName(now), previewName);
    }

    void pageBytes_utf8WithPlatformLineEndings()
    {
        // The name ends in a CR with markup right after it. Such a lone CR is no line break and
        // has to come through both modes unchanged.
        const QString html = page(HtmlPage::PrintPreview, { doc::makeIssue(QStringLiteral(u"한\r"), QString(), {}) });
        const Document d { doc::makeIssue(QStringLiteral(u"한\r"), QString(), {}) };
        // The page is written when the lambda is called, not here, so the same expression serves
        // for LF now and for CR LF after the switch.
        const auto written
            = [&d] { return htmlPageBytes(HtmlPage::PrintPreview, d, { 0 }, fakeTr, QStringLiteral("ko"), kNow); };
        QCOMPARE(page_bytes(html), html.toUtf8());
        // The direct writer and the way through a string must agree byte for byte. In LF mode both
        // equal the plain UTF-8 of the page.
        QCOMPARE(written(), html.toUtf8());
        platform::setTextLineEnding(platform::LineEnding::CRLF);
        // The string html was built earlier and holds LF alone, whatever the mode. The conversion
        // takes place in page_bytes.
        const QByteArray bytes = page_bytes(html);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(bytes.count('\n'), html.count(QLatin1Char('\n')));
        // Together the two counts say that no line feed was added or lost and that a CR stands
        // before every one. Had the lone CR been turned into a line break, the first count would
        // be higher.
        QCOMPARE(bytes.count("\r\n"), html.count(QLatin1Char('\n')));
        // Turning the pairs back gives the original page, which also shows that the lone CR in the
        // name was neither dropped nor doubled.
        QCOMPARE(QString::fromUtf8(bytes).replace(QLatin1String("\r\n"), QLatin1String("\n")), html);
        QCOMPARE(written(), bytes);
    }

    void positionOutsideDocument_throws()
    {
        // The document has one issue, so 0 is the only valid position.
        const Document d { issueWithLinks(1) };
        // Position 1 is the first one past the end, the value a count mistaken for an index would
        // give.
        QVERIFY_EXCEPTION_THROWN(
            buildHtmlPage(HtmlPage::Export, d, { 1 }, fakeTr, QStringLiteral("ko"), kNow), TracedError);
        QVERIFY_EXCEPTION_THROWN(
            buildHtmlPage(HtmlPage::PrintPreview, d, { -1 }, fakeTr, QStringLiteral("ko"), kNow), TracedError);
        // The bad position follows a valid one, so the writer has already accepted issue 0 when it
        // meets 2. It must still throw instead of returning the part it has.
        QVERIFY_EXCEPTION_THROWN(
            htmlPageBytes(HtmlPage::Export, d, { 0, 2 }, fakeTr, QStringLiteral("ko"), kNow), TracedError);
    }
};

QTEST_GUILESS_MAIN(TestHtmlExport)
#include "tst_html_export.moc"
