// Documents that reach the window from outside: the file named on the
// command line at start, and a project file dropped onto the window.
#include "gui/editing/drop_line_edit.h"
#include "gui/view/issue_table_view.h"
#include "support/file_bytes.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

using tolvane::test::writeFile;

// Tests tell this file from other content by its issue count: 2 after it has been opened, 0 in an
// empty window, 1 in a window that was filled first.
const QByteArray kTwoIssues = R"({"issues":[{"name":"가","desc":"","links":[]},{"name":"나","desc":"","links":[]}]})";

// Sends a drag of these URLs onto a widget and, when it is taken, the drop.
bool drop(QWidget* target, const QList<QUrl>& urls)
{
    // The events hold only a pointer to this data. It can live on the stack because sendEvent
    // delivers each event before it returns.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A widget that refuses the enter event gets no drop, as in a real drag. A false result
    // therefore means that either step was refused.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

} // namespace

// Each test builds its own window, with a ScriptedPrompter declared before it so that the prompter
// outlives the window. The prompter supplies queued answers and records the boxes and prompts that
// the tests then count. The rows and tests share only the temporary directory, so each test writes
// the files it needs there before it opens or drops them.
class TestOpenFromOutside : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Copies left by other tests' windows are no part of these.
    void initTestCase() { qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("state")))); }

    void commandLine_opensTheFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("title");
        // Only the path is needed here: the rows are built before the test body runs, and the body
        // writes the file.
        const QString file = m_dir.filePath(QStringLiteral("two.json"));
        QTest::newRow("path") << QStringList { QStringLiteral("tolvane"), file }
                              << QStringLiteral("TOLVANE — two.json");
        QTest::newRow("file URL") << QStringList { QStringLiteral("tolvane"), QUrl::fromLocalFile(file).toString() }
                                  << QStringLiteral("TOLVANE — two.json");
        QTest::newRow("after an option") << QStringList { QStringLiteral("tolvane"), QStringLiteral("-x"), file }
                                         << QStringLiteral("TOLVANE — two.json");
        QTest::newRow("after --") << QStringList { QStringLiteral("tolvane"), QStringLiteral("--"), file }
                                  << QStringLiteral("TOLVANE — two.json");
        // With no file argument the title is the bare program name. The test body also uses that
        // title to expect 0 issues instead of 2.
        QTest::newRow("none") << QStringList { QStringLiteral("tolvane") } << QStringLiteral("톨베인");
    }
    void commandLine_opensTheFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, title);
        QVERIFY(writeFile(path(QStringLiteral("two.json")), kTwoIssues));
        test::ScriptedPrompter p;
        MainWindow w;
        w.start_up(arguments);
        // An Open can finish from the event loop after the call that started it has returned, so
        // the checks must follow this wait.
        test::waitForWork(w);
        QCOMPARE(test::shownTitle(w), title);
        // QCOMPARE needs the same type on both sides, hence the size_t around the expected count.
        QCOMPARE(test::documentOf(w).issues().size(), size_t(title == QStringLiteral("톨베인") ? 0 : 2));
        QVERIFY(p.messages.isEmpty() && p.fileDialogs.isEmpty());
        QVERIFY(test::filesOf(w).recovery()); // the program's start keeps recovery copies
    }

    void commandLine_missingOrDamagedFile_errorBox_windowStays_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // Empty bytes mean that no file is written at all, so this row tests an absent path rather
        // than an empty file.
        QTest::newRow("missing") << QByteArray() << QStringLiteral("파일을 찾을 수 없습니다.");
        QTest::newRow("damaged") << QByteArray("{\"issues\": [")
                                 << QStringLiteral("JSON 형식 오류로 불러오지 못했습니다.");
    }
    void commandLine_missingOrDamagedFile_errorBox_windowStays()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // The row's tag goes into the name, giving "bad missing.json" and "bad damaged.json", so a
        // file left by one row can't make the missing one exist.
        const QString file = path(QStringLiteral("bad %1.json").arg(QString::fromLatin1(QTest::currentDataTag())));
        if (!bytes.isEmpty())
            QVERIFY(writeFile(file, bytes));
        test::ScriptedPrompter p;
        MainWindow w;
        w.start_up({ QStringLiteral("tolvane"), file });
        test::waitForWork(w);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Open 실패"));
        QVERIFY(p.lastMessage().spec.informative.startsWith(QStringLiteral("이유: ") + reason));
        QVERIFY(p.lastMessage().spec.informative.contains(file));
        // The bare title and the unset path show that the failed file was not taken as the
        // document's own.
        QCOMPARE(test::shownTitle(w), QStringLiteral("톨베인"));
        QVERIFY(!test::documentOf(w).path());
    }

    void commandLine_encryptedFile_asksForThePassword()
    {
        test::ScriptedPrompter p;
        {
            // The first window creates the encrypted file through the ordinary Save, and is gone
            // before the second one starts.
            MainWindow w;
            test::WindowDriver ui(w);
            test::loadWithAnother(w, doc::makeIssue(QStringLiteral("비밀"), QString(), {}));
            ui.checkBox("chk_secret")->setChecked(true);
            // Both answers must be queued before the save is triggered, since the save asks for
            // them.
            p.fileAnswers.enqueue(path(QStringLiteral("enc.json")));
            p.passwordAnswers.enqueue(QStringLiteral("pw"));
            test::trigger(w, "act_save");
        }
        // Forgets the prompts recorded during the save, so that the single password prompt counted
        // below belongs to the start-up Open.
        p.clear();
        MainWindow w;
        test::WindowDriver ui(w);
        p.passwordAnswers.enqueue(QStringLiteral("pw"));
        w.start_up({ QStringLiteral("tolvane"), path(QStringLiteral("enc.json")) });
        test::waitForWork(w);
        QCOMPARE(p.passwordPrompts.size(), 1);
        QCOMPARE(p.passwordPrompts[0].title, QStringLiteral("암호 입력"));
        QCOMPARE(test::documentOf(w).issues().size(), size_t(1));
        // Nobody ticked the box in this second window, so its state comes from opening the
        // encrypted file.
        QVERIFY(ui.checkBox("chk_secret")->isChecked());
    }

    void droppedProjectFile_asksAboutChanges_thenOpens_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("opened");
        QTest::newRow("discard") << QStringLiteral("버리기") << true;
        QTest::newRow("cancel") << QStringLiteral("취소") << false;
    }
    void droppedProjectFile_asksAboutChanges_thenOpens()
    {
        QFETCH(QString, answer);
        QFETCH(bool, opened);
        QVERIFY(writeFile(path(QStringLiteral("two.json")), kTwoIssues));
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        test::loadWithAnother(w, doc::makeIssue(QStringLiteral("작업 중"), QString(), {}));
        test::markModified(w);
        p.answerCaption(answer);
        // The drop is taken in both rows: accepting it says nothing yet about whether the file
        // will replace the document.
        QVERIFY(drop(ui.table(), { QUrl::fromLocalFile(path(QStringLiteral("two.json"))) }));
        // The question may come after the drop has returned, so this keeps the event loop running
        // until it appears.
        QTRY_COMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].spec.title, QStringLiteral("변경 내용 저장"));
        // Discarding replaces the one issue with the file's two; cancelling leaves the one issue,
        // still marked as modified.
        QTRY_COMPARE(test::documentOf(w).issues().size(), size_t(opened ? 2 : 1));
        QCOMPARE(test::documentOf(w).isModified(), !opened);
        QVERIFY(p.fileDialogs.isEmpty());
    }

    void otherDrops_notTaken_data()
    {
        // Each row breaks one condition: the extension, the single file, or being local. The web
        // address also ends in .json, so the extension alone is not enough. The test writes none
        // of these files.
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::newRow("not a project file") << QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")) };
        QTest::newRow("two files") << QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/tmp/a.json")),
            QUrl::fromLocalFile(QStringLiteral("/tmp/b.json")) };
        QTest::newRow("web address") << QList<QUrl> { QUrl(QStringLiteral("https://example.org/a.json")) };
    }
    void otherDrops_notTaken()
    {
        QFETCH(QList<QUrl>, urls);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        QVERIFY(!drop(ui.table(), urls));
        // Lets pending events run first, so that a box opened late would still be caught.
        QCoreApplication::processEvents();
        QVERIFY(p.messages.isEmpty());
    }

    void linkField_keepsItsOwnDrop()
    {
        QVERIFY(writeFile(path(QStringLiteral("two.json")), kTwoIssues));
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        QVERIFY(drop(ui.lineEdit("link_in"), { QUrl::fromLocalFile(path(QStringLiteral("two.json"))) }));
        QCoreApplication::processEvents();
        // The same URL that the table would open as a project becomes plain text here, and the
        // document stays empty.
        QCOMPARE(ui.lineEdit("link_in")->text(), QUrl::fromLocalFile(path(QStringLiteral("two.json"))).toString());
        QVERIFY(test::documentOf(w).issues().empty());
        QVERIFY(p.messages.isEmpty());
    }
};

// Supplies main() with an application object and runs the private slots. The moc file is included
// below because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestOpenFromOutside)
#include "tst_open_from_outside.moc"
