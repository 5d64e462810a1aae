// The listing's order: sort keys and directions, the state and tag filters,
// the search's match set, and keys kept right while the document changes.
#include "core/document/issue_schema.h"
#include "core/view/listing.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtTest>

using namespace tolvane;

namespace {

using Numbers = QList<int>; // issue numbers (position + 1), top to bottom

const QDate kToday(2027, 1, 15);

struct Spec {
    const char16_t* name;
    bool done;
    const char16_t* tags; // comma separated
    const char16_t* due; // yyyy-MM-dd or empty
    const char16_t* modified; // ISO 8601 or empty
};

json::Value issueOf(const Spec& s)
{
    json::Value v = doc::makeIssue(QString::fromUtf16(s.name), QStringLiteral("d"), {});
    schema::setDone(v, s.done);
    schema::setTags(v, schema::parseTags(QString::fromUtf16(s.tags)));
    if (s.due[0])
        schema::setDate(v, schema::Field::Due, QDate::fromString(QString::fromUtf16(s.due), Qt::ISODate));
    if (s.modified[0])
        schema::setStamp(
            v, schema::Field::Modified, QDateTime::fromString(QString::fromUtf16(s.modified), Qt::ISODate));
    return v;
}

// Eight issues, numbered 1..8; names with Hangul, Latin letters of both cases
// and numbers in them; three share a due date, two have none.
Document eight()
{
    const Spec specs[] = {
        { u"나무", false, u"ui", u"2027-01-10", u"2027-01-01T10:00:00+09:00" }, // 1 overdue
        { u"가방", true, u"ui,긴급", u"2027-01-10", u"2027-01-03T10:00:00+09:00" }, // 2 done, past due
        { u"issue 10", false, u"", u"", u"2027-01-02T10:00:00+09:00" }, // 3
        { u"Apple", false, u"긴급", u"2027-02-01", u"" }, // 4
        { u"다리", true, u"", u"2027-01-10", u"2027-01-05T01:00:00+00:00" }, // 5 done
        { u"issue 9", false, u"ui", u"", u"2027-01-05T09:00:00+09:00" }, // 6
        { u"apple", false, u"ui,긴급", u"2027-01-20", u"" }, // 7
        { u"가방", false, u"", u"2027-01-14", u"2027-01-04T10:00:00+09:00" }, // 8 overdue
    };
    Document d;
    for (const Spec& s : specs)
        d.push_back(issueOf(s));
    return d;
}

Numbers numbers(const std::vector<int>& positions)
{
    Numbers out;
    for (int p : positions)
        out << p + 1;
    return out;
}

// The order a listing made now, from nothing kept, gives.
Numbers fresh(const Document& d, SortOrder sort, const ListingFilter& filter = {},
    const std::optional<std::vector<int>>& matches = std::nullopt)
{
    Listing l(&d);
    l.setSort(sort);
    return numbers(l.order(matches, filter, kToday));
}

} // namespace

Q_DECLARE_METATYPE(SortKey)
Q_DECLARE_METATYPE(StateFilter)

class TestListing : public QObject {
    Q_OBJECT

private slots:
    void sort_data()
    {
        QTest::addColumn<SortKey>("key");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<Numbers>("expected");
        QTest::newRow("default: newest first") << SortKey::Number << true << Numbers { 8, 7, 6, 5, 4, 3, 2, 1 };
        QTest::newRow("number ascending") << SortKey::Number << false << Numbers { 1, 2, 3, 4, 5, 6, 7, 8 };
        // Hangul before Latin (the Korean order of scripts), lower case
        // before upper, digits as numbers; equal names by number.
        QTest::newRow("name ascending") << SortKey::Name << false << Numbers { 2, 8, 1, 5, 7, 4, 6, 3 };
        QTest::newRow("name descending") << SortKey::Name << true << Numbers { 3, 6, 4, 7, 5, 1, 8, 2 };
        QTest::newRow("state ascending: open first") << SortKey::State << false << Numbers { 1, 3, 4, 6, 7, 8, 2, 5 };
        QTest::newRow("state descending") << SortKey::State << true << Numbers { 5, 2, 8, 7, 6, 4, 3, 1 };
        // Without a date last either way.
        QTest::newRow("due ascending") << SortKey::Due << false << Numbers { 1, 2, 5, 8, 7, 4, 3, 6 };
        QTest::newRow("due descending") << SortKey::Due << true << Numbers { 4, 7, 8, 5, 2, 1, 6, 3 };
        // Moments compare across offsets: 01:00 UTC is 10:00 in Seoul, after 6's 09:00.
        QTest::newRow("modified ascending") << SortKey::Modified << false << Numbers { 1, 3, 2, 8, 6, 5, 4, 7 };
        QTest::newRow("modified descending") << SortKey::Modified << true << Numbers { 5, 6, 8, 2, 3, 1, 7, 4 };
    }
    void sort()
    {
        QFETCH(SortKey, key);
        QFETCH(bool, descending);
        QFETCH(Numbers, expected);
        const Document d = eight();
        QCOMPARE(fresh(d, { key, descending }), expected);
    }

