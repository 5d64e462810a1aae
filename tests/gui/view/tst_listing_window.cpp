// Sorting and filtering the issue table on the real window: the header, the
// sort menu, the filter row, the search on top of them, the count in the
// status bar, and edits while the table is sorted and filtered.
#include "core/document/issue_schema.h"
#include "core/view/listing.h"
#include "gui/i18n/i18n.h"
#include "gui/view/issue_table_view.h"
#include "gui/view/listing_controller.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace tolvane;

namespace {

using Numbers = QList<int>; // issue numbers top to bottom

// The description is the same 설명 for each issue, so a search for that word matches the whole
// document and narrows nothing. An invalid due date leaves the field unset, which is how issue 3
// gets no date.
json::Value issue(const QString& name, bool done, const QStringList& tags, QDate due, int links = 0)
{
    json::Array l;
    for (int i = 0; i < links; ++i)
        l.push_back(doc::makeLink(QStringLiteral("https://x.example/%1").arg(i), QString(), true));
    json::Value v = doc::makeIssue(name, QStringLiteral("설명"), std::move(l));
    schema::setDone(v, done);
    schema::setTags(v, tags);
    if (due.isValid())
        schema::setDate(v, schema::Field::Due, due);
    return v;
}

// Six issues: names out of number order, two done, tags on four, one with
// three links (its rows must move with it).
Document six()
{
    // The due dates lie in 2099 so that nothing here counts as overdue on the day the tests run.
    // They are spread so that date order (2, 4, 6, 5, 1) differs from both number order and name
    // order.
    const QDate d(2099, 1, 1);
    Document doc;
    doc.push_back(issue(QStringLiteral("다람쥐"), false, { QStringLiteral("ui") }, d.addDays(5)));
    doc.push_back(issue(QStringLiteral("가을"), true, { QStringLiteral("ui"), QStringLiteral("긴급") }, d, 3));
    doc.push_back(issue(QStringLiteral("나비"), false, {}, QDate()));
    doc.push_back(issue(QStringLiteral("마을"), false, { QStringLiteral("긴급") }, d.addDays(1), 2));
    doc.push_back(issue(QStringLiteral("라면"), true, {}, d.addDays(3)));
    doc.push_back(issue(QStringLiteral("바다"), false, { QStringLiteral("ui") }, d.addDays(2)));
    return doc;
}

// An issue with several links takes several rows, but its name cell sits in the first of them
// only. Skipping rows without that cell counts the issue once. The cell's user data is the
// zero-based position, so one is added to get the number.
Numbers shown(const IssueTableView* t)
{
    Numbers out;
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->hasCell(r, test::col::Name))
            out << t->cellData(r, test::col::Name, Qt::UserRole).toInt() + 1;
    return out;
}

// What a listing made afresh over the document shows, and that every row of
// the table belongs to the issue it says, its links in their rows and its
// number in its name cell.
void verifyTable(const MainWindow& w, const IssueTableView* t)
{
    const Document& d = test::documentOf(w).issues();
    IssueTableModel* m = t->issueModel();
    // The expected list comes from a second listing that shares the document, sort and filter with
    // the table but none of its state, so an update the table missed shows up as a difference.
    Listing fresh(&d);
    fresh.setSort(m->sortOrder());
    // The empty optional stands for no search result. The check therefore fits a table with no
    // search active, which holds for the tests that call it.
    std::vector<int> expected = fresh.order(std::nullopt, m->filter(), QDate::currentDate());
    Numbers want;
    for (int p : expected)
        want << p + 1;
    QCOMPARE(shown(t), want);
    int row = 0;
    for (int p : expected) {
        // An issue without links still takes one row. The six issues with 3 and 2 links on numbers
        // 2 and 4 make 1+3+1+2+1+1 = 9 rows.
        const int k = std::max<int>(1, int(doc::issueLinks(d.at(size_t(p))).size()));
        for (int i = 0; i < k; ++i, ++row) {
            QCOMPARE(m->positionOfRow(row), p);
            // Rows of one issue follow each other without a gap: for the i-th of them the first
            // row lies i rows higher, whichever row is asked about.
            QCOMPARE(m->firstRowOfRow(row), row - i);
        }
        // The inner loop has already moved row past this issue, so row - k is its first row, where
        // the name cell is. The number in the text is the position in the document plus one,
        // whatever the sort.
        QCOMPARE(t->cellText(row - k, test::col::Name),
            QStringLiteral("%1. %2").arg(p + 1).arg(doc::issueName(d.at(size_t(p)))));
    }
    // No rows may be left over below the last expected issue, such as link rows of one that was
    // filtered out or deleted.
    QCOMPARE(t->rowCount(), row);
}

} // namespace

