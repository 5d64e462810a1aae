/*
 * Checks that a list of issues turns into exact TXT and CSV bytes, and that export file names get
 * the right extension. Most tests build a small Document in memory, let exportSet choose and order
 * the zero-based positions, and pass both to formatTxt or formatCsv for comparison with literal
 * bytes. TXT follows a process-wide line ending setting, so tests that change it rely on the reset
 * after each run. CSV must come out the same whatever that setting is. The file name tests work on
 * strings alone and touch no disk.
 */
#include "core/document/document.h"
#include "core/export/export_set.h"
#include "core/export/file_names.h"
#include "core/export/text_export.h"
#include "core/shell/failure.h"
#include "core/shell/platform.h"

#include <QtTest>

using namespace tolvane;

namespace {
using Ending = platform::LineEnding;

// Issue 1: A, nothing else. Issue 2: B with a two-line description padded by
// blanks, one link with a note and one inactive record with only a note.
// Issue 3: C with description x and one link without a note.
Document threeIssues()
{
    return {
        doc::makeIssue(QStringLiteral("A"), QString(), {}),
        doc::makeIssue(QStringLiteral("B"), QStringLiteral(" d1\nd2 "),
            { doc::makeLink(QStringLiteral("C:\\x"), QStringLiteral("n"), true),
                doc::makeLink(QString(), QStringLiteral("m"), false) }),
        doc::makeIssue(
            QStringLiteral("C"), QStringLiteral("x"), { doc::makeLink(QStringLiteral("L"), QString(), true) }),
    };
}

// UTF-8 byte order mark. Every expected CSV begins with it, before the header.
const QByteArray kBom("\xEF\xBB\xBF");
// Five columns, so each CSV row below has four separators even when its fields are empty. Header
// rows end in CR LF like the data rows.
const QByteArray kHeader = QStringLiteral(u"번호,이슈명,이슈 설명,링크,주석\r\n").toUtf8();

// Passing nullopt means that no search is active, which selects every issue, last position first.
std::vector<int> all(const Document& d)
{
    return exportSet(d, std::nullopt);
}
} // namespace

// QTest::addColumn and QFETCH store values in the meta-type system, so these two container types
// are declared for use as test columns.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::optional<std::vector<int>>)

