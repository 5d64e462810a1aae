// The conflict copies a sync tool leaves beside the open document: the bar
// that names them (an alert to a screen reader, named by its message), merging them as
// one step to undo, seeing what they hold, leaving them, the password of an
// encrypted copy, and the trash offered once a Save holds all they had.
// A sync conflict is made as Syncthing makes it: the file as this machine
// saved it is renamed to the conflict copy, and the other machine's version
// is moved into its place.
#include "core/files/conflict_copies.h"
#include "core/files/project_io.h"
#include "gui/files/conflict_copies_controller.h"
#include "gui/files/notice_bar.h"
#include "gui/i18n/i18n.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace tolvane;

namespace {

const QString kCopy1 = QStringLiteral("doc.sync-conflict-20261230-101500-AAAAAAA.json");
const QString kCopy2 = QStringLiteral("doc.sync-conflict-20261231-231502-IFDDC7W.json");

Document named(const QString& words)
{
    Document out;
    for (const QString& n : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(doc::makeIssue(n, QString(), {}));
    return out;
}

QString namesOf(const Document& issues)
{
    QStringList out;
    for (const json::Value& v : issues)
        out << doc::issueName(v);
    return out.join(QLatin1Char(' '));
}

QByteArray bytesOf(const QString& words, const QString& password = QString())
{
    return password.isEmpty() ? files::encodeProject(named(words)) : files::encodeProject(named(words), password);
}

// Another program's version of the named issues: one this window saved is
// the very record it saved (its stamps included).
QByteArray versionOf(const QString& words, const Document& saved)
{
    Document out = named(words);
    for (json::Value& issue : out)
        for (const json::Value& s : saved)
            if (doc::issueName(s) == doc::issueName(issue))
                issue = s;
    return files::encodeProject(out);
}

} // namespace

class TestConflictCopiesBar : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    QString at(const QString& name) const { return m_dir->filePath(name); }

    void openFile(test::WindowFixture& f, const QByteArray& bytes, const QString& password = QString())
    {
        QVERIFY(test::writeFile(m_path, bytes));
        f.prompter.fileAnswers.enqueue(m_path);
        if (!password.isEmpty())
            f.prompter.passwordAnswers.enqueue(password);
        f.ui.trigger("act_open");
        QVERIFY(f.document().path().has_value());
        f.prompter.clear();
    }

