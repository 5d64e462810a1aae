#pragma once
// Opening a link text: a web address goes to the browser, an existing local
// file or folder to its default application, anything else to the toolkit's
// reading of user input. No widgets and no messages; the open buttons of the
// issue table call this and ignore the result.
#include <QString>

namespace tolvane {

// True when something was handed to the desktop and the desktop accepted it;
// false on every refusal or failure. Nothing is shown and nothing is thrown.
// A relative path is taken from folder (the working directory when empty):
// the document's folder, so a link beside the document opens from anywhere.
bool _open_path_or_url(const QString& text, const QString& folder = QString());

// The local file or folder a link names by an absolute path, when it is not
// there (empty otherwise: a web address, a relative path, or something that
// exists), so the open button can say so instead of doing nothing.
QString missingLocalPath(const QString& text);

} // namespace tolvane
