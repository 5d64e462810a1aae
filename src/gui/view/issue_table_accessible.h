#pragma once
// What a screen reader sees of the issue table: one cell per filled cell of
// the grid (an issue's name and description once, spanning its rows; a link
// and its note per row), each with its text, row, column and span, the
// current issue's cells selected, and "open" as the action of a link row.
class QAccessibleInterface;
class QObject;
class QString;

namespace tolvane {

// The factory the table's interface comes from (installed once).
void install_issue_table_accessible();

} // namespace tolvane
