// The issue table from a project file's bytes to a painted window, and the
// edits a user makes on it, each next to a reference: a QTableView over a
// QStandardItemModel holding the same rows (one per link, at least one per
// issue, newest first), spans over name and description, word wrap on, the
// same column widths and window size, sized with resizeRowsToContents.
//
// Every figure ends with processEvents and a synchronous repaint, so what is
// timed is what the user waits for; after each, the rows in view are checked
// for blank rows and cut-off text. Nothing here asserts: the figures, the
// targets and the checks are printed for a reviewer.
//
// BENCH_ONLY=<case> runs one case (open1000, open12mb, open12mbcold (the first Open in fresh processes), open20000,
// open100000, edit, edit100000, search, search100000, tracked, resize, font, font100000, memory; open500mb, about 500
// MB, only with BENCH_BIG=1); BENCH_NO_REFERENCE=1 leaves the references out (for profiling ours); BENCH_SNAP=<folder>
// saves the opened windows as PNG; BENCH_PLAIN_CLICK=1 clicks without moving the focus. QT_SCALE_FACTOR=2 runs it all
// at 200 %, as on a high-DPI screen.
#include "core/files/project_io.h"
#include "core/view/search.h"
#include "gui/files/disk_sync.h"
#include "gui/files/open_runner.h"
#include "gui/shell/application.h"
#include "gui/view/issue_table_view.h"
#include "support/window_fixture.h"
#include "support_bench.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace tolvane;
using bench::ms;
using bench::say;
using bench::timed;

namespace {

// ---- figures ---------------------------------------------------------------

struct Row {
    QString what;
    QString ours;
    QString reference;
    QString ratio;
    QString target;
    QString verdict;
};
std::vector<Row> g_rows;
QStringList g_checks;

// One printed line and one table row. ratioTarget > 0: the target is a ratio
// to the reference; absTarget > 0: the target is an absolute bound on ours.
void report(
    const QString& what, double ours, double ref, double ratioTarget, double absTarget, const QString& extra = {})
{
    const double ratio = ref > 0 ? ours / ref : 0;
    QString target;
    bool met = true;
    bool judged = true;
    if (ratioTarget > 0) {
        target = QStringLiteral("<= %1x reference").arg(ratioTarget, 0, 'f', 1);
        met = ratio <= ratioTarget;
        judged = ref > 0; // not with the reference left out
    }
    if (absTarget > 0) {
        target += (target.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("< ") + ms(absTarget);
        met = met && ours < absTarget;
    }
    if (target.isEmpty())
        target = QStringLiteral("none");
    const QString verdict = target == QLatin1String("none") || !judged ? QStringLiteral("-")
        : met                                                          ? QStringLiteral("met")
                                                                       : QStringLiteral("MISSED");
    say(QStringLiteral("%1: ours %2, reference %3, ratio %4   [target %5: %6]%7")
            .arg(what, ms(ours), ms(ref), QString::number(ratio, 'f', 2), target, verdict,
                extra.isEmpty() ? QString() : QStringLiteral("  ") + extra));
    g_rows.push_back({ what, ms(ours), ms(ref), QString::number(ratio, 'f', 2), target, verdict });
}

// ---- window handling -------------------------------------------------------

// Untimed: lets posted events, timers and deferred deletes run out.
void settle(QWidget* w = nullptr)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (w)
        w->repaint();
}

// Timed end of every figure: what is due runs, then the window paints.
void frame(QWidget* w)
{
    QCoreApplication::processEvents();
    w->repaint();
}

std::unique_ptr<MainWindow> shownWindow()
{
    auto w = std::make_unique<MainWindow>();
    w->show();
    (void)QTest::qWaitForWindowExposed(w.get());
    settle(w.get());
    return w;
}

// A click as the user makes it: the press gives the button the focus.
// The window's issue table, found by its object name.
IssueTableView* tableOf(const MainWindow& w)
{
    return w.findChild<IssueTableView*>(QStringLiteral("table"));
}

// BENCH_PLAIN_CLICK=1 uses QAbstractButton::click() instead, which leaves the
// focus where it was (in a table cell after the form closed).
void press(QPushButton* b)
{
    if (qEnvironmentVariableIntValue("BENCH_PLAIN_CLICK"))
        b->click();
    else
        QTest::mouseClick(b, Qt::LeftButton);
}

// BENCH_SNAP=<folder>: the painted window as a PNG, to look at.
void snap(QWidget* w, const QString& name)
{
    const QString folder = qEnvironmentVariable("BENCH_SNAP");
    if (!folder.isEmpty())
        w->grab().save(folder + QLatin1Char('/') + QString(name).replace(QLatin1Char(' '), QLatin1Char('_'))
            + QStringLiteral(".png"));
}

// What was painted must be the table: no row in the viewport whose cells lack
// their widgets (the items' own text is invisible, so such a row shows
// nothing), and no label whose text needs more height than its cell has.
struct PaintCheck {
    int frames = 0;
    int badFrames = 0;
    int blankRows = 0;
    int cutCells = 0;
    QString first;

    static QLabel* labelOf(QWidget* cell)
    {
        if (auto* l = qobject_cast<QLabel*>(cell))
            return l;
        return cell ? cell->findChild<QLabel*>() : nullptr;
    }

