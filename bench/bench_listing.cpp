// What a sort and a filter change cost at 100,000 issues (the size given as
// the first argument): the listing alone, and the whole step in the window
// (the table shown again in the new order). Beside them, from the same run,
// std::sort of as many random ints and a plain pass that keeps the open
// issues, and the ratio to each.
#include "core/document/issue_schema.h"
#include "core/view/listing.h"
#include "gui/view/listing_controller.h"
#include "support/window_fixture.h"
#include "support_bench.h"

#include <QApplication>
#include <QDateTime>
#include <QRandomGenerator>

using namespace tolvane;
using namespace tolvane::bench;

namespace {

// Fills bench::realisticDocument with the done flags, tags, due dates and stamps that the sorts
// and filters below work on. The seed is fixed, so one count gives the same sequence of draws on
// each launch. Each draw depends on those before it: a call added, removed or moved shifts the
// later values, and the times no longer compare with earlier ones.
Document withFields(int count)
{
    Document d = realisticDocument(count);
    QRandomGenerator rng(20270101);
    const QStringList tags { QStringLiteral("ui"), QStringLiteral("긴급"), QStringLiteral("서버"),
        QStringLiteral("문서"), QStringLiteral("release") };
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0));
    for (json::Value& issue : d) {
        schema::setDone(issue, rng.bounded(3) == 0);
        QStringList t;
        // Each tag is drawn by itself with a chance of one in four, so an issue can hold none of
        // them or all five; about a quarter, (3/4)^5, get none.
        for (const QString& tag : tags)
            if (rng.bounded(4) == 0)
                t << tag;
        schema::setTags(issue, t);
        // About a third of the issues get no due date here. For the others bounded(400) gives 0 to
        // 399, so the offset runs from -200 to 199 days, 2026-06-15 to 2027-07-19, on both sides
        // of main's fixed today.
        if (rng.bounded(3) != 0)
            schema::setDate(issue, schema::Field::Due, QDate(2027, 1, 1).addDays(int(rng.bounded(400)) - 200));
        // 30,000,000 seconds are about 347 days, so the stamps stay within 2026.
        schema::setStamp(issue, schema::Field::Modified, start.addSecs(qint64(rng.bounded(30000000))));
    }
    return d;
}

struct Figure {
    QString what;
    std::vector<double> runs;
};

