// Keys of the entry form that users bring from other programs: Escape, Tab
// and Return.
#include "gui/editing/drop_line_edit.h"
#include "gui/view/issue_table_view.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

using namespace tolvane;

// Drives a real MainWindow with simulated keys and clicks, then checks focus, form visibility,
// table contents and the document behind them. Each test builds its own ScriptedPrompter,
// MainWindow and WindowDriver, so no state passes from one test or data row to the next. The
// prompter stands in for the user at message boxes: a test queues an answer before the action that
// asks, then reads the recorded messages. The window has to be shown and the form opened before
// keys are sent, because the checks depend on real keyboard focus and visibility.
class TestFormKeys : public QObject {
    Q_OBJECT

    static void openForm(MainWindow& w)
    {
        // The action is a toggle, so the form has to be hidden on entry; calling this with the
        // form open would close it. A failing QVERIFY returns from this helper alone, and the
        // calling test carries on with its next line although it is already marked as failed.
        test::WindowDriver ui(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ui.trigger("act_toggle_form");
        QVERIFY(ui.form()->isVisible());
    }

private slots:
    // QTest pairs this with the slot of the same name without _data and runs that slot once per
    // row. QFETCH looks a value up by column name, so the name and type given here have to match
    // the fetch.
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
        // Declared before the window so that it is destroyed after it and can still take messages
        // while the window is torn down.
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        QWidget* field = ui.widget<QWidget>(focus);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(p.messages.isEmpty()); // nothing typed: nothing to ask
        QVERIFY(!ui.form()->isVisible());
        // The form can be closed without going through its toolbar action, so the action has to
        // follow: left checked, its next trigger would start from the wrong state. The caption has
        // to be back to the one for a closed form as well.
        QVERIFY(!ui.action("act_toggle_form")->isChecked());
        QCOMPARE(ui.action("act_toggle_form")->text(), QStringLiteral("등록"));
        QVERIFY(test::documentOf(w).issues().empty());
    }