    void look(const MainWindow& w, const QString& when)
    {
        const IssueTableView* t = tableOf(w);
        const int h = t->viewport()->height();
        const int top = t->rowAt(0);
        int bottom = t->rowAt(h - 1);
        if (bottom < 0)
            bottom = t->rowCount() - 1;
        int blank = 0;
        int cut = 0;
        QString what;
        for (int r = top; r >= 0 && r <= bottom; ++r) {
            if (!t->cellWidget(r, 2)) {
                if (++blank <= 4)
                    what += QStringLiteral("row %1 blank; ").arg(r);
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                QLabel* l = labelOf(t->cellWidget(r, c));
                if (!l || !l->isVisibleTo(t) || l->text().isEmpty())
                    continue;
                const int need = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
                const int have = t->visualRect(t->model()->index(r, c)).height();
                if (need > have && ++cut <= 4)
                    what += QStringLiteral("cell %1,%2 needs %3 px, has %4; ").arg(r).arg(c).arg(need).arg(have);
            }
        }
        ++frames;
        if (blank || cut) {
            ++badFrames;
            blankRows += blank;
            cutCells += cut;
            if (first.isEmpty())
                first = QStringLiteral("%1 (rows in view %2..%3): %4").arg(when).arg(top).arg(bottom).arg(what);
        }
    }
    QString text() const
    {
        if (!badFrames)
            return QStringLiteral("painted rows OK (%1 frames: no blank row in view, no text cut off)").arg(frames);
        return QStringLiteral("painted rows FAIL: %1 of %2 frames (%3 blank rows, %4 cells cut off); first after %5")
            .arg(badFrames)
            .arg(frames)
            .arg(blankRows)
            .arg(cutCells)
            .arg(first);
    }
};

// What the Open command reads before the table: the file, then its pipeline
// (strict UTF-8, JSON, structure).
Document readLikeOpen(const QString& path)
{
    std::optional<files::LoadedProject> loaded = files::loadProject(files::read_file(path), {});
    return loaded ? std::move(loaded->issues) : Document();
}

QString writeDocument(const QTemporaryDir& dir, const QString& name, const Document& d, qint64* bytes = nullptr)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    const QByteArray data = files::encodeProject(d); // what Save writes
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
    if (bytes)
        *bytes = data.size();
    return path;
}

// ---- the reference ---------------------------------------------------------

// Repetitions of a reference; none with BENCH_NO_REFERENCE=1 (for profiling ours).
int refRuns(int n)
{
    return qEnvironmentVariableIntValue("BENCH_NO_REFERENCE") ? 0 : n;
}

class Reference {
public:
    // Where our table stands in our window, and its column widths.
    struct Geometry {
        QSize window;
        QRect table;
        int widths[3];
        static Geometry of(const MainWindow& w)
        {
            return { w.size(), QRect(tableOf(w)->mapTo(&w, QPoint()), tableOf(w)->size()),
                { tableOf(w)->columnWidth(0), tableOf(w)->columnWidth(1), tableOf(w)->columnWidth(2) } };
        }
        QString text() const
        {
            return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                .arg(window.width())
                .arg(window.height())
                .arg(table.x())
                .arg(table.y())
                .arg(table.width())
                .arg(table.height())
                .arg(widths[0])
                .arg(widths[1])
                .arg(widths[2]);
        }
        static Geometry parse(const QString& t)
        {
            const QStringList v = t.split(QLatin1Char(' '));
            auto at = [&v](int i) { return v.value(i).toInt(); };
            return { QSize(at(0), at(1)), QRect(at(2), at(3), at(4), at(5)), { at(6), at(7), at(8) } };
        }
    };

    explicit Reference(const MainWindow& like)
        : Reference(Geometry::of(like))
    {
    }

    // Same window size as ours, the view exactly where our table is.
    explicit Reference(const Geometry& g)
    {
        window.resize(g.window);
        auto* lay = new QVBoxLayout(&window);
        const QRect t = g.table;
        lay->setContentsMargins(
            t.left(), t.top(), g.window.width() - t.right() - 1, g.window.height() - t.bottom() - 1);
        view = new QTableView(&window);
        lay->addWidget(view);
        view->setModel(&model);
        view->verticalHeader()->setVisible(false);
        view->setAlternatingRowColors(true);
        view->setWordWrap(true);
        view->setTextElideMode(Qt::ElideNone);
        QHeaderView* h = view->horizontalHeader();
        h->setSectionResizeMode(QHeaderView::Interactive);
        h->setMinimumSectionSize(200);
        h->setStretchLastSection(true);
        h->setStyleSheet(
            QStringLiteral("QHeaderView::section { background-color: #f0f0f0; border: 1px solid #d0d0d0; }"));
        view->setSelectionBehavior(QAbstractItemView::SelectItems);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        model.setColumnCount(4);
        model.setHorizontalHeaderLabels(IssueTableView::COLS);
        for (int c = 0; c < 3; ++c)
            view->setColumnWidth(c, g.widths[c]);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        settle(&window);
    }

    static QList<QStandardItem*> rowItems(const Document& d, int p, int i)
    {
        const json::Value& issue = d[size_t(p)];
        const json::Array& links = doc::issueLinks(issue);
        QList<QStandardItem*> row;
        row << new QStandardItem(i ? QString() : QString::number(p + 1) + QStringLiteral(". ") + doc::issueName(issue))
            << new QStandardItem(i ? QString() : doc::issueDesc(issue))
            << new QStandardItem(links.empty() ? QString() : doc::linkText(links[size_t(i)]))
            << new QStandardItem(links.empty() ? QString() : doc::linkNote(links[size_t(i)]));
        return row;
    }
    static int rowsOf(const Document& d, int p) { return std::max<int>(int(doc::issueLinks(d[size_t(p)]).size()), 1); }

    // Rows of an issue at a row, with its spans.
    void insertIssue(const Document& d, int p, int at)
    {
        const int k = rowsOf(d, p);
        for (int i = 0; i < k; ++i)
            model.insertRow(at + i, rowItems(d, p, i));
        if (k > 1) {
            view->setSpan(at, 0, k, 1);
            view->setSpan(at, 1, k, 1);
        }
    }

