// Undo and redo of create, update and delete, through the Edit menu and its
// keys, with the modified state following what was saved.
#include "core/files/project_io.h"
#include "core/files/recovery.h"
#include "gui/editing/document_history.h"
#include "gui/i18n/i18n.h"
#include "support/columns.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using namespace tolvane;

namespace {

// Issue 2 carries members the form does not know, in and out of its links.
const QByteArray kFile
    = R"({"issues":[{"name":"가","desc":"검색 하나","links":[]},)"
      R"({"name":"나","desc":"검색 x","links":[{"link":"a","note":"","active":true,"k":[1.50]}],"extra":{"n":1e400}},)"
      R"({"name":"다","desc":"둘","links":[]}]})";

enum class Op { Create, Update, Delete };

} // namespace

Q_DECLARE_METATYPE(Op)

class TestUndo : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The window with kFile opened from disk: saved, nothing to undo.
    void openFile(test::WindowFixture& f, const QByteArray& bytes = kFile)
    {
        const QString path = m_dir.filePath(QStringLiteral("doc.json"));
        QVERIFY(test::writeFile(path, bytes));
        f.prompter.fileAnswers.enqueue(path);
        f.ui.trigger("act_open");
        QVERIFY(!f.document().isModified());
        f.prompter.clear();
    }

    void search(test::WindowFixture& f, const QString& text)
    {
        f.ui.lineEdit("search_edit")->setText(text);
        f.ui.click("search_btn");
        QVERIFY(test::searchOf(f.window).result());
    }

    // The operation as the user runs it; its undo caption.
    QString run(test::WindowFixture& f, Op op)
    {
        switch (op) {
        case Op::Create:
            f.ui.trigger("act_toggle_form");
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("라"));
            f.ui.click("bt_new");
            return QStringLiteral("만들기 4. 라");
        case Op::Update:
            f.ui.table()->setCurrentCell(test::rowOf(f.window, 1), test::col::Name);
            f.ui.click("bt_edit_selected");
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("나 고침"));
            f.prompter.answerStandard(QMessageBox::Yes);
            f.ui.click("bt_edit");
            return QStringLiteral("수정 2. 나");
        case Op::Delete:
            f.ui.table()->setCurrentCell(test::rowOf(f.window, 1), test::col::Name);
            f.prompter.answerStandard(QMessageBox::Yes);
            f.ui.click("bt_del2");
            return QStringLiteral("삭제 2. 나");
        }
        return QString();
    }

    static QStringList shownNames(test::WindowFixture& f)
    {
        QStringList out;
        for (int r = 0; r < f.ui.table()->rowCount(); ++r)
            if (f.ui.table()->hasCell(r, test::col::Name))
                out << f.ui.table()->cellText(r, test::col::Name);
        return out;
    }

