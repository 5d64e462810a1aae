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

// Blocks of kLargeBlock bytes and more get pages of their own, which go back
// to the system as soon as they are freed. Otherwise the megabytes a reload
// or a merge takes for a moment (the file's text, whole-document vectors,
// the table's row maps) come from the heap between records that stay, and
// the holes they leave stay resident: about a megabyte more with each reload
// of 100,000 issues. Called once at start, before any document is read.
constexpr int kLargeBlock = 1 << 20;
void keepLargeBlocksApart();

} // namespace tolvane::platform