    // Shows the given ascending positions (all when null), newest first.
    void fill(const Document& d, const std::vector<int>* only = nullptr)
    {
        view->clearSpans();
        model.removeRows(0, model.rowCount());
        std::vector<int> positions;
        if (only)
            positions = *only;
        else
            for (int p = 0; p < int(d.size()); ++p)
                positions.push_back(p);
        int total = 0;
        for (int p : positions)
            total += rowsOf(d, p);
        model.insertRows(0, total);
        int r = 0;
        for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
            const int k = rowsOf(d, *it);
            for (int i = 0; i < k; ++i) {
                const QList<QStandardItem*> items = rowItems(d, *it, i);
                for (int c = 0; c < 4; ++c)
                    model.setItem(r + i, c, items[c]);
            }
            if (k > 1) {
                view->setSpan(r, 0, k, 1);
                view->setSpan(r, 1, k, 1);
            }
            r += k;
        }
        view->resizeRowsToContents();
    }

    QWidget window;
    QTableView* view = nullptr;
    QStandardItemModel model;
};

// ---- cases -----------------------------------------------------------------

struct Ctx {
    QTemporaryDir dir;
    bench::YesPrompter prompter;
    QString self;
};

// Open of a file into a fresh shown window, through the Open command's own
// steps (FileSession::open_path: read, decode, parse, check, replace, table).
double openOurs(MainWindow& w, const QString& path)
{
    return timed([&] {
        test::openPath(w, path);
        frame(&w);
    });
}

double openReference(Reference& ref, const QString& path)
{
    return timed([&] {
        const Document d = readLikeOpen(path);
        ref.fill(d);
        frame(&ref.window);
    });
}

void caseOpen(Ctx& ctx, const QString& label, const Document& d, int oursReps, int refReps, double ratioTarget,
    double absTarget, bool scroll)
{
    qint64 bytes = 0;
    const QString path = writeDocument(ctx.dir, label + QStringLiteral(".json"), d, &bytes);
    std::vector<double> parses;
    for (int i = 0; i < 2; ++i) {
        Document parsed; // freed after the clock stops, as Open keeps it
        parses.push_back(timed([&] { parsed = readLikeOpen(path); }));
    }
    const double parse = bench::median(parses);
    std::vector<double> ours, oursScroll;
    QString scrollCheck = QStringLiteral("not run");
    PaintCheck painted;
    int rows = 0;
    for (int i = 0; i < oursReps; ++i) {
        auto w = shownWindow();
        ours.push_back(openOurs(*w, path));
        painted.look(*w, QStringLiteral("open"));
        snap(w.get(), label + QStringLiteral(" ours"));
        rows = tableOf(*w)->rowCount();
        if (scroll) {
            settle(w.get());
            oursScroll.push_back(timed([&] {
                tableOf(*w)->scrollToBottom();
                frame(w.get());
            }));
            painted.look(*w, QStringLiteral("scroll to bottom"));
            // The last row (its link cell always exists) must lie wholly inside the viewport.
            const QRect r = tableOf(*w)->visualRect(tableOf(*w)->model()->index(rows - 1, 2));
            const QRect vp = tableOf(*w)->viewport()->rect();
            const bool ok = r.isValid() && vp.contains(r) && r.bottom() >= vp.bottom() - 2 * r.height();
            const QScrollBar* sb = tableOf(*w)->verticalScrollBar();
            scrollCheck = QStringLiteral("%1 (last row y %2..%3, viewport height %4, scroll bar %5/%6)")
                              .arg(ok ? QStringLiteral("OK") : QStringLiteral("FAIL"))
                              .arg(r.top())
                              .arg(r.bottom())
                              .arg(vp.height())
                              .arg(sb->value())
                              .arg(sb->maximum());
        }
    }
    std::vector<double> ref, refScroll;
    {
        auto like = shownWindow();
        for (int i = 0; i < refRuns(refReps); ++i) {
            Reference r(*like);
            ref.push_back(openReference(r, path));
            snap(&r.window, label + QStringLiteral(" reference"));
            if (scroll) {
                settle(&r.window);
                refScroll.push_back(timed([&] {
                    r.view->scrollToBottom();
                    frame(&r.window);
                }));
            }
        }
    }
    const QString what = QStringLiteral("open %1").arg(label);
    report(what, bench::median(ours), bench::median(ref), ratioTarget, absTarget,
        QStringLiteral("(%1 issues, %2 rows, %3 MB; reading+parsing alone %4)")
            .arg(d.size())
            .arg(rows)
            .arg(double(bytes) / 1e6, 0, 'f', 1)
            .arg(ms(parse)));
    if (scroll) {
        report(QStringLiteral("scroll to bottom after %1").arg(what), bench::median(oursScroll),
            bench::median(refScroll), 0, 0, QStringLiteral("last row in view: ") + scrollCheck);
        say(QStringLiteral("last row within the viewport: ") + scrollCheck);
        g_checks << what + QStringLiteral(", scroll to bottom, last row within the viewport: ") + scrollCheck;
    }
    say(what + QStringLiteral(": ") + painted.text());
    g_checks << what + QStringLiteral(": ") + painted.text();
}

void caseOpen1000(Ctx& ctx)
{
    caseOpen(ctx, QStringLiteral("1000 issues"), bench::realisticDocument(1000), 5, 5, 1.0, 0, false);
}

void caseOpen12mb(Ctx& ctx)
{
    caseOpen(
        ctx, QStringLiteral("12 MB (150 x 32000 chars)"), bench::longTextDocument(150, 32000), 3, 1, 0, 100, false);
}

void caseOpen20000(Ctx& ctx)
{
    caseOpen(ctx, QStringLiteral("20000 issues"), bench::realisticDocument(20000), 3, 1, 0, 1000, true);
}

