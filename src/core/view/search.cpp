#include "core/view/search.h"

#include "core/editing/text_limits.h"

#include <unicode/ustring.h>

#include <algorithm>

namespace tolvane {

const int SEARCH_MIN_CHARS = 2;

namespace {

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

bool linksContain(const json::Value& issue, const QString& q)
{
    for (const json::Value& link : doc::issueLinks(issue)) {
        if (_norm(doc::linkText(link)).contains(q) || _norm(doc::linkNote(link)).contains(q))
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
    std::vector<int> hits;
    for (int pos = 0; pos < static_cast<int>(issues.size()); ++pos) {
        const json::Value& issue = issues[pos];
        if (_norm(doc::issueName(issue)).contains(q) || _norm(doc::issueDesc(issue)).contains(q)
            || (include_links && linksContain(issue, q)))
            hits.push_back(pos);
    }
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
