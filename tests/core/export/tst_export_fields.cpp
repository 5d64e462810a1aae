// An issue's state, tags and due date in the TXT, CSV and HTML exports:
// where each format puts them, in which words, escaped how; and that they
// appear only where a document has them.
#include "core/document/document.h"
#include "core/export/export_set.h"
#include "core/export/html_export.h"
#include "core/export/issue_fields.h"
#include "core/export/text_export.h"
#include "core/shell/platform.h"

#include <QtTest>

using namespace tolvane;

namespace {

struct Fields {
    bool done = false;
    QStringList tags;
    QString due; // as the file holds it
};

// A member is written only when the field asks for it, so issue(name, {}) makes a record with no
// state, tags or due member at all, not one with empty values.
json::Value issue(const QString& name, const Fields& f, json::Array links = {}, const QString& desc = QString())
{
    json::Value v = doc::makeIssue(name, desc, std::move(links));
    if (f.done)
        v.set(QStringLiteral("state"), json::Value(QStringLiteral("done")));
    if (!f.tags.isEmpty()) {
        json::Array tags;
        for (const QString& t : f.tags)
            tags.push_back(json::Value(t));
        v.set(QStringLiteral("tags"), json::Value(std::move(tags)));
    }
    // Null means that no member is written. An empty but non-null string would still be stored,
    // which isEmpty() would not allow.
    if (!f.due.isNull())
        v.set(QStringLiteral("due"), json::Value(f.due));
    return v;
}

std::vector<int> all(const Document& d)
{
    // Without a selection the whole document is exported, the last issue first: three issues come
    // out as 3, 2, 1 in the CSV case below.
    return exportSet(d, std::nullopt);
}

QString fakeTr(const QString& key)
{
    // The brackets show which texts went through the translation. They are not characters that
    // HTML escapes, so they reach the page unchanged.
    return QLatin1Char('[') + key + QLatin1Char(']');
}

QString tbody(const QString& html)
{
    const int from = html.indexOf(QLatin1String("<tbody>"));
    const int to = html.indexOf(QLatin1String("</tbody>"));
    return from < 0 || to < from ? QStringLiteral("<no tbody>") : html.mid(from + 7, to - from - 7);
}

QString page(HtmlPage kind, const Document& d, const std::function<QString(const QString&)>& tr = fakeTr)
{
    // The time is fixed so that two runs build the same page. It does not enter the table rows
    // that tbody() cuts out.
    return buildHtmlPage(kind, d, all(d), tr, QStringLiteral("ko"), QDateTime(QDate(2027, 1, 1), QTime(9, 0)));
}

const QByteArray kBom("\xEF\xBB\xBF");

const QString kScript = QStringLiteral("<script>alert('x')</script>");

} // namespace

// QTest::addColumn and QFETCH carry values in a QVariant, which needs the type declared. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Fields)

