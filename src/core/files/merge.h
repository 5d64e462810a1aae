#pragma once
// Three-way merge of documents, one issue record as the unit, the way diff3
// merges lines: the issues of base (the file as last loaded or saved), mine
// (the document in memory) and theirs (the file on disk now) are matched by a
// longest common subsequence over whole records. An issue added, changed,
// removed or moved on one side only is taken over, in order. Changed
// differently on both sides, or changed on one side and removed on the other,
// is a conflict: nothing is dropped, both versions stay, mine first. Issues
// added on both sides at one place all stay, theirs first (the file keeps its
// order; mine follow as if made later).
//
// Records are compared whole, so members this program does not know travel
// with their issue. Issues carry no identity of their own: a record that no
// longer matches is paired with the base record it most likely replaced (the
// same name, then the same description, else by position).
#include "core/document/document.h"

#include <utility>
#include <vector>

namespace tolvane::files {

struct MergeConflict {
    enum class Kind {
        ChangedBoth, // both versions kept: mine, then theirs
        ChangedMineRemovedTheirs, // my version kept
        RemovedMineChangedTheirs, // their version kept
    };
    Kind kind = Kind::ChangedBoth;
    // Positions in the merged document; -1 for the side that removed the issue.
    int mine = -1;
    int theirs = -1;
};

struct MergeResult {
    Document issues;
    std::vector<MergeConflict> conflicts; // in document order
};

MergeResult mergeIssues(const Document& base, const Document& mine, const Document& theirs);

// The records of a that b keeps, as (position in a, position in b), both
// increasing: a longest common subsequence of whole records.
std::vector<std::pair<int, int>> commonIssues(const Document& a, const Document& b);

// A hash of the whole record, equal for equal records (for finding one
// record among many before comparing them whole).
quint64 issueHash(const json::Value& issue);

} // namespace tolvane::files
