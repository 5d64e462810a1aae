#pragma once
// Search: the search field, its buttons and the result set, which ends with
// the first change of the document after it (the table then shows every issue).
#include "core/files/project_document.h"

#include <QObject>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
class QMainWindow;
class QPushButton;

namespace tolvane {

class IssueTableView;

class SearchController : public QObject {
    Q_OBJECT

public:
    SearchController(ProjectDocument* document, IssueTableView* table, QMainWindow* window);

    void on_search();
    void on_search_reset();
    // Empties the field and unticks the include-links box (New).
    void clear_search_box();
    // The keyboard into the search field, its text selected.
    void focus_search();

    // The ascending positions the last successful search matched, or none.
    const std::optional<std::vector<int>>& result() const { return filtered_indices; }

    // For the toolbar, in this order.
    QPushButton* resetButton() const { return search_reset; }
    QLineEdit* field() const { return search_edit; }
    QPushButton* searchButton() const { return search_btn; }
    QCheckBox* includeBox() const { return cb_include; }
    // Search (Ctrl+F) and, in the search field, clear the search (Escape).
    QList<QAction*> searchActions() const { return { act_find, act_search_reset }; }

private:
    void documentChanged();
    void showAllIssues();

    ProjectDocument* m_doc;
    IssueTableView* m_table;
    QMainWindow* m_window;
    std::optional<std::vector<int>> filtered_indices;
    // The issue current when the search began (0: none), for its cancel.
    IssueId m_placeBefore = 0;
    int currentPosition() const;
    QPushButton* search_reset;
    QLineEdit* search_edit;
    QPushButton* search_btn;
    QCheckBox* cb_include;
    QAction* act_find;
    QAction* act_search_reset;
};

} // namespace tolvane
