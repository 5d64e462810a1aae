#pragma once
// What a document's file was when this program last read or wrote it, and
// whether the file on disk is still that file. Another instance, a sync tool
// or an editor may replace the file while it is open; Save must not write
// over their work unasked.
//
// The check is cheap: it compares size, modification time and the file's
// identity on the volume (inode) first, and reads and hashes the file only
// when they differ or cannot be trusted (a write within the file system's
// timestamp resolution of the recording can leave all three unchanged).
#include "core/files/project_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <functional>

class QIODevice;

namespace tolvane::files {

// The file's metadata, as one stat() sees it.
struct FileStamp {
    bool exists = false;
    bool regular = false; // a plain file (not a folder, pipe or device)
    qint64 size = -1;
    qint64 modifiedNs = 0; // since the epoch, as precise as the platform gives it
    quint64 device = 0; // 0 where the platform gives no file id
    quint64 inode = 0;

    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && regular == o.regular && size == o.size && modifiedNs == o.modifiedNs
            && device == o.device && inode == o.inode;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
    QDateTime modified() const; // local time
};

FileStamp stampOf(const QString& path);

// A fingerprint of bytes: XXH3-128, 16 bytes. Fast (GB/s) rather than secret:
// it tells whether the content changed, nobody attacks it.
QByteArray contentHash(const QByteArray& bytes);
// The same over bytes handed over in pieces.
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;
    void add(const char* data, qint64 size);
    QByteArray digest() const;
    qint64 size() const { return m_size; } // of all the pieces

private:
    struct State;
    State* m_state;
    qint64 m_size = 0;
};

struct FileIdentity {
    FileStamp stamp;
    QByteArray hash; // of the bytes read or written; empty: nothing recorded
    qint64 recordedNs = 0; // wall clock when the stamp was taken

    bool isNull() const { return hash.isEmpty(); }

    // The stamp must be taken before the bytes are read (or after they are
    // written and before anyone else can write), so that a write racing the
    // read shows as a stamp that differs next time, never as one that matches.
    static FileIdentity of(const FileStamp& stamp, const QByteArray& bytes);
    // The same with the bytes' contentHash.
    static FileIdentity ofHash(const FileStamp& stamp, QByteArray hash);

    // For the recovery copy's header: hex text, stable across versions.
    QString toText() const;
    static FileIdentity fromText(const QString& text); // null when unreadable
};

enum class DiskChange {
    Unchanged, // the same bytes (maybe rewritten or touched)
    Changed, // other bytes, or no longer a plain file
    Missing, // removed or moved away
};

struct DiskCheck {
    DiskChange change = DiskChange::Unchanged;
    // Unchanged: the identity to keep from now on (a confirmed stamp makes
    // the next check cheap again). Changed: the stamp seen now.
    FileIdentity now;
};

// Compares the file at path with what was recorded. Reads the file only when
// the stamp alone cannot tell.
DiskCheck checkFile(const QString& path, const FileIdentity& recorded);

// The identity of the file at path as it is now: its stamp, then the hash of
// its bytes read in pieces. Null when nothing readable is there.
FileIdentity identifyFile(const QString& path);

// What a write expects to replace at its path. It is compared after the new
// bytes are written and synced, right before the rename, so that no question
// or prompt between the user's Save and the write can make the write blind.
struct Expected {
    enum class Kind {
        Anything, // whatever regular file is there, or none
        Absent, // nothing: the file was gone when the user chose to write it again
        Same, // the version recorded as identity
    };
    Kind kind = Kind::Anything;
    FileIdentity identity;

    static Expected absent() { return { Kind::Absent, {} }; }
    static Expected same(const FileIdentity& identity) { return { Kind::Same, identity }; }
    // What is at path now: none there, or that version.
    static Expected current(const QString& path);
};

// Throws FileChangedError unless the file at path is what expected says.
void verifyExpected(const QString& path, const Expected& expected);

// Open's read and Save's write, each recording the identity of what it read
// or wrote. They throw what read_file and writeFileAtomically throw.
QByteArray readFileRecorded(const QString& path, FileIdentity* identity);
FileIdentity writeFileRecorded(const QString& path, const QByteArray& bytes);
// The same for bytes written in pieces by writer (never whole in memory):
// they are fingerprinted on their way to the file.
FileIdentity writeFileRecorded(const QString& path, const DeviceWriter& writer);
// The same, replacing only what expected says is there (FileChangedError
// otherwise, with nothing written).
FileIdentity writeFileRecorded(const QString& path, const DeviceWriter& writer, const Expected& expected);

// Time stamps closer than this to their recording cannot rule out a later
// write within the same clock tick (FAT keeps 2 s; ext4 and NTFS follow a
// coarse clock).
constexpr qint64 kAmbiguousStampNs = 2'000'000'000;

} // namespace tolvane::files

Q_DECLARE_METATYPE(tolvane::files::DiskChange)
