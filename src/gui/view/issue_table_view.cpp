#include "gui/view/issue_table_view.h"

#include "gui/i18n/i18n.h"
#include "gui/shell/caption_fit.h"
#include "gui/shell/guard.h"
#include "gui/shell/palette_styles.h"
#include "gui/view/issue_table_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

namespace tolvane {

namespace {

// Paints a cell's background and selection only: its widget shows the text.
class BackgroundDelegate : public QStyledItemDelegate {
public:
    explicit BackgroundDelegate(IssueTableView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        // Stripes by issue, not by row: an issue's link rows share its colour,
        // so where one issue ends and the next begins shows at a glance.
        // (The view paints a row's ground before the delegate, by row; here
        // the ground goes by issue.)
        opt.features &= ~QStyleOptionViewItem::Alternate;
        const QPalette& palette = m_view->palette(); // the cell's own text colour is clear
        if (m_view->issueModel()->issueIndexOfRow(index.row()) % 2 == 1)
            painter->fillRect(opt.rect, readableStripe(palette));
        if (m_view->isConflictRow(index.row())) {
            // A merge kept both versions: a tint over the issue, and a band
            // down the left of its name.
            const QColor mark = conflictMark(palette);
            QColor tint = mark;
            tint.setAlphaF(0.16f);
            painter->fillRect(opt.rect, tint);
            if (index.column() == IssueTableModel::NameColumn)
                painter->fillRect(QRect(opt.rect.left(), opt.rect.top(), 5, opt.rect.height()), mark);
        }
        opt.state &= ~QStyle::State_HasFocus;
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    }
    // The cell widget fills its cell; the default would lay the cell's text
    // out first, for every widget at every layout.
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        editor->setGeometry(m_view->cellWidgetRect(index, option.rect));
    }

private:
    IssueTableView* m_view;
};

// The cell widget a child widget of the viewport belongs to.
QWidget* cellWidgetOf(QObject* o, QWidget* viewport)
{
    auto* w = qobject_cast<QWidget*>(o);
    while (w && w->parentWidget() != viewport)
        w = w->parentWidget();
    return w;
}

} // namespace

const QStringList IssueTableView::COLS = [] {
    QStringList headers;
    for (int c = 0; c < IssueTableModel::ColumnCount; ++c)
        headers << QString::fromUtf8(schema::specOfColumn(c)->header);
    return headers;
}();

IssueTableView::IssueTableView(const ProjectDocument* document, QWidget* parent)
    : QTableView(parent)
    , m_model(new IssueTableModel(document, this))
{
    installIssueTableAccessible(); // before anything asks for the table's interface
    // After the model, which connected first and has the new rows already.
    connect(
        document, &ProjectDocument::changed, this, guarded([this](const DocumentChange& c) { documentChanged(c); }));
    // Saved, or another document: no merge's conflicts are open any more.
    connect(document, &ProjectDocument::saved, this, [this] { markConflicts({}); });
    connect(document, &ProjectDocument::replaced, this, [this] { markConflicts({}); });
    // A reload or a merge changes many issues in a row: the rows in view get
    // their widgets once, at the end, not once per issue (each round left the
    // widgets it replaced to be deleted later, piling up to thousands).
    connect(document, &ProjectDocument::aboutToReplaceIssues, this, [this] { m_replacing = true; });
    connect(document, &ProjectDocument::issuesReplaced, this, guarded([this] {
        m_replacing = false;
        documentChanged(DocumentChange { DocumentChange::Kind::Reset, -1 });
    }));
    setModel(m_model);
    setItemDelegate(new BackgroundDelegate(this));
    // The current issue is shown by its rows; the headers stay as they are.
    horizontalHeader()->setHighlightSections(false);
    // Tab moves on to the next control, as everywhere else in the window;
    // the arrow keys move within the table.
    setTabKeyNavigation(false);
    // By pixels: scrolled by rows, an issue taller than the view showed only
    // its first screen, and the rest of its text could not be reached.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_probeButton = new QPushButton(this);
    m_probeButton->setObjectName(QStringLiteral("open_button_probe"));
    m_probeButton->hide();

    // While rows come or go the view moves and hides widgets itself; the
    // flag holds off re-entry until the model is whole again.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { m_modelChanging = true; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_modelChanging = false; });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { m_modelChanging = false; });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { m_modelChanging = false; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_rebuilt = true;
        clearSpans();
        m_spanned.clear();
        m_widgetRows.clear();
        m_measuredGen.assign(size_t(m_model->rowCount()), 0);
        scheduleRemeasure();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        m_measuredGen.insert(m_measuredGen.begin() + first, size_t(last - first + 1), 0);
        scheduleRemeasure();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        m_measuredGen.erase(m_measuredGen.begin() + first, m_measuredGen.begin() + last + 1);
        scheduleRemeasure();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
        const int end = std::min(br.row() + 1, int(m_measuredGen.size()));
        if (tl.row() < end)
            std::fill(m_measuredGen.begin() + tl.row(), m_measuredGen.begin() + end, 0);
        // Only rows that have widgets need new ones; the others get theirs in view.
        for (const QPersistentModelIndex& i : m_widgetRows)
            if (i.isValid() && i.row() >= tl.row() && i.row() < end)
                removeRowWidgets(i.row());
        scheduleRemeasure();
    });
    connect(m_model, &IssueTableModel::issueRowsInserted, this, &IssueTableView::spanIssue);
    // A title's marks are words of the language.
    i18nRelabel(this, [this] { relabelTitles(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        ++m_gen;
        scheduleRemeasure();
    });
}

