/*
 * Maps the issues of a document onto table rows, one row per link and at least one per issue. The
 * listing supplies an order of document positions, showOrder() stores it as entries, and
 * rebuildIndex() derives from each entry's row count the maps the lookups read. A document change
 * arrives in documentChanged(), which either moves just the rows of the changed issue or resets
 * the model to a new order. A new search result, sort order or filter takes the reset path through
 * relist(). The kept vectors describe one and the same order, so an edit to the positions or row
 * counts has to be followed by rebuildIndex() before the model signals its end to the views.
 */
#include "gui/view/issue_table_model.h"

#include <QColor>
#include <algorithm>

namespace tolvane {

// The model starts without rows: they come with the first show call, sort, filter or document
// change. Connecting here, during construction, puts the model's slot ahead of those of objects
// that connect later. IssueTableView relies on that order and finds the new rows in place when its
// own handler runs.
IssueTableModel::IssueTableModel(const ProjectDocument* document, QObject* parent)
    : QAbstractTableModel(parent)
    , m_doc(&document->issues())
    , m_listing(&document->issues())
{
    connect(document, &ProjectDocument::changed, this, &IssueTableModel::documentChanged);
}

std::vector<int> IssueTableModel::listed() const
{
    // The date is read afresh at each listing unless setToday() fixed one, so two listings of an
    // unchanged document can differ across midnight.
    return m_listing.order(m_matches, m_filter, m_today.isValid() ? m_today : QDate::currentDate());
}

void IssueTableModel::documentChanged(const DocumentChange& change)
{
    // Row counts come first, because followChange() compares rowsOf() with the rows the entry had.
    // With a stale count, a link added to an issue would look like a mere change of text and get
    // no row.
    followRowCounts(change);
    // The listing must know of the change before listed() asks it for an order further down.
    switch (change.kind) {
    case DocumentChange::Kind::Inserted:
        m_listing.inserted(change.position);
        break;
    case DocumentChange::Kind::Changed:
        m_listing.changed(change.position);
        break;
    case DocumentChange::Kind::Removed:
        m_listing.removed(change.position);
        break;
    case DocumentChange::Kind::Reset:
        m_listing.reset();
        break;
    }
    // A change ends a search result: its positions may name other issues now.
    const bool hadMatches = m_matches.has_value();
    // This has to precede listed(), which would otherwise narrow the new order by the old matches.
    m_matches.reset();
    if (change.kind == DocumentChange::Kind::Reset || hadMatches) {
        showOrder(listed());
    } else if (m_whole) {
        // Newest first: an issue's entry is its position counted from the end,
        // so the change needs no fresh list.
        const int n = int(m_doc->size());
        const int at = change.position;
        // The document has already changed, so n is the new size. Removing position 1 of five
        // issues leaves n = 4, and the old entry is 4 - 1 = 3, where the order 4, 3, 2, 1, 0 had
        // it. Inserting at position 4 to make five gives the new entry 5 - 1 - 4 = 0, the top.
        const int oldEntry = change.kind == DocumentChange::Kind::Inserted ? -1
            : change.kind == DocumentChange::Kind::Removed                 ? n - at
                                                                           : n - 1 - at;
        const int newEntry = change.kind == DocumentChange::Kind::Removed ? -1 : n - 1 - at;
        followChange(change, oldEntry, newEntry);
    } else {
        // m_positions still holds the order before the change here, which is what
        // entriesOfChange() compares the fresh one with.
        std::vector<int> fresh = listed();
        int oldEntry = -1;
        int newEntry = -1;
        if (entriesOfChange(change, fresh, oldEntry, newEntry))
            followChange(change, oldEntry, newEntry);
        else
            showOrder(std::move(fresh));
    }
    // Sent for an edit in place too, and only once the rows are complete again, so a receiver can
    // read the model at once.
    emit listingChanged();
}

// Where the changed issue stood and stands, when the rest of the list stays
// as it was (its positions shifted by an insert or a removal); false when the
// list changed otherwise (the day turned, so other issues became overdue).
bool IssueTableModel::entriesOfChange(
    const DocumentChange& change, const std::vector<int>& fresh, int& oldEntry, int& newEntry) const
{
    const int at = change.position;
    const bool insert = change.kind == DocumentChange::Kind::Inserted;
    const bool remove = change.kind == DocumentChange::Kind::Removed;
    // Turns a position from before the change into the one after it: an insert at 2 makes 2 into
    // 3, a removal of 2 makes 3 into 2.
    auto shifted = [&](int p) { return insert && p >= at ? p + 1 : remove && p > at ? p - 1 : p; };
    oldEntry = -1;
    newEntry = -1;
    size_t i = 0;
    size_t j = 0;
    const size_t oldN = m_positions.size();
    // Walks both lists side by side and steps over the changed issue in each. With old positions
    // 3, 1, 0 and an insert at 1, the fresh list 4, 2, 1, 0 matches 3 as 4 and 1 as 2, takes its
    // third item as the new entry 2, then matches 0.
    while (i < oldN || j < fresh.size()) {
        // The old list has no entry for an inserted issue: the document moved the old one at `at` up.
        if (i < oldN && !insert && m_positions[i] == at) {
            oldEntry = int(i++);
            continue;
        }
        // After a removal, the issue now at this position is the one that followed the removed
        // one, so it is compared like the rest.
        if (j < fresh.size() && !remove && fresh[j] == at) {
            newEntry = int(j++);
            continue;
        }
        // One list ending before the other also means that more than the changed issue came or
        // went.
        if (i >= oldN || j >= fresh.size() || shifted(m_positions[i]) != fresh[j])
            return false;
        ++i;
        ++j;
    }
    return true;
}

// Moves only the changed issue's rows: out of its old entry, into its new one.
void IssueTableModel::followChange(const DocumentChange& change, int oldEntry, int newEntry)
{
    const int at = change.position;
    const bool insert = change.kind == DocumentChange::Kind::Inserted;
    const bool remove = change.kind == DocumentChange::Kind::Removed;
    const bool renumbered = insert || remove;
    // Positions are renumbered before any entry moves, since insertEntry() adds a position in the
    // new numbering. A removed issue's own entry keeps its old number until removeEntry() takes it
    // out.
    if (renumbered) {
        // Later issues moved one position, and so did their numbers.
        for (int& p : m_positions)
            if (insert ? p >= at : p > at)
                p += insert ? 1 : -1;
    }
    // Only a Changed issue can pass, as an insert has no old entry and a removal no new one. Its
    // row count must be the same too, or rows have to come or go.
    if (oldEntry >= 0 && oldEntry == newEntry && rowsOf(at) == m_entryRows[size_t(oldEntry)]) {
        // The same rows with new texts: moving every later row out and back
        // in would cost the view work over all of them.
        const int first = m_firstRow[size_t(oldEntry)];
        emit dataChanged(index(first, 0), index(first + m_entryRows[size_t(oldEntry)] - 1, ColumnCount - 1));
    } else {
        // An issue that changed place is removed first and then inserted. The new entry counts in
        // the finished list, which is the right index once the old entry is gone: moving X in a,
        // X, b to entry 2 inserts it after a, b.
        if (oldEntry >= 0)
            removeEntry(oldEntry);
        else if (renumbered)
            rebuildIndex(0);
        if (newEntry >= 0)
            insertEntry(newEntry, at);
    }
    // Titles carry the position plus one, so an insert or removal changes the text of later issues
    // although their rows stay.
    if (renumbered && !m_rowEntry.empty()) {
        // The numbers of the issues after it changed: one range over the rows
        // that show any of them.
        int top = -1;
        int bottom = -1;
        if (m_whole) {
            // Newest first, they stand above it.
            const int end = newEntry >= 0 ? newEntry : oldEntry;
            // An insert at position 2 that makes five issues gives entry 2, and entries 0 and 1,
            // showing positions 4 and 3, are the renumbered ones. At entry 0 nothing stands above,
            // and no signal is needed.
            if (end > 0) {
                top = 0;
                bottom = m_firstRow[size_t(end - 1)] + m_entryRows[size_t(end - 1)] - 1;
            }
        } else {
            for (size_t e = 0; e < m_positions.size(); ++e) {
                // Positions are already shifted here. After an insert the new issue itself sits at
                // the changed position and is left out; after a removal the first renumbered issue
                // has moved into it. In a sorted list these may lie scattered, so the range can
                // take in unchanged rows between them.
                if (insert ? m_positions[e] <= at : m_positions[e] < at)
                    continue;
                const int first = m_firstRow[e];
                if (top < 0)
                    top = first;
                bottom = first + m_entryRows[e] - 1;
            }
        }
        if (top >= 0)
            emit dataChanged(index(top, 0), index(bottom, ColumnCount - 1));
    }
}

void IssueTableModel::removeEntry(int entry)
{
    // The row range is taken from the maps before they change, and beginRemoveRows() must run
    // while the rows still exist, as Qt requires.
    const int first = m_firstRow[size_t(entry)];
    const int k = m_entryRows[size_t(entry)];
    beginRemoveRows(QModelIndex(), first, first + k - 1);
    m_positions.erase(m_positions.begin() + entry);
    m_entryRows.erase(m_entryRows.begin() + entry);
    rebuildIndex(entry);
    endRemoveRows();
}

void IssueTableModel::insertEntry(int entry, int position)
{
    // An entry equal to the number of entries appends, starting at the current row count. The
    // position must already be in the new numbering.
    const int first = entry < int(m_firstRow.size()) ? m_firstRow[size_t(entry)] : int(m_rowEntry.size());
    const int k = rowsOf(position);
    beginInsertRows(QModelIndex(), first, first + k - 1);
    m_positions.insert(m_positions.begin() + entry, position);
    m_entryRows.insert(m_entryRows.begin() + entry, k);
    rebuildIndex(entry);
    endInsertRows();
    // Comes after endInsertRows(), since the view can set spans only on rows it knows. It is sent
    // for a single row too, which the view's spanIssue() passes over.
    emit issueRowsInserted(first, k);
}

int IssueTableModel::rowsOf(int position) const
{
    // A position outside the document still gets one row, so that no entry is without rows.
    if (position < 0 || size_t(position) >= m_doc->size())
        return 1;
    // Refills the counts when their size does not fit the document. An edit that keeps the size is
    // not noticed here; followRowCounts() has to record it.
    if (m_rowsAt.size() != m_doc->size()) {
        m_rowsAt.resize(m_doc->size());
        for (size_t p = 0; p < m_rowsAt.size(); ++p)
            m_rowsAt[p] = rowsOfRecord(m_doc->at(p));
    }
    return m_rowsAt[size_t(position)];
}

int IssueTableModel::rowsOfRecord(const json::Value& issue)
{
    // An issue without links still needs a row for its name: 0 links give 1 row, 1 gives 1, 3 give
    // 3.
    return std::max<int>(int(doc::issueLinks(issue).size()), 1);
}

void IssueTableModel::followRowCounts(const DocumentChange& change)
{
    // The document already has its new size, so counts in step with it are one short after an
    // insert and one over after a removal. Counts out of step are dropped, and rowsOf() works them
    // out again. A negative position becomes a huge size_t and fails the range tests.
    const size_t n = m_doc->size();
    const size_t p = size_t(change.position);
    switch (change.kind) {
    case DocumentChange::Kind::Inserted:
        if (m_rowsAt.size() + 1 == n && p < n)
            m_rowsAt.insert(m_rowsAt.begin() + change.position, rowsOfRecord(m_doc->at(p)));
        else
            m_rowsAt.clear();
        break;
    case DocumentChange::Kind::Changed:
        if (m_rowsAt.size() == n && p < n)
            m_rowsAt[p] = rowsOfRecord(m_doc->at(p));
        else
            m_rowsAt.clear();
        break;
    case DocumentChange::Kind::Removed:
        if (m_rowsAt.size() == n + 1 && p <= n)
            m_rowsAt.erase(m_rowsAt.begin() + change.position);
        else
            m_rowsAt.clear();
        break;
    case DocumentChange::Kind::Reset:
        m_rowsAt.clear();
        break;
    }
}

// Recomputes first rows and the row and position maps from an entry onward,
// from the kept row counts: reading them from the records again would look up
// every later issue's links on each change.
void IssueTableModel::rebuildIndex(int fromEntry)
{
    const int entries = int(m_positions.size());
    m_firstRow.resize(size_t(entries));
    // Everything before fromEntry must be right already, as its last first row and row count give
    // the start. Row counts 2, 1, 3 give first rows 0, 2, 3 and the row map 0, 0, 1, 2, 2, 2. When
    // the last entry was removed, the loops do nothing and the resize cuts off its rows.
    int row = fromEntry > 0 ? m_firstRow[size_t(fromEntry - 1)] + m_entryRows[size_t(fromEntry - 1)] : 0;
    for (int e = fromEntry; e < entries; ++e) {
        m_firstRow[size_t(e)] = row;
        row += m_entryRows[size_t(e)];
    }
    m_rowEntry.resize(size_t(row));
    for (int e = fromEntry; e < entries; ++e)
        std::fill_n(m_rowEntry.begin() + m_firstRow[size_t(e)], m_entryRows[size_t(e)], e);
    // While every issue is shown, newest first, an entry is its position
    // counted from the end (entryOfPosition): no map to rebuild per edit.
    if (m_whole) {
        m_entryOfPos.clear();
        return;
    }
    // Filled from scratch whatever fromEntry is, because an insert or removal shifts positions
    // throughout the list. Issues that are not shown keep -1.
    m_entryOfPos.assign(m_doc->size(), -1);
    for (int e = 0; e < entries; ++e) {
        const int p = m_positions[size_t(e)];
        if (p >= 0 && size_t(p) < m_entryOfPos.size())
            m_entryOfPos[size_t(p)] = e;
    }
}

void IssueTableModel::showOrder(std::vector<int> order)
{
    beginResetModel();
    m_positions = std::move(order);
    // Set before rebuildIndex(), which decides by it whether the position map is kept. The size
    // test makes sure that the arithmetic in entryOfPosition() has an entry for each position.
    m_whole = !m_matches && !m_filter.narrows() && m_listing.sort().isDefault() && m_positions.size() == m_doc->size();
    m_entryRows.resize(m_positions.size());
    for (size_t e = 0; e < m_positions.size(); ++e)
        m_entryRows[e] = rowsOf(m_positions[e]);
    rebuildIndex(0);
    endResetModel();
}

void IssueTableModel::relist()
{
    showOrder(listed());
    emit listingChanged();
}

void IssueTableModel::showMatches(std::optional<std::vector<int>> ascending)
{
    // No value means no search, while an empty vector is a search result without issues, for which
    // isNarrowed() answers true. The matches last until the next document change.
    m_matches = std::move(ascending);
    relist();
}

void IssueTableModel::showPositions(std::vector<int> ascending)
{
    showMatches(std::move(ascending));
}

void IssueTableModel::showAll()
{
    showMatches(std::nullopt);
}

void IssueTableModel::setSortOrder(SortOrder order)
{
    // A relist resets the model, which costs the view its spans and row widgets, so an unchanged
    // order is left alone.
    if (order == m_listing.sort())
        return;
    m_listing.setSort(order);
    relist();
}

void IssueTableModel::setFilter(const ListingFilter& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    relist();
}

void IssueTableModel::setHeaderLabels(const QStringList& labels)
{
    m_headers = labels;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int IssueTableModel::positionOfRow(int row) const
{
    if (row < 0 || row >= int(m_rowEntry.size()))
        return -1;
    // Goes from row to entry to document position. With entries of 2 and 1 rows showing positions
    // 7 and 4, row 1 answers 7 and row 2 answers 4.
    return m_positions[size_t(m_rowEntry[size_t(row)])];
}

int IssueTableModel::firstRowOfRow(int row) const
{
    if (row < 0 || row >= int(m_rowEntry.size()))
        return -1;
    return m_firstRow[size_t(m_rowEntry[size_t(row)])];
}

int IssueTableModel::issueIndexOfRow(int row) const
{
    return row >= 0 && row < int(m_rowEntry.size()) ? m_rowEntry[size_t(row)] : -1;
}

int IssueTableModel::rowCountOfIssueAt(int row) const
{
    if (row < 0 || row >= int(m_rowEntry.size()))
        return 0;
    // Works from any row of the issue, not just its first. With first rows 0, 2, 3 and six rows in
    // all, row 1 gives 2 - 0 = 2, and row 4, in the last entry, gives 6 - 3 = 3.
    const int e = m_rowEntry[size_t(row)];
    const int end = e + 1 < int(m_positions.size()) ? m_firstRow[size_t(e + 1)] : int(m_rowEntry.size());
    return end - m_firstRow[size_t(e)];
}

int IssueTableModel::linkOfRow(int row) const
{
    const json::Value* issue = issueAtRow(row);
    // The row number alone would give 0 for an issue without links, so that case is told apart
    // here.
    if (!issue || doc::issueLinks(*issue).empty())
        return -1;
    return row - firstRowOfRow(row);
}

int IssueTableModel::firstRowOfPosition(int position) const
{
    const int entry = entryOfPosition(position);
    return entry < 0 ? -1 : m_firstRow[size_t(entry)];
}

int IssueTableModel::entryOfPosition(int position) const
{
    if (m_whole) {
        // With five issues, position 4 is entry 0 and position 0 is entry 4. Position 5 gives -1
        // and is refused; a position of -1 would give 5, past the end, hence the separate test for
        // it.
        const int entry = int(m_positions.size()) - 1 - position;
        return position >= 0 && entry >= 0 ? entry : -1;
    }
    return position >= 0 && size_t(position) < m_entryOfPos.size() ? m_entryOfPos[size_t(position)] : -1;
}

const json::Value* IssueTableModel::issueAtRow(int row) const
{
    const int p = positionOfRow(row);
    // While the rows of a removed last issue are being taken out, its position is already one past
    // the document's end. The pointer answered leads into the document and should not be kept
    // across a change.
    if (p < 0 || size_t(p) >= m_doc->size())
        return nullptr;
    return &m_doc->at(size_t(p));
}

const json::Value* IssueTableModel::linkAtRow(int row) const
{
    const json::Value* issue = issueAtRow(row);
    if (!issue)
        return nullptr;
    const json::Array& links = doc::issueLinks(*issue);
    const int i = row - firstRowOfRow(row);
    // An issue without links has one row but no link, so its index 0 fails the size test and the
    // answer is null.
    return i >= 0 && i < int(links.size()) ? &links[size_t(i)] : nullptr;
}

QString IssueTableModel::nameOfRow(int row) const
{
    const json::Value* issue = issueAtRow(row);
    return issue ? doc::issueName(*issue) : QString();
}

QString IssueTableModel::descOfRow(int row) const
{
    const json::Value* issue = issueAtRow(row);
    return issue ? doc::issueDesc(*issue) : QString();
}

QString IssueTableModel::titleText(int row) const
{
    // The number is the issue's place in the document, not in the list shown, so sorting and
    // filtering leave it as it is. A row past the end would give "0. "; data() tests hasCell()
    // first.
    return QString::number(positionOfRow(row) + 1) + QStringLiteral(". ") + nameOfRow(row);
}

QString IssueTableModel::linkTextOfRow(int row) const
{
    const json::Value* link = linkAtRow(row);
    return link ? doc::linkText(*link) : QString();
}

QString IssueTableModel::noteOfRow(int row) const
{
    const json::Value* link = linkAtRow(row);
    return link ? doc::linkNote(*link) : QString();
}

bool IssueTableModel::linkActiveOfRow(int row) const
{
    const json::Value* link = linkAtRow(row);
    // A row without a link counts as active, so a caller that needs a real link has to ask
    // linkOfRow() as well, as the view's canOpenLinkOfRow() does.
    return link ? doc::linkActive(*link) : true;
}

QString IssueTableModel::fieldTextOfRow(int row, int column) const
{
    const schema::FieldSpec* f = schema::specOfColumn(column);
    if (!f)
        return QString();
    // A link's column in the row of an issue without links has no record and answers an empty
    // text, though hasCell() counts it as a cell.
    const json::Value* record = f->level == schema::Level::Issue ? issueAtRow(row) : linkAtRow(row);
    return record ? schema::text(*record, f->field) : QString();
}

bool IssueTableModel::hasCell(int row, int column) const
{
    if (row < 0 || row >= int(m_rowEntry.size()) || column < 0 || column >= ColumnCount)
        return false;
    return !spansIssue(column) || isFirstRow(row);
}

int IssueTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: Qt asks for the children of a cell with a valid parent, and there are none.
    return parent.isValid() ? 0 : int(m_rowEntry.size());
}

int IssueTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant IssueTableModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const int col = index.column();
    // The accessible text is fetched by calling data() again for the issue's first row. That row
    // has the cell, so the call goes no deeper than once.
    if (!hasCell(row, col)) {
        // A screen reader on a further link row of an issue reads the name
        // and description that stand once above, spanning it.
        if (role == Qt::AccessibleTextRole && spansIssue(col) && row >= 0 && row < int(m_rowEntry.size()))
            return data(this->index(firstRowOfRow(row), col), Qt::DisplayRole);
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        return col == NameColumn ? titleText(row) : fieldTextOfRow(row, col);
    case Qt::UserRole:
        return positionOfRow(row);
    case Qt::ForegroundRole:
        // The cell's widget shows the text; the view never paints it.
        return QColor(0, 0, 0, 0);
    default:
        return QVariant();
    }
}

Qt::ItemFlags IssueTableModel::flags(const QModelIndex& index) const
{
    // Selectable, so that the current issue's rows show in the selection colour.
    if (!hasCell(index.row(), index.column()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant IssueTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers, other roles and columns without a label fall through to Qt's default, which
    // numbers the sections from 1.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace tolvane
