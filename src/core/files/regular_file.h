#pragma once
// Reading a file the user named: only a regular file is read. A FIFO would
// block the program until someone writes to it, a device such as /dev/zero
// never ends, and a folder has no content to show.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QFile;

namespace tolvane::files {

// The most bytes the program reads from one file: what one QByteArray can
// hold, with room for its header (Qt 5 counts sizes in int).
constexpr qint64 kMaxFileBytes = 0x7fffffffLL - 4096;

// Throws FileTooLargeError, before anything is read, when a file of size
// bytes cannot be held: beyond kMaxFileBytes, or beyond the memory the
// system has left (physical and swap) or the process may take. Limits that
// cannot be learnt do not count.
void checkFitsInMemory(qint64 size, const QString& path);

// The whole content of the regular file at `path` (a symbolic link to one
// counts). Throws FileNotFoundError, IsFolderError, NotRegularFileError,
// FileAccessError, FileTooLargeError or TracedError; never blocks on a FIFO.
QByteArray readRegularFile(const QString& path);

// Told after each piece of a read: the bytes read so far and the file's size.
// It may throw to stop the read (an Open that was cancelled).
using ReadStep = std::function<void(qint64 done, qint64 total)>;
// The same, read a few megabytes at a time, telling step after each piece.
QByteArray readRegularFile(const QString& path, const ReadStep& step);

// The same file opened for reading it in pieces, after the same checks,
// throwing the same errors.
std::unique_ptr<QFile> openRegularFile(const QString& path);
// The next piece, up to max bytes, into into; 0 at the end. Throws
// TracedError when the file cannot be read.
qint64 read_piece(QFile& file, const QString& path, char* into, qint64 max);

} // namespace tolvane::files
