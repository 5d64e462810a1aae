#pragma once
// The document and its file on disk, kept in step when another program (a
// second instance, a sync tool, an editor) writes the file: a clean document
// follows the file, a document with unsaved changes shows the bar above the
// table and merges on request, and no Save writes over a version of the file
// it has not seen without asking.
#include "core/files/file_watcher.h"
#include "core/files/issue_patch.h"
#include "core/files/merge.h"
#include "core/files/project_io.h"

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QMainWindow;

namespace tolvane {

class DiskChangeBar;
class DocumentHistory;
class ProjectDocument;

class DiskSync : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The password prompt of Open, with this hint instead of Open's.
        std::function<files::PasswordPrompt(const QString& hint)> passwordPrompt;
        std::function<void(const QString& path, const std::exception_ptr& failure)> showOpenFailure;
        std::function<void()> saveAs; // File > Save As, chosen in the question before a Save
    };

    // A reload and a merge are commands on the history, so either can be undone.
    DiskSync(ProjectDocument* document, DocumentHistory* history, QMainWindow* window, Hooks hooks);
    ~DiskSync() override;

    // The bar above the table; the window lays it out.
    DiskChangeBar* bar() const { return m_bar; }
    files::FileMonitor& monitor() { return m_monitor; }

    // Open, a reload or Save read or wrote the document's file: from now on
    // the document is that file as recorded.
    // wroteIt: a Save wrote it (what the document held when the file was
    // last read is still known, see wrote).
    void recorded(const QString& path, const files::FileIdentity& identity, bool wroteIt = false);
    // Save wrote the document's base to the recorded file; before is the base
    // before that Save. The first Save since the file was last read keeps it:
    // what this window's Saves added since is then known.
    void wrote(Document before);
    // A restored copy belongs to this file as it was at the time of the copy
    // (null identity: not known). With baseKnown the document's base is what
    // the file held then, and a merge is three-way; without (a copy from
    // before copies kept it), a merge keeps every issue of both.
    void restored(const std::optional<QString>& path, const files::FileIdentity& identity, bool baseKnown = false);
    // The document's base is what the recorded file holds.
    bool baseKnown() const { return m_baseKnown; }
    // The file on disk now is the one recorded and the document's base is
    // what it holds: what the base holds is in the file.
    bool fileIsBase();
    // The document belongs to no file any more (New).
    void forget();

    // Before Save writes the target: what the write may replace there, or
    // nothing when it may not write. When the file is not what the document
    // was made from, asks: merge (then the Save goes on with the merged
    // document unless there were conflicts), overwrite, Save As or cancel.
    // The answer holds for the version the question was about: the write
    // compares the file with it at its very end, and when another version
    // came meanwhile, Save calls this again with again set, and asks again.
    std::optional<files::Expected> mayWrite(const QString& target, bool again = false);

    // Reloads the file over a document without unsaved changes (or when the
    // user gave those up), through Open's pipeline; false when it failed or
    // the user gave up at the password. The document is then the file, saved;
    // undone, the issues before are back, unsaved.
    bool reload();
    // Merges the file on disk into the document, unsaved, as one command;
    // false when the file could not be read (reported) or the user gave up
    // at the password.
    bool merge();

    // The window was activated: another program may have written meanwhile.
    void windowActivated();

signals:
    // A reload replaced the issues (not sent when the file held the same).
    void reloaded(const QString& fileName, const tolvane::Document& before, const tolvane::Document& after);
    // A merge kept both sides of these issues (the records as merged), for
    // the table to mark them.
    void conflictsKept(const tolvane::Document& records);

private:
    // What is known of the file besides the document's base, as an undo
    // step of a reload or a merge puts it back.
    struct FileSide {
        files::FileIdentity identity;
        bool baseKnown = true;
        bool unknownOriginal = false;
    };
    FileSide fileSide() const;
    // The records of a fresh parse that the base or the document hold already
    // become theirs; the patch from the base to *theirs.
    files::IssuePatch shareRecords(Document* theirs) const;
    void releaseParseLater();
    std::function<void(bool)> switchesFileSide(const QString& path, FileSide before, FileSide after);

    void onDiffers(files::DiskChange change);
    void handlePending();
    // The file as it is now. mayAsk false: when the password the session
    // keeps does not open it, nothing is asked and *lockedOut is set.
    std::optional<files::LoadedProject> readTheirs(
        files::FileIdentity* identity, bool mayAsk = true, bool* lockedOut = nullptr);
    bool reload(bool asked);
    // The recorded file was renamed to a conflict copy beside its path, as a
    // sync tool keeps the losing side of a conflict: the file there now is
    // not made from the document's base.
    bool recordedMovedAside() const;
    // The version this window wrote, kept beside the file as a conflict copy
    // when the version that replaced it lacks an issue that its Saves added
    // since the file was last read here: no other writer can have seen such
    // an issue and removed it; a sync tool that looked at the file before a
    // Save renamed its version over it, and the issue would be nowhere else.
    void keepWrittenIfLost(const Document& theirs);
    void reportConflicts(const files::MergeResult& result);
    void showStatus(const QString& text);

    ProjectDocument* m_doc;
    DocumentHistory* m_history;
    QMainWindow* m_window;
    Hooks m_hooks;
    DiskChangeBar* m_bar;
    files::FileMonitor m_monitor;
    bool m_baseKnown = true; // the document's base is what the recorded file held
    bool m_unknownOriginal = false; // a restored copy whose file's identity was not recorded
    std::optional<Document> m_beforeWrite; // the base before the first Save since the file was last read
    bool m_busy = false; // in a question, a reload or a merge
    bool m_pending = false; // a change came while busy or while a box was open
    int m_lastConflicts = 0;
};

} // namespace tolvane
