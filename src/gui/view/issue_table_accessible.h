#pragma once
// What a screen reader sees of the issue table: one cell per filled cell of
// the grid (an issue's name and description once, spanning its rows; a link
// and its note per row), each with its text, row, column and span, the
// current issue's cells selected, and "open" as the action of a link row.
class QAccessibleInterface;
class QObject;
class QString;

namespace tolvane {

class IssueTableView;

// The factory the table's interface comes from (installed once).
void installIssueTableAccessible();

// Tells a screen reader that this cell is the table's current one: it has
// the focus (while the table has) and is the table's active descendant.
void announceCurrentCell(IssueTableView* view, int row, int column);
// Tells it that the table's selected cells (the current issue's) changed.
void announceSelection(IssueTableView* view);

} // namespace tolvane
