#pragma once
// The print preview's page in the temporary folder: written readable by the
// user only, and, for a password-protected document, removed again when the
// program ends (also through a termination signal or a lost display), so
// that no plaintext copy outlives the run; such a page carries the process id
// in its name (issues_<time>-p<pid>.html).
#include <QByteArray>
#include <QString>

namespace tolvane {

// Writes bytes to fileName in the temporary folder, replacing an earlier file
// of that name, and gives its absolute path. Throws TracedError when there is
// no usable temporary folder or the file cannot be written. With
// removeAtExit the file is removed when the event loop ends.
QString writePreviewFile(const QString& fileName, const QByteArray& bytes, bool removeAtExit);

// The two steps of writePreviewFile, for a page written off the window's
// thread: the path (on the window's thread; with removeAtExit registered for
// removal before any byte is written), then the writing (on any thread).
QString reservePreviewPath(const QString& fileName, bool removeAtExit);
void writePreviewBytes(const QString& path, const QByteArray& bytes);

// Removes the files written with removeAtExit so far.
void removePrivatePreviews();

// At start: removes the pages written with removeAtExit by runs that have
// ended without removing them (killed outright, or a power cut), if they are
// this user's. Gives how many it removed.
int sweepStalePreviews();

} // namespace tolvane
