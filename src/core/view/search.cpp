#include "core/view/search.h"

#include "core/document/issue_schema.h"
#include "core/editing/text_limits.h"
#include "core/shell/parallel.h"

#include <QStringMatcher>
#include <unicode/ustring.h>

#include <algorithm>

namespace tolvane {

const int SEARCH_MIN_CHARS = 2;

namespace {

// From this many issues a search runs on several threads.
constexpr int kParallelFrom = 8192;

// QString::toLower maps code point by code point and so misses the
// context-dependent final sigma; ICU's root locale gives the default full
// mapping whatever the process locale is (no Turkish dotless i).
QString lowerFull(const QString& text)
{
    static_assert(sizeof(UChar) == sizeof(QChar), "UTF-16 code units must match");
    const auto* src = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t srcLength = text.size();
    QString out(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = u_strToLower(reinterpret_cast<UChar*>(out.data()), out.size(), src, srcLength, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // Some letters lower to more code units than they take (U+0130 gives two).
        out.resize(needed);
        status = U_ZERO_ERROR;
        needed = u_strToLower(reinterpret_cast<UChar*>(out.data()), out.size(), src, srcLength, "", &status);
    }
    if (U_FAILURE(status))
        return text.toLower(); // not expected for valid arguments; a near mapping beats none
    out.resize(needed);
    return out;
}

// Code units of scripts without case and their punctuation: the lower-case
// mapping leaves them as they are, whatever stands around them.
bool caseless(char16_t c)
{
    return (c >= 0xAC00 && c <= 0xD7A3) // Hangul syllables
        || (c >= 0x1100 && c <= 0x11FF) // Hangul jamo
        || (c >= 0x2010 && c <= 0x2027) // dashes, quotes, ellipsis
        || (c >= 0x3000 && c <= 0x303F) // CJK punctuation
        || (c >= 0x3130 && c <= 0x318F) // Hangul compatibility jamo
        || (c >= 0x4E00 && c <= 0x9FFF); // CJK ideographs
}

// Whether _norm(text) contains the normalised, non-empty query. A text of
// ASCII and caseless code units lowers unit by unit (only A-Z change), into a
// kept buffer; any other text goes through ICU. The query starts and ends with a non-space, so the trimming
// never decides a match.
class Finder {
public:
    explicit Finder(const QString& q)
        : m_q(q)
        , m_matcher(q)
    {
    }

    bool in(const QString& text)
    {
        const int n = text.size();
        const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
        if (m_lowered.size() < n)
            m_lowered.resize(n);
        auto* out = reinterpret_cast<char16_t*>(m_lowered.data());
        for (int i = 0; i < n; ++i) {
            const char16_t c = s[i];
            if (c < 0x80)
                out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
            else if (caseless(c))
                out[i] = c;
            else
                return _norm(text).contains(m_q);
        }
        return m_matcher.indexIn(m_lowered.constData(), n) >= 0;
    }

private:
    QString m_q;
    QStringMatcher m_matcher;
    QString m_lowered;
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
    auto scan = [&issues, &q, include_links](int from, int to, std::vector<int>& out) {
        Finder find(q);
        for (int pos = from; pos < to; ++pos) {
            const json::Value& issue = issues[size_t(pos)];
            if (anyContains(issue, issueFields, find) || (include_links && linksContain(issue, find)))
                out.push_back(pos);
        }
    };
    // A large document is read in slices on several threads (it is not
    // changed meanwhile: the caller waits); the slices' hits join in order.
    const int slices = n < kParallelFrom ? 1 : int(parallel_width());
    if (slices == 1) {
        scan(0, n, hits);
        return hits;
    }
    std::vector<std::vector<int>> parts(static_cast<size_t>(slices));
    parallel_for(size_t(slices), [&](size_t s) {
        scan(int(qint64(n) * qint64(s) / slices), int(qint64(n) * qint64(s + 1) / slices), parts[s]);
    });
    for (const std::vector<int>& part : parts)
        hits.insert(hits.end(), part.begin(), part.end());
    return hits;
}

bool search_text_too_short(const QString& fieldText)
{
    const int n = codePointCount(fieldText.trimmed());
    return n > 0 && n < SEARCH_MIN_CHARS;
}

void filtered_after_delete(std::optional<std::vector<int>>& set, int deletedPosition)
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
