// The status-bar font buttons: one point per click between 8 and 14, the
// widgets, tables and buttons following, and the rows measured again.
#include "gui/i18n/i18n.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace tolvane;

namespace {

// The size is set in points, the unit the font buttons count in.
QFont pointFont(int points)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(points);
    return f;
}

// A font sized in pixels reports a point size of -1, so the buttons have no point size to step
// from. The rows using it expect 10 as the base.
QFont pixelFont(int pixels)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    return f;
}

// Descriptions long enough to wrap over several lines in their column.
Document wrappedDocument()
{
    const QString longText
        = QStringLiteral("긴 설명이 여러 줄로 감겨서 표시되는지 확인하기 위한 문장입니다. ").repeated(3);
    // Only the first issue has a link, and with it an open button; both have the long description,
    // so both rows wrap.
    return { doc::makeIssue(QStringLiteral("첫째"), longText,
                 { doc::makeLink(QStringLiteral("https://example.org/a"), QStringLiteral("메모"), true) }),
        doc::makeIssue(QStringLiteral("둘째"), longText, {}) };
}

QVector<int> rowHeights(QTableView* t)
{
    QVector<int> out;
    for (int r = 0; r < t->model()->rowCount(); ++r)
        out << t->rowHeight(r);
    return out;
}

// The search goes through all descendants, so buttons inside table cells are found too. Neither
// class derives from the other, so no button is listed twice, and check boxes stay out.
QList<QAbstractButton*> pushAndToolButtons(QWidget* w)
{
    QList<QAbstractButton*> out;
    for (QPushButton* b : w->findChildren<QPushButton*>())
        out << b;
    // The toolbar's extension button keeps the size the toolbar gives it.
    for (QToolButton* b : w->findChildren<QToolButton*>())
        if (b->objectName() != QLatin1String("qt_toolbar_ext_button"))
            out << b;
    return out;
}

} // namespace

// The application font is shared by the whole process and each test changes it, so it is saved
// once and put back after every row.
class TestFontSize : public QObject {
    Q_OBJECT

    QFont m_appFont;

private slots:
    void initTestCase() { m_appFont = QApplication::font(); }
    void init() { i18n::resetState(); }
    // Runs after a failed row as well, so a wrong size does not leak into the next one.
    void cleanup() { QApplication::setFont(m_appFont); }

    void bump_movesOnePointAndReachesEveryText_data()
    {
        QTest::addColumn<QFont>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");
        QTest::newRow("9 up") << pointFont(9) << +1 << 10;
        QTest::newRow("10 down") << pointFont(10) << -1 << 9;
        QTest::newRow("13 up to the top") << pointFont(13) << +1 << 14;
        QTest::newRow("9 down to the bottom") << pointFont(9) << -1 << 8;
        // 13 pixels are not converted: the step starts from 10, giving 11 here and 9 in the row
        // below.
        QTest::newRow("pixel-sized counts as 10, up") << pixelFont(13) << +1 << 11;
        QTest::newRow("pixel-sized counts as 10, down") << pixelFont(13) << -1 << 9;
    }
    void bump_movesOnePointAndReachesEveryText()
    {
        QFETCH(QFont, start);
        QFETCH(int, step);
        QFETCH(int, expected);
        // Set before the window is built, so that the window starts out at this size.
        QApplication::setFont(start);
        // Declared before the window and therefore destroyed after it, so it is still there while
        // the window closes down.
        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w, wrappedDocument());

        ui.click(step > 0 ? "btn_font_up" : "btn_font_down");

