#pragma once
// The listing: the issue table's sort order (by its header, its header's menu
// and the View menu) and the filter row (state and tags). The order the table
// shows is what the exports write (displayOrder); the search's count in the
// status bar counts what it shows.
#include "core/files/project_document.h"
#include "core/view/listing.h"

#include <QObject>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QMainWindow;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace tolvane {

class IssueTableView;

class ListingController : public QObject {
    Q_OBJECT

public:
    ListingController(const ProjectDocument* document, IssueTableView* table, QMainWindow* window);

    void sortBy(SortKey key); // the key, ascending; again for descending
    void set_sort(SortOrder order);
    void sortDefault(); // newest first
    void setStateFilter(StateFilter state);
    void setTagFilter(const QStringList& tags);
    void clearFilters();

    // The document positions the table shows, top to bottom.
    const std::vector<int>& displayOrder() const;
    // Whether the table shows fewer issues than the document holds on purpose
    // (a search result or a filter).
    bool isNarrowed() const;

    // The row above the table: state, tags, clearing the filters.
    QWidget* filterRow() const { return filter_row; }
    QList<QWidget*> tabStops() const;
    QMenu* sortMenu() const { return sort_menu; }

private:
    void refreshSortControls();
    void fillTagMenu();
    void relabelStates();

    const ProjectDocument* m_doc;
    IssueTableView* m_table;
    QWidget* filter_row;
    QComboBox* filter_state;
    QToolButton* filter_tags;
    QMenu* tag_menu;
    QPushButton* filter_clear;
    QMenu* sort_menu;
    QActionGroup* m_keys;
    QActionGroup* m_directions;
    QAction* act_sort_default;
    QAction* act_sort_ascending;
    QAction* act_sort_descending;
};

} // namespace tolvane
