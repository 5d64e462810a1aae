/*
 * Checks the query language of the search: how a text becomes terms or one located problem, which
 * issues those terms pass, when the hits of one query can serve as the starting set for another,
 * and which parts of a text are marked as matches. Parsed terms are turned into a short string so
 * that tables can state them. Search rows run over a sample document with a fixed today and give
 * their hits as positions in it. Two tests hold one search against another: a one-word query
 * against the plain substring search, and a search limited to earlier hits against the full one.
 */
#include "core/view/search.h"
#include "core/view/search_query.h"

#include <QtTest>

using namespace tolvane;
using namespace tolvane::query;

// This type and Problem both serve as table columns, the first for expected hits and the second
// for the expected fault, so QTest needs their metatypes.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(tolvane::query::Problem)

namespace {

// The terms in a short form a failing comparison shows: kind, then its text
// or comparison and date, a minus before an excluded one.
QString describe(const Query& q)
{
    QStringList out;
    for (const Term& t : q.terms) {
        QString s = t.excluded ? QStringLiteral("-") : QString();
        // There is no default branch: a kind added to TermKind needs a case here, or its terms
        // print as nothing but their minus.
        switch (t.kind) {
        case TermKind::Text:
            // The brackets set spaces inside a text apart from the one that joins terms: a
            // two-space phrase and a word give "[a  b] [c]".
            s += QStringLiteral("[") + t.text + QStringLiteral("]");
            break;
        case TermKind::Tag:
            s += QStringLiteral("tag[") + t.text + QStringLiteral("]");
            break;
        case TermKind::Open:
            s += QStringLiteral("open");
            break;
        case TermKind::Done:
            s += QStringLiteral("done");
            break;
        case TermKind::Overdue:
            s += QStringLiteral("overdue");
            break;
        case TermKind::Due: {
            // Indexed by the value of the comparison, so the strings must stay in the order of its
            // enumerators, five from 0. A comparison of 3 gives ">=", as in "due>=2027-02-03".
            static const char* signs[] = { "<", "<=", "=", ">=", ">" };
            s += QStringLiteral("due") + QLatin1String(signs[int(t.compare)]) + t.date.toString(Qt::ISODate);
            break;
        }
        }
        out << s;
    }
    // A query without terms gives an empty string, which is what the row for blank text expects.
    return out.join(QLatin1Char(' '));
}

json::Value issue(const QString& name, const QString& desc, json::Array links = {})
{
    return doc::makeIssue(name, desc, std::move(links));
}

// An issue with the members the program adds when the user sets them.
json::Value withFields(json::Value record, bool done, const QStringList& tags, const QString& due)
{
    // A reference into the record taken by value, so the pushes below change this function's copy,
    // which is then returned. The record has to hold an object.
    json::Object& o = record.object();
    // An open issue gets no state member at all, rather than one that says it is open.
    if (done)
        o.push_back({ QStringLiteral("state"), json::Value(QStringLiteral("done")) });
    // An empty list leaves the member out instead of storing an empty array.
    if (!tags.isEmpty()) {
        json::Array a;
        for (const QString& t : tags)
            a.push_back(json::Value(t));
        o.push_back({ QStringLiteral("tags"), json::Value(std::move(a)) });
    }
    // The text is stored without being parsed, so callers have to write a date as yyyy-MM-dd.
    if (!due.isEmpty())
        o.push_back({ QStringLiteral("due"), json::Value(due) });
    return record;
}

// Passed to searchIssues in place of the current date, so "is:overdue" gives the same hits on
// whatever day the tests run. The sample has due dates before it, on it and after it.
const QDate kToday(2027, 1, 15);

// One document for the matching cases; the comment gives each position.
Document sampleDocument()
{
    // Rows below name these issues by position, so inserting one anywhere but at the end shifts
    // their expected hits.
    Document d;
    // 0: open, tagged ui and 긴급, due before today: overdue
    d.push_back(withFields(issue(QStringLiteral("로그인 화면 오류"), QStringLiteral("Login button fails")), false,
        { QStringLiteral("UI"), QStringLiteral("긴급") }, QStringLiteral("2027-01-10")));
    // 1: done, tagged ui, due before today (done: not overdue)
    d.push_back(withFields(issue(QStringLiteral("서버 점검"), QStringLiteral("배포 전 확인 login")), true,
        { QStringLiteral("ui") }, QStringLiteral("2027-01-10")));
    // 2: open, no tags, due today
    d.push_back(withFields(
        issue(QStringLiteral("회의록 정리"), QStringLiteral("a b c")), false, {}, QStringLiteral("2027-01-15")));
    // 3: open, due later, the word only in a link's note
    d.push_back(withFields(
        issue(QStringLiteral("문서"), QStringLiteral("x"),
            { doc::makeLink(QStringLiteral("https://example.org/ab"), QStringLiteral("비밀 메모 login"), false) }),
        false, { QStringLiteral("docs") }, QStringLiteral("2027-02-01")));
    // 4: no fields at all; spaces inside, emoji
    d.push_back(issue(QStringLiteral("a  b 😀 정리"), QStringLiteral("ΟΔΟΣ")));
    // 5: due that cannot be read, tags that are no strings
    json::Value odd = issue(QStringLiteral("이상한 값"), QStringLiteral("login"));
    // Not a date, so the issue counts as having none: no due comparison holds for it and it is not
    // overdue.
    odd.object().push_back({ QStringLiteral("due"), json::Value(QStringLiteral("내일")) });
    // A boolean where a name belongs: the search has to pass over it, and "-tag:ui" lets the issue
    // through.
    odd.object().push_back({ QStringLiteral("tags"), json::Value(json::Array { json::Value(true) }) });
    // The stored state is compared exactly, so DONE is not done and the issue counts as open.
    odd.object().push_back({ QStringLiteral("state"), json::Value(QStringLiteral("DONE")) });
    d.push_back(odd);
    return d;
}

} // namespace