    // Typed changes are never thrown away unasked: Escape, the toolbar's
    // close and the cancel-edit button ask first; keeping them (also the
    // default and Escape) leaves the form as it was.
    void closingWithTypedChanges_asksFirst_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("how"); // "escape", "toggle" or "cancel"
        QTest::addColumn<QString>("answer"); // empty: the box's default
        // The rows pair both modes with ways of closing and with both outcomes. "cancel" appears
        // only in editing rows, as its button belongs to an edit in progress. The rows without an
        // answer show what the box does by default.
        QTest::newRow("new issue, Escape, default") << false << QStringLiteral("escape") << QString();
        QTest::newRow("new issue, Escape, discard") << false << QStringLiteral("escape") << QStringLiteral("버리기");
        QTest::newRow("new issue, close, keep") << false << QStringLiteral("toggle") << QStringLiteral("계속 편집");
        QTest::newRow("new issue, close, discard") << false << QStringLiteral("toggle") << QStringLiteral("버리기");
        QTest::newRow("edit, Escape, default") << true << QStringLiteral("escape") << QString();
        QTest::newRow("edit, Escape, discard") << true << QStringLiteral("escape") << QStringLiteral("버리기");
        QTest::newRow("edit, cancel edit, keep") << true << QStringLiteral("cancel") << QStringLiteral("계속 편집");
        QTest::newRow("edit, cancel edit, discard") << true << QStringLiteral("cancel") << QStringLiteral("버리기");
    }
    void closingWithTypedChanges_asksFirst()
    {
        QFETCH(bool, editing);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Kept in a variable because the last check compares the whole stored issue with it,
        // whichever way the form was closed.
        const json::Value issue = doc::makeIssue(QStringLiteral("이슈"), QStringLiteral("설명"), {});
        test::loadWithAnother(w, issue);
        if (editing) {
            ui.table()->setCurrentCell(0, 0);
            test::click(w, "bt_edit_selected");
            QVERIFY(test::editingOf(w).isEditing());
            QVERIFY(!test::formOf(w).hasChanges()); // loaded is not typed
        } else {
            ui.trigger("act_toggle_form");
        }
        QTextEdit* desc = ui.textEdit("desc_edit");
        desc->setFocus();
        QTest::keyClicks(desc, QStringLiteral(" more"));
        // Read back from the editor instead of being spelled out, because the text differs by
        // mode: a new issue holds just " more", while an edit also holds the loaded description,
        // with the typing placed wherever the cursor stood.
        const QString typed = desc->toPlainText();
        if (!answer.isEmpty())
            p.answerCaption(answer);
        if (how == QLatin1String("escape"))
            QTest::keyClick(desc, Qt::Key_Escape);
        else if (how == QLatin1String("toggle"))
            ui.toolButton("act_toggle_form")->click();
        else
            ui.click("bt_cancel_edit");
        // Exactly one box per attempt: none would mean the text was dropped silently, and two
        // would mean that the closing steps each asked.
        QCOMPARE(p.messages.size(), 1);
        const MessageSpec& box = p.lastMessage().spec;
        QCOMPARE(box.text, QStringLiteral("양식에 입력한 내용이 아직 문서에 없습니다. 버릴까요?"));
        // Button 0 is the one that keeps the changes, so pressing Return or Escape at the box
        // cannot lose text.
        QCOMPARE(box.defaultButton, 0);
        QCOMPARE(box.escapeButton, 0);
        // All later expectations follow from this flag. For "edit, cancel edit, keep" it is false:
        // the form stays visible, the action checked, the edit active and the text as typed. For
        // "new issue, Escape, discard" it is true: the form is hidden, the action unchecked and
        // the description empty.
        const bool discarded = answer == QStringLiteral("버리기");
        QCOMPARE(ui.form()->isVisible(), !discarded);
        QCOMPARE(ui.action("act_toggle_form")->isChecked(), !discarded);
        QCOMPARE(test::editingOf(w).isEditing(), editing && !discarded);
        QCOMPARE(desc->toPlainText(), discarded ? QString() : typed);
        // Keeping and discarding both leave the document alone; neither answer may save the typed
        // text.
        QCOMPARE(test::documentOf(w).issues()[0], issue);
    }

    void escape_inEditMode_cancelsTheEdit()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        test::loadWithAnother(w, doc::makeIssue(QStringLiteral("이슈"), QStringLiteral("설명"), {}));
        ui.table()->selectRow(0);
        ui.table()->setCurrentCell(0, 0);
        test::click(w, "bt_edit_selected");
        QVERIFY(test::editingOf(w).isEditing());
        ui.textEdit("desc_edit")->setFocus();
        // Nothing was typed since the issue was loaded, so Escape has to end the edit without the
        // question that changed text would raise.
        QTest::keyClick(ui.textEdit("desc_edit"), Qt::Key_Escape);
        QVERIFY(!test::editingOf(w).isEditing());
        QVERIFY(!ui.form()->isVisible());
        // Leaving edit mode has to switch the buttons back too: creating is possible again and
        // there is no edit left to cancel.
        QVERIFY(ui.button("bt_new")->isEnabled());
        QVERIFY(!ui.button("bt_cancel_edit")->isEnabled());
        QCOMPARE(test::documentOf(w).issues()[0], doc::makeIssue(QStringLiteral("이슈"), QStringLiteral("설명"), {}));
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
        // The open cell editor is a child of the table and takes the focus. The key has to go to
        // that child, and the next check proves that an editor really opened before Escape is
        // sent.
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && ui.linkTable()->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_Escape);
        // Escape has to be used up by the cell editor; if it travelled on to the form, the form
        // would close here.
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
        // Both halves matter: the focus has moved on, and the text is still "ab", so the Tab was
        // not typed as well.
        QVERIFY(!te->hasFocus());
        QCOMPARE(te->toPlainText(), QStringLiteral("ab"));
        QWidget* next = QApplication::focusWidget();
        QTest::keyClick(next, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(te->hasFocus());
        QCOMPARE(te->toPlainText(), QStringLiteral("ab"));
        // With Ctrl held the roles swap: the focus stays and the text grows from "ab" to "ab" plus
        // one tab character.
        QTest::keyClick(te, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(te->hasFocus());
        QCOMPARE(te->toPlainText(), QStringLiteral("ab\t"));
    }

    // Tab walks the form as it reads, top to bottom and left to right, and
    // reaches the create, update and delete buttons.
    void tab_walksTheFormInScreenOrder()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        ui.lineEdit("link_in")->setText(QStringLiteral("https://example.org"));
        ui.click("bt_add_link"); // a link table with a row, which used to keep Tab
        QTest::mouseClick(ui.lineEdit("name_edit"), Qt::LeftButton);
        QStringList visited;
        QList<QWidget*> widgets;
        // Focus is read again after every Tab, so the walk follows the window's real order and
        // ends once focus leaves the form. The limit of 20 is above the 14 expected stops; a
        // widget that kept Tab would be recorded repeatedly and fail the comparison instead of
        // looping forever.
        for (QWidget* f = QApplication::focusWidget(); f && ui.form()->isAncestorOf(f) && visited.size() < 20;
             f = QApplication::focusWidget()) {
            visited << f->objectName();
            widgets << f;
            QTest::keyClick(f, Qt::Key_Tab);
        }
        QCOMPARE(visited,
            QString::fromLatin1("name_edit desc_edit done_check tags_edit due_check link_in btn_browse note_in "
                                "bt_add_link bt_del_link link_table "
                                "bt_new bt_edit bt_del2")
                .split(QLatin1Char(' ')));
        // Each stop is below the one before, or beside it to the right.
        for (int i = 1; i < widgets.size(); ++i) {
            // Mapped to window coordinates because the widgets may have different parents, whose
            // own positions could not be compared.
            const QRect a(widgets[i - 1]->mapTo(&w, QPoint(0, 0)), widgets[i - 1]->size());
            const QRect b(widgets[i]->mapTo(&w, QPoint(0, 0)), widgets[i]->size());
            // A stop counts as below when it starts at or under the middle of the previous one.
            // With the previous stop spanning y 100 to 123, the middle is 111, so a top of 130 is
            // below and a top of 104 is not.
            const bool below = b.top() >= a.center().y() && b.top() > a.top();
            // Beside means starting at or past the right edge with overlapping vertical spans. The
            // tops need not be equal, so in the same example a top of 104 passes if the widget
            // lies to the right.
            const bool right = b.left() >= a.right() && b.top() < a.bottom() && a.top() < b.bottom();
            QVERIFY2(below || right, qPrintable(visited[i - 1] + QStringLiteral(" -> ") + visited[i]));
        }
        // And back again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // The walk stopped one step past the form, so a single step back has to land on the last
        // recorded stop.
        QCOMPARE(QApplication::focusWidget(), widgets.last());
    }

    // The link table does not keep Tab: neither with a cell current nor with
    // a cell's editor open, nor with Ctrl held.
    void tab_leavesTheLinkTable_data()
    {
        QTest::addColumn<bool>("editing");
        // Carried as a plain int and turned back into Qt::KeyboardModifiers when the key is sent.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        // The expected names are the table's neighbours in the form's Tab order: bt_new comes
        // after it and bt_del_link before it.
        QTest::newRow("Tab") << false << int(Qt::NoModifier) << QStringLiteral("bt_new");
        QTest::newRow("Shift+Tab") << false << int(Qt::ShiftModifier) << QStringLiteral("bt_del_link");
        QTest::newRow("Ctrl+Tab") << false << int(Qt::ControlModifier) << QStringLiteral("bt_new");
        QTest::newRow("Tab in an editor") << true << int(Qt::NoModifier) << QStringLiteral("bt_new");
        QTest::newRow("Shift+Tab in an editor") << true << int(Qt::ShiftModifier) << QStringLiteral("bt_del_link");
    }
    void tab_leavesTheLinkTable()
    {
        QFETCH(bool, editing);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        QTableWidget* links = ui.linkTable();
        // Two rows give a table that uses Tab for moving between cells somewhere to go from the
        // first row, so leaving the table is a real result.
        for (const char* l : { "https://a.example", "https://b.example" }) {
            QTest::keyClicks(ui.lineEdit("link_in"), QString::fromLatin1(l));
            QTest::mouseClick(ui.button("bt_add_link"), Qt::LeftButton);
        }
        QCOMPARE(links->rowCount(), 2);
        // The rectangle is in viewport coordinates, which is why the clicks below go to the
        // viewport and not to the table itself.
        const QRect cell = links->visualItemRect(links->item(0, 2));
        if (editing) {
            // As a real double click arrives: a press and release first.
            QTest::mouseClick(links->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(links->viewport(), Qt::LeftButton, {}, cell.center());
            // Focus on a descendant and not on the table itself means that a cell editor is open.
            QVERIFY(QApplication::focusWidget() != links);
            QVERIFY(links->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("note"));
        } else {
            QTest::mouseClick(links->viewport(), Qt::LeftButton, {}, cell.center());
            QVERIFY(links->hasFocus());
        }
        // Shift+Tab reaches widgets as Key_Backtab with Shift still set, so the key changes along
        // with the modifier.
        const bool back = modifiers & Qt::ShiftModifier;
        QTest::keyClick(
            QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget()->objectName(), expected);
        if (editing)
            QCOMPARE(links->item(0, 2)->text(), QStringLiteral("note")); // kept, not lost
    }

    // The link editor's commands from the keyboard: F2 edits the current
    // cell, Space ticks the active box, Delete asks to remove the row.
    void linkTable_keys()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        QTableWidget* links = ui.linkTable();
        QTest::keyClicks(ui.lineEdit("link_in"), QStringLiteral("https://a.example"));
        QTest::mouseClick(ui.button("bt_add_link"), Qt::LeftButton);
        QTest::keyClick(ui.lineEdit("link_in"), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        // Steps through the form until the table has focus, or stops on leaving the form; the
        // comparison after the loop tells the two apart.
        while (f != links && ui.form()->isAncestorOf(f)) {
            QTest::keyClick(f, Qt::Key_Tab);
            f = QApplication::focusWidget();
        }
        QCOMPARE(f, links);
        QCOMPARE(links->currentColumn(), 1); // the link cell of the added row
        QTest::keyClick(links, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor != links && links->isAncestorOf(editor));
        // A cell editor opens with its text selected, so typing at once would replace the link.
        // End drops the selection and "/b" is appended to the address.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral("/b"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(links->item(0, 1)->text(), QStringLiteral("https://a.example/b")); // committed on a later turn
        // Focus has to return to the table after the commit, or the keys that follow would not
        // reach it.
        QCOMPARE(QApplication::focusWidget(), links);
        QVERIFY(p.messages.isEmpty());
        QTest::keyClick(links, Qt::Key_Left);
        QCOMPARE(links->currentColumn(), 0);
        QTest::keyClick(links, Qt::Key_Space);
        // One Space ends in Unchecked because an added link starts out ticked.
        QCOMPARE(links->item(0, 0)->checkState(), Qt::Unchecked);
        // Queued before the key press, because the confirmation is asked and answered while the
        // key is being handled.
        p.answerStandard(QMessageBox::Yes);
        QTest::keyClick(links, Qt::Key_Delete);
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("링크 삭제 확인"));
        QCOMPARE(links->rowCount(), 0);
    }

    // Delete in the link table removes the row also while an issue is
    // edited, when the window's Delete (the issue's) is enabled as well.
    void delete_inTheLinkTable_removesTheRow_inEveryMode_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("composing") << false;
        QTest::newRow("editing") << true;
    }
    void delete_inTheLinkTable_removesTheRow_inEveryMode()
    {
        QFETCH(bool, editing);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        // Waits for activation and not just exposure, since Qt matches window shortcuts only in
        // the active window, and the competing Delete is such a shortcut.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        if (editing) {
            test::load(w,
                { doc::makeIssue(QStringLiteral("a"), QString(),
                    { doc::makeLink(QStringLiteral("https://a.example"), QString(), true),
                        doc::makeLink(QStringLiteral("https://b.example"), QString(), true) }) });
            ui.table()->setFocus();
            ui.table()->makeIssueCurrent(0);
            QTest::keyClick(ui.table(), Qt::Key_F2);
            // Confirms the clash this test is about: an edit is running and the issue's delete
            // action is enabled, so both could claim the key.
            QVERIFY(test::editingOf(w).isEditing() && ui.action("act_delete_issue")->isEnabled());
        } else {
            openForm(w);
            for (const char* link : { "https://a.example", "https://b.example" }) {
                ui.lineEdit("link_in")->setText(QString::fromLatin1(link));
                ui.click("bt_add_link");
            }
        }
        QTableWidget* links = ui.linkTable();
        QCOMPARE(links->rowCount(), 2);
        links->setFocus();
        links->setCurrentCell(1, 1);
        p.answerStandard(QMessageBox::Yes);
        QTest::keyClick(links, Qt::Key_Delete);
        // The title shows which of the two deletions asked; a confirmation for the issue would
        // fail here even though a box appeared.
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("링크 삭제 확인"));
        QCOMPARE(links->rowCount(), 1);
        QCOMPARE(test::documentOf(w).size(), editing ? 1 : 0); // the issue stays
    }

    void return_inTheLinkField_addsTheLink()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        QLineEdit* link = ui.lineEdit("link_in");
        QTest::mouseClick(link, Qt::LeftButton);
        QTest::keyClicks(link, QStringLiteral("https://example.org/a"));
        QTest::keyClick(link, Qt::Key_Return);
        QCOMPARE(ui.linkTable()->rowCount(), 1);
        QCOMPARE(ui.linkTable()->item(0, 1)->text(), QStringLiteral("https://example.org/a"));
        QVERIFY(link->text().isEmpty());
        QVERIFY(link->hasFocus()); // ready for the next link
        // Return must not also set off creating an issue, so the issue table has to stay empty.
        QCOMPARE(ui.table()->rowCount(), 0);
        // With nothing to add, Return explains as the add button does.
        QTest::keyClick(link, Qt::Key_Return);
        QCOMPARE(ui.linkTable()->rowCount(), 1);
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("링크 또는 주석 중 하나 이상을 입력하세요."));
    }
};

// Supplies main() with a QApplication and runs the private slots. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFormKeys)
#include "tst_form_keys.moc"