class TestExportFields : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { platform::setTextLineEnding(platform::LineEnding::LF); }

    // Each field a line under the name, before the description and links;
    // an open issue has no state line, a due date that does not parse none.
    void txt_fieldLinesUnderTheName_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("expected");
        // The expected text is head, then the field lines, then tail, so a field line written
        // after the description or the link makes the comparison fail.
        const QString head = QStringLiteral("1. N\n");
        const QString tail = QStringLiteral("   - D\n   * L\n");
        QTest::newRow("done") << Fields { true, {}, {} } << head + QStringLiteral(u"   상태: 완료\n") + tail;
        QTest::newRow("tags") << Fields { false, { QStringLiteral("ui"), QStringLiteral(u"긴급") }, {} }
                              << head + QStringLiteral(u"   태그: ui, 긴급\n") + tail;
        QTest::newRow("due") << Fields { false, {}, QStringLiteral("2027-01-31") }
                             << head + QStringLiteral(u"   기한: 2027-01-31\n") + tail;
        QTest::newRow("all three, in this order")
            << Fields { true, { QStringLiteral(u"🐛 버그") }, QStringLiteral("2027-12-01") }
            << head + QStringLiteral(u"   상태: 완료\n   태그: 🐛 버그\n   기한: 2027-12-01\n") + tail;
        QTest::newRow("due that does not parse") << Fields { false, {}, QStringLiteral("next week") } << head + tail;
        QTest::newRow("empty tags skipped") << Fields { false, { QString(), QStringLiteral("a") }, {} }
                                            << head + QStringLiteral(u"   태그: a\n") + tail;
        QTest::newRow("open, nothing else") << Fields {} << head + tail;
    }
    void txt_fieldLinesUnderTheName()
    {
        QFETCH(Fields, fields);
        QFETCH(QString, expected);
        const Document d { issue(QStringLiteral("N"), fields, { doc::makeLink(QStringLiteral("L"), QString(), true) },
            QStringLiteral("D")) };
        // With no captions passed, formatTxt writes the Korean ones, which is why the expected
        // lines above carry no brackets.
        QCOMPARE(QString::fromUtf8(formatTxt(d, all(d))), expected);
    }

    void txt_captionsAsGivenAndLineEndings()
    {
        // The mode has to be set before formatTxt runs, because the line endings are chosen while
        // the bytes are made.
        platform::setTextLineEnding(platform::LineEnding::CRLF);
        const Document d { issue(
            QStringLiteral("N"), { true, { QStringLiteral("x\ny") }, QStringLiteral("2027-01-31") }) };
        // Captions and the word for done are translated, while tags and the date are the
        // document's own and stay without brackets. The line feed inside the tag "x\ny" also
        // becomes CR LF and starts a line with no indent.
        QCOMPARE(QString::fromUtf8(formatTxt(d, all(d), FieldCaptions(fakeTr))),
            QStringLiteral(u"1. N\r\n   [상태]: [완료]\r\n   [태그]: x\r\ny\r\n   [기한]: 2027-01-31\r\n"));
    }

    // The three columns follow the note once any issue of the document has a
    // field, also when the issues exported have none; the issue's first row
    // holds them, its further link rows leave them empty.
    void csv_columnsAtTheEndForTheWholeDocument()
    {
        const Document d {
            issue(QStringLiteral("plain"), {}),
            issue(QStringLiteral("tagged"),
                { true, { QStringLiteral("a,b"), QStringLiteral("=cmd") }, QStringLiteral("2027-01-31") },
                { doc::makeLink(QStringLiteral("l1"), QStringLiteral("n1"), true),
                    doc::makeLink(QStringLiteral("l2"), QString(), true) }),
            issue(QStringLiteral("quoted"), { false, { QStringLiteral("say \"hi\"") }, {} }),
        };
        const QByteArray header = QStringLiteral(u"번호,이슈명,이슈 설명,링크,주석,상태,태그,기한\r\n").toUtf8();
        // The tags "a,b" and "=cmd" are joined to "a,b, =cmd" before the cell is escaped. The
        // joined text starts with a letter, so it gets no apostrophe, but its commas put it in
        // quotes. The row of the second link still has seven commas for eight columns.
        QCOMPARE(formatCsv(d, all(d)),
            kBom + header
                + QStringLiteral(u"3,quoted,,,,,\"say \"\"hi\"\"\",\r\n"
                                 u"2,tagged,,l1,n1,완료,\"a,b, =cmd\",2027-01-31\r\n"
                                 u",,,l2,,,,\r\n"
                                 u"1,plain,,,,,,\r\n")
                      .toUtf8());
        // Only the plain issue is exported here, yet the header and the row keep eight columns,
        // since the choice of columns looks at the document and not at the set.
        QCOMPARE(formatCsv(d, { 0 }), kBom + header + QByteArray("1,plain,,,,,,\r\n"));
        // A leading formula character of the joined tags is made text, as in every other cell.
        const Document formula { issue(QStringLiteral("f"), { false, { QStringLiteral("=1+1") }, {} }) };
        QCOMPARE(formatCsv(formula, { 0 }), kBom + header + QByteArray("1,f,,,,,'=1+1,\r\n"));
    }

    void csv_withoutFields_fiveColumns()
    {
        // A due text that is not a date counts as no field, so it must not bring in the three
        // extra columns. Four commas make the five cells.
        const Document d { issue(QStringLiteral("plain"), { false, {}, QStringLiteral("not a date") }) };
        QCOMPARE(formatCsv(d, all(d)),
            kBom + QStringLiteral(u"번호,이슈명,이슈 설명,링크,주석\r\n").toUtf8() + QByteArray("1,plain,,,\r\n"));
    }

    // Under the name in its cell, each a line of its own, every text through
    // the one escaper: tags and translated captions alike.
    void html_fieldsUnderTheNameEscaped_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("nameCell");
        // The wrapper div is inside the name cell, after the name. An issue without fields gets no
        // wrapper at all, as the last row of this table expects.
        const QString open = QStringLiteral("<td rowspan=\"1\">N<div class=\"issue-fields\">");
        QTest::newRow("done") << Fields { true, {}, {} }
                              << open + QStringLiteral(u"<div class=\"state\">[상태]: [완료]</div></div></td>");
        QTest::newRow("hostile tags") << Fields { false,
            { kScript, QStringLiteral("\"q\" & 'a'"), QStringLiteral(u"한글😀") }, {} }
                                      << open
                + QStringLiteral(u"<div class=\"tags\">[태그]: <span "
                                 u"class=\"tag\">&lt;script&gt;alert(&#x27;x&#x27;)&lt;/script&gt;</span> "
                                 u"<span class=\"tag\">&quot;q&quot; &amp; &#x27;a&#x27;</span> "
                                 u"<span class=\"tag\">한글😀</span></div></div></td>");
        QTest::newRow("due") << Fields { false, {}, QStringLiteral("2027-01-31") }
                             << open + QStringLiteral(u"<div class=\"due\">[기한]: 2027-01-31</div></div></td>");
        QTest::newRow("none") << Fields {} << QStringLiteral("<td rowspan=\"1\">N</td>");
    }
    void html_fieldsUnderTheNameEscaped()
    {
        QFETCH(Fields, fields);
        QFETCH(QString, nameCell);
        // The second issue is done, so the document has fields even in the row "none". That shows
        // the wrapper depends on the issue itself and not on the document.
        const Document d { issue(QStringLiteral("N"), fields), issue(QStringLiteral("other"), { true, {}, {} }) };
        for (const HtmlPage kind : { HtmlPage::Export, HtmlPage::PrintPreview }) {
            const QString rows = tbody(page(kind, d, fakeTr));
            // The rows of both issues are in the body, the second issue first, so the test looks
            // for the cell together with its number 1 instead of comparing the whole body.
            QVERIFY2(rows.contains(QStringLiteral("<tr><td rowspan=\"1\">1</td>") + nameCell), qPrintable(rows));
        }
    }

    // A translation is outside text too: it cannot bring markup into the page.
    void html_translatedCaptionsEscaped()
    {
        const Document d { issue(QStringLiteral("N"), { true, {}, {} }) };
        const QString rows = tbody(page(
            HtmlPage::Export, d, [](const QString& key) { return key == QStringLiteral(u"완료") ? kScript : key; }));
        // The first check alone would also pass if the word for done were missing from the page.
        // The second shows that it was written, in escaped form.
        QVERIFY(!rows.contains(kScript));
        QVERIFY(rows.contains(QStringLiteral("&lt;script&gt;")));
    }

    // The rules for the fields are in the style sheet only when they are used.
    void html_fieldStyleOnlyWithFields()
    {
        const Document plain { issue(QStringLiteral("N"), {}) };
        const Document tagged { issue(QStringLiteral("N"), { false, { QStringLiteral("t") }, {} }) };
        for (const HtmlPage kind : { HtmlPage::Export, HtmlPage::PrintPreview }) {
            QVERIFY(!page(kind, plain).contains(QLatin1String(".issue-fields")));
            // No "{{" may remain in either kind of document: the place of the field rules has to
            // be filled or emptied, not left in the page.
            QVERIFY(!page(kind, plain).contains(QLatin1String("{{")));
            const QString withFields = page(kind, tagged);
            const int style = withFields.indexOf(QLatin1String(".tag {"));
            // The rule must lie before the end of the style element. indexOf gives -1 when it is
            // absent, which the first half of the condition catches.
            QVERIFY(style > 0 && style < withFields.indexOf(QLatin1String("</style>")));
            QVERIFY(!withFields.contains(QLatin1String("{{")));
        }
    }

    void issueFields_readAsTheExportsShowThem()
    {
        const json::Value v = issue(
            QStringLiteral("N"), { true, { QStringLiteral("b"), QStringLiteral("a") }, QStringLiteral("2027-02-28") });
        const IssueFields f = issue_fields(v);
        QVERIFY(f.done);
        // The tags keep the order of the document and are not sorted: "b" stays before "a".
        QCOMPARE(tagsText(f.tags), QStringLiteral("b, a"));
        QCOMPARE(f.due, QStringLiteral("2027-02-28"));
        // February 30 has the form of a date but does not exist, so it is no due date and the
        // document has no fields. In the next line one issue with fields among two is enough.
        QVERIFY(!documentHasIssueFields({ issue(QStringLiteral("N"), { false, {}, QStringLiteral("2027-02-30") }) }));
        QVERIFY(documentHasIssueFields({ issue(QStringLiteral("a"), {}), v }));
    }
};

QTEST_GUILESS_MAIN(TestExportFields)
#include "tst_export_fields.moc"
