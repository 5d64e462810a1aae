// The copies sync tools leave beside a file: one row per way of naming them
// (and per name that must not count), the folder as found, and the merge of
// a copy into the document, which must never lose an issue of either.
//
// Documents are written as words: "a" is an issue named a, "a=1" the same
// issue with the description 1.
#include "core/document/document.h"
#include "core/files/conflict_copies.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
using tolvane::files::ConflictCopy;

namespace {

// Splits on blanks and drops empty parts, so "" gives a document with no issues, and the order of
// the words is the order of the issues.
Document document(const QString& words)
{
    Document d;
    for (const QString& w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first = divides name from description: for "b=2" eq is 1, so left(1) is "b" and
        // mid(2) is "2". A word without = gives -1 and an empty description.
        const int eq = w.indexOf(QLatin1Char('='));
        d.push_back(doc::makeIssue(eq < 0 ? w : w.left(eq), eq < 0 ? QString() : w.mid(eq + 1), {}));
    }
    return d;
}

// The way back from document(). Results are compared as one string, so a wrong order fails a test
// just as a missing issue does. An empty description is written without its =, so "a=" comes back
// as "a".
QString words(const Document& d)
{
    QStringList out;
    for (const json::Value& v : d)
        out << doc::issueName(v) + (doc::issueDesc(v).isEmpty() ? QString() : QLatin1Char('=') + doc::issueDesc(v));
    return out.join(QLatin1Char(' '));
}

// Creates the file with a small fixed content; without a valid time, the file keeps the time the
// system gave it.
void touch(const QString& path, const QDateTime& modified = {})
{
    QFile f(path);
    // QVERIFY returns from this helper alone: the failure is recorded, but the test that called
    // touch() runs on to its own checks.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{}");
    // setFileTime() needs an open file, so it runs before f closes at the end of the scope.
    if (modified.isValid())
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table of the slot it
// is named after, which then runs once per row.
class TestConflictCopies : public QObject {
    Q_OBJECT

private slots:
    // An empty tool means that parsing must give nothing, and the remaining two columns are then
    // left empty too, as they are not compared.
    void parse_namesWhatTheNameSays_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tool"); // empty: not a conflict copy of the document
        QTest::addColumn<QString>("when"); // yyyy-MM-dd HH:mm:ss
        QTest::addColumn<QString>("device");
        const QString plan = QStringLiteral("plan.json");
        // Date and time stand without separators, so 20261231-231502 must come out as 2026-12-31
        // 23:15:02, and the part after the next dash is the device.
        QTest::newRow("Syncthing") << plan << QStringLiteral("plan.sync-conflict-20261231-231502-IFDDC7W.json")
                                   << QStringLiteral("Syncthing") << QStringLiteral("2026-12-31 23:15:02")
                                   << QStringLiteral("IFDDC7W");
        // With no part after the time, the device is empty, but the name still counts as a copy.
        QTest::newRow("Syncthing before device ids")
            << plan << QStringLiteral("plan.sync-conflict-20150101-101010.json") << QStringLiteral("Syncthing")
            << QStringLiteral("2015-01-01 10:10:10") << QString();
        // The marker goes before the last extension, so the stem to match is "my.plan" and not
        // "my".
        QTest::newRow("Syncthing, name with dots")
            << QStringLiteral("my.plan.json") << QStringLiteral("my.plan.sync-conflict-20261231-231502-ABCDEFG.json")
            << QStringLiteral("Syncthing") << QStringLiteral("2026-12-31 23:15:02") << QStringLiteral("ABCDEFG");
        // Without an extension the name ends with the device, so no dot may be demanded after it.
        QTest::newRow("Syncthing, no extension")
            << QStringLiteral("plan") << QStringLiteral("plan.sync-conflict-20261231-231502-ABCDEFG")
            << QStringLiteral("Syncthing") << QStringLiteral("2026-12-31 23:15:02") << QStringLiteral("ABCDEFG");
        // Dropbox uses the same words; the six digits of the time after the date tell the two
        // apart.
        QTest::newRow("Nextcloud") << plan << QStringLiteral("plan (conflicted copy 2026-12-31 231502).json")
                                   << QStringLiteral("Nextcloud / ownCloud") << QStringLiteral("2026-12-31 23:15:02")
                                   << QString();
        // The user stands between the words and the date and is reported as the device.
        QTest::newRow("Nextcloud with the user")
            << plan << QStringLiteral("plan (conflicted copy alice 2026-12-31 231502).json")
            << QStringLiteral("Nextcloud / ownCloud") << QStringLiteral("2026-12-31 23:15:02")
            << QStringLiteral("alice");
        // Here an underscore, not a dot, joins the marker to the stem.
        QTest::newRow("ownCloud, older clients")
            << plan << QStringLiteral("plan_conflict-20261231-231502.json") << QStringLiteral("ownCloud")
            << QStringLiteral("2026-12-31 23:15:02") << QString();
        // The name carries a day and no time, which reads as midnight, and the possessive ending
        // is not part of the device.
        QTest::newRow("Dropbox") << plan << QStringLiteral("plan (Alice's conflicted copy 2026-12-31).json")
                                 << QStringLiteral("Dropbox") << QStringLiteral("2026-12-31 00:00:00")
                                 << QStringLiteral("Alice");
        // Just the last ’s before the words is dropped, so the one inside "Bob’s Laptop" stays.
        // The counter (1) after the date must neither spoil the match nor be read as a time.
        QTest::newRow("Dropbox, computer name, typographic apostrophe, second copy")
            << plan << QStringLiteral("plan (Bob’s Laptop’s conflicted copy 2026-12-31 (1)).json")
            << QStringLiteral("Dropbox") << QStringLiteral("2026-12-31 00:00:00") << QStringLiteral("Bob’s Laptop");
        // Differs from the first Nextcloud row just by the missing time, so a looser pattern for
        // that tool would claim this name as well.
        QTest::newRow("Dropbox without a name")
            << plan << QStringLiteral("plan (conflicted copy 2026-12-31).json") << QStringLiteral("Dropbox")
            << QStringLiteral("2026-12-31 00:00:00") << QString();
        // The time is written with dashes, 23-15-02, and the name before the date may hold @ and
        // dots.
        QTest::newRow("Seafile") << plan
                                 << QStringLiteral("plan (SFConflict alice@example.com 2026-12-31-23-15-02).json")
                                 << QStringLiteral("Seafile") << QStringLiteral("2026-12-31 23:15:02")
                                 << QStringLiteral("alice@example.com");
        // What this program keeps of a version it found in the way of a Save.
        QTest::newRow("Tolvane") << plan << QStringLiteral("plan.tolvane-conflict-20261231-231502.json")
                                 << QStringLiteral("Tolvane") << QStringLiteral("2026-12-31 23:15:02") << QString();
        // The trailing -1 tells apart two copies of one second. It must not show up as a device,
        // although it stands where Syncthing puts one.
        QTest::newRow("Tolvane, a second in that second")
            << plan << QStringLiteral("plan.tolvane-conflict-20261231-231502-1.json") << QStringLiteral("Tolvane")
            << QStringLiteral("2026-12-31 23:15:02") << QString();
        // The name is made by ownConflictCopyPath() itself and then parsed, so a change to how
        // copies are named that the parser does not follow fails here. The folder /d need not
        // exist, as just the file name is used.
        QTest::newRow("Tolvane, made here")
            << plan
            << QFileInfo(files::ownConflictCopyPath(
                             QStringLiteral("/d/plan.json"), QDateTime(QDate(2026, 12, 31), QTime(23, 15, 2)), 2))
                   .fileName()
            << QStringLiteral("Tolvane") << QStringLiteral("2026-12-31 23:15:02") << QString();
        // The document's own name holds a blank, parentheses and a number. They belong to the stem
        // and must match literally, not as a copy's counter or as a pattern.
        QTest::newRow("Hangul name") << QStringLiteral("계획 (1).json")
                                     << QStringLiteral("계획 (1).sync-conflict-20261231-231502-IFDDC7W.json")
                                     << QStringLiteral("Syncthing") << QStringLiteral("2026-12-31 23:15:02")
                                     << QStringLiteral("IFDDC7W");
        // Names that are not copies of this document.
        QTest::newRow("the document itself") << plan << plan << QString() << QString() << QString();
        // "planning" begins with "plan", so comparing the start of the name is not enough: the
        // marker must follow the stem directly.
        QTest::newRow("another document's copy")
            << plan << QStringLiteral("planning.sync-conflict-20261231-231502-IFDDC7W.json") << QString() << QString()
            << QString();
        QTest::newRow("a longer stem") << plan << QStringLiteral("plan2.sync-conflict-20261231-231502-IFDDC7W.json")
                                       << QString() << QString() << QString();
        // The extension has to be the document's own too, even when stem and marker fit.
        QTest::newRow("other extension") << plan << QStringLiteral("plan.sync-conflict-20261231-231502-IFDDC7W.txt")
                                         << QString() << QString() << QString();
        QTest::newRow("Syncthing's temporary file")
            << plan << QStringLiteral(".syncthing.plan.json.tmp") << QString() << QString() << QString();
        // 2026123 has seven digits where the date needs eight.
        QTest::newRow("a short date") << plan << QStringLiteral("plan.sync-conflict-2026123-231502-IFDDC7W.json")
                                      << QString() << QString() << QString();
        // Unescaped, the dot of "p.an" would match the x of "pxan", and a stranger's copy would be
        // offered for merging.
        QTest::newRow("regular expression characters in the name are literal")
            << QStringLiteral("p.an.json") << QStringLiteral("pxan.sync-conflict-20261231-231502-IFDDC7W.json")
            << QString() << QString() << QString();
        // A number in parentheses without any conflict words is no sign of a conflict.
        QTest::newRow("a plain copy") << plan << QStringLiteral("plan (1).json") << QString() << QString() << QString();
        QTest::newRow("a backup") << plan << QStringLiteral("plan.json.bak") << QString() << QString() << QString();
    }
    void parse_namesWhatTheNameSays()
    {
        QFETCH(QString, document);
        QFETCH(QString, name);
        QFETCH(QString, tool);
        QFETCH(QString, when);
        QFETCH(QString, device);
        // Works on the two names alone, so no row needs a file on disk.
        const std::optional<ConflictCopy> copy = files::parseConflictCopy(document, name);
        // Checked ahead of the members: the rows that expect nothing leave after this, and the
        // lines below may then dereference copy.
        QCOMPARE(copy.has_value(), !tool.isEmpty());
        if (!copy)
            return;
        QCOMPARE(copy->tool, tool);
        // Compared as text, so a time that could not be read shows up as an empty string instead
        // of a date.
        QCOMPARE(copy->when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), when);
        QCOMPARE(copy->device, device);
    }

