// A keystroke of search at 100,000 issues (BENCH_ISSUES to change it): the
// search language over the document alone, and a key typed into the search
// field through to the painted table (the pause after typing left out: the
// key's work is timed from the key to the frame), each beside the plain
// substring filter over the same document, timed in the same run.
#include "core/view/search.h"
#include "core/view/search_query.h"
#include "gui/view/issue_table_view.h"
#include "gui/view/search_controller.h"
#include "support/window_fixture.h"
#include "support_bench.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

using namespace tolvane;
using bench::ms;
using bench::say;
using bench::timed;

namespace {

constexpr double kBound = 100; // ms a keystroke may take

void report(const QString& what, double ours, double ref, const QString& extra = {})
{
    say(QStringLiteral("%1: ours %2, reference %3, ratio %4   [target < %5: %6]%7")
            .arg(what, ms(ours), ms(ref), QString::number(ref > 0 ? ours / ref : 0, 'f', 2), ms(kBound),
                ours < kBound ? QStringLiteral("met") : QStringLiteral("MISSED"),
                extra.isEmpty() ? QString() : QStringLiteral("  ") + extra));
}

void frame(QWidget* w)
{
    QCoreApplication::processEvents();
    w->repaint();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench::YesPrompter prompter;
    const int n = qEnvironmentVariableIsSet("BENCH_ISSUES") ? qEnvironmentVariableIntValue("BENCH_ISSUES") : 100000;
    const Document d = bench::realisticDocument(n);
    const QDate today = QDate::currentDate();
    constexpr int kRuns = 7;

    // The search over the document alone, beside the plain filter of the same word.
    struct Case {
        QString text;
        bool links;
        QString plain; // the reference's query
    };
    const std::vector<Case> cases {
        { QStringLiteral("timeout"), false, QStringLiteral("timeout") },
        { QStringLiteral("로그인"), true, QStringLiteral("로그인") },
        { QStringLiteral("서버 login -오류"), false, QStringLiteral("서버") },
        { QStringLiteral("\"확인 필요\" report is:open"), true, QStringLiteral("확인 필요") },
        { QStringLiteral("없는말 timeout"), true, QStringLiteral("없는말") },
    };
    // BENCH_KEYS_ONLY=1 leaves them out (for a profiler of the window's part).
    for (const Case& c : qEnvironmentVariableIsSet("BENCH_KEYS_ONLY") ? std::vector<Case> {} : cases) {
        std::vector<double> ours, ref;
        size_t hits = 0;
        for (int i = 0; i < kRuns; ++i) {
            ref.push_back(timed([&] { (void)filter_issues(d, c.plain, c.links); }));
            ours.push_back(
                timed([&] { hits = query::searchIssues(d, query::parseQuery(c.text), c.links, today).size(); }));
        }
        report(QStringLiteral("search of [%1]%2 at %3")
                   .arg(c.text, c.links ? QStringLiteral(" with links") : QString())
                   .arg(n),
            bench::median(ours), bench::median(ref),
            QStringLiteral("(reference: the plain filter of [%1]; %2 hits)").arg(c.plain).arg(hits));
    }

    // Keys typed into the field, each to its painted table.
    MainWindow w;
    w.resize(1200, 800);
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    test::load(w, d);
    frame(&w);
    auto* edit = w.findChild<QLineEdit*>(QStringLiteral("search_edit"));
    SearchController& search = test::searchOf(w);
    const QString word = QStringLiteral("timeout");
    std::vector<double> keys, ref;
    for (int run = 0; run < 3; ++run) {
        edit->setFocus();
        edit->clear();
        search.on_search_reset();
        frame(&w);
        for (int i = 0; i < word.size(); ++i) {
            const double t = timed([&] {
                QTest::keyClick(edit, word.at(i).toLatin1());
                search.searchAsTyped();
                frame(&w);
            });
            if (i >= 1) // from two characters on, each key searches
                keys.push_back(t);
            ref.push_back(timed([&] { (void)filter_issues(d, word.left(i + 1), false); }));
        }
    }
    const size_t shown = search.result() ? search.result()->size() : 0;
    // The table's part alone: the same issues shown again, and painted.
    std::vector<double> table, all;
    auto* view = w.findChild<IssueTableView*>(QStringLiteral("table"));
    const std::optional<std::vector<int>> positions = search.result();
    for (int run = 0; run < 5; ++run) {
        table.push_back(timed([&] {
            view->showIssues(positions);
            frame(&w);
        }));
        all.push_back(timed([&] {
            view->showIssues(std::nullopt);
            frame(&w);
        }));
    }
    say(QStringLiteral("the table showing the %1 issues of the last key, painted: %2; every issue: %3")
            .arg(shown)
            .arg(ms(bench::median(table)), ms(bench::median(all))));
    report(QStringLiteral("keystroke in the search field, to the painted table, at %1 (median)").arg(n),
        bench::median(keys), bench::median(ref), QStringLiteral("(reference: the plain filter of the typed text)"));
    report(QStringLiteral("keystroke in the search field, to the painted table, at %1 (slowest)").arg(n),
        bench::largest(keys), bench::largest(ref), QStringLiteral("(%1 shown at the end)").arg(shown));
    if (prompter.others)
        say(QStringLiteral("unexpected boxes: %1").arg(prompter.others));
    return 0;
}
