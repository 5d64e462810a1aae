#pragma once
// The reader that Open runs first: one pass over the bytes straight into the
// document value, each string checked as strict UTF-8 and turned into UTF-16
// once. It decides nothing about bad input: on anything that is not a valid
// JSON text (syntax, encoding, nesting beyond MAX_NESTING) it gives up, and
// the exact reader in json_reader.cpp reads the text again for the precise
// error. For every text it takes, the value is the one the exact reader gives.
#include "core/document/json_value.h"

#include <QtGlobal>

#include <functional>

namespace tolvane::json {

// True with the value in out when the bytes are a valid JSON text.
bool parseJsonFast(const char* data, qsizetype size, Value* out);

// Fills into with up to max next bytes of a text; 0 at its end. May throw.
using ReadMore = std::function<qsizetype(char* into, qsizetype max)>;
// The same for a text read piece by piece as the reading needs it, about
// chunk bytes at a time: the elements of the arrays at the top (a project's
// issues) are turned into values as their bytes come and the bytes dropped,
// so that the text is never held whole beside its value. Takes and refuses
// exactly the texts parseJsonFast takes and refuses, with the same value.
bool parseJsonFastStreamed(const ReadMore& read, Value* out, qsizetype chunk = 4 << 20);

} // namespace tolvane::json