    // The folder as found: oldest first (the name's time, else the file's),
    // and only regular files.
    void find_oldestFirst_regularFilesOnly()
    {
        QTemporaryDir dir;
        const QString doc = dir.filePath(QStringLiteral("plan.json"));
        touch(doc);
        // Created before the copy that is a day older, so neither the order of creation nor the
        // file times give the expected list.
        touch(dir.filePath(QStringLiteral("plan.sync-conflict-20261231-231502-BBBBBBB.json")));
        touch(dir.filePath(QStringLiteral("plan.sync-conflict-20261230-101010-AAAAAAA.json")));
        touch(dir.filePath(QStringLiteral("plan (conflicted copy 2026-12-31 120000).json")));
        // Belongs to another document of the same folder: it must be missing from the list for
        // plan.json and is looked up on its own further down.
        touch(dir.filePath(QStringLiteral("other.sync-conflict-20261231-231502-BBBBBBB.json")));
        // The folder and the link have names that parse as copies and are dated the 29th and the
        // 28th, before the real ones, so either would head the list if it were let in.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("plan.sync-conflict-20261229-101010-FOLDERX.json")));
        // The link points at the document, a regular file, so a check that follows links would
        // accept it.
        QVERIFY(QFile::link(doc, dir.filePath(QStringLiteral("plan.sync-conflict-20261228-101010-LINKXXX.json"))));

        QStringList names;
        for (const ConflictCopy& c : files::findConflictCopies(doc)) {
            QVERIFY(QFileInfo(c.path).isAbsolute());
            names << QFileInfo(c.path).fileName();
        }
        // By the times in the names: the 30th at 10:10:10, then the 31st at 12:00:00 and at
        // 23:15:02, across two tools.
        QCOMPARE(names,
            (QStringList { QStringLiteral("plan.sync-conflict-20261230-101010-AAAAAAA.json"),
                QStringLiteral("plan (conflicted copy 2026-12-31 120000).json"),
                QStringLiteral("plan.sync-conflict-20261231-231502-BBBBBBB.json") }));
        // other.json was never created: the search goes by the document's path and does not need
        // the document to exist.
        QVERIFY(files::findConflictCopies(dir.filePath(QStringLiteral("other.json"))).size() == 1);
        // A document without a path has no folder to search, and the result is empty rather than
        // the copies of the current directory.
        QVERIFY(files::findConflictCopies(QString()).empty());
    }