class TestTextExport : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and after every data row, also after a failed
    // one. Without it a CRLF row would leak its setting into later tests that expect plain LF.
    void cleanup() { platform::setTextLineEnding(Ending::LF); }

    // Qt Test runs a slot ending in _data first, then the slot of the same name once per row.
    // Column names and types must match those in QFETCH.
    void txt_threeIssueExample_matchesLayoutByteForByte_data()
    {
        // The enum travels as int, so it needs no meta-type declaration of its own.
        QTest::addColumn<int>("ending");
        QTest::addColumn<QByteArray>("expected");
        // Issues run from the highest number down with one empty line between them and none after
        // the last. B's description loses its outer blanks, and its second line is not indented.
        // The inactive record still prints its note, but has no bullet line because its link is
        // empty.
        QTest::newRow("LF") << int(Ending::LF)
                            << QByteArray("3. C\n   - x\n   * L\n\n"
                                          "2. B\n   - d1\nd2\n   * C:\\x\n     (n)\n     (m)\n\n"
                                          "1. A\n");
        QTest::newRow("CRLF") << int(Ending::CRLF)
                              << QByteArray("3. C\r\n   - x\r\n   * L\r\n\r\n"
                                            "2. B\r\n   - d1\r\nd2\r\n   * C:\\x\r\n     (n)\r\n     (m)\r\n\r\n"
                                            "1. A\r\n");
    }
    void txt_threeIssueExample_matchesLayoutByteForByte()
    {
        QFETCH(int, ending);
        QFETCH(QByteArray, expected);
        // Must come before formatTxt, whose output depends on the current setting.
        platform::setTextLineEnding(Ending(ending));
        const Document d = threeIssues();
        QCOMPARE(formatTxt(d, all(d)), expected);
    }

    void csv_threeIssueExample_sameBytesOnEveryPlatform_data()
    {
        QTest::addColumn<int>("ending");
        QTest::newRow("LF") << int(Ending::LF);
        QTest::newRow("CRLF") << int(Ending::CRLF);
    }
    void csv_threeIssueExample_sameBytesOnEveryPlatform()
    {
        QFETCH(int, ending);
        platform::setTextLineEnding(Ending(ending));
        const Document d = threeIssues();
        // Rows end in CR LF under both settings, while the break inside B's description stays a
        // bare LF within quotes. The description keeps its outer blanks, unlike in TXT. B's first
        // link shares the issue's row; its second gets a row of its own with number, name and
        // description left empty.
        const QByteArray expected = kBom + kHeader
            + QByteArray("3,C,x,L,\r\n"
                         "2,B,\" d1\nd2 \",C:\\x,n\r\n"
                         ",,,,m\r\n"
                         "1,A,,,\r\n");
        QCOMPARE(formatCsv(d, all(d)), expected);
    }

    void csv_quotesOnlyWhereNeeded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("plain") << QStringLiteral("plain name") << QByteArray("1,plain name,,,\r\n");
        QTest::newRow("comma") << QStringLiteral("a,b") << QByteArray("1,\"a,b\",,,\r\n");
        QTest::newRow("double quote") << QStringLiteral("say \"hi\"") << QByteArray("1,\"say \"\"hi\"\"\",,,\r\n");
        // The name is quote, comma, quote. Each inner quote is doubled and one pair is put around
        // the whole, giving three quotes on either side of the comma.
        QTest::newRow("comma and quote") << QStringLiteral("\",\"") << QByteArray("1,\"\"\",\"\"\",,,\r\n");
        QTest::newRow("CR") << QStringLiteral("a\rb") << QByteArray("1,\"a\rb\",,,\r\n");
        QTest::newRow("LF") << QStringLiteral("a\nb") << QByteArray("1,\"a\nb\",,,\r\n");
        // Semicolon, apostrophe, tab, backslash and outer blanks do not call for quoting.
        QTest::newRow("others untouched") << QStringLiteral("; ' \t \\ ") << QByteArray("1,; ' \t \\ ,,,\r\n");
        QTest::newRow("hangul") << QStringLiteral(u"한글") << QStringLiteral(u"1,한글,,,\r\n").toUtf8();
    }
    void csv_quotesOnlyWhereNeeded()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, row);
        const Document d { doc::makeIssue(name, QString(), {}) };
        QCOMPARE(formatCsv(d, all(d)), kBom + kHeader + row);
    }

    // What a spreadsheet would run as a formula is written behind an
    // apostrophe, in every text column; the TXT export keeps it as it is.
    void csv_formulaStarts_writtenAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("=") << QStringLiteral("=1+1") << QByteArray("'=1+1");
        // The apostrophe is added before quoting, so it ends up inside the outer quotes.
        QTest::newRow("= with a comma and quotes")
            << QStringLiteral("=HYPERLINK(\"http://evil.example/\",\"click\")")
            << QByteArray("\"'=HYPERLINK(\"\"http://evil.example/\"\",\"\"click\"\")\"");
        QTest::newRow("+") << QStringLiteral("+1") << QByteArray("'+1");
        QTest::newRow("-") << QStringLiteral("-2+3") << QByteArray("'-2+3");
        QTest::newRow("@") << QStringLiteral("@SUM(A1)") << QByteArray("'@SUM(A1)");
        QTest::newRow("tab") << QStringLiteral("\t=1") << QByteArray("'\t=1");
        // Both rules apply: a leading CR gets the apostrophe, and any CR forces quotes.
        QTest::newRow("CR") << QStringLiteral("\r=1") << QByteArray("\"'\r=1\"");
        QTest::newRow("inside only") << QStringLiteral("a=1") << QByteArray("a=1");
        // Only the very first character counts, so a blank in front leaves the text unchanged.
        QTest::newRow("after a blank") << QStringLiteral(" =1") << QByteArray(" =1");
        // A leading LF is quoted as a line break but gets no apostrophe.
        QTest::newRow("LF first") << QStringLiteral("\n=1") << QByteArray("\"\n=1\"");
        // Text that already begins with an apostrophe does not get a second one.
        QTest::newRow("apostrophe already") << QStringLiteral("'=1") << QByteArray("'=1");
    }
    void csv_formulaStarts_writtenAsText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, field);
        // The same text serves as name, description, link and note, so a single row covers all
        // four text columns.
        const Document d { doc::makeIssue(text, text, { doc::makeLink(text, text, true) }) };
        QCOMPARE(
            formatCsv(d, all(d)), kBom + kHeader + "1," + field + ',' + field + ',' + field + ',' + field + "\r\n");
        // One occurrence is enough, since TXT drops outer blanks from the description.
        QVERIFY(formatTxt(d, all(d)).contains(text.toUtf8()));
    }

    void blankDescription_noTxtLineButKeptInCsv()
    {
        // Three blanks trim to nothing, so TXT leaves out the description line, while CSV writes
        // the blanks as they are.
        const Document d { doc::makeIssue(QStringLiteral("N"), QStringLiteral("   "), {}) };
        QCOMPARE(formatTxt(d, all(d)), QByteArray("1. N\n"));
        QCOMPARE(formatCsv(d, all(d)), kBom + kHeader + "1,N,   ,,\r\n");
    }

    void emptyLinkRecord_noTxtLineButCsvRow()
    {
        // An empty record that comes first merges into the issue's own row and is not visible
        // there. As a second record it yields a row of four bare commas. Link and note keep their
        // outer blanks in both formats.
        const Document d {
            doc::makeIssue(QStringLiteral("only"), QString(), { doc::makeLink(QString(), QString(), true) }),
            doc::makeIssue(QStringLiteral("second"), QString(),
                { doc::makeLink(QStringLiteral(" l "), QStringLiteral(" n "), true),
                    doc::makeLink(QString(), QString(), true) }),
        };
        QCOMPARE(formatTxt(d, all(d)), QByteArray("2. second\n   *  l \n     ( n )\n\n1. only\n"));
        QCOMPARE(formatCsv(d, all(d)), kBom + kHeader + "2,second,, l , n \r\n,,,,\r\n1,only,,,\r\n");
    }

    void nullOrAbsentMembers_readAsEmpty()
    {
        // The first issue has null values, the second has no members at all. Both still count and
        // keep their numbers, and the TXT line keeps the blank after the dot.
        const Document d {
            json::Object { { QStringLiteral("name"), json::Value() }, { QStringLiteral("desc"), json::Value() },
                { QStringLiteral("links"),
                    json::Array { json::Object {
                        { QStringLiteral("link"), json::Value() }, { QStringLiteral("note"), json::Value() } } } } },
            json::Object {},
        };
        QCOMPARE(formatTxt(d, all(d)), QByteArray("2. \n\n1. \n"));
        QCOMPARE(formatCsv(d, all(d)), kBom + kHeader + "2,,,,\r\n1,,,,\r\n");
    }

    void txt_lineBreaksInsideTexts_usePlatformEnding_data()
    {
        QTest::addColumn<int>("ending");
        QTest::addColumn<QByteArray>("expected");
        // Breaks in name, description and note all become the chosen ending. The break at the end
        // of the description is trimmed, so no empty line follows c.
        QTest::newRow("LF") << int(Ending::LF) << QByteArray("1. n1\nn2\n   - a\nb\nc\n   * l\n     (o1\no2)\n");
        // The CR LF already in the text must come out as one pair, not as CR CR LF.
        QTest::newRow("CRLF") << int(Ending::CRLF)
                              << QByteArray("1. n1\r\nn2\r\n   - a\r\nb\r\nc\r\n   * l\r\n     (o1\r\no2)\r\n");
    }
    void txt_lineBreaksInsideTexts_usePlatformEnding()
    {
        QFETCH(int, ending);
        QFETCH(QByteArray, expected);
        platform::setTextLineEnding(Ending(ending));
        // The description carries a CR LF pair as a file written on Windows would.
        const Document d { doc::makeIssue(QStringLiteral("n1\nn2"), QStringLiteral("a\r\nb\nc\n"),
            { doc::makeLink(QStringLiteral("l"), QStringLiteral("o1\no2"), true) }) };
        QCOMPARE(formatTxt(d, all(d)), expected);
    }

    void exportSet_highestPositionFirst_data()
    {
        QTest::addColumn<std::optional<std::vector<int>>>("filtered");
        QTest::addColumn<std::vector<int>>("expected");
        QTest::newRow("no search") << std::optional<std::vector<int>>() << std::vector<int> { 7, 6, 5, 4, 3, 2, 1, 0 };
        // Positions are zero-based and printed numbers are one higher, so hits 2 and 7 are
        // positions 1 and 6.
        QTest::newRow("search hits 2 and 7") << std::optional<std::vector<int>>({ 1, 6 }) << std::vector<int> { 6, 1 };
        QTest::newRow("unordered result")
            << std::optional<std::vector<int>>({ 3, 0, 7 }) << std::vector<int> { 7, 3, 0 };
        // A search that finds nothing must export nothing. The vector is spelled out so that the
        // optional holds an empty list, which differs from holding no value.
        QTest::newRow("search without hits")
            << std::optional<std::vector<int>>(std::vector<int> {}) << std::vector<int> {};
    }
    void exportSet_highestPositionFirst()
    {
        QFETCH(std::optional<std::vector<int>>, filtered);
        QFETCH(std::vector<int>, expected);
        // Eight copies of one issue give the valid positions 0 to 7 used in the rows.
        const Document d(8, doc::makeIssue(QStringLiteral("i"), QString(), {}));
        QCOMPARE(exportSet(d, filtered), expected);
    }

    void searchResult_exportsMatchesNewestFirstWithTheirNumbers()
    {
        Document d;
        for (int i = 1; i <= 8; ++i)
            d.push_back(doc::makeIssue(QStringLiteral("issue %1").arg(i), QString(), {}));
        const std::vector<int> set = exportSet(d, std::vector<int> { 1, 6 });
        // Numbers come from the place in the whole document, not in the selection: position 6
        // prints as 7 although it is written first.
        QCOMPARE(formatTxt(d, set), QByteArray("7. issue 7\n\n2. issue 2\n"));
        QCOMPARE(formatCsv(d, set), kBom + kHeader + "7,issue 7,,,\r\n2,issue 2,,,\r\n");
    }

    void emptyDocument_givesEmptySetAndHeaderOnly()
    {
        const Document d;
        QVERIFY(all(d).empty());
        QCOMPARE(formatTxt(d, {}), QByteArray());
        // Even with no issues the CSV has its mark and header, whereas the TXT is completely
        // empty.
        QCOMPARE(formatCsv(d, {}), kBom + kHeader);
    }

    void positionOutsideDocument_throws_data()
    {
        QTest::addColumn<std::vector<int>>("positions");
        QTest::newRow("one past the end") << std::vector<int> { 3 };
        QTest::newRow("negative") << std::vector<int> { -1 };
        // One bad position rejects the whole list, even if valid ones stand before and after it.
        QTest::newRow("one bad among good") << std::vector<int> { 0, 5, 2 };
    }
    void positionOutsideDocument_throws()
    {
        QFETCH(std::vector<int>, positions);
        // Three issues make 0 to 2 the valid range. All three functions check it themselves, so
        // the formatters do not depend on positions having passed through exportSet.
        const Document d = threeIssues();
        QVERIFY_EXCEPTION_THROWN(exportSet(d, positions), TracedError);
        QVERIFY_EXCEPTION_THROWN(formatTxt(d, positions), TracedError);
        QVERIFY_EXCEPTION_THROWN(formatCsv(d, positions), TracedError);
    }

    void requiredSuffix_caseInsensitive_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper case kept") << QStringLiteral("/tmp/notes.TXT") << QStringLiteral(".txt")
                                         << QStringLiteral("/tmp/notes.TXT");
        QTest::newRow("no extension") << QStringLiteral("/tmp/notes") << QStringLiteral(".txt")
                                      << QStringLiteral("/tmp/notes.txt");
        // A different extension is kept and the required one is added behind it, not swapped in.
        QTest::newRow("other extension") << QStringLiteral("/tmp/notes.md") << QStringLiteral(".txt")
                                         << QStringLiteral("/tmp/notes.md.txt");
        QTest::newRow("csv mixed case") << QStringLiteral("/tmp/t.CsV") << QStringLiteral(".csv")
                                        << QStringLiteral("/tmp/t.CsV");
        QTest::newRow("txt chosen for csv")
            << QStringLiteral("/tmp/t.txt") << QStringLiteral(".csv") << QStringLiteral("/tmp/t.txt.csv");
        // The dot is part of the match, so a name that merely ends in the letters txt still gets
        // the suffix.
        QTest::newRow("suffix without dot")
            << QStringLiteral("/tmp/notetxt") << QStringLiteral(".txt") << QStringLiteral("/tmp/notetxt.txt");
        QTest::newRow("windows path") << QStringLiteral("C:\\Users\\me\\notes") << QStringLiteral(".csv")
                                      << QStringLiteral("C:\\Users\\me\\notes.csv");
    }
    void requiredSuffix_caseInsensitive()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, ext);
        QFETCH(QString, expected);
        QCOMPARE(withRequiredSuffix(chosen, ext), expected);
    }

    void defaultExtension_onlyWhenNoneGiven_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("hasExtension");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare name") << QStringLiteral("/tmp/report") << false << QStringLiteral("/tmp/report.html");
        QTest::newRow("htm kept") << QStringLiteral("/tmp/report.htm") << true << QStringLiteral("/tmp/report.htm");
        QTest::newRow("any extension kept")
            << QStringLiteral("/tmp/report.TXT") << true << QStringLiteral("/tmp/report.TXT");
        QTest::newRow("dot in folder only")
            << QStringLiteral("/tmp/my.dir/report") << false << QStringLiteral("/tmp/my.dir/report.html");
        // Dots at the start of the file name do not begin an extension, so .report counts as
        // having none.
        QTest::newRow("leading dot") << QStringLiteral("/tmp/.report") << false << QStringLiteral("/tmp/.report.html");
        // After the leading dots are skipped, the later dot before x does count.
        QTest::newRow("leading dots then extension")
            << QStringLiteral("/tmp/..report.x") << true << QStringLiteral("/tmp/..report.x");
        // A dot at the end counts as an extension, and the name stays as typed.
        QTest::newRow("trailing dot") << QStringLiteral("/tmp/report.") << true << QStringLiteral("/tmp/report.");
        // The backslash separates folders on every platform, so the dot in my.dir is not taken for
        // the file's own.
        QTest::newRow("windows dot in folder")
            << QStringLiteral("C:\\my.dir\\report") << false << QStringLiteral("C:\\my.dir\\report.html");
        QTest::newRow("windows with extension")
            << QStringLiteral("C:\\dir\\report.HTML") << true << QStringLiteral("C:\\dir\\report.HTML");
    }
    void defaultExtension_onlyWhenNoneGiven()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, hasExtension);
        QFETCH(QString, expected);
        // Both functions are checked on the same input, because the default is to be added exactly
        // when has_extension says false.
        QCOMPARE(has_extension(chosen), hasExtension);
        QCOMPARE(withDefaultExtension(chosen, QStringLiteral(".html")), expected);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc include after it
// is required because a Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestTextExport)
#include "tst_text_export.moc"
