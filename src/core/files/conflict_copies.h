#pragma once
// The copies that sync tools leave beside a file when two machines changed it
// at once. None of them merges anything: each keeps the losing version under
// a name of its own beside the winner, and the user is left to notice. This
// finds them by their names (one row of a table per tool), says what each
// name tells (when, which device), and merges what a copy holds into the
// document by issue.
#include "core/document/document.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

namespace tolvane::files {

struct ConflictCopy {
    QString path; // absolute
    QString tool; // "Syncthing", "Nextcloud", "Dropbox", ...
    // When the name says the conflict happened (local time); else the
    // copy's modification time.
    QDateTime when;
    // The device or the user the name names; empty when it names none.
    QString device;
};

// When fileName is a conflict copy of document (both names without a
// folder), what its name says; nothing otherwise.
std::optional<ConflictCopy> parseConflictCopy(const QString& document, const QString& fileName);

// Where this program keeps another writer's version that it found in its
// way while saving the file at path: NAME.tolvane-conflict-DATE-TIME.EXT
// beside it (n > 0: -n after the time, for a second one in that second).
QString ownConflictCopyPath(const QString& path, const QDateTime& when, int n = 0);

// The conflict copies of the file at path in its folder, oldest first.
// Folders, links and anything but a regular file are left out.
std::vector<ConflictCopy> findConflictCopies(const QString& path);

// The copy's issues merged into the document's, by issue: an issue the
// document lacks is added where the copy has it, an issue both hold once,
// and an issue that differs stays in both versions (the document's first).
// base (the issues the file held when last read or written) serves only to
// see that the copy holds nothing new: a copy equal to it or to the document
// changes nothing. It is never taken as the copy's ancestor, since a
// conflict copy is a sibling of the file, not its descendant: a three-way
// merge from it would drop every issue that the copy lacks.
Document mergeConflictCopy(const Document& base, const Document& document, const Document& copy);

// What the copy holds that the document lacks: the positions in the copy of
// its issues that have no equal in the document.
std::vector<int> issuesOnlyIn(const Document& copy, const Document& document);

// Watches a document's folder and says when the set of its conflict copies
// changed. A burst of events comes out as one look at the folder; where the
// file system sends no notifications, a poll every few seconds stands in.
class ConflictCopyWatcher : public QObject {
    Q_OBJECT
public:
    explicit ConflictCopyWatcher(QObject* parent = nullptr);

    // Watches the folder of the file at path; an empty path watches nothing.
    // Looks at once.
    void watch(const QString& path);
    QString path() const { return m_path; }
    const std::vector<ConflictCopy>& copies() const { return m_copies; }
    // Looks at the folder now.
    void rescan();
    void setTiming(int debounce_ms, int poll_ms);

signals:
    // The copies now found differ from those found before.
    void copiesChanged();

private:
    QFileSystemWatcher m_system;
    QTimer m_debounce;
    QTimer m_poll;
    QString m_path;
    std::vector<ConflictCopy> m_copies;
};

} // namespace tolvane::files
