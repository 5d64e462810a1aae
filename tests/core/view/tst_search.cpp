/*
 * Checks how a search text is lowered and trimmed, when it counts as too short, which issue
 * positions a plain substring search returns, and how a kept set of positions is renumbered after
 * an issue is deleted. In the table tests a data slot fills rows, and the slot of the same name
 * fetches one row, makes one call and compares. The matching rows share one sample document,
 * rebuilt for each row, and give their expected hits as positions in it, so its order is part of
 * those expectations. The script-range and large-document tests build their own input, which
 * reaches whole character blocks and the ends of slices.
 */
#include "core/view/search.h"

#include <QtTest>

using namespace tolvane;

// QTest keeps the cells of a column by their metatype, so addColumn and QFETCH need this for the
// vectors of positions. It has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Links are active unless the third argument says otherwise: issue 3 of the sample has an inactive
// one, issue 8 an active one.
json::Value link(const QString& text, const QString& note, bool active = true)
{
    return doc::makeLink(text, note, active);
}

// One document for every matching case; the comment gives each position.
Document sampleDocument()
{
    // The expected vectors below hold positions in this list, so a new issue belongs at the end.
    // Its words can still change existing rows: a name containing "ab" would join the hits 5 and
    // 8.
    Document d;
    // 0: capitals in the name, Hangul in the description
    d.push_back(doc::makeIssue(QStringLiteral("ALPHA 서버 점검"), QStringLiteral("배포 전 확인"), {}));
    // 1: Greek word whose last sigma is final, beside Hangul
    d.push_back(doc::makeIssue(QStringLiteral("지도 ΟΔΟΣ"), QString(), {}));
    // 2: capital I with dot above
    d.push_back(doc::makeIssue(QStringLiteral("İstanbul 출장"), QStringLiteral("alpha 메모"), {}));
    // 3: the query text only in an inactive link's note and in a link
    d.push_back(doc::makeIssue(QStringLiteral("회의록"), QStringLiteral("정리"),
        { link(QStringLiteral("https://example.org/문서"), QStringLiteral("비밀 메모"), false) }));
    // 4: inner spaces
    d.push_back(doc::makeIssue(QStringLiteral("a b"), QStringLiteral("x"), {}));
    // 5: two inner spaces and no space
    d.push_back(doc::makeIssue(QStringLiteral("a  b"), QStringLiteral("ab"), {}));
    // 6: null members everywhere, a link record with null members
    d.push_back(json::Object { { QStringLiteral("name"), nullptr }, { QStringLiteral("desc"), nullptr },
        { QStringLiteral("links"),
            json::Array {
                json::Object { { QStringLiteral("link"), nullptr }, { QStringLiteral("note"), nullptr } } } } });
    // 7: members missing, links null
    d.push_back(json::Object { { QStringLiteral("links"), nullptr } });
    // 8: lower-case Latin inside a longer word, active link with the word too
    d.push_back(
        doc::makeIssue(QStringLiteral("mixalphabet"), QString(), { link(QStringLiteral("/srv/비밀"), QString()) }));
    // 9: Kelvin sign, which lowers to a Latin k
    d.push_back(doc::makeIssue(QStringLiteral("온도 \u212A"), QString(), {}));
    // 10: Latin capitals, Hangul and an em dash only
    d.push_back(doc::makeIssue(QStringLiteral("STATUS 보고 \u2014 완료"), QString(), {}));
    return d;
}

} // namespace

// QTest runs the private slots. Where a slot has a partner with the same name plus _data, it fills
// the table first and then runs the slot once per row, so a rename has to change both.
class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void norm_lowersAndTrimsOnly_data();
    void norm_lowersAndTrimsOnly();
    void searchTextTooShort_countsCodePointsAfterTrimming_data();
    void searchTextTooShort_countsCodePointsAfterTrimming();
    void filterIssues_matchesSubstrings_data();
    void filterIssues_matchesSubstrings();
    void filterIssues_caselessScripts_lowerAsTheFullMapping_data();
    void filterIssues_caselessScripts_lowerAsTheFullMapping();
    // This slot and the next have no data slot, so they run once.
    void filterIssues_largeDocument_findsEveryHitInOrder();
    void filterIssues_emptyDocument_givesNothing();
    void filteredAfterDelete_keepsNamingTheSameIssues_data();
    void filteredAfterDelete_keepsNamingTheSameIssues();
};

