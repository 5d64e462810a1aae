#pragma once
// The print preview's page in the temporary folder: written readable by the
// user only, and, for a password-protected document, removed again when the
// program ends normally, so that no plaintext copy outlives the run.
#include <QByteArray>
#include <QString>

namespace tolvane {

// Writes bytes to fileName in the temporary folder, replacing an earlier file
// of that name, and gives its absolute path. Throws TracedError when there is
// no usable temporary folder or the file cannot be written. With
// removeAtExit the file is removed when the event loop ends.
QString write_preview_file(const QString& fileName, const QByteArray& bytes, bool removeAtExit);

// Removes the files written with removeAtExit so far.
void remove_private_previews();

} // namespace tolvane
