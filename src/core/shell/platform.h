#pragma once
// The few places where Windows and other desktops differ, chosen in one spot
// so that tests on Linux can run the Windows behaviour too.
#include <QByteArray>
#include <QString>

namespace tolvane::platform {

enum class LineEnding { LF, CRLF };

// CR LF on Windows, LF elsewhere; tests may switch it.
LineEnding textLineEnding();
void setTextLineEnding(LineEnding ending);
// Turns the LF line breaks of a text into the platform's text line ending.
QByteArray toPlatformLineEndings(const QByteArray& lfText);
QString toPlatformLineEndings(const QString& lfText);

// Gives the memory freed since back to the system where the allocator keeps
// it (glibc keeps what the parser's threads freed in their own arenas): a
// reload frees a whole parsed document at once, and without this the
// process would grow by about that much with each one.
void releaseFreedMemory();

} // namespace tolvane::platform
