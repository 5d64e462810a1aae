/*
 * Builds the issue table from items and cell widgets and works out its row heights.
 * update_issue_table rebuilds all rows from the issue list, or from given positions in it, with
 * the last position on top and one row per link; an issue's title and description span its rows.
 * Each filled cell has a transparent item that carries the text and the issue's position, under a
 * widget that shows the text. _update_row_heights measures those widgets after each rebuild and
 * after a column is resized.
 */
#include "shell/mainwindow.h"

#include "i18n/i18n.h"
#include "shell/guard.h"
#include "view/link_opener.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tolvane {

const bool HIDE_INACTIVE = true;

namespace {
constexpr int kMinRowHeight = 28;
constexpr int kVerticalAllowance = 6;
constexpr int kColumnInset = 8;
constexpr int kLeastMeasuringWidth = 20;
constexpr int kLinkCellSpacing = 6;

// Enabled is the only flag, so the item can be neither selected nor edited.
QTableWidgetItem* hiddenItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}
} // namespace

void MainWindow::_build_issue_table()
{
    table = new QTableWidget(0, COLS.size(), this);
    table->setObjectName(QStringLiteral("table"));
    table->setHorizontalHeaderLabels(COLS);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    QHeaderView* h = table->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setMinimumSectionSize(200);
    table->setColumnWidth(0, 150);
    table->setColumnWidth(2, 120);
    h->setStretchLastSection(true);
    h->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: #f0f0f0; border: 1px solid #d0d0d0; }"));
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(table, 1);
    _update_row_heights();
    connect(h, &QHeaderView::sectionResized, this, guarded([this] { _rehint_rows_on_resize(); }));
    connect(table, &QTableWidget::itemSelectionChanged, this, guarded([this] { update_edit_button_enabled(); }));
}

QWidget* MainWindow::_make_plain_label(const QString& text, bool wrap)
{
    auto* l = new QLabel(text, table);
    l->setTextFormat(Qt::AutoText);
    l->setWordWrap(wrap);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    l->setStyleSheet(QStringLiteral("border:0; background:transparent; padding:0px;"));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    l->setMargin(0);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

QWidget* MainWindow::_make_title_label(int number, const QString& name)
{
    auto* l = static_cast<QLabel*>(_make_plain_label(QString(), false));
    l->setTextFormat(Qt::RichText);
    // The name goes in as it is: markup in a name is shown as rich text.
    l->setText(QStringLiteral("<span style=\"font-weight:700; font-size:110%\">") + QString::number(number)
               + QStringLiteral(".</span> ") + name);
    return l;
}

// The button is enabled only for an active link with some non-blank text. An active but blank link
// shows it disabled; an inactive one has it hidden while HIDE_INACTIVE is set.
QWidget* MainWindow::_make_link_cell_label(const QString& link, bool enabled)
{
    auto* cell = new QWidget(table);
    auto* lay = new QHBoxLayout(cell);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(kLinkCellSpacing);
    auto* open = new QPushButton(cell);
    open->setObjectName(QStringLiteral("open_button"));
    i18n_register(open, QStringLiteral("열기"));
    open->setMinimumWidth(40);
    open->setMaximumWidth(40);
    open->setFixedHeight(24);
    open->setEnabled(!link.trimmed().isEmpty() && enabled);
    if (HIDE_INACTIVE && !enabled)
        open->setVisible(false);
    // The link is captured by value, so the button does not depend on the issue list after this
    // call.
    connect(open, &QPushButton::clicked, this, guarded([link] { _open_path_or_url(link); }));
    lay->addWidget(open, 0);
    lay->addWidget(_make_plain_label(link, true), 1);
    return cell;
}

// Positions must lie within the issue list, since at() throws on others. An issue takes one row
// per link and at least one: issues 0, 1 and 2 with 0, 1 and 3 links give 1 + 1 + 3 = 5 rows.
// Walked backwards, issue 2 gets rows 0 to 2, issue 1 row 3 and issue 0 row 4.
void MainWindow::update_issue_table(const std::optional<std::vector<int>>& only_indices)
{
    table->setRowCount(0);
    std::vector<int> positions;
    if (only_indices) {
        positions = *only_indices;
    } else {
        positions.resize(issues.size());
        for (size_t i = 0; i < issues.size(); ++i)
            positions[i] = int(i);
    }

    // All rows at once: inserting them one by one makes the view move every
    // cell widget already placed, which grows with the square of the rows.
    int total = 0;
    for (int p : positions)
        total += std::max<int>(int(doc::issueLinks(issues.at(size_t(p))).size()), 1);
    table->setRowCount(total);

    int r = 0;
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        const int p = *it;
        const json::Value& issue = issues.at(size_t(p));
        const json::Array& links = doc::issueLinks(issue);
        const int k = std::max<int>(int(links.size()), 1);
        if (k > 1) {
            table->setSpan(r, 0, k, 1);
            table->setSpan(r, 1, k, 1);
        }
        const QString name = doc::issueName(issue);
        const QString desc = doc::issueDesc(issue);
        auto place = [this](int row, int col, const QString& text, QWidget* w) {
            QTableWidgetItem* item = hiddenItem(text);
            table->setItem(row, col, item);
            // A widget shown without a size first computes its own (a full text
            // layout per label); the view sets its geometry anyway.
            w->resize(table->columnWidth(col), kMinRowHeight);
            table->setCellWidget(row, col, w);
            // The item's own text is made transparent, or it would show through behind the label,
            // whose background is transparent.
            item->setForeground(QColor(0, 0, 0, 0));
        };
        place(r, 0, QString::number(p + 1) + QStringLiteral(". ") + name, _make_title_label(p + 1, name));
        place(r, 1, desc, _make_plain_label(desc, true));
        if (!links.empty()) {
            for (int i = 0; i < int(links.size()); ++i) {
                const json::Value& link = links[size_t(i)];
                const QString text = doc::linkText(link);
                const QString note = doc::linkNote(link);
                place(r + i, 2, text, _make_link_cell_label(text, doc::linkActive(link)));
                place(r + i, 3, note, _make_plain_label(note, true));
            }
        } else {
            // An issue without links still gets a link and a note cell; the blank text leaves its
            // button visible but disabled.
            place(r, 2, QString(), _make_link_cell_label(QString(), true));
            place(r, 3, QString(), _make_plain_label(QString(), false));
        }
        // Each item stores its issue's position, because the row number does not give it: the
        // order is reversed and an issue may cover several rows. Cells covered by a span have no
        // item and are skipped.
        for (int row = r; row < r + k; ++row)
            for (int c = 0; c < table->columnCount(); ++c)
                if (QTableWidgetItem* item = table->item(row, c))
                    item->setData(Qt::UserRole, p);
        r += k;
    }
    _update_row_heights();
    // Clearing the selection leaves the current cell in place, so both are reset before the edit
    // button is updated.
    table->clearSelection();
    table->setCurrentCell(-1, -1);
    update_edit_button_enabled();
}