// The limit is only printed beside the times; nothing compares them or fails. A median of 30
// against a reference of 10 prints as 3.0 x, and a reference of zero prints 0 instead of dividing
// by it.
void report(const Figure& f, double reference, const QString& refName, double limit)
{
    const double m = median(f.runs);
    say(QStringLiteral("%1: median %2, worst %3 (limit %4); %5 x %6")
            .arg(f.what, ms(m), ms(largest(f.runs)), ms(limit))
            .arg(reference > 0 ? m / reference : 0, 0, 'f', 1)
            .arg(refName));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    constexpr int kRuns = 5;
    const Document d = withFields(n);
    // A fixed day keeps the same issues overdue in the listing figures, whatever day the bench
    // runs.
    const QDate today(2027, 1, 1);
    say(QStringLiteral("%1 issues, %2 runs each").arg(n).arg(kRuns));

    // References.
    std::vector<double> intSorts;
    std::vector<double> plainFilters;
    for (int r = 0; r < kRuns; ++r) {
        // Seeded by the run's number, so each launch sorts the same five sets of ints; filling
        // them stays outside the timed call.
        QRandomGenerator rng { quint32(r) };
        std::vector<int> v(static_cast<size_t>(n));
        for (int& x : v)
            x = int(rng.generate());
        intSorts.push_back(timed([&] { std::sort(v.begin(), v.end()); }));
        // New in each run and without a reserve, so the plain pass pays for the vector's growth
        // too.
        std::vector<int> kept;
        plainFilters.push_back(timed([&] {
            kept.clear();
            for (int p = n - 1; p >= 0; --p)
                if (!schema::isDone(d[size_t(p)]))
                    kept.push_back(p);
        }));
    }
    const double intSort = median(intSorts);
    const double plainFilter = median(plainFilters);
    say(QStringLiteral("reference: std::sort of %1 ints %2; plain pass keeping the open issues %3")
            .arg(n)
            .arg(ms(intSort), ms(plainFilter)));

    // The listing alone: a sort from nothing kept (the first click), then
    // with the keys kept (switching back and forth), then filter changes.
    const SortKey keys[] = { SortKey::Name, SortKey::Due, SortKey::Modified, SortKey::State };
    const char* names[] = { "name", "due", "modified", "state" };
    for (size_t k = 0; k < std::size(keys); ++k) {
        Figure cold { QStringLiteral("listing, first sort by %1").arg(QLatin1String(names[k])), {} };
        Figure warm { QStringLiteral("listing, sort by %1 again").arg(QLatin1String(names[k])), {} };
        for (int r = 0; r < kRuns; ++r) {
            // A new Listing for each run: one kept across runs would make the first sort a
            // repeated one.
            Listing l(&d);
            cold.runs.push_back(timed([&] {
                l.setSort({ keys[k], false });
                l.order(std::nullopt, {}, today);
            }));
            // Goes to the default order, untimed, so the timed call that follows has to change the
            // order again.
            l.setSort(SortOrder());
            l.order(std::nullopt, {}, today);
            warm.runs.push_back(timed([&] {
                l.setSort({ keys[k], true });
                l.order(std::nullopt, {}, today);
            }));
        }
        report(cold, intSort, QStringLiteral("the int sort"), 150);
        report(warm, intSort, QStringLiteral("the int sort"), 150);
    }
    {
        const ListingFilter filters[] = { { StateFilter::Open, {} }, { StateFilter::Overdue, {} },
            { StateFilter::All, { QStringLiteral("긴급") } },
            { StateFilter::Open, { QStringLiteral("ui"), QStringLiteral("서버") } } };
        const char* fnames[] = { "open", "overdue", "one tag", "open and two tags" };
        for (size_t f = 0; f < std::size(filters); ++f) {
            Figure fig { QStringLiteral("listing sorted by due, filter %1").arg(QLatin1String(fnames[f])), {} };
            // One Listing serves all the runs of a filter and is sorted before the clock starts.
            // If the first run is slower, it shows in the worst figure, while the median of five
            // passes over it.
            Listing l(&d);
            l.setSort({ SortKey::Due, false });
            l.order(std::nullopt, {}, today);
            for (int r = 0; r < kRuns; ++r) {
                // The first run makes the filter's keys, as the first pick does.
                fig.runs.push_back(timed([&] { l.order(std::nullopt, filters[f], today); }));
            }
            report(fig, plainFilter, QStringLiteral("the plain pass"), 100);
        }
    }

    // The whole step in the window: the table shown again in the new order.
    test::WindowFixture f;
    f.window.show();
    test::load(f.window, d);
    // Runs the events left by showing and loading, which would otherwise count in the first timed
    // sort.
    QApplication::processEvents();
    auto* listing = f.window.findChild<ListingController*>(QStringLiteral("listing"));
    Figure sortFig { QStringLiteral("window, sort (name, due, modified, state, back to default)"), {} };
    for (int r = 0; r < kRuns; ++r) {
        for (SortKey k : keys) {
            // Events are processed inside the timed call so that work the sort queues is counted.
            // The flag alternates with r, so a key's direction differs from one round to the next.
            // Five rounds of four keys and the default give 25 times in one figure.
            sortFig.runs.push_back(timed([&] {
                listing->set_sort({ k, r % 2 == 1 });
                QApplication::processEvents();
            }));
        }
        sortFig.runs.push_back(timed([&] {
            listing->sortDefault();
            QApplication::processEvents();
        }));
    }
    report(sortFig, intSort, QStringLiteral("the int sort"), 150);
    // The loop above ends in the default order, so the sort by due is set here, outside the timed
    // steps.
    listing->set_sort({ SortKey::Due, false });
    Figure filterFig { QStringLiteral("window sorted by due, filter open / overdue / tag / cleared"), {} };
    for (int r = 0; r < kRuns; ++r) {
        // The steps run in this order on one window, and clearFilters comes last so that each
        // round starts unfiltered. The median is taken over all 20 times, four different steps
        // together.
        for (auto step : std::vector<std::function<void()>> { [&] { listing->setStateFilter(StateFilter::Open); },
                 [&] { listing->setStateFilter(StateFilter::Overdue); },
                 [&] { listing->setTagFilter({ QStringLiteral("긴급") }); }, [&] { listing->clearFilters(); } }) {
            filterFig.runs.push_back(timed([&] {
                step();
                QApplication::processEvents();
            }));
        }
    }
    report(filterFig, plainFilter, QStringLiteral("the plain pass"), 100);
    return 0;
}
