/*
 * Turns the field table into lookups and into typed reads and writes of issue and link records.
 * Reads go through one member search and fall back to a neutral value or the field's default when
 * the member is absent, so callers need no checks first. Writes end in setting or removing a
 * member; clearing a state, tag list or date removes it. The key texts are built once from the
 * table and shared, and field values serve as indexes into it, so the enum and the rows must stay
 * in the same order.
 */
#include "core/document/issue_schema.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace tolvane::schema {

namespace {

// Both arrays run parallel to kFields, so one index serves the row, its text and its byte count.
struct Keys {
    std::array<QString, kFields.size()> text;
    std::array<qsizetype, kFields.size()> utf8Size {};
    Keys()
    {
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            text[i] = QString::fromLatin1(kFields[i].key);
            utf8Size[i] = qsizetype(std::strlen(kFields[i].key));
        }
    }
};

// Built on the first call and kept until the program ends, so what key() and knownKey() hand out
// stays valid for callers that hold on to it.
const Keys& keys()
{
    static const Keys k;
    return k;
}

// Comparing code units in place costs less than QString's comparison, which
// a reader of every member of 100,000 issues feels.
bool sameKey(const QString& a, const QString& b)
{
    const qsizetype n = a.size();
    if (b.size() != n)
        return false;
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    qsizetype i = 0;
    while (i < n && x[i] == y[i])
        ++i;
    return i == n;
}

} // namespace

const FieldSpec* specOfColumn(int column)
{
    // Fields without a column carry -1 in the table; without this check, column -1 would match the
    // Links row.
    if (column < 0 || column >= kColumnCount)
        return nullptr;
    for (const FieldSpec& f : kFields)
        if (int(f.column) == column)
            return &f;
    return nullptr;
}

bool columnSpansIssue(int column)
{
    const FieldSpec* f = specOfColumn(column);
    return f && f->level == Level::Issue;
}

// The attribute is a pointer to one of the row's bool members: &FieldSpec::searched with
// Level::Link gives Link and Note.
std::vector<Field> fieldsOf(Level level, bool FieldSpec::*attribute)
{
    std::vector<Field> out;
    for (const FieldSpec& f : kFields)
        if (f.level == level && f.*attribute)
            out.push_back(f.field);
    return out;
}

std::vector<Field> fieldsOfKind(Level level, Kind kind)
{
    std::vector<Field> out;
    for (const FieldSpec& f : kFields)
        if (f.level == level && f.kind == kind)
            out.push_back(f.field);
    return out;
}

const QString& key(Field f)
{
    return keys().text[std::size_t(f)];
}

const QString* knownKey(const char* utf8, qsizetype size)
{
    const Keys& k = keys();
    // The length is compared first, so memcmp stays within both texts and "link" cannot match the
    // start of "links".
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (k.utf8Size[i] == size && std::memcmp(kFields[i].key, utf8, std::size_t(size)) == 0)
            return &k.text[i];
    return nullptr;
}

const json::Value* member(const json::Value& record, Field f)
{
    if (!record.isObject())
        return nullptr;
    const QString& k = key(f);
    for (const json::Member& m : record.object())
        if (sameKey(m.first, k))
            return &m.second;
    return nullptr;
}

const QString& text(const json::Value& record, Field f)
{
    static const QString none;
    const json::Value* v = member(record, f);
    return v ? v->string() : none;
}

const json::Array& links(const json::Value& issue)
{
    static const json::Array none;
    const json::Value* v = member(issue, Field::Links);
    return v ? v->array() : none;
}

// Only an absent member takes the default. For Active, whose default is true, a link without the
// member is active, while one holding null or 0 is not.
bool flag(const json::Value& record, Field f)
{
    const json::Value* v = member(record, f);
    return v ? v->truthy() : spec(f).defaultFlag;
}

// Throws std::logic_error when the record is not an object, since Value::set has nothing to append
// to.
void setMember(json::Value& record, Field f, json::Value v)
{
    record.set(key(f), std::move(v));
}

void removeMember(json::Value& record, Field f)
{
    if (!member(record, f))
        return; // leaves a shared record shared
    json::Object& o = record.object();
    const QString& k = key(f);
    // Drops every match, because member() reads the first one: a repeat left behind would bring
    // its value into view after the removal.
    o.erase(std::remove_if(o.begin(), o.end(), [&](const json::Member& m) { return sameKey(m.first, k); }), o.end());
}

