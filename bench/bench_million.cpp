// The window at a size given on the command line (`bench_million 1000000`, or
// BENCH_ISSUES=<n>; 20,000 when none is given, so a plain run stays quick):
// Open through File > Open with its progress window, Save, create / update /
// delete / undo / redo through the window's commands, a search started by its
// Enter key, scrolling from the top to the bottom one step at a time (the
// longest frame), the merge of the file with 1,000 changes on each side, and
// the peak memory after Open and Save above an empty window. Every figure is
// printed beside its reference from the same run, with the ratio:
//
// - Open and Save: Python's json.loads and json.dumps(indent=2) on the same
//   file (BENCH_NO_REFERENCE=1 leaves Python out);
// - the edits and the scroll: the same in a window of 1,000 issues, so the
//   ratio shows what grows with the document;
// - the search: the search filter alone over the same document;
// - the merge: reading and parsing the same file;
// - memory: the size of the file (each figure from a child process).
//
// BENCH_ONLY=<case>[,<case>] runs some of: open, save, edit, search, scroll,
// merge, memory. Nothing here asserts; the targets are printed beside.
#include "core/files/merge.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "core/shell/platform.h"
#include "core/view/search.h"
#include "gui/files/disk_sync.h"
#include "gui/view/issue_table_view.h"
#include "support/window_fixture.h"
#include "support_bench.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>

using namespace tolvane;
using bench::ms;
using bench::say;
using bench::timed;

namespace {

constexpr int kSmall = 1000; // the window the edits and the scroll are compared with

struct Row {
    QString what, ours, reference, ratio, target, verdict;
};
std::vector<Row> g_rows;

void report(const QString& what, const QString& ours, const QString& ref, double ratio, const QString& target, bool met,
    const QString& extra = {})
{
    const QString verdict = met ? QStringLiteral("met") : QStringLiteral("MISSED");
    say(QStringLiteral("%1: ours %2, reference %3, ratio %4   [target %5: %6]%7")
            .arg(what, ours, ref, QString::number(ratio, 'f', 2), target, verdict,
                extra.isEmpty() ? QString() : QStringLiteral("  ") + extra));
    g_rows.push_back({ what, ours, ref, QString::number(ratio, 'f', 2), target, verdict });
}

void reportMs(const QString& what, double ours, double ref, double bound, const QString& extra = {})
{
    report(what, ms(ours), ref > 0 ? ms(ref) : QStringLiteral("-"), ref > 0 ? ours / ref : 0,
        QStringLiteral("< ") + ms(bound), ours < bound, extra);
}

void settle(QWidget* w = nullptr)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (w)
        w->repaint();
}

// The timed end of every figure: what is due runs, then the window paints.
void frame(QWidget* w)
{
    QCoreApplication::processEvents();
    w->repaint();
}

IssueTableView* tableOf(const MainWindow& w)
{
    return w.findChild<IssueTableView*>(QStringLiteral("table"));
}

// Answers Yes, and the file dialog with the path it holds.
class PathPrompter : public bench::YesPrompter {
public:
    QString path;
    int progressShown = 0;
    QString file(const FileDialogSpec&) override { return path; }
    std::unique_ptr<ProgressWindow> progress(const ProgressSpec& spec) override
    {
        ++progressShown;
        return makeProgressWindow(spec);
    }
};

std::unique_ptr<MainWindow> shownWindow()
{
    auto w = std::make_unique<MainWindow>();
    w->resize(1200, 800);
    w->show();
    (void)QTest::qWaitForWindowExposed(w.get());
    settle(w.get());
    return w;
}

bool withReference()
{
    return !qEnvironmentVariableIntValue("BENCH_NO_REFERENCE");
}

// Python's time in ms for one snippet over the file, timed between t0 and t1; -1 without Python.
double python(const QString& body, const QString& path)
{
    if (!withReference())
        return -1;
    const QString script
        = QStringLiteral("import json, sys, time, os\npath = sys.argv[1]\n%1\nprint((t1 - t0) * 1000.0)\n").arg(body);
    QProcess p;
    p.start(QStringLiteral("python3"), { QStringLiteral("-c"), script, path });
    if (!p.waitForFinished(1200000) || p.exitCode() != 0) {
        say(QStringLiteral("python3 failed: ") + QString::fromUtf8(p.readAllStandardError()));
        return -1;
    }
    return p.readAllStandardOutput().trimmed().toDouble();
}

