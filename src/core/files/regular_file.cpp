/*
 * Opens regular files and reads them into memory, turning failures into typed exceptions.
 * openRegularFile settles what kind of file the path leads to, and both readRegularFile overloads
 * go through it, then through checkFitsInMemory, before they allocate the buffer. A caller that
 * wants to hold less at once takes the open file and calls read_piece until it returns 0. No state
 * is kept between calls; the returned unique_ptr owns the open file.
 */
#include "core/files/regular_file.h"

#include "core/files/file_errors.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane::files {

namespace {

[[noreturn]] void refuseKind(const QString& path, bool folder)
{
    if (folder)
        throw IsFolderError(QStringLiteral("Is a folder, not a file: ") + path);
    throw NotRegularFileError(QStringLiteral("Not a regular file (device, pipe or socket): ") + path);
}

#ifdef Q_OS_UNIX
// Takes the error number as a parameter, so the strings built here cannot disturb it. No case
// needs a break, because each one throws or calls refuseKind, which never returns.
[[noreturn]] void refuseErrno(const QString& path, int err)
{
    const QString reason = errnoText(err) + QStringLiteral(": ") + path;
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        throw FileNotFoundError(QStringLiteral("No such file: ") + path);
    case EACCES:
    case EPERM:
        throw FileAccessError(reason);
    case EISDIR:
        refuseKind(path, true);
    case ENXIO: // a socket, or a FIFO without a writer on some systems
        refuseKind(path, false);
    default:
        throw TracedError(reason);
    }
}
#endif

// What the system and the process still allow to be allocated, in bytes;
// -1 when not known.
qint64 memoryLeft()
{
    // Stays -1 until some source gives a figure; after that the smallest figure wins.
    qint64 left = -1;
#ifdef Q_OS_LINUX
    QFile info(QStringLiteral("/proc/meminfo"));
    if (info.open(QIODevice::ReadOnly)) {
        qint64 available = -1;
        qint64 swapFree = 0;
        // A line such as "MemAvailable: 2000 kB" splits into three parts, and 2000 * 1024 gives
        // 2048000 bytes. Free swap counts only when MemAvailable was found too.
        for (const QByteArray& line : info.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            if (parts[0] == "MemAvailable:")
                available = parts[1].toLongLong() * 1024;
            else if (parts[0] == "SwapFree:")
                swapFree = parts[1].toLongLong() * 1024;
        }
        if (available >= 0)
            left = available + swapFree;
    }
#endif
#ifdef Q_OS_UNIX
    for (const int resource : { RLIMIT_AS, RLIMIT_DATA }) {
        struct rlimit limit { };
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            // rlim_t can hold more than qint64; without the clamp a huge limit could turn negative
            // and be taken for "not known".
            const qint64 cap = qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max())));
            left = left < 0 ? cap : std::min(left, cap);
        }
    }
#endif
    return left;
}

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

void checkFitsInMemory(qint64 size, const QString& path)
{
    // The fixed limit comes first, so a file that is too large in any case is refused without
    // asking the system.
    if (size > kMaxFileBytes)
        throw FileTooLargeError(QStringLiteral("File too large: %1 (%2; at most %3 can be read)")
                                    .arg(path, sizeText(size), sizeText(kMaxFileBytes)));
    const qint64 left = memoryLeft();
    if (left >= 0 && size > left)
        throw FileTooLargeError(
            QStringLiteral("Not enough memory to open %1 (%2; %3 left)").arg(path, sizeText(size), sizeText(left)));
}

QByteArray readRegularFile(const QString& path)
{
    // An empty step selects the single readAll below.
    return readRegularFile(path, ReadStep());
}