// Apart from search_largeDocument_sameAsOneByOne, which runs once, each test slot has its table in
// the _data slot of the same name and runs once per row.
class TestSearchQuery : public QObject {
    Q_OBJECT

private slots:
    void parse_termsOfEachKind_data();
    void parse_termsOfEachKind();
    void parse_problemsNamePlaceAndPart_data();
    void parse_problemsNamePlaceAndPart();
    void search_operatorsAndCombinations_data();
    void search_operatorsAndCombinations();
    void search_oneWord_meansWhatAPlainSearchMeant_data();
    void search_oneWord_meansWhatAPlainSearchMeant();
    void search_largeDocument_sameAsOneByOne();
    void narrows_onlyWhereEveryHitStaysAHit_data();
    void narrows_onlyWhereEveryHitStaysAHit();
    void markedSpans_coverWhatMatched_data();
    void markedSpans_coverWhatMatched();
};

void TestSearchQuery::parse_termsOfEachKind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("terms");

    // Blank text is not a fault: the query is ok and has no terms.
    QTest::newRow("nothing") << QStringLiteral("  \t ") << QString();
    QTest::newRow("one word, lowered") << QStringLiteral("  Login  ") << QStringLiteral("[login]");
    QTest::newRow("words split at any space")
        << QStringLiteral("서버\t점검  ab") << QStringLiteral("[서버] [점검] [ab]");
    QTest::newRow("quoted phrase keeps inner spaces") << QStringLiteral("\"a  B\" c") << QStringLiteral("[a  b] [c]");
    // Spaces just inside the quotes drop off, while those between the words of a phrase stay.
    QTest::newRow("phrase trimmed as a plain search is") << QStringLiteral("\" ab \"") << QStringLiteral("[ab]");
    // Quotes can open and close inside a word. The marks go, the space between them does not
    // split, and ab, "c d" and e join into one term.
    QTest::newRow("quotes inside a word join") << QStringLiteral("ab\"c d\"e") << QStringLiteral("[abc de]");
    // The first mark opens the phrase, each doubled pair gives one literal mark, and the last mark
    // closes it.
    QTest::newRow("two quotes inside quotes are one")
        << QStringLiteral("\"say \"\"hi\"\"\"") << QStringLiteral("[say \"hi\"]");
    // Four marks in all: one opens, the next two give a literal mark, and the one after q closes.
    QTest::newRow("a quote alone as a phrase") << QStringLiteral("\"\"\"q\"") << QStringLiteral("[\"q]");
    QTest::newRow("empty quotes ask for nothing") << QStringLiteral("\"\" ab") << QStringLiteral("[ab]");
    QTest::newRow("minus excludes") << QStringLiteral("ab -cd") << QStringLiteral("[ab] -[cd]");
    QTest::newRow("minus before a phrase") << QStringLiteral("-\"c d\"") << QStringLiteral("-[c d]");
    // A minus with nothing attached has nothing to exclude, so it is searched for as it stands.
    QTest::newRow("lone minus is text") << QStringLiteral("a - b") << QStringLiteral("[a] [-] [b]");
    // A second minus right after the first makes the whole word text, with both marks kept.
    QTest::newRow("double minus is text") << QStringLiteral("--verbose") << QStringLiteral("[--verbose]");
    QTest::newRow("minus inside a word is text") << QStringLiteral("e-mail") << QStringLiteral("[e-mail]");
    QTest::newRow("tag") << QStringLiteral("tag:UI") << QStringLiteral("tag[ui]");
    QTest::newRow("tag in Hangul, quoted with a space")
        << QStringLiteral("tag:\"긴급 건\"") << QStringLiteral("tag[긴급 건]");
    // The value after the colon is read in any case too, as Done shows.
    QTest::newRow("operator names in any case") << QStringLiteral("TAG:x Is:Done") << QStringLiteral("tag[x] done");
    QTest::newRow("states") << QStringLiteral("is:open is:done is:overdue") << QStringLiteral("open done overdue");
    QTest::newRow("excluded state and tag") << QStringLiteral("-is:done -tag:ui") << QStringLiteral("-done -tag[ui]");
    QTest::newRow("due without a sign is equal")
        << QStringLiteral("due:2027-01-31") << QStringLiteral("due=2027-01-31");
    QTest::newRow("every comparison") << QStringLiteral("due:<2027-01-31 due:<=2027-02-01 due:=2027-02-02 "
                                                        "due:>=2027-02-03 due:>2027-02-04")
                                      << QStringLiteral("due<2027-01-31 due<=2027-02-01 due=2027-02-02 "
                                                        "due>=2027-02-03 due>2027-02-04");
    QTest::newRow("leap day") << QStringLiteral("due:2028-02-29") << QStringLiteral("due=2028-02-29");
    // "https" is no operator name, so the colon neither splits the word nor raises a problem.
    QTest::newRow("another colon is part of a word")
        << QStringLiteral("https://ab.example/x") << QStringLiteral("[https://ab.example/x]");
    QTest::newRow("quoted operator is a phrase") << QStringLiteral("\"tag:ui\"") << QStringLiteral("[tag:ui]");
    // A name counts as an operator when it is typed without quotes. Here the marks go and the rest
    // joins into the text "is:done".
    QTest::newRow("colon after a quote is text") << QStringLiteral("\"is\":done") << QStringLiteral("[is:done]");
    QTest::newRow("emoji and Hangul words") << QStringLiteral("😀 정리") << QStringLiteral("[😀] [정리]");
    QTest::newRow("Greek capitals lowered with the final sigma") << QStringLiteral("ΟΔΟΣ") << QStringLiteral("[οδος]");
}

