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

} // namespace tolvane::platform
