#pragma once
// The issue table's columns by name, as the fields place them, so a
// test says which cell it means and a new column moves no test.
#include "core/document/issue_schema.h"

namespace tolvane::test::col {

inline constexpr int Name = int(schema::Column::Name);
inline constexpr int Desc = int(schema::Column::Desc);
inline constexpr int Link = int(schema::Column::Link);
inline constexpr int Note = int(schema::Column::Note);
inline constexpr int Count = schema::kColumnCount;

} // namespace tolvane::test::col