namespace {

const QString& doneText()
{
    static const QString t = QStringLiteral("done");
    return t;
}

// Takes ASCII digits only; QChar::isDigit would also accept those of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Exactly yyyy-MM-dd: a looser reader (Qt's ISO form takes a time after it, or
// a sign before the year) would read texts no other reader takes as dates.
QDate readDate(const QString& s)
{
    // The size test comes first and makes the fixed indexes valid. "2024-02-30" passes the shape
    // checks and is turned down only by QDate.
    if (s.size() != 10 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-'))
        return QDate();
    for (int i : { 0, 1, 2, 3, 5, 6, 8, 9 })
        if (!isDigit(s[i]))
            return QDate();
    return QDate(s.left(4).toInt(), s.mid(5, 2).toInt(), s.mid(8, 2).toInt()); // null when no such day
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// The match is exact, case included: "Done" reads as open.
bool isDone(const json::Value& issue)
{
    const json::Value* v = member(issue, Field::State);
    return v && v->isString() && v->string() == doneText();
}

QStringList tags(const json::Value& issue)
{
    QStringList out;
    const json::Value* v = member(issue, Field::Tags);
    if (!v)
        return out;
    for (const json::Value& item : v->array())
        if (item.isString())
            out.append(item.string());
    return out;
}

QDate date(const json::Value& issue, Field f)
{
    const json::Value* v = member(issue, f);
    return v && v->isString() ? readDate(v->string()) : QDate();
}

// The text must reach the 19 characters of yyyy-MM-ddTHH:mm:ss before Qt parses it. A text with no
// offset is then taken as local time.
QDateTime stamp(const json::Value& issue, Field f)
{
    const json::Value* v = member(issue, f);
    if (!v || !v->isString())
        return QDateTime();
    const QString& s = v->string();
    // A date alone is no moment; Qt's reader would take it as midnight.
    if (s.size() < 19 || s[10] != QLatin1Char('T') || !readDate(s.left(10)).isValid())
        return QDateTime();
    return QDateTime::fromString(s, Qt::ISODate);
}

bool isOverdue(const json::Value& issue, QDate today)
{
    if (isDone(issue))
        return false;
    const QDate due = date(issue, Field::Due);
    // Strictly before: an issue due today is not overdue yet.
    return due.isValid() && due < today;
}

void setDone(json::Value& issue, bool done)
{
    if (done)
        setMember(issue, Field::State, doneText());
    else
        removeMember(issue, Field::State);
}

// Stores the texts as given; trimming and dropping repeats is done in parseTags(), not here.
void setTags(json::Value& issue, const QStringList& tags)
{
    if (tags.isEmpty()) {
        removeMember(issue, Field::Tags);
        return;
    }
    json::Array items;
    items.reserve(std::size_t(tags.size()));
    for (const QString& t : tags)
        items.emplace_back(t);
    setMember(issue, Field::Tags, std::move(items));
}

void setDate(json::Value& issue, Field f, QDate d)
{
    if (d.isValid())
        setMember(issue, f, dateText(d));
    else
        removeMember(issue, f);
}

void setStamp(json::Value& issue, Field f, const QDateTime& t)
{
    if (t.isValid())
        setMember(issue, f, stampText(t));
    else
        removeMember(issue, f);
}

QString dateText(QDate d)
{
    if (!d.isValid())
        return QString();
    // The year is filled in first; the two-text arg() then replaces %2 and %3 together. 5 March
    // 2024 gives "2024-03-05".
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(d.month()), twoDigits(d.day()));
}

QString stampText(const QDateTime& t)
{
    if (!t.isValid())
        return QString();
    // Written by hand: Qt's ISO form writes "Z" for UTC and drops the offset of
    // a local time in some versions; every stamp carries its offset the same way.
    const int offset = t.offsetFromUtc();
    // The sign is written separately, so hours and minutes are split from the absolute offset:
    // -12600 seconds gives 210 minutes, written as "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    // Restates the same moment at that fixed offset, so the clock time written agrees with the
    // suffix.
    const QDateTime wall = t.toOffsetFromUtc(offset);
    return dateText(wall.date()) + QLatin1Char('T') + twoDigits(wall.time().hour()) + QLatin1Char(':')
        + twoDigits(wall.time().minute()) + QLatin1Char(':') + twoDigits(wall.time().second())
        + QLatin1Char(offset < 0 ? '-' : '+') + twoDigits(minutes / 60) + QLatin1Char(':') + twoDigits(minutes % 60);
}

// "Red, red ,, Blue" gives "Red" and "Blue": the set holds case-folded forms for the comparison,
// while the list keeps the typed spelling and order.
QStringList parseTags(const QString& typed)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& part : typed.split(QLatin1Char(','))) {
        const QString tag = part.trimmed();
        if (tag.isEmpty())
            continue;
        const QString folded = tag.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        out.append(tag);
    }
    return out;
}

} // namespace tolvane::schema
