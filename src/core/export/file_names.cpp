/*
 * Decides from the path's text alone whether to append an extension.
 */
#include "core/export/file_names.h"

#include <algorithm>

namespace tolvane {

namespace {
QString lastComponent(const QString& path)
{
    // Without a separator both searches give -1, so the whole path is kept.
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}
} // namespace

bool has_extension(const QString& path)
{
    const QString name = lastComponent(path);
    // Skipping leading dots leaves ".profile" without an extension, while "notes." counts as
    // having one.
    int start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('.'))
        ++start;
    return name.indexOf(QLatin1Char('.'), start) >= 0;
}

QString withDefaultExtension(const QString& path, const QString& ext)
{
    return has_extension(path) ? path : path + ext;
}

QString withRequiredSuffix(const QString& path, const QString& ext)
{
    return path.endsWith(ext, Qt::CaseInsensitive) ? path : path + ext;
}

} // namespace tolvane
