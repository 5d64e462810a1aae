#pragma once
// The issue list's order: which issues the table shows and in what order,
// from the search's match set, the state and tag filters and the sort key.
// Sorting and filtering never touch the document; the numbers shown stay
// position + 1. The sort keys are worked out once per issue and kept across
// changes of one issue, so a new sort or filter costs a pass over kept keys.
#include "core/document/document.h"

#include <QCollatorSortKey>
#include <QDate>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane {

enum class SortKey { Number, Name, State, Due, Modified };

struct SortOrder {
    SortKey key = SortKey::Number;
    bool descending = true; // the default: newest first
    bool operator==(const SortOrder& o) const { return key == o.key && descending == o.descending; }
    bool operator!=(const SortOrder& o) const { return !(*this == o); }
    bool isDefault() const { return *this == SortOrder(); }
};

enum class StateFilter { All, Open, Done, Overdue };

struct ListingFilter {
    StateFilter state = StateFilter::All;
    QStringList tags; // an issue shows when it carries every one of them
    bool narrows() const { return state != StateFilter::All || !tags.isEmpty(); }
    bool operator==(const ListingFilter& o) const { return state == o.state && tags == o.tags; }
    bool operator!=(const ListingFilter& o) const { return !(*this == o); }
};

class Listing {
public:
    // The document is read, never changed; the caller reports its changes.
    explicit Listing(const Document* document);
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    void setSort(SortOrder order);
    SortOrder sort() const { return m_sort; }

    // The document changed (positions after the change).
    void inserted(int position);
    void changed(int position);
    void removed(int position);
    void reset();

    // The positions shown, top to bottom: those of `matches` (ascending
    // positions, or none for every issue) that pass the filter, in the sort
    // order. Ties go by number, the same way as the key, so the order is the
    // same every time and descending is ascending reversed; issues without a
    // due date or a modified time come last either way. `today` decides what
    // is overdue.
    std::vector<int> order(
        const std::optional<std::vector<int>>& matches, const ListingFilter& filter, QDate today) const;

    // Every tag the document's issues carry, once each, in collation order.
    QStringList documentTags() const;

private:
    struct Keys;
    // Whether the kept keys miss the document's size before a change by `grown`.
    bool keysOutOfStep(int grown) const;
    void ensureKeys() const;
    void ensureSorted() const;
    bool passes(int position, const ListingFilter& filter, QDate today) const;

    const Document* m_doc;
    SortOrder m_sort;
    mutable std::unique_ptr<Keys> m_keys;
    // Every position in the sort order; empty while it must be made again.
    mutable std::vector<int> m_sorted;
};

} // namespace tolvane
