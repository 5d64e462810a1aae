// Every text the window, the entry form and the boxes show stays readable
// under a light and a dark desktop palette: at least 4.5:1 against what is
// drawn behind it (WCAG AA), through a user's session of create, a click,
// update, delete, a search and a font change.
#include "gui/i18n/i18n.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/prompts.h"
#include "gui/view/cell_widgets.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/palettes.h"
#include "support/window_fixture.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using namespace tolvane;

namespace {

// Lowest ratio a text may have. Every ShownText takes it as default, and in shownTexts only the
// toolbar's extension button, which is a picture, asks for the lower one.
constexpr double kLeast = 4.5;
constexpr double kLeastForShapes = 3.0; // WCAG's least for a control's picture

// A text on screen and how to take it away and put it back.
struct ShownText {
    // The widget whose shown area is photographed and whose signals are blocked meanwhile. For a
    // table cell this is the table's viewport, since an item is no widget.
    QWidget* widget;
    QString what;
    // Both closures hold raw pointers to widgets or items, so an entry is usable only while those
    // live. They run as a pair, blank first: a marked cell can be restored only from the copy that
    // its blank step saved.
    std::function<void()> blank;
    std::function<void()> restore;
    double least = kLeast;
};

// Names a text in the problem list. A widget without an object name goes by its class name, and
// the text is cut to 30 characters so a long description stays on one line.
QString describe(QWidget* w, const QString& text)
{
    const QString name
        = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return QStringLiteral("%1 \"%2\"").arg(name, text.left(30));
}

// The part of `w` inside all its ancestors, in the window's coordinates.
QRect shownArea(QWidget* w, QWidget* window)
{
    QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
    // A child scrolled partly out of an ancestor keeps only the part that is seen: a label 20 high
    // at y 90 in an ancestor 100 high keeps 10 rows. One scrolled out altogether gives an empty
    // rectangle, which shownTexts skips.
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        area &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return area & window->rect();
}

// Makes the letters inside (or outside) a cell's marks transparent, keeping
// every ground; showLetters puts the formats back as they were.
std::map<CellLabel*, std::unique_ptr<QTextDocument>> g_saved;

// Works in character positions of the label's document. With 12 letters and marks (2, length 3)
// and (8, length 2), the inside ranges are 2-5 and 8-10, the outside ones 0-2, 5-8 and 10-12. The
// gaps come out right only if the marks are in order and do not overlap.
void hideLetters(CellLabel* l, bool insideMarks)
{
    // Runs before the copy is taken, so the copy holds the formats as they are after this call.
    l->applyMarks();
    QTextDocument* d = l->findChild<QTextDocument*>();
    // The clone has no parent, so the map is its only owner and findChild on the label cannot pick
    // it up by mistake. There is one copy per label: hiding again before showLetters replaces it.
    g_saved[l].reset(d->clone());
    std::vector<std::pair<int, int>> ranges;
    int at = 0;
    for (const query::TextSpan& m : l->marks()) {
        if (insideMarks)
            ranges.push_back({ m.start, m.start + m.length });
        else
            ranges.push_back({ at, m.start });
        at = m.start + m.length;
    }
    // The stretch after the last mark. characterCount also counts the closing paragraph mark, so
    // one less is the position just behind the last letter.
    if (!insideMarks)
        ranges.push_back({ at, d->characterCount() - 1 });
    QTextCharFormat clear;
    // Only the foreground is set, and it is merged below, so the background of a mark survives and
    // is what the second picture shows.
    clear.setForeground(QColor(0, 0, 0, 0));
    for (const auto& [from, to] : ranges) {
        QTextCursor c(d);
        // Both ends are clamped because setPosition refuses a position beyond the document and
        // leaves the cursor where it was, which would change the wrong range.
        c.setPosition(std::min(from, d->characterCount() - 1));
        c.setPosition(std::min(to, d->characterCount() - 1), QTextCursor::KeepAnchor);
        c.mergeCharFormat(clear);
    }
}

// Needs a hideLetters call for the same label before it. Hiding changes formats but not the text,
// so the fragment positions in the saved copy still fit the live document.
void showLetters(CellLabel* l)
{
    QTextDocument* d = l->findChild<QTextDocument*>();
    for (QTextBlock b = g_saved[l]->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextCursor c(d);
            c.setPosition(it.fragment().position());
            c.setPosition(it.fragment().position() + it.fragment().length(), QTextCursor::KeepAnchor);
            // Sets the whole format instead of merging it. A merge could not remove the
            // transparent foreground from a fragment that had no foreground of its own.
            c.setCharFormat(it.fragment().charFormat());
        }
    g_saved.erase(l);
}

// Labels, buttons, fields with their text or placeholder, and header sections.
QVector<ShownText> shownTexts(QWidget* window)
{
    QVector<ShownText> out;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren leaves out the window itself, so it is put in front by hand.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        // Disabled controls are left out, as WCAG asks no contrast of them. isVisible is also
        // false for a child of a hidden parent, so a closed form adds nothing.
        if (!w->isVisible() || !w->isEnabled() || shownArea(w, window).isEmpty())
            continue;
        // The first branch that fits takes the widget, so the order counts. The extension button
        // is also a QAbstractButton, but it shows an icon, and the later test for a button's text
        // would pass it over.
        if (auto* more = qobject_cast<QToolButton*>(w);
            more && more->objectName() == QLatin1String("qt_toolbar_ext_button")) {
            const QIcon icon = more->icon();
            out.append({ more, QStringLiteral("the toolbar's extension button"), [more] { more->setIcon(QIcon()); },
                [more, icon] { more->setIcon(icon); }, kLeastForShapes });
        } else if (auto* marked = qobject_cast<CellLabel*>(w); marked && !marked->marks().empty()) {
            // A search match is drawn on a ground of its own, which goes with
            // the text: only letters are taken away, the marked ones and then
            // the others, so each is measured against what is behind it.
            for (bool inside : { true, false })
                out.append({ marked,
                    describe(marked, marked->text())
                        + (inside ? QStringLiteral(" (marked)") : QStringLiteral(" (unmarked)")),
                    [marked, inside] { hideLetters(marked, inside); }, [marked] { showLetters(marked); } });
        } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            // The text is copied into the restore closure because the widget no longer has it once
            // blanked. The branches below do the same.
            const QString t = l->text();
            out.append({ l, describe(l, t), [l] { l->setText(QString()); }, [l, t] { l->setText(t); } });
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            const QString t = b->text();
            out.append({ b, describe(b, t), [b] { b->setText(QString()); }, [b, t] { b->setText(t); } });
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // A placeholder is drawn only while the field is empty, so a field gives either its
            // text or its placeholder, and nothing if it has neither.
            const QString t = e->text(), ph = e->placeholderText();
            if (!t.isEmpty())
                out.append({ e, describe(e, t), [e] { e->setText(QString()); }, [e, t] { e->setText(t); } });
            else if (!ph.isEmpty())
                out.append({ e, describe(e, ph) + QStringLiteral(" (placeholder)"),
                    [e] { e->setPlaceholderText(QString()); }, [e, ph] { e->setPlaceholderText(ph); } });
        } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
            // The text is read and put back as plain text, so formats inside the field do not come
            // back after the check.
            const QString t = te->toPlainText(), ph = te->placeholderText();
            if (!t.isEmpty())
                out.append(
                    { te, describe(te, t), [te] { te->setPlainText(QString()); }, [te, t] { te->setPlainText(t); } });
            else if (!ph.isEmpty())
                out.append({ te, describe(te, ph) + QStringLiteral(" (placeholder)"),
                    [te] { te->setPlaceholderText(QString()); }, [te, ph] { te->setPlaceholderText(ph); } });
        } else if (auto* tw = qobject_cast<QTableWidget*>(w)) {
            // The link editor's cells are painted by the view, not by widgets.
            for (int r = 0; r < tw->rowCount(); ++r)
                for (int c = 0; c < tw->columnCount(); ++c)
                    if (QTableWidgetItem* item = tw->item(r, c); item && !item->text().isEmpty()) {
                        const QString t = item->text();
                        out.append({ tw->viewport(), describe(tw, t), [item] { item->setText(QString()); },
                            [item, t] { item->setText(t); } });
                    }
        } else if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal) {
            // A header is one entry for all its columns, so its ratio is taken over the letters of
            // all labels together.
            QAbstractItemModel* m = h->model();
            QStringList labels;
            for (int c = 0; c < m->columnCount(); ++c)
                labels << m->headerData(c, Qt::Horizontal).toString();
            // The two kinds of table take their labels through different calls, so the header's
            // parent decides which one is used. With another parent nothing is changed, and
            // checkTexts would then report that no letter is visible.
            auto set = [h](const QStringList& l) {
                if (auto* issues = qobject_cast<IssueTableView*>(h->parentWidget()))
                    issues->setHeaderLabels(l);
                else if (auto* t = qobject_cast<QTableWidget*>(h->parentWidget()))
                    t->setHorizontalHeaderLabels(l);
            };
            QStringList empty;
            // One empty string per column: QTableWidget leaves the labels beyond the end of a
            // shorter list as they are.
            for (int c = 0; c < labels.size(); ++c)
                empty << QString();
            out.append({ h, describe(h, labels.join(QLatin1Char('|'))), [set, empty] { set(empty); },
                [set, labels] { set(labels); } });
        }
    }
    return out;
}

