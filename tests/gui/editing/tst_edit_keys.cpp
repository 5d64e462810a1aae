// Every editing command from the keyboard: the Edit menu's actions and their
// keys, with nothing but key presses, and the window's Tab order.
#include "app/main_window.h"
#include "core/document/issue_schema.h"
#include "gui/i18n/i18n.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

using namespace tolvane;

namespace {

// Sends the key to whatever holds the focus at that moment, so a test follows the focus as a user
// would. QTest offers the key press to shortcuts first, which is how the same call reaches menu
// commands such as F2 or Ctrl+Shift+N.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
}
void type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}
// An empty string stands for no focus, so a comparison with an expected name fails with a readable
// value instead of following a null pointer.
QString focusName()
{
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QString();
}

struct Window : test::WindowFixture {
    Window()
    {
        window.resize(1040, 720);
        window.show();
        window.activateWindow();
    }
    IssueTableView* table() { return ui.table(); }
    QString currentTitle()
    {
        const int row = table()->currentRow();
        return row < 0 ? QString() : table()->cellText(table()->issueModel()->firstRowOfRow(row), test::col::Name);
    }
    bool highlighted(int row)
    {
        QWidget* cell = table()->cellWidget(row, test::col::Name);
        auto* label = qobject_cast<QLabel*>(cell);
        return label
            && label->palette().color(QPalette::WindowText) == table()->palette().color(QPalette::HighlightedText);
    }
};

// The keys that other commands own.
const char* const kReserved[]
    = { "Ctrl+N", "Ctrl+J", "Ctrl+S", "Ctrl+P", "Ctrl+Q", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y" };

} // namespace

class TestEditKeys : public QObject {
    Q_OBJECT

private slots:
    // One test switches to English through lang_en while others compare Korean captions, so the
    // language state is reset before each test function.
    void init() { i18n::resetState(); }

    // New issue, create, edit, update and delete without the mouse; after
    // create and update the issue is current, highlighted and in view, and
    // the keys are back in the table.
    void keyboardOnly_createEditUpdateDelete()
    {
        Window f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        for (const char* name : { "AAA", "BBB" }) {
            press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY(f.ui.form()->isVisible());
            QCOMPARE(focusName(), QStringLiteral("name_edit"));
            type(QString::fromLatin1(name));
            press(Qt::Key_Tab);
            QCOMPARE(focusName(), QStringLiteral("desc_edit"));
            type(QStringLiteral("first line"));
            press(Qt::Key_Return, Qt::ControlModifier); // creates; no line break in the description
            QVERIFY(f.ui.form()->isHidden());
            // The number in the title equals the row count because the new issue takes the highest
            // number: "1. AAA" after the first pass, "2. BBB" after the second.
            QCOMPARE(f.currentTitle(), QStringLiteral("%1. %2").arg(f.table()->rowCount()).arg(QLatin1String(name)));
            QVERIFY(f.table()->hasFocus());
        }
        QCOMPARE(test::documentOf(f.window).size(), 2);
        QCOMPARE(doc::issueDesc(test::documentOf(f.window).at(1)), QStringLiteral("first line"));
        // Newest first: BBB is in row 0 and AAA in row 1, so one Down below moves from issue 2 to
        // issue 1.
        QVERIFY(f.highlighted(0));
        QVERIFY(!f.highlighted(1));

        press(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("1. AAA"));
        press(Qt::Key_F2);
        QVERIFY(f.ui.form()->isVisible());
        QCOMPARE(focusName(), QStringLiteral("name_edit"));
        // End drops a selection the field may have and puts the cursor last, so "-2" is appended
        // to "AAA" and does not replace it.
        press(Qt::Key_End);
        type(QStringLiteral("-2"));
        // The answer is queued first because the question is asked and answered while the key
        // press is still being handled.
        f.prompter.answerStandard(QMessageBox::Yes);
        press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier); // the keypad's Enter as well
        QCOMPARE(f.prompter.lastMessage().spec.title, QStringLiteral("수정 확인"));
        QCOMPARE(doc::issueName(test::documentOf(f.window).at(0)), QStringLiteral("AAA-2"));
        QVERIFY(f.ui.form()->isHidden());
        QCOMPARE(f.currentTitle(), QStringLiteral("1. AAA-2"));
        QVERIFY(f.highlighted(1) && !f.highlighted(0));
        QVERIFY(f.table()->hasFocus());

