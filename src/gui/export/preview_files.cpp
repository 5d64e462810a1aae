#include "gui/export/preview_files.h"

#include "core/files/project_file.h"
#include "core/shell/failure.h"
#include "gui/shell/guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

namespace tolvane {

namespace {

QStringList& privatePreviews()
{
    static QStringList paths;
    return paths;
}

void scheduleRemoval(const QString& path)
{
    // aboutToQuit is emitted when the event loop ends, whether the window was
    // closed or Exit chosen; a crash or a signal skips it, as it must.
    static QPointer<QCoreApplication> hooked;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && hooked != app) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, guarded([] { remove_private_previews(); }));
        hooked = app;
    }
    if (!privatePreviews().contains(path))
        privatePreviews().append(path);
}

[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw TracedError(QStringLiteral("%1: %2").arg(path, why));
}

} // namespace

QString write_preview_file(const QString& fileName, const QByteArray& bytes, bool removeAtExit)
{
    // Qt gives an empty location when the configured folder does not exist;
    // the page would then land in the working directory under a relative name.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QFileInfo folder(location);
    if (location.isEmpty() || !folder.isDir())
        throw TracedError(QStringLiteral("No usable temporary folder (\"%1\")").arg(location));
    const QString path = QDir(folder.absoluteFilePath()).filePath(fileName);

    // A temporary file is created with mode 0600 and exclusively, so no other
    // user can open the page even for the moment before it is complete.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        fail(path, file.errorString());
    QString why;
    if (!files::write_to_device(&file, bytes, &why))
        fail(path, why);
    if (!file.flush())
        fail(path, file.errorString());
    // An earlier preview of the same second is replaced. Removing a symbolic
    // link planted under that name removes the link, never what it points to.
    QFile::remove(path);
    if (!file.rename(path))
        fail(path, file.errorString());
    file.setAutoRemove(false);
    if (removeAtExit)
        scheduleRemoval(path);
    return path;
}

void remove_private_previews()
{
    for (const QString& path : privatePreviews())
        QFile::remove(path);
    privatePreviews().clear();
}

} // namespace tolvane