void TestSearch::norm_lowersAndTrimsOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // QCOMPARE takes a null and an empty QString as equal, so neither this row nor the next fixes
    // which of the two _norm returns.
    QTest::newRow("null") << QString() << QString();
    QTest::newRow("white space only") << QStringLiteral(" \t\n ") << QString();
    QTest::newRow("trims both ends") << QStringLiteral("  Ab  ") << QStringLiteral("ab");
    // The outer spaces go; the two between the words, the comma and the brackets stay, and É
    // becomes é with its accent kept.
    QTest::newRow("inner spaces, punctuation, accents stay")
        << QStringLiteral(" Café  ÉTÉ, (x)! ") << QStringLiteral("café  été, (x)!");
    QTest::newRow("Hangul unchanged") << QStringLiteral("서버 점검") << QStringLiteral("서버 점검");
    // Σ ending a word lowers to ς; Hangul is not a cased letter, so it ends the word too.
    QTest::newRow("final sigma before a space") << QStringLiteral("ΟΔΟΣ 지도") << QStringLiteral("οδος 지도");
    QTest::newRow("final sigma before Hangul") << QStringLiteral("ΟΔΟΣ지도") << QStringLiteral("οδος지도");
    // Σ becomes ς when a cased letter stands before it and none after. The first one here has none
    // before it and the second is followed by Α, so both become σ.
    QTest::newRow("sigma inside a word") << QStringLiteral("ΣΟΣΑ") << QStringLiteral("σοσα");
    // The sigma ends the text, but the Hangul before it is not cased, so the condition for ς
    // fails.
    QTest::newRow("sigma after Hangul alone") << QStringLiteral("지도Σ") << QStringLiteral("지도σ");
    // The default mapping, not Turkish: İ lowers to i and a combining dot.
    QTest::newRow("capital I with dot above") << QStringLiteral("İSTANBUL") << QStringLiteral("i\u0307stanbul");
    QTest::newRow("Latin capitals") << QStringLiteral("HELLO World") << QStringLiteral("hello world");
}

void TestSearch::norm_lowersAndTrimsOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(_norm(text), expected);
}

// The limit is two code points after trimming, with zero let through as the empty search.
void TestSearch::searchTextTooShort_countsCodePointsAfterTrimming_data()
{
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<bool>("tooShort");

    QTest::newRow("empty is not short, it is the full view") << QStringLiteral("   ") << false;
    QTest::newRow("one letter with spaces") << QStringLiteral("  a  ") << true;
    QTest::newRow("two letters with spaces") << QStringLiteral("  ab  ") << false;
    QTest::newRow("one Hangul syllable") << QStringLiteral(" 가 ") << true;
    QTest::newRow("two Hangul syllables") << QStringLiteral("가나") << false;
    // The emoji takes two UTF-16 units, so a check by QString::size would count 2 and let it pass.
    QTest::newRow("one emoji is one character") << QStringLiteral("😀") << true;
    QTest::newRow("inner space counts") << QStringLiteral("a b") << false;
}

void TestSearch::searchTextTooShort_countsCodePointsAfterTrimming()
{
    QFETCH(QString, fieldText);
    QFETCH(bool, tooShort);
    QCOMPARE(searchTextTooShort(fieldText), tooShort);
}

