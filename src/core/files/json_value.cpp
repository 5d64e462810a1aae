/*
 * Holds one JSON value as a variant and gives typed access to it. Reading a const value as the
 * wrong type gives false or a shared empty string, array or object. The mutable array() and
 * object() throw instead, so a write cannot land in those shared empties. Numbers stay as text.
 */
#include "core/files/json_value.h"

#include <stdexcept>

namespace tolvane::json {

namespace {
const QString kEmptyString;
const Array kEmptyArray;
const Object kEmptyObject;
} // namespace

// The text is not checked here and the JSON writer copies it out as it stands, so it must already
// be a valid JSON number.
Value Value::number(const QString& text)
{
    Value v;
    v.m_data = NumberText { text };
    return v;
}

Value Value::number(long long n)
{
    return number(QString::number(n));
}

Value::Type Value::type() const
{
    // The case numbers follow the order of the variant's alternatives; reordering those means
    // changing them here too.
    switch (m_data.index()) {
    case 0:
        return Type::Null;
    case 1:
        return Type::Bool;
    case 2:
        return Type::Number;
    case 3:
        return Type::String;
    case 4:
        return Type::Array;
    default:
        return Type::Object;
    }
}

bool Value::boolValue() const
{
    const bool* b = std::get_if<bool>(&m_data);
    return b && *b;
}

const QString& Value::numberText() const
{
    const NumberText* n = std::get_if<NumberText>(&m_data);
    return n ? n->text : kEmptyString;
}

const QString& Value::string() const
{
    const QString* s = std::get_if<QString>(&m_data);
    return s ? *s : kEmptyString;
}

const Array& Value::array() const
{
    const Array* a = std::get_if<Array>(&m_data);
    return a ? *a : kEmptyArray;
}

Array& Value::array()
{
    Array* a = std::get_if<Array>(&m_data);
    if (!a)
        throw std::logic_error("json value is not an array");
    return *a;
}

const Object& Value::object() const
{
    const Object* o = std::get_if<Object>(&m_data);
    return o ? *o : kEmptyObject;
}

Object& Value::object()
{
    Object* o = std::get_if<Object>(&m_data);
    if (!o)
        throw std::logic_error("json value is not an object");
    return *o;
}

const Value* Value::find(const QString& key) const
{
    const Object* o = std::get_if<Object>(&m_data);
    if (!o)
        return nullptr;
    // Linear in the number of members; with a repeated name the first one wins.
    for (const Member& m : *o)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

Value* Value::find(const QString& key)
{
    return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

void Value::set(const QString& key, Value v)
{
    if (Value* existing = find(key)) {
        *existing = std::move(v);
        return;
    }
    // find() also gives null for a value that is no object, and then object() throws
    // std::logic_error.
    object().emplace_back(key, std::move(v));
}

bool Value::truthy() const
{
    switch (type()) {
    case Type::Null:
        return false;
    case Type::Bool:
        return boolValue();
    case Type::Number: {
        bool ok = false;
        // Texts such as "0.00" and "-0" give a zero here and count as false.
        const double d = numberText().toDouble(&ok);
        // A number too large for a double is still not zero.
        return !ok || d != 0.0;
    }
    case Type::String:
        return !string().isEmpty();
    case Type::Array:
        return !array().empty();
    case Type::Object:
        return !object().empty();
    }
    return false;
}

bool Value::operator==(const Value& o) const
{
    return m_data == o.m_data;
}

} // namespace tolvane::json
