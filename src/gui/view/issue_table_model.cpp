#include "gui/view/issue_table_model.h"

#include <QColor>
#include <algorithm>

namespace tolvane {

IssueTableModel::IssueTableModel(const ProjectDocument* document, QObject* parent)
    : QAbstractTableModel(parent)
    , m_doc(&document->issues())
{
    connect(document, &ProjectDocument::changed, this, &IssueTableModel::documentChanged);
}

void IssueTableModel::documentChanged(const DocumentChange& change)
{
    followRowCounts(change);
    if (!m_whole || change.kind == DocumentChange::Kind::Reset) {
        showAll();
        return;
    }
    switch (change.kind) {
    case DocumentChange::Kind::Inserted:
        issueInserted(change.position);
        break;
    case DocumentChange::Kind::Changed:
        issueReplaced(change.position);
        break;
    case DocumentChange::Kind::Removed:
        issueRemoved(change.position);
        break;
    case DocumentChange::Kind::Reset:
        break;
    }
}

int IssueTableModel::rowsOf(int position) const
{
    if (position < 0 || size_t(position) >= m_doc->size())
        return 1;
    if (m_rowsAt.size() != m_doc->size()) {
        m_rowsAt.resize(m_doc->size());
        for (size_t p = 0; p < m_rowsAt.size(); ++p)
            m_rowsAt[p] = rowsOfRecord(m_doc->at(p));
    }
    return m_rowsAt[size_t(position)];
}

int IssueTableModel::rowsOfRecord(const json::Value& issue)
{
    return std::max<int>(int(doc::issueLinks(issue).size()), 1);
}

void IssueTableModel::followRowCounts(const DocumentChange& change)
{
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
    m_entryOfPos.assign(m_doc->size(), -1);
    for (int e = 0; e < entries; ++e) {
        const int p = m_positions[size_t(e)];
        if (p >= 0 && size_t(p) < m_entryOfPos.size())
            m_entryOfPos[size_t(p)] = e;
    }
}

void IssueTableModel::showPositions(std::vector<int> ascending)
{
    beginResetModel();
    std::reverse(ascending.begin(), ascending.end());
    m_positions = std::move(ascending);
    m_whole = m_positions.size() == m_doc->size();
    for (size_t i = 0; m_whole && i < m_positions.size(); ++i)
        m_whole = m_positions[i] == int(m_doc->size() - 1 - i);
    m_entryRows.resize(m_positions.size());
    for (size_t e = 0; e < m_positions.size(); ++e)
        m_entryRows[e] = rowsOf(m_positions[e]);
    rebuildIndex(0);
    endResetModel();
}

void IssueTableModel::showAll()
{
    std::vector<int> all(m_doc->size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    showPositions(std::move(all));
}

void IssueTableModel::issueInserted(int position)
{
    // Newest first: the issue stands before the one just below it in number.
    const int entry = int(m_doc->size()) - 1 - position;
    const int first = entry < int(m_firstRow.size()) ? m_firstRow[size_t(entry)] : int(m_rowEntry.size());
    const int k = rowsOf(position);
    beginInsertRows(QModelIndex(), first, first + k - 1);
    // Later issues moved up one position, and so did their numbers.
    for (int& p : m_positions)
        if (p >= position)
            ++p;
    m_positions.insert(m_positions.begin() + entry, position);
    m_entryRows.insert(m_entryRows.begin() + entry, k);
    rebuildIndex(entry);
    endInsertRows();
    emit issueRowsInserted(first, k);
    if (first > 0)
        emit dataChanged(index(0, 0), index(first - 1, ColumnCount - 1));
}

void IssueTableModel::issueReplaced(int position)
{
    const int first = firstRowOfPosition(position);
    if (first < 0)
        return;
    const int entry = m_rowEntry[size_t(first)];
    // Counted from the row map: the document already holds the new record.
    const int oldK = rowCountOfIssueAt(first);
    if (rowsOf(position) == oldK) {
        // The same rows with new texts: moving every later row out and back
        // in would cost the view work over all of them.
        emit dataChanged(index(first, 0), index(first + oldK - 1, ColumnCount - 1));
        return;
    }
    beginRemoveRows(QModelIndex(), first, first + oldK - 1);
    m_positions.erase(m_positions.begin() + entry);
    m_entryRows.erase(m_entryRows.begin() + entry);
    rebuildIndex(entry);
    endRemoveRows();
    const int k = rowsOf(position);
    beginInsertRows(QModelIndex(), first, first + k - 1);
    m_positions.insert(m_positions.begin() + entry, position);
    m_entryRows.insert(m_entryRows.begin() + entry, k);
    rebuildIndex(entry);
    endInsertRows();
    emit issueRowsInserted(first, k);
}

void IssueTableModel::issueRemoved(int position)
{
    // The document already lost the record, so the entry's rows are counted
    // from the row map, not from the record.
    const int entry = entryOfPosition(position);
    if (entry < 0)
        return;
    const int first = m_firstRow[size_t(entry)];
    const int end = entry + 1 < int(m_positions.size()) ? m_firstRow[size_t(entry + 1)] : int(m_rowEntry.size());
    beginRemoveRows(QModelIndex(), first, end - 1);
    m_positions.erase(m_positions.begin() + entry);
    m_entryRows.erase(m_entryRows.begin() + entry);
    // Later issues moved down one position, and so did their numbers.
    for (int& p : m_positions)
        if (p > position)
            --p;
    rebuildIndex(entry);
    endRemoveRows();
    if (first > 0)
        emit dataChanged(index(0, 0), index(first - 1, ColumnCount - 1));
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
    const int e = m_rowEntry[size_t(row)];
    const int end = e + 1 < int(m_positions.size()) ? m_firstRow[size_t(e + 1)] : int(m_rowEntry.size());
    return end - m_firstRow[size_t(e)];
}

int IssueTableModel::linkOfRow(int row) const
{
    const json::Value* issue = issueAtRow(row);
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
        const int entry = int(m_positions.size()) - 1 - position;
        return position >= 0 && entry >= 0 ? entry : -1;
    }
    return position >= 0 && size_t(position) < m_entryOfPos.size() ? m_entryOfPos[size_t(position)] : -1;
}

const json::Value* IssueTableModel::issueAtRow(int row) const
{
    const int p = positionOfRow(row);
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
    return link ? doc::linkActive(*link) : true;
}

QString IssueTableModel::fieldTextOfRow(int row, int column) const
{
    const schema::FieldSpec* f = schema::specOfColumn(column);
    if (!f)
        return QString();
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
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace tolvane
