// What a reload tells about the new version: one row per kind of change,
// written as words ("a" is an issue named a, "a=1" the same issue with the
// description 1), with the positions it must name.
#include "core/document/document.h"
#include "core/files/issue_changes.h"

#include <QtTest>

using namespace tolvane;

namespace {

// Builds one issue per word, in order. Splitting skips empty parts, so an empty string gives an
// empty document, which the rows "from nothing" and "to nothing" depend on.
Document document(const QString& words)
{
    Document d;
    for (const QString& w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Only the first equals sign separates, so "a=1" gives name a with description 1. A word
        // without one gets an empty description, not a missing issue.
        const int eq = w.indexOf(QLatin1Char('='));
        d.push_back(doc::makeIssue(eq < 0 ? w : w.left(eq), eq < 0 ? QString() : w.mid(eq + 1), {}));
    }
    return d;
}

// Joins the numbers in the order the vector holds them, without sorting, so a row's expected text
// also fixes the order of the reported positions. An empty vector gives an empty string.
QString positions(const std::vector<int>& p)
{
    QStringList out;
    for (int i : p)
        out << QString::number(i);
    return out.join(QLatin1Char(' '));
}

} // namespace

// Each row of compare_data feeds one run of compare, which builds both versions from words and
// checks the three lists as text.
class TestIssueChanges : public QObject {
    Q_OBJECT

private slots:
    void compare_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("added"); // positions in after
        QTest::addColumn<QString>("removed"); // positions in before
        QTest::addColumn<QString>("changed"); // positions in after
        QTest::newRow("the same") << "a b"
                                  << "a b"
                                  << ""
                                  << ""
                                  << "";
        QTest::newRow("one added in the middle") << "a b"
                                                 << "a x b"
                                                 << "1"
                                                 << ""
                                                 << "";
        QTest::newRow("one removed") << "a b c"
                                     << "a c"
                                     << ""
                                     << "1"
                                     << "";
        QTest::newRow("description changed") << "a b=1 c"
                                             << "a b=2 c"
                                             << ""
                                             << ""
                                             << "1";
        // No issue named b is left, but x carries b's description 1, so the pair counts as one
        // change at position 1 of the new version and not as an addition and a removal.
        QTest::newRow("renamed, description kept") << "a b=1"
                                                   << "a x=1"
                                                   << ""
                                                   << ""
                                                   << "1";
        // Neither name nor description links b=1 to x=2. Both lists say 1, but removed counts in
        // the old version and added in the new one.
        QTest::newRow("name and description changed: gone and new") << "a b=1"
                                                                    << "a x=2"
                                                                    << "1"
                                                                    << "1"
                                                                    << "";
        // The positions come from different versions: n and e stand at 0 and 4 of the new one, b
        // stood at 1 of the old one, and c is at 2 in the new one. Issue a moves from 0 to 1 and
        // must not be reported, since a shift alone is no change.
        QTest::newRow("all at once") << "a b c=1 d"
                                     << "n a c=2 d e"
                                     << "0 4"
                                     << "1"
                                     << "2";
        QTest::newRow("from nothing") << ""
                                      << "a b"
                                      << "0 1"
                                      << ""
                                      << "";
        QTest::newRow("to nothing") << "a b"
                                    << ""
                                    << ""
                                    << "0 1"
                                    << "";
        // Here b and x both have empty descriptions. If equal empty texts counted as a match, this
        // would come out as a rename at 1.
        QTest::newRow("empty descriptions do not pair") << "a b"
                                                        << "a x"
                                                        << "1"
                                                        << "1"
                                                        << "";
        // The name alone can't tell the two issues apart, and none of the descriptions survives,
        // so both new positions must be listed as changed with nothing added or removed.
        QTest::newRow("two of one name changed: paired in order") << "a=1 a=2"
                                                                  << "a=3 a=4"
                                                                  << ""
                                                                  << ""
                                                                  << "0 1";
    }
    void compare()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, added);
        QFETCH(QString, removed);
        QFETCH(QString, changed);
        const files::IssueChanges c = files::compareIssues(document(before), document(after));
        QCOMPARE(positions(c.added), added);
        QCOMPARE(positions(c.removed), removed);
        QCOMPARE(positions(c.changed), changed);
        // The summary must agree with the lists: it is true only when the row expects nothing in
        // any of the three.
        QCOMPARE(c.empty(), added.isEmpty() && removed.isEmpty() && changed.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIssueChanges)
#include "tst_issue_changes.moc"