// Queries are given as typed, since filter_issues lowers and trims them itself. A query is one
// substring, not a list of words.
void TestSearch::filterIssues_matchesSubstrings_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("includeLinks");
    QTest::addColumn<std::vector<int>>("expected");

    QTest::newRow("query trimmed") << QStringLiteral("  서버  ") << false << std::vector<int> { 0 };
    // "alph" is in the name of 0, the description of 2 and the middle of "mixalphabet" in 8. The
    // vectors are compared in order, so the ascending order is checked too.
    QTest::newRow("capital query finds lower case, ascending")
        << QStringLiteral("ALPH") << false << std::vector<int> { 0, 2, 8 };
    // The space is matched like a letter, so the hit runs from the end of "alpha" into "서버".
    QTest::newRow("lower-case query finds capitals") << QStringLiteral("pha 서") << false << std::vector<int> { 0 };
    // The query lowers to οδος and the name of issue 1 to 지도 οδος; both get the final ς and so
    // agree.
    QTest::newRow("Greek capitals find the final sigma") << QStringLiteral("ΟΔΟΣ") << false << std::vector<int> { 1 };
    QTest::newRow("lower-case Greek with final sigma") << QStringLiteral("οδος") << false << std::vector<int> { 1 };
    // This is lower case already, so its σ stays and does not equal the ς of issue 1.
    QTest::newRow("medial sigma does not match a final one") << QStringLiteral("οδοσ") << false << std::vector<int> {};
    QTest::newRow("capital dotted I") << QStringLiteral("İS") << false << std::vector<int> { 2 };
    // The name lowers to i, U+0307, s, t and so on. The combining dot stands between i and s, so
    // "ist" is no substring of it.
    QTest::newRow("plain i does not match dotted I") << QStringLiteral("ist") << false << std::vector<int> {};
    QTest::newRow("one inner space matches exactly one") << QStringLiteral("a b") << false << std::vector<int> { 4 };
    QTest::newRow("two inner spaces") << QStringLiteral("a  b") << false << std::vector<int> { 5 };
    // Issue 5 has it as its description and 8 inside "mixalphabet"; 4 has a space between the
    // letters.
    QTest::newRow("no space") << QStringLiteral("ab") << false << std::vector<int> { 5, 8 };
    QTest::newRow("note of inactive link, links off") << QStringLiteral("비밀 메모") << false << std::vector<int> {};
    // The includeLinks argument decides whether a note is read, not the link's own active state.
    QTest::newRow("note of inactive link, links on") << QStringLiteral("비밀 메모") << true << std::vector<int> { 3 };
    QTest::newRow("link text, links on, capitals")
        << QStringLiteral("EXAMPLE.ORG/문서") << true << std::vector<int> { 3 };
    QTest::newRow("link text, links off") << QStringLiteral("example.org") << false << std::vector<int> {};
    QTest::newRow("note and active link alike") << QStringLiteral("비밀") << true << std::vector<int> { 3, 8 };
    // With links on and no hit, the search also has to get past the null link and note of issue 6
    // and the null links of 7.
    QTest::newRow("nothing matches") << QStringLiteral("zz") << true << std::vector<int> {};
    // U+212A is not ASCII, Hangul or CJK, so this name needs the full mapping to become a plain k.
    QTest::newRow("Kelvin sign found by k") << QStringLiteral("온도 k") << false << std::vector<int> { 9 };
    QTest::newRow("capitals beside Hangul and a dash")
        << QStringLiteral("Status 보고 \u2014 완") << false << std::vector<int> { 10 };
    // ſ lowers to itself, not to s.
    QTest::newRow("long s does not match s") << QStringLiteral("\u017Ftatus") << false << std::vector<int> {};
}

void TestSearch::filterIssues_matchesSubstrings()
{
    QFETCH(QString, query);
    QFETCH(bool, includeLinks);
    QFETCH(std::vector<int>, expected);
    QCOMPARE(filter_issues(sampleDocument(), query, includeLinks), expected);
}

// Texts of ASCII, Hangul, CJK and their punctuation are searched without ICU;
// their lower case must be what ICU gives, unit by unit.
void TestSearch::filterIssues_caselessScripts_lowerAsTheFullMapping_data()
{
    // Both bounds are inclusive and lie below the surrogates at 0xD800, so the loop can make one
    // QChar of each code point.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Hangul jamo") << 0x1100 << 0x11FF;
    QTest::newRow("dashes and quotes") << 0x2010 << 0x2027;
    QTest::newRow("CJK punctuation") << 0x3000 << 0x303F;
    QTest::newRow("compatibility jamo") << 0x3130 << 0x318F;
    QTest::newRow("CJK ideographs") << 0x4E00 << 0x9FFF;
    QTest::newRow("Hangul syllables") << 0xAC00 << 0xD7A3;
}