void TestSearchQuery::parse_termsOfEachKind()
{
    QFETCH(QString, text);
    QFETCH(QString, terms);
    const Query q = parseQuery(text);
    // Checked before the terms, because a text at fault has none either and would otherwise pass
    // the row that expects none.
    QVERIFY(q.ok());
    QCOMPARE(describe(q), terms);
}

void TestSearchQuery::parse_problemsNamePlaceAndPart_data()
{
    // The columns at and length count UTF-16 units in the text as typed, with quotes and signs.
    // The subject is the text of the part at fault and can be shorter than that span.
    QTest::addColumn<QString>("text");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("subject");

    // The span runs from the opening mark to the end of the text, units 3 to 8.
    QTest::newRow("unclosed quote") << QStringLiteral("ab \"cd ef") << Problem::UnclosedQuote << 3 << 6
                                    << QStringLiteral("\"cd ef");
    // The last two marks read as one literal mark, so the phrase opened at 0 is still open when
    // the text ends.
    QTest::newRow("doubled quote does not close")
        << QStringLiteral("\"a\"\"") << Problem::UnclosedQuote << 0 << 4 << QStringLiteral("\"a\"\"");
    QTest::newRow("third quote unclosed")
        << QStringLiteral("\"a\" \"b") << Problem::UnclosedQuote << 4 << 2 << QStringLiteral("\"b");
    // The emoji takes units 0 and 1 and the space unit 2, so the mark stands at 3; counting code
    // points would give 2.
    QTest::newRow("unclosed quote after Hangul counts units")
        << QStringLiteral("😀 \"정리") << Problem::UnclosedQuote << 3 << 3 << QStringLiteral("\"정리");
    // There is no value to point at, so the span covers the whole term and the subject is empty.
    QTest::newRow("no date") << QStringLiteral("due:") << Problem::BadDate << 0 << 4 << QString();
    // Here the sign is there to point at: "ab due:" fills units 0 to 6 and the span is the "<" at
    // 7.
    QTest::newRow("sign without a date") << QStringLiteral("ab due:<") << Problem::BadDate << 7 << 1 << QString();
    // The form is right but February has no day 30. The span takes in the sign, 11 units from 4,
    // while the subject is the 10 units of the date.
    QTest::newRow("day that does not exist")
        << QStringLiteral("due:<2027-02-30") << Problem::BadDate << 4 << 11 << QStringLiteral("2027-02-30");
    QTest::newRow("not the ISO form") << QStringLiteral("due:31.01.2027") << Problem::BadDate << 4 << 10
                                      << QStringLiteral("31.01.2027");
    // The month needs two digits, even where the date could be understood without them.
    QTest::newRow("short month") << QStringLiteral("due:2027-1-31") << Problem::BadDate << 4 << 9
                                 << QStringLiteral("2027-1-31");
    QTest::newRow("unknown state") << QStringLiteral("is:closed ab") << Problem::UnknownState << 3 << 6
                                   << QStringLiteral("closed");
    QTest::newRow("no state") << QStringLiteral("x is:") << Problem::UnknownState << 2 << 3 << QString();
    // The span starts at the minus and has 5 units; the subject leaves the minus out.
    QTest::newRow("tag without a name") << QStringLiteral("-tag:") << Problem::EmptyTag << 0 << 5
                                        << QStringLiteral("tag:");
    // The name is trimmed before it is checked, so quoted spaces are no name. The span counts the
    // two marks, which makes 8 units, and the subject drops them.
    QTest::newRow("tag of spaces") << QStringLiteral("tag:\"  \"") << Problem::EmptyTag << 0 << 8
                                   << QStringLiteral("tag:  ");
}