const QString kPyLoads = QStringLiteral("t0 = time.perf_counter()\n"
                                        "with open(path, 'rb') as f: data = f.read()\n"
                                        "doc = json.loads(data)\n"
                                        "t1 = time.perf_counter()");
const QString kPyDumps = QStringLiteral("with open(path, 'rb') as f: doc = json.loads(f.read())\n"
                                        "t0 = time.perf_counter()\n"
                                        "text = json.dumps(doc, indent=2, ensure_ascii=False).encode('utf-8')\n"
                                        "with open(path + '.py', 'wb') as f:\n"
                                        "    f.write(text); f.flush(); os.fsync(f.fileno())\n"
                                        "t1 = time.perf_counter()\n"
                                        "os.remove(path + '.py')");

struct Ctx {
    QTemporaryDir dir;
    PathPrompter prompter;
    QString self;
    int n = 0;
    QString path; // the document of n issues, as Save writes it
    qint64 bytes = 0;
};

// Open through File > Open (the file dialog answered), to the painted table.
double openByMenu(Ctx& ctx, MainWindow& w, const QString& path)
{
    ctx.prompter.path = path;
    return timed([&] {
        test::trigger(w, "act_open");
        frame(&w);
    });
}

void caseOpenSave(Ctx& ctx, bool open, bool save)
{
    std::vector<double> opens, saves;
    int shown = 0;
    for (int i = 0; i < 2; ++i) {
        auto w = shownWindow();
        const int before = ctx.prompter.progressShown;
        opens.push_back(openByMenu(ctx, *w, ctx.path));
        shown += ctx.prompter.progressShown - before;
        settle(w.get());
        if (save) {
            test::markModified(*w);
            saves.push_back(timed([&] {
                test::trigger(*w, "act_save");
                frame(w.get());
            }));
        }
        settle(w.get());
    }
    if (open)
        reportMs(QStringLiteral("open %1 issues (File > Open to painted table)").arg(ctx.n), bench::median(opens),
            python(kPyLoads, ctx.path), 1500,
            QStringLiteral("(reference: Python json.loads; %1 MB; progress window shown %2 of %3 times)")
                .arg(double(ctx.bytes) / 1e6, 0, 'f', 1)
                .arg(shown)
                .arg(opens.size()));
    if (save)
        reportMs(QStringLiteral("save %1 issues (File > Save to painted window)").arg(ctx.n), bench::median(saves),
            python(kPyDumps, ctx.path), 1200, QStringLiteral("(reference: Python json.dumps(indent=2) and write)"));
}

// Create, update, delete through the form and its buttons, then undo and
// redo of them all from the Edit menu, each to the painted table.
struct EditTimes {
    std::vector<double> create, update, remove, undo, redo;
};

EditTimes timeEdits(MainWindow& w, int reps)
{
    EditTimes t;
    auto* nameEdit = w.findChild<QLineEdit*>(QStringLiteral("name_edit"));
    auto timedClick = [&](const char* button, std::vector<double>& into) {
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(button));
        into.push_back(timed([&] {
            QTest::mouseClick(b, Qt::LeftButton);
            frame(&w);
        }));
        settle(&w);
    };
    auto select = [&](int fromTop) {
        tableOf(w)->setCurrentCell(test::rowOf(w, int(test::documentOf(w).issues().size()) - fromTop), 0);
        test::click(w, "bt_edit_selected");
        settle(&w);
    };
    for (int i = 0; i < reps; ++i) {
        test::trigger(w, "act_toggle_form");
        settle(&w);
        nameEdit->setText(QStringLiteral("새 이슈 ") + QString::number(i));
        timedClick("bt_new", t.create);
        select(3);
        nameEdit->setText(nameEdit->text() + QStringLiteral(" 수정"));
        timedClick("bt_edit", t.update);
        select(2);
        timedClick("bt_del2", t.remove);
    }
    auto timedAction = [&](const char* action, std::vector<double>& into) {
        QAction* a = w.findChild<QAction*>(QString::fromLatin1(action));
        into.push_back(timed([&] {
            a->trigger();
            frame(&w);
        }));
        settle(&w);
    };
    for (int i = 0; i < 3 * reps; ++i)
        timedAction("act_undo", t.undo);
    for (int i = 0; i < 3 * reps; ++i)
        timedAction("act_redo", t.redo);
    return t;
}

