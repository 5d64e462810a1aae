// The issue table under the mouse and the keyboard, as a user drives it:
// clicks on an issue's text, the arrow keys, Tab, Return and Space, a search,
// and the highlight that marks the current issue.
#include "gui/i18n/i18n.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/palettes.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace tolvane;
using test::contrast;

namespace {

// Drives the application's main window with synthetic mouse, keyboard and accessibility calls and
// checks what the issue table makes of them. Each test builds its own Fixture, waits until its
// window is active, and fills the table by opening a JSON file written from Spec values, by typing
// into the form, or by loading issues directly. Input then goes to a cell's label or to whichever
// widget has the focus, and the result is read back through titles, rows, palettes, accessible
// cells or the URLs caught by UrlSink. The table lists the newest issue first and prefixes each
// name with its number, so the last Spec given ends up at row 0.
struct Spec {
    QString name;
    QString desc;
    QStringList links;
};

// The strongest contrast between the cell's background and any pixel drawn
// in it: the text's, when there is readable text.
double textContrast(IssueTableView* t, int row, int column)
{
    // Only the cell's own rectangle is grabbed, and from the viewport, so the widgets drawn in the
    // cell are part of the image.
    const QRect cell = t->visualRect(t->model()->index(row, column));
    const QImage img = t->viewport()->grab(cell).toImage();
    // The background is sampled near the top right corner, one pixel in from the edges, so the
    // cell's text must not reach that spot.
    const QColor background = img.pixelColor(img.width() - 2, 1);
    // 1.0 is the ratio of two equal colours, so a cell whose text has the colour of its background
    // returns about 1 and fails any readability threshold.
    double best = 1.0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            best = std::max(best, contrast(img.pixelColor(x, y), background));
    return best;
}

// Owns one window and what it needs for a single test. The size is fixed because several tests
// depend on how many rows fit, and the window is activated because key presses need a focus
// widget.
class Fixture {
public:
    Fixture()
        : ui(w)
    {
        w.resize(1040, 720);
        w.show();
        w.activateWindow();
    }
    // Must be verified before any input is sent: until the window is active,
    // QApplication::focusWidget() may be null and press() would have no target.
    bool shown() { return QTest::qWaitForWindowActive(&w); }

    // The document is opened from a file, as the user would open one.
    void open(const QVector<Spec>& issues)
    {
        QJsonArray array;
        for (const Spec& s : issues) {
            QJsonArray links;
            // Every link written here is active and has an empty note; a test that needs an
            // inactive link has to load its issues another way.
            for (const QString& l : s.links)
                links.append(QJsonObject { { QStringLiteral("link"), l }, { QStringLiteral("note"), QString() },
                    { QStringLiteral("active"), true } });
            array.append(QJsonObject { { QStringLiteral("name"), s.name }, { QStringLiteral("desc"), s.desc },
                { QStringLiteral("links"), links } });
        }
        // The counter gives each call its own file, doc1.json, then doc2.json, so opening a second
        // document in one test never reuses a path.
        const QString path = dir.filePath(QStringLiteral("doc%1.json").arg(++files));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject { { QStringLiteral("issues"), array } }).toJson());
        // Closed before the action is triggered, so that the buffered JSON is on disk when the
        // window reads it.
        f.close();
        // The answer has to be queued before the action runs, since the action asks the prompter
        // for a file name while it is being triggered.
        p.fileAnswers.enqueue(path);
        ui.trigger("act_open");
        // Rows must appear exactly when issues were given, so a document that failed to load stops
        // here and is not mistaken for an empty one.
        QCOMPARE(table()->rowCount() > 0, !issues.isEmpty());
        QCoreApplication::processEvents();
    }

    IssueTableView* table() const { return ui.table(); }
    QWidget* toolButton(const char* action) const { return ui.toolButton(action); }
    // Typed into the form and created with the mouse.
    void create(const QString& name)
    {
        // The button toggles the form, so the form has to be closed on entry. A second create() in
        // the same test therefore relies on the first one having closed it again after bt_new.
        QTest::mouseClick(toolButton("act_toggle_form"), Qt::LeftButton);
        QVERIFY(ui.form()->isVisible());
        QTest::keyClicks(ui.lineEdit("name_edit"), name);
        QTest::mouseClick(ui.button("bt_new"), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Finds the first row whose name cell has exactly this text, number included, as in "2. 둘".
    // Returns -1 when there is none, which must not be passed on to label().
    int rowOf(const QString& title) const
    {
        for (int r = 0; r < table()->rowCount(); ++r)
            if (table()->cellText(r, test::col::Name) == title)
                return r;
        return -1;
    }
    QString currentTitle() const
    {
        const int row = table()->currentRow();
        if (row < 0)
            return QString();
        // The current row may be one of an issue's later link rows, while the title is read from
        // its first. With an issue on rows 0 to 2 and the current row at 1, the text comes from
        // row 0.
        const int first = table()->issueModel()->firstRowOfRow(row);
        return table()->cellText(first, test::col::Name);
    }
    // Sends the key to the widget that has the focus, not to the table, so a test also fails when
    // a click left the focus somewhere that does not pass the key on.
    static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    }
    // A cell's widget is either the label itself or a container with the label inside. The row and
    // column must hold a cell widget, since it is searched without a check; for a name or
    // description use the issue's first row.
    QLabel* label(int row, int column) const
    {
        QWidget* cell = table()->cellWidget(row, column);
        auto* l = qobject_cast<QLabel*>(cell);
        return l ? l : cell->findChild<QLabel*>();
    }
    bool issueInView(int row) const
    {
        const QRect r = table()->visualRect(table()->model()->index(row, test::col::Name));
        // The whole name cell must be inside, so a partly cut row does not count. QRect::bottom()
        // is the last pixel within the rectangle: in a viewport 600 high, a cell ending at 599 is
        // in view and one ending at 600 is not.
        return r.top() >= 0 && r.bottom() < table()->viewport()->height();
    }

    // Members are built in this order and destroyed in reverse: the prompter and the directory
    // exist before the window and outlive it, and the driver comes last because it is built from
    // the window.
    test::ScriptedPrompter p;
    QTemporaryDir dir;
    int files = 0;
    MainWindow w;
    test::WindowDriver ui;
};