// Each test gets its own window with the six issues loaded, drives it through named controls and
// signals, and compares the table with a fixed list of numbers or, after edits, with
// verifyTable().
class TestListingWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WindowFixture> m_f;
    MainWindow& window() { return m_f->window; }
    test::WindowDriver& ui() { return m_f->ui; }
    IssueTableView* table() { return ui().table(); }
    ListingController& listing() { return *window().findChild<ListingController*>(QStringLiteral("listing")); }
    QString count() { return ui().label("search_count")->text(); }

    // The button runs the search at once, so callers can compare the table straight away without
    // waiting for a typing pause.
    void search(const QString& text)
    {
        ui().lineEdit("search_edit")->setText(text);
        ui().click("search_btn");
    }
    void pickState(int index)
    {
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(),
        // so the signal is sent by hand after the index is in place.
        auto* box = ui().widget<QComboBox>("filter_state");
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    void pickTag(const QString& tag)
    {
        // The menu is not opened on screen, so aboutToShow is sent by hand before its entries are
        // read. The entry is toggled rather than set: picking the same tag twice would take it off
        // again.
        QMenu* menu = ui().widget<QMenu>("tag_menu");
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text() == tag)
                a->toggle();
    }
    // Takes an issue number, counted from one, while rowOf() takes a position, counted from zero.
    // The row is looked up at the time of the call, so it is right under the present sort and
    // filter.
    void current(int number) { table()->setCurrentCell(test::rowOf(window(), number - 1), test::col::Name); }

