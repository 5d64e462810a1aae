/*
 * Ties file metadata to a hash of the content so that a later check can tell whether a file still
 * holds the recorded bytes. Reads stamp first and hash second, while writes hash the bytes and
 * stamp the temporary file before it takes its place; both end in a FileIdentity. checkFile
 * compares such an identity with the disk, and verifyExpected turns its answer into a
 * FileChangedError. A write that expects a certain version runs that comparison through two hooks
 * it hands to writeFileAtomically.
 */
#include "core/files/file_identity.h"

#include "core/files/file_errors.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "core/files/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#define XXH_INLINE_ALL
#include <xxhash.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <utility>

namespace tolvane::files {

namespace {

qint64 nowNs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000;
}

#ifdef Q_OS_UNIX
FileStamp fromStat(const struct stat& st)
{
    FileStamp s;
    s.exists = true;
    s.regular = S_ISREG(st.st_mode);
    s.size = st.st_size;
    // Seconds are widened to 64 bits before the multiplication: 5 s and 250 ns give 5'000'000'250.
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    return s;
}
#endif

} // namespace

QDateTime FileStamp::modified() const
{
    return QDateTime::fromMSecsSinceEpoch(modifiedNs / 1'000'000);
}

FileStamp stampOf(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone yields a stamp with exists
    // false, just like an empty path. Callers that must tell the two apart also ask isSymLink.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return fromStat(st);
#else
    FileStamp s;
    const QFileInfo info(path);
    if (!info.exists())
        return s;
    s.exists = true;
    s.regular = info.isFile();
    s.size = info.size();
    // device and inode stay 0 on this branch, so comparing stamps rests on size and time alone.
    s.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1'000'000;
    return s;
#endif
}

QByteArray contentHash(const QByteArray& bytes)
{
    const XXH128_hash_t h = XXH3_128bits(bytes.constData(), size_t(bytes.size()));
    XXH128_canonical_t canonical;
    // The canonical form has a fixed byte order, so a hash stored as text compares equal on a
    // machine of other endianness.
    XXH128_canonicalFromHash(&canonical, h);
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), int(sizeof canonical.digest));
}

struct ContentHasher::State {
    XXH3_state_t xxh;
};

ContentHasher::ContentHasher()
    : m_state(new State)
{
    // A new state holds no valid seed or counters until it is reset; add() relies on this.
    XXH3_128bits_reset(&m_state->xxh);
}

ContentHasher::~ContentHasher()
{
    delete m_state;
}

void ContentHasher::add(const char* data, qint64 size)
{
    XXH3_128bits_update(&m_state->xxh, data, size_t(size));
    m_size += size;
}

QByteArray ContentHasher::digest() const
{
    // Taking the digest leaves the state as it was, so more pieces may follow. The pieces'
    // boundaries do not matter: the result equals contentHash of the joined bytes.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&m_state->xxh));
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), int(sizeof canonical.digest));
}

FileIdentity FileIdentity::of(const FileStamp& stamp, const QByteArray& bytes)
{
    return ofHash(stamp, contentHash(bytes));
}

FileIdentity FileIdentity::ofHash(const FileStamp& stamp, QByteArray hash)
{
    FileIdentity id;
    id.stamp = stamp;
    id.hash = std::move(hash);
    id.recordedNs = nowNs();
    return id;
}

QString FileIdentity::toText() const
{
    if (isNull())
        return QString();
    // Six fields split by single spaces, in the order fromText reads them. exists and regular are
    // not stored; fromText sets both to true.
    return QStringList { QString::number(stamp.size), QString::number(stamp.modifiedNs), QString::number(stamp.device),
        QString::number(stamp.inode), QString::number(recordedNs), QString::fromLatin1(hash.toHex()) }
        .join(QLatin1Char(' '));
}