std::unique_ptr<MainWindow> openedWindow(Ctx& ctx, const QString& path)
{
    auto w = shownWindow();
    openByMenu(ctx, *w, path);
    settle(w.get());
    return w;
}

QString smallPath(Ctx& ctx)
{
    const QString path = ctx.dir.filePath(QStringLiteral("small.json"));
    if (!QFileInfo::exists(path))
        files::saveProject(path, bench::realisticDocument(kSmall));
    return path;
}

void caseEdit(Ctx& ctx)
{
    EditTimes ours, small;
    {
        auto w = openedWindow(ctx, ctx.path);
        ours = timeEdits(*w, 5);
    }
    {
        auto w = openedWindow(ctx, smallPath(ctx));
        small = timeEdits(*w, 5);
    }
    const QString ref = QStringLiteral("(reference: the same at %1 issues; max %2)").arg(kSmall);
    const auto one = [&](const QString& what, const std::vector<double>& a, const std::vector<double>& b) {
        reportMs(QStringLiteral("%1 at %2").arg(what).arg(ctx.n), bench::median(a), bench::median(b), 50,
            ref.arg(ms(bench::largest(a))));
    };
    one(QStringLiteral("create (button to painted table)"), ours.create, small.create);
    one(QStringLiteral("update (button, Yes, painted table)"), ours.update, small.update);
    one(QStringLiteral("delete (button, Yes, painted table)"), ours.remove, small.remove);
    one(QStringLiteral("undo (menu action to painted table)"), ours.undo, small.undo);
    one(QStringLiteral("redo (menu action to painted table)"), ours.redo, small.redo);
}

void caseSearch(Ctx& ctx)
{
    auto w = openedWindow(ctx, ctx.path);
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("search_edit"));
    const QString query = QStringLiteral("timeout");
    std::vector<double> ours, reset, ref;
    size_t hits = 0;
    for (int i = 0; i < 3; ++i) {
        edit->setText(query);
        ours.push_back(timed([&] {
            QTest::keyClick(edit, Qt::Key_Return);
            frame(w.get());
        }));
        hits = test::searchOf(*w).result() ? test::searchOf(*w).result()->size() : 0;
        settle(w.get());
        reset.push_back(timed([&] {
            test::click(*w, "search_reset");
            frame(w.get());
        }));
        settle(w.get());
        ref.push_back(timed([&] { (void)filter_issues(test::documentOf(*w).issues(), query, false); }));
    }
    reportMs(QStringLiteral("search keystroke (Enter) at %1").arg(ctx.n), bench::median(ours), bench::median(ref), 150,
        QStringLiteral("(reference: the search filter alone; %1 hits)").arg(hits));
    reportMs(QStringLiteral("search reset at %1").arg(ctx.n), bench::median(reset), bench::median(ref), 150,
        QStringLiteral("(reference: the search filter alone)"));
}

// The scroll bar moved from top to bottom in steps of about a page, each step
// to its painted frame; the longest frame, and rows in view left blank.
struct ScrollTimes {
    std::vector<double> frames;
    int blank = 0;
};

ScrollTimes scrollDown(MainWindow& w)
{
    ScrollTimes t;
    IssueTableView* table = tableOf(w);
    QScrollBar* bar = table->verticalScrollBar();
    bar->setValue(0);
    settle(&w);
    const int steps = 100;
    const int max = bar->maximum();
    for (int s = 1; s <= steps; ++s) {
        const int value = int(qint64(max) * s / steps);
        t.frames.push_back(timed([&] {
            bar->setValue(value);
            frame(&w);
        }));
        const int top = table->rowAt(0);
        int bottom = table->rowAt(table->viewport()->height() - 1);
        if (bottom < 0)
            bottom = table->rowCount() - 1;
        for (int r = top; r >= 0 && r <= bottom; ++r)
            if (!table->cellWidget(r, 2))
                ++t.blank;
    }
    return t;
}

