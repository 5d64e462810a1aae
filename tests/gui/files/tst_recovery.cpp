// Recovery copies: the file format, the writer and its locks without a
// window, then what the window keeps in a copy and how the next start
// restores, discards or sets aside what it finds.
#include "core/files/crypto.h"
#include "core/files/project_file.h"
#include "core/files/recovery.h"
#include "gui/files/disk_sync.h"
#include "gui/files/open_runner.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace tolvane;

// QTest::addColumn and QFETCH pass a row's values through QVariant, which has to know the type.
// Several data tables here have std::optional<QString> columns, where an empty optional stands for
// a new document or a password not given. The macro must stand at global scope, hence its place
// above the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
using test::readFile;
using test::writeFile;

// Hidden files are listed as well, and the order is by name so that a result can be compared as a
// whole. Callers that count copies narrow the list with filter(".recovery"), which is a substring
// match: names such as "x.recovery.damaged" pass it too.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Each issue's content follows from its name alone ("하나" gets the description "설명 하나"), so a
// second call with the same names gives an equal document. The tests rely on this when they
// compare a restored document with a freshly built one.
Document issuesNamed(const QStringList& names)
{
    Document d;
    for (const QString& n : names)
        d.push_back(doc::makeIssue(n, QStringLiteral("설명 ") + n, {}));
    return d;
}

// A copy left behind by an earlier run whose window closed with unsaved changes.
void leaveCopy(
    const QString& folder, const std::optional<QString>& original, const QByteArray& payload, bool encrypted = false)
{
    // The scheduler is a local, so its claim on the copy ends when the helper returns. That is
    // what turns the file into one that claimOrphans() hands out.
    recovery::Scheduler earlier(folder, [&] {
        recovery::Scheduler::Snapshot s;
        s.keep = true;
        s.header.original = original;
        s.header.encrypted = encrypted;
        // The payload is captured by value because produce is called later than the snapshot
        // function that builds it, and must not depend on that function's locals.
        s.produce = [payload] { return payload; };
        return s;
    });
    // flush() has finished the write when it returns, so the copy is on disk before the scheduler
    // goes. A failing QVERIFY leaves only this helper: the failure is recorded, but the calling
    // test runs on.
    QVERIFY(earlier.flush());
}

// Notes whether a file exists while the file dialog is shown.
class WatchingPrompter : public test::ScriptedPrompter {
public:
    // Must be set before a file dialog can come up, since file() uses it without a check.
    recovery::Scheduler* scheduler = nullptr;
    // Stays empty if no file dialog was shown, which lets a test tell "never got to the dialog"
    // from "the copy was gone at the dialog".
    std::optional<bool> existedAtDialog;
    QString file(const FileDialogSpec& spec) override
    {
        // A removal may still be with the writer thread. Waiting first makes the check see the
        // finished state instead of racing with it.
        scheduler->wait();
        existedAtDialog = QFileInfo::exists(scheduler->path());
        return ScriptedPrompter::file(spec);
    }
};

// As the editing commands leave it after a change.
void edit(MainWindow& w, const QStringList& names)
{
    test::replaceIssues(w, issuesNamed(names));
}

// Notes, at each password prompt, whether it came on the window's thread
// with no progress window open.
class PasswordWatchingPrompter : public test::ScriptedPrompter {
public:
    // One entry per prompt, in order. Comparing the whole vector therefore checks the number of
    // prompts along with what each one found.
    QVector<bool> clearOfProgress;
    std::optional<QString> password(const PasswordSpec& spec) override
    {
        bool clear = QThread::currentThread() == qApp->thread();
        // Windows recorded earlier stay in progressWindows with their closed flag, so each must be
        // closed by now. With none recorded, the thread check alone decides.
        for (const auto& p : progressWindows)
            clear = clear && p->closed;
        clearOfProgress << clear;
        return ScriptedPrompter::password(spec);
    }
};

// Turns a refused copy into false with a warning in the log, so it can be polled with QTRY_VERIFY
// until a complete copy is there. The two outputs are set only after decode() succeeded; on false
// they keep their former values.
bool readCopy(const QString& path, recovery::Header* header, QByteArray* payload)
{
    try {
        recovery::Copy copy = recovery::decode(readFile(path));
        *header = copy.header;
        *payload = copy.payload;
        return true;
    } catch (const TracedError& e) {
        qWarning("%s", qPrintable(e.message()));
        return false;
    }
}

// Adds an issue through the form, as the user does.
void addThroughForm(MainWindow& w, const QString& name)
{
    test::WindowDriver ui(w);
    // The action toggles, so triggering it with the form already open would hide the form.
    // isVisibleTo(&w) asks whether the form would show if the window did, which also works for a
    // window that was never shown.
    if (!ui.form()->isVisibleTo(&w))
        test::trigger(w, "act_toggle_form");
    ui.lineEdit("name_edit")->setText(name);
    ui.click("bt_new");
}

// For comparisons where the order and the set of issues matter but the other fields may differ.
QStringList namesOf(const Document& d)
{
    QStringList out;
    for (const json::Value& v : d)
        out << doc::issueName(v);
    return out;
}

} // namespace

// Plays two runs of the program inside one test. A first window or scheduler works in folder(),
// leaves a copy and goes out of scope, which gives up its hold on the copy; a second window on the
// same folder then calls offerRecovery() and answers the question from a scripted queue. Answers
// have to be queued before the action that asks for them. Writing goes through a scheduler's
// writer thread, so checks on files first wait until nothing is due (event loop) and then call
// wait() (writer thread).
class TestRecovery : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // Not created here: tests that place files in it by hand call mkpath first. The last part
    // matches what defaultFolder() appends, so setting XDG_STATE_HOME to the "state" folder leads
    // a window to this same place.
    QString folder() const { return m_dir->filePath(QStringLiteral("state/tolvane")); }
    QString file(const QString& name) const { return m_dir->filePath(name); }

    // Opens original in a window with copies, edits it to names and closes
    // the window at once, leaving the copy; the boxes it showed.
    QVector<test::RecordedMessage> closeEdited(const QString& original, const QStringList& names)
    {
        // Declared before the window and so destroyed after it: the prompter is still there for
        // anything the window asks while it goes down.
        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        // Queued first because act_open runs the file dialog, and with it the scripted answer,
        // before trigger() returns.
        p.fileAnswers.enqueue(original);
        test::trigger(w, "act_open");
        edit(w, names);
        w.close(); // at once, without a question
        // An empty list tells the caller that neither the opening nor the closing asked or
        // reported anything.
        return p.messages;
    }

