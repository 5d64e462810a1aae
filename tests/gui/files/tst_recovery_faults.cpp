// The window when recovery copies cannot be written: a full disk or a
// refused state folder keeps a warning in the status bar until a copy is
// written again, closing asks about the changes that no copy holds, and the
// next start says that a copy is behind. And a password document's copy stays
// encrypted while its file is.
#include "core/files/crypto.h"
#include "core/files/project_file.h"
#include "core/files/recovery.h"
#include "support/scripted_prompter.h"
#include "support/small_disk.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {
using test::readFile;

// Adds an issue through the form, as the user does.
void addIssue(test::WindowDriver& ui, const QString& name)
{
    if (!ui.form()->isVisible())
        ui.trigger("act_toggle_form");
    ui.lineEdit("name_edit")->setText(name);
    ui.click("bt_new");
}

} // namespace

class TestRecoveryFaults : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    QString state() const { return m_dir->filePath(QStringLiteral("state")); }
    QString folder() const { return state() + QStringLiteral("/tolvane"); }
    QStringList copies() const
    {
        QStringList out;
        for (const QString& name : QDir(folder()).entryList({ QStringLiteral("*.recovery") }, QDir::Files))
            out << QDir(folder()).filePath(name);
        return out;
    }
    // The one copy's bytes, once it holds text (empty while there is none).
    QByteArray copyBytes() const
    {
        const QStringList c = copies();
        return c.size() == 1 ? readFile(c[0]) : QByteArray();
    }

    // A first change reaches a copy; the disk fills; the next one finds no room.
    void editThenRunOutOfRoom(test::WindowDriver& ui, test::SmallDisk& disk)
    {
        addIssue(ui, QStringLiteral("하나"));
        QTRY_VERIFY(copyBytes().contains(QStringLiteral("하나").toUtf8()));
        QVERIFY(!ui.label("recovery_warning")->isVisible());
        disk.fill();
        addIssue(ui, QStringLiteral("둘"));
        QTRY_VERIFY(ui.label("recovery_warning")->isVisible());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(state()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(state()));
    }

    // On a full disk: the warning names the real reason and stays, closing
    // asks, and once a copy is written again both are gone.
    void fullDisk_warningStays_closeAsks_untilACopyIsWritten()
    {
        test::SmallDisk disk(state(), 128);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        ui.startUp();
        editThenRunOutOfRoom(ui, disk);
        QLabel* warning = ui.label("recovery_warning");
        // The system's reason; Qt 6 gives it in the interface language.
        QVERIFY2(warning->text().contains(QStringLiteral("No space left on device"))
                || warning->text().contains(QCoreApplication::translate("QIODevice", "No space left on device")),
            qPrintable(warning->text()));
        addIssue(ui, QStringLiteral("셋"));
        QTest::qWait(1500); // a second failed write
        QVERIFY(warning->isVisible());

        p.answerCaption(QStringLiteral("취소"));
        ui.trigger("act_exit");
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].spec.title, QStringLiteral("변경 내용 저장"));
        QVERIFY(w.isVisible());

        disk.makeRoom();
        addIssue(ui, QStringLiteral("넷"));
        QTRY_VERIFY(!warning->isVisible());
        QTRY_VERIFY(copyBytes().contains(QStringLiteral("넷").toUtf8()));
        ui.trigger("act_exit");
        QCOMPARE(p.messages.size(), 1);
        QVERIFY(!w.isVisible());
    }

    // A window that ends while its last changes found no room leaves a copy
    // that says so at the next start.
    void copyBehindTheLastChange_saysSoInTheQuestion()
    {
        test::SmallDisk disk(state(), 128);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        {
            test::ScriptedPrompter p;
            MainWindow w;
            test::WindowDriver ui(w);
            w.show();
            ui.startUp();
            editThenRunOutOfRoom(ui, disk);
        } // ends without closing, as a killed process does
        disk.makeRoom();
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        p.answerCaption(QStringLiteral("나중에"));
        ui.startUp();
        QCOMPARE(p.messages.size(), 1);
        QVERIFY2(p.messages[0].spec.text.contains(
                     QStringLiteral("이 사본은 마지막 변경보다 오래되었습니다. 그 뒤의 변경은 쓰지 못했습니다.")),
            qPrintable(p.messages[0].spec.text));
    }

    void close_asksOnlyWhenNoCopyHoldsTheChanges_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("asks");
        QTest::newRow("a copy holds them") << QStringLiteral("copy") << false;
        QTest::newRow("no changes") << QStringLiteral("clean") << false;
        QTest::newRow("state folder refused") << QStringLiteral("refused") << true;
        QTest::newRow("password document without its key") << QStringLiteral("secret") << true;
    }
    void close_asksOnlyWhenNoCopyHoldsTheChanges()
    {
        QFETCH(QString, situation);
        QFETCH(bool, asks);
        if (situation == QLatin1String("refused")) {
            // A link to a folder everybody may write to.
            const QString open = m_dir->filePath(QStringLiteral("open"));
            QVERIFY(QDir().mkpath(open));
            QVERIFY(QFile::setPermissions(open, QFileDevice::Permissions(0x7777)));
            QVERIFY(QFile::link(open, folder()));
        }
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        ui.startUp();
        QLabel* warning = ui.label("recovery_warning");
        // A refused folder is said at once, before any change.
        QCOMPARE(warning->isVisible(), situation == QLatin1String("refused"));
        if (situation == QLatin1String("refused"))
            QVERIFY2(warning->text().contains(QStringLiteral("symbolic link")), qPrintable(warning->text()));
        if (situation == QLatin1String("secret"))
            ui.checkBox("chk_secret")->setChecked(true);
        if (situation != QLatin1String("clean"))
            addIssue(ui, QStringLiteral("하나"));
        p.answerCaption(QStringLiteral("취소"));
        ui.trigger("act_exit");
        QCOMPARE(p.messages.size(), asks ? 1 : 0);
        QCOMPARE(w.isVisible(), asks);
        if (asks) {
            QCOMPARE(p.messages[0].buttonCaptions(),
                (QStringList { QStringLiteral("저장"), QStringLiteral("버리기"), QStringLiteral("취소") }));
            p.answerCaption(QStringLiteral("버리기"));
            w.close();
            QVERIFY(!w.isVisible());
        }
        if (situation == QLatin1String("refused"))
            QVERIFY(QDir(m_dir->filePath(QStringLiteral("open"))).isEmpty());
    }

    // Unticking the box does not make the file on disk plain: until a Save
    // writes it without a password, the copy stays encrypted.
    void untickedPasswordDocument_copyStaysEncryptedUntilSaved_data()
    {
        QTest::addColumn<bool>("editFirst");
        QTest::newRow("untick, then edit") << false;
        QTest::newRow("edit, then untick") << true;
    }
    void untickedPasswordDocument_copyStaysEncryptedUntilSaved()
    {
        QFETCH(bool, editFirst);
        const QString plan = m_dir->filePath(QStringLiteral("secret.json"));
        {
            QFile f(plan);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(files::encodeProject(
                Document { doc::makeIssue(QStringLiteral("있던것"), QString(), {}) }, QStringLiteral("pw")));
        }
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        ui.startUp();
        p.fileAnswers.enqueue(plan);
        p.passwordAnswers.enqueue(QStringLiteral("pw"));
        ui.trigger("act_open");
        QVERIFY(ui.checkBox("chk_secret")->isChecked());
        if (editFirst)
            addIssue(ui, QStringLiteral("은밀한것"));
        ui.checkBox("chk_secret")->setChecked(false);
        if (!editFirst)
            addIssue(ui, QStringLiteral("은밀한것"));
        QTRY_VERIFY(!copyBytes().isEmpty());
        QTest::qWait(1500); // any later write, too
        const QByteArray bytes = copyBytes();
        QVERIFY(!bytes.contains(QStringLiteral("은밀한것").toUtf8()));
        QVERIFY(!bytes.contains(QStringLiteral("있던것").toUtf8()));
        const auto [h, payload] = recovery::decode(bytes);
        QVERIFY(h.encrypted);
        QVERIFY(crypto::decrypt_b64_to_text(QString::fromLatin1(payload), QStringLiteral("pw"))
                    .contains(QStringLiteral("은밀한것")));

        // Saved without a password: the file is plain, and so may the copy be.
        ui.trigger("act_save");
        QVERIFY(p.passwordPrompts.size() == 1);
        QVERIFY(readFile(plan).contains(QStringLiteral("은밀한것").toUtf8()));
        QTRY_VERIFY(copies().isEmpty());
        addIssue(ui, QStringLiteral("평문"));
        QTRY_VERIFY(copyBytes().contains(QStringLiteral("평문").toUtf8()));
    }
};

QTEST_MAIN(TestRecoveryFaults)
#include "tst_recovery_faults.moc"