// Gives n issues without links, one row each. In the table the third reads "3. 이슈 3": the first
// number is the table's prefix, the second is part of the name.
QVector<Spec> numbered(int n, const QString& desc = QString())
{
    QVector<Spec> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({ QStringLiteral("이슈 %1").arg(i), desc, {} });
    return out;
}

// Stands in for the browser.
class UrlSink : public QObject {
    Q_OBJECT

public:
    // Kept in order and with repeats, so comparing the whole list also shows that nothing else was
    // opened.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by the name "open" given to setUrlHandler, so it must stay a
    // slot of that name taking a QUrl.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// Each private slot is run as a test, except init() and the _data slots; a _data slot supplies the
// rows with which the test of the same name is repeated.
class TestTableKeys : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so none starts from language state left by an
    // earlier one; several tests compare against Korean interface text.
    void init() { i18n::resetState(); }

    // An issue made current and then pushed down by a new one is drawn as
    // any other row: its text stays readable.
    void highlight_leavesTheRowThatStoppedBeingCurrent()
    {
        Fixture f;
        QVERIFY(f.shown());
        f.create(QStringLiteral("AAA"));
        const int aaa = f.rowOf(QStringLiteral("1. AAA"));
        // The issue has to be highlighted first, otherwise there would be no highlight to leave
        // behind when the next one pushes it down.
        QTest::mouseClick(f.label(aaa, 0), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(f.currentTitle(), QStringLiteral("1. AAA"));
        f.create(QStringLiteral("BBB"));
        IssueTableView* t = f.table();
        const int row = f.rowOf(QStringLiteral("1. AAA"));
        QCOMPARE(row, 1);
        QVERIFY(!t->selectionModel()->isSelected(t->model()->index(row, test::col::Name)));
        // The cell's text is drawn by a label with its own palette, so a correct selection model
        // is not enough: the label's colour must have gone back to the table's as well.
        QCOMPARE(f.label(row, 0)->palette().color(QPalette::WindowText), t->palette().color(QPalette::WindowText));
        // Checks the pixels too, since matching palettes do not prove that the text stands out
        // from what is painted behind it.
        const double c = textContrast(t, row, 0);
        QVERIFY2(c >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(c)));
        // The new issue is the current one, highlighted and in view.
        QCOMPARE(f.currentTitle(), QStringLiteral("2. BBB"));
        QCOMPARE(f.label(0, 0)->palette().color(QPalette::WindowText), t->palette().color(QPalette::HighlightedText));
        QVERIFY(f.issueInView(0));
    }

