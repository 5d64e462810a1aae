#pragma once
// The program's own command line: one document to open, and --help and
// --version. Every other option is Qt's (-platform, -style, ...), which the
// application object takes out of the arguments itself.
#include <QStringList>

namespace tolvane::command_line {

enum class Request { Run, Help, Version };

// From the raw arguments, before the application object exists, so that
// --help and --version also answer without a display: -h or --help, -v or
// --version anywhere before "--".
Request request(const QStringList& arguments);

// The documents named after the program's name, once Qt has taken its own
// options: every argument that is no option ("--" ends the options), a file
// URL as its path, each made absolute.
QStringList documents(const QStringList& arguments);

} // namespace tolvane::command_line
