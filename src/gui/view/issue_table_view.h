#pragma once
// The issue table: a view over IssueTableModel that measures rows only where
// they are seen and gives only the rows in view their real widgets (labels
// and open buttons), so a document of tens of thousands of issues opens and
// changes at once. Clicking anywhere in an issue makes it current and puts the
// keyboard in the table (the cell labels select text with the mouse only, so
// Up, Down, Home and End move between issues); the current issue's rows show
// in the selection colour. Tab leaves the table.
#include "core/document/document.h"
#include "gui/view/cell_widgets.h"
#include "gui/view/issue_table_model.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <optional>
#include <vector>

namespace tolvane {

class IssueTableView : public QTableView {
    Q_OBJECT

public:
    // Row measurement constants: least row height, vertical allowance, column
    // inset and least measuring width.
    static constexpr int kMinRowHeight = 28;
    static constexpr int kVerticalAllowance = 6;
    static constexpr int kColumnInset = 8;
    static constexpr int kLeastMeasuringWidth = 20;
    // Up to this many rows everything is measured and given widgets at once.
    static constexpr int kEagerRows = 256;

    // The issue table's column headers (Korean source texts).
    static const QStringList COLS;

    // Follows the document: each change shows every issue again (moving only
    // the changed issue's rows while no search result is shown) and ends with
    // no selection and no current cell.
    IssueTableView(const ProjectDocument* document, QWidget* parent = nullptr);
    ~IssueTableView() override;

    IssueTableModel* issueModel() const { return m_model; }

    // Shows the search's matches, ascending positions (or every issue), as
    // the filters and the sort order list them; ends with no selection and no
    // current cell.
    void showIssues(const std::optional<std::vector<int>>& only);

    // Marks where these normalised words occur in the cells' texts (none: no
    // marks), in the cells shown now and in those made later; in the links
    // and notes only with inLinks, as the search read them only then.
    void setMarkedWords(std::vector<QString> words, bool inLinks = false);
    const std::vector<QString>& markedWords() const { return m_marked; }
    // A new sort order or filter; the current issue stays current while shown.
    void setSortOrder(SortOrder order);
    void setFilter(const ListingFilter& filter);

    // Forget every measured height and measure again what is in view.
    void remeasure();
    // Merges re-measurement requests into one run on a later turn of the loop.
    void scheduleRemeasure();
    // Measures every row now (for callers that read all heights).
    void measureAllRows();

    void setHeaderLabels(const QStringList& labels) { m_model->setHeaderLabels(labels); }
    void setOpenButtonMinimumSize(const QSize& size);
    void setLinkOpener(std::function<void(const QString&)> open) { m_open = std::move(open); }

    // Cell access in the terms of the table's rows and columns.
    int rowCount() const { return m_model->rowCount(); }
    QString cellText(int row, int column) const;
    QVariant cellData(int row, int column, int role) const;
    bool hasCell(int row, int column) const { return m_model->hasCell(row, column); }
    QWidget* cellWidget(int row, int column) const;
    void setCurrentCell(int row, int column);
    int currentRow() const;
    // Makes the issue at this document position current and scrolls its rows
    // into view; false when it is not shown.
    bool makeIssueCurrent(int position);
    // Scrolls so that the issue at this position stands at the top of the view.
    void scrollIssueToTop(int position);
    // Scrolls the current issue's rows into view, the current cell unchanged.
    void scrollCurrentIntoView() { scrollIssueIntoView(currentIndex()); }
    // Opens the link of this row as its open button does; false when the row
    // has no link that can be opened (none, empty or inactive).
    bool openLinkOfRow(int row);
    bool canOpenLinkOfRow(int row) const;
    // The label width a column's text is measured and shown at.
    int labelWidth(int row, int column) const;
    // Where a cell's widget goes in the viewport, for the cell's rectangle:
    // the whole cell, except in a cell taller than the view (see the source).
    QRect cellWidgetRect(const QModelIndex& index, const QRect& cell);

    // Marks the issues whose records are these (a merge kept both sides of
    // them) until they are changed, or the document is saved or replaced.
    void markConflicts(const Document& records);
    bool isConflictRow(int row) const;

signals:
    // Also after every rebuild, which clears the selection.
    void issueSelectionChanged();
    void editRequested(); // double click, Return or Enter on an issue

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    // What the title of the row's issue shows under its name, as of today.
    TitleMarks marksOfRow(int row) const;
    // The rows in view made again, their marks in the current language.
    void relabelTitles();
    void documentChanged(const DocumentChange& change);
    void clearCurrent();
    void relistKeepingCurrent(const std::function<void()>& relist);
    void prepareViewport();
    void takeFocusFromCells();
    void makeCurrent(const QModelIndex& index);
    void selectIssueOf(const QModelIndex& index);
    void measureRow(int row);
    // The height a cell needs for its text (the open button's, at least, in a link cell).
    int cellNeeds(int row, int column);
    void placeTallCellWidgets();
    void setRowHeightQuietly(int row, int h);
    void createRowWidgets(int row);
    void markRow(int row);
    void removeRowWidgets(int row);
    void watchTree(QWidget* w);
    void applyHighlight(int row, bool on);
    // Every row with widgets shows whether it belongs to the current issue.
    void refreshHighlights();
    bool inCurrentIssue(int row) const;
    // The mouse-selected text of a cell label, if any.
    QString selectedLabelText() const;
    void scrollIssueIntoView(const QModelIndex& index);
    // An issue's name and description span its rows. Only the issues in the
    // window (and the current one) keep spans: the view moves every span on
    // each row inserted or removed anywhere, which at tens of thousands of
    // issues costs more than the change itself.
    void spanIssue(int firstRow, int count);
    void spanIssueOfRow(int row);
    void keepSpansWithin(int first, int last);
    int buttonRowHeight();
    int openButtonWidth() const;

    IssueTableModel* m_model;
    std::vector<QString> m_marked;
    bool m_markLinks = false;
    Document m_conflicts; // records a merge kept both sides of, marked while the document holds them
    CellMeasurer m_measurer;
    std::function<void(const QString&)> m_open;
    std::vector<quint32> m_measuredGen; // per row: generation it was measured in (0: never)
    quint32 m_gen = 1;
    std::vector<QPersistentModelIndex> m_widgetRows;
    std::vector<QPersistentModelIndex> m_spanned; // first rows of the issues that have spans
    bool m_pending = false;
    bool m_preparing = false;
    bool m_modelChanging = false;
    bool m_rebuilt = false; // the model was reset since the last change was shown
    bool m_replacing = false; // a reload's or a merge's changes come one by one: shown once at the end
    QSize m_buttonMinimum;
    // The open button's caption measured in the table's font, once per font and caption.
    void refreshButtonHints() const;
    mutable int m_buttonHintHeight = -1;
    mutable int m_buttonCaptionWidth = 0;
    mutable QString m_buttonHintKey;
    class QPushButton* m_probeButton = nullptr;
    // The label whose text the mouse selected last; a click elsewhere clears it.
    QPointer<QLabel> m_selectingLabel;
};

} // namespace tolvane
