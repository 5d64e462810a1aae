#pragma once
// The extension rules applied to the names chosen in the export and save dialogs.
#include <QString>

namespace tolvane {

// True when the last path component, leading dots aside, contains a dot.
// Both "/" and "\" separate components, so Windows paths read the same everywhere.
bool has_extension(const QString& path);
// Appends ext (with its dot, e.g. ".html") when the name has no extension at all.
QString withDefaultExtension(const QString& path, const QString& ext);
// Appends ext (with its dot, e.g. ".txt") unless the name already ends in it,
// compared without regard to case: notes.TXT stays, notes.md becomes notes.md.txt.
QString withRequiredSuffix(const QString& path, const QString& ext);

} // namespace tolvane
