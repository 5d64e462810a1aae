/*
 * Watches one path and reports when its file stops matching a recorded identity. File events,
 * folder events and a polling timer all lead to noticed(), which compares stamps and starts a
 * debounce timer, whose timeout emits changed. FileMonitor answers that signal by checking the
 * content against its identity, and emits differs once for each new state it finds.
 */
#include "core/files/file_watcher.h"

#include <QFileInfo>

namespace tolvane::files {

FileWatcher::FileWatcher(QObject* parent)
    : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(200);
    m_poll.setInterval(3000);
    connect(&m_debounce, &QTimer::timeout, this, &FileWatcher::changed);
    connect(&m_poll, &QTimer::timeout, this, [this] { noticed(false); });
    // A file event counts even when the stamp looks the same, since a write within one clock tick
    // can leave it unchanged.
    connect(&m_system, &QFileSystemWatcher::fileChanged, this, [this] { noticed(true); });
    // The folder changes for every file in it; only a new stamp of ours counts.
    connect(&m_system, &QFileSystemWatcher::directoryChanged, this, [this] { noticed(false); });
}

void FileWatcher::watch(const QString& path)
{
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (absolute == m_path)
        return;
    // removePaths warns when given an empty list, hence the tests.
    if (!m_system.files().isEmpty())
        m_system.removePaths(m_system.files());
    if (!m_system.directories().isEmpty())
        m_system.removePaths(m_system.directories());
    // Drops a pending signal that belongs to the previous path.
    m_debounce.stop();
    m_path = absolute;
    m_folder = absolute.isEmpty() ? QString() : QFileInfo(absolute).absolutePath();
    // The present state becomes the baseline, so the first poll stays quiet unless something
    // changes after this.
    m_seen = absolute.isEmpty() ? FileStamp() : stampOf(absolute);
    if (absolute.isEmpty()) {
        m_poll.stop();
        return;
    }
    rearm();
    m_poll.start();
}

void FileWatcher::setTiming(int debounce_ms, int poll_ms)
{
    m_debounce.setInterval(debounce_ms);
    m_poll.setInterval(poll_ms);
}

void FileWatcher::setNotifications(bool on)
{
    m_notifications = on;
    if (!on) {
        if (!m_system.files().isEmpty())
            m_system.removePaths(m_system.files());
        if (!m_system.directories().isEmpty())
            m_system.removePaths(m_system.directories());
    }
    // With notifications off this does nothing, and the poll timer alone keeps watching.
    rearm();
}

void FileWatcher::noticed(bool always)
{
    if (m_path.isEmpty())
        return;
    // Qt stops watching a file that was removed or replaced by a rename. Adding it again before
    // taking the stamp means that a later write raises an event of its own.
    rearm();
    const FileStamp now = stampOf(m_path);
    if (now == m_seen && !always)
        return;
    m_seen = now;
    m_debounce.start(); // restarted by each event of a burst
}

void FileWatcher::rearm()
{
    if (!m_notifications || m_path.isEmpty())
        return;
    // addPath on a path already watched only warns; ask first.
    if (!m_system.files().contains(m_path) && QFileInfo::exists(m_path))
        m_system.addPath(m_path);
    if (!m_system.directories().contains(m_folder) && QFileInfo::exists(m_folder))
        m_system.addPath(m_folder);
}

} // namespace tolvane::files

namespace tolvane::files {

FileMonitor::FileMonitor(QObject* parent)
    : QObject(parent)
{
    connect(&m_watcher, &FileWatcher::changed, this, &FileMonitor::poll);
}

void FileMonitor::track(const QString& path, const FileIdentity& identity)
{
    m_identity = identity;
    m_hasReported = false;
    m_watcher.watch(path);
}

void FileMonitor::stop()
{
    m_identity = FileIdentity();
    m_hasReported = false;
    m_watcher.watch(QString());
}

DiskCheck FileMonitor::check()
{
    if (!tracking())
        return {};
    DiskCheck c = checkFile(m_watcher.path(), m_identity);
    if (c.change == DiskChange::Unchanged) {
        // Adopting the confirmed stamp saves hashing a merely touched file each time. Clearing the
        // flag lets a difference be reported again after the file had returned to the recorded
        // content.
        m_identity = c.now;
        m_hasReported = false;
    }
    return c;
}

void FileMonitor::poll()
{
    const DiskCheck c = check();
    // If a file grows from 10 to 12 bytes, that is reported once; further polls with the same
    // stamp are silent, and growth to 15 bytes is reported anew.
    if (c.change == DiskChange::Unchanged || (m_hasReported && c.now.stamp == m_reported))
        return;
    m_reported = c.now.stamp;
    m_hasReported = true;
    emit differs(c.change);
}

} // namespace tolvane::files