IssueTableView::~IssueTableView() = default;

void IssueTableView::markConflicts(const Document& records)
{
    m_conflicts = records;
    viewport()->update();
}

bool IssueTableView::isConflictRow(int row) const
{
    if (m_conflicts.empty())
        return false;
    const json::Value* issue = m_model->issueAtRow(row);
    return issue && std::find(m_conflicts.begin(), m_conflicts.end(), *issue) != m_conflicts.end();
}

void IssueTableView::documentChanged(const DocumentChange& change)
{
    if (m_replacing)
        return;
    if (m_rebuilt)
        scrollToTop(); // a new list (an opened document, all issues after a search) starts at its top
    else if (change.kind == DocumentChange::Kind::Inserted && change.position == m_model->positionOfRow(0))
        scrollToTop(); // a new issue stands first
    m_rebuilt = false;
    prepareViewport();
    clearCurrent();
}

void IssueTableView::showIssues(const std::optional<std::vector<int>>& only)
{
    m_model->showMatches(only);
    // A new list (a search result, every issue again) starts at its top.
    scrollToTop();
    m_rebuilt = false;
    prepareViewport();
    clearCurrent();
}

void IssueTableView::relistKeepingCurrent(const std::function<void()>& relist)
{
    // The document is the same, so the current issue is the same position;
    // it stays current and in view while the list shows it.
    const int row = currentRow();
    const int current = row >= 0 ? m_model->positionOfRow(row) : -1;
    relist();
    scrollToTop();
    m_rebuilt = false;
    prepareViewport();
    clearCurrent();
    if (current >= 0)
        makeIssueCurrent(current);
}

void IssueTableView::setSortOrder(SortOrder order)
{
    if (order != m_model->sortOrder())
        relistKeepingCurrent([&] { m_model->setSortOrder(order); });
}

void IssueTableView::setFilter(const ListingFilter& filter)
{
    if (filter != m_model->filter())
        relistKeepingCurrent([&] { m_model->setFilter(filter); });
}

void IssueTableView::clearCurrent()
{
    clearSelection();
    setCurrentCell(-1, -1);
    emit issueSelectionChanged();
}

void IssueTableView::spanIssue(int firstRow, int count)
{
    const int now = rowSpan(firstRow, IssueTableModel::NameColumn);
    if (count <= 1 || now == count)
        return;
    for (int c = 0; c < IssueTableModel::ColumnCount; ++c)
        if (IssueTableModel::spansIssue(c))
            setSpan(firstRow, c, count, 1);
    if (now == 1)
        m_spanned.emplace_back(m_model->index(firstRow, IssueTableModel::NameColumn));
}

void IssueTableView::spanIssueOfRow(int row)
{
    const int first = m_model->firstRowOfRow(row);
    if (first >= 0)
        spanIssue(first, m_model->rowCountOfIssueAt(first));
}

void IssueTableView::keepSpansWithin(int first, int last)
{
    std::vector<QPersistentModelIndex> kept;
    kept.reserve(m_spanned.size());
    for (const QPersistentModelIndex& i : m_spanned) {
        if (!i.isValid())
            continue; // went with its rows, and the view dropped its span
        const int r = i.row();
        if (r < first || r > last) {
            for (int c = 0; c < IssueTableModel::ColumnCount; ++c)
                if (IssueTableModel::spansIssue(c))
                    setSpan(r, c, 1, 1);
            continue;
        }
        kept.push_back(i);
    }
    m_spanned = std::move(kept);
    for (int r = first; r <= last && r < rowCount();) {
        const int k = m_model->rowCountOfIssueAt(r);
        spanIssue(r, k);
        r += std::max(k, 1);
    }
}

void IssueTableView::scheduleRemeasure()
{
    if (m_pending)
        return;
    m_pending = true;
    // Runs before a paint requested after it (Qt posts those at a lower
    // priority), not before one already queued: what changes the rows in view
    // prepares them at once.
    QTimer::singleShot(0, this, guarded([this] {
        if (m_pending)
            prepareViewport();
    }));
}

void IssueTableView::remeasure()
{
    ++m_gen;
    prepareViewport();
}

void IssueTableView::measureAllRows()
{
    for (int r = 0; r < rowCount(); ++r)
        measureRow(r);
}