void caseScroll(Ctx& ctx)
{
    ScrollTimes ours, small;
    {
        auto w = openedWindow(ctx, ctx.path);
        ours = scrollDown(*w);
    }
    {
        auto w = openedWindow(ctx, smallPath(ctx));
        small = scrollDown(*w);
    }
    report(QStringLiteral("scroll top to bottom at %1, longest frame of %2").arg(ctx.n).arg(ours.frames.size()),
        ms(bench::largest(ours.frames)), ms(bench::largest(small.frames)),
        bench::largest(ours.frames) / std::max(1e-9, bench::largest(small.frames)), QStringLiteral("< 16 ms"),
        bench::largest(ours.frames) < 16 && ours.blank == 0,
        QStringLiteral("(reference: the same at %1 issues; median %2 vs %3; blank rows in view %4 vs %5)")
            .arg(kSmall)
            .arg(ms(bench::median(ours.frames)), ms(bench::median(small.frames)))
            .arg(ours.blank)
            .arg(small.blank));
}

// Another writer's version: `changes` issues changed, added or removed, spread
// out; made in one pass (an insert or erase each would move a million records).
Document edited(const Document& d0, int changes, int offset, const QString& tag)
{
    Document d;
    d.reserve(d0.size() + size_t(changes));
    const int n = int(d0.size());
    const int every = std::max(3, n / changes);
    for (int i = 0; i < n; ++i) {
        if (i > n - 1 - offset || (n - 1 - offset - i) % every != 0) {
            d.push_back(d0[size_t(i)]);
            continue;
        }
        switch ((i / every) % 3) {
        case 0:
            d.push_back(doc::makeIssue(doc::issueName(d0[size_t(i)]), tag + QString::number(i), {}));
            break;
        case 1:
            d.push_back(doc::makeIssue(tag + QString::number(i), QString(), {}));
            d.push_back(d0[size_t(i)]);
            break;
        default:
            break;
        }
    }
    return d;
}

// The window holds its own 1,000 changes, unsaved; the file gets 1,000 others;
// the merge (the bar's 병합) to the painted table.
void caseMerge(Ctx& ctx)
{
    std::vector<double> ours, core, ref;
    int conflicts = 0;
    const QString path = ctx.dir.filePath(QStringLiteral("merge.json"));
    for (int round = 0; round < 2; ++round) {
        QFile::remove(path);
        QFile::copy(ctx.path, path);
        auto w = openedWindow(ctx, path);
        const Document base = test::documentOf(*w).issues();
        const Document mine = edited(base, 1000, 3, QStringLiteral("mine "));
        const Document theirs = edited(base, 1000, 5, QStringLiteral("theirs "));
        test::documentOf(*w).replaceIssues(mine);
        test::documentOf(*w).setModified(true);
        settle(w.get());
        files::writeFileAtomically(path, files::encodeProject(theirs));
        ours.push_back(timed([&] {
            test::filesOf(*w).disk()->merge();
            frame(w.get());
        }));
        files::MergeResult merged;
        core.push_back(timed([&] { merged = files::mergeIssues(base, mine, theirs); }));
        conflicts = int(merged.conflicts.size());
        settle(w.get());
        ref.push_back(timed([&] {
            auto loaded = files::loadProject(files::read_file(path), {});
            Q_UNUSED(loaded);
        }));
    }
    reportMs(QStringLiteral("merge at %1, 1000 changes on each side (to painted table)").arg(ctx.n),
        bench::median(ours), bench::median(ref), 1000,
        QStringLiteral("(reference: reading and parsing the file; the three-way merge alone %1; %2 conflicts)")
            .arg(ms(bench::median(core)))
            .arg(conflicts));
}

// ---- memory, in child processes --------------------------------------------

qint64 statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// "empty": a shown main window; "opensave": the same, then File > Open of the
// file and File > Save. Prints the peak and the resident size at the end.
int memoryChild(const QString& kind, const QString& path)
{
    PathPrompter prompter;
    prompter.path = path;
    auto w = shownWindow();
    if (kind == QLatin1String("opensave")) {
        test::trigger(*w, "act_open");
        settle(w.get());
        test::markModified(*w);
        test::trigger(*w, "act_save");
        settle(w.get());
    }
    std::printf("VmHWM %lld VmRSS %lld\n", static_cast<long long>(statusKb("VmHWM:")),
        static_cast<long long>(statusKb("VmRSS:")));
    return 0;
}

