#pragma once
// The document being worked on, as one object: the issues, the file they
// belong to, whether they changed since, and how Save writes them. It changes
// only through its own methods, and each says what changed, so the table, the
// search result, the window title, the edit buttons and the recovery copies
// follow it without being told by hand.
#include "core/document/document.h"
#include "core/files/crypto.h"
#include "core/files/issue_identity.h"
#include "core/files/issue_patch.h"
#include "core/files/project_io.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace tolvane {

// What one change did to the issues.
struct DocumentChange {
    enum class Kind {
        Inserted, // a record now stands at position; the later ones moved up one
        Changed, // the record at position was replaced
        Removed, // the record at position is gone; the later ones moved down one
        Reset, // every record was replaced (New, Open, a restore)
    };
    Kind kind = Kind::Reset;
    int position = -1; // -1 for Reset
};

class ProjectDocument : public QObject {
    Q_OBJECT

public:
    explicit ProjectDocument(QObject* parent = nullptr);
    ~ProjectDocument() override;

    const Document& issues() const { return m_issues; }
    int size() const { return int(m_issues.size()); }
    bool empty() const { return m_issues.empty(); }
    // Throws TracedError for a position outside the document.
    const json::Value& at(int position) const;
    // The identity of the issue at a position (see issue_identity.h); throws
    // TracedError for a position outside the document.
    IssueId idAt(int position) const;
    // Where the issue stands now; -1 when it is gone.
    int positionOf(IssueId id) const;

    // The file the issues were opened from or last saved to.
    const std::optional<QString>& path() const { return m_path; }
    // Unsaved changes.
    bool isModified() const { return m_modified; }
    // A new number before every change of the issues is announced, so what
    // was worked out from them can tell whether it still holds.
    quint64 revision() const { return m_revision; }
    // The change that gave the issues their current revision.
    const DocumentChange& lastChange() const { return m_lastChange; }
    // The issues as last loaded or saved: what the file on disk holds.
    const Document& base() const { return m_base; }
    // Save writes the file encrypted under a password.
    bool encryptsOnSave() const { return m_encrypts; }
    // The key of the password that opened or last saved an encrypted
    // document, for its recovery copies: the file on disk is encrypted under
    // it; none otherwise.
    const std::shared_ptr<crypto::SessionKey>& sessionKey() const { return m_key; }
    // The file that held top-level members besides the issues, which Save
    // does not write: a Save over it asks first.
    const std::optional<QString>& foreignMembersPath() const { return m_foreign; }

    // Edits. Positions count from 0; each throws TracedError for a position
    // outside the document and marks it modified. An inserted record is a new
    // issue unless it brings back the identity of one taken out (undo);
    // replace keeps the issue's identity.
    IssueId append(json::Value issue);
    IssueId insert(int position, json::Value issue, IssueId id = 0);
    void replace(int position, json::Value issue);
    json::Value remove(int position);

    // The one way to replace the whole document: New, Open, the command line,
    // a drop and a restore. The loaded project brings the issues, its key and
    // whether it was encrypted; Save encrypts when it was, or when a text in it
    // is encrypted.
    void resetTo(files::LoadedProject project, std::optional<QString> path, bool modified = false);
    // Save wrote the issues to path; the key when it encrypted them, none
    // when it wrote them plain.
    void markSaved(const QString& path, std::shared_ptr<crypto::SessionKey> key = nullptr);

    // The issues become target within the same document and file (a reload,
    // a merge, and their undo and redo): what was done before stays undoable,
    // so this is no `replaced`. A few edits go one issue at a time, so the
    // table keeps its place; many come as one Reset. Marks it modified unless
    // nothing changed.
    void replaceIssues(const Document& target);
    // The same by a patch: forward from its old version to its new one, or
    // back. The document must be the version the patch starts from. Each
    // record put in continues the identity of the one it matches among those
    // taken out (continuedRecords) or is a new issue; given ids, what they
    // hold is used and an empty one is filled, so that undo and redo bring
    // back the same issues.
    void applyPatch(const files::IssuePatch& patch, bool forward, files::PatchIdentities* ids = nullptr);
    // The file was read again (a reload, a merge) and now holds base: the
    // next merge starts from it, a Save over it asks when it held other
    // members, and its key (none: it was plain) opens it again.
    void fileReadAgain(Document base, std::shared_ptr<crypto::SessionKey> key, bool dropsMembers);
    // A new number each time the document learns what its file holds (Open,
    // a restore, a reload, a merge, Save), so that an undo step can tell
    // whether the file is still what it was when the step was made.
    quint64 fileGeneration() const { return m_fileGeneration; }
    // A reload or a merge undone or redone: the base and its number are back
    // as they were then.
    void restoreFileState(Document base, quint64 generation);
    // A restored document whose copy recorded what its file held.
    void setBase(Document base);

    void setModified(bool modified);
    void setEncryptsOnSave(bool on);

signals:
    void changed(const tolvane::DocumentChange& change);
    void modifiedChanged(bool modified);
    void pathChanged();
    void encryptsOnSaveChanged(bool on);
    // After markSaved: what is on disk is what is in memory.
    void saved();
    // After resetTo: another document took this one's place (New, Open, a
    // restore), so what was done to the old one cannot be undone in it.
    void replaced();
    // Around replaceIssues when it changes anything, so a view can keep the
    // current issue and its scroll position where it can, and show the many
    // changes in between at once. issuesReplaced comes also when a change
    // in between failed.
    void aboutToReplaceIssues();
    void issuesReplaced();

private:
    void checkPosition(int position, int end) const;
    void edited(DocumentChange::Kind kind, int position);
    void setPath(std::optional<QString> path);
    void newFileGeneration() { m_fileGeneration = ++m_generations; }
    IssueId newId() { return ++m_lastId; }
    files::PatchIdentities identitiesOf(const files::IssuePatch& patch);

    Document m_issues;
    std::vector<IssueId> m_ids; // beside m_issues, one per record
    IssueId m_lastId = 0; // the last identity handed out
    Document m_base;
    std::optional<QString> m_path;
    std::optional<QString> m_foreign;
    std::shared_ptr<crypto::SessionKey> m_key;
    bool m_modified = false;
    bool m_encrypts = false;
    quint64 m_revision = 0;
    quint64 m_fileGeneration = 0;
    quint64 m_generations = 0; // the last number handed out
    DocumentChange m_lastChange;
};

} // namespace tolvane

Q_DECLARE_METATYPE(tolvane::DocumentChange)