private slots:
    void init()
    {
        // The language state is global and outlives a window. It is reset before the new window is
        // built, because captions_followTheLanguage switches to English and the other tests
        // compare Korean texts.
        i18n::resetState();
        m_f = std::make_unique<test::WindowFixture>();
        test::load(window(), six());
    }
    // Qt Test calls this after a failed test too, so no window is carried over into the next one.
    void cleanup() { m_f.reset(); }

    void header_sortsByName_againDescending_menuBackToDefault()
    {
        QHeaderView* header = table()->horizontalHeader();
        // With no sort chosen the newest issue is at the top, and the header shows no arrow
        // because this order belongs to no column.
        QCOMPARE(shown(table()), (Numbers { 6, 5, 4, 3, 2, 1 }));
        QVERIFY(!header->isSortIndicatorShown());
        emit header->sectionClicked(test::col::Name);
        // By name the order is 가을, 나비, 다람쥐, 라면, 마을, 바다, that is 2, 3, 1, 5, 4, 6. A second click
        // on the same header turns exactly this list round.
        QCOMPARE(shown(table()), (Numbers { 2, 3, 1, 5, 4, 6 }));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // Header and menu are two views of one sort: a click on the header must also move the
        // check mark in the menu.
        QVERIFY(ui().action("act_sort_name")->isChecked());
        emit header->sectionClicked(test::col::Name);
        QCOMPARE(shown(table()), (Numbers { 6, 4, 5, 1, 3, 2 }));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QVERIFY(ui().action("act_sort_descending")->isChecked());
        // Another column's header sorts nothing: it has no key.
        emit header->sectionClicked(test::col::Desc);
        QCOMPARE(shown(table()), (Numbers { 6, 4, 5, 1, 3, 2 }));
        ui().trigger("act_sort_default");
        QCOMPARE(shown(table()), (Numbers { 6, 5, 4, 3, 2, 1 }));
        QVERIFY(!header->isSortIndicatorShown());
        // The way back to the default is offered only while there is a sort to undo.
        QVERIFY(!ui().action("act_sort_default")->isEnabled());
        // The document and its numbers stay as they were throughout.
        QCOMPARE(doc::issueName(m_f->document().issues().at(0)), QStringLiteral("다람쥐"));
        verifyTable(window(), table());
    }

    void headerMenu_offersEveryKey()
    {
        QMenu* menu = ui().widget<QMenu>("sort_menu");
        QStringList names;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                names << a->objectName();
        // The comparison covers the order as well as the names, with separators left out, so an
        // entry added to or moved in the menu has to be changed here too.
        QCOMPARE(names,
            QStringList({ QStringLiteral("act_sort_number"), QStringLiteral("act_sort_name"),
                QStringLiteral("act_sort_state"), QStringLiteral("act_sort_due"), QStringLiteral("act_sort_modified"),
                QStringLiteral("act_sort_ascending"), QStringLiteral("act_sort_descending"),
                QStringLiteral("act_sort_default") }));
        QCOMPARE(table()->horizontalHeader()->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    // Sort x filters x search, through the controls a user works.
    void sortFiltersSearch_data()
    {
        QTest::addColumn<QString>("sort"); // action name, or empty
        QTest::addColumn<bool>("again"); // the same key once more: descending
        QTest::addColumn<int>("state"); // filter_state's index
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Numbers>("expected");
        QTest::addColumn<QString>("status");
        const QStringList none;
        // Issue 3 has no due date and goes last when sorted by date ascending.
        QTest::newRow("due, all") << "act_sort_due" << false << 0 << none << "" << Numbers { 2, 4, 6, 5, 1, 3 }
                                  << "표시 6건 / 전체 6건";
        QTest::newRow("due, open") << "act_sort_due" << false << 1 << none << "" << Numbers { 4, 6, 1, 3 }
                                   << "표시 4건 / 전체 6건";
        QTest::newRow("due, open, ui") << "act_sort_due" << false << 1 << QStringList { QStringLiteral("ui") } << ""
                                       << Numbers { 6, 1 } << "표시 2건 / 전체 6건";
        // Done issues are 2, due first, and 5, due three days later, so descending order puts 5
        // above 2.
        QTest::newRow("due desc, done") << "act_sort_due" << true << 2 << none << "" << Numbers { 5, 2 }
                                        << "표시 2건 / 전체 6건";
        // Sorted by state, the open issue 4 comes before the done issue 2.
        QTest::newRow("state, 긴급") << "act_sort_state" << false << 0 << QStringList { QStringLiteral("긴급") } << ""
                                     << Numbers { 4, 2 } << "표시 2건 / 전체 6건";
        // Two tags must both be present. Issue 2 alone has ui and 긴급; if one of them were enough,
        // 1, 4 and 6 would show as well.
        QTest::newRow("name, two tags") << "act_sort_name" << false << 0
                                        << QStringList { QStringLiteral("ui"), QStringLiteral("긴급") } << ""
                                        << Numbers { 2 } << "표시 1건 / 전체 6건";
        QTest::newRow("number ascending, search")
            << "act_sort_number" << false << 0 << none << "가을" << Numbers { 2 } << "표시 1건 / 전체 6건";
        QTest::newRow("default, search and open")
            << "" << false << 1 << none << "마을" << Numbers { 4 } << "표시 1건 / 전체 6건";
        // The search matches all six by their description, so it is the tag that narrows the list
        // to 바다, 다람쥐 and 가을, in descending name order.
        QTest::newRow("name desc, search, ui") << "act_sort_name" << true << 0 << QStringList { QStringLiteral("ui") }
                                               << "설명" << Numbers { 6, 1, 2 } << "표시 3건 / 전체 6건";
        QTest::newRow("overdue: none in 2099") << "" << false << 3 << none << "" << Numbers {} << "표시 0건 / 전체 6건";
    }
    void sortFiltersSearch()
    {
        QFETCH(QString, sort);
        QFETCH(bool, again);
        QFETCH(int, state);
        QFETCH(QStringList, tags);
        QFETCH(QString, query);
        QFETCH(Numbers, expected);
        QFETCH(QString, status);
        // The search runs first and the sort and filters are applied to its result, so a control
        // that dropped the result would bring back issues the query had excluded.
        if (!query.isEmpty())
            search(query);
        if (!sort.isEmpty()) {
            ui().trigger(sort);
            // Choosing the active key a second time reverses it, as a second click on the header
            // does.
            if (again)
                ui().trigger(sort);
        }
        pickState(state);
        for (const QString& t : tags)
            pickTag(t);
        QCOMPARE(shown(table()), expected);
        QCOMPARE(listing().displayOrder().size(), size_t(expected.size()));
        QCOMPARE(count(), status);
        // The list counts as narrowed as soon as one issue is missing. Among these rows only "due,
        // all" shows the full six.
        QCOMPARE(listing().isNarrowed(), expected.size() < 6);
        QVERIFY(m_f->prompter.messages.isEmpty());
    }

    void filterClear_showsEveryIssue_keepsTheSort()
    {
        ui().trigger("act_sort_name");
        pickState(1);
        pickTag(QStringLiteral("ui"));
        QCOMPARE(ui().widget<QToolButton>("filter_tags")->text(), QStringLiteral("태그: ui"));
        ui().click("filter_clear");
        // Clearing empties the state and tag filters together but leaves the sort, so the full
        // list returns in name order instead of newest first.
        QCOMPARE(shown(table()), (Numbers { 2, 3, 1, 5, 4, 6 }));
        QCOMPARE(ui().widget<QComboBox>("filter_state")->currentIndex(), 0);
        QCOMPARE(ui().widget<QToolButton>("filter_tags")->text(), QStringLiteral("태그 필터"));
        QVERIFY(!ui().button("filter_clear")->isEnabled());
    }

    // The exports write what the table shows, in its order.
    void export_writesTheTablesOrder()
    {
        ui().trigger("act_sort_name");
        pickState(1);
        search(QStringLiteral("설명"));
        // The open issues are 1, 3, 4 and 6; by name that is 나비, 다람쥐, 마을, 바다. The order differs
        // from number order in both directions, so an export that ignored the sort would fail.
        QCOMPARE(shown(table()), (Numbers { 3, 1, 4, 6 }));
        QTemporaryDir dir;
        // The export asks for a file name while the action runs, so the answer has to be queued
        // before the trigger.
        m_f->prompter.fileAnswers.enqueue(dir.filePath(QStringLiteral("shown.txt")));
        ui().trigger("act_export_txt");
        Numbers written;
        // Only lines that open with a number, a dot and a space are taken as issue headings: "3.
        // 나비" gives 3, and the other lines of the text are skipped.
        const QRegularExpression numbered(QStringLiteral("^(\\d+)\\. "));
        for (const QString& line :
            QString::fromUtf8(test::readFile(dir.filePath(QStringLiteral("shown.txt")))).split(u'\n'))
            if (const QRegularExpressionMatch m = numbered.match(line); m.hasMatch())
                written << m.captured(1).toInt();
        QCOMPARE(written, shown(table()));
    }

    // A new sort or filter keeps the current issue current while it is shown.
    void sortAndFilter_keepTheCurrentIssue()
    {
        current(3);
        ui().trigger("act_sort_name");
        // Rows change with the sort, so the current issue is identified by its position, which is
        // 2 for issue 3.
        QCOMPARE(table()->issueModel()->positionOfRow(table()->currentRow()), 2);
        pickState(1);
        QCOMPARE(table()->issueModel()->positionOfRow(table()->currentRow()), 2);
        pickState(2); // issue 3 is open: gone from the list, nothing current
        QCOMPARE(table()->currentRow(), -1);
    }

    // Edits while sorted and filtered: the list stays what a fresh listing of
    // the document gives, each issue's rows together, numbers right.
    void editsWhileSorted_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        // Three sorts, two states and seven edits give 42 rows. The sort and state are part of the
        // row name so that a failure tells which combination broke.
        for (const char* sort : { "act_sort_name", "act_sort_due", "act_sort_number" })
            for (int state : { 0, 1 }) {
                const QString tag = QStringLiteral("%1 %2 ").arg(QLatin1String(sort)).arg(state);
                QTest::newRow(qPrintable(tag + QStringLiteral("create"))) << sort << state << "create" << 0 << "나나";
                // 하늘 comes after the other names, so under the name sort issue 1 has to move from
                // third place to the last.
                QTest::newRow(qPrintable(tag + QStringLiteral("rename first")))
                    << sort << state << "update" << 1 << "하늘";
                // Issue 2 has three rows and issue 4 below has two, so these edits check that link
                // rows move and vanish together with their issue.
                QTest::newRow(qPrintable(tag + QStringLiteral("rename links")))
                    << sort << state << "update" << 2 << "가가";
                QTest::newRow(qPrintable(tag + QStringLiteral("delete links"))) << sort << state << "delete" << 4 << "";
                // Deleting issue 1 lowers the number of each later issue by one, so the name cells
                // left in the table must be renumbered.
                QTest::newRow(qPrintable(tag + QStringLiteral("delete low"))) << sort << state << "delete" << 1 << "";
                QTest::newRow(qPrintable(tag + QStringLiteral("undo delete"))) << sort << state << "undo" << 3 << "";
                QTest::newRow(qPrintable(tag + QStringLiteral("redo rename"))) << sort << state << "redo" << 5 << "아";
            }
    }
    void editsWhileSorted()
    {
        QFETCH(QString, sort);
        QFETCH(int, state);
        QFETCH(QString, edit);
        QFETCH(int, number);
        QFETCH(QString, name);
        ui().trigger(sort);
        pickState(state);
        // The open filter hides issues 2 and 5, and a hidden issue has no row to select. The
        // filter is still set once before it is taken back.
        if (state == 1 && (number == 2 || number == 5))
            pickState(0); // the done issues are not in the open list: edit them in the whole one
        auto rename = [&](int n, const QString& to) {
            current(n);
            ui().click("bt_edit_selected");
            ui().lineEdit("name_edit")->setText(to);
            // The answer is queued before the button is pressed, because the confirmation is asked
            // inside the click.
            m_f->prompter.answerStandard(QMessageBox::Yes);
            ui().click("bt_edit");
        };
        auto remove = [&](int n) {
            current(n);
            m_f->prompter.answerStandard(QMessageBox::Yes);
            ui().click("bt_del2");
        };
        if (edit == QLatin1String("create")) {
            ui().trigger("act_toggle_form");
            ui().lineEdit("name_edit")->setText(name);
            ui().click("bt_new");
            QCOMPARE(m_f->document().issues().size(), size_t(7));
        } else if (edit == QLatin1String("update")) {
            rename(number, name);
            QCOMPARE(doc::issueName(m_f->document().issues().at(size_t(number - 1))), name);
            // The issue updated stays current wherever it moved.
            QCOMPARE(table()->issueModel()->positionOfRow(table()->currentRow()), number - 1);
        } else if (edit == QLatin1String("delete")) {
            remove(number);
            QCOMPARE(m_f->document().issues().size(), size_t(5));
        } else if (edit == QLatin1String("undo")) {
            // The table is checked after the deletion as well as after the undo, so a fault in the
            // first step is not masked by the second.
            remove(number);
            verifyTable(window(), table());
            ui().trigger("act_undo");
            QCOMPARE(m_f->document().issues().size(), size_t(6));
        } else {
            rename(number, name);
            ui().trigger("act_undo");
            verifyTable(window(), table());
            ui().trigger("act_redo");
            QCOMPARE(doc::issueName(m_f->document().issues().at(size_t(number - 1))), name);
        }
        verifyTable(window(), table());
        // Both numbers are read after the edit: the shown count from the listing and the total
        // from the document, which is 7 after a create and 5 after a delete.
        QCOMPARE(count(),
            QStringLiteral("표시 %1건 / 전체 %2건")
                .arg(listing().displayOrder().size())
                .arg(m_f->document().issues().size()));
    }

    // A reload's or a merge's changes (one by one when few, else all at once)
    // keep the list sorted and filtered.
    void replacedIssues_keepSortAndFilter_data()
    {
        QTest::addColumn<int>("changed");
        QTest::newRow("one issue") << 1;
        QTest::newRow("every issue") << 6;
    }
    void replacedIssues_keepSortAndFilter()
    {
        QFETCH(int, changed);
        ui().trigger("act_sort_name");
        pickState(1);
        // A new set of issues is built instead of changing the loaded ones, so the window has to
        // find the differences itself.
        Document d = six();
        // The first character falls by one code point per issue, from six past 가 for the first to
        // one past it for the sixth. With all six changed, name order therefore runs against
        // document order.
        for (int i = 0; i < changed; ++i)
            schema::setMember(
                d[size_t(i)], schema::Field::Name, json::Value(QStringLiteral("%1새이름").arg(QChar(u'가' + 6 - i))));
        // The added issue is open, so it must pass the filter and take its place in the sorted
        // list; the document also grows to seven.
        d.push_back(issue(QStringLiteral("가장 새 것"), false, {}, QDate()));
        test::replaceIssues(window(), d);
        QVERIFY(ui().action("act_sort_name")->isChecked());
        QCOMPARE(ui().widget<QComboBox>("filter_state")->currentIndex(), 1);
        verifyTable(window(), table());
    }

    void newDocument_keepsSortAndFilter_countFollows()
    {
        ui().trigger("act_sort_due");
        pickState(1);
        QCOMPARE(count(), QStringLiteral("표시 4건 / 전체 6건"));
        test::load(window(), Document {});
        QCOMPARE(count(), QStringLiteral("표시 0건 / 전체 0건"));
        test::load(window(), six());
        // Sort and filter outlive the document: after an empty one, the newly loaded issues appear
        // by due date with the done ones, 2 and 5, left out.
        QCOMPARE(shown(table()), (Numbers { 4, 6, 1, 3 }));
    }

    void captions_followTheLanguage()
    {
        // The delivered language files.
        i18n::APP_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR);
        // Both roots point to the source tree, so the captions come from the real language files.
        // They are set before the language is switched, since that is when the texts are needed.
        i18n::BUNDLE_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR);
        ui().trigger("act_sort_due");
        QCOMPARE(ui().widget<QComboBox>("filter_state")->itemText(1), QStringLiteral("미완료"));
        test::trigger(window(), "lang_en");
        QCOMPARE(ui().widget<QComboBox>("filter_state")->itemText(1), QStringLiteral("Open"));
        // The count is text filled with numbers, so a language switch must build it anew with the
        // current 6 and 6, not just translate a fixed caption.
        QCOMPARE(count(), QStringLiteral("Showing 6 of 6"));
        QCOMPARE(ui().widget<QToolButton>("filter_tags")->text(), QStringLiteral("Tags"));
    }
};

// QTEST_MAIN supplies the application object and runs the private slots. The .moc file is included
// after it because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestListingWindow)
#include "tst_listing_window.moc"