    // One row per way two versions part: the merged document, and that
    // neither side's issues go missing.
    void merge_keepsEveryIssueOfBoth_data()
    {
        // base is what both versions are compared with: it decides whether an issue missing from
        // the document was removed there or added in the copy.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("merged");
        // b is in the base and gone from the document, so it was removed on purpose and the
        // unchanged copy does not bring it back.
        QTest::newRow("the copy is the base: nothing new") << "a b"
                                                           << "a c"
                                                           << "a b"
                                                           << "a c";
        QTest::newRow("the copy is the document") << "a"
                                                  << "a b"
                                                  << "a b"
                                                  << "a b";
        QTest::newRow("the copy holds one more") << "a"
                                                 << "a"
                                                 << "a x"
                                                 << "a x";
        // The file is the other machine's version: the base is the document,
        // and the copy my version. Nothing of either is lost.
        QTest::newRow("siblings: each added one") << "a r"
                                                  << "a r"
                                                  << "a m"
                                                  << "a r m";
        // Each addition stays behind its neighbour: r follows a in the document, m follows b in
        // the copy, which gives a r b m c.
        QTest::newRow("additions in the middle keep their place") << "a b c"
                                                                  << "a r b c"
                                                                  << "a b m c"
                                                                  << "a r b m c";
        // An issue with another description counts as another issue, so b=2 is added after the
        // document's b instead of replacing it.
        QTest::newRow("changed on one side: both versions") << "a b"
                                                            << "a b"
                                                            << "a b=2"
                                                            << "a b b=2";
        // With an empty base nothing counts as removed. The equal a is kept once, and the two
        // versions of b stand side by side, the document's first.
        QTest::newRow("changed differently: both versions") << ""
                                                            << "a b=1"
                                                            << "a b=2"
                                                            << "a b=1 b=2";
        // Unlike in the first row, the base does not hold b, so b counts as an addition of the
        // copy and returns between a and c.
        QTest::newRow("removed in the file, kept in the copy: back") << "a c"
                                                                     << "a c"
                                                                     << "a b c"
                                                                     << "a b c";
        // The copy's c is already in the document, so its other position must not make it a second
        // issue.
        QTest::newRow("moved in the copy: once, where the document has it") << ""
                                                                            << "a b c"
                                                                            << "c a b"
                                                                            << "a b c";
        QTest::newRow("nothing in common") << ""
                                           << "a"
                                           << "x"
                                           << "a x";
        QTest::newRow("empty document") << ""
                                        << ""
                                        << "x y"
                                        << "x y";
        QTest::newRow("empty copy") << ""
                                    << "a"
                                    << ""
                                    << "a";
    }
    void merge_keepsEveryIssueOfBoth()
    {
        QFETCH(QString, base);
        QFETCH(QString, document);
        QFETCH(QString, copy);
        QFETCH(QString, merged);
        // The :: is needed because the fetched variable document hides the helper of that name.
        QCOMPARE(words(files::mergeConflictCopy(::document(base), ::document(document), ::document(copy))), merged);
    }

