/*
 * Turns an optional search result into the list of positions to write, checking a given result
 * against the document's size first.
 */
#include "export/export_set.h"

#include "shell/failure.h"

#include <algorithm>
#include <functional>

namespace tolvane {

std::vector<int> export_set(const Document& issues, const std::optional<std::vector<int>>& filtered)
{
    const int count = static_cast<int>(issues.size());
    std::vector<int> set;
    // A filter that is present but empty gives an empty list, not the whole document.
    if (filtered) {
        for (const int pos : *filtered) {
            if (pos < 0 || pos >= count)
                throw TracedError(QStringLiteral("Issue position %1 is not in the document (%2 issues)")
                                      .arg(pos)
                                      .arg(count));
        }
        set = *filtered;
    } else {
        set.reserve(issues.size());
        for (int pos = 0; pos < count; ++pos)
            set.push_back(pos);
    }
    // Filtered {2, 7, 4} comes out as 7, 4, 2; duplicates stay.
    std::sort(set.begin(), set.end(), std::greater<int>());
    return set;
}

} // namespace tolvane
