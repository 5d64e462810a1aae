#include "core/view/listing.h"

#include "core/document/issue_schema.h"
#include "core/shell/parallel.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <limits>
#include <set>

namespace tolvane {

namespace {

// Names compare as a Korean reader expects (Hangul by syllable and before
// other scripts, Latin letters alphabetically with case as the last word),
// and digits as numbers, so "issue 9" comes before "issue 10".
QCollator nameCollator()
{
    QCollator c { QLocale(QLocale::Korean, QLocale::SouthKorea) };
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c;
}

constexpr qint64 kNone = std::numeric_limits<qint64>::max();

// From this many issues the name keys are made on several threads.
constexpr size_t kKeysPerPart = 4096;

} // namespace

// Per document position, what the sort and the filters read. Each kind is
// made when first needed and then kept up to date issue by issue.
struct Listing::Keys {
    bool hasNames = false;
    bool hasFields = false;
    bool hasTags = false;
    std::vector<QCollatorSortKey> names;
    std::vector<char> done;
    std::vector<qint64> due; // Julian day, kNone without a date
    std::vector<qint64> modified; // ms since the epoch, kNone when unknown
    std::vector<QStringList> tags;

    static QCollatorSortKey nameKey(const QCollator& c, const json::Value& issue)
    {
        return c.sortKey(schema::text(issue, schema::Field::Name));
    }
    static qint64 dueOf(const json::Value& issue)
    {
        const QDate d = schema::date(issue, schema::Field::Due);
        return d.isValid() ? d.toJulianDay() : kNone;
    }
    static qint64 modifiedOf(const json::Value& issue)
    {
        const QDateTime t = schema::stamp(issue, schema::Field::Modified);
        return t.isValid() ? t.toMSecsSinceEpoch() : kNone;
    }

    void buildNames(const Document& d)
    {
        // QCollatorSortKey has no default constructor: each part fills its own
        // stretch with a collator of its own (a collator is not shared across threads).
        const size_t n = d.size();
        const size_t parts = parallelParts(n, kKeysPerPart);
        std::vector<std::vector<QCollatorSortKey>> pieces(parts);
        parallelFor(parts, [&](size_t k) {
            const QCollator c = nameCollator();
            const size_t from = n * k / parts;
            const size_t to = n * (k + 1) / parts;
            pieces[k].reserve(to - from);
            for (size_t p = from; p < to; ++p)
                pieces[k].push_back(nameKey(c, d[p]));
        });
        names.clear();
        names.reserve(n);
        for (auto& piece : pieces)
            for (auto& key : piece)
                names.push_back(std::move(key));
        hasNames = true;
    }
    void buildFields(const Document& d)
    {
        // Reading the dates is most of a first sort: each part fills its own stretch.
        const size_t n = d.size();
        done.resize(n);
        due.resize(n);
        modified.resize(n);
        const size_t parts = parallelParts(n, kKeysPerPart);
        parallelFor(parts, [&](size_t k) {
            for (size_t p = n * k / parts; p < n * (k + 1) / parts; ++p) {
                done[p] = schema::isDone(d[p]);
                due[p] = dueOf(d[p]);
                modified[p] = modifiedOf(d[p]);
            }
        });
        hasFields = true;
    }
    void buildTags(const Document& d)
    {
        tags.resize(d.size());
        for (size_t p = 0; p < d.size(); ++p)
            tags[p] = schema::tags(d[p]);
        hasTags = true;
    }