// Each text is drawn once with and once without its letters; the pixels that
// differ are the letters, and the second picture shows what is behind them.
void checkTexts(QWidget* window, const QString& when, QStringList& problems)
{
    // Lets pending layout, show and palette events take effect first, since the list of texts
    // depends on what is visible now.
    QCoreApplication::processEvents();
    int checked = 0;
    for (const ShownText& t : shownTexts(window)) {
        // Worked out once and used for both pictures, so that the same pixel position means the
        // same place in each.
        const QRect area = shownArea(t.widget, window);
        // RGB32 has no alpha to differ, so two pixels are equal exactly when their colours are.
        const QImage with = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        QImage without;
        {
            // Emptying a field would emit textChanged, and whatever listens would react to a
            // change meant only for the picture. The block lasts until the text is back.
            const QSignalBlocker quiet(t.widget);
            t.blank();
            without = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
            t.restore();
        }
        std::vector<double> ratios;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y))
                    ratios.push_back(test::contrast(with.pixelColor(x, y), without.pixelColor(x, y)));
        ++checked;
        // No pixel changed: the letters have the colour of their ground, or they are covered or
        // cut off. There is no ratio to take, so this is a problem of its own.
        if (ratios.empty()) {
            problems << QStringLiteral("%1, %2: no letter visible").arg(when, t.what);
            continue;
        }
        // Takes the middle ratio, so a few odd pixels do not decide. With an even count it is the
        // upper of the two middle ones: of 4 values, the third smallest.
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        const double ratio = ratios[ratios.size() / 2];
        // A ratio of exactly 4.5 passes. The message rounds to two places, so 4.496 fails yet is
        // printed as 4.50:1.
        if (ratio < t.least)
            problems << QStringLiteral("%1, %2: contrast %3:1").arg(when, t.what).arg(ratio, 0, 'f', 2);
    }
    // Keeps the check from passing on nothing: had no text been found, the loop would have had no
    // problem to report. Texts without visible letters count as found.
    if (checked < 3)
        problems << QStringLiteral("%1: only %2 texts found").arg(when).arg(checked);
}

} // namespace

