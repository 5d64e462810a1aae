#pragma once
// Lengths of user texts are counted in Unicode code points, not UTF-16 units:
// an emoji is one character to the user although it takes two units, and a cut
// must never leave half of such a pair behind.
#include "core/document/issue_schema.h"

#include <QString>

namespace tolvane {

// What the entry form's fields hold at most, as the fields say. The
// link field, and a link cell while it is edited, hold LIMIT_LINK.
inline constexpr int LIMIT_TITLE = schema::spec(schema::Field::Name).formLimit;
inline constexpr int LIMIT_DESC = schema::spec(schema::Field::Desc).formLimit;
inline constexpr int LIMIT_NOTE = schema::spec(schema::Field::Note).formLimit;
inline constexpr int LIMIT_LINK = schema::spec(schema::Field::Link).formLimit;
// Names, descriptions, link and note texts are cut to this many when an
// issue is written from the form.
inline constexpr int LIMIT_STORED_TEXT = 300;

// A cell of the issue table, or of the form's link list, shows and measures
// at most this many code points of a text: laying a text out costs time with
// its length (a long word with the square of it), and a file may hold any
// length. Search and exports use the whole text.
inline constexpr int LIMIT_SHOWN_TEXT = 5000;

// A surrogate pair counts once, and so does a lone surrogate.
int codePointCount(const QString& text);
// The first n code points; a pair is kept whole or left out.
QString leftCodePoints(const QString& text, int n);

// What to take out of a text that an edit took over `limit` code points. The
// edit took `before` to `after` and left the cursor at `cursor`, the end of
// what it inserted (typed, pasted, dropped or composed): the text that was
// there stays, and the insertion keeps its first code points that fit. When
// the cursor does not end an insertion (the program replaced the whole text,
// and the cursor stands at its start), the whole text counts as inserted, so
// its first code points stay.
struct LimitCut {
    int from = 0; // UTF-16 range [from, to) to remove; empty when the text fits
    int to = 0;
    int cursor = 0; // where the cursor goes afterwards
};
LimitCut cutInsertion(const QString& before, const QString& after, int cursor, int limit);

} // namespace tolvane