// No QStandardItemModel reference at this size: its fill and
// resizeRowsToContents over some 250,000 rows take minutes.
void caseOpen100000(Ctx& ctx)
{
    caseOpen(ctx, QStringLiteral("100000 issues"), bench::realisticDocument(100000), 3, 0, 0, 400, true);
}

// About 500 MB (BENCH_BIG=1): the Open the user watches, with its progress
// window after half a second, beside the same Open with no progress window
// at all, taken in turns.
void caseOpen500mb(Ctx& ctx)
{
    qint64 bytes = 0;
    QString path;
    {
        // About 465 bytes an issue as Save writes them.
        const Document d = bench::realisticDocument(1076000);
        path = writeDocument(ctx.dir, QStringLiteral("500mb.json"), d, &bytes);
    }
    struct CountingPrompter : bench::YesPrompter {
        int shown = 0;
        std::unique_ptr<ProgressWindow> progress(const ProgressSpec& spec) override
        {
            ++shown;
            return makeProgressWindow(spec);
        }
    };
    std::vector<double> with, without;
    int shown = 0;
    int rows = 0;
    PaintCheck painted;
    {
        CountingPrompter counting;
        {
            // The first Open of a process takes its memory from the system; it is not counted.
            auto w = shownWindow();
            openOurs(*w, path);
        }
        // In turns, each order once: what runs second finds the memory the first freed.
        for (const bool progress : { true, false, false, true }) {
            openRunnerHooks().showProgressAfterMs = progress ? OpenRunnerHooks().showProgressAfterMs : INT_MAX;
            auto w = shownWindow();
            const int before = counting.shown;
            (progress ? with : without).push_back(openOurs(*w, path));
            if (progress)
                shown += counting.shown - before;
            painted.look(*w, QStringLiteral("open"));
            rows = tableOf(*w)->rowCount();
        }
        openRunnerHooks() = OpenRunnerHooks();
    }
    setPrompter(&ctx.prompter);
    QFile::remove(path);
    report(QStringLiteral("open 500 MB with its progress window"), bench::median(with), bench::median(without), 0, 3000,
        QStringLiteral("(reference: the same Open without a progress window; 1076000 issues, %1 rows, %2 MB; "
                       "progress window shown %3 of %4 times)")
            .arg(rows)
            .arg(double(bytes) / 1e6, 0, 'f', 1)
            .arg(shown)
            .arg(with.size()));
    say(QStringLiteral("open 500 MB: ") + painted.text());
    g_checks << QStringLiteral("open 500 MB: ") + painted.text();
}

// A window with the document shown, settled, the form closed.
std::unique_ptr<MainWindow> windowWith(const Document& d)
{
    auto w = shownWindow();
    test::load(*w, d);
    settle(w.get());
    return w;
}

// Makes the issue at a table row current and loads it into the form, as a
// click on it followed by "선택 편집" does.
void selectForEdit(MainWindow& w, int row)
{
    tableOf(w)->setCurrentCell(row, 0);
    test::click(w, "bt_edit_selected");
    settle(&w);
}

struct EditTimes {
    std::vector<double> create, update, remove;
    void add(const EditTimes& o)
    {
        create.insert(create.end(), o.create.begin(), o.create.end());
        update.insert(update.end(), o.update.begin(), o.update.end());
        remove.insert(remove.end(), o.remove.begin(), o.remove.end());
    }
};

// Create, update and delete, reps times each, as the user makes them, each
// from the click to the repainted table, with a look at what was painted.
EditTimes timeEdits(MainWindow& w, int reps, PaintCheck& painted)
{
    EditTimes times;
    // The form's fields by their object names, wherever the form keeps them.
    auto* nameEdit = w.findChild<QLineEdit*>(QStringLiteral("name_edit"));
    auto button = [&w](const QString& name) { return w.findChild<QPushButton*>(name); };
    auto pressTimed = [&](QPushButton* button, std::vector<double>& into, const QString& what) {
        into.push_back(timed([&] {
            press(button);
            frame(&w);
        }));
        painted.look(w, what);
        settle(&w);
    };
    for (int i = 0; i < reps; ++i) {
        // Create: the form is open, a name typed, the button clicked.
        w.findChild<QAction*>(QStringLiteral("act_toggle_form"))->trigger();
        settle(&w);
        nameEdit->setText(QStringLiteral("새 이슈 ") + QString::number(i));
        pressTimed(button(QStringLiteral("bt_new")), times.create, QStringLiteral("create"));

        // Update of the third issue from the top: select, load, rename, Yes.
        selectForEdit(w, test::rowOf(w, int(test::documentOf(w).issues().size()) - 3));
        nameEdit->setText(nameEdit->text() + QStringLiteral(" 수정"));
        painted.look(w, QStringLiteral("loading the form for update"));
        pressTimed(button(QStringLiteral("bt_edit")), times.update, QStringLiteral("update"));

        // Delete of the second issue from the top, from the form, Yes.
        selectForEdit(w, test::rowOf(w, int(test::documentOf(w).issues().size()) - 2));
        painted.look(w, QStringLiteral("loading the form for delete"));
        pressTimed(button(QStringLiteral("bt_del2")), times.remove, QStringLiteral("delete"));
    }
    return times;
}

