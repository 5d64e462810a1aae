// Save never writes blind: whatever question or prompt stands between the
// user's Save and the write (the password, "덮어쓰기 확인", the question about
// a changed file), another program's version that arrives while it is open
// is asked about before anything is written, and nothing is written through
// a link or over what is not a regular file.
#include "core/files/crypto.h"
#include "core/files/project_io.h"
#include "gui/files/open_runner.h"
#include "gui/i18n/i18n.h"
#include "support/window_fixture.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace tolvane;

namespace {

const QString kPassword = QStringLiteral("비밀 하나");

Document named(const QStringList& names)
{
    Document out;
    for (const QString& n : names)
        out.push_back(doc::makeIssue(n, QString(), {}));
    return out;
}

QStringList namesOf(const Document& issues)
{
    QStringList out;
    for (const json::Value& v : issues)
        out << doc::issueName(v);
    return out;
}

// Another program's Save: a new file renamed over the old one.
void otherWrites(const QString& path, const QByteArray& bytes)
{
    const QString temp = path + QStringLiteral(".other");
    if (!test::writeFile(temp, bytes) || ::rename(QFile::encodeName(temp), QFile::encodeName(path)) != 0)
        qFatal("cannot replace %s", qPrintable(path));
}

// What the file holds, read with the password when it is sealed.
QStringList namesOnDisk(const QString& path)
{
    files::PasswordPrompt pw;
    pw.ask = [] { return std::optional<QString>(kPassword); };
    const std::optional<files::LoadedProject> p = files::loadProject(test::readFile(path), pw);
    return p ? namesOf(p->issues) : QStringList { QStringLiteral("<unreadable>") };
}

int countTitled(const test::ScriptedPrompter& p, const QString& title)
{
    int n = 0;
    for (const test::RecordedMessage& m : p.messages)
        n += m.spec.title == title;
    return n;
}

// The questions a change can arrive behind.
enum class Behind { Password, DropsMembers, ChangedQuestion };

// Which entry stands in the file's place when Save comes.
enum class Replaced { SymlinkToFile, SymlinkToFifo, DeviceNode, SymlinkToDevice };

} // namespace

Q_DECLARE_METATYPE(Behind)
Q_DECLARE_METATYPE(Replaced)

class TestSaveSafety : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    // Opens the file holding 가, 나 (sealed under kPassword when asked) and
    // adds 내 것, unsaved.
    void openAndAdd(test::WindowFixture& f, const QByteArray& bytes, bool sealed)
    {
        QVERIFY(test::writeFile(m_path, bytes));
        if (sealed)
            f.prompter.passwordAnswers.enqueue(kPassword);
        f.prompter.fileAnswers.enqueue(m_path);
        f.ui.trigger("act_open");
        QCOMPARE(f.document().size(), 2);
        if (!f.ui.form()->isVisibleTo(&f.window))
            f.ui.trigger("act_toggle_form");
        f.ui.lineEdit("name_edit")->setText(QStringLiteral("내 것"));
        f.ui.click("bt_new");
        QVERIFY(f.document().isModified());
        f.prompter.clear();
    }

