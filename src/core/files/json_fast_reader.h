#pragma once
// The reader that Open runs first: one pass over the bytes straight into the
// document value, each string checked as strict UTF-8 and turned into UTF-16
// once. It decides nothing about bad input: on anything that is not a valid
// JSON text (syntax, encoding, nesting beyond MAX_NESTING) it gives up, and
// the exact reader in json_reader.cpp reads the text again for the precise
// error. For every text it takes, the value is the one the exact reader gives.
#include "core/files/json_value.h"

#include <QtGlobal>

namespace tolvane::json {

// True with the value in out when the bytes are a valid JSON text.
bool parse_json_fast(const char* data, qsizetype size, Value* out);

} // namespace tolvane::json
