// Three-way merge by issue: one row per kind of concurrent change, with the
// merged document and the conflicts it must report, and a randomised check
// that no side's change is ever dropped.
//
// Documents are written as words: "a" is an issue named a with an empty
// description, "a=1" the same issue with the description 1, "a+u" carries a
// member "u" this program does not know.
#include "core/files/json_reader.h"
#include "core/files/merge.h"
#include "core/files/project_io.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QtTest>

using namespace tolvane;
using tolvane::files::MergeConflict;

namespace {

// Inverse of words() for one issue. The suffix is read from the end and the first '=' splits the
// rest, so "a=1+u" gives the name a, the description 1 and the member u.
json::Value issue(const QString& word)
{
    QString rest = word;
    bool unknown = false;
    // The suffix has to come off before the split at '=', or "a=1+u" would get the description
    // "1+u".
    if (rest.endsWith(QStringLiteral("+u"))) {
        unknown = true;
        rest.chop(2);
    }
    const int eq = rest.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? rest : rest.left(eq);
    const QString desc = eq < 0 ? QString() : rest.mid(eq + 1);
    json::Value v = doc::makeIssue(name, desc, {});
    if (unknown)
        v.set(QStringLiteral("u"), json::Value::number(1));
    return v;
}

// The order of the words is the order of the issues, which the merge rows rely on. SkipEmptyParts
// makes an empty string an empty document; without it the split would yield one empty word and so
// an issue with no name.
Document document(const QString& words)
{
    Document d;
    for (const QString& w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        d.push_back(issue(w));
    return d;
}

// Writes a document back in the notation issue() reads, so that a failed row shows both documents
// as short text. Only the name, the description and the presence of u are written; a difference in
// another member would not show here.
QString words(const Document& d)
{
    QStringList out;
    for (const json::Value& v : d) {
        QString w = doc::issueName(v);
        if (!doc::issueDesc(v).isEmpty())
            w += QLatin1Char('=') + doc::issueDesc(v);
        // Only presence is tested, not the value, which is enough because issue() gives u one
        // fixed value.
        if (v.find(QStringLiteral("u")))
            w += QStringLiteral("+u");
        out << w;
    }
    return out.join(QLatin1Char(' '));
}

// "both 2 3; mine 4 -": the kind, then the issue numbers (position + 1) of
// my version and theirs.
QString conflicts(const std::vector<MergeConflict>& list)
{
    // The entries stay in the order the merge reports them, so an expected string with several
    // conflicts would fix their order too.
    QStringList out;
    for (const MergeConflict& c : list) {
        const QString kind = c.kind == MergeConflict::Kind::ChangedBoth ? QStringLiteral("both")
            : c.kind == MergeConflict::Kind::ChangedMineRemovedTheirs   ? QStringLiteral("mine")
                                                                        : QStringLiteral("theirs");
        // Positions count from 0 and a negative one means that side has no version, so the
        // positions 1 and 2 print as "2 3" and a missing one as "-".
        const auto number = [](int pos) { return pos < 0 ? QStringLiteral("-") : QString::number(pos + 1); };
        out << kind + QLatin1Char(' ') + number(c.mine) + QLatin1Char(' ') + number(c.theirs);
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

// Each slot with a _data twin runs once per row of that twin. TheirsFile says how their document
// reaches the merge: Plain passes it directly, SameKey sends it through a file encrypted with the
// key that mine was opened with, NewSalt through one encrypted from the password again.
class TestMerge : public QObject {
    Q_OBJECT
    enum TheirsFile { Plain, SameKey, NewSalt };

private slots:
    void merge_byIssue_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("theirs");
        // Stored as int, a type Qt Test can hold in a column without the private enum being
        // registered.
        QTest::addColumn<int>("theirsFile");
        QTest::addColumn<QString>("merged");
        QTest::addColumn<QString>("conflicts");

        // The file kind comes last and defaults to Plain, so only the password rows name it.
        const auto row = [](const char* name, const char* base, const char* mine, const char* theirs,
                             const char* merged, const char* conflicts, TheirsFile file = Plain) {
            QTest::newRow(name) << QString::fromUtf8(base) << QString::fromUtf8(mine) << QString::fromUtf8(theirs)
                                << int(file) << QString::fromUtf8(merged) << QString::fromUtf8(conflicts);
        };
        row("nothing changed", "a b", "a b", "a b", "a b", "");
        row("add/add at different places", "a b c", "x a b c", "a b c y", "x a b c y", "");
        // Both additions fall between a and b. The order is fixed, theirs before mine, and no
        // conflict is reported, since neither side touched the other's issue.
        row("add/add at the same place, theirs first", "a b", "a x b", "a y b", "a y x b", "");
        row("the same issue added on both sides", "a", "a x", "a x", "a x", "");
        row("edit/edit of different issues", "a b c", "a=1 b c", "a b c=2", "a=1 b c=2", "");
        // The changes touch neighbouring issues but no common one, so adjacency alone must not
        // make a conflict.
        row("edit/edit of adjacent issues", "a b c", "a=1 b=1 c", "a b c=3", "a=1 b=1 c=3", "");
        row("edit/edit of the same issue: both kept, mine first", "a b c", "a b=1 c", "a b=2 c", "a b=1 b=2 c",
            "both 2 3");
        // An edit wins over a deletion, but the deletion is still reported: b=1 is second in the
        // merged document and theirs has no version, hence "mine 2 -".
        row("edit/delete: my version kept", "a b c", "a b=1 c", "a c", "a b=1 c", "mine 2 -");
        row("delete/edit: their version kept", "a b c", "a c", "a b=2 c", "a b=2 c", "theirs - 2");
        row("the same change on both sides", "a b", "a b=1", "a b=1", "a b=1", "");
        row("the same issue deleted on both sides", "a b c", "a c", "a c", "a c", "");
        row("delete/edit of different issues", "a b c", "a b c=1", "b c", "b c=1", "");
        row("a reorder of mine, an edit of theirs", "a b c d", "d a b c", "a b=2 c d", "d a b=2 c", "");
        // Order and content merge separately: d takes its place from theirs and its description
        // from mine.
        row("an edit of mine, a reorder of theirs", "a b c d", "a b c d=1", "d a b c", "d=1 a b c", "");
        // Two different moves of unchanged issues lose no content, so the order of mine is taken
        // and no conflict is reported.
        row("moved to different places: mine wins", "a b c", "c a b", "a c b", "c a b", "");
        // With no base every issue is an addition. The y found on both sides appears once, and z
        // of theirs comes before x of mine.
        row("an empty base", "", "x y", "y z", "y z x", "");
        row("an empty base, both the same", "", "x", "x", "x", "");
        // Mine left a alone, so its deletion stands; b was edited and is kept. The number is a
        // position in the merged document: b is second in mine but is reported as 1.
        row("everything deleted on one side", "a b", "a b=1", "", "b=1", "mine 1 -");
        row("unknown members travel with their issue", "a b", "a=1 b", "a b+u", "a=1 b+u", "");
        // Merged member by member: their removal of u and my description both stand.
        row("a change of an unknown member alone counts", "a+u", "a=1+u", "a", "a=1", "");
        row("an unknown member changed by both alike", "a", "a=1+u", "a+u", "a=1+u", "");
        // Mine has one issue where base had a=0 and b=0. By name, a=1 is an edit of a, and b was
        // deleted while theirs edited it, so b=2 is kept and reported at its merged position 2.
        row("an edit paired by name, not by position", "a=0 b=0 c", "a=1 c", "a=0 b=2 c", "a=1 b=2 c", "theirs - 2");
        row("a password document", "a b", "a=1 b", "a b c", "a=1 b c", "", SameKey);
        row("a password document, the same issue edited", "a b", "a b=1", "a b=2", "a b=1 b=2", "both 2 3", SameKey);
        row("a password document saved under a new salt", "a b", "a=1 b", "a b c", "a=1 b c", "", NewSalt);
    }

    void merge_byIssue()
    {
        QFETCH(QString, base);
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(int, theirsFile);
        QFETCH(QString, merged);
        QFETCH(QString, conflicts);

        Document theirsDoc = document(theirs);
        if (theirsFile != Plain) {
            // Mine was opened from an encrypted file; theirs replaced it. The
            // merge sees its decrypted issues through the password that
            // opened mine, kept with its key: also when theirs is sealed
            // under it with a salt of its own, as another window's Save
            // seals it, nothing more is asked.
            int asked = 0;
            // Passed to both loads below: the first gets the password from ask, the second should
            // get by with known.
            files::PasswordPrompt prompt;
            prompt.ask = [&asked] {
                ++asked;
                return std::optional<QString>(QStringLiteral("pw"));
            };
            const QByteArray opened = files::encodeProject(document(base), QStringLiteral("pw"));
            std::optional<files::LoadedProject> mineLoaded = files::loadProject(opened, prompt);
            // The key is dereferenced below, so the test has to stop here if loading gave no
            // project or no key.
            QVERIFY(mineLoaded && mineLoaded->key);
            // Opening mine asks exactly once. This is the count that must not grow when theirs is
            // loaded.
            QCOMPARE(asked, 1);
            const QByteArray onDisk = theirsFile == SameKey ? files::encodeProject(theirsDoc, *mineLoaded->key)
                                                            : files::encodeProject(theirsDoc, QStringLiteral("pw"));
            // Makes sure the file really is encrypted; an unencrypted one could load without a
            // question and the count below would prove nothing.
            QVERIFY(onDisk.startsWith("ENCv1:"));
            // Must be set before theirs is loaded, since it is what lets that load go without
            // asking.
            prompt.known = mineLoaded->key;
            std::optional<files::LoadedProject> loaded = files::loadProject(onDisk, prompt);
            QVERIFY(loaded);
            QCOMPARE(asked, 1);
            theirsDoc = loaded->issues;
        }
        const files::MergeResult result = files::mergeIssues(document(base), document(mine), theirsDoc);
        QCOMPARE(words(result.issues), merged);
        // The leading :: is needed because the fetched column named conflicts hides the function
        // of that name.
        QCOMPARE(::conflicts(result.conflicts), conflicts);
    }

    // One issue changed on both sides merges field by field: changes of
    // different members both stand, the same member changed differently is
    // a conflict (both versions kept, as a whole), and of two moments of the
    // last change the later stands.
    void merge_sameIssueOnBothSides_fieldByField_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("merged"); // empty: a conflict
        // Base of the first five rows; each side there differs from it in only one or two members,
        // so a row shows which member decides the outcome.
        const QString b = QStringLiteral(R"({"name":"a","desc":"d","tags":["x"],"due":"2027-01-31"})");
        QTest::newRow("tags mine, description theirs")
            << b << R"({"name":"a","desc":"d","tags":["x","긴급"],"due":"2027-01-31"})"
            << R"({"name":"a","desc":"e","tags":["x"],"due":"2027-01-31"})"
            << R"({"name":"a","desc":"e","tags":["x","긴급"],"due":"2027-01-31"})";
        // A list of tags counts as one value: x became y on one side and z on the other, which is
        // a conflict and not a union of the two.
        QTest::newRow("tags changed differently") << b << R"({"name":"a","desc":"d","tags":["y"],"due":"2027-01-31"})"
                                                  << R"({"name":"a","desc":"d","tags":["z"],"due":"2027-01-31"})"
                                                  << "";
        QTest::newRow("tags changed alike, due by one")
            << b << R"({"name":"a","desc":"d","tags":["y"],"due":"2027-01-31"})"
            << R"({"name":"a","desc":"d","tags":["y"],"due":"2027-02-01"})"
            << R"({"name":"a","desc":"d","tags":["y"],"due":"2027-02-01"})";
        // Removing a member is a change like any other: due goes with theirs while state arrives
        // from mine.
        QTest::newRow("done mine, due removed theirs")
            << b << R"({"name":"a","desc":"d","tags":["x"],"due":"2027-01-31","state":"done"})"
            << R"({"name":"a","desc":"d","tags":["x"]})"
            << R"({"name":"a","desc":"d","tags":["x"],"state":"done"})";
        QTest::newRow("due removed mine, moved theirs") << b << R"({"name":"a","desc":"d","tags":["x"]})"
                                                        << R"({"name":"a","desc":"d","tags":["x"],"due":"2027-03-01"})"
                                                        << "";
        // The moments are compared as instants, not as text. Mine is 00:00 UTC on 2 January and
        // theirs 01:00 UTC, so theirs stands although its text sorts first. Mine also renamed the
        // issue, which must still pair with theirs.
        QTest::newRow("the later moment of change stands")
            << R"({"name":"a","desc":"d","modified":"2027-01-01T09:00:00+09:00"})"
            << R"({"name":"b","desc":"d","modified":"2027-01-02T09:00:00+09:00"})"
            << R"({"name":"a","desc":"e","modified":"2027-01-02T01:00:00+00:00"})"
            << R"({"name":"b","desc":"e","modified":"2027-01-02T01:00:00+00:00"})";
        QTest::newRow("the same member both ways: whole records, not merged")
            << R"({"name":"a","desc":"d","links":[{"link":"l"}]})"
            << R"({"name":"a","desc":"d","links":[]})"
            << R"({"name":"a","desc":"d","links":[{"link":"m"}]})"
            << "";
    }
    void merge_sameIssueOnBothSides_fieldByField()
    {
        QFETCH(QString, base);
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(QString, merged);
        const json::Value b = json::parseJson(base.toUtf8());
        const json::Value m = json::parseJson(mine.toUtf8());
        const json::Value t = json::parseJson(theirs.toUtf8());
        // An unchanged issue in front moves the tested one off position 0, so a conflict has to
        // report the positions 1 and 2, printed as "both 2 3".
        const json::Value other = doc::makeIssue(QStringLiteral("other"), QString(), {});
        const files::MergeResult result = files::mergeIssues({ other, b }, { other, m }, { other, t });
        if (merged.isEmpty()) {
            QCOMPARE(::conflicts(result.conflicts), QStringLiteral("both 2 3"));
            QCOMPARE(result.issues, (Document { other, m, t }));
        } else {
            // A field by field merge must be silent as well as correct, so a right result with a
            // reported conflict still fails.
            QVERIFY(result.conflicts.empty());
            QCOMPARE(result.issues, (Document { other, json::parseJson(merged.toUtf8()) }));
        }
    }

    // Whatever each side changed, the merge keeps every record that one
    // side made: an issue of mine or theirs that base did not have is in
    // the result.
    void merge_randomEdits_losesNothing()
    {
        // A fixed seed gives the same rounds on every run, so the round number in a failure
        // message is enough to reproduce it.
        QRandomGenerator rng(19);
        for (int round = 0; round < 300; ++round) {
            Document base;
            // From 0 to 11 issues, so empty bases occur too.
            const int n = int(rng.bounded(12));
            for (int i = 0; i < n; ++i)
                base.push_back(doc::makeIssue(QString::number(i), QString(), {}));
            // Makes one side's version: a copy of base with 0 to 4 random edits, each applied to
            // the result of the one before.
            const auto edit = [&](const QString& who) {
                Document d = base;
                const int edits = int(rng.bounded(5));
                for (int e = 0; e < edits; ++e) {
                    const int op = int(rng.bounded(4));
                    // An empty document has no position to draw; 0 is used and the branch below
                    // then inserts, whatever op was drawn.
                    const int at = d.empty() ? 0 : int(rng.bounded(quint32(d.size())));
                    // Side, round and edit number make the tag unique, for example "m7.2", so the
                    // two sides never make equal records by chance and a lost one can be traced to
                    // its edit.
                    const QString tag = who + QString::number(round) + QLatin1Char('.') + QString::number(e);
                    if (op == 0 || d.empty())
                        d.insert(d.begin() + at, doc::makeIssue(tag, QString(), {}));
                    else if (op == 1)
                        d.erase(d.begin() + at);
                    else if (op == 2)
                        d[size_t(at)] = doc::makeIssue(doc::issueName(d[size_t(at)]), tag, {});
                    else
                        std::rotate(d.begin(), d.begin() + at, d.end());
                }
                return d;
            };
            // Both calls draw from the same generator, so their order is part of what the seed
            // reproduces.
            const Document mine = edit(QStringLiteral("m"));
            const Document theirs = edit(QStringLiteral("t"));
            const files::MergeResult result = files::mergeIssues(base, mine, theirs);
            for (const Document* side : { &mine, &theirs })
                for (const json::Value& v : *side) {
                    // An issue equal to one in base was not made by this side, and the other side
                    // may have deleted or changed it, so it need not be in the result.
                    if (std::find(base.begin(), base.end(), v) != base.end())
                        continue;
                    // The whole record is compared. If both sides gave one issue a new
                    // description, the tags differ, so both versions must survive unblended.
                    QVERIFY2(std::find(result.issues.begin(), result.issues.end(), v) != result.issues.end(),
                        qPrintable(QStringLiteral("lost %1 in round %2: base [%3] mine [%4] theirs [%5] -> [%6]")
                                       .arg(words({ v }))
                                       .arg(round)
                                       .arg(words(base), words(mine), words(theirs), words(result.issues))));
                }
            // Every conflict points at what it kept.
            for (const MergeConflict& c : result.conflicts) {
                QVERIFY(c.mine >= 0 || c.theirs >= 0);
                // The size is cast to int because a missing side is negative; compared as
                // unsigned, -1 would become a huge number and fail.
                QVERIFY(c.mine < int(result.issues.size()) && c.theirs < int(result.issues.size()));
            }
        }
    }

    // A long document with changes spread all over it, too many for the
    // exact search over the whole: each side's changes land where they were
    // made, and nothing conflicts since no issue was changed on both.
    void merge_manySpreadChanges_keepsBothSides()
    {
        // Each side changes every hundredth issue, 600 in all: 200 new descriptions, 200
        // insertions and 200 removals.
        const int n = 60000;
        Document base;
        for (int i = 0; i < n; ++i)
            base.push_back(doc::makeIssue(QString::number(i), QString(), {}));
        // Mine changes the issues at 0, 100, 200, ..., theirs those at 50,
        // 150, ...: in turn a new description, a new issue before it, removed.
        const auto edits = [](int i, int offset) { return i % 100 == offset ? (i / 100) % 3 : -1; };
        // Applies the edits of the given offsets to base in one pass. One offset gives one side's
        // document, both together give the merge expected of them.
        const auto apply = [&](const std::vector<int>& offsets) {
            Document d;
            for (int i = 0; i < n; ++i) {
                int op = -1;
                // No index matches both offsets, so at most one of the values is not -1 and the
                // maximum picks it.
                for (int o : offsets)
                    op = std::max(op, edits(i, o));
                // Taken from the index alone, so a side's document and the expected one hold equal
                // records. With op 2 no branch below applies and the issue is left out.
                const QString tag = QStringLiteral("v") + QString::number(i);
                if (op == 0)
                    d.push_back(doc::makeIssue(QString::number(i), tag, {}));
                else if (op == 1)
                    d.insert(d.end(), { doc::makeIssue(tag, QString(), {}), base[size_t(i)] });
                else if (op == -1)
                    d.push_back(base[size_t(i)]);
            }
            return d;
        };
        const files::MergeResult result = files::mergeIssues(base, apply({ 0 }), apply({ 50 }));
        QVERIFY(result.conflicts.empty());
        const Document expected = apply({ 0, 50 });
        // Comes before the loop, which indexes the result by the expected length; a shorter result
        // ends the test here.
        QCOMPARE(result.issues.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(result.issues[i] == expected[i], qPrintable(QStringLiteral("first difference at %1").arg(i)));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMerge)
#include "tst_merge.moc"
