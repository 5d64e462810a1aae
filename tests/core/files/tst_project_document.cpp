// The document takes another list of issues in place (a reload, a merge,
// their undo): the result is the list, and what it says changed lets a view
// that follows only the signals arrive at the same list. Every issue keeps
// its identity through edits, and through a reload or a merge where it is
// the same issue, and undo brings back the identities it took.
#include "core/files/project_document.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>
#include <algorithm>
#include <set>

using namespace tolvane;

namespace {

// Builds one issue per letter with the letter as its name, so "abc" gives three issues in that
// order and the same letter gives an equal issue in two lists.
Document named(const char* letters)
{
    Document out;
    for (const char* c = letters; *c; ++c)
        out.push_back(doc::makeIssue(QString(QLatin1Char(*c)), QString(), {}));
    return out;
}

// Names run from prefix0 to prefix(n-1). Two different prefixes give lists with no issue in
// common.
Document numbered(int n, const QString& prefix)
{
    Document out;
    for (int i = 0; i < n; ++i)
        out.push_back(doc::makeIssue(prefix + QString::number(i), QString(), {}));
    return out;
}

// The issues named, with descriptions: "X2:d" is X2 described d.
Document issues(std::initializer_list<const char*> specs)
{
    Document out;
    for (const char* spec : specs) {
        const QStringList parts = QString::fromLatin1(spec).split(QLatin1Char(':'));
        out.push_back(doc::makeIssue(parts[0], parts.value(1), {}));
    }
    return out;
}

std::vector<IssueId> idsOf(const ProjectDocument& document)
{
    std::vector<IssueId> ids;
    for (int i = 0; i < document.size(); ++i)
        ids.push_back(document.idAt(i));
    return ids;
}

void load(ProjectDocument& document, Document issues)
{
    files::LoadedProject project;
    project.issues = std::move(issues);
    document.resetTo(std::move(project), QStringLiteral("/tmp/x.json"));
}

} // namespace

// A test column is typed by metatype, so the declaration has to come before addColumn<Document>
// and stand outside any namespace.
Q_DECLARE_METATYPE(tolvane::Document)

