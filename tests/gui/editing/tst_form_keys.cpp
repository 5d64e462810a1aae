// Keys of the entry form that users bring from other programs: Escape and Tab.
#include "gui/editing/drop_line_edit.h"
#include "gui/shell/mainwindow.h"
#include "gui/view/issue_table_view.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

using namespace tolvane;

class TestFormKeys : public QObject {
    Q_OBJECT

    static void openForm(MainWindow& w)
    {
        test::WindowDriver ui(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ui.trigger("act_toggle_form");
        QVERIFY(ui.form()->isVisible());
    }

private slots:
    void escape_closesTheForm_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("name") << QStringLiteral("name_edit");
        QTest::newRow("description") << QStringLiteral("desc_edit");
        QTest::newRow("note") << QStringLiteral("note_in");
        QTest::newRow("link") << QStringLiteral("link_in");
    }
    void escape_closesTheForm()
    {
        QFETCH(QString, focus);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        ui.lineEdit("name_edit")->setText(QStringLiteral("반쯤 쓴 이름"));
        QWidget* field = ui.widget<QWidget>(focus);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!ui.form()->isVisible());
        QVERIFY(!ui.action("act_toggle_form")->isChecked());
        QCOMPARE(ui.action("act_toggle_form")->text(), QStringLiteral("등록"));
        QVERIFY(ui.lineEdit("name_edit")->text().isEmpty()); // as the toolbar's close does
        QVERIFY(w.issues.empty());
    }

    void escape_inEditMode_cancelsTheEdit()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.issues.push_back(doc::makeIssue(QStringLiteral("이슈"), QStringLiteral("설명"), {}));
        w.update_issue_table();
        ui.table()->selectRow(0);
        ui.table()->setCurrentCell(0, 0);
        w.on_select_row();
        QVERIFY(w.is_editing);
        ui.textEdit("desc_edit")->setFocus();
        QTest::keyClick(ui.textEdit("desc_edit"), Qt::Key_Escape);
        QVERIFY(!w.is_editing);
        QVERIFY(!ui.form()->isVisible());
        QVERIFY(ui.button("bt_new")->isEnabled());
        QVERIFY(!ui.button("bt_cancel_edit")->isEnabled());
        QCOMPARE(w.issues[0], doc::makeIssue(QStringLiteral("이슈"), QStringLiteral("설명"), {}));
        QVERIFY(p.messages.isEmpty());
    }

    void escape_inALinkCellEditor_endsOnlyThatEdit()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        ui.lineEdit("link_in")->setText(QStringLiteral("https://example.org"));
        ui.click("bt_add_link");
        QCOMPARE(ui.linkTable()->rowCount(), 1);
        ui.linkTable()->editItem(ui.linkTable()->item(0, 2));
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && ui.linkTable()->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(ui.form()->isVisible());
        QCOMPARE(ui.linkTable()->rowCount(), 1);
    }

    void tab_leavesTheTextEditors_ctrlTabTypesATab_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::newRow("description") << QStringLiteral("desc_edit");
        QTest::newRow("note") << QStringLiteral("note_in");
    }
    void tab_leavesTheTextEditors_ctrlTabTypesATab()
    {
        QFETCH(QString, editor);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        QTextEdit* te = ui.textEdit(editor);
        te->setFocus();
        QTest::keyClicks(te, QStringLiteral("ab"));
        QTest::keyClick(te, Qt::Key_Tab);
        QVERIFY(!te->hasFocus());
        QCOMPARE(te->toPlainText(), QStringLiteral("ab"));
        QWidget* next = QApplication::focusWidget();
        QTest::keyClick(next, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(te->hasFocus());
        QCOMPARE(te->toPlainText(), QStringLiteral("ab"));
        QTest::keyClick(te, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(te->hasFocus());
        QCOMPARE(te->toPlainText(), QStringLiteral("ab\t"));
    }
};

QTEST_MAIN(TestFormKeys)
#include "tst_form_keys.moc"