int IssueTableView::openButtonWidth() const
{
    // Wider than its set width when the caption needs it (a large font, a long translation).
    refreshButtonHints();
    return std::max({ kOpenButtonWidth, m_buttonMinimum.width(), m_buttonCaptionWidth });
}

void IssueTableView::setOpenButtonMinimumSize(const QSize& size)
{
    m_buttonMinimum = size;
    m_probeButton->setMinimumSize(size);
    ++m_gen;
    for (const QPersistentModelIndex& i : m_widgetRows)
        if (QWidget* cell = indexWidget(i))
            for (QPushButton* b : cell->findChildren<QPushButton*>())
                b->setMinimumSize(size);
    scheduleRemeasure();
}

void IssueTableView::refreshButtonHints() const
{
    const QString caption = i18n_t(QStringLiteral("열기"));
    const QString key = font().key() + QLatin1Char('|') + caption;
    if (key == m_buttonHintKey)
        return;
    m_probeButton->setFont(font());
    m_probeButton->setText(caption);
    m_buttonHintHeight = m_probeButton->sizeHint().height();
    m_buttonCaptionWidth = captionWidth(m_probeButton, caption);
    m_buttonHintKey = key;
}

int IssueTableView::buttonRowHeight()
{
    // The open button's own size hint counts, hidden buttons included.
    refreshButtonHints();
    return m_buttonHintHeight + kVerticalAllowance;
}

int IssueTableView::labelWidth(int row, int column) const
{
    const int colWidth = isColumnHidden(column) ? 0 : columnWidth(column);
    int w = std::max(kLeastMeasuringWidth, colWidth - kColumnInset);
    if (column == IssueTableModel::LinkColumn && !(HIDE_INACTIVE && !m_model->linkActiveOfRow(row)))
        w = std::max(kLeastMeasuringWidth, w - openButtonWidth() - kLinkCellSpacing);
    return w;
}

void IssueTableView::setRowHeightQuietly(int row, int h)
{
    if (rowHeight(row) != h)
        verticalHeader()->resizeSection(row, h);
}

void IssueTableView::measureRow(int row)
{
    if (row < 0 || row >= int(m_measuredGen.size()) || m_measuredGen[size_t(row)] == m_gen)
        return;
    // Without the link and note columns (compact view) a link row below an
    // issue's first shows nothing of its own: the issue takes the height its
    // name and description need, not a least row height per link.
    if (isColumnHidden(IssueTableModel::LinkColumn) && isColumnHidden(IssueTableModel::NoteColumn)
        && !m_model->isFirstRow(row)) {
        setRowHeightQuietly(row, 0);
        m_measuredGen[size_t(row)] = m_gen;
        return;
    }
    int h = kMinRowHeight;
    for (int c = 0; c < IssueTableModel::ColumnCount; ++c) {
        // A hidden column shows nothing, so it asks for no height.
        if (isColumnHidden(c) || !m_model->hasCell(row, c))
            continue;
        h = std::max(h, cellNeeds(row, c));
    }
    setRowHeightQuietly(row, h);
    m_measuredGen[size_t(row)] = m_gen;
}

int IssueTableView::cellNeeds(int row, int column)
{
    const bool first = m_model->isFirstRow(row);
    const int w = labelWidth(row, column);
    int th = 0;
    switch (column) {
    case IssueTableModel::NameColumn:
        if (first)
            th = m_measurer.height(CellMeasurer::Kind::Title,
                titleMarkup(m_model->positionOfRow(row) + 1, m_model->nameOfRow(row), marksOfRow(row)), w);
        break;
    case IssueTableModel::LinkColumn:
        th = m_measurer.height(CellMeasurer::Kind::Link, m_model->linkTextOfRow(row), w);
        return std::max(th + kVerticalAllowance, buttonRowHeight());
    default:
        // A plain label of its field's text; a link's column in the row of an
        // issue without links holds an empty label that does not wrap.
        if (IssueTableModel::spansIssue(column)) {
            if (first)
                th = m_measurer.height(CellMeasurer::Kind::Plain, m_model->fieldTextOfRow(row, column), w);
        } else if (m_model->linkOfRow(row) >= 0) {
            th = m_measurer.height(CellMeasurer::Kind::Plain, m_model->fieldTextOfRow(row, column), w);
        } else {
            th = m_measurer.height(CellMeasurer::Kind::PlainNoWrap, QString(), w);
        }
        break;
    }
    return th + kVerticalAllowance;
}

QRect IssueTableView::cellWidgetRect(const QModelIndex& index, const QRect& cell)
{
    // A cell taller than the view keeps its text where it can be seen: its
    // widget takes the height the text needs, centred in the part of the
    // cell in view and never outside the cell. Otherwise a short name beside
    // a long description sat in the middle of a row several screens high,
    // and the top of the issue showed neither its number nor its name.
    const int visible = viewport()->height();
    if (cell.height() <= visible || !index.isValid())
        return cell;
    const int need = std::max(kMinRowHeight, cellNeeds(index.row(), index.column()));
    if (need >= visible)
        return cell; // a text taller than the view scrolls with its cell
    const int top = std::max(cell.top(), 0);
    const int bottom = std::min(cell.top() + cell.height(), visible);
    const int y = std::clamp((top + bottom - need) / 2, cell.top(), cell.top() + cell.height() - need);
    return QRect(cell.x(), y, cell.width(), need);
}

