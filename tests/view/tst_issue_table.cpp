// Rendering the document into the issue table.
#include "i18n/i18n.h"
#include "shell/mainwindow.h"
#include "support/scripted_prompter.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace tolvane;

namespace {
// Without a third argument the "active" key is left out altogether, which is a different case from
// false: the first table test expects such a link to have an enabled button.
json::Value link(const QString& text, const QString& note, std::optional<json::Value> active = std::nullopt)
{
    json::Object o{{QStringLiteral("link"), text}, {QStringLiteral("note"), note}};
    if (active)
        o.emplace_back(QStringLiteral("active"), *active);
    return o;
}
QPushButton* openButton(QTableWidget* t, int row)
{
    // Links sit in column 2. The result is null when the cell has no widget or the widget has no
    // button, and callers dereference it unchecked, so they must ask for rows that have one.
    QWidget* cell = t->cellWidget(row, 2);
    return cell ? cell->findChild<QPushButton*>() : nullptr;
}
} // namespace

// Each test creates the prompter before the window, so it is destroyed after it. Assigning issues
// is always followed by an explicit update_issue_table call before the table is read.
class TestIssueTable : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, so texts and language set through one window do
    // not carry over to the next test.
    void init() { i18n::resetState(); }

    void rows_spans_items_andPositions()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        w.issues = {doc::makeIssue(QStringLiteral("첫"), QStringLiteral("설명"), {}),
                    json::Object{{QStringLiteral("name"), json::Value()}},
                    doc::makeIssue(QStringLiteral("셋"), QStringLiteral("d"),
                                   {link(QStringLiteral("https://a"), QStringLiteral("n1")),
                                    link(QStringLiteral("  "), QStringLiteral("n2")),
                                    link(QStringLiteral("/tmp"), QStringLiteral("n3"), json::Value(false))})};
        w.update_issue_table();
        QTableWidget* t = w.table;
        QCOMPARE(t->rowCount(), 5); // 3 + 1 + 1, newest first
        // The newest issue has three links and so takes three rows; its name and description cells
        // span all of them.
        QCOMPARE(t->rowSpan(0, 0), 3);
        QCOMPARE(t->rowSpan(0, 1), 3);
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("3. 셋"));
        QCOMPARE(t->item(3, 0)->text(), QStringLiteral("2. ")); // null name leaves number, dot, blank
        QCOMPARE(t->item(4, 0)->text(), QStringLiteral("1. 첫"));
        // Rows 1 and 2 lie under those spans, so they must hold neither an item nor a widget in
        // the first two columns.
        for (int r = 1; r < 3; ++r) {
            QVERIFY(!t->item(r, 0) && !t->item(r, 1));
            QVERIFY(!t->cellWidget(r, 0) && !t->cellWidget(r, 1));
        }
        // Document position for each table row: the last issue (2) fills rows 0 to 2, then come
        // issues 1 and 0 with one row each.
        const int expected[] = {2, 2, 2, 1, 0};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c)
                if (QTableWidgetItem* item = t->item(r, c)) {
                    QCOMPARE(item->data(Qt::UserRole).toInt(), expected[r]);
                    QCOMPARE(item->flags(), Qt::ItemFlags(Qt::ItemIsEnabled));
                    // Zero alpha keeps the item's text from being painted while text() still
                    // returns it; the visible title comes from a label set as the cell widget.
                    QCOMPARE(item->foreground().color().alpha(), 0);
                }
        QCOMPARE(w._get_issue_index_from_row(1), std::optional<int>(2)); // found in column 2
        // Position 1 starts at row 3, after the three rows of position 2. Position 9 is past the
        // three issues and gives -1.
        QCOMPARE(w._get_row_from_issue_index(1), 3);
        QCOMPARE(w._get_row_from_issue_index(9), -1);

        // Open buttons: active with text enabled; blank text disabled; inactive hidden; no links: visible, disabled.
        QVERIFY(openButton(t, 0)->isEnabled() && !openButton(t, 0)->isHidden());
        // isHidden reads the widget's own hide flag. This window is never shown, so isVisible
        // would be false for every button.
        QVERIFY(!openButton(t, 1)->isEnabled() && !openButton(t, 1)->isHidden());
        QVERIFY(!openButton(t, 2)->isEnabled() && openButton(t, 2)->isHidden());
        QVERIFY(!openButton(t, 3)->isEnabled() && !openButton(t, 3)->isHidden());
        QCOMPARE(openButton(t, 0)->text(), QStringLiteral("열기"));
        // The link label wraps within what the open button leaves of the cell.
        auto* linkLabel = t->cellWidget(0, 2)->findChild<QLabel*>();
        QVERIFY(linkLabel->width() + 40 + 6 <= t->columnWidth(2));
        QCOMPARE(t->cellWidget(2, 2)->findChild<QLabel*>()->width(), t->columnWidth(2) - 8); // button hidden
        QVERIFY(!t->currentItem());
        QVERIFY(!w.bt_edit_selected->isEnabled());
    }

    // Positions 1 and 6 go in ascending and come out newest first, numbered by position plus one
    // rather than by row: 6 becomes "7." in row 0 and 1 becomes "2." in row 1.
    void subset_keepsDocumentNumbers_andMarkupName()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        for (int i = 0; i < 7; ++i)
            w.issues.push_back(doc::makeIssue(i == 6 ? QStringLiteral("<b>굵게</b>") : QStringLiteral("n"), QString(), {}));
        w.update_issue_table(std::vector<int>{1, 6});
        QCOMPARE(w.table->rowCount(), 2);
        QCOMPARE(w.table->item(0, 0)->text(), QStringLiteral("7. <b>굵게</b>"));
        QCOMPARE(w.table->item(1, 0)->text(), QStringLiteral("2. n"));
        auto* title = qobject_cast<QLabel*>(w.table->cellWidget(0, 0));
        QCOMPARE(title->textFormat(), Qt::RichText);
        // The name's markup reaches the label unescaped, right after the closing span. Checking
        // only the end leaves the span's styling free to change.
        QVERIFY(title->text().endsWith(QStringLiteral("</span> <b>굵게</b>")));
    }

    void rowHeights_neverBelow28_andFitWrappedText()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        w.resize(1040, 720);
        // Heights depend on real column widths, so the window is shown and exposed before anything
        // is measured.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString longDesc;
        for (int i = 0; i < 40; ++i)
            longDesc += QStringLiteral("긴 설명 문장 long words ");
        // The empty issue comes first in the document and so lands in row 1; the long one is in
        // row 0.
        w.issues = {doc::makeIssue(QString(), QString(), {}), doc::makeIssue(QStringLiteral("x"), longDesc, {})};
        w.update_issue_table();
        QVERIFY(w.table->rowHeight(1) >= 28);
        const int tall = w.table->rowHeight(0);
        auto* label = qobject_cast<QLabel*>(w.table->cellWidget(0, 1));
        QVERIFY(tall >= label->heightForWidth(w.table->columnWidth(1) - 8) + 6);
        // The check above would also pass for a single line of text, so this one makes sure that
        // the description really wrapped.
        QVERIFY(tall > 60);
        // A wider column makes the wrapped text shorter after the deferred re-measurement.
        w.table->setColumnWidth(1, 600);
        // QTRY_VERIFY keeps the event loop running until the height changes; a plain QVERIFY could
        // still read the old one.
        QTRY_VERIFY(w.table->rowHeight(0) < tall);
    }

    void compactView_survivesRebuild()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        w.issues = {doc::makeIssue(QStringLiteral("a"), QString(), {})};
        // Compact view is set before the rebuild, so the checks below fail if filling the table
        // brings hidden columns back.
        w.set_compact_view();
        w.update_issue_table();
        QVERIFY(w.compact);
        QVERIFY(!w.table->isColumnHidden(0) && !w.table->isColumnHidden(1));
        QVERIFY(w.table->isColumnHidden(2) && w.table->isColumnHidden(3));
        w.set_full_view();
        QVERIFY(!w.compact && !w.table->isColumnHidden(3));
    }

    void rebuild_dropsOldButtonsFromRegistry()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        // Taken after the window is built, so its own registered texts are part of the base and
        // the difference counts just the two link buttons.
        const int base = i18n::ORIGINAL_TEXTS.size();
        w.issues = {doc::makeIssue(QStringLiteral("a"), QString(),
                                   {link(QStringLiteral("x"), QString()), link(QStringLiteral("y"), QString())})};
        w.update_issue_table();
        QCOMPARE(i18n::ORIGINAL_TEXTS.size(), base + 2);
        w.update_issue_table();
        // Widgets released with deleteLater die only when this event is delivered, and no event
        // loop runs here. Without the call the old pair could still be registered, giving base +
        // 4.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(i18n::ORIGINAL_TEXTS.size(), base + 2);
        w.set_language(QStringLiteral("en")); // touches only live buttons
    }
};

// Supplies the application object that widgets need. The moc include below is required because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestIssueTable)
#include "tst_issue_table.moc"