// n: the document's size; the reference runs at 5000 only (see caseOpen100000).
void caseEdit(Ctx& ctx, int n)
{
    const Document d = bench::realisticDocument(n);
    const int refReps = n <= 5000 ? refRuns(3) : 0;
    PaintCheck painted;
    auto w = windowWith(d);
    const int reps = 7;
    const EditTimes ours = timeEdits(*w, reps, painted);
    // Undo of every edit above, newest first (a delete, an update, a create,
    // and again), then redo of them all, each from the Edit menu's action.
    std::vector<double> undo, redo;
    auto triggerTimed = [&](const char* name, std::vector<double>& into, const QString& what) {
        QAction* a = w->findChild<QAction*>(QString::fromLatin1(name));
        into.push_back(timed([&] {
            a->trigger();
            frame(w.get());
        }));
        painted.look(*w, what);
        settle(w.get());
    };
    for (int i = 0; i < 3 * reps; ++i)
        triggerTimed("act_undo", undo, QStringLiteral("undo"));
    for (int i = 0; i < 3 * reps; ++i)
        triggerTimed("act_redo", redo, QStringLiteral("redo"));
    const int unexpected = ctx.prompter.others;

    std::vector<double> rCreate, rUpdate, rRemove;
    if (refReps) {
        Reference ref(*w);
        Document rd = d;
        ref.fill(rd);
        settle(&ref.window);
        for (int i = 0; i < refReps; ++i) {
            rd.push_back(doc::makeIssue(QStringLiteral("새 이슈 ") + QString::number(i), QString(), {}));
            rCreate.push_back(timed([&] {
                ref.insertIssue(rd, int(rd.size()) - 1, 0);
                ref.view->resizeRowsToContents();
                frame(&ref.window);
            }));
            settle(&ref.window);

            const int p = int(rd.size()) - 3;
            int first = 0;
            for (int q = int(rd.size()) - 1; q > p; --q)
                first += Reference::rowsOf(rd, q);
            const int oldK = Reference::rowsOf(rd, p);
            rd[size_t(p)] = doc::makeIssue(doc::issueName(rd[size_t(p)]) + QStringLiteral(" 수정"),
                doc::issueDesc(rd[size_t(p)]), doc::issueLinks(rd[size_t(p)]));
            rUpdate.push_back(timed([&] {
                ref.model.removeRows(first, oldK);
                ref.insertIssue(rd, p, first);
                ref.view->resizeRowsToContents();
                frame(&ref.window);
            }));
            settle(&ref.window);

            // Delete: the rows go, the newer issues above are numbered one less.
            const int pd = int(rd.size()) - 2;
            const int firstD = Reference::rowsOf(rd, int(rd.size()) - 1);
            const int kD = Reference::rowsOf(rd, pd);
            rd.erase(rd.begin() + pd);
            rRemove.push_back(timed([&] {
                ref.model.removeRows(firstD, kD);
                for (int r = 0, q = int(rd.size()) - 1; r < firstD; r += Reference::rowsOf(rd, q), --q)
                    ref.model.item(r, 0)->setText(
                        QString::number(q + 1) + QStringLiteral(". ") + doc::issueName(rd[size_t(q)]));
                ref.view->resizeRowsToContents();
                frame(&ref.window);
            }));
            settle(&ref.window);
        }
    }
    const QString note = unexpected
        ? QStringLiteral("(unexpected boxes: %1, last: %2)").arg(unexpected).arg(ctx.prompter.lastOther)
        : QString();
    report(QStringLiteral("create at %1 (button to painted table)").arg(n), bench::median(ours.create),
        bench::median(rCreate), 0, 50, note);
    report(QStringLiteral("update at %1 (button, Yes, painted table)").arg(n), bench::median(ours.update),
        bench::median(rUpdate), 0, 50);
    report(QStringLiteral("delete at %1 (button, Yes, painted table)").arg(n), bench::median(ours.remove),
        bench::median(rRemove), 0, 50);
    // No reference: the reference's undo would be the same row work as its edits above.
    report(QStringLiteral("undo at %1 (menu action to painted table, max %2)").arg(n).arg(ms(bench::largest(undo))),
        bench::median(undo), 0, 0, 50);
    report(QStringLiteral("redo at %1 (menu action to painted table, max %2)").arg(n).arg(ms(bench::largest(redo))),
        bench::median(redo), 0, 0, 50);
    say(QStringLiteral("create/update/delete/undo/redo at %1: ").arg(n) + painted.text());
    g_checks << QStringLiteral("create/update/delete/undo/redo at %1: ").arg(n) + painted.text();
}

struct SearchTimes {
    std::vector<double> search, reset;
    int hits = 0;
    void add(const SearchTimes& o)
    {
        search.insert(search.end(), o.search.begin(), o.search.end());
        reset.insert(reset.end(), o.reset.begin(), o.reset.end());
        hits = o.hits;
    }
};

// A search typed and run, then reset, reps times, each to the repainted table.
SearchTimes timeSearches(MainWindow& w, const QString& query, int reps, PaintCheck& painted)
{
    SearchTimes times;
    for (int i = 0; i < reps; ++i) {
        w.findChild<QLineEdit*>(QStringLiteral("search_edit"))->setText(query);
        times.search.push_back(timed([&] {
            test::click(w, "search_btn");
            frame(&w);
        }));
        painted.look(w, QStringLiteral("search"));
        times.hits = test::searchOf(w).result() ? int(test::searchOf(w).result()->size()) : -1;
        settle(&w);
        times.reset.push_back(timed([&] {
            test::click(w, "search_reset");
            frame(&w);
        }));
        painted.look(w, QStringLiteral("search reset"));
        settle(&w);
    }
    return times;
}