// Each test drives a real window or box and calls checkTexts after each step. Problems gather in
// one list that is asserted at the end, so a single run names every unreadable text with the step
// it appeared in.
class TestContrast : public QObject {
    Q_OBJECT

    QPalette m_palette;
    // Palette and font belong to the whole application, so both are kept from before the first
    // test and put back after each one.
    QFont m_font;

private slots:
    void initTestCase()
    {
        m_palette = QApplication::palette();
        m_font = QApplication::font();
    }
    // Runs before every test and every data row, so each window is built with the same font and a
    // fresh language state.
    void init()
    {
        i18n::resetState();
        // Both roots name a folder that should not exist, so the texts do not depend on language
        // files lying on the machine.
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral("/nonexistent");
        // Letters without smoothing: every pixel that differs is the text's colour.
        QFont font(QStringLiteral("DejaVu Sans"), 9);
        font.setStyleStrategy(QFont::NoAntialias);
        QApplication::setFont(font);
    }
    void cleanup()
    {
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }

    // Shared rows for the tests that run under both palettes. QtTest does not run a slot ending in
    // _data as a test; it calls the one named after the test, hence the small forwarding slots.
    void palettes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void everyText_readableThroughASession_data() { palettes_data(); }
    void everyText_readableThroughASession()
    {
        QFETCH(bool, dark);
        // Set before the window is built; a change under a running window has its own test below.
        QApplication::setPalette(dark ? test::darkPalette() : test::lightPalette());
        test::WindowFixture f;
        MainWindow& w = f.window;
        test::WindowDriver& ui = f.ui;
        test::ScriptedPrompter& prompter = f.prompter;
        test::load(w,
            { doc::makeIssue(QStringLiteral("첫 이슈"), QStringLiteral("설명 한 줄"),
                { doc::makeLink(QStringLiteral("https://example.org"), QStringLiteral("메모"), true) }) });
        w.show();
        // shownTexts passes over whatever is not visible, so the window has to be on screen before
        // the first check.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList problems;
        checkTexts(&w, QStringLiteral("at start"), problems);

        auto create = [&](const QString& name) {
            // The action toggles the form, so triggering it while the form is open would close it.
            if (!ui.form()->isVisible())
                ui.trigger("act_toggle_form");
            ui.lineEdit("name_edit")->setText(name);
            ui.textEdit("desc_edit")->setPlainText(name + QStringLiteral(" 설명"));
            ui.lineEdit("link_in")->setText(QStringLiteral("https://example.org/") + name);
            ui.click("bt_add_link");
            ui.click("bt_new");
        };
        // Finds a row by the title as shown, number included, and clicks near the corner of its
        // description cell. QVERIFY and QFAIL leave only this lambda: the test is marked as
        // failed, but the session runs on.
        auto clickIssue = [&](const QString& title) {
            IssueTableView* t = ui.table();
            for (int r = 0; r < t->rowCount(); ++r)
                if (t->cellText(r, test::col::Name) == title) {
                    QWidget* cell = t->cellWidget(r, test::col::Desc);
                    QVERIFY(cell);
                    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(3, 3));
                    return;
                }
            QFAIL(qPrintable(title + QStringLiteral(" is not in the table")));
        };