void IssueTableView::placeTallCellWidgets()
{
    const int visible = viewport()->height();
    for (const QPersistentModelIndex& anchor : m_widgetRows) {
        const int row = anchor.row();
        if (row < 0)
            continue;
        for (int c = 0; c < IssueTableModel::ColumnCount; ++c) {
            QWidget* w = indexWidget(m_model->index(row, c));
            if (!w || isColumnHidden(c))
                continue;
            // The cell's rectangle from the sections, as visualRect gives it
            // without running a pending layout.
            int height = 0;
            for (int r = row; r < row + rowSpan(row, c); ++r)
                height += rowHeight(r);
            if (height <= visible && w->height() == height)
                continue;
            const QRect cell(columnViewportPosition(c), rowViewportPosition(row), columnWidth(c), height);
            w->setGeometry(cellWidgetRect(m_model->index(row, c), cell));
        }
    }
}

void IssueTableView::prepareViewport()
{
    if (m_preparing || m_modelChanging) {
        // Asked again from inside a run (a focus move that scrolled) or while
        // the model changes: run once more when this is over.
        m_pending = false;
        scheduleRemeasure();
        return;
    }
    m_pending = false;
    m_preparing = true;
    struct Done {
        IssueTableView* v;
        ~Done() { v->m_preparing = false; }
    } done { this };

    m_measurer.setFont(font());
    const int rows = rowCount();
    int first = 0;
    int last = rows - 1;

    // Positions of sections are recomputed once at the end, not per resize.
    QHeaderView* vh = verticalHeader();
    const bool headerUpdates = vh->updatesEnabled();
    vh->setUpdatesEnabled(false);
    // At the end of the range the last row stays at the bottom while the
    // rows in view grow (scrolled by rows, the view kept it so itself).
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() > 0 && bar->value() == bar->maximum();
    if (rows <= kEagerRows) {
        measureAllRows();
        vh->setUpdatesEnabled(headerUpdates);
    } else {
        const int height = viewport()->height();
        // The last page decides how far the scroll bar reaches, and at the end
        // of the range which rows are in view.
        int y = 0;
        for (int r = rows - 1; r >= 0 && y < height; --r) {
            measureRow(r);
            y += rowHeight(r);
        }
        first = rows;
        last = -1;
        // Measuring moves rows (at the end of the range the view keeps the
        // last row at the bottom): measure what is in view until nothing new
        // comes into view.
        for (int pass = 0; pass < 3; ++pass) {
            vh->setUpdatesEnabled(headerUpdates);
            updateGeometries();
            if (atEnd)
                bar->setValue(bar->maximum());
            vh->setUpdatesEnabled(false);
            int top = rowAt(0);
            if (top < 0)
                top = verticalScrollBar()->value() > 0 ? rows - 1 : 0;
            const int from = m_model->firstRowOfRow(top);
            // Rows that grow as they are measured above what was in view
            // already would push it down: the scroll position follows, so
            // what the user was looking at stays put.
            int anchor = top;
            for (int r = top, yy = rowViewportPosition(top); r < rows && yy < height; yy += rowHeight(r), ++r)
                if (m_measuredGen[size_t(r)] == m_gen) {
                    anchor = r;
                    break;
                }
            const int anchorBefore = rowViewportPosition(anchor);
            int to = top;
            bool measured = false;
            auto measure = [&](int r) {
                measured |= m_measuredGen[size_t(r)] != m_gen;
                measureRow(r);
            };
            for (int r = from; r < top; ++r)
                measure(r);
            y = rowViewportPosition(top);
            for (int r = top; r < rows && y < height; ++r) {
                measure(r);
                y += rowHeight(r);
                to = r;
            }
            to = m_model->firstRowOfRow(to) + m_model->rowCountOfIssueAt(to) - 1;
            for (int r = from; r <= to; ++r)
                measure(r);
            const int shift = rowViewportPosition(anchor) - anchorBefore;
            if (shift != 0 && !atEnd) {
                vh->setUpdatesEnabled(headerUpdates);
                bar->setValue(bar->value() + shift);
                vh->setUpdatesEnabled(false);
                measured = true; // other rows may be in view now
            }
            first = std::min(first, from);
            last = std::max(last, to);
            if (!measured)
                break;
        }
        vh->setUpdatesEnabled(headerUpdates);
    }

    // Spans, then widgets: only the rows in the window keep theirs.
    keepSpansWithin(first, std::min(last, rows - 1));
    std::vector<QPersistentModelIndex> kept;
    kept.reserve(m_widgetRows.size());
    for (const QPersistentModelIndex& i : m_widgetRows) {
        if (!i.isValid() || !indexWidget(i))
            continue; // removed with its row, or its widgets were dropped
        const int r = i.row();
        if (r < first || r > last) {
            removeRowWidgets(r);
            continue;
        }
        kept.push_back(i);
    }
    m_widgetRows = std::move(kept);
    for (int r = first; r <= last && r < rows; ++r)
        createRowWidgets(r);
    // Widths may have changed since the widgets were made.
    for (const QPersistentModelIndex& i : m_widgetRows) {
        const int r = i.row();
        for (int c = 0; c < IssueTableModel::ColumnCount; ++c)
            if (QWidget* w = indexWidget(m_model->index(r, c))) {
                const int lw = labelWidth(r, c);
                if (auto* l = qobject_cast<QLabel*>(w))
                    l->setFixedWidth(lw);
                else if (auto* l2 = w->findChild<QLabel*>())
                    l2->setFixedWidth(lw);
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    b->setMaximumWidth(openButtonWidth());
            }
    }
    updateGeometries();
    if (atEnd)
        bar->setValue(bar->maximum());
    updateEditorGeometries();
    viewport()->update();
}

