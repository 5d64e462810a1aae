#pragma once
// The issue's fields, described once: every reader of an issue's members
// (the structure check, search, the exports, merge, the form, the table)
// goes through this table and its accessors, so a new field is a row here
// and its widget in the form.
#include "core/document/json_value.h"

#include <QString>
#include <array>
#include <cstddef>
#include <vector>

namespace tolvane::schema {

// Every field of an issue and of its link records.
enum class Field { Name, Desc, Links, Link, Note, Active };

enum class Kind {
    Text, // a string; absent, null or another type reads as empty
    Flag, // a truth value; absent reads as the field's default
    Records, // an array of link records; absent, null or not an array reads as none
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

// In the order the entry form writes a new record's members.
inline constexpr std::array<FieldSpec, 6> kFields { {
    { Field::Name, "name", Kind::Text, Level::Issue, true, false, Column::Name, "이슈명", 50, true, 0.20, 0.32, false },
    { Field::Desc, "desc", Kind::Text, Level::Issue, true, true, Column::Desc, "이슈 설명", 200, true, 0.34, 0.68,
        false },
    { Field::Links, "links", Kind::Records, Level::Issue, false, false, Column::None, nullptr, 0, false, 0, 0, false },
    { Field::Link, "link", Kind::Text, Level::Link, true, false, Column::Link, "링크", 200, false, 0.30, 0, false },
    { Field::Note, "note", Kind::Text, Level::Link, true, true, Column::Note, "주석", 150, false, 0.16, 0, false },
    { Field::Active, "active", Kind::Flag, Level::Link, false, false, Column::None, nullptr, 0, false, 0, 0, true },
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

// Sets a member in place (appended when absent), keeping the record's other members.
void setMember(json::Value& record, Field f, json::Value v);

} // namespace tolvane::schema