void TestSearchQuery::parse_problemsNamePlaceAndPart()
{
    QFETCH(QString, text);
    QFETCH(Problem, problem);
    QFETCH(int, at);
    QFETCH(int, length);
    QFETCH(QString, subject);
    const Query q = parseQuery(text);
    // The lines below read q.problem, so the slot has to stop here if the text was accepted.
    QVERIFY(!q.ok());
    QVERIFY(q.empty()); // a text at fault asks for nothing
    // Compared as int so that a failure can print both values.
    QCOMPARE(int(q.problem->problem), int(problem));
    QCOMPARE(q.problem->at, at);
    QCOMPARE(q.problem->length, length);
    QCOMPARE(q.problem->subject, subject);
}

void TestSearchQuery::search_operatorsAndCombinations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("includeLinks");
    QTest::addColumn<std::vector<int>>("expected");
    using V = std::vector<int>;

    // No terms means no condition, so nothing is filtered out. A text at fault has no terms
    // either; ok() tells the two apart.
    QTest::newRow("empty query passes every issue") << QString() << false << V { 0, 1, 2, 3, 4, 5 };
    // Issue 3 has the word in a link's note alone, so it joins in the next row, where links are
    // read.
    QTest::newRow("one word, any case") << QStringLiteral("LOGIN") << false << V { 0, 1, 5 };
    QTest::newRow("one word, with links") << QStringLiteral("login") << true << V { 0, 1, 3, 5 };
    // Terms are looked for separately: 서버 is in the name of 1 and login in its description.
    QTest::newRow("words in different fields all found") << QStringLiteral("서버 login") << false << V { 1 };
    // Issue 0 counts because "Login button fails" has both letters. Issue 3 has "ab" in a link,
    // but links are off.
    QTest::newRow("words in any order, anywhere") << QStringLiteral("b a") << false << V { 0, 2, 4 };
    QTest::newRow("phrase needs its exact spaces") << QStringLiteral("\"a b\"") << false << V { 2 };
    QTest::newRow("phrase with two spaces") << QStringLiteral("\"a  b\"") << false << V { 4 };
    QTest::newRow("excluded word") << QStringLiteral("login -서버") << false << V { 0, 5 };
    // With links on, login finds 3 through its note, and the same note then rules it out for 메모.
    QTest::newRow("excluded word in a note, links on") << QStringLiteral("login -메모") << true << V { 0, 1, 5 };
    // With links off, excluded terms don't see the note either, so 3 stays.
    QTest::newRow("excluded word in a note, links off") << QStringLiteral("-메모") << false << V { 0, 1, 2, 3, 4, 5 };
    QTest::newRow("excluded only") << QStringLiteral("-login") << false << V { 2, 3, 4 };
    QTest::newRow("tag, any case") << QStringLiteral("tag:ui") << false << V { 0, 1 };
    QTest::newRow("tag in Hangul") << QStringLiteral("tag:긴급") << false << V { 0 };
    // Issues 0 and 1 are tagged ui, but a tag has to be equal as a whole, unlike a text term,
    // which matches a part.
    QTest::newRow("tag is whole, not a part") << QStringLiteral("tag:u") << false << V {};
    QTest::newRow("excluded tag") << QStringLiteral("-tag:ui") << false << V { 2, 3, 4, 5 };
    QTest::newRow("two tags") << QStringLiteral("tag:ui tag:긴급") << false << V { 0 };
    QTest::newRow("open") << QStringLiteral("is:open") << false << V { 0, 2, 3, 4, 5 };
    QTest::newRow("done: only the stored word") << QStringLiteral("is:done") << false << V { 1 };
    QTest::newRow("not done") << QStringLiteral("-is:done") << false << V { 0, 2, 3, 4, 5 };
    // Issue 2 is due on the day itself, which is not yet overdue, and 1 is past its date but done.
    QTest::newRow("overdue: open and due before today") << QStringLiteral("is:overdue") << false << V { 0 };
    QTest::newRow("due before") << QStringLiteral("due:<2027-01-15") << false << V { 0, 1 };
    QTest::newRow("due on or before") << QStringLiteral("due:<=2027-01-15") << false << V { 0, 1, 2 };
    QTest::newRow("due on") << QStringLiteral("due:2027-01-15") << false << V { 2 };
    QTest::newRow("due on or after") << QStringLiteral("due:>=2027-01-15") << false << V { 2, 3 };
    QTest::newRow("due after") << QStringLiteral("due:>2027-01-15") << false << V { 3 };
    // A comparison without a readable date is false, and the minus turns that into a hit: 4 has no
    // due member and 5 an unreadable one. The dates of 0 to 3 all lie before 2030.
    QTest::newRow("without a due date, no comparison holds")
        << QStringLiteral("-due:<2030-01-01") << false << V { 4, 5 };
    QTest::newRow("state, tag and word") << QStringLiteral("is:open tag:ui login") << false << V { 0 };
    // Issue 3 has 메모 in a link's note, so it needs links on, and its date equals the bound, so it
    // needs "<=".
    QTest::newRow("open, due soon, a word in a note")
        << QStringLiteral("is:open due:<=2027-02-01 메모") << true << V { 3 };
    QTest::newRow("Hangul phrase and emoji") << QStringLiteral("\"😀 정리\"") << false << V { 4 };
    QTest::newRow("Hangul word in two issues") << QStringLiteral("정리") << false << V { 2, 4 };
    QTest::newRow("Greek with the final sigma") << QStringLiteral("οδος") << false << V { 4 };
    QTest::newRow("nothing matches") << QStringLiteral("login zz") << true << V {};
}