class TestProjectDocument : public QObject {
    Q_OBJECT

private slots:
    void replaceIssues_data()
    {
        QTest::addColumn<Document>("before");
        QTest::addColumn<Document>("target");
        QTest::addColumn<bool>("whole"); // one Reset rather than issue by issue
        QTest::newRow("nothing changes") << named("abc") << named("abc") << false;
        QTest::newRow("one inserted in the middle") << named("abc") << named("abxc") << false;
        QTest::newRow("one removed at the front") << named("abc") << named("bc") << false;
        QTest::newRow("one changed at the end") << named("abc") << named("abz") << false;
        QTest::newRow("mixed, reordered") << named("abcdef") << named("xbdcfgh") << false;
        QTest::newRow("from empty") << Document() << named("abc") << false;
        QTest::newRow("to empty") << named("abc") << Document() << false;
        QTest::newRow("many: one Reset") << numbered(400, QStringLiteral("a")) << numbered(400, QStringLiteral("b"))
                                         << true;
        // Drops the issues at 10 to 19 and keeps 990 of 1000: a small edit in a long list has to
        // arrive as single changes, not as a Reset.
        Document mostlyKept = numbered(1000, QStringLiteral("a"));
        mostlyKept.erase(mostlyKept.begin() + 10, mostlyKept.begin() + 20);
        QTest::newRow("a few in a large document") << numbered(1000, QStringLiteral("a")) << mostlyKept << false;
    }
    void replaceIssues()
    {
        QFETCH(Document, before);
        QFETCH(Document, target);
        QFETCH(bool, whole);
        ProjectDocument document;
        files::LoadedProject project;
        project.issues = before;
        // The list is loaded before anything is connected, so the signals of this load reach
        // neither the follower nor the spies.
        document.resetTo(std::move(project), QStringLiteral("/tmp/x.json"));
        Document followed = before; // what a view that follows the signals holds
        bool sawReset = false;
        // The follower applies a signal the moment it comes and reads document.at(position). That
        // holds only if the document already has this change and the position counts in the list
        // as it stands after the earlier ones: for "abc", an insert at 2 gives "abxc".
        connect(&document, &ProjectDocument::changed, this, [&](const DocumentChange& c) {
            switch (c.kind) {
            case DocumentChange::Kind::Inserted:
                followed.insert(followed.begin() + c.position, document.at(c.position));
                break;
            case DocumentChange::Kind::Changed:
                followed[size_t(c.position)] = document.at(c.position);
                break;
            case DocumentChange::Kind::Removed:
                followed.erase(followed.begin() + c.position);
                break;
            case DocumentChange::Kind::Reset:
                sawReset = true;
                followed = document.issues();
                break;
            }
        });
        QSignalSpy replaced(&document, &ProjectDocument::replaced);
        QSignalSpy aboutTo(&document, &ProjectDocument::aboutToReplaceIssues);
        QSignalSpy done(&document, &ProjectDocument::issuesReplaced);
        // A failed QCOMPARE in here leaves only the lambda; the test function runs on but is still
        // marked as failed.
        connect(&document, &ProjectDocument::aboutToReplaceIssues, this,
            [&] { QCOMPARE(document.issues(), followed); }); // nothing changed yet
        document.replaceIssues(target);
        QCOMPARE(document.issues(), target);
        QCOMPARE(followed, target);
        QCOMPARE(sawReset, whole);
        QCOMPARE(replaced.count(), 0); // the same document: its history stays
        // Equal lists must raise no announcement at all, and a real change exactly one, however
        // many single changes it takes.
        QCOMPARE(aboutTo.count(), before != target ? 1 : 0);
        QCOMPARE(done.count(), aboutTo.count());
        QCOMPARE(document.isModified(), before != target);
        // The base stays the list as loaded while issues() is already the target.
        QCOMPARE(document.base(), before); // the file is not read by this
        QCOMPARE(*document.path(), QStringLiteral("/tmp/x.json"));
    }

    // A new record is a new issue; a replaced one stays the same issue; one
    // taken out and put back with its identity is that issue again.
    void edits_giveAndKeepIdentities()
    {
        ProjectDocument document;
        load(document, named("abc"));
        const std::vector<IssueId> loaded = idsOf(document);
        QCOMPARE(std::set<IssueId>(loaded.begin(), loaded.end()).size(), size_t(3));
        QVERIFY(!std::count(loaded.begin(), loaded.end(), IssueId(0)));

        const IssueId added = document.insert(1, doc::makeIssue(QStringLiteral("x"), QString(), {}));
        QVERIFY(std::find(loaded.begin(), loaded.end(), added) == loaded.end());
        QCOMPARE(document.positionOf(added), 1);
        QCOMPARE(document.positionOf(loaded[1]), 2); // b moved up one, still b
        document.replace(2, doc::makeIssue(QStringLiteral("b2"), QString(), {}));
        QCOMPARE(document.idAt(2), loaded[1]);
        const json::Value out = document.remove(0);
        QCOMPARE(document.positionOf(loaded[0]), -1);
        document.insert(3, out, loaded[0]);
        QCOMPARE(document.positionOf(loaded[0]), 3);
        QCOMPARE(document.positionOf(0), -1);

        // Another document: other issues, whatever their records.
        load(document, named("abc"));
        for (IssueId id : loaded)
            QCOMPARE(document.positionOf(id), -1);
    }

    // Records taken out and put back elsewhere with their identities leave
    // the identities in any order: each is still found where it stands.
    void positionOf_identitiesInAnyOrder()
    {
        ProjectDocument document;
        load(document, named("abcdefghijklmnopqrst"));
        QRandomGenerator rng(7);
        std::vector<std::pair<json::Value, IssueId>> out;
        for (int step = 0; step < 400; ++step) {
            const int n = document.size();
            if (rng.bounded(3) == 0 || out.empty()) {
                const int at = int(rng.bounded(quint32(n)));
                const IssueId id = document.idAt(at);
                out.emplace_back(document.remove(at), id);
            } else if (rng.bounded(2) == 0) {
                document.insert(int(rng.bounded(quint32(n + 1))), out.back().first, out.back().second);
                out.pop_back();
            } else {
                document.insert(int(rng.bounded(quint32(n + 1))), doc::makeIssue(QStringLiteral("new"), QString(), {}));
            }
            for (int p = 0; p < document.size(); ++p)
                QCOMPARE(document.positionOf(document.idAt(p)), p);
            for (const auto& [record, id] : out)
                QCOMPARE(document.positionOf(id), -1);
        }
    }

