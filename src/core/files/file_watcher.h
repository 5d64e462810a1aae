#pragma once
// Tells when a document's file may have changed on disk. The owner then
// compares the file with the identity it recorded (file_identity.h), so a
// spurious signal costs one stat().
//
// A rename-replace (sync tools, editors, this program's own Save) ends the
// system's watch on the old file, so the path is added again after every
// signal, and the folder is watched too, which sees a file appear again.
// Where the file system sends no notifications (network shares, some FUSE
// mounts), a poll of the file's stamp every few seconds stands in. A burst of
// events (write, close, rename) comes out as one signal, a moment later.
#include "core/files/file_identity.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tolvane::files {

class FileWatcher : public QObject {
    Q_OBJECT
public:
    explicit FileWatcher(QObject* parent = nullptr);

    // Watches this file from now on; an empty path watches nothing.
    void watch(const QString& path);
    QString path() const { return m_path; }

    // The quiet time that ends a burst, and the poll interval (tests shorten them).
    void setTiming(int debounce_ms, int poll_ms);
    // Off: the poll alone, as on a file system without notifications.
    void setNotifications(bool on);

signals:
    // The file may have changed, been replaced or removed.
    void changed();

private:
    void noticed(bool always);
    void rearm();

    QFileSystemWatcher m_system;
    QTimer m_debounce;
    QTimer m_poll;
    QString m_path;
    QString m_folder;
    FileStamp m_seen;
    bool m_notifications = true;
};

} // namespace tolvane::files

namespace tolvane::files {

// The document's file under watch: what it was when last read or written,
// the watcher, and the check. It says once per new version of the file that
// the file is no longer what the document was made from; what to do about it
// (reload, merge, ask) is the window's business.
class FileMonitor : public QObject {
    Q_OBJECT
public:
    explicit FileMonitor(QObject* parent = nullptr);

    // The document now belongs to path, whose content was recorded as identity.
    void track(const QString& path, const FileIdentity& identity);
    // The document belongs to no file (New, or a file that is gone for good).
    void stop();
    QString path() const { return m_watcher.path(); }
    const FileIdentity& identity() const { return m_identity; }
    bool tracking() const { return !m_identity.isNull(); }

    // Compares the file with the identity now; an unchanged file refreshes it.
    DiskCheck check();
    // Checks, and signals when the file is a version not reported yet
    // (watcher signals, the window's activation).
    void poll();

    FileWatcher& watcher() { return m_watcher; }

signals:
    // The file differs from what the document was made from, or is gone.
    void differs(tolvane::files::DiskChange change);

private:
    FileWatcher m_watcher;
    FileIdentity m_identity;
    FileStamp m_reported; // the version last signalled
    bool m_hasReported = false;
};

} // namespace tolvane::files
