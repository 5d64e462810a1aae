#pragma once
// The issue table's rows over the document, without a widget or item per cell.
// One row per link record (at least one per issue), issues in the listing's
// order (newest first unless sorted otherwise, narrowed by the search's
// matches and the filters); the name and description stand in an issue's
// first row only. Every filled cell answers the issue's document position
// under Qt::UserRole.
#include "core/document/document.h"
#include "core/document/issue_schema.h"
#include "core/files/project_document.h"
#include "core/view/listing.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace tolvane {

class IssueTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The columns as the issue's fields place them (issue_schema.h).
    enum Column {
        NameColumn = int(schema::Column::Name),
        DescColumn = int(schema::Column::Desc),
        LinkColumn = int(schema::Column::Link),
        NoteColumn = int(schema::Column::Note),
        ColumnCount = schema::kColumnCount
    };
    // A column of the issue itself: it stands in the issue's first row and
    // spans its link rows; the others are its links' own.
    static bool spansIssue(int column) { return schema::columnSpansIssue(column); }

    // The document is read, never changed; the model follows its changes.
    explicit IssueTableModel(const ProjectDocument* document, QObject* parent = nullptr);

    // Shows the issues of a search's match set (ascending positions), or
    // every issue, as far as the filters let them, in the sort order.
    void showPositions(std::vector<int> ascending);
    void showAll();
    void showMatches(std::optional<std::vector<int>> ascending);
    void setSortOrder(SortOrder order);
    SortOrder sortOrder() const { return m_listing.sort(); }
    void setFilter(const ListingFilter& filter);
    const ListingFilter& filter() const { return m_filter; }
    // The date that decides what is overdue; a null date (the default) is
    // the local date at each listing.
    void setToday(QDate today) { m_today = today; }
    // The document positions of the issues shown, top to bottom: what the
    // exports write, in this order.
    const std::vector<int>& displayOrder() const { return m_positions; }
    // Whether the table shows fewer issues than the document holds on purpose.
    bool isNarrowed() const { return m_matches.has_value() || m_filter.narrows(); }
    QStringList documentTags() const { return m_listing.documentTags(); }

    void setHeaderLabels(const QStringList& labels);

    // How many issues the rows show.
    int shownIssueCount() const { return int(m_positions.size()); }

    // Lookups. A row past the end answers -1.
    int positionOfRow(int row) const;
    int linkOfRow(int row) const; // index into the issue's links, -1 for the row of an issue without links
    int firstRowOfRow(int row) const;
    // Which issue of those shown, counted from the top, a row belongs to.
    int issueIndexOfRow(int row) const;
    int rowCountOfIssueAt(int row) const;
    int firstRowOfPosition(int position) const;
    bool isFirstRow(int row) const { return row >= 0 && row < int(m_rowEntry.size()) && firstRowOfRow(row) == row; }
    const json::Value* issueAtRow(int row) const;
    const json::Value* linkAtRow(int row) const;

    // The texts the cells show.
    QString titleText(int row) const; // "N. name" as the item carries it
    QString nameOfRow(int row) const;
    QString descOfRow(int row) const;
    QString linkTextOfRow(int row) const;
    QString noteOfRow(int row) const;
    bool linkActiveOfRow(int row) const;
    // The text of the field a column shows, from the row's issue or link.
    QString fieldTextOfRow(int row, int column) const;
    bool hasCell(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The order or the set of issues shown changed (also after a change of the
    // document); for the count beside the table.
    void listingChanged();
    // Emitted after rows of an issue with several links were inserted, so the
    // view can span its name and description over them.
    void issueRowsInserted(int firstRow, int count);

private:
    // A change moves only the changed issue's rows where it can (no search
    // result shown: a change ends it), and leaves the model as a fresh listing
    // would; otherwise every issue is shown again.
    void documentChanged(const DocumentChange& change);
    // The entries the changed issue had and has, worked out by comparing
    // the list with a fresh one; false when more than that issue moved.
    bool entriesOfChange(
        const DocumentChange& change, const std::vector<int>& fresh, int& oldEntry, int& newEntry) const;
    void followChange(const DocumentChange& change, int oldEntry, int newEntry);
    void removeEntry(int entry);
    void insertEntry(int entry, int position);
    void relist();
    void showOrder(std::vector<int> order);
    std::vector<int> listed() const;
    // Rows of the issue at a document position, from the kept counts.
    int rowsOf(int position) const;
    static int rowsOfRecord(const json::Value& issue);
    void followRowCounts(const DocumentChange& change);
    void rebuildIndex(int fromEntry);
    int entryOfPosition(int position) const; // -1 when not shown

    const Document* m_doc;
    // Every issue is shown, newest first (the default order, nothing narrowed).
    bool m_whole = false;
    Listing m_listing;
    std::optional<std::vector<int>> m_matches;
    ListingFilter m_filter;
    QDate m_today;
    // Display order: entry i shows document position m_positions[i].
    std::vector<int> m_positions;
    // Per document position, its issue's number of rows: a search result or
    // every issue again is shown without looking up each issue's links.
    // Worked out again when it does not match the document (after a Reset).
    mutable std::vector<int> m_rowsAt;
    std::vector<int> m_entryRows; // per entry, its number of rows
    std::vector<int> m_firstRow; // per entry, its first row
    std::vector<int> m_rowEntry; // per row, its entry
    std::vector<int> m_entryOfPos; // per document position, its entry or -1; empty while m_whole
    QStringList m_headers;
};

} // namespace tolvane