    // Random siblings of a common version: after the merge no issue of the
    // document or of the copy is missing.
    void merge_randomSiblings_loseNothing()
    {
        // The fixed seed makes the same 300 rounds on each run, so a failing round can be
        // repeated.
        QRandomGenerator rng(27);
        for (int round = 0; round < 300; ++round) {
            Document origin;
            for (int i = 0, n = int(rng.bounded(8)); i < n; ++i)
                origin.push_back(doc::makeIssue(QStringLiteral("o%1").arg(i), QString(), {}));
            // Takes the document by value, so both sides start from the same untouched origin. The
            // side's letter keeps new names apart: m0 and c0 never meet, nor do they meet an o0.
            const auto edit = [&](Document d, const QString& side) {
                for (int k = 0, n = int(rng.bounded(5)); k < n; ++k) {
                    // 0 inserts, 1 removes, 2 replaces. An empty document gets an insertion
                    // whatever was drawn, since there is nothing to remove or replace. The
                    // insertion range is one larger than the size so that the end can be drawn
                    // too.
                    const int what = int(rng.bounded(3));
                    if (what == 0 || d.empty())
                        d.insert(d.begin() + rng.bounded(int(d.size()) + 1),
                            doc::makeIssue(side + QString::number(k), QString(), {}));
                    else if (what == 1)
                        d.erase(d.begin() + rng.bounded(int(d.size())));
                    else
                        d[size_t(rng.bounded(int(d.size())))] = doc::makeIssue(side + QString::number(k), side, {});
                }
                return d;
            };
            const Document mine = edit(origin, QStringLiteral("m"));
            const Document copy = edit(origin, QStringLiteral("c"));
            // The document doubles as the base, as in the siblings row. With origin as the base,
            // an issue removed in mine and unchanged in copy would rightly stay away, and the
            // check on copy below would fail.
            const Document merged = files::mergeConflictCopy(mine, mine, copy);
            QVERIFY2(files::issuesOnlyIn(mine, merged).empty(),
                qPrintable(words(mine) + QStringLiteral(" / ") + words(merged)));
            QVERIFY2(files::issuesOnlyIn(copy, merged).empty(),
                qPrintable(words(copy) + QStringLiteral(" / ") + words(merged)));
        }
    }