void IssueTableView::watchTree(QWidget* w)
{
    if (!qobject_cast<QPushButton*>(w))
        w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>())
        if (!qobject_cast<QPushButton*>(child))
            child->installEventFilter(this);
}

void IssueTableView::createRowWidgets(int row)
{
    const QModelIndex anchor = m_model->index(row, IssueTableModel::LinkColumn);
    if (!anchor.isValid() || indexWidget(anchor))
        return;
    auto place = [this, row](int column, QWidget* w) {
        const QModelIndex index = m_model->index(row, column);
        const int lw = labelWidth(row, column);
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setFixedWidth(lw);
        else if (auto* l2 = w->findChild<QLabel*>())
            l2->setFixedWidth(lw);
        if (!m_buttonMinimum.isEmpty())
            for (QPushButton* b : w->findChildren<QPushButton*>())
                b->setMinimumSize(m_buttonMinimum);
        for (QPushButton* b : w->findChildren<QPushButton*>())
            b->setMaximumWidth(openButtonWidth());
        // A widget shown without a size first computes its own (a full text
        // layout); the view sets its geometry anyway.
        // Computed here: visualRect would lay out every widget already placed.
        int height = 0;
        for (int r = row; r < row + rowSpan(row, column); ++r)
            height += rowHeight(r);
        w->resize(columnWidth(column), std::max(height, kMinRowHeight));
        watchTree(w);
        setIndexWidget(index, w);
    };
    const int position = m_model->positionOfRow(row);
    QWidget* vp = viewport();
    auto open = [this](const QString& link) {
        if (m_open)
            m_open(link);
    };
    const bool first = m_model->isFirstRow(row);
    const bool hasLink = m_model->linkOfRow(row) >= 0;
    for (int c = 0; c < IssueTableModel::ColumnCount; ++c) {
        const bool ofIssue = IssueTableModel::spansIssue(c);
        if (ofIssue && !first)
            continue;
        if (c == IssueTableModel::NameColumn)
            place(c, makeTitleLabel(position + 1, m_model->nameOfRow(row), vp, marksOfRow(row)));
        else if (c == IssueTableModel::LinkColumn)
            place(c, makeLinkCell(m_model->linkTextOfRow(row), m_model->linkActiveOfRow(row), vp, open));
        else // a plain label of its field's text; empty and unwrapped in the row of an issue without links
            place(c, makePlainLabel(m_model->fieldTextOfRow(row, c), ofIssue || hasLink, vp));
    }
    m_widgetRows.emplace_back(anchor);
    if (!m_marked.empty())
        markRow(row);
    if (inCurrentIssue(row))
        applyHighlight(row, true);
}

TitleMarks IssueTableView::marksOfRow(int row) const
{
    const json::Value* issue = m_model->issueAtRow(row);
    return issue ? titleMarksOf(*issue, QDate::currentDate()) : TitleMarks();
}

void IssueTableView::relabelTitles()
{
    // Only the titles say words; the rows keep their other widgets, and are
    // measured again as after a change of their data.
    std::fill(m_measuredGen.begin(), m_measuredGen.end(), 0);
    for (const QPersistentModelIndex& i : m_widgetRows) {
        if (!i.isValid())
            continue;
        const int row = i.row();
        auto* title = qobject_cast<QLabel*>(indexWidget(m_model->index(row, IssueTableModel::NameColumn)));
        if (!title)
            continue;
        const TitleMarks marks = marksOfRow(row);
        if (!marks.any())
            continue;
        title->setText(titleMarkup(m_model->positionOfRow(row) + 1, m_model->nameOfRow(row), marks));
        if (!m_marked.empty())
            markRow(row);
    }
    scheduleRemeasure();
}