// On Unix the kind is checked twice: stat on the path before opening, since merely opening a
// device can have effects, then fstat on the descriptor, which describes the very file that will
// be read.
std::unique_ptr<QFile> openRegularFile(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat before { };
    if (::stat(native.constData(), &before) != 0)
        refuseErrno(path, errno);
    if (!S_ISREG(before.st_mode))
        refuseKind(path, S_ISDIR(before.st_mode));
    // Without blocking, so that a FIFO put in the file's place since the
    // check above is found by the second check instead of hanging here.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        refuseErrno(path, errno);
    struct stat opened { };
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        // Closed before refuseKind, which throws and would leak the descriptor. If fstat itself
        // failed, opened is still zeroed, so the error says "not a regular file" rather than
        // "folder".
        const bool folder = S_ISDIR(opened.st_mode);
        ::close(fd);
        refuseKind(path, folder);
    }
    // O_NONBLOCK was wanted for the open alone; the other status flags are kept as they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto f = std::make_unique<QFile>();
    // AutoCloseHandle passes the descriptor to the QFile, so destroying the returned object closes
    // it.
    if (!f->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw TracedError(f->errorString() + QStringLiteral(": ") + path);
    }
#else
    const QFileInfo info(path);
    if (!info.exists())
        throw FileNotFoundError(QStringLiteral("No such file: ") + path);
    if (!info.isFile())
        refuseKind(path, info.isDir());
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::ReadOnly)) {
        if (f->error() == QFileDevice::PermissionsError || f->error() == QFileDevice::OpenError)
            throw FileAccessError(f->errorString());
        throw TracedError(f->errorString());
    }
#endif
    return f;
}

// May return fewer than max bytes before the end, so callers must go on until 0 rather than stop
// at a short piece.
qint64 read_piece(QFile& file, const QString& path, char* into, qint64 max)
{
    const qint64 n = file.read(into, max);
    if (n < 0)
        throw TracedError(file.errorString() + QStringLiteral(": ") + path);
    return n;
}

QByteArray readRegularFile(const QString& path, const ReadStep& step)
{
    const std::unique_ptr<QFile> opened = openRegularFile(path);
    QFile& f = *opened;
    checkFitsInMemory(f.size(), path);
    if (!step) {
        QByteArray bytes = f.readAll();
        // readAll has no failure value of its own, so the error state is what tells a failed read
        // from a short or empty file.
        if (f.error() != QFileDevice::NoError)
            throw TracedError(f.errorString() + QStringLiteral(": ") + path);
        return bytes;
    }
    constexpr qint64 kPiece = 4 << 20;
    constexpr qint64 kMaxBytes = kMaxFileBytes;
    // The size seen at open; a file that grows meanwhile is read on to its end.
    const qint64 expected = f.size();
    QByteArray bytes;
    // Reserving once spares copying the buffer as it grows. The cast is sound because kMaxBytes is
    // below the largest int.
    bytes.reserve(int(std::min(expected, kMaxBytes)));
    // Reports before the first read, so step can cancel by throwing before any content is read.
    step(0, expected);
    for (;;) {
        const qint64 before = bytes.size();
        qint64 got = 0;
        // A 10 MiB file is read here as 4, 4 and 2 MiB; the next round takes the other branch,
        // gets 0 and ends. A file whose reported size is 0 goes straight to that branch and is
        // still read in full.
        if (before < expected) {
            const qint64 want = std::min(kPiece, std::min(expected, kMaxBytes) - before);
            if (want <= 0)
                throw TracedError(QStringLiteral("File too large: ") + path);
            bytes.resize(int(before + want));
            got = f.read(bytes.data() + before, want);
            // Trims the buffer to what arrived, so a short read, or a file that shrank, leaves no
            // uninitialized bytes at the end.
            bytes.resize(int(before + std::max<qint64>(got, 0)));
        } else {
            // Past the size seen at open: small reads, so the buffer is not
            // grown (and copied) for the end of the file.
            char more[64 * 1024];
            got = f.read(more, sizeof more);
            // Checked before the append, so the size never passes what the int casts can hold.
            if (got > 0 && before + got > kMaxBytes)
                throw TracedError(QStringLiteral("File too large: ") + path);
            if (got > 0)
                bytes.append(more, int(got));
        }
        if (got < 0)
            throw TracedError(f.errorString() + QStringLiteral(": ") + path);
        if (got == 0)
            break;
        // The total rises with a growing file: with 100 bytes expected and 150 read, step gets 150
        // of 150, never more than the whole.
        step(bytes.size(), std::max(expected, qint64(bytes.size())));
    }
    return bytes;
}

} // namespace tolvane::files