    void insert(const Document& d, int position)
    {
        const json::Value& issue = d[size_t(position)];
        if (hasNames)
            names.insert(names.begin() + position, nameKey(nameCollator(), issue));
        if (hasFields) {
            done.insert(done.begin() + position, schema::isDone(issue));
            due.insert(due.begin() + position, dueOf(issue));
            modified.insert(modified.begin() + position, modifiedOf(issue));
        }
        if (hasTags)
            tags.insert(tags.begin() + position, schema::tags(issue));
    }
    void update(const Document& d, int position)
    {
        const size_t p = size_t(position);
        const json::Value& issue = d[p];
        if (hasNames)
            names[p] = nameKey(nameCollator(), issue);
        if (hasFields) {
            done[p] = schema::isDone(issue);
            due[p] = dueOf(issue);
            modified[p] = modifiedOf(issue);
        }
        if (hasTags)
            tags[p] = schema::tags(issue);
    }
    void erase(int position)
    {
        if (hasNames)
            names.erase(names.begin() + position);
        if (hasFields) {
            done.erase(done.begin() + position);
            due.erase(due.begin() + position);
            modified.erase(modified.begin() + position);
        }
        if (hasTags)
            tags.erase(tags.begin() + position);
    }
};

Listing::Listing(const Document* document)
    : m_doc(document)
    , m_keys(std::make_unique<Keys>())
{
}

Listing::~Listing() = default;

void Listing::setSort(SortOrder order)
{
    if (order == m_sort)
        return;
    m_sort = order;
    m_sorted.clear();
}

// A change the keys cannot follow (a position outside what they hold) makes
// them all again when next needed, rather than reading past their end.
void Listing::inserted(int position)
{
    m_sorted.clear();
    if (position < 0 || size_t(position) >= m_doc->size() || keysOutOfStep(1))
        reset();
    else
        m_keys->insert(*m_doc, position);
}

void Listing::changed(int position)
{
    m_sorted.clear();
    if (position < 0 || size_t(position) >= m_doc->size() || keysOutOfStep(0))
        reset();
    else
        m_keys->update(*m_doc, position);
}

void Listing::removed(int position)
{
    m_sorted.clear();
    if (position < 0 || size_t(position) > m_doc->size() || keysOutOfStep(-1))
        reset();
    else
        m_keys->erase(position);
}

void Listing::reset()
{
    m_sorted.clear();
    m_keys = std::make_unique<Keys>();
}

bool Listing::keysOutOfStep(int grown) const
{
    const Keys& k = *m_keys;
    const qint64 before = qint64(m_doc->size()) - grown;
    return (k.hasNames && qint64(k.names.size()) != before) || (k.hasFields && qint64(k.done.size()) != before)
        || (k.hasTags && qint64(k.tags.size()) != before);
}

void Listing::ensureKeys() const
{
    if (m_sort.key == SortKey::Name && !m_keys->hasNames)
        m_keys->buildNames(*m_doc);
    if (m_sort.key != SortKey::Name && m_sort.key != SortKey::Number && !m_keys->hasFields)
        m_keys->buildFields(*m_doc);
}

void Listing::ensureSorted() const
{
    const int n = int(m_doc->size());
    if (int(m_sorted.size()) == n && n > 0)
        return;
    m_sorted.resize(size_t(n));
    for (int p = 0; p < n; ++p)
        m_sorted[size_t(p)] = p;
    const bool desc = m_sort.descending;
    if (m_sort.key == SortKey::Number) {
        if (desc)
            std::reverse(m_sorted.begin(), m_sorted.end());
        return;
    }
    ensureKeys();
    const Keys& k = *m_keys;
    // Ascending by value, ties by number; descending is the exact reverse,
    // except that issues without a value stay at the end.
    auto byNumber = [desc](int a, int b) { return desc ? a > b : a < b; };
    auto byValue = [&](const std::vector<qint64>& v) {
        std::sort(m_sorted.begin(), m_sorted.end(), [&](int a, int b) {
            const qint64 x = v[size_t(a)];
            const qint64 y = v[size_t(b)];
            if ((x == kNone) != (y == kNone))
                return y == kNone;
            if (x != y)
                return desc ? x > y : x < y;
            return byNumber(a, b);
        });
    };
    switch (m_sort.key) {
    case SortKey::Number:
        break;
    case SortKey::Name:
        std::sort(m_sorted.begin(), m_sorted.end(), [&](int a, int b) {
            const int c = k.names[size_t(a)].compare(k.names[size_t(b)]);
            if (c != 0)
                return desc ? c > 0 : c < 0;
            return byNumber(a, b);
        });
        break;
    case SortKey::State:
        // Open before done.
        std::sort(m_sorted.begin(), m_sorted.end(), [&](int a, int b) {
            const char x = k.done[size_t(a)];
            const char y = k.done[size_t(b)];
            if (x != y)
                return desc ? x > y : x < y;
            return byNumber(a, b);
        });
        break;
    case SortKey::Due:
        byValue(k.due);
        break;
    case SortKey::Modified:
        byValue(k.modified);
        break;
    }
}

bool Listing::passes(int position, const ListingFilter& filter, QDate today) const
{
    switch (filter.state) {
    case StateFilter::All:
        break;
    case StateFilter::Open:
        if (m_keys->done[size_t(position)])
            return false;
        break;
    case StateFilter::Done:
        if (!m_keys->done[size_t(position)])
            return false;
        break;
    case StateFilter::Overdue:
        // schema::isOverdue over the kept state and date: reading the date
        // again for every issue was most of a filter change.
        if (m_keys->done[size_t(position)] || m_keys->due[size_t(position)] == kNone
            || m_keys->due[size_t(position)] >= today.toJulianDay())
            return false;
        break;
    }
    if (!filter.tags.isEmpty()) {
        const QStringList& has = m_keys->tags[size_t(position)];
        for (const QString& t : filter.tags)
            if (!has.contains(t))
                return false;
    }
    return true;
}

std::vector<int> Listing::order(
    const std::optional<std::vector<int>>& matches, const ListingFilter& filter, QDate today) const
{
    const size_t n = m_doc->size();
    std::vector<int> out;
    if (n == 0)
        return out;
    if (filter.state != StateFilter::All) {
        if (!m_keys->hasFields)
            m_keys->buildFields(*m_doc);
    }
    if (!filter.tags.isEmpty() && !m_keys->hasTags)
        m_keys->buildTags(*m_doc);
    std::vector<char> in;
    if (matches) {
        in.assign(n, 0);
        for (int p : *matches)
            if (p >= 0 && size_t(p) < n)
                in[size_t(p)] = 1;
    }
    const bool narrows = filter.narrows();
    auto shown = [&](int p) { return (!matches || in[size_t(p)]) && (!narrows || passes(p, filter, today)); };
    if (m_sort.key == SortKey::Number) {
        // The number order needs no keys: a small match set is not worth a pass over all.
        const int step = m_sort.descending ? -1 : 1;
        auto add = [&](int p) {
            if (!narrows || passes(p, filter, today))
                out.push_back(p);
        };
        if (matches) {
            std::vector<int> ms;
            ms.reserve(matches->size());
            for (int p : *matches)
                if (p >= 0 && size_t(p) < n)
                    ms.push_back(p);
            std::sort(ms.begin(), ms.end());
            ms.erase(std::unique(ms.begin(), ms.end()), ms.end());
            if (step < 0)
                std::reverse(ms.begin(), ms.end());
            for (int p : ms)
                add(p);
        } else {
            out.reserve(n);
            for (int i = 0; i < int(n); ++i)
                add(step < 0 ? int(n) - 1 - i : i);
        }
        return out;
    }
    ensureSorted();
    out.reserve(matches ? matches->size() : n);
    for (int p : m_sorted)
        if (shown(p))
            out.push_back(p);
    return out;
}

QStringList Listing::documentTags() const
{
    if (!m_keys->hasTags)
        m_keys->buildTags(*m_doc);
    std::set<QString> seen;
    QStringList out;
    for (const QStringList& list : m_keys->tags)
        for (const QString& t : list)
            if (seen.insert(t).second)
                out << t;
    const QCollator c = nameCollator();
    std::sort(out.begin(), out.end(), [&](const QString& a, const QString& b) { return c.compare(a, b) < 0; });
    return out;
}

} // namespace tolvane