private slots:
    void init()
    {
        i18n::resetState();
        m_path = m_dir.filePath(QStringLiteral("doc.json"));
        QFile::remove(m_path);
        QFile::remove(m_dir.filePath(QStringLiteral("elsewhere")));
        QFile::remove(m_dir.filePath(QStringLiteral("other.json")));
    }

    void changeBehindAQuestion_askedAgain_data()
    {
        QTest::addColumn<Behind>("behind");
        QTest::newRow("behind the password prompt") << Behind::Password;
        QTest::newRow("behind 덮어쓰기 확인") << Behind::DropsMembers;
        QTest::newRow("behind the changed-file question, answered 덮어쓰기") << Behind::ChangedQuestion;
    }
    // Another window saves while this window's Save waits for an answer: the
    // answer does not write over it. The question about the changed file
    // comes (again), and its merge keeps both sides' issues.
    void changeBehindAQuestion_askedAgain()
    {
        QFETCH(Behind, behind);
        const bool sealed = behind == Behind::Password;
        const Document seed = named({ QStringLiteral("가"), QStringLiteral("나") });
        QByteArray bytes = files::encodeProject(seed);
        if (behind == Behind::DropsMembers)
            bytes = R"({"settings":{"x":1},"issues":[{"name":"가","desc":"","links":[]},)"
                    R"({"name":"나","desc":"","links":[]}]})";
        test::WindowFixture f;
        if (sealed) {
            // Sealed under the key that opens it, as another window of the same document seals it.
            crypto::SessionKey key(kPassword);
            key.derive();
            bytes = files::encodeProject(seed, key);
        }
        openAndAdd(f, bytes, sealed);

        // The other side adds 그쪽 (and, for the last row, 가 고침 first,
        // which the question is then about).
        Document theirs = seed;
        if (behind == Behind::ChangedQuestion) {
            theirs[0] = doc::makeIssue(QStringLiteral("가 고침"), QString(), {});
            otherWrites(m_path, files::encodeProject(theirs));
        }
        theirs.push_back(doc::makeIssue(QStringLiteral("그쪽"), QString(), {}));
        std::shared_ptr<crypto::SessionKey> theirKey = f.document().sessionKey();
        const QByteArray theirBytes = sealed ? files::encodeProject(theirs, *theirKey) : files::encodeProject(theirs);
        bool arrived = false;
        const auto arrive = [&] {
            if (!arrived)
                otherWrites(m_path, theirBytes);
            arrived = true;
        };
        const QString changed = QStringLiteral("파일이 바뀌었습니다");
        switch (behind) {
        case Behind::Password:
            f.prompter.onPassword = [&](const PasswordSpec&) { arrive(); };
            f.prompter.passwordAnswers.enqueue(kPassword);
            f.prompter.answerCaption(QStringLiteral("병합"));
            break;
        case Behind::DropsMembers:
            f.prompter.onMessage = [&](const MessageSpec& m) {
                if (m.title == QStringLiteral("덮어쓰기 확인"))
                    arrive();
            };
            f.prompter.answerStandard(QMessageBox::Yes);
            f.prompter.answerCaption(QStringLiteral("병합"));
            break;
        case Behind::ChangedQuestion:
            f.prompter.onMessage = [&](const MessageSpec& m) {
                if (m.title == changed)
                    arrive();
            };
            f.prompter.answerCaption(QStringLiteral("덮어쓰기"));
            f.prompter.answerCaption(QStringLiteral("병합"));
            break;
        }
        f.ui.trigger("act_save");

        QVERIFY(arrived);
        QCOMPARE(countTitled(f.prompter, changed), behind == Behind::ChangedQuestion ? 2 : 1);
        QStringList both = namesOf(theirs);
        both << QStringLiteral("내 것");
        QCOMPARE(namesOnDisk(m_path), both);
        QCOMPARE(namesOf(f.document().issues()), both);
        QVERIFY(!f.document().isModified());
        QCOMPARE(f.prompter.lastMessage().spec.title, QStringLiteral("Save"));
    }

    // Another window of a password document saves (under the same
    // password, with a salt of its own) while this one holds unsaved
    // changes: the bar asks nothing, and a Save that merges asks for the
    // password once, its own, however many versions it reads.
    void passwordDocument_saveThatMerges_asksOnce()
    {
        const Document seed = named({ QStringLiteral("가"), QStringLiteral("나") });
        test::WindowFixture f;
        openAndAdd(f, files::encodeProject(seed, kPassword), true);
        Document theirs = seed;
        theirs.push_back(doc::makeIssue(QStringLiteral("그쪽"), QString(), {}));
        otherWrites(m_path, files::encodeProject(theirs, kPassword));
        QTRY_VERIFY(!f.ui.widget<QWidget>("disk_change_bar")->isHidden());
        QVERIFY(f.prompter.passwordPrompts.isEmpty());

        f.prompter.answerCaption(QStringLiteral("병합"));
        f.prompter.passwordAnswers.enqueue(kPassword);
        f.ui.trigger("act_save");
        QCOMPARE(f.prompter.passwordPrompts.size(), 1);
        QCOMPARE(f.prompter.passwordPrompts[0].title, QStringLiteral("비밀번호"));
        QStringList both = namesOf(theirs);
        both << QStringLiteral("내 것");
        QCOMPARE(namesOnDisk(m_path), both);
        QVERIFY(!f.document().isModified());
    }

    // The window takes input while an automatic reload reads the file (a
    // password document's key takes a moment): an issue added meanwhile is
    // not reloaded over; the bar comes instead, and the document stays unsaved.
    void editDuringAReloadsRead_kept()
    {
        const Document seed = named({ QStringLiteral("가"), QStringLiteral("나") });
        test::WindowFixture f;
        QVERIFY(test::writeFile(m_path, files::encodeProject(seed, kPassword)));
        f.prompter.passwordAnswers.enqueue(kPassword);
        f.prompter.fileAnswers.enqueue(m_path);
        f.ui.trigger("act_open");
        QCOMPARE(f.document().size(), 2);
        if (!f.ui.form()->isVisibleTo(&f.window))
            f.ui.trigger("act_toggle_form");
        bool added = false;
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (added || !openRunning())
                return;
            added = true;
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("읽는 동안"));
            f.ui.click("bt_new");
        });
        during.start(1);
        Document theirs = seed;
        theirs.push_back(doc::makeIssue(QStringLiteral("그쪽"), QString(), {}));
        otherWrites(m_path, files::encodeProject(theirs, kPassword)); // its own salt: a new key is derived
        QTRY_VERIFY(added);
        QTRY_VERIFY(!openRunning());
        QVERIFY(f.document().isModified());
        QCOMPARE(namesOf(f.document().issues()),
            (QStringList { QStringLiteral("가"), QStringLiteral("나"), QStringLiteral("읽는 동안") }));
        QTRY_VERIFY(!f.ui.widget<QWidget>("disk_change_bar")->isHidden());
    }

    void notARegularFile_refused_data()
    {
        QTest::addColumn<Replaced>("replaced");
        QTest::addColumn<bool>("whileAsking"); // replaced while the changed-file question is open
        QTest::addColumn<QString>("answer"); // to the refusal
        QTest::newRow("symlink to a file elsewhere") << Replaced::SymlinkToFile << false << QStringLiteral("취소");
        QTest::newRow("symlink to a file elsewhere, then Save As")
            << Replaced::SymlinkToFile << false << QStringLiteral("다른 이름으로 저장");
        QTest::newRow("symlink to a FIFO") << Replaced::SymlinkToFifo << false << QStringLiteral("취소");
        QTest::newRow("device node") << Replaced::DeviceNode << false << QStringLiteral("취소");
        QTest::newRow("symlink to a device node") << Replaced::SymlinkToDevice << false << QStringLiteral("취소");
        QTest::newRow("symlink put there while 덮어쓰기 is asked")
            << Replaced::SymlinkToFile << true << QStringLiteral("취소");
        QTest::newRow("device node put there while 덮어쓰기 is asked")
            << Replaced::DeviceNode << true << QStringLiteral("취소");
    }
    // The document's file replaced by a link or a device: Save (and its
    // 덮어쓰기) refuses, says so and offers Save As; the link, its target and
    // the node stay as they were.
    void notARegularFile_refused()
    {
        QFETCH(Replaced, replaced);
        QFETCH(bool, whileAsking);
        QFETCH(QString, answer);
        test::WindowFixture f;
        openAndAdd(f, files::encodeProject(named({ QStringLiteral("가"), QStringLiteral("나") })), false);
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        const QByteArray elsewhereBytes = files::encodeProject(named({ QStringLiteral("남의 것") }));
        const auto replace = [&]() -> QString {
            const QByteArray p = QFile::encodeName(m_path + QStringLiteral(".new"));
            const QByteArray e = QFile::encodeName(elsewhere);
            bool made = false;
            switch (replaced) {
            case Replaced::SymlinkToFile:
                made = test::writeFile(elsewhere, elsewhereBytes) && ::symlink(e, p) == 0;
                break;
            case Replaced::SymlinkToFifo:
                made = ::mkfifo(e, 0600) == 0 && ::symlink(e, p) == 0;
                break;
            case Replaced::DeviceNode:
                made = ::mknod(p, S_IFCHR | 0666, makedev(1, 3)) == 0;
                break;
            case Replaced::SymlinkToDevice:
                made = ::mknod(e, S_IFCHR | 0666, makedev(1, 3)) == 0 && ::symlink(e, p) == 0;
                break;
            }
            if (!made)
                return QStringLiteral("cannot make it here (a device node needs root)");
            return ::rename(p, QFile::encodeName(m_path)) == 0 ? QString() : QStringLiteral("rename failed");
        };
        if (whileAsking) {
            // First a plain change, so that Save asks; the link or node comes while it asks.
            otherWrites(m_path, files::encodeProject(named({ QStringLiteral("다른") })));
            f.prompter.onMessage = [&](const MessageSpec& m) {
                if (m.title == QStringLiteral("파일이 바뀌었습니다") && QFileInfo(m_path).isFile()
                    && !QFileInfo(m_path).isSymLink())
                    QVERIFY(replace().isEmpty());
            };
            f.prompter.answerCaption(QStringLiteral("덮어쓰기"));
        } else if (const QString why = replace(); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
        struct stat before { };
        QVERIFY(::lstat(QFile::encodeName(m_path), &before) == 0);
        const mode_t kind = replaced == Replaced::DeviceNode ? S_IFCHR : S_IFLNK;
        const QString other = m_dir.filePath(QStringLiteral("other.json"));
        f.prompter.answerCaption(answer);
        f.prompter.fileAnswers.enqueue(other);
        f.ui.trigger("act_save");

        const QString refusal = QStringLiteral("저장할 수 없습니다");
        QCOMPARE(countTitled(f.prompter, refusal), 1);
        const test::RecordedMessage* box = nullptr;
        for (const test::RecordedMessage& m : f.prompter.messages)
            if (m.spec.title == refusal)
                box = &m;
        QVERIFY(box->spec.text.contains(QStringLiteral("doc.json")));
        QCOMPARE(box->buttonCaptions(), (QStringList { QStringLiteral("다른 이름으로 저장"), QStringLiteral("취소") }));
        struct stat after { };
        QVERIFY(::lstat(QFile::encodeName(m_path), &after) == 0);
        QCOMPARE(after.st_mode & S_IFMT, kind);
        if (!whileAsking)
            QCOMPARE(after.st_ino, before.st_ino);
        if (replaced == Replaced::SymlinkToFile)
            QCOMPARE(test::readFile(elsewhere), elsewhereBytes);
        if (replaced == Replaced::SymlinkToDevice || replaced == Replaced::SymlinkToFifo) {
            struct stat target { };
            QVERIFY(::lstat(QFile::encodeName(elsewhere), &target) == 0);
            QVERIFY(!S_ISREG(target.st_mode));
        }
        const bool savedAs = answer == QStringLiteral("다른 이름으로 저장");
        QCOMPARE(QFileInfo::exists(other), savedAs);
        QCOMPARE(f.document().isModified(), !savedAs);
        if (savedAs)
            QCOMPARE(namesOnDisk(other),
                (QStringList { QStringLiteral("가"), QStringLiteral("나"), QStringLiteral("내 것") }));
    }
};

QTEST_MAIN(TestSaveSafety)
#include "tst_save_safety.moc"
