#pragma once
// The TXT and CSV exports as pure functions: document and export set in,
// the file's bytes out. The caller picks the file and writes the bytes.
#include "core/document/document.h"

#include <QByteArray>
#include <vector>

namespace tolvane {

// Indented plain text, UTF-8 without a byte-order mark; every line break,
// those inside names and descriptions included, is the platform's text line ending.
QByteArray format_txt(const Document& issues, const std::vector<int>& set);

// One row per link record (one for an issue without links) under the fixed
// Korean header row; byte-order mark first, CR LF after every row on every platform.
QByteArray format_csv(const Document& issues, const std::vector<int>& set);

} // namespace tolvane
