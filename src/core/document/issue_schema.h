#pragma once
// The issue's fields, described once: every reader of an issue's members
// (the structure check, search, the exports, merge, the form, the table)
// goes through this table and its accessors, so a new field is a row here
// and its widget in the form.
#include "core/document/json_value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <vector>

namespace tolvane::schema {

// Every field of an issue and of its link records.
enum class Field { Name, Desc, Links, Link, Note, Active, State, Tags, Due, Created, Modified };

enum class Kind {
    Text, // a string; absent, null or another type reads as empty
    Flag, // a truth value; absent reads as the field's default
    Records, // an array of link records; absent, null or not an array reads as none
    State, // the text "done" for a finished issue; anything else reads as open
    Words, // an array of texts; other items are skipped, anything else reads as none
    Date, // a calendar date as yyyy-MM-dd; anything else reads as none
    Stamp, // a local time with its offset from UTC (ISO 8601); anything else reads as unknown
};

enum class Level {
    Issue, // a member of the issue record
    Link, // a member of one of its link records
};

// The issue table's columns, left to right.
enum class Column { None = -1, Name, Desc, Link, Note };
inline constexpr int kColumnCount = 4;

struct FieldSpec {
    Field field;
    const char* key; // the member's name in the file (ASCII)
    Kind kind;
    Level level;
    bool searched; // a search reads it (the link level only when asked to)
    bool sealable; // an older file may hold it encrypted, as "ENCv1:" text
    Column column; // where the table shows it; None for no column of its own
    const char* header; // the column's header, a text key; nullptr without a column
    int formLimit; // the code points the form's field holds; 0 without a field of its own
    bool compact; // the compact view shows its column
    double share; // the column's share of the table's width, full view
    double compactShare; // the same in the compact view
    bool defaultFlag; // what an absent Flag reads as
};

// In the order the entry form writes a new record's members. The members
// after the links are written only when set: a record without them reads and
// writes as it did before they existed.
inline constexpr std::array<FieldSpec, 11> kFields { {
    { Field::Name, "name", Kind::Text, Level::Issue, true, false, Column::Name, "이슈명", 50, true, 0.20, 0.32, false },
    { Field::Desc, "desc", Kind::Text, Level::Issue, true, true, Column::Desc, "이슈 설명", 200, true, 0.34, 0.68,
        false },
    { Field::Links, "links", Kind::Records, Level::Issue, false, false, Column::None, nullptr, 0, false, 0, 0, false },
    { Field::Link, "link", Kind::Text, Level::Link, true, false, Column::Link, "링크", 200, false, 0.30, 0, false },
    { Field::Note, "note", Kind::Text, Level::Link, true, true, Column::Note, "주석", 150, false, 0.16, 0, false },
    { Field::Active, "active", Kind::Flag, Level::Link, false, false, Column::None, nullptr, 0, false, 0, 0, true },
    { Field::State, "state", Kind::State, Level::Issue, false, false, Column::None, nullptr, 0, false, 0, 0, false },
    { Field::Tags, "tags", Kind::Words, Level::Issue, false, false, Column::None, nullptr, 0, false, 0, 0, false },
    { Field::Due, "due", Kind::Date, Level::Issue, false, false, Column::None, nullptr, 0, false, 0, 0, false },
    { Field::Created, "created", Kind::Stamp, Level::Issue, false, false, Column::None, nullptr, 0, false, 0, 0,
        false },
    { Field::Modified, "modified", Kind::Stamp, Level::Issue, false, false, Column::None, nullptr, 0, false, 0, 0,
        false },
} };

constexpr const FieldSpec& spec(Field f)
{
    return kFields[std::size_t(f)];
}
// The field a column shows; throws nothing, a column outside the table has none.
const FieldSpec* specOfColumn(int column);
// Whether the column belongs to the issue (stands once, spanning the issue's
// rows) rather than to one of its links.
bool columnSpansIssue(int column);

// The fields of a level for which an attribute holds (searched, sealable), and
// those of a kind, in the table's order; for readers that make the list once.
std::vector<Field> fieldsOf(Level level, bool FieldSpec::*attribute);
std::vector<Field> fieldsOfKind(Level level, Kind kind);

// The member's name, made once.
const QString& key(Field f);
// The field whose key the UTF-8 bytes spell, for a reader that shares one
// text per member name; nullptr for another name.
const QString* knownKey(const char* utf8, qsizetype size);

// The member of a record, found by comparing code units in place (the first
// of that name); nullptr when absent or the record is no object.
const json::Value* member(const json::Value& record, Field f);
// A Text field: its string, else empty.
const QString& text(const json::Value& record, Field f);
// The issue's link records.
const json::Array& links(const json::Value& issue);
// A Flag field's truth value (Python-style), its default when absent.
bool flag(const json::Value& record, Field f);

// Whether the issue is done (its state the text "done"); any other state is open.
bool isDone(const json::Value& issue);
// The issue's tags as written, in order; items that are no text are skipped.
QStringList tags(const json::Value& issue);
// A Date field (Due): the date, or a null QDate when absent or not a valid yyyy-MM-dd.
QDate date(const json::Value& issue, Field f);
// A Stamp field (Created, Modified): the moment, or an invalid QDateTime when
// absent or unreadable.
QDateTime stamp(const json::Value& issue, Field f);
// Open and due before today (the local date, handed in so tests can fix it).
bool isOverdue(const json::Value& issue, QDate today);

// Writers of these fields. Each removes the member when set to its "none"
// (open, no tags, no date), so an issue never set keeps no trace of them.
void setDone(json::Value& issue, bool done);
void setTags(json::Value& issue, const QStringList& tags);
void setDate(json::Value& issue, Field f, QDate d);
void setStamp(json::Value& issue, Field f, const QDateTime& t);
QString dateText(QDate d); // yyyy-MM-dd
QString stampText(const QDateTime& t); // yyyy-MM-ddTHH:mm:ss+hh:mm, in the moment's own offset
// Tags as typed, comma separated: trimmed, empty ones dropped, each once (the first spelling kept).
QStringList parseTags(const QString& typed);

// Sets a member in place (appended when absent), keeping the record's other members.
void setMember(json::Value& record, Field f, json::Value v);
// Removes the member (every one of that name); nothing when absent.
void removeMember(json::Value& record, Field f);

} // namespace tolvane::schema