    // After a click on an issue's name or description, the arrows move
    // between issues; the mouse still selects text, and Ctrl+C copies the
    // selection.
    void clickOnText_thenArrowsMoveBetweenIssues_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("name") << 0;
        QTest::newRow("description") << 1;
    }
    void clickOnText_thenArrowsMoveBetweenIssues()
    {
        QFETCH(int, column);
        Fixture f;
        QVERIFY(f.shown());
        // Newest first, the rows are: 넷 at 0, 셋 at 1, 둘 at 2 and 3 for its two links, 하나 at 4. The
        // double row is what tells moving by issue from moving by row.
        f.open({ { QStringLiteral("하나"), QStringLiteral("첫 설명"), { QStringLiteral("https://one.example") } },
            { QStringLiteral("둘"), QStringLiteral("둘째 설명"),
                { QStringLiteral("https://two.example/a"), QStringLiteral("https://two.example/b") } },
            { QStringLiteral("셋"), QStringLiteral("셋째 설명"), { QStringLiteral("https://three.example") } },
            { QStringLiteral("넷"), QStringLiteral("넷째 설명"), { QStringLiteral("https://four.example") } } });
        const int two = f.rowOf(QStringLiteral("2. 둘"));
        QTest::mouseClick(f.label(two, column), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(f.currentTitle(), QStringLiteral("2. 둘"));
        // From row 2 a step of one row would stay on the same issue at row 3; the arrow must skip
        // it and reach row 4.
        Fixture::press(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("1. 하나"));
        Fixture::press(Qt::Key_Up);
        QCOMPARE(f.currentTitle(), QStringLiteral("2. 둘"));
        Fixture::press(Qt::Key_Up);
        QCOMPARE(f.currentTitle(), QStringLiteral("3. 셋"));
        Fixture::press(Qt::Key_End);
        QCOMPARE(f.currentTitle(), QStringLiteral("1. 하나"));
        Fixture::press(Qt::Key_Home);
        QCOMPARE(f.currentTitle(), QStringLiteral("4. 넷"));

        // Dragging over the text selects it; the copy is what was selected.
        QLabel* desc = f.label(f.rowOf(QStringLiteral("3. 셋")), 1);
        const int y = desc->height() / 2;
        QTest::mousePress(desc, Qt::LeftButton, {}, QPoint(1, y));
        // The move is built by hand so that it reports the left button as held, which makes the
        // label extend its selection. The button that changed is none, as in any move.
        QMouseEvent drag(QEvent::MouseMove, QPoint(desc->width() - 2, y),
            desc->mapToGlobal(QPoint(desc->width() - 2, y)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(desc, &drag);
        QTest::mouseRelease(desc, Qt::LeftButton, {}, QPoint(desc->width() - 2, y));
        QCOMPARE(desc->selectedText(), QStringLiteral("셋째 설명"));
        // Home had left 넷 current, so this shows that the press which began the selection also
        // made its issue current.
        QCOMPARE(f.currentTitle(), QStringLiteral("3. 셋"));
        Fixture::press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("셋째 설명"));
        // The selected text must not keep the arrows for itself: the next key still moves between
        // issues.
        Fixture::press(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("2. 둘"));
    }

    // A search scrolled in the middle of a long list shows its first hits.
    void searchResults_startAtTheTop()
    {
        Fixture f;
        QVERIFY(f.shown());
        QVector<Spec> issues;
        // Every third issue is a match, 3, 6 and so on to 60, which gives 20 hits with number 60
        // on top. The four-line descriptions make the rows tall enough for those hits to overflow
        // the window.
        for (int i = 1; i <= 60; ++i)
            issues.push_back({ (i % 3 ? QStringLiteral("item %1") : QStringLiteral("match %1")).arg(i),
                QStringLiteral("첫 줄\n둘째 줄\n셋째 줄\n넷째 줄"), {} });
        f.open(issues);
        IssueTableView* t = f.table();
        QScrollBar* bar = t->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        // Without a scrolled starting position the test would pass even if the search left the
        // scroll bar alone.
        QVERIFY(bar->value() > 0);
        QLineEdit* search = f.ui.lineEdit("search_edit");
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::keyClicks(search, QStringLiteral("match"));
        QTest::keyClick(search, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(t->rowCount(), 20);
        // If all hits fitted, row 0 would be at the top whatever the search did, and the check
        // below would prove nothing.
        QVERIFY2(bar->maximum() > 0, "the hits must not fit in the window");
        QCOMPARE(t->rowAt(0), 0);
        QCOMPARE(t->cellText(0, test::col::Name), QStringLiteral("60. match 60"));
    }

    // Return and Enter on the current issue load it into the form.
    void returnOnTheTable_editsTheCurrentIssue_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void returnOnTheTable_editsTheCurrentIssue()
    {
        QFETCH(int, key);
        Fixture f;
        QVERIFY(f.shown());
        f.open(numbered(3));
        QTest::mouseClick(f.label(f.rowOf(QStringLiteral("2. 이슈 2")), 1), Qt::LeftButton, {}, QPoint(2, 2));
        // Qt::Key_Enter is the key on the numeric keypad and arrives with the keypad modifier, so
        // it is sent that way here.
        Fixture::press(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(f.ui.form()->isVisible());
        // The form gets the bare name, without the "2. " that the table puts before it.
        QCOMPARE(f.ui.lineEdit("name_edit")->text(), QStringLiteral("이슈 2"));
        QVERIFY(f.ui.button("bt_cancel_edit")->isEnabled());
    }

    // Tab, Shift+Tab and Ctrl+Tab leave the table for the next control; the
    // keyboard reaching the table picks the issue at its top.
    void tab_leavesTheIssueTable_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Tab") << int(Qt::NoModifier);
        QTest::newRow("Shift+Tab") << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Tab") << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::ControlModifier | Qt::ShiftModifier);
    }
    void tab_leavesTheIssueTable()
    {
        QFETCH(int, modifiers);
        Fixture f;
        QVERIFY(f.shown());
        f.open(numbered(5));
        IssueTableView* t = f.table();
        QTest::mouseClick(f.label(f.rowOf(QStringLiteral("3. 이슈 3")), 1), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(t->hasFocus());
        // Qt reports Shift+Tab as Key_Backtab, so the key and not just the modifier changes with
        // the direction. Both rows with Shift go back, the other two go forward.
        const bool back = modifiers & Qt::ShiftModifier;
        Fixture::press(back ? Qt::Key_Backtab : Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
        QWidget* now = QApplication::focusWidget();
        // Focus on a widget inside one of the table's cells would still be in the table, so
        // descendants are ruled out along with the table itself.
        QVERIFY(now && now != t && !t->isAncestorOf(now));
        QCOMPARE(f.currentTitle(), QStringLiteral("3. 이슈 3"));
        // And back into it: the current issue is kept.
        Fixture::press(back ? Qt::Key_Tab : Qt::Key_Backtab);
        QVERIFY(t->hasFocus());
        QCOMPARE(f.currentTitle(), QStringLiteral("3. 이슈 3"));
    }

    void keyboardIntoTheTable_picksTheIssueInView()
    {
        Fixture f;
        QVERIFY(f.shown());
        f.open(numbered(5));
        IssueTableView* t = f.table();
        QVERIFY(f.currentTitle().isEmpty());
        // Walks back to the nearest control that Tab can really stop at, skipping hidden, disabled
        // and click-only widgets. Starting from any other one, a single Tab would not land on the
        // table.
        QWidget* before = t->previousInFocusChain();
        while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() || !before->isEnabled())
            before = before->previousInFocusChain();
        before->setFocus(Qt::TabFocusReason);
        Fixture::press(Qt::Key_Tab);
        QVERIFY(t->hasFocus());
        // Number 5 is the newest and so at the top. The Down that follows proves it is the real
        // starting point for the arrows and not just highlighted.
        QCOMPARE(f.currentTitle(), QStringLiteral("5. 이슈 5"));
        Fixture::press(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("4. 이슈 4"));
    }

    // The issue loaded into the form is not left under it: the table, now
    // shorter, keeps it in view.
    void editedIssue_staysInViewAboveTheForm_data()
    {
        QTest::addColumn<bool>("scrolledAway");
        QTest::newRow("double click") << false;
        QTest::newRow("F2 after scrolling away") << true;
    }
    void editedIssue_staysInViewAboveTheForm()
    {
        QFETCH(bool, scrolledAway);
        Fixture f;
        QVERIFY(f.shown());
        f.open(numbered(40, QStringLiteral("설명")));
        IssueTableView* t = f.table();
        // Takes a row close to the lower edge, where the form will need the room. rowAt() gives -1
        // when no row is there, which the next check rejects along with rows too near the top.
        const int bottom = t->rowAt(t->viewport()->height() - 40);
        QVERIFY(bottom > 10);
        const QString title = t->cellText(bottom, test::col::Name);
        QTest::mouseClick(f.label(bottom, 1), Qt::LeftButton, {}, QPoint(2, 2));
        if (scrolledAway) {
            // Scrolling moves the view but not the current issue, so F2 has to edit a row that is
            // out of sight and bring it back.
            t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            QVERIFY(!f.issueInView(bottom));
            Fixture::press(Qt::Key_F2);
        } else {
            QTest::mouseDClick(f.label(bottom, 1), Qt::LeftButton, {}, QPoint(2, 2));
        }
        QVERIFY(f.ui.form()->isVisible());
        // Cuts the title after its first space only, since the name has a space too: "31. 이슈 31"
        // leaves "이슈 31".
        QCOMPARE(f.ui.lineEdit("name_edit")->text() + QString(), title.mid(title.indexOf(QLatin1Char(' ')) + 1));
        // The layout shrinks the table after the form is shown, so this polls until it has.
        // Checked earlier, the row would be measured against the old, taller viewport.
        QTRY_VERIFY(t->viewport()->height() < 400); // the form took its room
        QCoreApplication::processEvents();
        QCOMPARE(f.currentTitle(), title);
        QVERIFY2(f.issueInView(bottom),
            qPrintable(QStringLiteral("row %1 at %2, viewport %3")
                           .arg(bottom)
                           .arg(t->visualRect(t->model()->index(bottom, test::col::Name)).top())
                           .arg(t->viewport()->height())));
    }

    // A screen reader reads every cell with its text, row and column; the
    // rows below an issue's first read the name and description spanning them.
    void cells_readableThroughAccessibility()
    {
        Fixture f;
        QVERIFY(f.shown());
        f.open({ { QStringLiteral("하나"), QStringLiteral("첫 설명"), { QStringLiteral("https://one.example") } },
            { QStringLiteral("둘"), QStringLiteral("둘째 설명"),
                { QStringLiteral("https://two.example/a"), QStringLiteral("https://two.example/b") } } });
        // Rows 0 and 1 are the two links of issue 2 and row 2 is issue 1. The last column is empty
        // because open() writes no notes.
        const QStringList expected[] = {
            { QStringLiteral("2. 둘"), QStringLiteral("둘째 설명"), QStringLiteral("https://two.example/a"),
                QString() },
            { QStringLiteral("2. 둘"), QStringLiteral("둘째 설명"), QStringLiteral("https://two.example/b"),
                QString() },
            { QStringLiteral("1. 하나"), QStringLiteral("첫 설명"), QStringLiteral("https://one.example"), QString() },
        };
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(f.table());
        QVERIFY(table && table->tableInterface());
        QAccessibleTableInterface* cells = table->tableInterface();
        QCOMPARE(cells->rowCount(), 3);
        QCOMPARE(cells->columnCount(), 4);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                QAccessibleInterface* cell = cells->cellAt(r, c);
                QVERIFY(cell && cell->tableCellInterface());
                QCOMPARE(cell->role(), QAccessible::Cell);
                QCOMPARE(cell->text(QAccessible::Name), expected[r][c]);
                // An issue's name and description are one cell over its rows.
                const bool spans = c < 2 && r < 2;
                QCOMPARE(cell->tableCellInterface()->rowIndex(), spans ? 0 : r);
                QCOMPARE(cell->tableCellInterface()->rowExtent(), spans ? 2 : 1);
                QCOMPARE(cell->tableCellInterface()->columnIndex(), c);
                QCOMPARE(cell->tableCellInterface()->columnExtent(), 1);
                // Going from a cell to its index and back must return the same interface object,
                // not an equal one.
                QCOMPARE(table->child(table->indexOfChild(cell)), cell);
                QCOMPARE(cell->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name),
                    IssueTableView::COLS[c]);
            }
        // A link row's cells open its link; an inactive link says that it is.
        QVERIFY(cells->cellAt(1, test::col::Link)
                    ->actionInterface()
                    ->actionNames()
                    .contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(cells->cellAt(1, test::col::Note)
                    ->actionInterface()
                    ->actionNames()
                    .contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(!cells->cellAt(1, test::col::Name)
                     ->actionInterface()
                     ->actionNames()
                     .contains(QAccessibleActionInterface::pressAction()));
    }

    void linkCell_actionOpens_inactiveSaysSo()
    {
        UrlSink sink;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        // Its destructor removes the handler on every way out, including the early return of a
        // failed check. Declared after the sink, it is destroyed before it, so the handler never
        // refers to a dead object.
        struct Unset {
            ~Unset() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
        } unset;
        Fixture f;
        QVERIFY(f.shown());
        // Loaded straight into the window, because open() can only write active links. The active
        // link is at row 0, the inactive one at row 1.
        test::load(f.w,
            { doc::makeIssue(QStringLiteral("하나"), QString(),
                { doc::makeLink(QStringLiteral("https://a.example/"), QString(), true),
                    doc::makeLink(QStringLiteral("https://b.example/"), QString(), false) }) });
        QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(f.table())->tableInterface();
        QAccessibleInterface* active = cells->cellAt(0, test::col::Link);
        QCOMPARE(active->text(QAccessible::Name), QStringLiteral("https://a.example/"));
        QCOMPARE(active->actionInterface()->localizedActionName(QAccessibleActionInterface::pressAction()),
            QStringLiteral("열기"));
        active->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(sink.opened, QList<QUrl> { QUrl(QStringLiteral("https://a.example/")) });
        QAccessibleInterface* off = cells->cellAt(1, test::col::Link);
        QCOMPARE(off->text(QAccessible::Name), QStringLiteral("https://b.example/ (비활성 링크)"));
        QVERIFY(!off->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    // A screen reader's focus is the table, whose selected cells are the
    // current issue's, as the click and the arrows move it.
    void accessibleFocus_followsTheCurrentIssue()
    {
        Fixture f;
        QVERIFY(f.shown());
        f.open({ { QStringLiteral("하나"), QString(), {} },
            { QStringLiteral("둘"), QString(),
                { QStringLiteral("https://a.example"), QStringLiteral("https://b.example") } },
            { QStringLiteral("셋"), QString(), {} } });
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&f.w);
        QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(f.table())->tableInterface();
        // Collects each row once, as a row has several selected cells, and sorts because a QSet
        // has no order. Spanning cells report their first row, so an issue's later rows come in
        // through their link and note cells.
        auto selectedRows = [cells] {
            QSet<int> rows;
            for (QAccessibleInterface* cell : cells->selectedCells())
                rows << cell->tableCellInterface()->rowIndex();
            QList<int> sorted = rows.values();
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        };
        QTest::mouseClick(f.label(f.rowOf(QStringLiteral("2. 둘")), 0), Qt::LeftButton, {}, QPoint(2, 2));
        // The focus is the current cell, in the table.
        auto focusedCell = [&] {
            QAccessibleInterface* focus = window->focusChild();
            // Follows the focus down from the window to the innermost element, and stops at one
            // that names itself as its focus child, which would otherwise loop forever.
            while (focus && focus->focusChild() && focus->focusChild() != focus)
                focus = focus->focusChild();
            return focus;
        };
        QAccessibleInterface* focus = focusedCell();
        QVERIFY(focus && focus->tableCellInterface());
        QCOMPARE(focus->tableCellInterface()->table()->object(), f.table());
        QCOMPARE(focus->text(QAccessible::Name), QStringLiteral("2. 둘"));
        QVERIFY(focus->state().focused);
        // 셋 is at row 0, 둘 at 1 and 2, 하나 at 3, so the click selects both of the issue's rows and
        // the Down below selects row 3 alone.
        QCOMPARE(selectedRows(), QList<int>({ 1, 2 }));
        Fixture::press(Qt::Key_Down);
        QCOMPARE(focusedCell()->text(QAccessible::Name), QStringLiteral("1. 하나"));
        QCOMPARE(selectedRows(), QList<int>({ 3 }));
        QCOMPARE(cells->selectedCells().first()->text(QAccessible::Name), QStringLiteral("1. 하나"));
    }

    // In the link and note columns the arrows go from link to link, through
    // an issue's later links too, and Space or Return opens the link of the
    // row the keyboard is on; on the name Return still edits the issue.
    void linkColumns_arrowsGoLinkByLink_andOpenThatLink_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("key");
        QTest::newRow("link, Space") << 2 << int(Qt::Key_Space);
        QTest::newRow("link, Return") << 2 << int(Qt::Key_Return);
        QTest::newRow("note, Space") << 3 << int(Qt::Key_Space);
        QTest::newRow("note, Enter") << 3 << int(Qt::Key_Enter);
    }
    void linkColumns_arrowsGoLinkByLink_andOpenThatLink()
    {
        QFETCH(int, column);
        QFETCH(int, key);
        UrlSink sink;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        struct Unset {
            ~Unset() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
        } unset;
        Fixture f;
        QVERIFY(f.shown());
        f.open({ { QStringLiteral("하나"), QString(), { QStringLiteral("https://one.example/") } },
            { QStringLiteral("둘"), QString(),
                { QStringLiteral("https://two.example/a"), QStringLiteral("https://two.example/b"),
                    QStringLiteral("https://two.example/c") } } });
        IssueTableView* t = f.table();
        // The three links of 둘 are rows 0 to 2 and 하나 is row 3. The click starts on the first
        // link, so each Down should advance exactly one row.
        QTest::mouseClick(f.label(0, column), Qt::LeftButton, {}, QPoint(2, 2));
        Fixture::press(Qt::Key_Down);
        QCOMPARE(t->currentRow(), 1);
        QCOMPARE(f.currentTitle(), QStringLiteral("2. 둘"));
        Fixture::press(Qt::Key_Down);
        QCOMPARE(t->currentRow(), 2);
        Fixture::press(key);
        // The third link is the one expected; opening the issue's first link instead would give
        // the address ending in a. A single entry also shows that the click and the arrows opened
        // nothing.
        QCOMPARE(sink.opened, QList<QUrl> { QUrl(QStringLiteral("https://two.example/c")) });
        Fixture::press(Qt::Key_Down);
        QCOMPARE(f.currentTitle(), QStringLiteral("1. 하나"));
        Fixture::press(Qt::Key_Down); // the last row stays
        QCOMPARE(t->currentRow(), 3);
        Fixture::press(Qt::Key_Up);
        // Going up enters the issue at its last link, not at its first row.
        QCOMPARE(t->currentRow(), 2);
        QCOMPARE(t->currentIndex().column(), column);
        // Left to the name: Return edits, it opens nothing.
        Fixture::press(Qt::Key_Left);
        // From the note column it takes three steps to reach the name, 3 to 2 to 1 to 0, and from
        // the link column two, so the extra one is conditional.
        if (column == 3)
            Fixture::press(Qt::Key_Left);
        Fixture::press(Qt::Key_Left);
        QCOMPARE(t->currentIndex().column(), 0);
        Fixture::press(Qt::Key_Return);
        // Still the one link opened earlier, so Return on the name went to editing alone.
        QCOMPARE(sink.opened.size(), 1);
        QVERIFY(test::editingOf(f.w).isEditing());
    }

    // The open buttons are no Tab stops; Space presses the current row's.
    void space_opensTheCurrentRowsLink()
    {
        UrlSink sink;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        struct Unset {
            ~Unset() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
        } unset;
        Fixture f;
        QVERIFY(f.shown());
        f.open({ { QStringLiteral("링크"), QString(),
            { QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/") } } });
        IssueTableView* t = f.table();
        for (QPushButton* b : t->findChildren<QPushButton*>(QStringLiteral("open_button")))
            QVERIFY(!(b->focusPolicy() & Qt::TabFocus));
        // The click goes to row 1 because an implementation that took the issue's first link would
        // open a.example and be caught by the comparison below.
        QTest::mouseClick(f.label(1, 3), Qt::LeftButton, {}, QPoint(2, 2)); // the second link's note
        Fixture::press(Qt::Key_Space);
        QCOMPARE(sink.opened, QList<QUrl> { QUrl(QStringLiteral("https://b.example/")) });
    }
};

// Supplies a main() that creates the QApplication these widgets need. The include after it brings
// in the moc output for the Q_OBJECT classes, which are defined in this source and not in a
// header.
QTEST_MAIN(TestTableKeys)
#include "tst_table_keys.moc"