        QCOMPARE(QApplication::font().pointSize(), expected);
        // A button at its limit would do nothing: it is disabled there.
        QCOMPARE(ui.button("btn_font_up")->isEnabled(), expected < 14);
        // From 13 up, the size is 14: larger is off and smaller stays on. At 8 it is the other way
        // round.
        QCOMPARE(ui.button("btn_font_down")->isEnabled(), expected > 8);
        // Covers several kinds of widget, with the headers listed apart from their tables; the
        // failure message names the one that did not follow.
        const QList<QWidget*> texts { ui.lineEdit("search_edit"), ui.textEdit("desc_edit"), ui.lineEdit("name_edit"),
            ui.checkBox("cb_include"), ui.button("search_btn"), ui.widget<QToolButton>("btn_browse"),
            ui.table()->horizontalHeader(), ui.linkTable()->horizontalHeader(), ui.table(), ui.linkTable() };
        for (QWidget* t : texts)
            QVERIFY2(t->font().pointSize() == expected,
                qPrintable(QString(t->objectName() + QLatin1Char(' ') + QLatin1String(t->metaObject()->className()))));
        for (QLabel* l : ui.table()->findChildren<QLabel*>())
            QCOMPARE(l->font().pointSize(), expected);
        // The cells have no items of their own: their labels carry the size.
        auto* desc = qobject_cast<QLabel*>(ui.table()->cellWidget(0, test::col::Desc));
        QVERIFY(desc);
        QCOMPARE(desc->font().pointSize(), expected);
        // The step changes the size only; the cell label keeps the table's family.
        QCOMPARE(desc->font().family(), ui.table()->font().family());
    }

    void bump_atTheBounds_doesNothing_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("step");
        QTest::newRow("larger at 14") << 14 << +1;
        QTest::newRow("smaller at 8") << 8 << -1;
    }
    void bump_atTheBounds_doesNothing()
    {
        QFETCH(int, start);
        QFETCH(int, step);
        QApplication::setFont(pointFont(start));
        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w, wrappedDocument());
        // Marks that any real work would overwrite.
        ui.table()->setRowHeight(0, 321);
        // 20 lies outside the range of 8 to 14, so no step could produce it: if it is still there
        // afterwards, the fonts were not set again.
        ui.lineEdit("search_edit")->setFont(pointFont(20));
        const QSize buttonMinimum = ui.button("search_btn")->minimumSize();
        // Disabled from the start at its limit, the other one enabled.
        QVERIFY(!ui.button(step > 0 ? "btn_font_up" : "btn_font_down")->isEnabled());
        QVERIFY(ui.button(step > 0 ? "btn_font_down" : "btn_font_up")->isEnabled());

        ui.click(step > 0 ? "btn_font_up" : "btn_font_down");

        QCOMPARE(QApplication::font().pointSize(), start);
        // An untouched 321 means the rows were not measured again; the fonts and button minimums
        // are checked for the same reason.
        QCOMPARE(ui.table()->rowHeight(0), 321);
        QCOMPARE(ui.lineEdit("search_edit")->font().pointSize(), 20);
        QCOMPARE(ui.button("search_btn")->minimumSize(), buttonMinimum);
    }

    void bump_to12_givesEveryButtonItsMinimumSize()
    {
        // One click from 11 reaches 12, the size for which the expected minimum is given.
        QApplication::setFont(pointFont(11));
        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w, wrappedDocument());
        // Taken before the click, to check afterwards that a button inside a cell is reached as
        // well.
        QPushButton* open = ui.table()->cellWidget(0, test::col::Link)->findChild<QPushButton*>();
        QVERIFY(open);

        ui.click("btn_font_up");

        const QList<QAbstractButton*> buttons = pushAndToolButtons(&w);
        // Guards the loop below, which would pass without checking anything if the search found no
        // buttons. It covers a cell button, a status bar button and a tool button.
        QVERIFY(buttons.contains(open) && buttons.contains(ui.button("btn_font_up"))
            && buttons.contains(ui.widget<QToolButton>("btn_browse")));
        for (QAbstractButton* b : buttons) {
            QVERIFY2(
                b->minimumSize() == QSize(42, 21), qPrintable(QString(b->objectName() + QLatin1Char(' ') + b->text())));
            QCOMPARE(b->font().pointSize(), 12);
        }
    }

    void bump_keepsTheNumberBoldAt110Percent()
    {
        QApplication::setFont(pointFont(10));
        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w, wrappedDocument());

        ui.click("btn_font_up");

        auto* title = qobject_cast<QLabel*>(ui.table()->cellWidget(0, test::col::Name));
        QVERIFY(title);
        // Row 0 shows the second issue of the document, so its number is 2. The 110% is relative
        // to the label's font: at 11 points the number comes to 12.1, with no size written into
        // the markup.
        QVERIFY(title->text().startsWith(QStringLiteral("<span style=\"font-weight:700; font-size:110%\">2.</span>")));
        QVERIFY(title->text().endsWith(QStringLiteral("둘째</span>")));
        QCOMPARE(title->font().pointSize(), 11);
    }

    void bump_remeasuresWrappedRows()
    {
        QApplication::setFont(pointFont(10));
        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w, wrappedDocument());
        // The heights are copied at each size, since the next click changes them in place.
        const QVector<int> at10 = rowHeights(ui.table());

        ui.click("btn_font_up");
        ui.click("btn_font_up");
        const QVector<int> at12 = rowHeights(ui.table());
        // Three steps down from 12 end at 9, one below the start, so shrinking is checked against
        // the heights at 10 and not just as a return to them.
        ui.click("btn_font_down");
        ui.click("btn_font_down");
        ui.click("btn_font_down");
        const QVector<int> at9 = rowHeights(ui.table());

        QCOMPARE(at10.size(), 2); // one row per issue, each with a wrapped description
        // Both comparisons are strict and made for each row: a row that kept its old height would
        // cut off text at 12 or leave a gap at 9.
        for (int r : { 0, 1 }) {
            QVERIFY2(
                at12[r] > at10[r], qPrintable(QStringLiteral("row %1: %2 -> %3").arg(r).arg(at10[r]).arg(at12[r])));
            QVERIFY2(at9[r] < at10[r], qPrintable(QStringLiteral("row %1: %2 -> %3").arg(r).arg(at10[r]).arg(at9[r])));
        }
    }
};

// Creates the QApplication before any test runs, which initTestCase needs to read the default
// font.
QTEST_MAIN(TestFontSize)
#include "tst_font_size.moc"
