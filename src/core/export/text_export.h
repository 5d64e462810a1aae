#pragma once
// The TXT and CSV exports as pure functions: document and export set in,
// the file's bytes out. The caller picks the file and writes the bytes.
#include "core/document/document.h"
#include "core/export/issue_fields.h"

#include <QByteArray>
#include <vector>

namespace tolvane {

// Indented plain text, UTF-8 without a byte-order mark; every line break,
// those inside names and descriptions included, is the platform's text line
// ending. A done state, the tags and the due date each have a line under the
// name, "caption: value" in the captions given.
QByteArray formatTxt(const Document& issues, const std::vector<int>& set, const FieldCaptions& captions = {});

// One row per link record (one for an issue without links) under the fixed
// Korean header row; byte-order mark first, CR LF after every row on every
// platform. When the document has any state, tag or due date, three columns
// follow the note (상태, 태그, 기한), filled in the issue's first row.
QByteArray formatCsv(const Document& issues, const std::vector<int>& set);

} // namespace tolvane