void TestSearchQuery::search_operatorsAndCombinations()
{
    QFETCH(QString, text);
    QFETCH(bool, includeLinks);
    QFETCH(std::vector<int>, expected);
    const Query q = parseQuery(text);
    QVERIFY(q.ok());
    QCOMPARE(searchIssues(sampleDocument(), q, includeLinks, kToday), expected);
}

// A search text of one word without quotes, minus or operator finds exactly
// what the plain substring search finds.
void TestSearchQuery::search_oneWord_meansWhatAPlainSearchMeant_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("includeLinks");
    // There is no expected column, because the plain search supplies the answer. Ten words with
    // links off and on make 20 rows, among them words without a hit, such as zz and οδοσ with its
    // medial sigma.
    for (const char* w : { "login", "LOGIN", "a", "정리", "ΟΔΟΣ", "οδοσ", "example.org/ab", "😀", "zz", "x" })
        for (bool links : { false, true })
            QTest::addRow("%s%s", w, links ? ", links" : "") << QString::fromUtf8(w) << links;
}

void TestSearchQuery::search_oneWord_meansWhatAPlainSearchMeant()
{
    QFETCH(QString, word);
    QFETCH(bool, includeLinks);
    const Document d = sampleDocument();
    // Both searches get the word as typed and lower it themselves. The date has no effect, as none
    // of the words is a date or state term.
    QCOMPARE(searchIssues(d, parseQuery(word), includeLinks, kToday), filter_issues(d, word, includeLinks));
}

