#pragma once
// The search filter: plain, case-insensitive substring matching over names and
// descriptions, optionally links and notes, scanning the whole document each
// time. No widgets here; the window's search commands call these.
#include "core/document/document.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tolvane {

// A search text needs at least this many code points after trimming.
extern const int SEARCH_MIN_CHARS; // 2

// Unicode default full lower-case mapping (the same in every locale, final
// sigma included), then white space removed at both ends; nothing else.
// A null text gives the empty text.
QString _norm(const QString& text);

// Positions of the issues whose name or description contains the normalised
// query, and with include_links also those whose link texts or notes do
// (inactive links alike). Ascending order.
std::vector<int> filter_issues(const Document& issues, const QString& query, bool include_links);

// Whether one issue passes a search; one is made per thread of a scan.
using IssueTest = std::function<bool(const json::Value& issue)>;
// Positions of the issues that pass, ascending: of every issue, or of those
// at the ascending positions within. A large scan is read in slices on several
// threads, each with a test of its own from makeTest (so a test may keep
// buffers); the document must not change meanwhile.
std::vector<int> scanIssues(
    const Document& issues, const std::function<IssueTest()>& makeTest, const std::vector<int>* within = nullptr);

// True when the search field's text, trimmed, is not empty but shorter than
// SEARCH_MIN_CHARS code points (an emoji is one character, not two units).
bool searchTextTooShort(const QString& fieldText);

// Keeps a recorded search result naming the same issues after the issue at
// deletedPosition was removed: that position leaves the set, every higher one
// moves down by one, and a set left empty becomes absent.
void filteredAfterDelete(std::optional<std::vector<int>>& set, int deletedPosition);

} // namespace tolvane
