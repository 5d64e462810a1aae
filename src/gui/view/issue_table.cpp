// The main window's side of the issue table: set-up and the table operations,
// which hand the work to IssueTableView.
#include "gui/shell/mainwindow.h"

#include "gui/shell/guard.h"
#include "gui/view/cell_widgets.h"
#include "gui/view/issue_table_view.h"
#include "gui/view/link_opener.h"

#include <QHeaderView>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane {

// Needs the outer layout to exist already, as the table is added to it here.
void MainWindow::_build_issue_table()
{
    table = new IssueTableView(&issues, this);
    table->setObjectName(QStringLiteral("table"));
    table->setHeaderLabels(COLS);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    QHeaderView* h = table->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setMinimumSectionSize(200);
    table->setColumnWidth(0, 150);
    table->setColumnWidth(2, 120);
    // The last visible column takes the spare width, so in compact view column 1 fills the table.
    h->setStretchLastSection(true);
    h->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: #f0f0f0; border: 1px solid #d0d0d0; }"));
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The toolkit opens no editor inside a cell; editing goes through editRequested to
    // on_select_row.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setLinkOpener([](const QString& link) { _open_path_or_url(link); });
    outer->addWidget(table, 1);
    _update_row_heights();
    // Connected after the widths above are set, so setting them does not call the handler.
    connect(h, &QHeaderView::sectionResized, this, guarded([this] { _rehint_rows_on_resize(); }));
    connect(table, &IssueTableView::issueSelectionChanged, this, guarded([this] { update_edit_button_enabled(); }));
    connect(table, &IssueTableView::editRequested, this, guarded([this] { on_select_row(); }));
    connect(table, &IssueTableView::deleteRequested, this, guarded([this] { delete_issue(); }));
}

// The viewport is the label's parent and so deletes it. This holds for the title and link cells
// below as well.
QWidget* MainWindow::_make_plain_label(const QString& text, bool wrap)
{
    return makePlainLabel(text, wrap, table->viewport());
}

QWidget* MainWindow::_make_title_label(int number, const QString& name)
{
    return makeTitleLabel(number, name, table->viewport());
}

// The open button is disabled for a blank link too, but hidden only when enabled is false.
QWidget* MainWindow::_make_link_cell_label(const QString& link, bool enabled)
{
    return makeLinkCell(link, enabled, table->viewport(), [](const QString& l) { _open_path_or_url(l); });
}

// Shows the issues, then no selection and no current cell, and the
// edit-selected button follows (also when the caller blocked the table's signals).
void MainWindow::_show_and_clear_table(const std::optional<std::vector<int>>& only, int kind, int position)
{
    // kind travels as a plain int and is cast unchecked, so callers must pass a value of
    // IssueTableView::Change::Kind.
    IssueTableView::Change change;
    change.kind = IssueTableView::Change::Kind(kind);
    change.position = position;
    table->showIssues(only, change);
    // Cleared after the issues are shown, so no selection or current cell outlasts the update.
    table->clearSelection();
    table->setCurrentCell(-1, -1);
    update_edit_button_enabled();
}

// Passes Unknown and position -1, for callers that cannot say what changed.
void MainWindow::update_issue_table(const std::optional<std::vector<int>>& only_indices)
{
    _show_and_clear_table(only_indices, IssueTableView::Change::Unknown, -1);
}

// Passes no index list, only the kind of change and where it happened.
void MainWindow::_update_issue_table_after(int kind, int position)
{
    _show_and_clear_table(std::nullopt, kind, position);
}

void MainWindow::_update_row_heights()
{
    table->remeasure();
}

// Dragging a column border sends a stream of resize signals, so this path schedules the measuring
// where _update_row_heights calls it directly.
void MainWindow::_rehint_rows_on_resize()
{
    table->scheduleRemeasure();
}

void MainWindow::set_full_view()
{
    compact = false;
    for (int c = 0; c < COLS.size(); ++c)
        table->setColumnHidden(c, false);
    table->remeasure();
}

void MainWindow::set_compact_view()
{
    compact = true;
    // Columns 0 and 1 stay and those from 2 on are hidden; set_full_view shows them all again.
    for (int c = 0; c < COLS.size(); ++c)
        table->setColumnHidden(c, c > 1);
    // Comes after the hiding, since the remaining columns' widths decide how the text wraps.
    table->remeasure();
}

} // namespace tolvane