void IssueTableView::markRow(int row)
{
    static const std::vector<QString> none;
    for (int c = 0; c < IssueTableModel::ColumnCount; ++c) {
        QWidget* w = indexWidget(m_model->index(row, c));
        const schema::FieldSpec* field = schema::specOfColumn(c);
        if (!w || !field)
            continue;
        const bool read = field->searched && (field->level == schema::Level::Issue || m_markLinks);
        const std::vector<QString>& words = read ? m_marked : none;
        if (c == IssueTableModel::NameColumn)
            markCell(w, m_model->nameOfRow(row), words, m_model->positionOfRow(row) + 1);
        else
            markCell(w, m_model->fieldTextOfRow(row, c), words);
    }
}

void IssueTableView::setMarkedWords(std::vector<QString> words, bool inLinks)
{
    if (words == m_marked && inLinks == m_markLinks)
        return;
    m_marked = std::move(words);
    m_markLinks = inLinks;
    for (const QPersistentModelIndex& i : m_widgetRows)
        if (i.isValid())
            markRow(i.row());
}

void IssueTableView::removeRowWidgets(int row)
{
    for (int c = 0; c < IssueTableModel::ColumnCount; ++c) {
        const QModelIndex index = m_model->index(row, c);
        if (QWidget* w = indexWidget(index)) {
            // Hiding a widget that has the focus would pass the focus on as a
            // Tab does, moving the current cell; the view takes it instead.
            if (w->isAncestorOf(QApplication::focusWidget()) || w->hasFocus())
                takeFocusFromCells();
            // The view deletes it later; hidden now, it is never drawn again.
            w->hide();
            setIndexWidget(index, nullptr);
        }
    }
}

QString IssueTableView::cellText(int row, int column) const
{
    return m_model->index(row, column).data(Qt::DisplayRole).toString();
}

QVariant IssueTableView::cellData(int row, int column, int role) const
{
    return m_model->index(row, column).data(role);
}

QWidget* IssueTableView::cellWidget(int row, int column) const
{
    return indexWidget(m_model->index(row, column));
}

void IssueTableView::setCurrentCell(int row, int column)
{
    setCurrentIndex(m_model->index(row, column));
}

bool IssueTableView::makeIssueCurrent(int position)
{
    const int row = m_model->firstRowOfPosition(position);
    if (row < 0)
        return false;
    const QModelIndex index = m_model->index(row, IssueTableModel::NameColumn);
    makeCurrent(index);
    scrollIssueIntoView(index);
    return true;
}

void IssueTableView::scrollIssueIntoView(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const int first = m_model->firstRowOfRow(index.row());
    const int k = m_model->rowCountOfIssueAt(index.row());
    if (first < 0)
        return;
    // The issue's own heights and span first; measuring what comes into view
    // can move it again, so it is brought into view once more after that.
    for (int r = first; r < first + k; ++r)
        measureRow(r);
    spanIssue(first, k);
    const QModelIndex top = m_model->index(first, IssueTableModel::NameColumn);
    scrollTo(top, EnsureVisible);
    prepareViewport();
    scrollTo(top, EnsureVisible);
}

void IssueTableView::scrollIssueToTop(int position)
{
    const int first = m_model->firstRowOfPosition(position);
    if (first < 0)
        return;
    const QModelIndex top = m_model->index(first, IssueTableModel::NameColumn);
    for (int r = first; r < first + m_model->rowCountOfIssueAt(first); ++r)
        measureRow(r);
    scrollTo(top, PositionAtTop);
    prepareViewport(); // what comes into view is measured, which can move the rows above
    scrollTo(top, PositionAtTop);
}

int IssueTableView::currentRow() const
{
    return currentIndex().row();
}

void IssueTableView::takeFocusFromCells()
{
    // A label with the focus would hand it on as a Tab does once hidden,
    // moving the current cell and scrolling while rows are taken out.
    if (QWidget* f = window()->focusWidget(); f && viewport()->isAncestorOf(f))
        setFocus(Qt::OtherFocusReason);
}

void IssueTableView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    takeFocusFromCells();
    m_modelChanging = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void IssueTableView::reset()
{
    takeFocusFromCells();
    m_modelChanging = true;
    QTableView::reset();
    m_modelChanging = false;
}

void IssueTableView::resizeEvent(QResizeEvent* e)
{
    // The current issue stays in view when the table gets shorter (the
    // entry form opening above it), if it was in view before.
    bool keep = false;
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && e->oldSize().isValid()) {
        const int oldHeight = viewport()->height() - (e->size().height() - e->oldSize().height());
        const QRect r = visualRect(m_model->index(m_model->firstRowOfRow(cur.row()), IssueTableModel::NameColumn));
        keep = r.isValid() && r.top() < oldHeight && r.bottom() >= 0;
    }
    QTableView::resizeEvent(e);
    // The rows that came into view get their heights and widgets now: the
    // resize comes from a layout run, and an update already queued behind it
    // would paint them blank before a deferred run (the window in the
    // background when its bar closes, the entry form closing after a delete
    // whose button kept the window's focus).
    if (!m_modelChanging)
        prepareViewport();
    else
        scheduleRemeasure();
    if (keep)
        scrollIssueIntoView(cur);
}

