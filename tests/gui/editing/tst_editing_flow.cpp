// Creating, loading, updating and deleting issues, and the controls' states.
#include "gui/i18n/i18n.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

using namespace tolvane;

namespace {
struct State {
    bool editing, formShown, toggleChecked, toggleEnabled, newEnabled, cancelEnabled;
};
void checkState(MainWindow& w, const State& s)
{
    test::WindowDriver ui(w);
    QCOMPARE(test::editingOf(w).isEditing(), s.editing);
    QCOMPARE(!ui.form()->isHidden(), s.formShown);
    QCOMPARE(ui.action("act_toggle_form")->isChecked(), s.toggleChecked);
    QCOMPARE(ui.action("act_toggle_form")->isEnabled(), s.toggleEnabled);
    QCOMPARE(ui.button("bt_new")->isEnabled(), s.newEnabled);
    QCOMPARE(ui.button("bt_cancel_edit")->isEnabled(), s.cancelEnabled);
    QVERIFY(ui.button("bt_edit")->isEnabled() && ui.button("bt_del2")->isEnabled());
}
const State kBrowsing { false, false, false, true, true, false };
const State kComposing { false, true, true, true, true, false };
const State kEditing { true, true, true, false, false, true };

void openForm(MainWindow& w)
{
    test::WindowDriver ui(w);
    ui.trigger("act_toggle_form");
}
void addIssue(MainWindow& w, const QString& name, const QString& desc = QString())
{
    test::loadWithAnother(w, doc::makeIssue(name, desc, {}));
}
} // namespace

class TestEditingFlow : public QObject {
    Q_OBJECT

private slots:
    void init() { i18n::resetState(); }