    void issuesOnlyIn_positionsInTheCopy()
    {
        // b=2 differs from b by its description, so it is listed although the name is known; a and
        // c are found and left out. The numbers count from 0 in the first argument.
        const std::vector<int> only
            = files::issuesOnlyIn(document(QStringLiteral("a b=2 x c y")), document(QStringLiteral("a b c")));
        QCOMPARE(only, (std::vector<int> { 1, 2, 4 }));
    }

    // A copy that appears or goes is noticed, once for a burst.
    void watcher_seesCopiesComeAndGo()
    {
        QTemporaryDir dir;
        const QString doc = dir.filePath(QStringLiteral("plan.json"));
        touch(doc);
        files::ConflictCopyWatcher watcher;
        watcher.setTiming(50, 60'000);
        // Attached before watch(), so that a signal sent while watching starts would be counted
        // and fail the check for 0.
        QSignalSpy spy(&watcher, &files::ConflictCopyWatcher::copiesChanged);
        watcher.watch(doc);
        QCOMPARE(spy.count(), 0); // nothing there, nothing changed
        const QString copy = dir.filePath(QStringLiteral("plan.sync-conflict-20261231-231502-IFDDC7W.json"));
        touch(copy);
        // Changes the same folder straight after the copy and must not add a second signal.
        touch(dir.filePath(QStringLiteral("unrelated.txt")));
        // Runs the event loop while it waits; the signal cannot be expected right after touch(),
        // before any events were handled.
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(watcher.copies().size(), size_t(1));
        QVERIFY(QFile::remove(copy));
        // The spy's count runs on from the appearance, so the removal makes it 2.
        QTRY_COMPARE(spy.count(), 2);
        QVERIFY(watcher.copies().empty());
        touch(dir.filePath(QStringLiteral("unrelated2.txt")));
        // Events must be handled for a while before the count means anything: compared at once, it
        // would still be 2 even if the unrelated file did cause a signal.
        QTest::qWait(200);
        QCOMPARE(spy.count(), 2);
    }
};

// Gives the tests a QCoreApplication, which the watcher's events need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestConflictCopies)
#include "tst_conflict_copies.moc"