FileIdentity FileIdentity::fromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    // The empty text of a null identity splits into one part, so it comes back as null here.
    if (parts.size() != 6)
        return {};
    bool ok[5] = {};
    FileIdentity id;
    id.stamp.size = parts[0].toLongLong(&ok[0]);
    id.stamp.modifiedNs = parts[1].toLongLong(&ok[1]);
    id.stamp.device = parts[2].toULongLong(&ok[2]);
    id.stamp.inode = parts[3].toULongLong(&ok[3]);
    id.recordedNs = parts[4].toLongLong(&ok[4]);
    const QByteArray hash = QByteArray::fromHex(parts[5].toLatin1());
    for (bool b : ok)
        if (!b)
            return {};
    // fromHex skips characters that are not hex digits instead of failing, so a damaged hash shows
    // up as a wrong length.
    if (hash.size() != 16)
        return {};
    id.stamp.exists = true;
    id.stamp.regular = true;
    id.hash = hash;
    return id;
}

namespace {

// The content hash of the file at path, read in pieces so that a document's
// file is not held whole again. Throws what openRegularFile throws.
QByteArray hashOfFile(const QString& path)
{
    ContentHasher hasher;
    const std::unique_ptr<QFile> file = openRegularFile(path);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    // A read of 0 bytes ends the loop; an empty file thus gives the hash of no bytes, which is 16
    // bytes long and not a null identity.
    while (const qint64 n = read_piece(*file, path, piece.data(), piece.size()))
        hasher.add(piece.constData(), n);
    return hasher.digest();
}

} // namespace

// The result starts as Unchanged, so the paths that return without setting change report the same
// content. The tests run from cheap to costly: existence, then kind and size, then the whole
// stamp, and last the hash.
DiskCheck checkFile(const QString& path, const FileIdentity& recorded)
{
    DiskCheck result;
    const FileStamp seen = stampOf(path);
    result.now.stamp = seen;
    if (!seen.exists) {
        result.change = DiskChange::Missing;
        return result;
    }
    if (!seen.regular || seen.size != recorded.stamp.size) {
        result.change = DiskChange::Changed;
        return result;
    }
    // A file modified at 10.0 s and recorded at 11.5 s is ambiguous, because 1.5 s is under the 2
    // s limit; recorded at 13 s it is not. A modification time ahead of the clock gives a negative
    // difference and is ambiguous too.
    const bool ambiguous = recorded.recordedNs - recorded.stamp.modifiedNs < kAmbiguousStampNs;
    if (seen == recorded.stamp && !ambiguous) {
        result.now = recorded;
        return result;
    }
    // Same size, but the stamp moved or cannot be trusted: the bytes decide,
    // read in pieces so that the document's file is not held whole again.
    QByteArray hash;
    try {
        hash = hashOfFile(path);
    } catch (...) {
        // What cannot be read cannot be shown to be the same.
        result.change = DiskChange::Changed;
        return result;
    }
    if (hash != recorded.hash) {
        result.change = DiskChange::Changed;
        return result;
    }
    // The identity gets the stamp seen now and a fresh recording time. Once the file has been left
    // alone for 2 s, the next check can settle on the stamp without reading.
    result.now.hash = std::move(hash);
    result.now.recordedNs = nowNs();
    return result;
}

FileIdentity identifyFile(const QString& path)
{
    const FileStamp stamp = stampOf(path); // before the bytes, see FileIdentity::of
    if (!stamp.exists || !stamp.regular)
        return {};
    try {
        return FileIdentity::ofHash(stamp, hashOfFile(path));
    } catch (...) {
        return {};
    }
}

Expected Expected::current(const QString& path)
{
    // A dangling link has no stamp but still occupies the path, so it must not count as absent. It
    // falls through to a null identity.
    if (!stampOf(path).exists && !QFileInfo(path).isSymLink())
        return absent();
    // A file that cannot be read gets a null identity, which nothing matches:
    // the write then refuses rather than replace what it could not look at.
    return same(identifyFile(path));
}

