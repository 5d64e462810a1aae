#pragma once
// The issues an export writes: the search result when one is in force,
// otherwise the whole document, newest (highest position) first.
#include "core/document/document.h"

#include <optional>
#include <vector>

namespace tolvane {

// Throws TracedError when a position is not one of the document, before any
// issue is read, so that a stale search result never writes a wrong file.
std::vector<int> exportSet(const Document& issues, const std::optional<std::vector<int>>& filtered);

// The same check for positions an exporter is given: all of them, before any
// is read.
void checkPositions(const Document& issues, const std::vector<int>& positions);

} // namespace tolvane
