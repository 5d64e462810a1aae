#include "core/view/search.h"

#include "core/document/issue_schema.h"
#include "core/editing/text_limits.h"
#include "core/shell/parallel.h"
#include "core/view/lower_case.h"

#include <QStringMatcher>

#include <algorithm>
#include <memory>

namespace tolvane {

const int SEARCH_MIN_CHARS = 2;

namespace {

// From this many issues a search runs on several threads.
constexpr int kParallelFrom = 8192;

// Whether _norm(text) contains the normalised, non-empty query. The query
// starts and ends with a non-space, so the trimming never decides a match.
class Finder {
public:
    explicit Finder(const QString& q)
        : m_q(q)
        , m_matcher(q)
    {
    }

    bool in(const QString& text)
    {
        if (!m_lowered.load(text))
            return _norm(text).contains(m_q);
        return m_matcher.indexIn(m_lowered.data(), m_lowered.size()) >= 0;
    }

private:
    QString m_q;
    QStringMatcher m_matcher;
    LoweredBuffer m_lowered;
};

bool anyContains(const json::Value& record, const std::vector<schema::Field>& fields, Finder& find)
{
    for (schema::Field f : fields)
        if (find.in(schema::text(record, f)))
            return true;
    return false;
}

bool linksContain(const json::Value& issue, Finder& find)
{
    static const std::vector<schema::Field> fields
        = schema::fieldsOf(schema::Level::Link, &schema::FieldSpec::searched);
    for (const json::Value& link : schema::links(issue)) {
        if (anyContains(link, fields, find))
            return true;
    }
    return false;
}

} // namespace

QString _norm(const QString& text)
{
    if (text.isEmpty())
        return QString();
    return lowerFull(text).trimmed();
}

std::vector<int> filter_issues(const Document& issues, const QString& query, bool include_links)
{
    const QString q = _norm(query);
    const int n = static_cast<int>(issues.size());
    std::vector<int> hits;
    if (q.isEmpty()) {
        // Every text contains the empty query.
        for (int pos = 0; pos < n; ++pos)
            hits.push_back(pos);
        return hits;
    }
    static const std::vector<schema::Field> issueFields
        = schema::fieldsOf(schema::Level::Issue, &schema::FieldSpec::searched);
    return scanIssues(issues, [&q, include_links]() -> IssueTest {
        return [find = std::make_shared<Finder>(q), include_links](const json::Value& issue) {
            return anyContains(issue, issueFields, *find) || (include_links && linksContain(issue, *find));
        };
    });
}

std::vector<int> scanIssues(
    const Document& issues, const std::function<IssueTest()>& makeTest, const std::vector<int>* within)
{
    // Entry k of the scan is position k, or the kth of those given.
    const int n = within ? static_cast<int>(within->size()) : static_cast<int>(issues.size());
    auto scan = [&issues, &makeTest, within](int from, int to, std::vector<int>& out) {
        const IssueTest test = makeTest();
        for (int k = from; k < to; ++k) {
            const int pos = within ? (*within)[size_t(k)] : k;
            if (test(issues[size_t(pos)]))
                out.push_back(pos);
        }
    };
    // A large document is read in slices on several threads (it is not
    // changed meanwhile: the caller waits); the slices' hits join in order.
    std::vector<int> hits;
    const int slices = n < kParallelFrom ? 1 : int(parallelWidth());
    if (slices == 1) {
        scan(0, n, hits);
        return hits;
    }
    std::vector<std::vector<int>> parts(static_cast<size_t>(slices));
    parallelFor(size_t(slices), [&](size_t s) {
        scan(int(qint64(n) * qint64(s) / slices), int(qint64(n) * qint64(s + 1) / slices), parts[s]);
    });
    for (const std::vector<int>& part : parts)
        hits.insert(hits.end(), part.begin(), part.end());
    return hits;
}

bool searchTextTooShort(const QString& fieldText)
{
    const int n = codePointCount(fieldText.trimmed());
    return n > 0 && n < SEARCH_MIN_CHARS;
}

void filteredAfterDelete(std::optional<std::vector<int>>& set, int deletedPosition)
{
    if (!set)
        return;
    std::vector<int>& positions = *set;
    positions.erase(std::remove(positions.begin(), positions.end(), deletedPosition), positions.end());
    for (int& p : positions) {
        if (p > deletedPosition)
            --p;
    }
    if (positions.empty())
        set.reset();
}

} // namespace tolvane