// A document this large is searched in slices on several threads, each with
// its own buffers: every hit in order, wherever the slices end.
void TestSearchQuery::search_largeDocument_sameAsOneByOne()
{
    Document d;
    std::vector<int> expected;
    for (int i = 0; i < 20011; ++i) {
        // The conditions repeat after 5, 3 and 2 issues, so all their combinations occur within
        // 30. Hits are the odd multiples of 5 that 3 does not divide, 5 and 25 in the first 30,
        // and 1334 in all.
        const bool word = i % 5 == 0;
        const bool excluded = i % 3 == 0;
        const bool done = i % 2 == 0;
        // Multiples of 7 get a Greek name, so texts that need the full lower-casing are mixed with
        // ones that don't.
        d.push_back(withFields(issue(i % 7 ? QStringLiteral("이슈 %1").arg(i) : QStringLiteral("ΟΔΟΣ %1").arg(i),
                                   (word ? QStringLiteral("Needle ") : QString())
                                       + (excluded ? QStringLiteral("건초") : QStringLiteral("밭"))),
            done, {}, QString()));
        if (word && !excluded && !done)
            expected.push_back(i);
    }
    // A word, an excluded word and a state are tested together, so text left in a buffer from
    // another issue would show as a missing or an extra position.
    QCOMPARE(searchIssues(d, parseQuery(QStringLiteral("needle -건초 is:open")), false, kToday), expected);
}

void TestSearchQuery::narrows_onlyWhereEveryHitStaysAHit_data()
{
    QTest::addColumn<QString>("wider");
    QTest::addColumn<QString>("narrower");
    QTest::addColumn<bool>("narrows");

    // A text that contains "logi" also contains "log", so the wider hits hold all the narrower
    // ones.
    QTest::newRow("a letter typed at the end") << QStringLiteral("log") << QStringLiteral("logi") << true;
    QTest::newRow("a letter typed in front") << QStringLiteral("ogin") << QStringLiteral("login") << true;
    QTest::newRow("a word added") << QStringLiteral("login") << QStringLiteral("login 서버") << true;
    // One more condition can only take issues away, whether it asks for a word or excludes one.
    QTest::newRow("an excluded word added") << QStringLiteral("login") << QStringLiteral("login -서버") << true;
    QTest::newRow("an operator added") << QStringLiteral("login") << QStringLiteral("login is:open") << true;
    // An issue with "logic" passes "logi" but is not among the hits for "login", so it would be
    // lost.
    QTest::newRow("a letter taken away") << QStringLiteral("login") << QStringLiteral("logi") << false;
    QTest::newRow("a word taken away") << QStringLiteral("login 서버") << QStringLiteral("login") << false;
    // "-log" passes fewer issues than "-logi": the excluded word grew, so more may pass.
    QTest::newRow("an excluded word grows") << QStringLiteral("-log") << QStringLiteral("-logi") << false;
    // Tags match as a whole, so an issue tagged uix is no hit of "tag:ui", although one name
    // begins with the other.
    QTest::newRow("another tag") << QStringLiteral("tag:ui") << QStringLiteral("tag:uix") << false;
    // Operators that stay the same don't stand in the way; the word alone grows.
    QTest::newRow("the same operators") << QStringLiteral("is:open due:<2027-01-31 ab")
                                        << QStringLiteral("is:open due:<2027-01-31 abc") << true;
    // An issue due before the 30th is also due before the 31st, yet the answer expected is false:
    // a changed date is not taken as narrowing, which leaves the full search to be used.
    QTest::newRow("another date") << QStringLiteral("due:<2027-01-31") << QStringLiteral("due:<2027-01-30") << false;
    // The empty query passes every issue, so its hits leave nothing out.
    QTest::newRow("from nothing") << QString() << QStringLiteral("ab") << true;
    // The faulty text parses to no terms and so has no hits of its own to look for; it is not
    // accepted as narrower.
    QTest::newRow("a text at fault") << QStringLiteral("ab") << QStringLiteral("ab \"c") << false;
}