        f.prompter.answerStandard(QMessageBox::Yes);
        press(Qt::Key_Delete);
        QCOMPARE(f.prompter.lastMessage().spec.title, QStringLiteral("삭제"));
        QCOMPARE(f.prompter.lastMessage().spec.informative, QStringLiteral("1. AAA-2"));
        QCOMPARE(test::documentOf(f.window).size(), 1);
    }

    // The keys act where they belong: Delete and Ctrl+Return in the fields
    // do what they do there, the form's Return in the note is a line break.
    void keys_stayWithTheFieldsTheyBelongTo()
    {
        Window f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        test::load(f.window, { doc::makeIssue(QStringLiteral("keep"), QString(), {}) });
        QTest::mouseClick(f.table()->cellWidget(0, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2));
        press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        type(QStringLiteral("abc"));
        press(Qt::Key_Home);
        press(Qt::Key_Delete); // a character, not the current issue
        QCOMPARE(f.ui.lineEdit("name_edit")->text(), QStringLiteral("bc"));
        QCOMPARE(test::documentOf(f.window).size(), 1);
        QVERIFY(f.prompter.messages.isEmpty());
        f.ui.textEdit("note_in")->setFocus(Qt::TabFocusReason);
        type(QStringLiteral("n"));
        press(Qt::Key_Return);
        QCOMPARE(f.ui.textEdit("note_in")->toPlainText(), QStringLiteral("n\n"));
        press(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(test::documentOf(f.window).size(), 2);
        QCOMPARE(doc::issueName(test::documentOf(f.window).at(1)), QStringLiteral("bc"));
    }

    // Ctrl+D in the table makes the current issue done, again open; each is
    // a step undo takes back, and the issue stays current. In the form it
    // ticks the form's box and leaves the document alone.
    void ctrlD_togglesDone_inTheTableAndTheForm()
    {
        Window f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const Document loaded { doc::makeIssue(QStringLiteral("a"), QString(), {}),
            doc::makeIssue(QStringLiteral("b"), QString(), {}) };
        test::load(f.window, loaded);
        ProjectDocument& d = test::documentOf(f.window);
        QTest::mouseClick(
            f.table()->cellWidget(test::rowOf(f.window, 0), test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2));
        press(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(schema::isDone(d.at(0)));
        QVERIFY(schema::stamp(d.at(0), schema::Field::Modified).isValid());
        QCOMPARE(d.at(1), loaded[1]);
        QCOMPARE(f.currentTitle(), QStringLiteral("1. a"));
        press(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!schema::isDone(d.at(0)));
        QVERIFY(!schema::member(d.at(0), schema::Field::State)); // open is no member
        press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(schema::isDone(d.at(0)));
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(d.issues(), loaded);
        QVERIFY(!d.isModified());

        press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(focusName(), QStringLiteral("name_edit"));
        type(QStringLiteral("c"));
        f.ui.checkBox("done_check")->setFocus(Qt::TabFocusReason);
        press(Qt::Key_D, Qt::ControlModifier);
        QVERIFY(f.ui.checkBox("done_check")->isChecked());
        QCOMPARE(d.issues(), loaded);
        press(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(d.size(), 3);
        QVERIFY(schema::isDone(d.at(2)));
    }

    // Ctrl+F puts the keyboard in the search field, Return searches, Escape
    // there clears the search.
    void find_searchAndClearFromTheKeyboard()
    {
        Window f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        test::load(f.window,
            { doc::makeIssue(QStringLiteral("alpha"), QString(), {}),
                doc::makeIssue(QStringLiteral("beta"), QString(), {}),
                doc::makeIssue(QStringLiteral("alphabet"), QString(), {}) });
        QLineEdit* field = f.ui.lineEdit("search_edit");
        field->setText(QStringLiteral("old"));
        QTest::mouseClick(f.table()->cellWidget(0, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2));
        press(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->selectedText(), QStringLiteral("old"));
        type(QStringLiteral("alpha"));
        press(Qt::Key_Return);
        QCOMPARE(f.table()->rowCount(), 2);
        QVERIFY(test::searchOf(f.window).result());
        press(Qt::Key_Escape);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(f.table()->rowCount(), 3);
        QVERIFY(!test::searchOf(f.window).result());
        // Escape elsewhere leaves a search alone.
        type(QStringLiteral("beta"));
        press(Qt::Key_Return);
        QTest::mouseClick(f.table()->cellWidget(0, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2));
        press(Qt::Key_Escape);
        QCOMPARE(f.table()->rowCount(), 1);
    }

    // When the search field waits behind the toolbar's extension button (a
    // narrow window at a large font), Ctrl+F still reaches it. The toolbar is
    // narrowed here, since the smallest window holds the whole toolbar.
    void find_reachesAFieldBehindTheToolbarExtension()
    {
        Window f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        auto* toolbar = f.window.findChild<QToolBar*>(QStringLiteral("toolbar"));
        QVERIFY(toolbar);
        QLineEdit* field = f.ui.lineEdit("search_edit");
        toolbar->setMaximumWidth(field->mapTo(toolbar, QPoint(0, 0)).x());
        QTRY_VERIFY(!field->isVisible());
        QTest::mouseClick(f.table()->viewport(), Qt::LeftButton);
        press(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(field->isVisible()); // the toolbar opens out, animated
        QCOMPARE(QApplication::focusWidget(), field);
        type(QStringLiteral("zz"));
        QCOMPARE(field->text(), QStringLiteral("zz"));
    }

    // The Edit menu lists every command with its key, and no two commands
    // offered at the same time share one; the keys of the file commands and
    // of undo and redo stay theirs.
    void editMenu_everyCommandHasItsOwnKey()
    {
        Window f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QMenu* menu = f.ui.menu("edit_menu");
        QStringList names;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) {
                names << a->objectName();
                QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->objectName()));
            }
        for (const char* name : { "act_new_issue", "act_edit_issue", "act_create_issue", "act_update_issue",
                 "act_delete_issue", "act_toggle_done", "act_find" })
            QVERIFY2(names.contains(QLatin1String(name)), name);

        test::load(f.window, { doc::makeIssue(QStringLiteral("a"), QString(), {}) });
        auto checkNoClash = [&f](const char* state) {
            QHash<QKeySequence, QString> owner;
            for (QAction* a : f.window.findChildren<QAction*>()) {
                if (!a->isEnabled() || test::widgetsOf(a).isEmpty())
                    continue;
                for (const QKeySequence& k : a->shortcuts()) {
                    for (const char* reserved : kReserved)
                        if (k == QKeySequence(QString::fromLatin1(reserved)))
                            QVERIFY2(menuOf(a) == QStringLiteral("파일(&F)")
                                    || a->objectName().contains(QLatin1String("do")),
                                qPrintable(QStringLiteral("%1 takes %2").arg(a->objectName(), k.toString())));
                    const QString other = owner.value(k);
                    QVERIFY2(other.isEmpty() || a->shortcutContext() != Qt::WindowShortcut,
                        qPrintable(QStringLiteral("%1: %2 and %3 share %4")
                                       .arg(QLatin1String(state), other, a->objectName(), k.toString())));
                    if (a->shortcutContext() == Qt::WindowShortcut)
                        owner.insert(k, a->objectName());
                }
            }
        };
        checkNoClash("browsing");
        QTest::mouseClick(f.table()->cellWidget(0, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2));
        press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        checkNoClash("composing");
        QVERIFY(f.ui.action("act_create_issue")->isEnabled() && !f.ui.action("act_update_issue")->isEnabled());
        press(Qt::Key_Escape);
        QTest::mouseClick(f.table()->cellWidget(0, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2));
        press(Qt::Key_F2);
        checkNoClash("editing");
        QVERIFY(!f.ui.action("act_create_issue")->isEnabled() && f.ui.action("act_update_issue")->isEnabled());
        QVERIFY(!f.ui.action("act_new_issue")->isEnabled());
    }

    // Tab visits the window as it reads: the toolbar's controls, the form,
    // the table, the font buttons, and comes round again.
    void tab_followsTheScreen()
    {
        Window f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        test::load(f.window, { doc::makeIssue(QStringLiteral("a"), QString(), {}) });
        QTest::mouseClick(f.table()->cellWidget(0, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2));
        press(Qt::Key_F2); // the form is open, and the cancel button enabled
        // From the toolbar's first enabled button (the form's toggle waits
        // while an issue is edited), which Tab reaches like the others.
        QWidget* start = f.ui.toolButton("act_full");
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited;
        for (QWidget* w = start; visited.size() < 40; w = QApplication::focusWidget()) {
            if (!visited.isEmpty() && w == start)
                break;
            visited << w;
            press(Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), start); // round the window and back
        QStringList names;
        for (QWidget* w : visited)
            names << w->objectName();
        for (const char* name : { "bt_cancel_edit", "search_edit", "name_edit", "bt_del2", "table", "btn_font_down" })
            QVERIFY2(names.contains(QLatin1String(name)), qPrintable(names.join(QLatin1Char(' '))));
        QVERIFY(visited.contains(f.ui.toolButton("act_compact")));
        for (int i = 1; i < visited.size(); ++i) {
            const QRect a(visited[i - 1]->mapToGlobal(QPoint(0, 0)), visited[i - 1]->size());
            const QRect b(visited[i]->mapToGlobal(QPoint(0, 0)), visited[i]->size());
            const bool below = b.top() >= a.center().y() && b.top() > a.top();
            const bool right = b.left() >= a.right() && b.top() < a.bottom() && a.top() < b.bottom();
            QVERIFY2(below || right, qPrintable(names[i - 1] + QStringLiteral(" -> ") + names[i]));
        }
    }

private:
    static QString menuOf(QAction* a)
    {
        for (QWidget* w : test::widgetsOf(a))
            if (auto* m = qobject_cast<QMenu*>(w))
                return m->title();
        return QString();
    }
};

QTEST_MAIN(TestEditKeys)
#include "tst_edit_keys.moc"
