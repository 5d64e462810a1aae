#pragma once
// A tiny tmpfs, mounted in a mount namespace of this test process's own (it
// goes away with the process, also after a crash), that a test fills up to
// see what a full disk does. Needs the right to mount: root, as on CI. Header
// only, so that core tests can use it too.
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tolvane::test {

class SmallDisk {
public:
    // Mounts a tmpfs of the given size at mountPoint (an existing folder).
    SmallDisk(const QString& mountPoint, int kib)
        : m_root(mountPoint)
    {
        static const int privateNamespace = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return errno;
            return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
        }();
        if (privateNamespace != 0) {
            m_why = QStringLiteral("no mount namespace of its own: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(privateNamespace)));
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, options.constData()) != 0) {
            m_why = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

    // Takes every free block, so that the next write that needs one fails
    // with "No space left on device".
    void fill()
    {
        const QByteArray path = QFile::encodeName(QDir(m_root).filePath(QStringLiteral(".filler")));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return;
        const QByteArray block(1024, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) { }
        while (::write(fd, "x", 1) > 0) { }
        ::close(fd);
    }
    void makeRoom() { QFile::remove(QDir(m_root).filePath(QStringLiteral(".filler"))); }

private:
    QString m_root;
    QString m_why;
    bool m_mounted = false;
};

} // namespace tolvane::test
