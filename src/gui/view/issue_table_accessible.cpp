/*
 * Gives screen readers a grid of cells for the issue table, which they can read, walk through and
 * act on. Qt calls the factory for a view and gets a table interface, which makes cell objects as
 * they are asked for and registers each with Qt under an id. A cell stores a view and a position,
 * and reads its text, state and place afresh from the view and its model at each query. The
 * announce functions tell assistive tools when the current cell or the selection moves. The
 * factory has to be installed before a view is first asked for its interface.
 */
#include "gui/view/issue_table_accessible.h"

#include "gui/i18n/i18n.h"
#include "gui/shell/accessibility.h"
#include "gui/view/issue_table_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QWindow>

namespace tolvane {

namespace {

using Model = IssueTableModel;

class IssueTableAccessible;

// A cell of the grid (row -1: a column header). Cells under an issue's span
// are its first row's cell.
class CellAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
public:
    // The row is taken as given. For columns that span an issue, cellAt moves to the issue's first
    // row before a cell is made, so other callers must do so too or one shown cell gets two
    // objects.
    CellAccessible(IssueTableView* view, int row, int column)
        : m_view(view)
        , m_row(row)
        , m_column(column)
    {
    }

    bool isValid() const override
    {
        // The pointer turns null once the view is destroyed, so a cell that outlives its view
        // answers as invalid instead of reaching into it.
        if (!m_view)
            return false;
        // A header cell has no model row for hasCell to look up, so its column range is the whole
        // test.
        if (m_row < 0)
            return m_column >= 0 && m_column < Model::ColumnCount;
        return m_view->hasCell(m_row, m_column);
    }
    // A cell has no QObject behind it. Qt therefore knows it by its registered id, and events
    // about it name the cell's interface or its child index in the view.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    // Qt keeps one interface per object, so this yields the same table object at each call;
    // indexOfChild relies on that when it compares pointers.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override { }

    QAccessible::Role role() const override { return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

    // Answers for the name alone; a description, value or help text comes back empty. Nothing is
    // stored, so the text follows the model without being told of changes.
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return QString();
        if (m_row < 0)
            return m_view->model()->headerData(m_column, Qt::Horizontal, Qt::DisplayRole).toString();
        const Model* model = m_view->issueModel();
        switch (m_column) {
        case Model::NameColumn: {
            // The state, due date and tags in words: the cell shows them by signs and a line-through.
            const json::Value* issue = model->issueAtRow(m_row);
            // Today's date is read at each query, so an issue becomes overdue in speech after
            // midnight without the cell being made again. With no issue at the row the title
            // stands alone.
            return model->titleText(m_row)
                + (issue ? spokenTitleMarks(titleMarksOf(*issue, QDate::currentDate())) : QString());
        }
        case Model::LinkColumn: {
            const QString link = model->linkTextOfRow(m_row);
            // Shown as text with its open button hidden: said in words.
            if (model->linkOfRow(m_row) >= 0 && !model->linkActiveOfRow(m_row))
                return i18nFill(QStringLiteral("{link} (비활성 링크)"), { { QStringLiteral("{link}"), link } });
            return link;
        }
        default:
            return model->fieldTextOfRow(m_row, m_column);
        }
    }

