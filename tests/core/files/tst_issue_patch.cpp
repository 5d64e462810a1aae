// Patches between versions of the issues: forward and back give each version
// exactly, records common to both are shared after the diff, and a version
// described by another's records is rebuilt as it was, or refused.
#include "core/files/issue_patch.h"
#include "core/files/json_reader.h"
#include "core/files/project_file.h"

#include <QtTest>

using namespace tolvane;

namespace {

// Makes one issue per letter, with a description derived from that letter. Equal letters therefore
// mean equal records, and a letter's index in the string is its record's index in the document.
Document named(const QString& names)
{
    Document out;
    for (const QChar c : names)
        out.push_back(doc::makeIssue(QString(c), QStringLiteral("설명 ") + c, {}));
    return out;
}

// The same records as separate copies, as a fresh parse of a file gives them.
Document parsedAgain(const Document& d)
{
    // The way through the writer and the reader must lose nothing, since patch later compares the
    // result with the document it came from.
    return files::readProjectText(files::writeProjectJson(d));
}

} // namespace

// The first pair of slots checks patches in both directions, the second a version described
// through another's records, and the third descriptions that must be refused.
class TestIssuePatch : public QObject {
    Q_OBJECT

private slots:
    void patch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Counts records removed plus records added, so a replaced record counts as two.
        QTest::addColumn<int>("edits");
        QTest::newRow("same") << "abcde"
                              << "abcde" << 0;
        QTest::newRow("added at the end") << "abc"
                                          << "abcd" << 1;
        QTest::newRow("added first") << "abc"
                                     << "xabc" << 1;
        QTest::newRow("removed in the middle") << "abcde"
                                               << "abde" << 1;
        QTest::newRow("changed one") << "abcde"
                                     << "abXde" << 2;
        // a becomes X (2 edits), e becomes two Y (1 removed, 2 added) and g goes (1), which makes
        // 6. The two Y are equal records, yet each counts.
        QTest::newRow("several places") << "abcdefgh"
                                        << "XbcdYYfh" << 6;
        QTest::newRow("all new") << "abc"
                                 << "xyz" << 6;
        QTest::newRow("from empty") << ""
                                    << "ab" << 2;
        QTest::newRow("to empty") << "ab"
                                  << "" << 2;
    }
    void patch()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, edits);
        const Document a = named(from);
        const Document b = named(to);
        Document fresh = parsedAgain(b);
        const files::IssuePatch p = files::diffSharing(a, &fresh);
        // The diff may swap records inside fresh for shared ones, but the content must stay that
        // of the new version.
        QCOMPARE(fresh, b);
        QCOMPARE(p.edits(), edits);
        QCOMPARE(files::patchForward(a, p), b);
        QCOMPARE(files::patchBackward(b, p), a);
        // Every record the new version keeps is the old one's, not the parse's copy.
        for (size_t j = 0; j < fresh.size(); ++j) {
            // Finds the old record by its letter. This needs the letters in the from column to be
            // distinct, because indexOf gives just the first match.
            const int i = from.indexOf(to[int(j)]);
            if (i >= 0)
                QVERIFY2(fresh[j].sharesWith(a[size_t(i)]), qPrintable(QString(to[int(j)])));
        }
        // A patch holds only what differs.
        QCOMPARE(p.bytes() > 0, edits > 0);
    }

    void version_data()
    {
        QTest::addColumn<QString>("issues");
        QTest::addColumn<QString>("base");
        QTest::newRow("same") << "abcde"
                              << "abcde";
        QTest::newRow("one added since") << "abcd"
                                         << "abc";
        // The records a, c and e can be taken from the current issues, while b and d are no longer
        // there and must travel in the description itself. X must not turn up in the result.
        QTest::newRow("one changed, one removed since") << "aXce"
                                                        << "abcde";
        // The version to rebuild is empty here, so the result must be an empty document and not a
        // refusal.
        QTest::newRow("no base issues") << "abc"
                                        << "";
        QTest::newRow("all new") << ""
                                 << "abc";
    }
    void version()
    {
        QFETCH(QString, issues);
        QFETCH(QString, base);
        const Document d = named(issues);
        // The current issues d serve as the source of shared records. Rebuilding below gets the
        // same d, since positions in the description mean nothing against another document.
        const json::Value described = files::describeVersion(d, named(base));
        // Through the text a copy holds, as it is read back.
        const json::Value read = json::parseJson(files::write_json(described, files::JsonLayout::Compact));
        const std::optional<Document> rebuilt = files::rebuildVersion(read, d);
        // Leaves the test when the description was refused, so the next line doesn't dereference
        // an empty optional.
        QVERIFY(rebuilt);
        QCOMPARE(*rebuilt, named(base));
    }

    void versionRefused_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::newRow("not an array") << QByteArray(R"({"a":1})");
        // The pairs are a start and a count. Against three issues, start 2 with count 2 would need
        // position 3, one past the last.
        QTest::newRow("beyond the end") << QByteArray("[[2,2]]");
        QTest::newRow("negative") << QByteArray("[[-1,1]]");
        QTest::newRow("empty stretch") << QByteArray("[[0,0]]");
        QTest::newRow("not a number") << QByteArray(R"([["0",1]])");
        QTest::newRow("three numbers") << QByteArray("[[0,1,2]]");
        QTest::newRow("a text") << QByteArray(R"(["x"])");
        QTest::newRow("a record out of shape") << QByteArray(R"([{"name":1}])");
        // This count is above the largest 64-bit integer, so it must be refused before it can wrap
        // around in a conversion or a sum.
        QTest::newRow("huge count") << QByteArray("[[0,99999999999999999999]]");
    }
    void versionRefused()
    {
        QFETCH(QByteArray, description);
        // The descriptions are well-formed JSON, so parsing succeeds and the refusal has to come
        // from rebuildVersion as an empty optional.
        QVERIFY(!files::rebuildVersion(json::parseJson(description), named(QStringLiteral("abc"))));
    }
};

QTEST_GUILESS_MAIN(TestIssuePatch)
#include "tst_issue_patch.moc"
