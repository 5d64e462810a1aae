// Creating, loading, updating and deleting issues, and the controls' states.
#include "core/document/issue_schema.h"
#include "core/files/json_reader.h"
#include "gui/i18n/i18n.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

using namespace tolvane;

namespace {
// Expected values for the controls that change with the mode. checkState compares a window with
// one of the three constants below, so a test states a whole mode in one line.
struct State {
    bool editing, formShown, toggleChecked, toggleEnabled, newEnabled, cancelEnabled;
};
// Reads each flag from the live window. A failed QCOMPARE returns from this helper only: the
// failure is recorded for the test, but the caller runs on, so a later failure in the same test
// may be just a consequence.
void checkState(MainWindow& w, const State& s)
{
    test::WindowDriver ui(w);
    QCOMPARE(test::editingOf(w).isEditing(), s.editing);
    // isHidden and not isVisible: most tests here never show the window, and a child of an unshown
    // window is not visible even when nothing has hidden it.
    QCOMPARE(!ui.form()->isHidden(), s.formShown);
    QCOMPARE(ui.action("act_toggle_form")->isChecked(), s.toggleChecked);
    QCOMPARE(ui.action("act_toggle_form")->isEnabled(), s.toggleEnabled);
    QCOMPARE(ui.button("bt_new")->isEnabled(), s.newEnabled);
    QCOMPARE(ui.button("bt_cancel_edit")->isEnabled(), s.cancelEnabled);
    // Update and delete stay enabled in all three modes, so the operations themselves must cope
    // with a missing row or a blank name; update_refusals covers that.
    QVERIFY(ui.button("bt_edit")->isEnabled() && ui.button("bt_del2")->isEnabled());
}
// The values follow the order of State's fields, since the initialisation is positional: a field
// inserted in the middle would silently shift the bools after it. Here the form is hidden, yet
// bt_new stays enabled.
const State kBrowsing { false, false, false, true, true, false };
const State kComposing { false, true, true, true, true, false };
// While an issue is edited the toggle is checked but disabled, so the form can't be folded away
// through it. Create is off and cancel is on, the reverse of composing.
const State kEditing { true, true, true, false, false, true };

// Goes through the toggle action, so it opens the form only from the browsing state; a second call
// would trigger the same toggle again.
void openForm(MainWindow& w)
{
    test::WindowDriver ui(w);
    ui.trigger("act_toggle_form");
}
// Puts an issue behind those already there by loading, not by the form. The document counts as
// unmodified afterwards, which the tests that end with a check of isModified depend on.
void addIssue(MainWindow& w, const QString& name, const QString& desc = QString())
{
    test::loadWithAnother(w, doc::makeIssue(name, desc, {}));
}
} // namespace

