#pragma once
// Reading a file the user named: only a regular file is read. A FIFO would
// block the program until someone writes to it, a device such as /dev/zero
// never ends, and a folder has no content to show.
#include <QByteArray>
#include <QString>

namespace tolvane::files {

// The whole content of the regular file at `path` (a symbolic link to one
// counts). Throws FileNotFoundError, IsFolderError, NotRegularFileError,
// FileAccessError or TracedError; never blocks on a FIFO.
QByteArray read_regular_file(const QString& path);

} // namespace tolvane::files