// A narrower query read over the wider one's hits finds what it finds over
// every issue; where narrows says no, that is not so for some document.
void TestSearchQuery::narrows_onlyWhereEveryHitStaysAHit()
{
    QFETCH(QString, wider);
    QFETCH(QString, narrower);
    QFETCH(bool, narrows);
    const Query w = parseQuery(wider), n = parseQuery(narrower);
    // The narrower query is the first argument, though the table lists the wider one first. The
    // function is qualified because the local bool of the same name hides it.
    QCOMPARE(query::narrows(n, w), narrows);
    // Where the answer is false, the limited search may miss issues, so there is nothing to
    // compare.
    if (!narrows || !n.ok())
        return;
    const Document d = sampleDocument();
    for (bool links : { false, true }) {
        // These hits have to come from the same document, links setting and day as the search that
        // starts from them.
        const std::vector<int> hits = searchIssues(d, w, links, kToday);
        // Results are positions in the document, not indexes into hits. For "login" and then
        // "login -서버" with links off, hits are 0, 1, 5 and both searches give 0, 5.
        QCOMPARE(searchIssues(d, n, links, kToday, &hits), searchIssues(d, n, links, kToday));
    }
}

void TestSearchQuery::markedSpans_coverWhatMatched_data()
{
    // The rows give the needles already lowered, as parsed terms are, and the text as written.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("needles");
    QTest::addColumn<QString>("spans"); // start+length, in UTF-16 units

    QTest::newRow("no needles") << QStringLiteral("abc") << QStringList {} << QString();
    QTest::newRow("every occurrence") << QStringLiteral("Ab ab AB") << QStringList { QStringLiteral("ab") }
                                      << QStringLiteral("0+2 3+2 6+2");
    // "data" covers units 0 to 3 and "tab" 2 to 4, so together they make one span of 5.
    QTest::newRow("overlapping needles joined")
        << QStringLiteral("database") << QStringList { QStringLiteral("data"), QStringLiteral("tab") }
        << QStringLiteral("0+5");
    // "login" ends at unit 5, where "button" begins; without a gap the two become one span of 5 +
    // 6 units.
    QTest::newRow("touching needles joined")
        << QStringLiteral("loginbutton") << QStringList { QStringLiteral("login"), QStringLiteral("button") }
        << QStringLiteral("0+11");
    QTest::newRow("sorted whatever the needles' order")
        << QStringLiteral("서버 점검 서버") << QStringList { QStringLiteral("점검"), QStringLiteral("서버") }
        << QStringLiteral("0+2 3+2 6+2");
    QTest::newRow("emoji covers both units")
        << QStringLiteral("x😀y") << QStringList { QStringLiteral("😀") } << QStringLiteral("1+2");
    // İ lowers to two units: the spans stand in the text as written.
    QTest::newRow("after a letter that lowers longer")
        << QStringLiteral("İSTANBUL ist") << QStringList { QStringLiteral("ist") } << QStringLiteral("9+3");
    // The needle has two units, but both come from the one unit of İ, so the span has length 1.
    QTest::newRow("the longer letter itself")
        << QStringLiteral("aİb") << QStringList { QStringLiteral("i\u0307") } << QStringLiteral("1+1");
    // In the second word Σ is followed by Α and lowers to σ, so that word does not contain the
    // needle.
    QTest::newRow("final sigma") << QStringLiteral("ΟΔΟΣ ΟΔΟΣΑ") << QStringList { QStringLiteral("οδος") }
                                 << QStringLiteral("0+4");
    QTest::newRow("not found") << QStringLiteral("abc") << QStringList { QStringLiteral("zz") } << QString();
}

void TestSearchQuery::markedSpans_coverWhatMatched()
{
    QFETCH(QString, text);
    QFETCH(QStringList, needles);
    QFETCH(QString, spans);
    QStringList got;
    // The spans are written in the order returned, so the comparison also fails when they are
    // unsorted or left unjoined.
    for (const TextSpan& s : markedSpans(text, std::vector<QString>(needles.begin(), needles.end())))
        got << QStringLiteral("%1+%2").arg(s.start).arg(s.length);
    QCOMPARE(got.join(QLatin1Char(' ')), spans);
}

QTEST_GUILESS_MAIN(TestSearchQuery)
#include "tst_search_query.moc"