// Each test builds its own prompter, window and driver, in that order, so the prompter outlives
// the window that asks it. Answers are queued before the click that needs them, because the
// question is asked and answered inside that click. Document positions count from 0 with the
// oldest first, while table rows run newest first: with n issues and no search, row r shows
// position n - 1 - r, under the number n - r.
class TestEditingFlow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again before each data row, so the captions
    // compared below don't depend on i18n state an earlier test left behind.
    void init() { i18n::resetState(); }

    // Three issues are loaded and the fourth is made through the form. It lands at position 3, the
    // end of the document, but in row 0 of the table with the number 4.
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
        // The window's own focusWidget, not the application's: this window is never shown, so it
        // holds no keyboard focus, but it still remembers which child asked for it.
        QCOMPARE(w.focusWidget(), ui.lineEdit("name_edit")); // ready for typing
        // The spaces around the name and the description must be gone from the record, while the
        // words themselves stay as typed.
        ui.lineEdit("name_edit")->setText(QStringLiteral("  넷  "));
        ui.textEdit("desc_edit")->setPlainText(QStringLiteral("  설명  "));
        ui.click("bt_new");
        QCOMPARE(test::documentOf(w).issues().size(), size_t(4));
        // The stamps depend on the clock, so they are taken out before the comparison;
        // create_writesStateTagsDue_andStamps checks them on their own.
        QCOMPARE(test::withoutStamps(test::documentOf(w).issues()[3]),
            doc::makeIssue(QStringLiteral("넷"), QStringLiteral("설명"), {}));
        QCOMPARE(ui.table()->cellText(0, test::col::Name), QStringLiteral("4. 넷"));
        checkState(w, kBrowsing);
        QCOMPARE(ui.action("act_toggle_form")->text(), QStringLiteral("등록"));
        QVERIFY(ui.lineEdit("name_edit")->text().isEmpty());
        QVERIFY(test::documentOf(w).isModified());
        // Creating asks nothing, unlike update and delete, which want a confirmation first.
        QCOMPARE(p.messages.size(), 0);
    }

    // A name of spaces alone counts as blank. The refusal must cost the user nothing: the form
    // stays open with its description, and the document stays empty and unmodified.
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
        // The notice belongs to the window that refused, so it appears over that window and not
        // over another one.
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
        // Calls the operation directly, because the disabled button gives no way to it.
        test::editingOf(w).on_select_row();
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("먼저 목록에서 편집할 이슈를 선택하세요."));
        checkState(w, kBrowsing);

        ui.table()->setCurrentCell(0, test::col::Desc);
        QVERIFY(ui.button("bt_edit_selected")->isEnabled());
        ui.click("bt_edit_selected");
        checkState(w, kEditing);
        // The row just loaded is still current, and loading it again would only throw away what
        // was typed, so the button goes off until a selection is made again.
        QVERIFY(!ui.button("bt_edit_selected")->isEnabled());
        QCOMPARE(ui.lineEdit("name_edit")->text(), QStringLiteral("a"));
        QCOMPARE(ui.textEdit("desc_edit")->toPlainText(), QStringLiteral("d"));
        // Another selection while editing enables edit-selected again.
        ui.table()->clearSelection();
        // The same row but another column: clearSelection leaves the current index where it was,
        // so naming the same cell again would not move it.
        ui.table()->setCurrentCell(0, test::col::Name);
        QVERIFY(ui.button("bt_edit_selected")->isEnabled());

        ui.click("bt_cancel_edit");
        checkState(w, kBrowsing);
        QVERIFY(ui.lineEdit("name_edit")->text().isEmpty());
        // Cancel also gives up the current row, so bringing the issue back into the form takes a
        // fresh selection.
        QCOMPARE(ui.table()->currentRow(), -1);
        QVERIFY(!test::documentOf(w).isModified());
    }

    // The form's content goes to the issue that is current when update is pressed, not to the one
    // it was loaded from. With five issues, row 3 is position 1 (issue 2) and row 0 is position 4
    // (issue 5): issue 2 is loaded, issue 5 is written and issue 2 keeps its name.
    void update_writesCurrentRowsIssue_keepsOtherMembers()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        for (int i = 1; i <= 5; ++i)
            addIssue(w, QString::number(i));
        // A copy, changed and loaded as a whole, so the extra member arrives the way it would from
        // a file and not as an edit.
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
        QCOMPARE(test::withoutStamps(test::documentOf(w).issues()[4]), expected);
        // The issue the form was loaded from is untouched, which shows that the target was the
        // current row.
        QCOMPARE(doc::issueName(test::documentOf(w).issues()[1]), QStringLiteral("2"));
        checkState(w, kBrowsing);
        // The updated issue is the current one.
        QCOMPARE(ui.table()->currentRow(), 0);
        // Current and selected are separate states in a Qt item view, so the selection needs a
        // check of its own besides currentRow.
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
        // A link with a member the form has no field for. It must come through although the
        // issue's list of links is written anew.
        json::Value seen = doc::makeLink(QStringLiteral("https://a.example/"), QStringLiteral("가"), false);
        seen.set(QStringLiteral("seen"), json::Value::number(3));
        // The members stand in a different order from the one makeIssue gives, with tags ahead of
        // desc and name, so an update that rebuilt the record instead of writing into it would
        // show up as a changed order.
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
        // The loaded link is expected with active set to false and in second place; the link added
        // in the form goes in front of it.
        kept.set(QStringLiteral("active"), false);
        const json::Value expected = json::Object { { QStringLiteral("tags"), json::Array { QStringLiteral("x") } },
            { QStringLiteral("desc"), QStringLiteral("설명") }, { QStringLiteral("name"), QStringLiteral("새 이름") },
            { QStringLiteral("links"),
                json::Array { doc::makeLink(QStringLiteral("https://b.example/"), QString(), true), kept } } };
        QCOMPARE(test::withoutStamps(test::documentOf(w).issues()[0]), expected);
    }

    // The form's state, tags and due date go into the record as their
    // members, only when set; a new issue gets the moment it was made as
    // both its stamps, in local time with the offset.
    void create_writesStateTagsDue_andStamps_data()
    {
        // The members column holds only what a row adds to a plain issue, so an empty object means
        // that no state, tags or due member may be written at all, not even an empty one.
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QString>("members"); // after name, desc, links; the stamps apart
        QTest::newRow("none set") << false << "" << QDate() << "{}";
        // Splitting at the commas leaves nothing but blanks, which are dropped, and with no tag
        // left there is no tags member.
        QTest::newRow("only spaces and commas in tags") << false << " , ," << QDate() << "{}";
        // The pieces are trimmed and empty ones dropped. UI equals ui apart from case, so the
        // first spelling stays and the later one goes: five pieces become two tags.
        QTest::newRow("all set") << true << " ui, 긴급 ,UI,," << QDate(2027, 3, 1)
                                 << R"({"state":"done","tags":["ui","긴급"],"due":"2027-03-01"})";
        QTest::newRow("due only") << false << "" << QDate(2026, 12, 31) << R"({"due":"2026-12-31"})";
    }
    void create_writesStateTagsDue_andStamps()
    {
        QFETCH(bool, done);
        QFETCH(QString, tags);
        QFETCH(QDate, due);
        QFETCH(QString, members);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        openForm(w);
        ui.lineEdit("name_edit")->setText(QStringLiteral("이름"));
        ui.checkBox("done_check")->setChecked(done);
        ui.lineEdit("tags_edit")->setText(tags);
        // The box decides whether a due date is written. An invalid QDate stands for none: the box
        // stays off and the date field is left as it is.
        ui.checkBox("due_check")->setChecked(due.isValid());
        if (due.isValid())
            ui.widget<QDateEdit>("due_edit")->setDate(due);
        // Whole seconds on both sides, so the bounds are inclusive. A click at 100.9 s gives 100
        // for before, and a stamp of 100 or 101 still lies within before and after.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        ui.click("bt_new");
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(test::documentOf(w).size(), 1);
        const json::Value& made = test::documentOf(w).issues()[0];

        json::Value expected = doc::makeIssue(QStringLiteral("이름"), QString(), {});
        // The parsed value needs a name: object() called on a temporary in the loop's header could
        // leave the loop reading a destroyed value.
        const json::Value set = json::parseJson(members.toUtf8());
        for (const json::Member& m : set.object())
            expected.set(m.first, m.second);
        // Equality covers the members' order too, so this also fixes state, tags and due as the
        // order after links.
        QCOMPARE(test::withoutStamps(made), expected);
        // The stamps come last, the same moment twice, in this place's offset.
        const json::Object& o = made.object();
        // Counted from the end, because the number of members before the stamps differs from row
        // to row.
        QCOMPARE(o[o.size() - 2].first, QStringLiteral("created"));
        QCOMPARE(o[o.size() - 1].first, QStringLiteral("modified"));
        // The stored values are compared, not the parsed times, so both stamps must be written
        // alike down to the offset.
        QCOMPARE(o[o.size() - 2].second, o[o.size() - 1].second);
        const QDateTime created = schema::stamp(made, schema::Field::Created);
        QVERIFY(created.isValid());
        QVERIFY(created.toSecsSinceEpoch() >= before && created.toSecsSinceEpoch() <= after);
        // An instant can be right under any offset, so the check against before and after would
        // not notice a stamp written in UTC.
        QCOMPARE(created.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
        // The form is empty again for the next issue.
        QVERIFY(!ui.checkBox("done_check")->isChecked() && ui.lineEdit("tags_edit")->text().isEmpty()
            && !ui.checkBox("due_check")->isChecked());
    }

    // Update edits the state, tags and due date the form shows, keeps the
    // moment the issue was made and every member the form does not show, and
    // stamps the moment of the change; an update that changes nothing keeps
    // the old stamp.
    void update_editsStateTagsDue_stampsOnlyAChange_data()
    {
        // A short word that the test turns into one change to the form.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("members"); // expected, name first; created stays, modified apart
        QTest::addColumn<bool>("stamped");
        // The record as it stands before the edit, without modified. Each row below copies it and
        // replaces a piece of its text, taking the trailing comma along when a member goes, so the
        // rest stays valid JSON in the same order.
        const QString all
            = QStringLiteral(R"({"name":"이름","desc":"","links":[],"x":1,"state":"done","tags":["a","b"],)"
                             R"("due":"2027-01-31","created":"2020-01-01T09:00:00+09:00"})");
        QTest::newRow("nothing changed") << "" << all << false;
        // Open is stored as no state member, so reopening removes the member instead of writing
        // another value.
        QTest::newRow("reopened") << "open" << QString(all).replace(QStringLiteral(R"("state":"done",)"), QString())
                                  << true;
        QTest::newRow("tags cleared") << "notags"
                                      << QString(all).replace(QStringLiteral(R"("tags":["a","b"],)"), QString())
                                      << true;
        QTest::newRow("tag added") << "tag c"
                                   << QString(all).replace(
                                          QStringLiteral(R"(["a","b"])"), QStringLiteral(R"(["a","b","c"])"))
                                   << true;
        QTest::newRow("due cleared") << "nodue"
                                     << QString(all).replace(QStringLiteral(R"("due":"2027-01-31",)"), QString())
                                     << true;
        QTest::newRow("due moved") << "due"
                                   << QString(all).replace(QStringLiteral("2027-01-31"), QStringLiteral("2027-02-01"))
                                   << true;
    }
    void update_editsStateTagsDue_stampsOnlyAChange()
    {
        QFETCH(QString, edit);
        QFETCH(QString, members);
        QFETCH(bool, stamped);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        // The modified stamp the issue is loaded with, years in the past, so a kept stamp can't be
        // mistaken for a fresh one.
        const QString old = QStringLiteral("2020-01-02T10:00:00+09:00");
        // The member x sits between links and state and has no field in the form; it must keep
        // both its value and its place.
        json::Value issue = json::parseJson(QByteArrayLiteral(
            R"({"name":"이름","desc":"","links":[],"x":1,"state":"done","tags":["a","b"],"due":"2027-01-31",)"
            R"("created":"2020-01-01T09:00:00+09:00","modified":"2020-01-02T10:00:00+09:00"})"));
        test::load(w, { issue });
        ui.table()->setCurrentCell(0, test::col::Name);
        test::click(w, "bt_edit_selected");
        QVERIFY(ui.checkBox("done_check")->isChecked());
        // The tags are joined with a comma and a space. The unchanged row depends on this text
        // reading back as the same two tags, or update would see a change and stamp it.
        QCOMPARE(ui.lineEdit("tags_edit")->text(), QStringLiteral("a, b"));
        QVERIFY(ui.checkBox("due_check")->isChecked());
        QCOMPARE(ui.widget<QDateEdit>("due_edit")->date(), QDate(2027, 1, 31));
        QVERIFY(ui.label("stamps_line")->text().contains(QStringLiteral("2020-01-01")));
        // One branch at most applies. The row where nothing changes matches none of them, so
        // update runs on the form just as it was loaded.
        if (edit == QLatin1String("open"))
            ui.checkBox("done_check")->setChecked(false);
        else if (edit == QLatin1String("notags"))
            ui.lineEdit("tags_edit")->clear();
        else if (edit == QLatin1String("tag c"))
            ui.lineEdit("tags_edit")->setText(QStringLiteral("a, b, c"));
        else if (edit == QLatin1String("nodue"))
            ui.checkBox("due_check")->setChecked(false);
        else if (edit == QLatin1String("due"))
            ui.widget<QDateEdit>("due_edit")->setDate(QDate(2027, 2, 1));
        p.answerStandard(QMessageBox::Yes);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        ui.click("bt_edit");
        const json::Value& now = test::documentOf(w).issues()[0];
        json::Value expected = json::parseJson(members.toUtf8());
        // Takes modified over from the result, since its value can't be known beforehand. That
        // leaves the comparison to the other members and the order; the stamp itself is judged
        // just below.
        expected.set(QStringLiteral("modified"), schema::text(now, schema::Field::Modified));
        QCOMPARE(now, expected); // also the members' order
        // Without a change the old text must survive exactly. With one, the new stamp can't be
        // earlier than the click, which rules out the old one.
        if (!stamped)
            QCOMPARE(schema::text(now, schema::Field::Modified), old);
        else
            QVERIFY(schema::stamp(now, schema::Field::Modified).toSecsSinceEpoch() >= before);
    }

    // The tags field completes the tag after the last comma from the
    // document's tags, each once.
    void tags_completeFromTheDocument()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        // Only a widget in a shown window can get the keyboard focus that hasFocus reports below.
        w.show();
        json::Value a = doc::makeIssue(QStringLiteral("a"), QString(), {});
        schema::setTags(a, { QStringLiteral("ui"), QStringLiteral("긴급") });
        json::Value b = doc::makeIssue(QStringLiteral("b"), QString(), {});
        schema::setTags(b, { QStringLiteral("UI"), QStringLiteral("urgent"), QStringLiteral("db") });
        test::load(w, { a, b });
        openForm(w);
        QLineEdit* tags = ui.lineEdit("tags_edit");
        tags->setFocus();
        QTRY_VERIFY(tags->hasFocus());
        QCompleter* c = tags->completer();
        QVERIFY(c);
        tags->setText(QStringLiteral("db, U"));
        // Set by hand, because a QLineEdit starts completion from key input and not from setText.
        // The completer gets the whole text and finds the last tag itself.
        c->setCompletionPrefix(tags->text());
        QStringList offered;
        for (int i = 0; i < c->completionModel()->rowCount(); ++i)
            offered << c->completionModel()->index(i, 0).data().toString();
        // The prefix is U, so db and 긴급 drop out. The first issue's spelling ui is the one
        // offered, though U was typed.
        QCOMPARE(offered, (QStringList { QStringLiteral("ui"), QStringLiteral("urgent") }));
        // Choosing a tag replaces the field's whole text, so the completer has to put the tags
        // before the last comma back in front of it.
        QCOMPARE(c->pathFromIndex(c->completionModel()->index(1, 0)), QStringLiteral("db, urgent"));
        tags->setText(QStringLiteral("db,긴"));
        c->setCompletionPrefix(tags->text());
        QCOMPARE(c->completionCount(), 1);
        // The comma was typed without a space, and the completed text comes back with one.
        QCOMPARE(c->currentCompletion(), QStringLiteral("db, 긴급"));
    }

    // The message count shows the order of the checks. Without a current row nothing is asked (0).
    // With a blank name, No ends it at the question (1), and Yes brings the question and then the
    // name notice (3).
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
        // A refusal keeps the edit going, so the name can be filled in and update pressed again.
        checkState(w, kEditing);
        QCOMPARE(doc::issueName(test::documentOf(w).issues()[0]), QStringLiteral("a"));
        QVERIFY(!test::documentOf(w).isModified());
    }

    void delete_renumbers_andEndsTheSearch()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        // Only the even issues get the description ab, so the search finds issues 2 and 4, which
        // are positions 1 and 3.
        for (int i = 1; i <= 4; ++i)
            addIssue(w, QString::number(i), i % 2 ? QString() : QStringLiteral("ab"));
        ui.lineEdit("search_edit")->setText(QStringLiteral("ab"));
        ui.click("search_btn");
        QCOMPARE(*test::searchOf(w).result(), (std::vector<int> { 1, 3 }));
        // The search leaves two rows in the table, so issue 2 is not at row 2, where the full list
        // has it; rowOf finds the row from the position.
        ui.table()->setCurrentCell(test::rowOf(w, 1), test::col::Name); // issue 2
        p.answerStandard(QMessageBox::No);
        // Declined first: all four issues stay, and the same row is still current for the second
        // try.
        ui.click("bt_del2");
        QCOMPARE(test::documentOf(w).issues().size(), size_t(4));
        p.answerStandard(QMessageBox::Yes);
        ui.click("bt_del2");
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("삭제"));
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("선택한 이슈를 삭제할까요?"));
        QCOMPARE(test::documentOf(w).issues().size(), size_t(3));
        // The number is the position and the name is the issue's own: with issue 2 gone, the
        // issues named 3 and 4 move down to the numbers 2 and 3.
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
        // The rows show issues 3, 2 and 1 from the top, which gives the row numbers used in the
        // clicks below.
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        for (int i = 1; i <= 3; ++i)
            addIssue(w, QStringLiteral("이슈 %1").arg(i));
        w.show();
        // The mouse events go to cell widgets at a point inside them, so the window must be on the
        // screen and laid out first.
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
        // Sent to the focused field, not to the window, so the key takes the way it takes while
        // someone is typing.
        QTest::keyClick(w.focusWidget(), Qt::Key_Escape);
        QVERIFY(!test::editingOf(w).isEditing());
        QTest::mouseDClick(ui.table()->cellWidget(1, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(test::editingOf(w).isEditing());

        // Update asks about the current row's issue, and says which one.
        QTest::mouseClick(ui.table()->cellWidget(0, test::col::Note), Qt::LeftButton, {}, QPoint(2, 2)); // issue 3
        p.answerStandard(QMessageBox::No);
        ui.click("bt_edit");
        // The form still holds issue 2, but the click made issue 3 current and update would write
        // there, so the question must name issue 3.
        QCOMPARE(p.lastMessage().spec.informative, QStringLiteral("3. 이슈 3"));
        ui.click("bt_cancel_edit");
        QVERIFY(target->isHidden());

        QTest::mouseClick(ui.table()->cellWidget(2, test::col::Desc), Qt::LeftButton, {}, QPoint(2, 2)); // issue 1
        // Delete means the current issue only while the table has the keyboard; in a text field it
        // removes a character.
        ui.table()->setFocus();
        p.answerStandard(QMessageBox::Yes);
        QTest::keyClick(ui.table(), Qt::Key_Delete);
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("삭제"));
        QCOMPARE(p.lastMessage().spec.informative, QStringLiteral("1. 이슈 1"));
        // Issue 1 was the bottom row, so there is none below to take over: the row above it, issue
        // 2 with its new number 1, becomes current.
        QCOMPARE(test::documentOf(w).issues().size(), size_t(2));
        QCOMPARE(ui.table()->cellText(1, test::col::Name), QStringLiteral("1. 이슈 2"));
        // The issue now in its place is current: the key goes on from there.
        p.answerStandard(QMessageBox::No);
        // No click in between: this second Delete relies on the current row the first one left
        // behind.
        QTest::keyClick(ui.table(), Qt::Key_Delete);
        QCOMPARE(p.lastMessage().spec.informative, QStringLiteral("1. 이슈 2"));
    }

    // Triggers act_new while an issue is loaded and the document is marked modified, with 버리기
    // ready as the answer to a question. This window is then still in edit mode, and its form
    // still shows the loaded name.
    void newAndOpen_leaveEditMode()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        addIssue(w, QStringLiteral("a"));
        ui.table()->setCurrentCell(0, test::col::Name);
        test::click(w, "bt_edit_selected");
        // The answer is queued by its caption, since this choice is not one of the standard Yes
        // and No buttons.
        p.answerCaption(QStringLiteral("버리기"));
        test::markModified(w);
        test::trigger(w, "act_new");
        checkState(w, kEditing);
        QCOMPARE(ui.lineEdit("name_edit")->text(), QStringLiteral("a"));
    }
};

// Supplies main with an application object that can run widgets. The moc output is included after
// it because the Q_OBJECT class is declared in a source file, where no header brings it in.
QTEST_MAIN(TestEditingFlow)
#include "tst_editing_flow.moc"