        create(QStringLiteral("AAA"));
        checkTexts(&w, QStringLiteral("after create"), problems);
        // The loaded issue is the first, so the one just created carries number 2.
        clickIssue(QStringLiteral("2. AAA"));
        checkTexts(&w, QStringLiteral("after a click"), problems);
        create(QStringLiteral("BBB"));
        checkTexts(&w, QStringLiteral("after a second create"), problems);

        clickIssue(QStringLiteral("2. AAA"));
        ui.click("bt_edit_selected");
        ui.lineEdit("name_edit")->setText(QStringLiteral("AAA 고침"));
        // The answer has to be waiting before the click, because the question comes up while the
        // click is handled.
        prompter.answerStandard(QMessageBox::Yes);
        ui.click("bt_edit");
        checkTexts(&w, QStringLiteral("after update"), problems);

        clickIssue(QStringLiteral("3. BBB"));
        ui.click("bt_edit_selected");
        prompter.answerStandard(QMessageBox::Yes);
        ui.click("bt_del2");
        // One issue loaded, two created, one deleted.
        QCOMPARE(int(f.document().issues().size()), 2);
        checkTexts(&w, QStringLiteral("after delete"), problems);

        // The renamed issue still contains AAA, so the search has something to match, and matched
        // cells take the branch that measures marked and unmarked letters apart.
        ui.lineEdit("search_edit")->setText(QStringLiteral("AAA"));
        ui.click("search_btn");
        checkTexts(&w, QStringLiteral("after a search"), problems);

        ui.click("btn_font_up");
        ui.click("btn_font_up");
        w.resize(w.minimumSize()); // what does not fit goes behind the extension button
        // Proves that the toolbar really overflows. Otherwise the button would be skipped as
        // hidden and its picture never measured.
        QVERIFY(
            ui.widget<QToolBar>("toolbar")->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"))->isVisible());
        checkTexts(&w, QStringLiteral("after a font change, in the smallest window"), problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The palette changes while the program runs: the window follows it.
    void paletteChange_whileRunning_followed()
    {
        QApplication::setPalette(test::lightPalette());
        test::WindowFixture f;
        MainWindow& w = f.window;
        test::WindowDriver& ui = f.ui;
        test::load(w, { doc::makeIssue(QStringLiteral("첫 이슈"), QStringLiteral("설명"), {}) });
        ui.trigger("act_toggle_form");
        // Two links put rows into the link editor, whose cells are painted by the view and so are
        // a separate case for a palette change.
        for (const char* link : { "https://example.org/a", "https://example.org/b" }) {
            ui.lineEdit("link_in")->setText(QString::fromLatin1(link));
            ui.click("bt_add_link");
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Comes after the window is shown in light colours, so a colour worked out once at start
        // would show up here as a bad ratio.
        QApplication::setPalette(test::darkPalette());
        QStringList problems;
        checkTexts(&w, QStringLiteral("after the switch to dark"), problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void boxes_readable_data() { palettes_data(); }
    void boxes_readable()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? test::darkPalette() : test::lightPalette());
        QStringList problems;
        MessageSpec question;
        question.icon = QMessageBox::Question;
        question.title = QStringLiteral("삭제 확인");
        question.text = QStringLiteral("이 이슈를 삭제할까요?");
        question.informative = QStringLiteral("3. 이슈");
        question.buttons = { PromptButton { QString(), QMessageBox::YesRole, QMessageBox::Yes },
            PromptButton { QString(), QMessageBox::NoRole, QMessageBox::No } };
        MessageSpec failure;
        failure.icon = QMessageBox::Critical;
        failure.text = QStringLiteral("오류가 났습니다");
        failure.detailed = QStringLiteral("trace");
        failure.buttons = { PromptButton { QStringLiteral("복사"), QMessageBox::ActionRole },
            PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
        // One box with an informative text and one with a detailed text and a custom button. The
        // box's own text serves as the step name in the problem list.
        for (const MessageSpec& spec : { question, failure }) {
            const auto box = makeMessageBox(spec);
            // show returns at once, where exec would wait for an answer and the check could not
            // run.
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
            checkTexts(box.get(), spec.text, problems);
        }
        PasswordDialog password(nullptr, QStringLiteral("문서 암호"), QStringLiteral("암호를 입력하세요."), true);
        password.show();
        QVERIFY(QTest::qWaitForWindowExposed(&password));
        checkTexts(&password, QStringLiteral("password"), problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