private slots:
    // QTest calls this before each data row as well, so no row sees the copies or project files of
    // the one before.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    // The hooks are global to the process. Resetting them here and not at the end of the test that
    // sets them also covers a test that stopped at a failed check.
    void cleanup() { openRunnerHooks() = OpenRunnerHooks(); }

    // ------------------------------------------------------------ format

    void encodeDecode_roundTrip_data()
    {
        QTest::addColumn<std::optional<QString>>("original");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("knowsOriginal"); // its identity, and that it held data besides the issues
        // The path holds Hangul, quotes and a line break. The header sits on lines of its own
        // before the payload, so a line break written raw would cut it in two; it has to come back
        // from an escaped form.
        QTest::newRow("saved document") << std::optional<QString>(QStringLiteral("/home/u/계획 \"1\"\n.json")) << false
                                        << QByteArray("{\n  \"issues\": []\n}") << false;
        QTest::newRow("saved document, its file known")
            << std::optional<QString>(QStringLiteral("/a.json")) << false << QByteArray("[]") << true;
        QTest::newRow("new document") << std::optional<QString>() << false << QByteArray("[]") << false;
        QTest::newRow("encrypted") << std::optional<QString>(QStringLiteral("/a.json")) << true
                                   << QByteArray("ENCv1:AAAA") << true;
        QTest::newRow("empty payload") << std::optional<QString>() << false << QByteArray() << false;
        // The length is given because the literal contains a zero byte. Without the 6, QByteArray
        // would stop there and the row would test just the two leading line breaks.
        QTest::newRow("any bytes") << std::optional<QString>() << false << QByteArray("\n\n\0\xff\r\n", 6) << false;
    }
    void encodeDecode_roundTrip()
    {
        QFETCH(std::optional<QString>, original);
        QFETCH(bool, encrypted);
        QFETCH(QByteArray, payload);
        QFETCH(bool, knowsOriginal);
        recovery::Header in;
        in.original = original;
        in.encrypted = encrypted;
        if (knowsOriginal) {
            files::FileStamp stamp;
            // Rows that do not know the original leave the identity at its defaults, and those
            // have to survive the round trip just the same.
            stamp.exists = stamp.regular = true;
            // 18 is the length of the text hashed below, so stamp and content describe one
            // consistent file.
            stamp.size = 18;
            // Nanoseconds since 1970 need more than the 53 bits a double holds. At this size
            // neighbouring doubles are 256 apart, so a header that stored the time as a plain JSON
            // number would not give back the odd ...789.
            stamp.modifiedNs = 1'700'000'000'123'456'789;
            stamp.device = 2049;
            stamp.inode = 1234567;
            in.originalIdentity = files::FileIdentity::of(stamp, "{\n  \"issues\": []\n}");
            in.originalDropsMembers = true;
        }
        // The 890 ms are there on purpose: a header that kept whole seconds would fail the
        // comparison, and copies left within the same second could no longer be ordered.
        in.saved = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
        const recovery::Copy copy = recovery::decode(recovery::encode(in, payload));
        const recovery::Header& out = copy.header;
        const QByteArray& body = copy.payload;
        QCOMPARE(out.original, original);
        QCOMPARE(out.encrypted, encrypted);
        QCOMPARE(out.saved, in.saved);
        // Stamp and hash are compared separately, so a failure shows which half of the identity
        // was lost.
        QCOMPARE(out.originalIdentity.stamp, in.originalIdentity.stamp);
        QCOMPARE(out.originalIdentity.hash, in.originalIdentity.hash);
        QCOMPARE(out.originalDropsMembers, knowsOriginal);
        QCOMPARE(body, payload);
    }

    void decode_refusesDamagedCopy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        recovery::Header h;
        h.saved = QDateTime::currentDateTimeUtc();
        // The payload contains no line break, which makes the last one in the encoded bytes the
        // end of the header.
        const QByteArray good = recovery::encode(h, QByteArray("{\"issues\": []}"));
        // Index of the payload's first byte, used below to alter the payload while leaving the
        // header as it is.
        const int body = good.lastIndexOf('\n') + 1;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another file") << QByteArray("{\n  \"issues\": []\n}");
        // Keeps the first line with its line break and nine bytes of what follows, so the file
        // starts correctly but its header never ends.
        QTest::newRow("header cut off") << good.left(good.indexOf('\n') + 10);
        // Without its quotes the member name is no longer JSON, while the first line and the
        // payload stay as they were.
        QTest::newRow("header not JSON") << QByteArray(good).replace("\"original\"", "original");
        // The header is still valid JSON, but under the changed name the member is no longer
        // found. A reader that filled in a default would accept a copy it cannot check.
        QTest::newRow("header member missing") << QByteArray(good).replace("\"xxh3\"", "\"xxh\"");
        // One byte less and, in the next row, one byte more: the smallest differences in length
        // that have to be noticed.
        QTest::newRow("payload cut off") << good.left(good.size() - 1);
        QTest::newRow("payload longer") << good + ' ';
        QByteArray altered = good;
        // Turns {"issues" into {"iXsues". The length is the same and the text is still valid JSON,
        // so neither a length check nor a parser would notice; only a check of the content does.
        altered[body + 3] = 'X';
        QTest::newRow("payload altered") << altered;
    }
    void decode_refusesDamagedCopy()
    {
        QFETCH(QByteArray, bytes);
        try {
            recovery::decode(bytes);
            QFAIL("a damaged copy was accepted");
        } catch (const DamagedCopyError& e) {
            // Only the common start of the message is compared, as the part after the colon
            // differs by kind of damage. An exception of another type is not caught here and fails
            // the test.
            QVERIFY(e.message().startsWith(QStringLiteral("Not a complete recovery copy: ")));
        }
    }

    void defaultFolder_followsXdgStateHome_data()
    {
        // An empty value stands for "not set" in this table; the test then removes the variable
        // instead of setting it to an empty text.
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("absolute") << QByteArray("/srv/st") << QStringLiteral("/srv/st/tolvane");
        QTest::newRow("unset") << QByteArray() << home + QStringLiteral("/.local/state/tolvane");
        // A relative path would depend on the directory the program was started from, and the next
        // start might look elsewhere for the copies. The home folder is used as if nothing were
        // set.
        QTest::newRow("relative is ignored") << QByteArray("st") << home + QStringLiteral("/.local/state/tolvane");
    }
    void defaultFolder_followsXdgStateHome()
    {
        QFETCH(QByteArray, state);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        if (state.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", state);
        const QString folder = recovery::defaultFolder();
        // Done before the comparison, because a failing QCOMPARE returns at once and the tests
        // after it would run with this row's value.
        qputenv("XDG_STATE_HOME", saved);
        QCOMPARE(folder, expected);
    }

    // ------------------------------------------------------------ writer and locks

    void changes_coalesceIntoOneWrite_thenWaitTheInterval()
    {
        int snapshots = 0;
        recovery::Scheduler s(folder(), [&] {
            ++snapshots;
            recovery::Scheduler::Snapshot snap;
            snap.keep = true;
            // The count is copied when the snapshot is taken. Captured by reference, it could have
            // moved on by the time the writer runs, and the payload would not tell which snapshot
            // was written.
            snap.produce = [n = snapshots] { return QByteArray::number(n); };
            return snap;
        });
        // No event loop runs between the calls, so none of them can be served before the fifth is
        // made. Five marks have to end in one snapshot.
        for (int i = 0; i < 5; ++i)
            s.markChanged();
        // due() turns false once the pending snapshot has been taken, which needs the event loop
        // that QTRY_VERIFY runs. The write itself may still be under way then, hence the wait()
        // after it.
        QTRY_VERIFY(!s.due());
        s.wait();
        QCOMPARE(snapshots, 1);
        recovery::Header h;
        QByteArray payload;
        QVERIFY(readCopy(s.path(), &h, &payload));
        QCOMPARE(payload, QByteArray("1"));
        // Right after a write, the next one waits about a second, not a moment.
        s.markChanged();
        // The change is noted but not served: one pass of the event loop must leave the count at
        // 1.
        QVERIFY(s.due());
        QCoreApplication::processEvents();
        QCOMPARE(snapshots, 1);
    }

    void discard_removesCopy_andCancelsTheDueWrite()
    {
        // Read by reference in the snapshot function, so changing it later in the test changes
        // what the next flush does.
        bool keep = true;
        recovery::Scheduler s(folder(), [&] {
            recovery::Scheduler::Snapshot snap;
            snap.keep = keep;
            snap.produce = [] { return QByteArray("x"); };
            return snap;
        });
        QVERIFY(s.flush());
        QVERIFY(QFileInfo::exists(s.path()));
        s.markChanged();
        // Comes while a write is due. If discard() deleted only the file, that write would bring
        // the copy back a moment later.
        s.discard();
        QVERIFY(!s.due());
        // Gives a write that was wrongly left in the queue the time to finish, so the check below
        // would see its file.
        s.wait();
        QVERIFY(!QFileInfo::exists(s.path()));
        // A snapshot that needs no copy removes one, too.
        QVERIFY(s.flush());
        keep = false;
        // Removing the copy counts as success: flush() reports whether the copy is in the state
        // the snapshot asks for, not whether something was written.
        QVERIFY(s.flush());
        QVERIFY(!QFileInfo::exists(s.path()));
    }

    void failedProduce_keepsThePreviousCopy_andIsReported()
    {
        bool fail = false;
        QStringList reports;
        recovery::Scheduler s(folder(), [&] {
            recovery::Scheduler::Snapshot snap;
            snap.keep = true;
            // The flag is copied into produce when the snapshot is taken, so whatever thread runs
            // produce never reads the variable the test changes.
            snap.produce = [fail]() -> QByteArray {
                if (fail)
                    throw std::runtime_error("encryption failed");
                return "good";
            };
            return snap;
        });
        // Collects one entry per write, "written" or the reason for the failure, so the list shows
        // the order of outcomes as well as their number.
        s.on_written = [&](const recovery::WriteOutcome& o) {
            reports << (o.kind == recovery::WriteOutcome::Kind::Written ? QStringLiteral("written") : o.reason);
        };
        QVERIFY(s.flush());
        fail = true;
        // The exception from produce does not come out of flush(); it becomes the false result
        // here and the reason text in the outcome.
        QVERIFY(!s.flush());
        // Polls with the event loop running, so the test does not depend on the reports having
        // arrived by the time flush() returns.
        QTRY_COMPARE(reports.size(), 2);
        QCOMPARE(reports[0], QStringLiteral("written"));
        QCOMPARE(reports[1], QStringLiteral("encryption failed"));
        recovery::Header h;
        QByteArray payload;
        QVERIFY(readCopy(s.path(), &h, &payload));
        // The copy of the first flush is still complete. A writer that opened the old file for
        // writing before asking for the payload would have emptied it.
        QCOMPARE(payload, QByteArray("good"));
    }

    void copiesOfLiveOwners_areNotOffered_thoseOfEndedOnesAre()
    {
        // Makes a snapshot function for a given payload. Both lambdas hold the payload by value,
        // as the schedulers call them after this one has returned.
        auto snapshot = [](const QByteArray& payload) {
            return [payload] {
                recovery::Scheduler::Snapshot snap;
                snap.keep = true;
                snap.produce = [payload] { return payload; };
                return snap;
            };
        };
        // On the heap so that it can end in the middle of the test while b goes on.
        auto a = std::make_unique<recovery::Scheduler>(folder(), snapshot("a"));
        recovery::Scheduler b(folder(), snapshot("b"));
        QVERIFY(a->flush() && b.flush());
        QVERIFY(a->path() != b.path()); // one copy each: neither overwrites the other
        QVERIFY(recovery::claimOrphans(folder()).empty());
        // Taken now because a is null after the reset below.
        const QString aPath = a->path();
        // Stands for the end of the program that owned the copy: the file stays, the hold on it
        // goes.
        a.reset();
        {
            // The returned objects hold their copies for as long as they live, which is why this
            // list has a block of its own. After the block the same copy can be claimed again.
            const auto orphans = recovery::claimOrphans(folder());
            QCOMPARE(int(orphans.size()), 1);
            QCOMPARE(orphans[0]->path(), aPath);
            // While one instance holds it, another does not offer it too.
            QVERIFY(recovery::claimOrphans(folder()).empty());
        }
        QCOMPARE(int(recovery::claimOrphans(folder()).size()), 1);
    }

    void orphans_newestFirst_leftoversOfCutWritesRemoved()
    {
        // No scheduler runs in this test that could have created the folder.
        QDir().mkpath(folder());
        recovery::Header older, newer;
        // The times in the headers are a minute apart, while the files are written within moments.
        // The names sort the other way round from the expected order, so neither listing by name
        // nor the order of writing in this test gives the right result by itself.
        older.saved = QDateTime::currentDateTimeUtc().addSecs(-60);
        newer.saved = QDateTime::currentDateTimeUtc();
        // No lock file: whoever wrote these has ended.
        QVERIFY(writeFile(QDir(folder()).filePath(QStringLiteral("1-a.recovery")), recovery::encode(older, "old")));
        QVERIFY(writeFile(QDir(folder()).filePath(QStringLiteral("2-b.recovery")), recovery::encode(newer, "new")));
        // Looks like a temporary file left when a write was cut short. Its name begins with that
        // of a real copy, so the sweep has to go by the ending.
        QVERIFY(writeFile(QDir(folder()).filePath(QStringLiteral("2-b.recovery.Xy12Zw")), "half a copy"));
        // Also has text after ".recovery", but it was set aside on purpose: the clean-up must
        // spare it and the claim must not return it.
        QVERIFY(writeFile(QDir(folder()).filePath(QStringLiteral("3-c.recovery.damaged")), "kept for the user"));
        const auto orphans = recovery::claimOrphans(folder());
        QCOMPARE(int(orphans.size()), 2);
        QVERIFY(orphans[0]->path().endsWith(QStringLiteral("2-b.recovery")));
        QVERIFY(orphans[1]->path().endsWith(QStringLiteral("1-a.recovery")));
        QVERIFY(!filesIn(folder()).contains(QStringLiteral("2-b.recovery.Xy12Zw")));
        QVERIFY(filesIn(folder()).contains(QStringLiteral("3-c.recovery.damaged")));
    }

    void copyAndFolder_areTheUsersAlone()
    {
        recovery::Scheduler s(folder(), [] {
            recovery::Scheduler::Snapshot snap;
            snap.keep = true;
            snap.produce = [] { return QByteArray("secret"); };
            return snap;
        });
        QVERIFY(s.flush());
        // In QFile::Permissions the lowest hexadecimal digit holds the rights of others and the
        // next one those of the group. The mask 0x0077 picks out both, and nothing may be left of
        // them.
        QCOMPARE(QFileInfo(folder()).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QFileInfo(s.path()).permissions() & 0x0077, QFile::Permissions());
    }

    void sessionKey_eachTextOpensWithThePassword()
    {
        crypto::SessionKey key(QStringLiteral("pw"));
        const QByteArray a = key.encrypt("{\"issues\": []}");
        const QByteArray b = key.encrypt("{\"issues\": []}");
        QVERIFY(a.startsWith("ENCv1:"));
        QVERIFY(a != b); // a new nonce each time
        // Opened with the password alone and without the key object: the text carries whatever
        // else decryption needs. A copy has to be readable in a later run, where this object no
        // longer exists.
        QCOMPARE(crypto::decrypt_b64_to_text(QString::fromLatin1(b), QStringLiteral("pw")),
            QStringLiteral("{\"issues\": []}"));
        // A wrong password has to raise an error and not return garbled text, since a restore
        // relies on the difference to ask again.
        QVERIFY_EXCEPTION_THROWN(
            crypto::decrypt_b64_to_text(QString::fromLatin1(a), QStringLiteral("px")), std::exception);
    }

    // ------------------------------------------------------------ the window's copy

    // Create, update and delete each bring the copy up to date.
    void editingCommands_keepTheCopyUpToDate()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::filesOf(w).enableRecovery(folder());
        const QString copy = test::filesOf(w).recovery()->path();
        // Reads the issues back from the copy on disk. While the copy cannot be read it returns an
        // empty document, so the QTRY_COMPARE around it keeps polling instead of stopping at the
        // first attempt.
        auto copied = [&]() {
            test::filesOf(w).recovery()->wait();
            recovery::Header h;
            QByteArray payload;
            return readCopy(copy, &h, &payload) ? files::readProjectText(payload) : Document();
        };
        ui.trigger("act_toggle_form");
        ui.lineEdit("name_edit")->setText(QStringLiteral("첫 이슈"));
        ui.click("bt_new");
        QTRY_VERIFY(QFileInfo::exists(copy));
        // Polled because the copy follows the change with a delay; the document in the window is
        // the reference.
        QTRY_COMPARE(copied(), test::documentOf(w).issues());
        ui.table()->setCurrentCell(0, test::col::Name);
        // Loads the current row into the form. The row has to be chosen first, as the command
        // works on the table's selection.
        test::click(w, "bt_edit_selected");
        ui.lineEdit("name_edit")->setText(QStringLiteral("고친 이슈"));
        // The update asks for confirmation, and the answer must be in the queue before the click
        // that brings the question up.
        p.answerStandard(QMessageBox::Yes);
        ui.click("bt_edit");
        QCOMPARE(doc::issueName(test::documentOf(w).issues().at(0)), QStringLiteral("고친 이슈"));
        QTRY_COMPARE(copied(), test::documentOf(w).issues());
        ui.table()->setCurrentCell(0, test::col::Name);
        p.answerStandard(QMessageBox::Yes);
        ui.click("bt_del2");
        QVERIFY(test::documentOf(w).issues().empty());
        QTRY_COMPARE(copied(), test::documentOf(w).issues());
    }

    void unsavedChanges_keptInCopy_saveRemovesIt()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        const QString copy = test::filesOf(w).recovery()->path();
        edit(w, { QStringLiteral("하나"), QStringLiteral("둘") });
        QTRY_VERIFY(QFileInfo::exists(copy));
        test::filesOf(w).recovery()->wait();
        recovery::Header h;
        QByteArray payload;
        QVERIFY(readCopy(copy, &h, &payload));
        // The document was never saved, so the header names no original. After the Save below it
        // names saved.json.
        QCOMPARE(h.original, std::optional<QString>());
        QVERIFY(!h.encrypted);
        QCOMPARE(files::readProjectText(payload), test::documentOf(w).issues());

        p.fileAnswers.enqueue(file(QStringLiteral("saved.json")));
        test::trigger(w, "act_save");
        QVERIFY(!test::documentOf(w).isModified());
        // The removal after a Save runs on the writer thread, so the file may still be there when
        // the trigger returns.
        test::filesOf(w).recovery()->wait();
        QVERIFY(!QFileInfo::exists(copy));
        // A change that is not written yet: closing writes it.
        edit(w, { QStringLiteral("셋") });
        // Closes before the pending write was served. The copy is read right after without any
        // waiting, so close() itself has to finish the write.
        w.close();
        QVERIFY(readCopy(copy, &h, &payload));
        QCOMPARE(h.original, std::optional<QString>(file(QStringLiteral("saved.json"))));
        QCOMPARE(files::readProjectText(payload), issuesNamed({ QStringLiteral("셋") }));
    }

    void givingUpTheChanges_removesTheCopy_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("copyStays");
        QTest::newRow("New, discard") << QStringLiteral("new") << false;
        QTest::newRow("Open, discard, file opened") << QStringLiteral("open") << false;
        // The changes are first given up, which removes the copy, but with the dialog cancelled
        // the document stays in the window with its changes. It therefore needs a copy again,
        // written after the command.
        QTest::newRow("Open, discard, dialog cancelled") << QStringLiteral("open-cancel") << true;
        QTest::newRow("Open, cancel in the prompt") << QStringLiteral("open-keep") << true;
    }
    void givingUpTheChanges_removesTheCopy()
    {
        QFETCH(QString, command);
        QFETCH(bool, copyStays);
        QVERIFY(writeFile(file(QStringLiteral("other.json")), "[]"));
        WatchingPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        const QString copy = test::filesOf(w).recovery()->path();
        // Set before any command is triggered, because the file dialog asks this scheduler for the
        // copy's path.
        p.scheduler = test::filesOf(w).recovery();
        edit(w, { QStringLiteral("하나") });
        QVERIFY(test::filesOf(w).recovery()->flush());
        p.answerCaption(command == QLatin1String("open-keep") ? QStringLiteral("취소") : QStringLiteral("버리기"));
        if (command == QLatin1String("new")) {
            test::trigger(w, "act_new");
        } else {
            // For "open-cancel" no file is queued, which the scripted prompter answers as a
            // cancelled dialog.
            if (command == QLatin1String("open"))
                p.fileAnswers.enqueue(file(QStringLiteral("other.json")));
            test::trigger(w, "act_open");
        }
        QCOMPARE(p.messages[0].spec.title, QStringLiteral("변경 내용 저장"));
        if (p.existedAtDialog) // "버리기" removes the copy at once; "취소" never gets to the dialog
            QVERIFY(!*p.existedAtDialog);
        // Lets a write that the command has scheduled go out first. Checking earlier could find no
        // copy in the rows where it is about to be written anew.
        QTRY_VERIFY(!test::filesOf(w).recovery()->due());
        test::filesOf(w).recovery()->wait();
        QCOMPARE(QFileInfo::exists(copy), copyStays);
    }

    // ------------------------------------------------------------ the next start

    // The restored document's first copy is written by the writer thread: the
    // restore returns while the writer is still busy, and the old copy goes
    // only once the new one is on disk.
    void restore_doesNotWaitForTheFirstCopy()
    {
        const QString original = file(QStringLiteral("plan.json"));
        QVERIFY(writeFile(original, "[]"));
        closeEdited(original, { QStringLiteral("하나") });
        QString left;
        {
            // Claims the copy just to learn its path. The block gives the claim back, or
            // offerRecovery() below would pass the copy over as one held by somebody else.
            const auto orphans = recovery::claimOrphans(folder());
            QCOMPARE(int(orphans.size()), 1);
            left = orphans[0]->path();
        }
        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        // The writer is held until the restore has returned (or 5 s have passed).
        std::atomic<bool> restored { false }, heldUntilRestored { false };
        // Keeps the writer thread busy, so the restored document's first copy has to queue behind
        // this job. The references it captures stay valid because wait() is called before the test
        // ends.
        test::filesOf(w).recovery()->runInBackground([&] {
            QElapsedTimer t;
            t.start();
            // The limit is for the failing case: if the restore did wait for the writer, both
            // would stand still. After 5 s the job ends with restored still false, and the test
            // fails instead of hanging.
            while (!restored && t.elapsed() < 5000)
                QThread::msleep(5);
            heldUntilRestored = bool(restored);
        });
        p.answerCaption(QStringLiteral("복구"));
        test::filesOf(w).offerRecovery();
        // Set after offerRecovery() has returned. The job can finish with true only if the return
        // came before the writer was free.
        restored = true;
        QCOMPARE(test::documentOf(w).issues(), issuesNamed({ QStringLiteral("하나") }));
        test::filesOf(w).recovery()->wait();
        QVERIFY(heldUntilRestored); // the window's thread never waited for the writer
        QVERIFY(!QFileInfo::exists(left));
        // One file is left and it belongs to the new window. The list is compared as a whole, so a
        // leftover of the replaced copy would show.
        QCOMPARE(filesIn(folder()).filter(QStringLiteral(".recovery")),
            QStringList { QFileInfo(test::filesOf(w).recovery()->path()).fileName() });
    }

    void closedWindow_restoredAtNextStart_asUnsavedDocument()
    {
        const QString original = file(QStringLiteral("plan.json"));
        QVERIFY(writeFile(original, "[]"));
        QVERIFY(closeEdited(original, { QStringLiteral("하나"), QStringLiteral("둘") }).isEmpty());
        QString when;
        {
            // Reads the saved time the question should show, then releases the copy at the end of
            // the block so that the window can claim it.
            const auto left = recovery::claimOrphans(folder());
            QCOMPARE(int(left.size()), 1);
            const recovery::Header h = left[0]->read().header;
            // The header may hold the time in UTC, but the question shows local time; comparing
            // without the conversion would work only where the two agree.
            when = h.saved.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        p.answerCaption(QStringLiteral("복구"));
        test::filesOf(w).offerRecovery();
        QCOMPARE(p.messages.size(), 1);
        const MessageSpec& box = p.messages[0].spec;
        QCOMPARE(box.parent, &w);
        QVERIFY2(box.text.contains(original), qPrintable(box.text));
        QVERIFY2(box.text.contains(when), qPrintable(box.text));
        QCOMPARE(p.messages[0].buttonCaptions(),
            (QStringList { QStringLiteral("복구"), QStringLiteral("버리기"), QStringLiteral("나중에") }));
        // Index 2 is "나중에", so pressing Escape puts the decision off and never discards the copy.
        QCOMPARE(box.escapeButton, 2);

        QCOMPARE(test::documentOf(w).issues(), issuesNamed({ QStringLiteral("하나"), QStringLiteral("둘") }));
        QVERIFY(test::documentOf(w).isModified());
        // The restored document keeps the path of its original although its content is not saved
        // there yet. This is what lets Save go to plan.json without a dialog.
        QCOMPARE(test::documentOf(w).path(), std::optional<QString>(original));
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — plan.json*"));
        // The restored document has its own copy; the old one is gone (both
        // on the writer thread, the window going on meanwhile).
        QTRY_COMPARE(filesIn(folder()).filter(QStringLiteral(".recovery")),
            QStringList { QFileInfo(test::filesOf(w).recovery()->path()).fileName() });
        // Save writes the original file, without asking where.
        test::trigger(w, "act_save");
        // No file answer was queued either, so a dialog here would have come back cancelled and
        // the file would not hold the changes.
        QVERIFY(p.fileDialogs.isEmpty());
        QCOMPARE(files::readProjectText(readFile(original)), test::documentOf(w).issues());
        test::filesOf(w).recovery()->wait();
        QVERIFY(filesIn(folder()).filter(QStringLiteral(".recovery")).isEmpty());
    }

    void restoreQuestion_discardRemoves_laterKeeps_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("discard") << QStringLiteral("버리기") << false;
        QTest::newRow("later") << QStringLiteral("나중에") << true;
    }
    void restoreQuestion_discardRemoves_laterKeeps()
    {
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        // With no original in the header, the question has no path to show and says "(새 문서)"
        // instead.
        leaveCopy(folder(), std::nullopt, files::writeProjectJson(issuesNamed({ QStringLiteral("하나") })));
        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        p.answerCaption(answer);
        test::filesOf(w).offerRecovery();
        QVERIFY(p.messages[0].spec.text.contains(QStringLiteral("(새 문서)")));
        QVERIFY(test::documentOf(w).issues().empty());
        QVERIFY(!test::documentOf(w).isModified());
        // Claimed while the window is still open: after "나중에" the window must have let go of the
        // copy, not just left the file. In both rows the window's own document stays empty and
        // unmodified.
        QCOMPARE(recovery::claimOrphans(folder()).size(), size_t(kept ? 1 : 0));
    }

    void severalCopies_askedNewestFirst_oneRestored_restWait()
    {
        leaveCopy(
            folder(), QStringLiteral("/older.json"), files::writeProjectJson(issuesNamed({ QStringLiteral("a") })));
        QTest::qSleep(5); // distinct times
        leaveCopy(
            folder(), QStringLiteral("/newer.json"), files::writeProjectJson(issuesNamed({ QStringLiteral("b") })));
        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        // The answers are used in order. The first question is about the newer copy and puts it
        // off; the second, about the older one, restores it.
        p.answerCaption(QStringLiteral("나중에"));
        p.answerCaption(QStringLiteral("복구"));
        test::filesOf(w).offerRecovery();
        QCOMPARE(p.messages.size(), 2);
        QVERIFY(p.messages[0].spec.text.contains(QStringLiteral("/newer.json")));
        QCOMPARE(test::documentOf(w).path(), std::optional<QString>(QStringLiteral("/older.json")));
        // The newer one, put off, is asked about again at the next start.
        const auto left = recovery::claimOrphans(folder());
        // Just the postponed copy can be claimed. The restored document's own copy belongs to a
        // live window and is not handed out.
        QCOMPARE(int(left.size()), 1);
    }

    // Started with another file while a copy is restored: the question
    // before that file replaces the restored document says which one it is.
    void startedWithAnotherFile_questionNamesTheRestoredDocument_data()
    {
        QTest::addColumn<std::optional<QString>>("original");
        QTest::addColumn<QString>("named");
        QTest::newRow("a file's copy") << std::optional<QString>(QStringLiteral("/plans/A.json"))
                                       << QStringLiteral("/plans/A.json");
        QTest::newRow("a new document's copy") << std::optional<QString>() << QStringLiteral("(새 문서)");
    }
    void startedWithAnotherFile_questionNamesTheRestoredDocument()
    {
        QFETCH(std::optional<QString>, original);
        QFETCH(QString, named);
        leaveCopy(folder(), original, files::writeProjectJson(issuesNamed({ QStringLiteral("복구된 이슈") })));
        const QString other = file(QStringLiteral("B.json"));
        QVERIFY(writeFile(other, "[]"));
        // This test goes through start_up(), which is not given a folder as enableRecovery() is.
        // The variable leads the default folder to the place where leaveCopy() has put the copy.
        qputenv("XDG_STATE_HOME", m_dir->filePath(QStringLiteral("state")).toUtf8());
        test::ScriptedPrompter p;
        MainWindow w;
        p.answerCaption(QStringLiteral("복구"));
        // Answers the question about the unsaved restored document. Cancelling keeps that
        // document, so the checks at the end find the restored issue and not the empty B.json.
        p.answerCaption(QStringLiteral("취소"));
        // The first argument is the program's own name, as in argv; the file to open is the
        // second.
        w.start_up({ QStringLiteral("tolvane"), other });
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(p.messages.size(), 2);
        const MessageSpec& box = p.messages[1].spec;
        QCOMPARE(box.text, QStringLiteral("저장되지 않은 변경사항이 있습니다. 저장할까요?"));
        QCOMPARE(box.informative, QStringLiteral("문서: ") + named);
        // The refused file must not leave its path behind: a later Save would otherwise write the
        // restored issues into B.json.
        QCOMPARE(test::documentOf(w).path(), original);
        QCOMPARE(namesOf(test::documentOf(w).issues()), QStringList { QStringLiteral("복구된 이슈") });
    }

    // What is typed into the form is in the copy (also when the document has
    // no unsaved changes of its own) and back in the form after a restore:
    // a new issue's fields, or an edit of an issue in edit mode on it.
    void formDraft_keptInCopy_backInTheFormAfterARestore_data()
    {
        // The state of the document while the form is being typed in: "new" was never saved,
        // "saved" has no changes, "changed" was saved and then given one more issue, "password"
        // was saved encrypted.
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("edit");
        QTest::newRow("new issue, new document") << QStringLiteral("new") << false;
        QTest::newRow("new issue, unsaved changes") << QStringLiteral("changed") << false;
        QTest::newRow("new issue, saved document") << QStringLiteral("saved") << false;
        QTest::newRow("edit, saved document") << QStringLiteral("saved") << true;
        QTest::newRow("edit, unsaved changes") << QStringLiteral("changed") << true;
        QTest::newRow("edit, password document") << QStringLiteral("password") << true;
    }
    void formDraft_keptInCopy_backInTheFormAfterARestore()
    {
        QFETCH(QString, document);
        QFETCH(bool, edit);
        const QString original = file(QStringLiteral("plan.json"));
        const Document issues = issuesNamed({ QStringLiteral("하나"), QStringLiteral("둘"), QStringLiteral("셋") });
        const bool hasFile = document != QLatin1String("new");
        const bool changed = document == QLatin1String("changed");
        const QString name = QStringLiteral("쓰던 이름");
        // Two lines, so that the line break in a description is tested on its way through the copy
        // and back into the text box.
        const QString desc = QStringLiteral("쓰던 설명\n둘째 줄");
        const QString typedLink = QStringLiteral("https://example.org/typed");
        {
            test::ScriptedPrompter p;
            MainWindow w;
            test::WindowDriver ui(w);
            test::filesOf(w).enableRecovery(folder());
            if (hasFile) {
                // Puts the three issues into the window directly; Save As below then makes them a
                // saved document with a path.
                test::load(w, issues);
                if (document == QLatin1String("password")) {
                    ui.checkBox("chk_secret")->setChecked(true);
                    // Save As asks for the password because the box is ticked. From then on the
                    // window has what it needs to encrypt the copies.
                    p.passwordAnswers.enqueue(QStringLiteral("pw"));
                }
                p.fileAnswers.enqueue(original);
                test::trigger(w, "act_save_as");
                QVERIFY(!test::documentOf(w).isModified());
                if (changed)
                    addThroughForm(w, QStringLiteral("넷"));
            }
            if (edit) {
                // Index 1 is the issue "둘". It is in the middle of the list, so a restore that
                // fell back to the first or last issue would be noticed.
                QVERIFY(ui.table()->makeIssueCurrent(1));
                ui.click("bt_edit_selected");
                QVERIFY(test::editingOf(w).isEditing());
            } else {
                ui.trigger("act_toggle_form");
            }
            ui.lineEdit("name_edit")->setText(name);
            ui.textEdit("desc_edit")->setPlainText(desc);
            ui.lineEdit("link_in")->setText(typedLink);
            // The first wait ends a write already under way, the QTRY_VERIFY lets the pending one
            // start through the event loop, and the second wait ends that. After this the copy
            // holds the last text typed.
            test::filesOf(w).recovery()->wait();
            QTRY_VERIFY(!test::filesOf(w).recovery()->due());
            test::filesOf(w).recovery()->wait();
            QVERIFY(QFileInfo::exists(test::filesOf(w).recovery()->path()));
            // A password document's draft is sealed with it.
            QCOMPARE(readFile(test::filesOf(w).recovery()->path()).contains(name.toUtf8()),
                document != QLatin1String("password"));
            // Killed here: the window is gone without closing, its copy stays.
        }
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::filesOf(w).enableRecovery(folder());
        p.answerCaption(QStringLiteral("복구"));
        if (document == QLatin1String("password"))
            p.passwordAnswers.enqueue(QStringLiteral("pw"));
        test::filesOf(w).offerRecovery();
        // The restore question is the one box. A draft put back into the form must not raise the
        // question about unsaved typing.
        QCOMPARE(p.messages.size(), 1);
        QVERIFY(ui.form()->isVisibleTo(&w));
        QCOMPARE(ui.lineEdit("name_edit")->text(), name);
        QCOMPARE(ui.textEdit("desc_edit")->toPlainText(), desc);
        QCOMPARE(ui.lineEdit("link_in")->text(), typedLink);
        QCOMPARE(test::editingOf(w).isEditing(), edit);
        if (edit) {
            // Editing issue 2 again, which the table shows current.
            QCOMPARE(test::editingOf(w)._get_issue_index_from_row(ui.table()->currentRow()), std::optional<int>(1));
            QVERIFY(ui.label("edit_target")->text().contains(QStringLiteral("둘")));
        }
        // Only the changes the document had make it unsaved.
        QCOMPARE(test::documentOf(w).isModified(), changed);
        QCOMPARE(test::documentOf(w).path(), hasFile ? std::optional<QString>(original) : std::nullopt);
        // Still a draft: Escape asks before throwing it away.
        QVERIFY(test::formOf(w).hasChanges());
        // The restoring window's own copy holds the draft in turn.
        test::filesOf(w).recovery()->wait();
        QVERIFY(QFileInfo::exists(test::filesOf(w).recovery()->path()));
    }

    // A copy holds no draft while the form holds nothing typed, and goes
    // once the typing is given up.
    void formDraft_givenUp_copyGoes()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::filesOf(w).enableRecovery(folder());
        const QString copy = test::filesOf(w).recovery()->path();
        ui.trigger("act_toggle_form");
        test::filesOf(w).recovery()->wait();
        // Opening the empty form is not a change and must not schedule a write.
        QVERIFY(!test::filesOf(w).recovery()->due());
        QVERIFY(!QFileInfo::exists(copy));
        ui.lineEdit("name_edit")->setText(QStringLiteral("쓰던 이름"));
        QTRY_VERIFY(QFileInfo::exists(copy));
        // Closing the form with text in it asks first. The answer gives the typing up, and with an
        // unmodified document nothing is left that a copy would be needed for.
        p.answerCaption(QStringLiteral("버리기"));
        ui.trigger("act_toggle_form");
        QVERIFY(ui.form()->isHidden());
        QTRY_VERIFY(!test::filesOf(w).recovery()->due());
        test::filesOf(w).recovery()->wait();
        QVERIFY(!QFileInfo::exists(copy));
    }

    void damagedCopy_reportedLikeDamagedFile_andSetAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Whether the restore question comes before the error. Without a readable header there is
        // no document to ask about, so a copy that cannot be decoded is reported at once.
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("reason");
        recovery::Header h;
        h.saved = QDateTime::currentDateTimeUtc();
        QTest::newRow("unreadable copy") << QByteArray("garbage") << false
                                         << QStringLiteral("Not a complete recovery copy");
        // encode() wraps the broken text correctly, so the copy itself passes its checks. The
        // fault shows only when the document is made from it, after the user has answered "복구".
        QTest::newRow("document not JSON")
            << recovery::encode(h, "{\"issues\": [") << true << QStringLiteral("JSON 형식 오류로 불러오지 못했습니다.");
        QTest::newRow("document of the wrong shape")
            << recovery::encode(h, "3") << true << QStringLiteral("파일 구조가 예상한 형식과 다릅니다.");
    }
    void damagedCopy_reportedLikeDamagedFile_andSetAside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asked);
        QFETCH(QString, reason);
        QDir().mkpath(folder());
        const QString copy = QDir(folder()).filePath(QStringLiteral("9-dead.recovery"));
        QVERIFY(writeFile(copy, bytes));
        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        p.answerCaption(QStringLiteral("복구"));
        test::filesOf(w).offerRecovery();
        QCOMPARE(p.messages.size(), asked ? 2 : 1);
        const MessageSpec& box = p.lastMessage().spec;
        QCOMPARE(box.title, QStringLiteral("Open 실패"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.informative.startsWith(QStringLiteral("이유: ") + reason), qPrintable(box.informative));
        QVERIFY(box.informative.contains(copy));
        QVERIFY(box.detailed.contains(copy + QStringLiteral(".damaged")));
        QVERIFY(test::documentOf(w).issues().empty() && !test::documentOf(w).isModified());
        // Kept aside, never deleted, and not offered again.
        QCOMPARE(readFile(copy + QStringLiteral(".damaged")), bytes);
        QVERIFY(recovery::claimOrphans(folder()).empty());
    }

    // A restore makes its document on a worker, as Open does: one that runs
    // long shows a progress window (the document being made, from the
    // start) that can cancel it; the password and a damaged copy go as ever.
    void slowRestore_showsProgress_data()
    {
        QTest::addColumn<QString>("copy"); // plain, password or damaged
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<std::optional<QString>>("password");
        QTest::addColumn<QString>("outcome"); // restored, kept or set aside
        // As a queued answer it means that the password prompt is cancelled. The plain and damaged
        // rows carry it too, but no prompt comes up there.
        const std::optional<QString> none;
        QTest::newRow("restored") << QStringLiteral("plain") << false << none << QStringLiteral("restored");
        QTest::newRow("cancelled") << QStringLiteral("plain") << true << none << QStringLiteral("kept");
        QTest::newRow("password") << QStringLiteral("password") << false << std::optional<QString>(QStringLiteral("pw"))
                                  << QStringLiteral("restored");
        QTest::newRow("password given up") << QStringLiteral("password") << false << none << QStringLiteral("kept");
        QTest::newRow("damaged") << QStringLiteral("damaged") << false << none << QStringLiteral("set aside");
    }
    void slowRestore_showsProgress()
    {
        QFETCH(QString, copy);
        QFETCH(bool, cancel);
        QFETCH(std::optional<QString>, password);
        QFETCH(QString, outcome);
        const Document kept = issuesNamed({ QStringLiteral("하나"), QStringLiteral("둘") });
        const QByteArray json = files::writeProjectJson(kept);
        crypto::SessionKey key(QStringLiteral("pw"));
        // The damaged payload is JSON cut off in the middle. The copy around it is complete, so
        // the failure comes from the worker that makes the document.
        const QByteArray payload = copy == QLatin1String("password") ? key.encrypt(json)
            : copy == QLatin1String("damaged")                       ? QByteArray("{\"issues\": [")
                                                                     : json;
        leaveCopy(folder(), file(QStringLiteral("plan.json")), payload, copy == QLatin1String("password"));
        // The folder holds one copy at this point, and value(0) is its name. The path is kept to
        // check later whether the copy was removed, left alone or renamed.
        const QString left = QDir(folder()).filePath(filesIn(folder()).filter(QStringLiteral(".recovery")).value(0));

        PasswordWatchingPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        const Document mine = issuesNamed({ QStringLiteral("내 것") });
        // Gives the window a saved document of its own, so that a restore which does not go
        // through can be shown to have changed neither issues, path nor modified state.
        test::load(w, mine, file(QStringLiteral("mine.json")));
        // The worker waits until the progress window has shown (a few seconds at most).
        struct Gate {
            std::atomic<bool> open { false };
        };
        // Shared, because the hook is stored globally and a worker may still be inside it after
        // the test has gone past its locals. The hook keeps its own reference.
        auto gate = std::make_shared<Gate>();
        openRunnerHooks().showProgressAfterMs = 0;
        // Holds the worker until the gate opens, so a document this small still counts as slow.
        // The 5 s limit keeps a test without a progress window from hanging.
        openRunnerHooks().afterPiece = [gate](qint64, qint64) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!gate->open && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        bool runningInside = false;
        p.onProgress = [&](const test::RecordedProgress& shown) {
            // Notes that the open was reported as running while the window was up; after
            // offerRecovery() the same call must say false.
            runningInside = runningInside || openRunning();
            // When cancelling, the gate stays closed. The restore is then ended by the cancel and
            // not because the worker got to its end first.
            if (cancel)
                shown.cancel();
            else
                gate->open = true;
        };
        p.answerCaption(QStringLiteral("복구"));
        p.passwordAnswers << password;
        test::filesOf(w).offerRecovery();
        // Releases a worker that is still held after a cancel, so it need not sit out its 5 s.
        gate->open = true;

        QVERIFY(runningInside);
        QVERIFY(!openRunning());
        QVERIFY(!p.progressWindows.isEmpty());
        for (const auto& shown : p.progressWindows) {
            QVERIFY(shown->closed);
            QCOMPARE(shown->spec.title, QStringLiteral("파일 여는 중"));
            QCOMPARE(shown->spec.text, QStringLiteral("plan.json 파일을 여는 중입니다."));
            QCOMPARE(shown->spec.cancelText, QStringLiteral("열기 취소"));
            for (int i = 0; i < shown->stages.size(); ++i) {
                QCOMPARE(shown->stages[i], QStringLiteral("문서를 만드는 중…"));
                QCOMPARE(shown->total[i], qint64(0)); // a busy bar: nothing is read
            }
        }
        // In the password rows exactly one prompt is expected, on the window's thread and with no
        // progress window open. In the other rows the vector has to be empty.
        QCOMPARE(p.clearOfProgress, QVector<bool>(copy == QLatin1String("password") ? 1 : 0, true));

        if (outcome == QLatin1String("restored")) {
            QCOMPARE(p.messages.size(), 1);
            QCOMPARE(test::documentOf(w).issues(), kept);
            QVERIFY(test::documentOf(w).isModified());
            QCOMPARE(test::documentOf(w).path(), std::optional<QString>(file(QStringLiteral("plan.json"))));
            QCOMPARE(test::documentOf(w).encryptsOnSave(), copy == QLatin1String("password"));
            QTRY_VERIFY(!QFileInfo::exists(left)); // the document's own copy took its place
            return;
        }
        // Nothing changed in the window.
        QCOMPARE(test::documentOf(w).issues(), mine);
        QVERIFY(!test::documentOf(w).isModified());
        QCOMPARE(test::documentOf(w).path(), std::optional<QString>(file(QStringLiteral("mine.json"))));
        if (outcome == QLatin1String("kept")) {
            QCOMPARE(p.messages.size(), 1); // the question only: no box
            // Only a cancel in the progress window is confirmed in the status bar; giving up at
            // the password prompt leaves it empty.
            QCOMPARE(
                w.statusBar()->currentMessage(), cancel ? QStringLiteral("열기를 취소했습니다: plan.json") : QString());
            // The payload is the last part of a copy, so its final bytes are compared with what
            // was left there. The untouched copy can then be offered again.
            QCOMPARE(readFile(left).right(payload.size()), payload);
            QCOMPARE(recovery::claimOrphans(folder()).size(), size_t(1));
        } else {
            QCOMPARE(p.messages.size(), 2);
            QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Open 실패"));
            QVERIFY(!QFileInfo::exists(left));
            QVERIFY(QFileInfo::exists(left + QStringLiteral(".damaged")));
            QVERIFY(recovery::claimOrphans(folder()).empty());
        }
    }

    // ------------------------------------------------------------ password documents

    void passwordDocument_withoutItsPassword_noCopy_saidOnce()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::filesOf(w).enableRecovery(folder());
        // Marks the document as one to encrypt although no password was ever given. There is
        // nothing to encrypt a copy with, and writing plain text would expose what the user wants
        // sealed.
        ui.checkBox("chk_secret")->setChecked(true);
        edit(w, { QStringLiteral("비밀") });
        test::filesOf(w).recovery()->flush();
        QVERIFY(filesIn(folder()).filter(QStringLiteral(".recovery")).isEmpty());
        const QString note = w.statusBar()->currentMessage();
        QVERIFY(!note.isEmpty());
        // Cleared so that a second note would be visible: the next edit fails in the same way and
        // has to leave the status bar empty.
        w.statusBar()->clearMessage();
        edit(w, { QStringLiteral("비밀"), QStringLiteral("더") });
        test::filesOf(w).recovery()->flush();
        QCOMPARE(w.statusBar()->currentMessage(), QString());
    }

    void plaintextCopy_goesWhenTheBoxIsTicked()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::filesOf(w).enableRecovery(folder());
        edit(w, { QStringLiteral("비밀") });
        QVERIFY(test::filesOf(w).recovery()->flush());
        QVERIFY(QFileInfo::exists(test::filesOf(w).recovery()->path()));
        // No issue changes here. Ticking the box must by itself make the copy due again, because
        // the one on disk still holds the text unencrypted.
        ui.checkBox("chk_secret")->setChecked(true);
        QTRY_VERIFY(!test::filesOf(w).recovery()->due());
        test::filesOf(w).recovery()->wait();
        QVERIFY(!QFileInfo::exists(test::filesOf(w).recovery()->path()));
    }

    void passwordDocument_copyEncrypted_restoredWithThePassword()
    {
        const QString original = file(QStringLiteral("secret.json"));
        const Document secret = issuesNamed({ QStringLiteral("은밀한이름") });
        {
            test::ScriptedPrompter p;
            MainWindow w;
            test::WindowDriver ui(w);
            test::filesOf(w).enableRecovery(folder());
            ui.checkBox("chk_secret")->setChecked(true);
            p.fileAnswers.enqueue(original);
            // Typed with blanks around it, while the copy is later opened with "pw": the blanks
            // are not part of the password.
            p.passwordAnswers.enqueue(QStringLiteral(" pw "));
            // The document is saved without issues first, as the Save is what makes the password
            // known. The secret name is added only afterwards, so it can be on disk nowhere but in
            // the copy.
            edit(w, {});
            test::trigger(w, "act_save");
            QVERIFY(!test::documentOf(w).isModified());
            edit(w, { QStringLiteral("은밀한이름") });
            QVERIFY(test::filesOf(w).recovery()->flush());
            recovery::Header h;
            QByteArray payload;
            QVERIFY(readCopy(test::filesOf(w).recovery()->path(), &h, &payload));
            QVERIFY(h.encrypted);
            QVERIFY(payload.startsWith("ENCv1:"));
            // Searches the whole file, header included, and not just the payload.
            QVERIFY(!readFile(test::filesOf(w).recovery()->path()).contains(QStringLiteral("은밀한이름").toUtf8()));
            QCOMPARE(
                files::readProjectJson(crypto::decrypt_b64_to_text(QString::fromLatin1(payload), QStringLiteral("pw"))),
                secret);
        }
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::filesOf(w).enableRecovery(folder());
        p.answerCaption(QStringLiteral("복구"));
        // The wrong password leads to a second prompt. It must not be taken for damage, which
        // would set a good copy aside.
        p.passwordAnswers << QStringLiteral("wrong") << QStringLiteral("pw");
        test::filesOf(w).offerRecovery();
        QCOMPARE(p.passwordPrompts.size(), 2);
        QCOMPARE(p.passwordPrompts[0].title, QStringLiteral("암호 입력"));
        QCOMPARE(test::documentOf(w).issues(), secret);
        QVERIFY(test::documentOf(w).isModified());
        QVERIFY(ui.checkBox("chk_secret")->isChecked());
        // Its own copy is encrypted again, under the password given.
        recovery::Header h;
        QByteArray payload;
        // readCopy() is false until the writer has put the new copy in place, so this polls for
        // it. The check that follows opens it with the same password.
        QTRY_VERIFY(readCopy(test::filesOf(w).recovery()->path(), &h, &payload));
        QCOMPARE(
            files::readProjectJson(crypto::decrypt_b64_to_text(QString::fromLatin1(payload), QStringLiteral("pw"))),
            secret);
    }

    void passwordNotGiven_copyKeptForLater()
    {
        crypto::SessionKey key(QStringLiteral("pw"));
        leaveCopy(
            folder(), std::nullopt, key.encrypt(files::writeProjectJson(issuesNamed({ QStringLiteral("a") }))), true);
        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        p.answerCaption(QStringLiteral("복구"));
        // No password is queued, so the prompter returns none. Not knowing the password is no
        // reason to drop the copy: it has to be claimable afterwards.
        test::filesOf(w).offerRecovery(); // the password prompt is cancelled
        QCOMPARE(p.passwordPrompts.size(), 1);
        QVERIFY(test::documentOf(w).issues().empty() && !test::documentOf(w).isModified());
        QCOMPARE(recovery::claimOrphans(folder()).size(), size_t(1));
    }

    void newDocument_forgetsTheKey()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::filesOf(w).enableRecovery(folder());
        ui.checkBox("chk_secret")->setChecked(true);
        p.fileAnswers.enqueue(file(QStringLiteral("s.json")));
        p.passwordAnswers.enqueue(QStringLiteral("pw"));
        test::trigger(w, "act_save");
        // The Save has taken the password, and the key made from it is kept for later copies.
        QVERIFY(test::filesOf(w).holdsRecoveryKey());
        test::trigger(w, "act_new");
        // The old password belongs to the old document. Copies of the new one must not be sealed
        // with it, as the user would not expect to need it.
        QVERIFY(!test::filesOf(w).holdsRecoveryKey());
        // The box stays ticked while the key is gone, which is again a password document without a
        // password. That is why the edit below leaves no copy.
        QVERIFY(ui.checkBox("chk_secret")->isChecked());
        edit(w, { QStringLiteral("새것") });
        test::filesOf(w).recovery()->flush();
        QVERIFY(filesIn(folder()).filter(QStringLiteral(".recovery")).isEmpty());
    }

    void restoredCopy_mergesThreeWay_data()
    {
        QTest::addColumn<bool>("killedAfterMerge"); // the copy holds a merge of B's first change
        QTest::newRow("killed with an unsaved issue") << false;
        QTest::newRow("killed after a merge, before its Save") << true;
    }
    // A copy keeps what its file held, so that the merge after a restore is
    // three-way: B's change and B's removal stay, nothing comes back, nothing twice.
    void restoredCopy_mergesThreeWay()
    {
        QFETCH(bool, killedAfterMerge);
        const QString original = file(QStringLiteral("plan.json"));
        const QStringList seed { QStringLiteral("X0"), QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("X3"),
            QStringLiteral("X4") };
        // What the other side, B, has in the file. It is changed and written again in steps while
        // the window holds its own state.
        Document theirs = issuesNamed(seed);
        QVERIFY(writeFile(original, files::encodeProject(theirs)));
        const json::Value changedX1 = doc::makeIssue(QStringLiteral("X1"), QStringLiteral("B가 고침"), {});
        {
            test::ScriptedPrompter p;
            MainWindow w;
            test::filesOf(w).enableRecovery(folder());
            p.fileAnswers.enqueue(original);
            test::trigger(w, "act_open");
            addThroughForm(w, QStringLiteral("mine"));
            if (killedAfterMerge) {
                theirs[1] = changedX1;
                QVERIFY(writeFile(original, files::encodeProject(theirs)));
                // Brings B's change of X1 into the window without saving. The copy then has to
                // remember the file as it was at this merge, not as it was first opened.
                QVERIFY(test::filesOf(w).disk()->merge());
            }
            QVERIFY(test::filesOf(w).recovery()->flush());
            w.close(); // the copy stays, as after a kill
        }
        theirs[1] = changedX1;
        // Index 3 is X3, so the file now holds X0, the changed X1, X2 and X4. The copy still
        // contains X3, and just the remembered base shows that B removed it and the user did not
        // add it.
        theirs.erase(theirs.begin() + 3);
        QVERIFY(writeFile(original, files::encodeProject(theirs)));

        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        p.answerCaption(QStringLiteral("복구"));
        test::filesOf(w).offerRecovery();
        QVERIFY(test::documentOf(w).isModified());
        // Drops the restore question from the record, so the indices below count from the Save.
        p.clear();
        p.answerCaption(QStringLiteral("병합"));
        test::trigger(w, "act_save");
        // value() gives a default entry when fewer boxes came up, so the comparison fails cleanly
        // instead of reading past the end.
        QCOMPARE(p.messages.value(0).spec.title, QStringLiteral("파일이 바뀌었습니다"));
        QCOMPARE(p.messages.value(1).spec.title, QStringLiteral("Save")); // no conflicts listed
        // The file as B left it plus the user's issue at the end: X0, X1, X2, X4, mine. A two-way
        // merge would bring X3 back or report a conflict on X1.
        Document expected = theirs;
        expected.push_back(doc::makeIssue(QStringLiteral("mine"), QString(), {}));
        const Document onDisk = files::readProjectText(readFile(original));
        QCOMPARE(namesOf(onDisk), namesOf(expected));
        QCOMPARE(onDisk[1], changedX1);
    }

    // Killed right after Save put the file in place and before the copy
    // went: the file holds every change of the copy, so it is not offered.
    void copyOfACompletedSave_isNotOffered_data()
    {
        QTest::addColumn<bool>("savedAll");
        QTest::newRow("the file holds the copy's changes") << true;
        QTest::newRow("a change after the Save is only in the copy") << false;
    }
    void copyOfACompletedSave_isNotOffered()
    {
        QFETCH(bool, savedAll);
        const QString original = file(QStringLiteral("plan.json"));
        QVERIFY(writeFile(original, files::encodeProject(issuesNamed({ QStringLiteral("X0") }))));
        QString copy;
        QByteArray copyBytes;
        {
            test::ScriptedPrompter p;
            MainWindow w;
            test::filesOf(w).enableRecovery(folder());
            p.fileAnswers.enqueue(original);
            test::trigger(w, "act_open");
            addThroughForm(w, QStringLiteral("mine"));
            QVERIFY(test::filesOf(w).recovery()->flush());
            copy = test::filesOf(w).recovery()->path();
            // The bytes are kept because the Save below deletes the copy. Writing them back later
            // recreates the moment between the two steps.
            copyBytes = readFile(copy);
            test::trigger(w, "act_save");
            test::filesOf(w).recovery()->wait();
            QVERIFY(!QFileInfo::exists(copy));
            if (!savedAll)
                addThroughForm(w, QStringLiteral("after"));
            w.close();
        }
        if (savedAll) // the copy as the kill left it
            QVERIFY(writeFile(copy, copyBytes));
        // Both rows start with one copy that can be claimed. claimOrphans() does not compare it
        // with the project file; that decision is made in offerRecovery().
        QCOMPARE(recovery::claimOrphans(folder()).size(), size_t(1));

        test::ScriptedPrompter p;
        MainWindow w;
        test::filesOf(w).enableRecovery(folder());
        p.answerCaption(QStringLiteral("나중에"));
        test::filesOf(w).offerRecovery();
        QCOMPARE(p.messages.size(), savedAll ? 0 : 1);
        // A copy whose changes are in the file is not just passed over in silence but gone
        // afterwards. The one that holds more than the file was put off and stays.
        QCOMPARE(recovery::claimOrphans(folder()).size(), size_t(savedAll ? 0 : 1));
    }
};

// Creates the application object the windows need and runs the private slots above. The class is
// declared in a source file, so its generated moc code has to be included below.
QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