void IssueTableView::updateGeometries()
{
    QTableView::updateGeometries();
    // A step of about two lines of text: the view's own, a share of the
    // whole height by the number of rows, is a pixel or two at 100,000 rows.
    verticalScrollBar()->setSingleStep(std::max(kMinRowHeight, 2 * fontMetrics().lineSpacing()));
}

void IssueTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The rows that came into view get their heights and widgets before they
    // are painted.
    if (dy != 0 && !m_modelChanging) {
        prepareViewport();
        // Scrolling moves the widgets with their cells; the texts of cells
        // taller than the view stay in the part in view.
        placeTallCellWidgets();
    } else if (dy != 0) {
        scheduleRemeasure();
    }
}

bool IssueTableView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (QWidget* cell = cellWidgetOf(watched, viewport())) {
            // A new selection replaces the one in another label.
            auto* label = qobject_cast<QLabel*>(watched);
            if (m_selectingLabel && m_selectingLabel != label)
                m_selectingLabel->setSelection(0, 0);
            m_selectingLabel = label;
            // The labels take no focus: the keys go to the table, and with it
            // the focus of a screen reader, to the cell made current next.
            setFocus(Qt::MouseFocusReason);
            makeCurrent(indexAt(cell->geometry().center()));
            if (event->type() == QEvent::MouseButtonDblClick) {
                // One handler for a double click, on a cell's widget or
                // beside it; the label does not select a word.
                auto* click = static_cast<QMouseEvent*>(event);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
                const QPointF global = click->globalPosition();
#else
                const QPointF global = click->screenPos();
#endif
                QMouseEvent onViewport(QEvent::MouseButtonDblClick, viewport()->mapFromGlobal(global.toPoint()), global,
                    click->button(), click->buttons(), click->modifiers());
                mouseDoubleClickEvent(&onViewport);
                return true;
            }
        }
        return false;
    case QEvent::FocusIn:
        // The view would make a cell current whenever its widget got the
        // focus; only a click or the keys in the table pick the issue.
        return false;
    default:
        return QTableView::eventFilter(watched, event);
    }
}

void IssueTableView::keyPressEvent(QKeyEvent* e)
{
    const QModelIndex cur = currentIndex();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e == QKeySequence::Copy) {
        // What the mouse selected in a label, else the current cell's text.
        const QString selected = selectedLabelText();
        if (!selected.isEmpty()) {
            QApplication::clipboard()->setText(selected);
            return;
        }
        QTableView::keyPressEvent(e);
        return;
    }
    const bool onLink = cur.isValid() && !IssueTableModel::spansIssue(cur.column());
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On a link or its note, Return opens that link as Space does; on
        // the issue's name or description it edits the issue.
        if (cur.isValid() && mods == Qt::NoModifier) {
            if (!onLink || !openLinkOfRow(cur.row()))
                emit editRequested();
            return;
        }
        break;
    case Qt::Key_Space:
        // The open button of the current row, which Tab does not visit.
        if (cur.isValid() && mods == Qt::NoModifier) {
            openLinkOfRow(cur.row());
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab leaves the table like Tab; the view would move between cells.
        focusNextPrevChild(e->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(e);
}

void IssueTableView::focusInEvent(QFocusEvent* e)
{
    QTableView::focusInEvent(e);
    // Reached with the keyboard, the table offers the issue at its top, so
    // the arrows and a screen reader start from what is in view.
    const auto reason = e->reason();
    if (!currentIndex().isValid() && rowCount() > 0
        && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)) {
        const int top = std::max(rowAt(0), 0);
        makeCurrent(m_model->index(m_model->firstRowOfRow(top), IssueTableModel::NameColumn));
    }
    // Back in the table, a screen reader reads the current cell, not the table
    // alone: told after the toolkit's own focus event for the table, which
    // follows this handler and would otherwise be the last word.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus() && currentIndex().isValid())
                announceCurrentCell(this, currentIndex().row(), currentIndex().column());
        },
        Qt::QueuedConnection);
}

bool IssueTableView::canOpenLinkOfRow(int row) const
{
    if (row < 0 || row >= rowCount() || m_model->linkOfRow(row) < 0)
        return false;
    return m_model->linkActiveOfRow(row) && !m_model->linkTextOfRow(row).trimmed().isEmpty();
}

bool IssueTableView::openLinkOfRow(int row)
{
    // What the row's open button does, also for a row whose widgets are not made.
    if (!canOpenLinkOfRow(row))
        return false;
    if (m_open)
        m_open(m_model->linkTextOfRow(row));
    return true;
}

QString IssueTableView::selectedLabelText() const
{
    if (m_selectingLabel && m_selectingLabel->hasSelectedText()) {
        if (auto* cell = qobject_cast<CellLabel*>(m_selectingLabel.data()))
            return cell->copyableSelection();
        return m_selectingLabel->selectedText();
    }
    return QString();
}

