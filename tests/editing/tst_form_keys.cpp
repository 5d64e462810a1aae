// Keys of the entry form that users bring from other programs: Escape and Tab.
#include "editing/drop_line_edit.h"
#include "shell/mainwindow.h"
#include "support/scripted_prompter.h"
#include "view/issue_table_view.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

using namespace tolvane;

// Each test builds a ScriptedPrompter before its own MainWindow. Locals are destroyed in reverse
// order, so the window goes first and the prompter outlives it. Key presses are sent to one
// widget, and the checks read the window's public members.
class TestFormKeys : public QObject {
    Q_OBJECT

    static void openForm(MainWindow& w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.act_toggle_form->trigger();
        QVERIFY(w.form_wrap->isVisible());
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
        openForm(w);
        // A half-typed name gives Escape something to throw away; the empty field checked below
        // would prove nothing without it.
        w.name_edit->setText(QStringLiteral("반쯤 쓴 이름"));
        auto* field = w.findChild<QWidget*>(focus);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!w.form_wrap->isVisible());
        QVERIFY(!w.act_toggle_form->isChecked());
        QCOMPARE(w.act_toggle_form->text(), QStringLiteral("등록"));
        QVERIFY(w.name_edit->text().isEmpty()); // as the toolbar's close does
        QVERIFY(w.issues.empty());
    }

    void escape_inEditMode_cancelsTheEdit()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The issue goes straight into the list, so the table has no row for it until
        // update_issue_table runs; selecting row 0 has to come after that.
        w.issues.push_back(doc::makeIssue(QStringLiteral("이슈"), QStringLiteral("설명"), {}));
        w.update_issue_table();
        w.table->selectRow(0);
        w.table->setCurrentCell(0, 0);
        w.on_select_row();
        QVERIFY(w.is_editing);
        w.desc_edit->setFocus();
        QTest::keyClick(w.desc_edit, Qt::Key_Escape);
        QVERIFY(!w.is_editing);
        QVERIFY(!w.form_wrap->isVisible());
        QVERIFY(w.bt_new->isEnabled());
        QVERIFY(!w.bt_cancel_edit->isEnabled());
        // The issue must still equal a freshly made one, and an empty message list shows that
        // cancelling an untouched edit asks nothing.
        QCOMPARE(w.issues[0], doc::makeIssue(QStringLiteral("이슈"), QStringLiteral("설명"), {}));
        QVERIFY(p.messages.isEmpty());
    }

    void escape_inALinkCellEditor_endsOnlyThatEdit()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        openForm(w);
        w.link_in->setText(QStringLiteral("https://example.org"));
        w.bt_new->parentWidget()->findChild<QPushButton*>(QStringLiteral("bt_add_link"))->click();
        QCOMPARE(w.link_table->rowCount(), 1);
        w.link_table->editItem(w.link_table->item(0, 2));
        // The cell editor is reached through the focus. The ancestor check makes sure the key goes
        // to a widget inside the link table and not to another field.
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && w.link_table->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(w.form_wrap->isVisible());
        QCOMPARE(w.link_table->rowCount(), 1);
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
        openForm(w);
        auto* te = w.findChild<QTextEdit*>(editor);
        te->setFocus();
        QTest::keyClicks(te, QStringLiteral("ab"));
        QTest::keyClick(te, Qt::Key_Tab);
        QVERIFY(!te->hasFocus());
        QCOMPARE(te->toPlainText(), QStringLiteral("ab"));
        // The focus has moved, so Shift+Tab goes to the widget that holds it now. Coming back to
        // the editor with "ab" unchanged shows that neither direction types a character.
        QWidget* next = QApplication::focusWidget();
        QTest::keyClick(next, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(te->hasFocus());
        QCOMPARE(te->toPlainText(), QStringLiteral("ab"));
        QTest::keyClick(te, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(te->hasFocus());
        QCOMPARE(te->toPlainText(), QStringLiteral("ab\t"));
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so its moc output has to be included
// below.
QTEST_MAIN(TestFormKeys)
#include "tst_form_keys.moc"