    // As Syncthing keeps a conflict: the file as it is goes to the copy,
    // the other machine's version takes its place.
    void syncConflict(const QString& copyName, const QByteArray& other)
    {
        QVERIFY(::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(at(copyName)).constData()) == 0);
        const QString temp = at(QStringLiteral(".syncthing.doc.json.tmp"));
        QVERIFY(test::writeFile(temp, other));
        QVERIFY(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()) == 0);
    }

    void addIssue(test::WindowFixture& f, const QString& name)
    {
        if (!f.ui.form()->isVisibleTo(&f.window))
            f.ui.trigger("act_toggle_form");
        f.ui.lineEdit("name_edit")->setText(name);
        f.ui.click("bt_new");
    }

    NoticeBar* bar(test::WindowFixture& f) { return f.ui.widget<NoticeBar>("conflict_copies_bar"); }
    QStringList trashed()
    {
        return QDir(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files"))
            .entryList(QDir::Files);
    }

private slots:
    void init()
    {
        i18n::resetState();
        // Under the home folder, so that the trash is the home's.
        QDir().mkpath(QDir::homePath());
        m_dir = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/docs-XXXXXX"));
        m_path = at(QStringLiteral("doc.json"));
        // No data folder yet, as in a new account: the trash is made there all the same.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).removeRecursively();
    }

    // Copies already there at Open: the bar says how many, from when and
    // which devices, and is an alert named by its message.
    void open_barNamesTheCopies_data()
    {
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("Syncthing, two devices")
            << QStringList { kCopy2, kCopy1 }
            << QStringList { QStringLiteral("충돌 사본 2개"), QStringLiteral("2026-12-30 10:15부터"),
                   QStringLiteral("AAAAAAA, IFDDC7W"), QStringLiteral("doc.json") };
        QTest::newRow("Nextcloud, no device")
            << QStringList { QStringLiteral("doc (conflicted copy 2026-12-31 231502).json") }
            << QStringList { QStringLiteral("충돌 사본 1개"), QStringLiteral("2026-12-31 23:15부터)") };
        QTest::newRow("Dropbox, a user") << QStringList {
            QStringLiteral("doc (Alice's conflicted copy 2026-12-31).json")
        } << QStringList { QStringLiteral("기기: Alice") };
    }
    void open_barNamesTheCopies()
    {
        QFETCH(QStringList, copies);
        QFETCH(QStringList, said);
        for (const QString& c : copies)
            QVERIFY(test::writeFile(at(c), bytesOf(QStringLiteral("a x"))));
        test::WindowFixture f;
        f.window.show();
        openFile(f, bytesOf(QStringLiteral("a")));
        QVERIFY(bar(f)->isVisible());
        const QString text = bar(f)->message();
        for (const QString& part : said)
            QVERIFY2(text.contains(part), qPrintable(text));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar(f));
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::AlertMessage);
        QCOMPARE(a->text(QAccessible::Name), text);
        QVERIFY(f.prompter.messages.isEmpty()); // the bar asks nothing
    }

    // The conflict comes while the document is open and clean: the window
    // follows the other machine's version, and the issue saved here is only
    // in the copy until 병합 brings it back, as one step to undo.
    void conflictWhileOpen_mergedAsOneStep()
    {
        test::WindowFixture f;
        openFile(f, bytesOf(QStringLiteral("a b")));
        addIssue(f, QStringLiteral("mine"));
        f.ui.trigger("act_save");
        QVERIFY(!f.document().isModified());
        QVERIFY(bar(f)->isHidden());
        syncConflict(kCopy2, bytesOf(QStringLiteral("a b theirs")));
        QVERIFY(test::writeFile(at(kCopy1), bytesOf(QStringLiteral("a older b"))));
        QTRY_COMPARE(namesOf(f.document().issues()), QStringLiteral("a b theirs"));
        QTRY_VERIFY(!bar(f)->isHidden());
        QVERIFY(bar(f)->message().contains(QStringLiteral("충돌 사본 2개")));
        f.prompter.clear();

        f.ui.click("bt_conflict_merge");
        // The copy of 12-30 first, then that of 12-31 (the file as it was here).
        QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a older b theirs mine"));
        QVERIFY(f.document().isModified());
        QVERIFY(bar(f)->isHidden());
        QVERIFY(f.prompter.messages.isEmpty());
        f.ui.trigger("act_undo");
        QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a b theirs"));
        QVERIFY(!f.document().isModified());
        QVERIFY(!bar(f)->isHidden()); // undone: the copies hold what the document lacks again
        f.ui.trigger("act_redo");
        QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a older b theirs mine"));
        QVERIFY(bar(f)->isHidden());
    }

    // After a Save that holds every issue of the merged copies, moving them
    // to the trash is offered; declined, they stay and the bar stays away.
    // A Save after the merge was undone offers nothing.
    void save_offersTheTrash_data()
    {
        QTest::addColumn<bool>("undoFirst");
        QTest::addColumn<int>("answer"); // 0 휴지통으로 옮기기, 1 그대로 두기
        QTest::newRow("moved") << false << 0;
        QTest::newRow("kept") << false << 1;
        QTest::newRow("merge undone: not offered") << true << 0;
    }
    void save_offersTheTrash()
    {
        QFETCH(bool, undoFirst);
        QFETCH(int, answer);
        test::WindowFixture f;
        QVERIFY(test::writeFile(at(kCopy1), bytesOf(QStringLiteral("a mine"))));
        openFile(f, bytesOf(QStringLiteral("a theirs")));
        f.ui.click("bt_conflict_merge");
        QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a theirs mine"));
        if (undoFirst)
            f.ui.trigger("act_undo");
        addIssue(f, QStringLiteral("more")); // and a change of its own
        f.prompter.clear();
        f.prompter.onMessage = [&f, answer](const MessageSpec& spec) {
            if (spec.text.contains(QStringLiteral("휴지통")))
                f.prompter.messageAnswers.enqueue(answer);
        };
        f.ui.trigger("act_save");
        QVERIFY(!f.document().isModified());
        QTest::qWait(400); // the offer waits for Save's own boxes
        const bool offered = std::any_of(f.prompter.messages.begin(), f.prompter.messages.end(),
            [](const test::RecordedMessage& m) { return m.spec.text.contains(QStringLiteral("휴지통")); });
        QCOMPARE(offered, !undoFirst);
        if (undoFirst) {
            QVERIFY(QFile::exists(at(kCopy1)));
            QVERIFY(!bar(f)->isHidden());
            return;
        }
        const test::RecordedMessage& offer = f.prompter.lastMessage();
        QVERIFY(offer.spec.informative.contains(kCopy1));
        QCOMPARE(QFile::exists(at(kCopy1)), answer != 0);
        QCOMPARE(trashed().contains(kCopy1), answer == 0);
        QVERIFY(!QFileInfo::exists(QStringLiteral("files"))); // never a trash of its own in the working folder
        QTest::qWait(400);
        QVERIFY(bar(f)->isHidden());
    }

    // The file as this window read it is renamed to a conflict copy while
    // the document has unsaved changes, and the other machine's version,
    // which lacks an issue of it, takes its place. Merging the file on disk
    // (from the bar, or from Save's question) keeps that issue: it was never
    // removed, only not synced yet. A version that merely replaced the file
    // (no copy of this window's file beside it) still removes what it removed.
    void diskMerge_afterTheFileWasMovedAside_keepsItsIssues_data()
    {
        QTest::addColumn<bool>("movedAside");
        QTest::addColumn<bool>("bySave");
        QTest::addColumn<QString>("merged");
        QTest::newRow("moved aside, the bar's 병합") << true << false << "a x mine theirs";
        QTest::newRow("moved aside, Save's 병합") << true << true << "a x mine theirs";
        QTest::newRow("replaced: x removed over there") << false << false << "a theirs mine";
    }
    void diskMerge_afterTheFileWasMovedAside_keepsItsIssues()
    {
        QFETCH(bool, movedAside);
        QFETCH(bool, bySave);
        QFETCH(QString, merged);
        test::WindowFixture f;
        openFile(f, bytesOf(QStringLiteral("a x")));
        addIssue(f, QStringLiteral("mine"));
        if (movedAside) {
            syncConflict(kCopy1, bytesOf(QStringLiteral("a theirs")));
        } else {
            const QString temp = at(QStringLiteral(".other.tmp"));
            QVERIFY(test::writeFile(temp, bytesOf(QStringLiteral("a theirs"))));
            QVERIFY(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()) == 0);
        }
        QTRY_VERIFY(!f.ui.widget<QWidget>("disk_change_bar")->isHidden());
        f.prompter.clear();
        if (bySave) {
            f.prompter.messageAnswers.enqueue(0); // 파일이 바뀌었습니다: 병합
            f.ui.trigger("act_save");
            QCOMPARE(namesOf(files::loadProject(test::readFile(m_path), {})->issues), merged);
        } else {
            f.ui.click("bt_disk_merge");
        }
        QCOMPARE(namesOf(f.document().issues()), merged);
    }

    // Another program renames its version over the file right after this
    // window's Saves, having looked at the file before them (a sync tool's
    // check, then its rename): when that version lacks an issue the Saves
    // added since the file was read, the version written here is kept beside
    // the file as a conflict copy, and its 병합 brings the issues back. A
    // version that holds what the Saves added, or lacks only what the file
    // held before, keeps none.
    void versionRenamedOverASave_keptWhenItLacksTheSavesIssues_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("kept");
        QTest::newRow("lacks what the Saves added") << "a theirs" << true;
        QTest::newRow("lacks what the first Save added") << "a more theirs" << true;
        QTest::newRow("holds what the Saves added") << "a mine more theirs" << false;
        QTest::newRow("lacks only what was there before") << "mine more theirs" << false;
    }
    void versionRenamedOverASave_keptWhenItLacksTheSavesIssues()
    {
        QFETCH(QString, other);
        QFETCH(bool, kept);
        test::WindowFixture f;
        openFile(f, bytesOf(QStringLiteral("a")));
        for (const QString& issue : { QStringLiteral("mine"), QStringLiteral("more") }) {
            addIssue(f, issue);
            f.ui.trigger("act_save");
        }
        QVERIFY(!f.document().isModified());
        const QString temp = at(QStringLiteral(".other.tmp"));
        QVERIFY(test::writeFile(temp, versionOf(other, f.document().issues())));
        QVERIFY(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()) == 0);
        QTRY_COMPARE(namesOf(f.document().issues()), other); // a clean document follows the file
        const std::vector<files::ConflictCopy> copies = files::findConflictCopies(m_path);
        QCOMPARE(copies.size(), size_t(kept ? 1 : 0));
        if (!kept) {
            QTest::qWait(300);
            QVERIFY(bar(f)->isHidden());
            return;
        }
        QCOMPARE(namesOf(files::loadProject(test::readFile(copies.front().path), {})->issues),
            QStringLiteral("a mine more"));
        QTRY_VERIFY(!bar(f)->isHidden());
        f.ui.click("bt_conflict_merge");
        QVERIFY(namesOf(f.document().issues()).contains(QStringLiteral("mine more")));
    }

    // 병합 on a copy that is the file as this window read it finds nothing
    // new, but the file there now lacks what the copy holds: the copy is not
    // offered for the trash until a Save has put its issues into the file.
    void copyOfTheFileAsRead_notTrashedUntilTheFileHoldsIt()
    {
        test::WindowFixture f;
        openFile(f, bytesOf(QStringLiteral("a x")));
        addIssue(f, QStringLiteral("mine"));
        syncConflict(kCopy1, bytesOf(QStringLiteral("a theirs")));
        QTRY_VERIFY(!bar(f)->isHidden());
        f.prompter.clear();
        f.prompter.onMessage = [&f](const MessageSpec& spec) {
            if (spec.text.contains(QStringLiteral("휴지통")))
                f.prompter.messageAnswers.enqueue(0);
        };
        f.ui.click("bt_conflict_merge");
        QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a x mine"));
        QTest::qWait(400); // where the offer would come
        const auto offers = [&f] {
            return std::count_if(f.prompter.messages.begin(), f.prompter.messages.end(),
                [](const test::RecordedMessage& m) { return m.spec.text.contains(QStringLiteral("휴지통")); });
        };
        QCOMPARE(offers(), 0);
        QVERIFY(QFile::exists(at(kCopy1)));

        f.prompter.messageAnswers.enqueue(0); // 파일이 바뀌었습니다: 병합
        f.ui.trigger("act_save");
        QVERIFY(namesOf(files::loadProject(test::readFile(m_path), {})->issues).contains(QStringLiteral("x")));
        QTRY_COMPARE(offers(), 1);
        QTRY_VERIFY(!QFile::exists(at(kCopy1)));
        QVERIFY(trashed().contains(kCopy1));
    }

    // 보기 lists what the copies hold that the document lacks; 무시 sends
    // the bar away until another copy comes.
    void viewAndIgnore()
    {
        test::WindowFixture f;
        QVERIFY(test::writeFile(at(kCopy1), bytesOf(QStringLiteral("a only1 b"))));
        openFile(f, bytesOf(QStringLiteral("a b")));
        f.ui.click("bt_conflict_view");
        QCOMPARE(f.prompter.messages.size(), 1);
        const MessageSpec& view = f.prompter.lastMessage().spec;
        QVERIFY2(view.text.contains(QStringLiteral("1건")), qPrintable(view.text));
        QVERIFY(view.informative.contains(kCopy1));
        QVERIFY(view.informative.contains(QStringLiteral("2. only1")));
        QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a b")); // looking changes nothing

        f.ui.click("bt_conflict_ignore");
        QVERIFY(bar(f)->isHidden());
        QVERIFY(test::writeFile(at(kCopy2), bytesOf(QStringLiteral("a b only2"))));
        QTRY_VERIFY(!bar(f)->isHidden());
        QVERIFY(bar(f)->message().contains(QStringLiteral("충돌 사본 1개")));
        f.ui.click("bt_conflict_merge");
        QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a b only2")); // the ignored one stays out
    }

    // Encrypted copies open with the document's password: the session's key
    // where it seals them, the password the session keeps where they are
    // sealed under it elsewhere, else one question for all copies sealed
    // under the same other password, asked again when the answer does not
    // open them.
    void encryptedCopies_data()
    {
        QTest::addColumn<int>("sealedUnder"); // 0: this window's own key, 1: its password anew, 2: another
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("merged");
        QTest::newRow("the session's key: nothing asked") << 0 << QStringList() << 0 << "a theirs one two";
        QTest::newRow("sealed elsewhere under the same password: nothing asked")
            << 1 << QStringList() << 0 << "a theirs one two";
        QTest::newRow("sealed under another password: asked once for both")
            << 2 << QStringList { QStringLiteral("다른 비밀") } << 1 << "a theirs one two";
        QTest::newRow("a wrong answer first: asked again")
            << 2 << QStringList { QStringLiteral("틀림"), QStringLiteral("다른 비밀") } << 2 << "a theirs one two";
        QTest::newRow("cancelled: nothing merged") << 2 << QStringList() << 1 << "a theirs";
    }
    void encryptedCopies()
    {
        QFETCH(int, sealedUnder);
        QFETCH(QStringList, answers);
        QFETCH(int, asked);
        QFETCH(QString, merged);
        const QString password = QStringLiteral("비밀");
        const QByteArray opened = bytesOf(QStringLiteral("a theirs"), password);
        test::WindowFixture f;
        openFile(f, opened, password);
        QVERIFY(f.document().sessionKey());
        const auto seal = [&](const QString& words) {
            Document issues = named(words);
            return sealedUnder == 0
                ? files::encodeProject(issues, *f.document().sessionKey())
                : files::encodeProject(issues, sealedUnder == 1 ? password : QStringLiteral("다른 비밀"));
        };
        QVERIFY(test::writeFile(at(kCopy1), seal(QStringLiteral("a one"))));
        QVERIFY(test::writeFile(at(kCopy2), seal(QStringLiteral("a two"))));
        QTRY_VERIFY(!bar(f)->isHidden());
        for (const QString& a : answers)
            f.prompter.passwordAnswers.enqueue(a);
        f.ui.click("bt_conflict_merge");
        QCOMPARE(f.prompter.passwordPrompts.size(), asked);
        for (const PasswordSpec& p : f.prompter.passwordPrompts)
            QVERIFY(p.hint.contains(kCopy1));
        QCOMPARE(namesOf(f.document().issues()), merged);
    }
};

QTEST_MAIN(TestConflictCopiesBar)
#include "tst_conflict_copies_bar.moc"