    void patch_followsIssues_data()
    {
        QTest::addColumn<Document>("before");
        QTest::addColumn<Document>("after");
        // Per issue after, the one before it continues (-1: a new issue).
        QTest::addColumn<QList<int>>("continues");
        QTest::newRow("an older one removed, the next one changed, name kept")
            << issues({ "X0", "X1", "X2", "X3", "X4" }) << issues({ "X0", "X2:theirs", "X3", "X4" })
            << QList<int> { 0, 2, 3, 4 };
        QTest::newRow("renamed, its description kept")
            << issues({ "X0:d0", "X1:d1", "X2:d2", "X3:d3" }) << issues({ "X0:d0", "Y2:d2", "X3:d3" })
            << QList<int> { 0, 2, 3 };
        QTest::newRow("edited in place past recognition")
            << issues({ "a", "b", "c" }) << issues({ "a", "x", "c" }) << QList<int> { 0, 1, 2 };
        QTest::newRow("moved") << issues({ "a", "b", "c" }) << issues({ "c", "a", "b" }) << QList<int> { 2, 0, 1 };
        QTest::newRow("one removed, two others added in its place")
            << issues({ "a", "b", "c" }) << issues({ "a", "x", "y", "c" }) << QList<int> { 0, -1, -1, 2 };
        Document many = numbered(600, QStringLiteral("n"));
        Document changed;
        QList<int> all;
        for (int i = 0; i < 600; ++i) {
            if (i == 5)
                continue; // removed
            changed.push_back(doc::makeIssue(QStringLiteral("n") + QString::number(i), QStringLiteral("new"), {}));
            all << i;
        }
        QTest::newRow("many at once, one removed, every other changed") << many << changed << all;
        Document alike;
        Document alikeChanged;
        QList<int> inOrder;
        for (int i = 0; i < 600; ++i) {
            alike.push_back(doc::makeIssue(QStringLiteral("TODO"), QString::number(i), {}));
            alikeChanged.push_back(
                doc::makeIssue(QStringLiteral("TODO"), QStringLiteral("x") + QString::number(i), {}));
            inOrder << i;
        }
        QTest::newRow("many of one name, every one changed: each continues its own")
            << alike << alikeChanged << inOrder;
    }
    void patch_followsIssues()
    {
        QFETCH(Document, before);
        QFETCH(Document, after);
        QFETCH(QList<int>, continues);
        ProjectDocument document;
        load(document, before);
        const std::vector<IssueId> old = idsOf(document);
        Document shared = after;
        const files::IssuePatch patch = files::diffSharing(document.issues(), &shared);
        files::PatchIdentities ids;
        document.applyPatch(patch, true, &ids);
        QCOMPARE(document.issues(), after);
        const std::vector<IssueId> now = idsOf(document);
        for (int i = 0; i < int(after.size()); ++i) {
            const auto was = std::find(old.begin(), old.end(), now[size_t(i)]);
            QCOMPARE(was == old.end() ? -1 : int(was - old.begin()), continues[i]);
        }
        QCOMPARE(std::set<IssueId>(now.begin(), now.end()).size(), now.size());

        // Undone, the issues taken out are back as themselves; redone, the same issues as the first time.
        document.applyPatch(patch, false, &ids);
        QCOMPARE(document.issues(), before);
        QCOMPARE(idsOf(document), old);
        document.applyPatch(patch, true, &ids);
        QCOMPARE(idsOf(document), now);
    }
};

QTEST_GUILESS_MAIN(TestProjectDocument)
#include "tst_project_document.moc"