// Each row becomes as high as its tallest cell needs, and at least kMinRowHeight. A column 120 px
// wide gives 120 - 8 = 112 for measuring; a visible open button takes 40 and the spacing 6, so the
// link's label is measured at 66.
void MainWindow::_update_row_heights()
{
    const int rows = table->rowCount();
    const int cols = table->columnCount();
    for (int r = 0; r < rows; ++r) {
        int h = kMinRowHeight;
        for (int c = 0; c < cols; ++c) {
            const int colWidth = table->isColumnHidden(c) ? 0 : table->columnWidth(c);
            const int w = std::max(kLeastMeasuringWidth, colWidth - kColumnInset);
            if (QWidget* cell = table->cellWidget(r, c)) {
                QList<QLabel*> labels = cell->findChildren<QLabel*>();
                if (labels.isEmpty())
                    if (auto* self = qobject_cast<QLabel*>(cell))
                        labels.append(self);
                // The open button and the spacing beside a link take their share of
                // the cell; measured at the full width, the wrapped link's right edge
                // would be cut off and its row too low.
                int labelWidth = w;
                // isHidden() tells whether the button itself was hidden; isVisible() would also be
                // false while the window is not yet shown.
                for (QPushButton* b : cell->findChildren<QPushButton*>())
                    if (!b->isHidden())
                        labelWidth = std::max(kLeastMeasuringWidth, w - b->maximumWidth() - kLinkCellSpacing);
                for (QLabel* l : labels) {
                    l->setFixedWidth(labelWidth);
                    // sizeHint() keeps a height cached from before the width was fixed.
                    const int lh = l->heightForWidth(labelWidth);
                    // A label that gives no positive height for the width is measured by its size
                    // hint. A text 40 px high asks for a row of 46.
                    h = std::max(h, (lh > 0 ? lh : l->sizeHint().height()) + kVerticalAllowance);
                }
                for (QPushButton* b : cell->findChildren<QPushButton*>())
                    h = std::max(h, b->sizeHint().height() + kVerticalAllowance);
            } else if (QTableWidgetItem* item = table->item(r, c)) {
                QTextDocument d;
                d.setDefaultFont(item->font().pointSize() > 0 ? item->font() : table->font());
                d.setPlainText(item->text());
                d.setTextWidth(w);
                h = std::max(h, int(d.size().height()) + kVerticalAllowance);
            }
        }
        table->setRowHeight(r, h);
    }
}

// The zero timer puts the measuring off until control returns to the event loop, after the header
// has finished the resize.
void MainWindow::_rehint_rows_on_resize()
{
    QTimer::singleShot(0, this, guarded([this] { _update_row_heights(); }));
}

void MainWindow::set_full_view()
{
    compact = false;
    for (int c = 0; c < COLS.size(); ++c)
        table->setColumnHidden(c, false);
    table->resizeRowsToContents();
}

// Columns 2 and 3, link and note, are hidden before the rows are fitted again.
void MainWindow::set_compact_view()
{
    compact = true;
    for (int c = 0; c < COLS.size(); ++c)
        table->setColumnHidden(c, c > 1);
    table->resizeRowsToContents();
}

} // namespace tolvane