private slots:
    void init() { i18n::resetState(); }

    void undoRedo_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<bool>("searchShown");
        QTest::newRow("create") << Op::Create << false;
        QTest::newRow("create, search shown") << Op::Create << true;
        QTest::newRow("update") << Op::Update << false;
        QTest::newRow("update, search shown") << Op::Update << true;
        QTest::newRow("delete") << Op::Delete << false;
        QTest::newRow("delete, search shown") << Op::Delete << true;
    }
    // Undo puts back exactly what was there and comes back to the saved
    // state; redo does it again; the captions name the issue.
    void undoRedo()
    {
        QFETCH(Op, op);
        QFETCH(bool, searchShown);
        test::WindowFixture f;
        openFile(f);
        const Document before = f.document().issues();
        const QStringList rowsBefore = shownNames(f);
        QAction* undo = f.ui.action("act_undo");
        QAction* redo = f.ui.action("act_redo");
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        if (searchShown)
            search(f, QStringLiteral("검색"));

        const QString caption = run(f, op);
        const Document after = f.document().issues();
        QVERIFY(after != before);
        QVERIFY(f.document().isModified());
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("실행 취소: ") + caption);

        f.ui.trigger("act_undo");
        QCOMPARE(f.document().issues(), before);
        QVERIFY(!f.document().isModified()); // back to what was saved
        QCOMPARE(shownNames(f), rowsBefore); // every issue, as after any change
        QVERIFY(!undo->isEnabled() && redo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("다시 실행: ") + caption);
        QCOMPARE(undo->text(), QStringLiteral("실행 취소"));

        f.ui.trigger("act_redo");
        QCOMPARE(f.document().issues(), after);
        QVERIFY(f.document().isModified());
        f.ui.trigger("act_undo");
        QCOMPARE(f.document().issues(), before);

        // Unmodified means unmodified: New asks nothing.
        f.ui.trigger("act_new");
        QVERIFY(
            f.prompter.messages.isEmpty() || f.prompter.lastMessage().spec.title != QStringLiteral("변경 내용 저장"));
        QVERIFY(f.document().empty());
        QVERIFY(!undo->isEnabled() && !redo->isEnabled()); // a fresh stack
    }

    // The title marks unsaved changes, Qt's way, and only them; and after
    // each step an issue is current and in view: the one acted on, or after
    // a removal the one now in its place (the next one down the list).
    void titleAndPlace_followEveryStep_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QList<int>>("current"); // after the command, its undo, its redo
        QTest::newRow("create") << Op::Create << QList<int> { 120, 119, 120 };
        QTest::newRow("update") << Op::Update << QList<int> { 60, 60, 60 };
        QTest::newRow("delete") << Op::Delete << QList<int> { 59, 60, 59 };
    }
    void titleAndPlace_followEveryStep()
    {
        QFETCH(Op, op);
        QFETCH(QList<int>, current);
        test::WindowFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        Document issues;
        for (int i = 0; i < 120; ++i)
            issues.push_back(doc::makeIssue(QStringLiteral("n") + QString::number(i), QString(), {}));
        openFile(f, files::encodeProject(issues));
        const QString clean = QStringLiteral("TOLVANE — doc.json");
        QCOMPARE(test::shownTitle(f.window), clean);
        auto place = [&](int expected) {
            IssueTableView* t = f.ui.table();
            QVERIFY(t->currentIndex().isValid());
            QCOMPARE(t->issueModel()->positionOfRow(t->currentRow()), expected);
            QVERIFY(t->selectionModel()->hasSelection());
            const QRect r = t->visualRect(t->currentIndex());
            QVERIFY(r.isValid() && t->viewport()->rect().intersects(r));
        };
        switch (op) {
        case Op::Create:
            run(f, Op::Create);
            break;
        case Op::Update:
        case Op::Delete:
            f.ui.table()->setCurrentCell(test::rowOf(f.window, 60), test::col::Name);
            if (op == Op::Update)
                f.ui.click("bt_edit_selected");
            f.prompter.answerStandard(QMessageBox::Yes);
            f.ui.click(op == Op::Update ? "bt_edit" : "bt_del2");
            break;
        }
        QCOMPARE(test::shownTitle(f.window), clean + QLatin1Char('*'));
        place(current[0]);
        f.ui.table()->setCurrentCell(-1, -1); // each step finds the place itself
        f.ui.trigger("act_undo");
        QCOMPARE(test::shownTitle(f.window), clean); // back to what was saved
        place(current[1]);
        f.ui.trigger("act_redo");
        QCOMPARE(test::shownTitle(f.window), clean + QLatin1Char('*'));
        place(current[2]);
        f.ui.trigger("act_save");
        QCOMPARE(test::shownTitle(f.window), clean);
    }

    void title_ofEveryKindOfDocument_data()
    {
        QTest::addColumn<QString>("file"); // empty: a new document
        QTest::addColumn<QString>("clean");
        QTest::newRow("new") << QString() << QStringLiteral("TOLVANE — (NEW)");
        QTest::newRow("file") << QStringLiteral("plan.json") << QStringLiteral("TOLVANE — plan.json");
        QTest::newRow("placeholder in the name")
            << QStringLiteral("a[*]b.json") << QStringLiteral("TOLVANE — a[*]b.json");
    }
    void title_ofEveryKindOfDocument()
    {
        QFETCH(QString, file);
        QFETCH(QString, clean);
        test::WindowFixture f;
        QCOMPARE(test::shownTitle(f.window), QStringLiteral("톨베인"));
        run(f, Op::Create);
        QCOMPARE(test::shownTitle(f.window), QStringLiteral("톨베인*"));
        f.ui.trigger("act_undo");
        QCOMPARE(test::shownTitle(f.window), QStringLiteral("톨베인"));
        if (file.isEmpty()) {
            f.ui.trigger("act_new");
        } else {
            QVERIFY(test::writeFile(m_dir.filePath(file), kFile));
            f.prompter.fileAnswers.enqueue(m_dir.filePath(file));
            f.ui.trigger("act_open");
        }
        QCOMPARE(test::shownTitle(f.window), clean);
        run(f, Op::Create);
        QCOMPARE(test::shownTitle(f.window), clean + QLatin1Char('*'));
        f.ui.trigger("act_undo");
        QCOMPARE(test::shownTitle(f.window), clean);
    }

    // A delete ends the search, and its undo does not bring back a result
    // the table no longer shows.
    void searchResult_endsWithDelete_staysEndedOverItsUndo()
    {
        test::WindowFixture f;
        openFile(f);
        search(f, QStringLiteral("검색"));
        QCOMPARE(*test::searchOf(f.window).result(), (std::vector<int> { 0, 1 }));
        f.ui.table()->setCurrentCell(test::rowOf(f.window, 0), test::col::Name);
        f.prompter.answerStandard(QMessageBox::Yes);
        f.ui.click("bt_del2");
        QVERIFY(!test::searchOf(f.window).result());
        f.ui.trigger("act_undo");
        QVERIFY(!test::searchOf(f.window).result());
        QCOMPARE(doc::issueName(f.document().at(1)), QStringLiteral("나"));
    }

    // While an issue is in the form, the form names where that issue stands
    // now, through every kind of change, done and undone, also beside a copy
    // equal to it; removed, it names none and says that it is gone, and the
    // undo brings back the same issue.
    void editTarget_followsEveryChange()
    {
        test::WindowFixture f;
        openFile(f);
        f.ui.table()->setCurrentCell(test::rowOf(f.window, 2), test::col::Name);
        f.ui.click("bt_edit_selected");
        const json::Value record = f.document().at(2); // 다
        QLabel* target = f.ui.label("edit_target");
        QLabel* notice = f.ui.label("edit_target_notice");
        auto* history = f.window.findChild<DocumentHistory*>(QStringLiteral("history"));
        QVERIFY(history);
        auto shows = [&](const QString& label) {
            QVERIFY(test::editingOf(f.window).isEditing());
            QCOMPARE(target->isHidden() ? QString() : target->text(), label);
            QCOMPARE(notice->isHidden(), !label.isEmpty());
        };
        shows(QStringLiteral("3. 다"));
        history->push(new ReplaceIssueCommand(&f.document(), 0, record)); // 가 becomes a copy of 다
        shows(QStringLiteral("3. 다"));
        f.ui.trigger("act_undo");
        shows(QStringLiteral("3. 다"));
        history->push(new RemoveIssueCommand(&f.document(), 2));
        shows(QString());
        f.ui.trigger("act_undo");
        shows(QStringLiteral("3. 다"));
        history->push(new InsertIssueCommand(&f.document(), 0, record));
        shows(QStringLiteral("4. 다"));
        history->push(new RemoveIssueCommand(&f.document(), 0)); // the copy goes
        shows(QStringLiteral("3. 다"));
        history->push(new RemoveIssueCommand(&f.document(), 0)); // 가
        shows(QStringLiteral("2. 다"));
        f.ui.trigger("act_undo");
        shows(QStringLiteral("3. 다"));
        f.ui.trigger("act_undo");
        shows(QStringLiteral("4. 다"));
        f.ui.trigger("act_redo");
        shows(QStringLiteral("3. 다"));
    }

    // Create, Save, delete, undo, Save: the same bytes, unknown members and
    // number texts included.
    void deleteUndone_savesTheSameBytes_data()
    {
        QTest::addColumn<bool>("created");
        QTest::newRow("created here") << true;
        QTest::newRow("opened with unknown members") << false;
    }
    void deleteUndone_savesTheSameBytes()
    {
        QFETCH(bool, created);
        test::WindowFixture f;
        const QString path = m_dir.filePath(QStringLiteral("round.json"));
        if (created) {
            f.ui.trigger("act_toggle_form");
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("하나"));
            f.ui.click("bt_new");
        } else {
            openFile(f);
        }
        f.prompter.fileAnswers.enqueue(path);
        f.ui.trigger("act_save_as");
        const QByteArray first = test::readFile(path);
        QVERIFY(created || (first.contains("\"extra\"") && first.contains("1e400") && first.contains("1.50")));
        f.ui.table()->setCurrentCell(test::rowOf(f.window, created ? 0 : 1), test::col::Name);
        f.prompter.answerStandard(QMessageBox::Yes);
        f.ui.click("bt_del2");
        QCOMPARE(f.document().size(), created ? 0 : 2);
        f.ui.trigger("act_undo");
        f.ui.trigger("act_save");
        QCOMPARE(test::readFile(path), first);
    }

    // A document restored from its copy has unsaved changes and no saved
    // state to undo back to.
    void restoredDocument_undoNeverReachesSaved()
    {
        test::WindowFixture f;
        test::load(f.window, { doc::makeIssue(QStringLiteral("복구된"), QString(), {}) },
            m_dir.filePath(QStringLiteral("orig.json")), true);
        QVERIFY(!f.ui.action("act_undo")->isEnabled());
        run(f, Op::Create);
        f.ui.trigger("act_undo");
        QCOMPARE(f.document().size(), 1);
        QVERIFY(f.document().isModified());
        // Saved, then changed and undone: saved again.
        f.ui.trigger("act_save");
        QVERIFY(!f.document().isModified());
        run(f, Op::Create);
        f.ui.trigger("act_undo");
        QVERIFY(!f.document().isModified());
    }

    // The copy goes once undo comes back to what was saved.
    void undoToSaved_removesTheRecoveryCopy()
    {
        test::WindowFixture f;
        QTemporaryDir state;
        test::filesOf(f.window).enableRecovery(state.path());
        openFile(f);
        run(f, Op::Delete);
        const QString copy = test::filesOf(f.window).recovery()->path();
        QTRY_VERIFY(QFileInfo::exists(copy));
        f.ui.trigger("act_undo");
        test::filesOf(f.window).recovery()->wait();
        QVERIFY(!QFileInfo::exists(copy));
    }

    void refusedDelete_leavesNothingToUndo()
    {
        test::WindowFixture f;
        openFile(f);
        f.ui.table()->setCurrentCell(0, test::col::Name);
        f.prompter.answerStandard(QMessageBox::No);
        f.ui.click("bt_del2");
        QCOMPARE(f.prompter.lastMessage().spec.title, QStringLiteral("삭제"));
        QCOMPARE(f.document().size(), 3);
        QVERIFY(!f.ui.action("act_undo")->isEnabled());
    }

    void openStartsAFreshStack()
    {
        test::WindowFixture f;
        run(f, Op::Create);
        f.prompter.answerCaption(QStringLiteral("버리기"));
        openFile(f);
        QVERIFY(!f.ui.action("act_undo")->isEnabled() && !f.ui.action("act_redo")->isEnabled());
        QCOMPARE(f.ui.action("act_undo")->text(), QStringLiteral("실행 취소"));
    }

    void captions_followTheLanguage()
    {
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR);
        test::WindowFixture f;
        openFile(f);
        run(f, Op::Delete);
        f.ui.trigger("lang_en");
        QCOMPARE(f.ui.action("act_undo")->text(), QStringLiteral("Undo: Delete 2. 나"));
        QCOMPARE(f.ui.menu("edit_menu")->title(), QStringLiteral("&Edit"));
        f.ui.trigger("act_undo");
        QCOMPARE(f.ui.action("act_redo")->text(), QStringLiteral("Redo: Delete 2. 나"));
    }

    // The keys: Ctrl+Z and Ctrl+Shift+Z / Ctrl+Y act on the document from the
    // table, and on the text from a text field.
    void keys_documentFromTheTable_textInAField()
    {
        test::WindowFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        openFile(f);
        run(f, Op::Delete);
        f.ui.table()->setFocus();
        QTest::keyClick(f.ui.table(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.document().size(), 3);
        QTest::keyClick(f.ui.table(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.document().size(), 2);
        QTest::keyClick(f.ui.table(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(f.ui.table(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(f.document().size(), 2);

        f.ui.trigger("act_toggle_form");
        QLineEdit* name = f.ui.lineEdit("name_edit");
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("abc"));
        QTest::keyClick(name, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(name->text(), QString());
        QTest::keyClick(name, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(f.document().size(), 2); // the document is untouched
        QTextEdit* desc = f.ui.textEdit("desc_edit");
        desc->setFocus();
        QTest::keyClicks(desc, QStringLiteral("xy"));
        QTest::keyClick(desc, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(desc->toPlainText(), QString());
        QCOMPARE(f.document().size(), 2);
        QVERIFY(f.ui.action("act_undo")->isEnabled());
    }
};

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