void TestSearch::filterIssues_caselessScripts_lowerAsTheFullMapping()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QString text = QStringLiteral("AZ"); // letters at both ends: the trimming is not what is checked
    QString lowered = QStringLiteral("az");
    for (int c = from; c <= to; ++c) {
        text += QChar(char16_t(c)) + QStringLiteral("AZ");
        lowered += QChar(char16_t(c)) + QStringLiteral("az");
    }
    QCOMPARE(_norm(text), lowered);
    const Document d { doc::makeIssue(QStringLiteral("x"), text, {}) };
    // The query is nine units from the middle. For the jamo the text has 2 + 3 * 256 = 770 units,
    // so it starts at 385: z, U+1180, az, U+1181, az, U+1182, a. It has Latin letters at both
    // ends, so trimming takes nothing off, and toUpper changes those letters alone, as the ranges
    // have no case.
    QCOMPARE(filter_issues(d, lowered.mid(lowered.size() / 2, 9).toUpper(), false), std::vector<int> { 0 });
}

// A document this large is searched in slices on several threads: the hits
// are the same and in order, wherever the slices end.
void TestSearch::filterIssues_largeDocument_findsEveryHitInOrder()
{
    Document d;
    std::vector<int> expected;
    for (int i = 0; i < 20011; ++i) {
        // 20010 is not a multiple of 7, so it is added by hand: the last issue must be a hit for a
        // lost end of the last slice to show. With the 2859 multiples that makes 2860 hits.
        const bool hit = i % 7 == 0 || i == 20010;
        // Multiples of 3 get a Greek name, which needs the full mapping, and the rest Hangul and
        // digits, so both ways of lowering are mixed throughout the document.
        d.push_back(doc::makeIssue(i % 3 ? QStringLiteral("이슈 %1").arg(i) : QStringLiteral("ΟΔΟΣ %1").arg(i),
            hit ? QStringLiteral("Needle 찾기") : QStringLiteral("건초"), {}));
        if (hit)
            expected.push_back(i);
    }
    QCOMPARE(filter_issues(d, QStringLiteral("needle"), false), expected);
}

void TestSearch::filterIssues_emptyDocument_givesNothing()
{
    QVERIFY(filter_issues(Document {}, QStringLiteral("ab"), true).empty());
}

void TestSearch::filteredAfterDelete_keepsNamingTheSameIssues_data()
{
    // An absent set differs from an empty one, which a vector alone can't say, so presence has its
    // own column before and after.
    QTest::addColumn<bool>("present");
    QTest::addColumn<std::vector<int>>("before");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<bool>("presentAfter");
    QTest::addColumn<std::vector<int>>("after");

    using V = std::vector<int>;
    QTest::newRow("absent stays absent") << false << V {} << 3 << false << V {};
    // Positions above the deleted one go down by one: 1 and 4 become 0 and 3.
    QTest::newRow("below every position") << true << V { 1, 4 } << 0 << true << V { 0, 3 };
    QTest::newRow("between positions") << true << V { 1, 4 } << 2 << true << V { 1, 3 };
    // 1 is dropped and 4 still moves down to 3, so the set goes on naming the issue that stood at
    // 4.
    QTest::newRow("a recorded position leaves") << true << V { 1, 4 } << 1 << true << V { 3 };
    QTest::newRow("the highest position leaves") << true << V { 1, 4 } << 4 << true << V { 1 };
    QTest::newRow("above every position") << true << V { 1, 4 } << 7 << true << V { 1, 4 };
    QTest::newRow("last position leaves: set absent") << true << V { 2 } << 2 << false << V {};
}

void TestSearch::filteredAfterDelete_keepsNamingTheSameIssues()
{
    QFETCH(bool, present);
    QFETCH(std::vector<int>, before);
    QFETCH(int, deleted);
    QFETCH(bool, presentAfter);
    QFETCH(std::vector<int>, after);

    std::optional<std::vector<int>> set;
    if (present)
        set = before;
    // Changes the set in place; the checks below read the same variable.
    filteredAfterDelete(set, deleted);
    QCOMPARE(set.has_value(), presentAfter);
    // QCOMPARE leaves the slot when it fails, so the set is known to hold a value here before it
    // is dereferenced.
    if (presentAfter)
        QCOMPARE(*set, after);
}

// Supplies main with a QCoreApplication and no GUI. The class has Q_OBJECT in a .cpp, so its moc
// output is included after it.
QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