    void create_appendsNewestFirst_hidesForm_setsDirty()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        for (const char16_t* n : { u"하나", u"둘", u"셋" })
            addIssue(w, QString::fromUtf16(n));
        checkState(w, kBrowsing);
        openForm(w);
        checkState(w, kComposing);
        QCOMPARE(ui.action("act_toggle_form")->text(), QStringLiteral("닫기"));
        QCOMPARE(w.focusWidget(), ui.lineEdit("name_edit")); // ready for typing
        ui.lineEdit("name_edit")->setText(QStringLiteral("  넷  "));
        ui.textEdit("desc_edit")->setPlainText(QStringLiteral("  설명  "));
        ui.click("bt_new");
        QCOMPARE(test::documentOf(w).issues().size(), size_t(4));
        QCOMPARE(test::documentOf(w).issues()[3], doc::makeIssue(QStringLiteral("넷"), QStringLiteral("설명"), {}));
        QCOMPARE(ui.table()->cellText(0, test::col::Name), QStringLiteral("4. 넷"));
        checkState(w, kBrowsing);
        QCOMPARE(ui.action("act_toggle_form")->text(), QStringLiteral("등록"));
        QVERIFY(ui.lineEdit("name_edit")->text().isEmpty());
        QVERIFY(test::documentOf(w).isModified());
        QCOMPARE(p.messages.size(), 0);
    }

    void create_blankName_refused()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        ui.lineEdit("name_edit")->setText(QStringLiteral("   "));
        ui.textEdit("desc_edit")->setPlainText(QStringLiteral("keep"));
        ui.click("bt_new");
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("안내"));
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("이슈명은 필수입니다."));
        QCOMPARE(p.lastMessage().spec.parent, &w);
        QVERIFY(test::documentOf(w).issues().empty() && !test::documentOf(w).isModified());
        QCOMPARE(ui.textEdit("desc_edit")->toPlainText(), QStringLiteral("keep"));
        checkState(w, kComposing);
    }

    void editSelected_withoutRow_notice_thenLoad()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        addIssue(w, QStringLiteral("a"), QStringLiteral("d"));
        // The button is off without a selection; the operation still refuses.
        QVERIFY(!ui.button("bt_edit_selected")->isEnabled());
        test::editingOf(w).on_select_row();
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("먼저 목록에서 편집할 이슈를 선택하세요."));
        checkState(w, kBrowsing);

        ui.table()->setCurrentCell(0, test::col::Desc);
        QVERIFY(ui.button("bt_edit_selected")->isEnabled());
        ui.click("bt_edit_selected");
        checkState(w, kEditing);
        QVERIFY(!ui.button("bt_edit_selected")->isEnabled());
        QCOMPARE(ui.lineEdit("name_edit")->text(), QStringLiteral("a"));
        QCOMPARE(ui.textEdit("desc_edit")->toPlainText(), QStringLiteral("d"));
        // Another selection while editing enables edit-selected again.
        ui.table()->clearSelection();
        ui.table()->setCurrentCell(0, test::col::Name);
        QVERIFY(ui.button("bt_edit_selected")->isEnabled());

        ui.click("bt_cancel_edit");
        checkState(w, kBrowsing);
        QVERIFY(ui.lineEdit("name_edit")->text().isEmpty());
        QCOMPARE(ui.table()->currentRow(), -1);
        QVERIFY(!test::documentOf(w).isModified());
    }

    void update_writesCurrentRowsIssue_keepsOtherMembers()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        for (int i = 1; i <= 5; ++i)
            addIssue(w, QString::number(i));
        Document withExtra = test::documentOf(w).issues();
        withExtra[4].set(QStringLiteral("extra"), json::Value::number(7));
        test::load(w, withExtra);
        // Load issue 2 (row 3), then make issue 5 (row 0) current and update.
        ui.table()->setCurrentCell(3, test::col::Name);
        test::click(w, "bt_edit_selected");
        ui.lineEdit("name_edit")->setText(QStringLiteral("바뀜"));
        ui.table()->setCurrentCell(0, test::col::Name);
        p.answerStandard(QMessageBox::Yes);
        ui.click("bt_edit");
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("수정 확인"));
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("선택한 이슈를 수정할까요?"));
        QCOMPARE(p.lastMessage().buttonCaptions(), (QStringList { QStringLiteral("Yes"), QStringLiteral("No") }));
        // The members the form does not show stay with the record written over.
        json::Value expected = doc::makeIssue(QStringLiteral("바뀜"), QString(), {});
        expected.set(QStringLiteral("extra"), json::Value::number(7));
        QCOMPARE(test::documentOf(w).issues()[4], expected);
        QCOMPARE(doc::issueName(test::documentOf(w).issues()[1]), QStringLiteral("2"));
        checkState(w, kBrowsing);
        // The updated issue is the current one.
        QCOMPARE(ui.table()->currentRow(), 0);
        QVERIFY(ui.table()->selectionModel()->isSelected(ui.table()->model()->index(0, test::col::Name)));
        QVERIFY(test::documentOf(w).isModified());
    }

    // Update writes what the form shows into the record it read: members it
    // does not show stay where they stood, in the issue and in each link it
    // loaded; a link added in the form is a new record of the form's members.
    void update_keepsMembersTheFormDoesNotShow()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        json::Value seen = doc::makeLink(QStringLiteral("https://a.example/"), QStringLiteral("가"), false);
        seen.set(QStringLiteral("seen"), json::Value::number(3));
        json::Value issue = json::Object { { QStringLiteral("tags"), json::Array { QStringLiteral("x") } },
            { QStringLiteral("desc"), QStringLiteral("설명") }, { QStringLiteral("name"), QStringLiteral("이름") },
            { QStringLiteral("links"), json::Array { seen } } };
        test::load(w, { issue });
        ui.table()->setCurrentCell(0, test::col::Name);
        test::click(w, "bt_edit_selected");
        ui.lineEdit("name_edit")->setText(QStringLiteral("새 이름"));
        ui.lineEdit("link_in")->setText(QStringLiteral("https://b.example/"));
        ui.click("bt_add_link");
        p.answerStandard(QMessageBox::Yes);
        ui.click("bt_edit");

        json::Value kept = seen;
        kept.set(QStringLiteral("active"), false);
        const json::Value expected = json::Object { { QStringLiteral("tags"), json::Array { QStringLiteral("x") } },
            { QStringLiteral("desc"), QStringLiteral("설명") }, { QStringLiteral("name"), QStringLiteral("새 이름") },
            { QStringLiteral("links"),
                json::Array { doc::makeLink(QStringLiteral("https://b.example/"), QString(), true), kept } } };
        QCOMPARE(test::documentOf(w).issues()[0], expected);
    }

    void update_refusals()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        addIssue(w, QStringLiteral("a"));
        test::click(w, "bt_edit"); // no current row: nothing
        QCOMPARE(p.messages.size(), 0);
        ui.table()->setCurrentCell(0, test::col::Name);
        test::click(w, "bt_edit_selected");
        ui.lineEdit("name_edit")->clear();
        p.answerStandard(QMessageBox::No);
        test::click(w, "bt_edit");
        QCOMPARE(p.messages.size(), 1);
        p.answerStandard(QMessageBox::Yes);
        test::click(w, "bt_edit"); // confirmed first, then the name notice
        QCOMPARE(p.messages.size(), 3);
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("이슈명은 필수입니다."));
        checkState(w, kEditing);
        QCOMPARE(doc::issueName(test::documentOf(w).issues()[0]), QStringLiteral("a"));
        QVERIFY(!test::documentOf(w).isModified());
    }

    void delete_renumbers_andEndsTheSearch()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        for (int i = 1; i <= 4; ++i)
            addIssue(w, QString::number(i), i % 2 ? QString() : QStringLiteral("ab"));
        ui.lineEdit("search_edit")->setText(QStringLiteral("ab"));
        ui.click("search_btn");
        QCOMPARE(*test::searchOf(w).result(), (std::vector<int> { 1, 3 }));
        ui.table()->setCurrentCell(test::rowOf(w, 1), test::col::Name); // issue 2
        p.answerStandard(QMessageBox::No);
        ui.click("bt_del2");
        QCOMPARE(test::documentOf(w).issues().size(), size_t(4));
        p.answerStandard(QMessageBox::Yes);
        ui.click("bt_del2");
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("삭제"));
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("선택한 이슈를 삭제할까요?"));
        QCOMPARE(test::documentOf(w).issues().size(), size_t(3));
        QCOMPARE(ui.table()->cellText(0, test::col::Name), QStringLiteral("3. 4"));
        QCOMPARE(ui.table()->cellText(1, test::col::Name), QStringLiteral("2. 3"));
        QVERIFY(!test::searchOf(w).result()); // every issue is shown again
        QVERIFY(test::documentOf(w).isModified());
        checkState(w, kBrowsing);
    }

    // Double click edits, the Delete key deletes, and the boxes and the form
    // name the issue they act on.
    void mouseAndKeys_actOnTheIssueTheyName()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        for (int i = 1; i <= 3; ++i)
            addIssue(w, QStringLiteral("이슈 %1").arg(i));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QLabel* target = ui.label("edit_target");
        QVERIFY(target->isHidden());

        QTest::mouseDClick(ui.table()->cellWidget(1, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2)); // issue 2
        QVERIFY(test::editingOf(w).isEditing());
        QCOMPARE(ui.lineEdit("name_edit")->text(), QStringLiteral("이슈 2"));
        QVERIFY(!target->isHidden());
        QCOMPARE(target->text(), QStringLiteral("2. 이슈 2"));
        // The keyboard is in the form now: Escape ends the edit.
        QCOMPARE(w.focusWidget(), ui.lineEdit("name_edit"));
        QTest::keyClick(w.focusWidget(), Qt::Key_Escape);
        QVERIFY(!test::editingOf(w).isEditing());
        QTest::mouseDClick(ui.table()->cellWidget(1, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(test::editingOf(w).isEditing());

        // Update asks about the current row's issue, and says which one.
        QTest::mouseClick(ui.table()->cellWidget(0, test::col::Note), Qt::LeftButton, {}, QPoint(2, 2)); // issue 3
        p.answerStandard(QMessageBox::No);
        ui.click("bt_edit");
        QCOMPARE(p.lastMessage().spec.informative, QStringLiteral("3. 이슈 3"));
        ui.click("bt_cancel_edit");
        QVERIFY(target->isHidden());

        QTest::mouseClick(ui.table()->cellWidget(2, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2)); // issue 1
        ui.table()->setFocus();
        p.answerStandard(QMessageBox::Yes);
        QTest::keyClick(ui.table(), Qt::Key_Delete);
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("삭제"));
        QCOMPARE(p.lastMessage().spec.informative, QStringLiteral("1. 이슈 1"));
        QCOMPARE(test::documentOf(w).issues().size(), size_t(2));
        QCOMPARE(ui.table()->cellText(1, test::col::Name), QStringLiteral("1. 이슈 2"));
        // The issue now in its place is current: the key goes on from there.
        p.answerStandard(QMessageBox::No);
        QTest::keyClick(ui.table(), Qt::Key_Delete);
        QCOMPARE(p.lastMessage().spec.informative, QStringLiteral("1. 이슈 2"));
    }

    void newAndOpen_leaveEditMode()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        addIssue(w, QStringLiteral("a"));
        ui.table()->setCurrentCell(0, test::col::Name);
        test::click(w, "bt_edit_selected");
        p.answerCaption(QStringLiteral("버리기"));
        test::markModified(w);
        test::trigger(w, "act_new");
        checkState(w, kEditing);
        QCOMPARE(ui.lineEdit("name_edit")->text(), QStringLiteral("a"));
    }
};

QTEST_MAIN(TestEditingFlow)
#include "tst_editing_flow.moc"