std::pair<qint64, qint64> childPeak(const Ctx& ctx, const QString& kind, const QString& path)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_CHILD"), kind);
    env.insert(QStringLiteral("BENCH_FILE"), path);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString heaptrack = qEnvironmentVariable("BENCH_HEAPTRACK"); // <prefix>: the child under heaptrack
    if (heaptrack.isEmpty() || kind != QLatin1String("opensave"))
        p.start(ctx.self, QStringList());
    else
        p.start(QStringLiteral("heaptrack"), { QStringLiteral("-o"), heaptrack, ctx.self });
    if (!p.waitForFinished(1200000))
        return { -1, -1 };
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("VmHWM ")) {
            const QList<QByteArray> parts = line.split(' ');
            return { parts.value(1).toLongLong(), parts.value(3).toLongLong() };
        }
    return { -1, -1 };
}

void caseMemory(Ctx& ctx)
{
    const auto [empty, emptyRss] = childPeak(ctx, QStringLiteral("empty"), ctx.path);
    const auto [peak, rss] = childPeak(ctx, QStringLiteral("opensave"), ctx.path);
    const double above = double(peak - empty) * 1024;
    const double ratio = above / double(ctx.bytes);
    const auto mb
        = [](double bytes) -> QString { return QString::number(bytes / 1e6, 'f', 0) + QStringLiteral(" MB"); };
    report(QStringLiteral("peak memory after Open and Save of %1, above an empty window").arg(ctx.n), mb(above),
        mb(double(ctx.bytes)) + QStringLiteral(" (the file)"), ratio, QStringLiteral("<= 1.5x the file"), ratio <= 1.5,
        QStringLiteral("(empty window %1, peak %2, resident at the end %3)")
            .arg(mb(double(empty) * 1024), mb(double(peak) * 1024), mb(double(rss) * 1024)));
    Q_UNUSED(emptyRss);
}

} // namespace

int main(int argc, char** argv)
{
    platform::keepLargeBlocksApart(); // as the program does at start
    QApplication app(argc, argv);
    const QString child = qEnvironmentVariable("BENCH_CHILD");
    if (!child.isEmpty())
        return memoryChild(child, qEnvironmentVariable("BENCH_FILE"));

    Ctx ctx;
    ctx.self = QCoreApplication::applicationFilePath();
    ctx.n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : qEnvironmentVariableIntValue("BENCH_ISSUES");
    if (ctx.n <= 0)
        ctx.n = 20000;
    ctx.path = ctx.dir.filePath(QStringLiteral("doc.json"));
    {
        const QByteArray bytes = files::encodeProject(bench::realisticDocument(ctx.n));
        ctx.bytes = bytes.size();
        files::writeFileAtomically(ctx.path, bytes);
    }
    say(QStringLiteral("%1 issues, %2 MB file; platform %3, Qt %4")
            .arg(ctx.n)
            .arg(double(ctx.bytes) / 1e6, 0, 'f', 1)
            .arg(QGuiApplication::platformName(), QString::fromLatin1(qVersion())));
    const QStringList only = qEnvironmentVariable("BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto runs = [&](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    const std::vector<std::pair<const char*, std::function<void(Ctx&)>>> cases {
        { "memory", caseMemory }, // first: the children have the machine to themselves
        { "open", [](Ctx& c) { caseOpenSave(c, true, false); } },
        { "save", [](Ctx& c) { caseOpenSave(c, false, true); } },
        { "edit", caseEdit },
        { "search", caseSearch },
        { "scroll", caseScroll },
        { "merge", caseMerge },
    };
    QElapsedTimer all;
    all.start();
    for (const auto& [name, run] : cases)
        if (runs(name)) {
            QElapsedTimer t;
            t.start();
            run(ctx);
            say(QStringLiteral("  (case %1 took %2 s)")
                    .arg(QLatin1String(name))
                    .arg(double(t.elapsed()) / 1000.0, 0, 'f', 1));
        }
    if (ctx.prompter.others)
        say(QStringLiteral("unexpected boxes: %1, last: %2").arg(ctx.prompter.others).arg(ctx.prompter.lastOther));
    say(QStringLiteral("\n| case | ours | reference | ratio | target | |\n|---|---|---|---|---|---|"));
    for (const Row& r : g_rows)
        say(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                .arg(r.what, r.ours, r.reference, r.ratio, r.target, r.verdict));
    say(QStringLiteral("total %1 s").arg(double(all.elapsed()) / 1000.0, 0, 'f', 1));
    return 0;
}