void IssueTableView::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    if (indexAt(e->pos()).isValid())
        emit editRequested();
}

QModelIndex IssueTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex cur = currentIndex();
    const int rows = rowCount();
    if (rows == 0)
        return QModelIndex();
    const int column = cur.isValid() ? cur.column() : 0;
    switch (action) {
    case MoveUp: {
        if (!cur.isValid())
            return m_model->index(0, column);
        // In the link and note columns, from link to link (the issues' rows
        // follow each other); in the others from issue to issue.
        if (!IssueTableModel::spansIssue(column))
            return m_model->index(std::max(cur.row() - 1, 0), column);
        const int first = m_model->firstRowOfRow(cur.row());
        if (first <= 0)
            return m_model->index(first, column);
        return m_model->index(m_model->firstRowOfRow(first - 1), column);
    }
    case MoveDown: {
        if (!cur.isValid())
            return m_model->index(0, column);
        if (!IssueTableModel::spansIssue(column))
            return m_model->index(std::min(cur.row() + 1, rows - 1), column);
        const int next = m_model->firstRowOfRow(cur.row()) + m_model->rowCountOfIssueAt(cur.row());
        return next < rows ? m_model->index(next, column) : cur;
    }
    case MoveLeft:
    case MoveRight: {
        // Across the row; an issue's name and description stand in its first row.
        if (!cur.isValid())
            return m_model->index(0, column);
        const int step = action == MoveLeft ? -1 : 1;
        for (int c = column + step; c >= 0 && c < IssueTableModel::ColumnCount; c += step)
            if (!isColumnHidden(c))
                return m_model->index(
                    IssueTableModel::spansIssue(c) ? m_model->firstRowOfRow(cur.row()) : cur.row(), c);
        return cur;
    }
    case MoveHome:
        return m_model->index(0, column);
    case MoveEnd:
        return m_model->index(m_model->firstRowOfRow(rows - 1), column);
    default:
        return QTableView::moveCursor(action, modifiers);
    }
}

QItemSelectionModel::SelectionFlags IssueTableView::selectionCommand(const QModelIndex&, const QEvent*) const
{
    // The selection is always the current issue's rows (see currentChanged).
    return QItemSelectionModel::NoUpdate;
}

void IssueTableView::makeCurrent(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (index != currentIndex())
        setCurrentIndex(index);
    else if (!selectionModel()->hasSelection())
        selectIssueOf(index);
}

void IssueTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The view scrolls the new current cell into view by its span.
    if (current.isValid() && !m_modelChanging)
        spanIssueOfRow(current.row());
    // Past QTableView's, which tells a screen reader of the focus by a child
    // number of its own table interface, not of this table's (see below).
    QAbstractItemView::currentChanged(current, previous);
    selectIssueOf(current);
    if (current.isValid())
        announceCurrentCell(this, current.row(), current.column());
}

void IssueTableView::selectIssueOf(const QModelIndex& current)
{
    if (!selectionModel())
        return;
    if (!current.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    const int first = m_model->firstRowOfRow(current.row());
    const int k = m_model->rowCountOfIssueAt(current.row());
    if (first < 0 || k <= 0)
        return;
    const QItemSelection issue(
        m_model->index(first, 0), m_model->index(first + k - 1, IssueTableModel::ColumnCount - 1));
    selectionModel()->select(issue, QItemSelectionModel::ClearAndSelect);
}

void IssueTableView::applyHighlight(int row, bool on)
{
    QPalette pal;
    if (on) {
        // In every colour group, so the text matches the highlight behind it
        // also while the window is inactive.
        pal = palette();
        for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            const QColor text = pal.color(group, QPalette::HighlightedText);
            pal.setColor(group, QPalette::WindowText, text);
            pal.setColor(group, QPalette::Text, text);
        }
    }
    for (int c = 0; c < IssueTableModel::ColumnCount; ++c) {
        QWidget* w = indexWidget(m_model->index(row, c));
        if (!w)
            continue;
        QList<QLabel*> labels = w->findChildren<QLabel*>();
        if (auto* l = qobject_cast<QLabel*>(w))
            labels.append(l);
        for (QLabel* l : labels)
            l->setPalette(on ? pal : QPalette());
    }
}

void IssueTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected); // QTableView's numbers its cells as above
    announceSelection(this);
    refreshHighlights();
    emit issueSelectionChanged();
}

bool IssueTableView::inCurrentIssue(int row) const
{
    if (!selectionModel() || row < 0 || row >= rowCount())
        return false;
    // The selection is always one issue's rows; rows that moved (an issue
    // inserted above) are where the selection model says they are now.
    return selectionModel()->isSelected(m_model->index(row, IssueTableModel::LinkColumn));
}

void IssueTableView::refreshHighlights()
{
    for (const QPersistentModelIndex& i : m_widgetRows)
        if (i.isValid())
            applyHighlight(i.row(), inCurrentIssue(i.row()));
}

} // namespace tolvane
