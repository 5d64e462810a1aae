#pragma once
// Standard JSON into the document value, keeping member order and the exact
// text of every number. Anything that is not standard JSON (a byte-order mark,
// NaN, comments, raw control characters, lone surrogate escapes) is a
// JsonSyntaxError; invalid UTF-8 an EncodingError; nesting beyond
// MAX_NESTING a NestingTooDeepError.
#include "core/document/json_value.h"

#include <QByteArray>
#include <QString>

namespace tolvane::json {

// Deepest nesting of arrays and objects that is read. The value tree is freed
// recursively, so the bound keeps hostile files from exhausting the stack.
constexpr int MAX_NESTING = 512;

Value parseJson(const QByteArray& utf8);
Value parseJson(const QString& text);

// The reader that gives every error its position and message; parseJson
// hands it whatever its fast pass does not take. Slower, and the same value.
Value parseJsonExact(const QByteArray& utf8);

} // namespace tolvane::json