    void filter_data()
    {
        QTest::addColumn<StateFilter>("state");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QList<int>>("matches"); // positions; empty for no search
        QTest::addColumn<Numbers>("expected"); // by due date, ascending
        const QList<int> none;
        QTest::newRow("all") << StateFilter::All << QStringList() << none << Numbers { 1, 2, 5, 8, 7, 4, 3, 6 };
        QTest::newRow("open") << StateFilter::Open << QStringList() << none << Numbers { 1, 8, 7, 4, 3, 6 };
        QTest::newRow("done") << StateFilter::Done << QStringList() << none << Numbers { 2, 5 };
        // Due before today and open: 2 and 5 are done, 8 is due the day before.
        QTest::newRow("overdue") << StateFilter::Overdue << QStringList() << none << Numbers { 1, 8 };
        QTest::newRow("one tag") << StateFilter::All << QStringList { QStringLiteral("ui") } << none
                                 << Numbers { 1, 2, 7, 6 };
        QTest::newRow("every tag picked")
            << StateFilter::All << QStringList { QStringLiteral("ui"), QStringLiteral("긴급") } << none
            << Numbers { 2, 7 };
        QTest::newRow("tag and state") << StateFilter::Open << QStringList { QStringLiteral("긴급") } << none
                                       << Numbers { 7, 4 };
        QTest::newRow("a tag no issue has")
            << StateFilter::All << QStringList { QStringLiteral("없음") } << none << Numbers {};
        QTest::newRow("search only") << StateFilter::All << QStringList() << QList<int> { 0, 3, 5 }
                                     << Numbers { 1, 4, 6 };
        QTest::newRow("search and filters") << StateFilter::Open << QStringList { QStringLiteral("ui") }
                                            << QList<int> { 0, 1, 5, 6 } << Numbers { 1, 7, 6 };
        // A stale position beyond the document is passed over, never read.
        QTest::newRow("search beyond the end")
            << StateFilter::All << QStringList() << QList<int> { 2, 99 } << Numbers { 3 };
    }
    void filter()
    {
        QFETCH(StateFilter, state);
        QFETCH(QStringList, tags);
        QFETCH(QList<int>, matches);
        QFETCH(Numbers, expected);
        const Document d = eight();
        std::optional<std::vector<int>> m;
        if (!matches.isEmpty())
            m = std::vector<int>(matches.begin(), matches.end());
        const ListingFilter f { state, tags };
        QCOMPARE(fresh(d, { SortKey::Due, false }, f, m), expected);
        // In the number order the same issues, without sort keys made.
        Numbers byNumber = expected;
        std::sort(byNumber.begin(), byNumber.end(), std::greater<int>());
        QCOMPARE(fresh(d, SortOrder(), f, m), byNumber);
    }

    // Keys kept across changes give what a listing made afresh gives, for
    // every key, after each kind of change.
    void changes_keepKeysRight_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("position");
        for (const char* c : { "insert", "update", "remove" })
            for (int p : { 0, 3, 7 })
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(c)).arg(p)))
                    << QString::fromLatin1(c) << p;
    }
    void changes_keepKeysRight()
    {
        QFETCH(QString, change);
        QFETCH(int, position);
        Document d = eight();
        Listing kept(&d);
        const ListingFilter filters[]
            = { {}, { StateFilter::Open, {} }, { StateFilter::All, { QStringLiteral("ui") } } };
        // Every kind of key made before the change.
        for (SortKey k : { SortKey::Name, SortKey::State, SortKey::Due, SortKey::Modified, SortKey::Number }) {
            kept.setSort({ k, false });
            for (const ListingFilter& f : filters)
                kept.order(std::nullopt, f, kToday);
        }
        const json::Value other = issueOf({ u"가나", true, u"ui", u"2027-01-01", u"2027-01-09T00:00:00+09:00" });
        if (change == QLatin1String("insert")) {
            d.insert(d.begin() + position, other);
            kept.inserted(position);
        } else if (change == QLatin1String("update")) {
            d[size_t(position)] = other;
            kept.changed(position);
        } else {
            d.erase(d.begin() + position);
            kept.removed(position);
        }
        for (SortKey k : { SortKey::Name, SortKey::State, SortKey::Due, SortKey::Modified, SortKey::Number })
            for (bool desc : { false, true })
                for (const ListingFilter& f : filters) {
                    kept.setSort({ k, desc });
                    QCOMPARE(numbers(kept.order(std::nullopt, f, kToday)), fresh(d, { k, desc }, f));
                }
    }

    // A change the keys cannot have followed (reported at a position outside
    // the document) makes them again instead of reading past their end.
    void changeOutOfStep_makesKeysAgain()
    {
        Document d = eight();
        Listing l(&d);
        l.setSort({ SortKey::Name, false });
        l.order(std::nullopt, {}, kToday);
        d.pop_back();
        d.pop_back();
        l.removed(6); // one of two removals reported
        QCOMPARE(numbers(l.order(std::nullopt, {}, kToday)), fresh(d, { SortKey::Name, false }));
    }

    void descending_isAscendingReversed_amongValues()
    {
        const Document d = eight();
        for (SortKey k : { SortKey::Name, SortKey::State, SortKey::Number }) {
            Numbers up = fresh(d, { k, false });
            std::reverse(up.begin(), up.end());
            QCOMPARE(fresh(d, { k, true }), up);
        }
    }

    void emptyDocument_listsNothing()
    {
        const Document d;
        for (SortKey k : { SortKey::Name, SortKey::Due, SortKey::Number })
            QVERIFY(fresh(d, { k, false }, { StateFilter::Overdue, { QStringLiteral("ui") } }).isEmpty());
    }

    void documentTags_onceEach_inCollationOrder()
    {
        Document d = eight();
        d.push_back(issueOf({ u"x", false, u"Beta,alpha,가,ui", u"", u"" }));
        Listing l(&d);
        QCOMPARE(l.documentTags(),
            QStringList({ QStringLiteral("가"), QStringLiteral("긴급"), QStringLiteral("alpha"), QStringLiteral("Beta"),
                QStringLiteral("ui") }));
    }
};

QTEST_APPLESS_MAIN(TestListing)
#include "tst_listing.moc"
