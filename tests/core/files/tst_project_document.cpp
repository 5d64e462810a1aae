// The document takes another list of issues in place (a reload, a merge,
// their undo): the result is the list, and what it says changed lets a view
// that follows only the signals arrive at the same list.
#include "core/files/project_document.h"

#include <QSignalSpy>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestProjectDocument)
#include "tst_project_document.moc"
