#include "core/document/issue_schema.h"

#include <cstring>

namespace tolvane::schema {

namespace {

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

bool flag(const json::Value& record, Field f)
{
    const json::Value* v = member(record, f);
    return v ? v->truthy() : spec(f).defaultFlag;
}

void setMember(json::Value& record, Field f, json::Value v)
{
    record.set(key(f), std::move(v));
}

} // namespace tolvane::schema
