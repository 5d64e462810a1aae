#pragma once
// What the window remembers from one run to the next: its place and size,
// the issue table's column widths, the split between the form and the
// table, and the documents opened last. State, not settings: it lives in the
// state folder beside the recovery copies, and a file that cannot be read or
// written costs only the remembering (never an error box, never a start that
// fails). The language and the font size are not kept.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tolvane::window_state {

// How many documents the recent list holds.
constexpr int kRecentLimit = 10;

struct State {
    QByteArray geometry; // QWidget::saveGeometry(), empty: the default place
    std::vector<int> columnWidths; // the issue table's, left to right; empty: the default shares
    std::vector<int> splitSizes; // form, then table; empty: the default split
    QStringList recent; // absolute paths, the latest first

    bool operator==(const State& o) const
    {
        return geometry == o.geometry && columnWidths == o.columnWidths && splitSizes == o.splitSizes
            && recent == o.recent;
    }
};

// "window-state.json" in folder.
QString fileIn(const QString& folder);

// The bytes of a state file (JSON), and a state from them: whatever is
// missing, of the wrong type or out of range is left at its default, and
// bytes that are no state file at all give the default state.
QByteArray encode(const State& state);
State decode(const QByteArray& bytes);

// Reads path; a missing, unreadable or damaged file gives the default state.
State read(const QString& path);
// Writes path whole (temporary file, then rename); throws TracedError with
// the reason when it cannot.
void write(const QString& path, const State& state);

// path first in the list, once (compared as absolute, cleaned paths), the
// list cut to kRecentLimit.
void addRecent(QStringList& recent, const QString& path);

} // namespace tolvane::window_state
