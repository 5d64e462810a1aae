#pragma once
// Search: the search field, its buttons and the result set, which ends with
// the first change of the document after it (the table then shows every issue).
// The table follows the field as it is typed (from two characters, after a
// short pause), marks what matched in its cells and says in place when
// nothing does or the text cannot be read; the status bar counts the issues
// shown beside all.
#include "core/files/project_document.h"
#include "core/view/search_query.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;

namespace tolvane {

class IssueTableView;

class SearchController : public QObject {
    Q_OBJECT

public:
    SearchController(ProjectDocument* document, IssueTableView* table, QMainWindow* window);

    // The pause after a keystroke before the table follows the field.
    static constexpr int kTypingPause = 150;

    void on_search();
    // What a pause in typing runs: the search of the field's text, or every
    // issue again once it is shorter than two characters; no box either way.
    void searchAsTyped();
    void on_search_reset();
    // Empties the field and unticks the include-links box (New).
    void clearSearchBox();
    // The keyboard into the search field, its text selected.
    void focusSearch();

    // The ascending positions the last successful search matched, or none.
    const std::optional<std::vector<int>>& result() const { return filtered_indices; }

    // For the toolbar, in this order.
    QPushButton* resetButton() const { return search_reset; }
    QLineEdit* field() const { return search_edit; }
    QPushButton* searchButton() const { return search_btn; }
    QCheckBox* includeBox() const { return cb_include; }
    // For the status bar: the issues the table shows and all of them.
    QLabel* countLabel() const { return search_count; }
    // What the table says in place of matches (no match, a text it cannot
    // read); empty while it says nothing.
    QString notice() const;
    // Search (Ctrl+F) and, in the search field, clear the search (Escape).
    QList<QAction*> searchActions() const { return { act_find, act_search_reset }; }

private:
    void documentChanged();
    void showAllIssues();
    // Runs the search of a text of two characters or more; a text that
    // cannot be read leaves the table as it was, and the notice says why.
    void run(const QString& text);
    void showNotice(std::function<QString()> compose);
    void hideNotice();
    void placeNotice();
    void updateCount();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ProjectDocument* m_doc;
    IssueTableView* m_table;
    QMainWindow* m_window;
    std::optional<std::vector<int>> filtered_indices;
    // What filtered_indices answers: a narrower query reads only those issues.
    struct Searched {
        query::Query query;
        bool links = false;
        QDate today;
    };
    std::optional<Searched> m_searched;
    // The issue current when the search began (0: none), for its cancel.
    IssueId m_placeBefore = 0;
    int currentPosition() const;
    QPushButton* search_reset;
    QLineEdit* search_edit;
    QPushButton* search_btn;
    QCheckBox* cb_include;
    QPointer<QLabel> search_notice; // the table's viewport owns it, and may delete it first
    QPointer<QWidget> m_viewport;
    QLabel* search_count;
    std::function<QString()> m_noticeText;
    QTimer m_typing;
    QAction* act_find;
    QAction* act_search_reset;
};

} // namespace tolvane
