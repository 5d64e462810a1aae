#pragma once
// Which issue is which, in memory only: every record the document holds has
// a number of its own, given when the record comes in and kept while it is
// replaced, moved by others' edits or taken over by a reload or a merge. The
// file never holds it; the numbers shown stay position + 1.
#include "core/files/issue_patch.h"

#include <QtGlobal>
#include <vector>

namespace tolvane {

// 0 is no issue.
using IssueId = quint64;

namespace files {

// The identities of a patch's records in the document, hunk by hunk: those
// of the records it takes out and of the records it puts in.
struct PatchIdentities {
    std::vector<std::vector<IssueId>> removed;
    std::vector<std::vector<IssueId>> inserted;
    bool empty() const { return removed.empty() && inserted.empty(); }
};

// Which taken-out record each put-in record of the patch continues, as an
// index pair (hunk, record) into patch.hunks[].removed, or (-1, -1) for a new
// issue: first an equal record anywhere (moved, or the same object), then
// one of the same name (changed, preferably in the same stretch), then one
// of the same description in the same stretch, then, in a stretch whose
// records still left over are as many on both sides, each with the one at
// its place (edited in place). Among many records of one name, only the
// first few still free are compared, so the work stays about linear.
std::vector<std::vector<std::pair<int, int>>> continuedRecords(const IssuePatch& patch);

} // namespace files
} // namespace tolvane
