#pragma once
// The desktop's services that differ between Windows and other desktops.
#include <QString>

namespace tolvane::platform {

// Opens an existing local file or folder with the desktop's default application.
bool openLocalPath(const QString& path);

} // namespace tolvane::platform