void verifyExpected(const QString& path, const Expected& expected)
{
    switch (expected.kind) {
    case Expected::Kind::Anything:
        return;
    case Expected::Kind::Absent:
        if (stampOf(path).exists || QFileInfo(path).isSymLink())
            throw FileChangedError(QStringLiteral("A file appeared meanwhile: ") + path);
        return;
    case Expected::Kind::Same:
        // The null test comes first because a null identity stands for something that could not be
        // read, and must refuse the write whatever is on disk.
        if (expected.identity.isNull() || checkFile(path, expected.identity).change != DiskChange::Unchanged)
            throw FileChangedError(QStringLiteral("Changed on disk meanwhile: ") + path);
        return;
    }
}

QByteArray readFileRecorded(const QString& path, FileIdentity* identity)
{
    // The order matters: with the stamp taken after the read, a write in between would pair the
    // old bytes with the new stamp and pass as unchanged.
    const FileStamp stamp = stampOf(path);
    QByteArray bytes = read_file(path);
    *identity = FileIdentity::of(stamp, bytes);
    return bytes;
}

namespace {

// Passes every write on to the file and fingerprints it on the way.
class HashingDevice : public QIODevice {
public:
    explicit HashingDevice(QIODevice* target)
        : m_target(target)
    {
        // Opened at construction because QIODevice refuses writes on a device that is not open.
        open(QIODevice::WriteOnly);
    }

    QByteArray digest() const { return m_hasher.digest(); }
    // The fingerprint is of the bytes in the order written: a writer must not
    // go back over them.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // Only what the target accepted is hashed: if it takes 600 of 1000 bytes, those 600 count
        // and the caller learns of the short write from the return value.
        const qint64 n = m_target->write(data, len);
        if (n > 0)
            m_hasher.add(data, n);
        if (n < 0)
            setErrorString(m_target->errorString());
        return n;
    }

private:
    QIODevice* m_target;
    ContentHasher m_hasher;
};

// The temporary file's own stamp: the rename keeps it, and a writer that
// replaces the file right after the rename cannot slip in under it.
FileStamp stampOfDevice(QIODevice* device)
{
#ifdef Q_OS_UNIX
    auto* file = qobject_cast<QFileDevice*>(device);
    struct stat st;
    // Without the flush, bytes still in Qt's buffer would be missing from the size and could
    // change the modification time later. Any failure here gives an empty stamp, and the callers
    // then stat the path after the write.
    if (file && file->flush() && ::fstat(file->handle(), &st) == 0)
        return fromStat(st);
#else
    Q_UNUSED(device);
#endif
    return {};
}

} // namespace

FileIdentity writeFileRecorded(const QString& path, const QByteArray& bytes)
{
    FileStamp stamp;
    writeFileAtomically(path, [&](QIODevice* device) {
        writeToDevice(device, bytes);
        stamp = stampOfDevice(device);
    });
    if (!stamp.exists)
        stamp = stampOf(path);
    return FileIdentity::of(stamp, bytes);
}

FileIdentity writeFileRecorded(const QString& path, const DeviceWriter& writer)
{
    return writeFileRecorded(path, writer, Expected());
}

FileIdentity writeFileRecorded(const QString& path, const DeviceWriter& writer, const Expected& expected)
{
    FileStamp stamp;
    QByteArray hash;
    PutInPlace put;
    if (expected.kind == Expected::Kind::Absent)
        put.mode = PutInPlace::Mode::Absent;
    if (expected.kind == Expected::Kind::Same) {
        put.mode = PutInPlace::Mode::Displaced;
        // The check runs on the path handed in, not on the target path. expected is captured by
        // reference, which holds because the hook is used during the call below.
        put.isExpected = [&expected](const QString& displaced) {
            return checkFile(displaced, expected.identity).change == DiskChange::Unchanged;
        };
    }
    writeFileAtomically(
        path,
        [&](QIODevice* device) {
            HashingDevice hashing(device);
            writer(&hashing);
            hash = hashing.digest();
            // The stamp comes from the underlying device, since the hashing wrapper is no
            // QFileDevice and has no handle to query.
            stamp = stampOfDevice(device);
        },
        [&] { verifyExpected(path, expected); }, put);
    if (!stamp.exists)
        stamp = stampOf(path);
    return FileIdentity::ofHash(stamp, hash);
}

} // namespace tolvane::files
