#pragma once
// Recovery copies. While a document has unsaved changes, a copy of it is kept
// in the user's state folder, so that a crash, a kill or a closed window does
// not lose the work; the next start offers the copies whose owners are gone.
//
// This module knows files, locks, threads and timing only. What a copy holds
// (the document's bytes, plain or encrypted) is produced by the caller, on the
// writer thread, so that encoding a large document and the disk's fsync never
// hold up the window. It links Qt Core only.
//
// Layout of the state folder, one owner (process) per token:
//   <token>.recovery          the copy, replaced as a whole (temporary file, fsync, rename)
//   <token>.lock              locked by the owner for as long as it runs (mode 0600)
//   <token>.recovery.damaged  a copy that could not be read, kept aside for the user
#include "core/files/file_errors.h"
#include "core/files/file_identity.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane::recovery {

class OwnerLock;

// $XDG_STATE_HOME/tolvane when XDG_STATE_HOME is an absolute path, else
// ~/.local/state/tolvane; on Windows the local application data folder.
QString defaultFolder();

// Copies are kept only in a real folder of the user's own that nobody else
// can enter (a looser mode of the user's folder is tightened here): returns
// when folder is such a folder or does not exist yet, else throws
// FileAccessError saying why it is refused.
void checkFolder(const QString& folder);

struct Header {
    std::optional<QString> original; // the file the document belongs to; none for a new document
    QDateTime saved; // when the copy was written
    bool encrypted = false; // the payload is an encrypted text
    // The original file as the document last knew it (null: not known), so
    // that a restored document notices when that file changed since; and
    // whether it held top-level data that Save does not write.
    files::FileIdentity originalIdentity;
    bool originalDropsMembers = false;
    // A later change could not be written: the copy holds an older state.
    bool behind = false;
};

// The bytes of a copy: a first line naming the format, one line of JSON with
// the header, the payload's size and XXH3-128 checksum, then the payload.
// The checksum tells a complete copy from a cut-off or damaged one; the
// folder is the user's own, so it needs to be fast rather than secret.
// (Copies written before held a SHA-256 instead, and are still read.)
QByteArray encode(const Header& header, const QByteArray& payload);
struct Copy {
    Header header;
    QByteArray payload;
};
// The header and payload of a complete, unaltered copy; throws
// DamagedCopyError with the reason otherwise.
Copy decode(QByteArray bytes);

// Takes the payload in pieces; false when a piece could not be written.
using Sink = std::function<bool(const char*, qsizetype)>;
// Writes a copy as encode() lays it out, the payload as payload hands it
// over (never whole in memory): a temporary file made exclusively and never
// through a link, synced, then renamed over path. Throws WriteError with the
// reason otherwise (payload's false included); what payload throws passes
// through.
void writeCopy(const QString& path, const Header& header, const std::function<bool(const Sink&)>& payload);

// A copy left by an owner that no longer runs. Its lock is held while this
// object lives, so two instances starting together never both offer it.
class Orphan {
public:
    Orphan(const QString& folder, const QString& token, std::unique_ptr<OwnerLock> lock);
    ~Orphan(); // releases the lock; the copy stays unless it was removed
    Orphan(const Orphan&) = delete;
    Orphan& operator=(const Orphan&) = delete;

    QString path() const { return m_path; }
    // The copy, as read and checked when it was claimed; throws
    // DamagedCopyError, or the reading's error (a link, a FIFO, no access),
    // when it cannot be used.
    Copy read() const;
    // The time to sort by: the header's when readable, else the file's.
    QDateTime when() const { return m_when; }
    bool remove();
    // Renames the copy to <copy>.damaged, never overwriting an earlier one;
    // the new path, or empty when the rename failed.
    QString setAside();

private:
    Copy readCopy() const;

    QString m_path;
    QDateTime m_when;
    std::optional<Copy> m_copy;
    std::exception_ptr m_damage; // why it cannot be used, instead of m_copy
    std::unique_ptr<OwnerLock> m_lock;
};

// The copies in folder whose owners are gone, newest first. Leftover
// temporary files of those owners are deleted on the way.
std::vector<std::unique_ptr<Orphan>> claimOrphans(const QString& folder);

class Writer;

// How one write of the copy ended.
struct WriteOutcome {
    enum class Kind {
        Written, // the copy on disk holds the state handed over
        Failed, // reason says why; the copy on disk holds an older state, or there is none
    };
    Kind kind = Kind::Written;
    QString reason;
};

// This process's copy: written a moment after a change, at most about once a
// second, on a worker thread. The owner says at each write what the copy is
// to hold; the scheduler asks only when it is about to write, so the state
// it sees (the document, its unsaved-changes flag) is the latest one.
class Scheduler : public QObject {
public:
    struct Snapshot {
        // False: the document needs no copy (no unsaved changes, or none may
        // be written); an existing copy is removed.
        bool keep = false;
        Header header; // saved is filled in when the copy is written
        // Runs on the writer thread: the payload. A failure it throws is
        // reported like a failed write.
        std::function<QByteArray()> produce;
        // Instead of produce: the payload handed over in pieces as it is
        // made, so that a large document's text is never held whole.
        std::function<bool(const Sink&)> stream;
    };

    Scheduler(const QString& folder, std::function<Snapshot()> snapshot, QObject* parent = nullptr);
    ~Scheduler() override; // finishes what was handed to the writer, then releases the lock

    // The document changed: a copy is written shortly, unless one is already due.
    void markChanged();
    // Writes (or removes) at once what the snapshot says, and waits: the
    // window is closing, or a restored copy is being taken over. False when
    // the write failed.
    bool flush();
    // Hands a write of what the snapshot says to the writer at once, without
    // waiting, and runs afterWritten on the writer thread once a copy of this
    // state (or a later one) is on disk; never when every such write fails.
    // When no copy is to be written, afterWritten runs on the writer thread
    // as a flush that wrote nothing would report success.
    void writeThen(std::function<void()> afterWritten);
    // The changes are saved or given up: a due write is cancelled and the copy removed.
    void discard();
    // Runs a task on the writer thread, in order with the writes (for work
    // that must not hold up the window, such as deriving a key).
    void runInBackground(std::function<void()> task);
    // Blocks until the writer has done everything handed to it so far.
    void wait();

    QString path() const { return m_path; }
    QString folder() const { return m_folder; }
    bool due() const { return m_timer.isActive(); }

    // Delays: after a change, and the least time between two writes.
    void setTiming(int delay_ms, int min_interval_ms);

    // Called on the GUI thread after each write.
    std::function<void(const WriteOutcome& outcome)> on_written;

private:
    bool writeNow(); // true when it handed a write over

    QString m_folder;
    QString m_path;
    std::function<Snapshot()> m_snapshot;
    std::unique_ptr<Writer> m_writer;
    QTimer m_timer;
    QElapsedTimer m_since_write; // monotonic: a clock change does not stall the copies
    bool m_has_copy = false; // a write was handed over since the last removal
    int m_delay_ms = 300;
    int m_min_interval_ms = 1000;
};

} // namespace tolvane::recovery
