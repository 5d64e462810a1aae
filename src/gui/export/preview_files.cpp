#include "gui/export/preview_files.h"

#include "core/files/file_errors.h"
#include "core/files/project_file.h"
#include "core/shell/exit_cleanup.h"
#include "core/shell/failure.h"
#include "gui/shell/guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane {

namespace {

// Pages that must not outlive the run carry the process id, so that a later
// start can tell the pages of a run that ended without removing them.
const QRegularExpression& privatePageName()
{
    static const QRegularExpression name(QStringLiteral("^issues_\\d{8}_\\d{6}-p(\\d+)\\.html$"));
    return name;
}

QString privateName(const QString& fileName)
{
    const QString pid = QStringLiteral("-p%1").arg(QCoreApplication::applicationPid());
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return fileName + pid;
    return fileName.left(dot) + pid + fileName.mid(dot);
}

void scheduleRemoval(const QString& path)
{
    // aboutToQuit is emitted when the event loop ends, whether the window was
    // closed or Exit chosen; exit() and the termination signals are covered
    // by exit_cleanup itself.
    static QPointer<QCoreApplication> hooked;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && hooked != app) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, guarded([] { removePrivatePreviews(); }));
        hooked = app;
    }
    exit_cleanup::remove_at_exit(path);
}

QString temporaryFolder()
{
    // Qt gives an empty location when the configured folder does not exist;
    // the page would then land in the working directory under a relative name.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QFileInfo folder(location);
    if (location.isEmpty() || !folder.isDir())
        return QString();
    return folder.absoluteFilePath();
}

[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw TracedError(QStringLiteral("%1: %2").arg(path, why));
}

} // namespace

QString reservePreviewPath(const QString& fileName, bool removeAtExit)
{
    const QString folder = temporaryFolder();
    if (folder.isEmpty())
        throw TracedError(QStringLiteral("No usable temporary folder (\"%1\")")
                              .arg(QStandardPaths::writableLocation(QStandardPaths::TempLocation)));
    const QString path = QDir(folder).filePath(removeAtExit ? privateName(fileName) : fileName);
    if (removeAtExit)
        scheduleRemoval(path);
    return path;
}

void writePreviewBytes(const QString& path, const QByteArray& bytes)
{
    // A temporary file is created with mode 0600 and exclusively, so no other
    // user can open the page even for the moment before it is complete.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        fail(path, file.errorString());
    try {
        files::writeToDevice(&file, bytes);
    } catch (const WriteError& e) {
        fail(path, e.message());
    }
    if (!file.flush())
        fail(path, file.errorString());
    // An earlier preview of the same second is replaced. Removing a symbolic
    // link planted under that name removes the link, never what it points to.
    QFile::remove(path);
    if (!file.rename(path))
        fail(path, file.errorString());
    file.setAutoRemove(false);
}

QString writePreviewFile(const QString& fileName, const QByteArray& bytes, bool removeAtExit)
{
    const QString path = reservePreviewPath(fileName, removeAtExit);
    writePreviewBytes(path, bytes);
    return path;
}

void removePrivatePreviews()
{
    exit_cleanup::remove_all();
}

int sweepStalePreviews()
{
    const QString folder = temporaryFolder();
    if (folder.isEmpty())
        return 0;
    int removed = 0;
#ifdef Q_OS_UNIX
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ QStringLiteral("issues_*-p*.html") }, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = privatePageName().match(name);
        bool number = false;
        const qint64 pid = match.hasMatch() ? match.captured(1).toLongLong(&number) : 0;
        if (!number || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        // Still running: its pages go when it ends. A process of another
        // user's under that id cannot have written a page of this user's.
        if (::kill(pid_t(pid), 0) == 0 || (errno != ESRCH && errno != EPERM))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st;
        // Only pages of this user's, never a link: unlink removes the link
        // alone, but a link is not one of these pages.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::unlink(path.constData()) == 0)
            ++removed;
    }
#endif
    return removed;
}

} // namespace tolvane
