#pragma once
// The document value: a JSON tree that keeps what a file had. Members stay in
// file order and numbers keep the exact text they were written in, so that
// members this program does not know survive an Open followed by a Save.
//
// Arrays and objects are shared on copy and copied only when one of the
// sharers changes them, so copying a whole document (for a recovery copy or
// an undo step) costs a reference count per issue, not a deep copy. The
// counts are atomic: a copy may be read on another thread while the original
// changes here.
#include <QSharedData>
#include <QString>
#include <utility>
#include <variant>
#include <vector>

namespace tolvane::json {

class Value;
using Member = std::pair<QString, Value>;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

class Value {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Value() = default; // null
    Value(std::nullptr_t) { }
    Value(bool b)
        : m_data(b)
    {
    }
    Value(const QString& s)
        : m_data(s)
    {
    }
    Value(QString&& s)
        : m_data(std::move(s))
    {
    }
    Value(const char16_t* s)
        : m_data(QString::fromUtf16(s))
    {
    }
    Value(json::Array a);
    Value(json::Object o);

    // A number given by its JSON text, e.g. "1e400"; the text is written back unchanged.
    static Value number(const QString& text);
    static Value number(long long n);

    Type type() const { return Type(m_data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    bool boolValue() const; // false unless Bool
    const QString& numberText() const; // empty unless Number
    const QString& string() const; // empty unless String
    const json::Array& array() const; // empty unless Array
    json::Array& array(); // requires Array; unshares it first
    const json::Object& object() const;
    json::Object& object(); // requires Object; unshares it first

    // Object members by name (first match); nullptr when absent or not an object.
    const Value* find(const QString& key) const;
    Value* find(const QString& key); // unshares the object first
    // Replaces the value of an existing member in place, or appends a new member.
    void set(const QString& key, Value v);

    // Python-style truth value: null, false, 0, "", [] and {} are false.
    bool truthy() const;

    // Whether both share one array or object (a copy not yet changed).
    bool sharesWith(const Value& o) const;
    // What its sharers share: the array or object; nullptr for any other value.
    const void* sharedPayload() const;

    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    struct NumberText {
        QString text;
        bool operator==(const NumberText& o) const { return text == o.text; }
    };
    template <class T> struct Payload : QSharedData {
        explicit Payload(T v)
            : items(std::move(v))
        {
        }
        T items;
    };
    template <class T> struct Shared {
        QExplicitlySharedDataPointer<Payload<T>> d;
        bool operator==(const Shared& o) const { return d == o.d || d->items == o.d->items; }
    };
    std::variant<std::monostate, bool, NumberText, QString, Shared<json::Array>, Shared<json::Object>> m_data;
};

} // namespace tolvane::json