void caseSearch(Ctx&, int n)
{
    const Document d = bench::realisticDocument(n);
    const QString query = QStringLiteral("timeout");
    PaintCheck painted;
    auto w = windowWith(d);
    const SearchTimes ours = timeSearches(*w, query, 3, painted);
    std::vector<double> rSearch, rReset;
    if (n <= 5000 && refRuns(1)) {
        Reference ref(*w);
        ref.fill(d);
        settle(&ref.window);
        for (int i = 0; i < 2; ++i) {
            rSearch.push_back(timed([&] {
                const std::vector<int> found = filter_issues(d, query, false);
                ref.fill(d, &found);
                frame(&ref.window);
            }));
            settle(&ref.window);
            rReset.push_back(timed([&] {
                ref.fill(d);
                frame(&ref.window);
            }));
            settle(&ref.window);
        }
    }
    report(QStringLiteral("search at %1 (\"%2\", %3 hits)").arg(n).arg(query).arg(ours.hits),
        bench::median(ours.search), bench::median(rSearch), 0, 100);
    report(QStringLiteral("search reset at %1").arg(n), bench::median(ours.reset), bench::median(rReset), 0, 100);
    say(QStringLiteral("search at %1: ").arg(n) + painted.text());
    g_checks << QStringLiteral("search at %1: ").arg(n) + painted.text();
}

// What watching the file and checking its identity cost: the same Open,
// edits and searches at 5000 in a window whose document Open read from a
// file (identity recorded, the file watched) and in one given the same
// issues with no file behind them (the reference), taken in turns so that a
// change of load meets both. A second unwatched window, timed in the same
// turns, shows how far two identical windows differ here: the noise floor.
void caseTracked(Ctx& ctx)
{
    const int n = 5000;
    const Document d = bench::realisticDocument(n);
    const QString path = writeDocument(ctx.dir, QStringLiteral("tracked.json"), d);
    const QString query = QStringLiteral("timeout");
    struct Side {
        std::unique_ptr<MainWindow> w;
        std::vector<double> open;
        EditTimes edits;
        SearchTimes searches;
        PaintCheck painted;
    };
    Side watched, unwatched, twin;
    const auto openUnwatched = [&](std::vector<double>& into) {
        auto w = shownWindow();
        into.push_back(timed([&] {
            test::load(*w, readLikeOpen(path), path);
            frame(w.get());
        }));
    };
    for (int i = 0; i < 9; ++i) {
        {
            auto w = shownWindow();
            watched.open.push_back(openOurs(*w, path));
        }
        openUnwatched(unwatched.open);
        openUnwatched(twin.open);
    }
    watched.w = shownWindow();
    test::openPath(*watched.w, path);
    settle(watched.w.get());
    unwatched.w = windowWith(d);
    twin.w = windowWith(d);
    // The window worked in is the active one, as the user's is.
    for (int round = 0; round < 20; ++round)
        for (Side* side : { &watched, &unwatched, &twin }) {
            QApplication::setActiveWindow(side->w.get());
            settle(side->w.get());
            side->edits.add(timeEdits(*side->w, 1, side->painted));
            side->searches.add(timeSearches(*side->w, query, 1, side->painted));
        }
    const bool asMeant = test::filesOf(*watched.w).disk()->monitor().tracking()
        && !test::filesOf(*unwatched.w).disk()->monitor().tracking();
    const auto pair = [&](const QString& what, auto pick) {
        const double floor = bench::median(pick(twin)) / bench::median(pick(unwatched));
        report(what + QStringLiteral(" at 5000, file watched vs none"), bench::median(pick(watched)),
            bench::median(pick(unwatched)), 1.1, 0,
            QStringLiteral("(two unwatched windows: ratio %1)%2")
                .arg(floor, 0, 'f', 2)
                .arg(asMeant ? QString() : QStringLiteral(" NOT as meant: the first window is not watching")));
    };
    pair(QStringLiteral("open (identity recorded)"), [](const Side& s) { return s.open; });
    pair(QStringLiteral("create"), [](const Side& s) { return s.edits.create; });
    pair(QStringLiteral("update"), [](const Side& s) { return s.edits.update; });
    pair(QStringLiteral("delete"), [](const Side& s) { return s.edits.remove; });
    pair(QStringLiteral("search"), [](const Side& s) { return s.searches.search; });
    pair(QStringLiteral("search reset"), [](const Side& s) { return s.searches.reset; });
    for (const auto& [which, side] : { std::pair { QStringLiteral("watched"), &watched },
             std::pair { QStringLiteral("unwatched"), &unwatched }, std::pair { QStringLiteral("twin"), &twin } }) {
        say(which + QStringLiteral(" window at 5000: ") + side->painted.text());
        g_checks << which + QStringLiteral(" window at 5000: ") + side->painted.text();
    }
}