    // The rectangle is in screen coordinates, as Qt's accessibility interface expects. The header
    // and the grid scroll in viewports of their own, so each position is mapped from the viewport
    // it was measured in.
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        QRect r;
        QWidget* on = nullptr;
        if (m_row < 0) {
            QHeaderView* header = m_view->horizontalHeader();
            r = QRect(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column), header->height());
            on = header->viewport();
        } else {
            r = m_view->visualRect(m_view->model()->index(m_row, m_column));
            on = m_view->viewport();
        }
        return QRect(on->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        // The visible area is put in screen coordinates too, because rect() returns those and the
        // two are intersected below.
        const QRect shown(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
        if (m_row >= 0) {
            st.selectable = true;
            st.focusable = true;
            st.selected = isSelected();
            const QModelIndex cur = m_view->currentIndex();
            // The current index may stand on any row of an issue while a spanning cell stands at
            // the first. With an issue on rows 4 to 6 and the current index on row 5 of a spanning
            // column, anchorRow gives 4, so the cell at row 4 reports the focus.
            st.focused = m_view->hasFocus() && cur.isValid() && anchorRow(cur.row(), cur.column()) == m_row
                && cur.column() == m_column;
            st.active = st.focused;
            if (!shown.intersects(rect()))
                st.offscreen = true;
        }
        if (m_view->isColumnHidden(m_column))
            st.invisible = true;
        return st;
    }

    // Header cells get neither interface: their row is -1, which is no row index a table client
    // could use, and they have no action to offer.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface && m_row >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface && m_row >= 0)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // --- the cell in its table
    bool isSelected() const override
    {
        if (!isValid() || m_row < 0 || !m_view->selectionModel())
            return false;
        return m_view->selectionModel()->isSelected(m_view->model()->index(m_row, m_column));
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override
    {
        if (!isValid() || m_row < 0)
            return 1;
        // A spanning cell covers all rows of its issue, 3 for an issue on rows 4 to 6. The floor
        // of 1 keeps the extent valid should the model count no rows.
        if (Model::spansIssue(m_column))
            return std::max(m_view->issueModel()->rowCountOfIssueAt(m_row), 1);
        return 1;
    }
    QAccessibleInterface* table() const override { return parent(); }

    // --- what can be done with it: a link row opens its link, as Space does
    QStringList actionNames() const override
    {
        QStringList names;
        if (isValid() && m_row >= 0) {
            names << setFocusAction();
            // Opening is put before focusing, for tools that take the first action as the default
            // one. Spanning cells don't offer it, since they stand for the issue and not for one
            // link row.
            if (!Model::spansIssue(m_column) && m_view->canOpenLinkOfRow(m_row))
                names.prepend(pressAction());
        }
        return names;
    }
    QString localizedActionName(const QString& name) const override
    {
        if (name == pressAction())
            return i18n_t(QStringLiteral("열기"));
        return QAccessibleActionInterface::localizedActionName(name);
    }
    void doAction(const QString& name) override
    {
        if (!isValid() || m_row < 0)
            return;
        if (name == pressAction())
            m_view->openLinkOfRow(m_row);
        else if (name == setFocusAction()) {
            // Both steps are needed: state() calls a cell focused only while the view has the
            // keyboard focus and its current index is at that cell.
            m_view->setFocus(Qt::OtherFocusReason);
            m_view->setCurrentIndex(m_view->model()->index(m_row, m_column));
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The cell that stands at (row, column) of the grid: the first row's for
    // the name and description.
    int anchorRow(int row, int column) const
    {
        if (Model::spansIssue(column))
            return m_view->issueModel()->firstRowOfRow(row);
        return row;
    }

private:
    QPointer<IssueTableView> m_view;
    int m_row;
    int m_column;
};

class IssueTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit IssueTableAccessible(IssueTableView* view)
        : QAccessibleWidget(view, QAccessible::Table)
    {
    }
    // The cells are registered with Qt one by one and do not go away with the table, so they are
    // removed here.
    ~IssueTableAccessible() override { forgetCells(); }

    IssueTableView* view() const { return static_cast<IssueTableView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Children as the view numbers them in its focus and selection events:
    // the header row first, then row by row, every column.
    int childCount() const override { return (view()->rowCount() + 1) * Model::ColumnCount; }
    // The inverse of the numbering in indexOfChild: index ColumnCount + 1 is row 0, column 1, as
    // the first ColumnCount indexes are the header. Under a span cellAt returns the first row's
    // cell, so indexOfChild of the result can be smaller than the index asked for.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        const int row = index / Model::ColumnCount - 1;
        const int column = index % Model::ColumnCount;
        return row < 0 ? cell(-1, column) : cellAt(row, column);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        auto* c = dynamic_cast<const CellAccessible*>(child);
        // Anything but a cell of this very table gets -1, including a cell that belongs to another
        // view's table.
        if (!c || c->table() != this)
            return -1;
        return (c->rowIndex() + 1) * Model::ColumnCount + c->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint p = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex i = view()->indexAt(p);
        if (i.isValid())
            return cellAt(i.row(), i.column());
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex cur = view()->currentIndex();
        // Without the keyboard focus in the view no cell is reported, even though a current index
        // may remain.
        if (!view()->hasFocus() || !cur.isValid())
            return nullptr;
        return cellAt(cur.row(), cur.column());
    }

    // --- the table
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // The range is checked before the row is moved to its issue's start, so firstRowOfRow is
        // asked only about rows that exist.
        if (row < 0 || row >= view()->rowCount() || column < 0 || column >= Model::ColumnCount)
            return nullptr;
        if (Model::spansIssue(column))
            row = view()->issueModel()->firstRowOfRow(row);
        return cell(row, column);
    }
    int columnCount() const override { return Model::ColumnCount; }
    int rowCount() const override { return view()->rowCount(); }
    QString columnDescription(int column) const override
    {
        return view()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    QString rowDescription(int) const override { return QString(); }
    // Built from the current row's issue, not from the selection model. For an issue on rows 4 to
    // 6, each spanning column gives its cell at row 4 once, then rows 4, 5 and 6 give their
    // remaining cells.
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        const int row = view()->currentRow();
        if (row < 0)
            return cells;
        const int first = view()->issueModel()->firstRowOfRow(row);
        const int k = view()->issueModel()->rowCountOfIssueAt(row);
        for (int c = 0; c < Model::ColumnCount; ++c)
            if (Model::spansIssue(c))
                cells << cellAt(first, c);
        for (int r = first; r < first + k; ++r)
            for (int c = 0; c < Model::ColumnCount; ++c)
                if (!Model::spansIssue(c))
                    cells << cellAt(r, c);
        // cellAt returns null for a position out of range, and callers should not have to expect
        // null entries.
        cells.removeAll(nullptr);
        return cells;
    }
    int selectedCellCount() const override { return selectedCells().size(); }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        const int row = view()->currentRow();
        if (row < 0)
            return rows;
        const int first = view()->issueModel()->firstRowOfRow(row);
        for (int r = first; r < first + view()->issueModel()->rowCountOfIssueAt(row); ++r)
            rows << r;
        return rows;
    }
    int selectedRowCount() const override { return selectedRows().size(); }
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    // The selection is always the current issue: choosing a row makes its issue current.
    bool selectRow(int row) override
    {
        if (row < 0 || row >= view()->rowCount())
            return false;
        view()->setCurrentIndex(view()->model()->index(row, Model::NameColumn));
        return true;
    }
    // Columns cannot be selected, and a row cannot be unselected, because the selection follows
    // the current issue; false tells the caller that nothing changed.
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { forgetCells(); }

    CellAccessible* cell(int row, int column) const
    {
        // Row 2, column 3 gives 515, and the header of column 3 gives -253. Keys stay distinct
        // only while there are at most 256 columns.
        const qint64 key = qint64(row) * 256 + column; // row -1 is the header row
        // A missing key yields id 0, which Qt gives to no interface. The id is looked up again
        // rather than a pointer kept, so a cell that Qt has already dropped is made anew.
        if (const QAccessible::Id id = m_cells.value(key))
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(id))
                return static_cast<CellAccessible*>(known);
        auto* made = new CellAccessible(view(), row, column);
        // Registering hands the cell to Qt, which owns it from here; it is freed through
        // deleteAccessibleInterface and must not be deleted directly.
        m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

private:
    // Positions move with every change: cells are made again as asked for.
    void forgetCells()
    {
        // This deletes the cell objects themselves, so a cell pointer must not be kept across a
        // model change.
        for (QAccessible::Id id : qAsConst(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    // Mutable because const queries such as child and cellAt make cells on demand.
    mutable QHash<qint64, QAccessible::Id> m_cells;
};

// Defined after the table class because it calls that class's cell(), which needs the full type.
QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const
{
    if (!isValid())
        return {};
    auto* t = dynamic_cast<IssueTableAccessible*>(parent());
    return t ? QList<QAccessibleInterface*> { t->cell(-1, m_column) } : QList<QAccessibleInterface*> {};
}

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Qt passes the class name from the meta-object, so this text must change along with the class
    // or its namespace. Null leaves other classes to the other factories.
    if (className == QLatin1String("tolvane::IssueTableView"))
        if (auto* view = qobject_cast<IssueTableView*>(object))
            return new IssueTableAccessible(view);
    return nullptr;
}

} // namespace

void announceCurrentCell(IssueTableView* view, int row, int column)
{
    if (!QAccessible::isActive())
        return;
    // The cast gives null when the view has some other interface, and the function then says
    // nothing. cellAt also moves a spanning column to the issue's first row, so the indexes sent
    // below name that cell.
    auto* table = dynamic_cast<IssueTableAccessible*>(QAccessible::queryAccessibleInterface(view));
    QAccessibleInterface* cell = table ? table->cellAt(row, column) : nullptr;
    if (!cell)
        return;
    // A focus event is sent only while the view has the focus; otherwise a change of the current
    // cell in the background would pull the reader away from where the user is.
    if (view->hasFocus()) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    QAccessibleEvent active(view, QAccessible::ActiveDescendantChanged);
    active.setChild(table->indexOfChild(cell));
    QAccessible::updateAccessibility(&active);
    a11y::tellActiveDescendant(table, cell, table->indexOfChild(cell));
}

void announceSelection(IssueTableView* view)
{
    if (!QAccessible::isActive())
        return;
    // Names no single cell, since a whole issue changes at once; a listener can ask the table for
    // selectedCells.
    QAccessibleEvent selection(view, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&selection);
    a11y::tellSelectionChanged(QAccessible::queryAccessibleInterface(view));
}

void installIssueTableAccessible()
{
    // Repeated calls do nothing. Call it before any view's interface is asked for: Qt keeps the
    // interface it made first, so such a view would stay with the stock one and
    // announceCurrentCell would be silent for it.
    static bool done = false;
    if (!done) {
        QAccessible::installFactory(factory);
        done = true;
    }
}

} // namespace tolvane
