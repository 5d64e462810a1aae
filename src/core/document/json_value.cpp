/*
 * Implements a JSON value as a variant whose arrays and objects sit in reference-counted payloads,
 * so copies share them until one side writes. Const access leaves sharing alone and answers a
 * wrong type with an empty result; writable access detaches first and throws on a wrong type.
 * Whether a value is held as const therefore decides which of the two a caller gets. Numbers keep
 * their text and are converted only when tested for truth.
 */
#include "core/document/json_value.h"

#include <stdexcept>

namespace tolvane::json {

namespace {
// The const accessors return references, so their fallbacks must outlive the call.
const QString kEmptyString;
const Array kEmptyArray;
const Object kEmptyObject;
} // namespace

Value::Value(json::Array a)
    : m_data(Shared<json::Array> {
        QExplicitlySharedDataPointer<Payload<json::Array>>(new Payload<json::Array>(std::move(a))) })
{
}

Value::Value(json::Object o)
    : m_data(Shared<json::Object> {
        QExplicitlySharedDataPointer<Payload<json::Object>>(new Payload<json::Object>(std::move(o))) })
{
}

// The text is stored as given, with no check that it spells a number, so "1.0" does not turn into
// "1".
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
    const auto* a = std::get_if<Shared<Array>>(&m_data);
    return a ? a->d->items : kEmptyArray;
}

Array& Value::array()
{
    auto* a = std::get_if<Shared<Array>>(&m_data);
    if (!a)
        throw std::logic_error("json value is not an array");
    // This pointer type does not detach by itself; without the call, a write would show in each
    // value sharing the payload. Only this level is copied: nested arrays and objects stay shared
    // until written to themselves.
    a->d.detach();
    return a->d->items;
}

const Object& Value::object() const
{
    const auto* o = std::get_if<Shared<Object>>(&m_data);
    return o ? o->d->items : kEmptyObject;
}

Object& Value::object()
{
    auto* o = std::get_if<Shared<Object>>(&m_data);
    if (!o)
        throw std::logic_error("json value is not an object");
    o->d.detach();
    return o->d->items;
}

const Value* Value::find(const QString& key) const
{
    const auto* o = std::get_if<Shared<Object>>(&m_data);
    if (!o)
        return nullptr;
    for (const Member& m : o->d->items)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

Value* Value::find(const QString& key)
{
    // The const search runs first so that a miss leaves the payload shared. After a hit, object()
    // may move this value to its own copy, so the search is repeated there.
    if (!static_cast<const Value*>(this)->find(key))
        return nullptr;
    for (Member& m : object())
        if (m.first == key)
            return &m.second;
    return nullptr;
}

// A key already present keeps its place and gets the new value; a new one goes to the end.
void Value::set(const QString& key, Value v)
{
    if (Value* existing = find(key)) {
        *existing = std::move(v);
        return;
    }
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

const void* Value::sharedPayload() const
{
    if (const auto* a = std::get_if<Shared<Array>>(&m_data))
        return a->d.data();
    if (const auto* o = std::get_if<Shared<Object>>(&m_data))
        return o->d.data();
    return nullptr;
}

// Compares payload addresses, not contents: equal arrays built separately do not share, and
// scalars give false even when equal.
bool Value::sharesWith(const Value& o) const
{
    if (const auto* a = std::get_if<Shared<Array>>(&m_data))
        if (const auto* b = std::get_if<Shared<Array>>(&o.m_data))
            return a->d == b->d;
    if (const auto* a = std::get_if<Shared<Object>>(&m_data))
        if (const auto* b = std::get_if<Shared<Object>>(&o.m_data))
            return a->d == b->d;
    return false;
}

// The variant compares which alternative is held first, so the number 1 and the text "1" differ.
bool Value::operator==(const Value& o) const
{
    return m_data == o.m_data;
}

} // namespace tolvane::json