void reportFrames(const QString& what, const std::vector<double>& ours, const std::vector<double>& ref)
{
    const double ratio = bench::median(ref) > 0 ? bench::median(ours) / bench::median(ref) : 0;
    const bool met = bench::largest(ours) < 50;
    say(QStringLiteral("%1: ours median %2 max %3 (%4 frames), reference median %5 max %6 (%7 frames), ratio %8   "
                       "[target < 50 ms per frame: %9]")
            .arg(what, ms(bench::median(ours)), ms(bench::largest(ours)))
            .arg(ours.size())
            .arg(ms(bench::median(ref)), ms(bench::largest(ref)))
            .arg(ref.size())
            .arg(ratio, 0, 'f', 2)
            .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED")));
    g_rows.push_back({ what, QStringLiteral("median %1, max %2").arg(ms(bench::median(ours)), ms(bench::largest(ours))),
        QStringLiteral("median %1, max %2").arg(ms(bench::median(ref)), ms(bench::largest(ref))),
        QString::number(ratio, 'f', 2), QStringLiteral("< 50 ms per frame"),
        met ? QStringLiteral("met") : QStringLiteral("MISSED") });
}

void caseResize(Ctx&)
{
    const Document d = bench::realisticDocument(5000);
    const QList<QSize> sizes { { 1200, 800 }, { 900, 600 }, { 1400, 900 }, { 1040, 720 }, { 820, 520 }, { 1300, 760 } };
    QList<int> widths;
    for (int x = 200; x <= 560; x += 40)
        widths << x;
    for (int x = 540; x >= 220; x -= 40)
        widths << x;
    std::vector<double> oursResize, oursDrag, refResize, refDrag;
    PaintCheck painted;
    auto w = windowWith(d);
    const QSize original = w->size();
    for (int round = 0; round < 2; ++round)
        for (const QSize& s : sizes) {
            oursResize.push_back(timed([&] {
                w->resize(s);
                frame(w.get());
            }));
            painted.look(*w, QStringLiteral("resize to %1x%2").arg(s.width()).arg(s.height()));
        }
    w->resize(original);
    settle(w.get());
    for (int x : widths) {
        oursDrag.push_back(timed([&] {
            tableOf(*w)->setColumnWidth(1, x);
            frame(w.get());
        }));
        painted.look(*w, QStringLiteral("column 1 dragged to %1").arg(x));
    }
    tableOf(*w)->setColumnWidth(1, 200);
    settle(w.get());
    if (refRuns(1)) {
        // The reference keeps its heights right the only way it can: all rows again.
        Reference ref(*w);
        ref.fill(d);
        settle(&ref.window);
        for (int i = 0; i < 4; ++i)
            refResize.push_back(timed([&] {
                ref.window.resize(sizes[i]);
                QCoreApplication::processEvents();
                ref.view->resizeRowsToContents();
                frame(&ref.window);
            }));
        for (int i = 0; i < 4; ++i)
            refDrag.push_back(timed([&] {
                ref.view->setColumnWidth(1, widths[i * 3]);
                ref.view->resizeRowsToContents();
                frame(&ref.window);
            }));
    }
    reportFrames(QStringLiteral("window resize at 5000"), oursResize, refResize);
    reportFrames(QStringLiteral("column border drag at 5000"), oursDrag, refDrag);
    say(QStringLiteral("resize and drag at 5000: ") + painted.text());
    g_checks << QStringLiteral("resize and drag at 5000: ") + painted.text();
}

void caseFont(Ctx&, int n)
{
    const Document d = bench::realisticDocument(n);
    const QFont appFont = QApplication::font();
    // The reference first: the font change of ours reaches every window.
    std::vector<double> ref;
    if (n <= 5000 && refRuns(1)) {
        auto like = shownWindow();
        Reference r(*like);
        r.fill(d);
        settle(&r.window);
        for (int i = 0; i < 2; ++i) {
            QFont f = r.view->font();
            f.setPointSize(f.pointSize() + (i % 2 ? -1 : 1));
            ref.push_back(timed([&] {
                r.view->setFont(f);
                r.view->horizontalHeader()->setFont(f);
                r.view->resizeRowsToContents();
                frame(&r.window);
            }));
            settle(&r.window);
        }
    }
    std::vector<double> ours;
    PaintCheck painted;
    {
        auto w = windowWith(d);
        for (int i = 0; i < 3; ++i) {
            ours.push_back(timed([&] {
                w->findChild<QPushButton*>(QStringLiteral("btn_font_up"))->click();
                frame(w.get());
            }));
            painted.look(*w, QStringLiteral("font up"));
            settle(w.get());
            w->findChild<QPushButton*>(QStringLiteral("btn_font_down"))->click();
            settle(w.get());
        }
    }
    QApplication::setFont(appFont);
    report(QStringLiteral("font size up at %1").arg(n), bench::median(ours), bench::median(ref), 0, 300);
    say(QStringLiteral("font size at %1: ").arg(n) + painted.text());
    g_checks << QStringLiteral("font size at %1: ").arg(n) + painted.text();
}

// ---- peak memory in child processes ----------------------------------------

// The child's side: builds one kind of window over the file, paints it and
// prints its peak resident size. "document": the application and the parsed
// document only; "window": those and an empty main window, painted.
int memoryChild(const QString& kind, const QString& path)
{
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<Reference> ref;
    Document keep;
    if (kind == QLatin1String("ours")) {
        w = shownWindow();
        test::openPath(*w, path);
        settle(w.get());
    } else {
        // The reference holds the document too, as the program must.
        keep = readLikeOpen(path);
        if (kind == QLatin1String("window"))
            w = shownWindow();
        if (kind == QLatin1String("reference")) {
            ref = std::make_unique<Reference>(Reference::Geometry::parse(qEnvironmentVariable("BENCH_GEOMETRY")));
            ref->fill(keep);
            settle(&ref->window);
        }
    }
    std::printf("VmHWM %lld\n", static_cast<long long>(bench::vmHwmKb()));
    return 0;
}

// The first Open in a fresh process, then the same file again: the window
// shown, half a second of idle event loop (the user choosing the file), then
// each Open timed to its painted window. Prints "first <ms> again <ms>".
int coldChild(const QString& path)
{
    auto w = shownWindow();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double first = openOurs(*w, path);
    settle(w.get());
    const double again = openOurs(*w, path);
    std::printf("first %.3f again %.3f\n", first, again);
    return 0;
}

qint64 childPeak(const Ctx& ctx, const QString& kind, const QString& path, const QString& geometry)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_CHILD"), kind);
    env.insert(QStringLiteral("BENCH_FILE"), path);
    env.insert(QStringLiteral("BENCH_GEOMETRY"), geometry);
    env.remove(QStringLiteral("BENCH_ONLY"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(ctx.self, QStringList());
    if (!p.waitForFinished(120000))
        return -1;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("VmHWM "))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Fresh processes, each opening the long-text document once cold and once
// warm; the medians of both, the warm one being the reference.
void caseOpen12mbCold(Ctx& ctx)
{
    const QString path = writeDocument(ctx.dir, QStringLiteral("cold.json"), bench::longTextDocument(150, 32000));
    std::vector<double> first, again;
    for (int i = 0; i < 5; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BENCH_CHILD"), QStringLiteral("cold"));
        env.insert(QStringLiteral("BENCH_FILE"), path);
        env.remove(QStringLiteral("BENCH_ONLY"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(ctx.self, QStringList());
        if (!p.waitForFinished(120000))
            continue;
        const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
        if (words.size() == 4) {
            first.push_back(words[1].toDouble());
            again.push_back(words[3].toDouble());
        }
    }
    report(QStringLiteral("first open after start, 12 MB (150 x 32000 chars)"), bench::median(first),
        bench::median(again), 0, 100,
        QStringLiteral("(fresh processes: %1; the reference is the same file opened again)").arg(first.size()));
}

void caseMemory(Ctx& ctx)
{
    const QString path = writeDocument(ctx.dir, QStringLiteral("memory.json"), bench::realisticDocument(5000));
    QString geometry;
    {
        auto like = shownWindow();
        geometry = Reference::Geometry::of(*like).text();
    }
    const qint64 document = childPeak(ctx, QStringLiteral("document"), path, geometry);
    const qint64 window = childPeak(ctx, QStringLiteral("window"), path, geometry);
    const qint64 ours = childPeak(ctx, QStringLiteral("ours"), path, geometry);
    const qint64 ref = childPeak(ctx, QStringLiteral("reference"), path, geometry);
    const double ratio = ref > 0 ? double(ours) / double(ref) : 0;
    const bool met = ours > 0 && ref > 0 && ratio <= 2.0;
    auto mb = [](qint64 kb) -> QString { return QString::number(double(kb) / 1024.0, 'f', 1) + QStringLiteral(" MB"); };
    say(QStringLiteral("peak memory at 5000 (VmHWM after building and painting): ours %1, reference %2, ratio %3   "
                       "[target <= 2.0x reference: %4]")
            .arg(mb(ours), mb(ref), QString::number(ratio, 'f', 2),
                met ? QStringLiteral("met") : QStringLiteral("MISSED")));
    say(QStringLiteral("  application + parsed document: %1; with an empty main window: %2; so the table itself: "
                       "ours %3 over the empty main window, reference %4 over the document")
            .arg(mb(document), mb(window), mb(ours - window), mb(ref - document)));
    g_rows.push_back({ QStringLiteral("peak memory at 5000"), mb(ours), mb(ref), QString::number(ratio, 'f', 2),
        QStringLiteral("<= 2.0x reference"), met ? QStringLiteral("met") : QStringLiteral("MISSED") });
}

} // namespace

int main(int argc, char** argv)
{
    // As the program starts: QT_SCALE_FACTOR=2 then runs every case at 200 %.
    prepareScreenScaling();
    QApplication app(argc, argv);
    const QString child = qEnvironmentVariable("BENCH_CHILD");
    if (!child.isEmpty()) {
        bench::YesPrompter prompter;
        if (child == QLatin1String("cold"))
            return coldChild(qEnvironmentVariable("BENCH_FILE"));
        return memoryChild(child, qEnvironmentVariable("BENCH_FILE"));
    }

    Ctx ctx;
    ctx.self = QCoreApplication::applicationFilePath();
    std::vector<std::pair<QString, std::function<void(Ctx&)>>> cases {
        { QStringLiteral("open1000"), caseOpen1000 },
        { QStringLiteral("open12mb"), caseOpen12mb },
        { QStringLiteral("open12mbcold"), caseOpen12mbCold },
        { QStringLiteral("open20000"), caseOpen20000 },
        { QStringLiteral("open100000"), caseOpen100000 },
        { QStringLiteral("edit"), [](Ctx& c) { caseEdit(c, 5000); } },
        { QStringLiteral("edit100000"), [](Ctx& c) { caseEdit(c, 100000); } },
        { QStringLiteral("search"), [](Ctx& c) { caseSearch(c, 5000); } },
        { QStringLiteral("search100000"), [](Ctx& c) { caseSearch(c, 100000); } },
        { QStringLiteral("tracked"), caseTracked },
        { QStringLiteral("resize"), caseResize },
        { QStringLiteral("font"), [](Ctx& c) { caseFont(c, 5000); } },
        { QStringLiteral("font100000"), [](Ctx& c) { caseFont(c, 100000); } },
        { QStringLiteral("memory"), caseMemory },
    };
    if (qEnvironmentVariableIntValue("BENCH_BIG"))
        cases.push_back({ QStringLiteral("open500mb"), caseOpen500mb });
    const QString only = qEnvironmentVariable("BENCH_ONLY");
    say(QStringLiteral("platform %1, Qt %2, device pixel ratio %3")
            .arg(QGuiApplication::platformName(), QString::fromLatin1(qVersion()))
            .arg(qApp->devicePixelRatio()));
    QElapsedTimer all;
    all.start();
    for (const auto& [name, run] : cases)
        if (only.isEmpty() || only == name) {
            QElapsedTimer t;
            t.start();
            run(ctx);
            say(QStringLiteral("  (case %1 took %2 s)").arg(name).arg(double(t.elapsed()) / 1000.0, 0, 'f', 1));
        }

    say(QStringLiteral("\n| case | ours | reference | ratio | target | |\n|---|---|---|---|---|---|"));
    for (const Row& r : g_rows)
        say(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                .arg(r.what, r.ours, r.reference, r.ratio, r.target, r.verdict));
    for (const QString& c : g_checks)
        say(QStringLiteral("check: ") + c);
    say(QStringLiteral("total %1 s").arg(double(all.elapsed()) / 1000.0, 0, 'f', 1));
    return 0;
}
