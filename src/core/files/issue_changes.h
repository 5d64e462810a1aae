#pragma once
// What changed between two versions of a document, by issue, as a reload
// tells the user: the issues that are new, gone or changed. An issue counts
// as changed where a record that no longer matches keeps its name or its
// description; otherwise it is one gone and one new.
#include "core/document/document.h"

#include <vector>

namespace tolvane::files {

struct IssueChanges {
    std::vector<int> added; // positions in after
    std::vector<int> removed; // positions in before
    std::vector<int> changed; // positions in after
    bool empty() const { return added.empty() && removed.empty() && changed.empty(); }
};

IssueChanges compareIssues(const Document& before, const Document& after);

} // namespace tolvane::files
