/*
 * Turns an optional search result into a descending list of positions, rejecting it whole if one
 * lies outside the document.
 */
#include "core/export/export_set.h"

#include "core/shell/failure.h"

#include <algorithm>
#include <functional>

namespace tolvane {

namespace {
void checkPosition(const Document& issues, int pos)
{
    // With 3 issues, 0 to 2 pass while -1 and 3 throw.
    if (pos < 0 || pos >= static_cast<int>(issues.size()))
        throw TracedError(
            QStringLiteral("Issue position %1 is not in the document (%2 issues)").arg(pos).arg(issues.size()));
}
} // namespace

void checkPositions(const Document& issues, const std::vector<int>& positions)
{
    for (const int pos : positions)
        checkPosition(issues, pos);
}

std::vector<int> exportSet(const Document& issues, const std::optional<std::vector<int>>& filtered)
{
    const int count = static_cast<int>(issues.size());
    std::vector<int> set;
    // A present but empty result gives an empty set, not the whole document.
    if (filtered) {
        checkPositions(issues, *filtered);
        set = *filtered;
    } else {
        set.reserve(issues.size());
        for (int pos = 0; pos < count; ++pos)
            set.push_back(pos);
    }
    // Duplicates stay: {1, 4, 1} becomes {4, 1, 1}.
    std::sort(set.begin(), set.end(), std::greater<int>());
    return set;
}

} // namespace tolvane
