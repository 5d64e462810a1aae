#pragma once
// Files that must not outlive the process, such as a print preview page with
// a password document's text. They are removed when the process ends: at the
// end of the event loop, through exit() (Qt's X11 plugin calls it when the
// connection to the display is lost), and from the termination signals'
// handler, which may only make async-signal-safe calls: the paths are kept
// in a buffer set aside beforehand, and removing them is a loop of unlink().
#include <QString>

namespace tolvane::exit_cleanup {

// Registers a file for removal at the end of the process. False when the
// buffer is full: the file is then only removed by the next start's sweep.
bool remove_at_exit(const QString& path);
// Removes the registered files and forgets them.
void remove_all();
// Removes the registered files; async-signal-safe, for signal handlers.
void removeAllNow() noexcept;

} // namespace tolvane::exit_cleanup
