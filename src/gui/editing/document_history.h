#pragma once
// Undo and redo of the document's changes. Every change is a command on this
// stack; the document's modified state follows the stack's clean state, so
// undoing back to what was saved leaves nothing unsaved. A new document (New,
// Open, a restore) starts a fresh stack.
#include "core/files/project_document.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <functional>

namespace tolvane {

// A command on the document; its caption is looked up in the current
// language each time the menu shows it.
class DocumentCommand : public QUndoCommand {
public:
    explicit DocumentCommand(ProjectDocument* document)
        : m_doc(document)
    {
    }
    virtual QString caption() const = 0;
    // What the step holds of its own in memory, when that can be large.
    virtual qint64 heldBytes() const { return 0; }
    // The step can no longer be undone: what it held goes.
    virtual void release() { }

protected:
    ProjectDocument* m_doc;
};

// "3. 서버 점검": an issue as captions and questions name it.
QString issueLabel(const ProjectDocument& document, int position);

// The commands find their issue by its identity, so an issue that moved
// in between is still the one acted on; an issue taken out and put back
// comes back as the same issue.

// A new issue at position (create; undone, it goes again).
class InsertIssueCommand : public DocumentCommand {
public:
    InsertIssueCommand(ProjectDocument* document, int position, json::Value issue);
    void redo() override;
    void undo() override;
    QString caption() const override;
    // The new issue, once redo ran.
    IssueId issue() const { return m_id; }

private:
    int m_position;
    IssueId m_id = 0;
    json::Value m_issue;
    QString m_label;
};

// The record at position replaced (update); undone, the old record is back.
class ReplaceIssueCommand : public DocumentCommand {
public:
    ReplaceIssueCommand(ProjectDocument* document, int position, json::Value issue);
    void redo() override;
    void undo() override;
    QString caption() const override;

private:
    IssueId m_id;
    json::Value m_other; // the record not in the document at the moment
    QString m_label;
};

// The record at position removed (delete); undone, it is back at its
// position with every member it had.
class RemoveIssueCommand : public DocumentCommand {
public:
    RemoveIssueCommand(ProjectDocument* document, int position);
    void redo() override;
    void undo() override;
    QString caption() const override;

private:
    int m_position; // where it goes back
    IssueId m_id;
    json::Value m_removed;
    QString m_label;
};

// The whole document at once, in one step: a reload takes what the file holds
// (mine undone back), a merge takes the merged issues. The step keeps only
// the records that differ between the two versions, of the issues and of
// the base (what the file held before and after), so it costs about what
// changed, not a whole document.
//
// Undone, the document is again what it was before, against the file as it
// was known then: the base of that time comes back, and fileSide(false) puts
// back the rest of what was known of the file (its recorded identity), so
// that the window sees the file differ again and the next merge starts from
// the old base. Redone, the same for after. Both only while the file has
// not been read or written since (no Save, reload or merge in between);
// otherwise the issues alone change and the file stays as last known.
class WholeDocumentCommand : public DocumentCommand {
public:
    enum class Kind { Reload, Merge };
    // The document's issues now become after. The file was read already: the
    // document's base went from what it was by base (see diffSharing), and
    // its file generation from generationBefore. fileName names the file in
    // the caption.
    WholeDocumentCommand(ProjectDocument* document, Kind kind, Document after, const QString& fileName,
        files::IssuePatch base, quint64 generationBefore, std::function<void(bool redone)> fileSide = {});
    void redo() override;
    void undo() override;
    QString caption() const override;
    qint64 heldBytes() const override;
    void release() override;

private:
    Kind m_kind;
    files::IssuePatch m_issues; // before -> after
    files::PatchIdentities m_ids; // of m_issues' records, from the first run on
    files::IssuePatch m_base; // base before -> base after
    quint64 m_generationBefore;
    quint64 m_generationAfter;
    std::function<void(bool)> m_fileSide;
    QString m_file;
    qint64 m_bytes = 0;
    bool m_done = false; // redo ran once (the push)
};

class DocumentHistory : public QUndoStack {
    Q_OBJECT

public:
    DocumentHistory(ProjectDocument* document, QObject* parent);
    ~DocumentHistory() override;

    // The caption of what undo or redo would do, in the current language.
    QString undoCaption() const;
    QString redoCaption() const;

    // Pushes and runs a step; then, while the whole-document steps hold more
    // than the limit, the oldest ones are dropped (and every step before
    // them), the newest always kept.
    void push(QUndoCommand* command);
    // Undo stops at the oldest step kept.
    bool canUndo() const;
    void undo();
    // Steps were dropped and undo has reached the oldest one kept.
    bool undoDropped() const;
    // In bytes (about what the steps' records take); 256 MiB unless set.
    void setHeldLimit(qint64 bytes);

private:
    void dropOldSteps();

    ProjectDocument* m_doc;
    int m_floor = 0; // the steps below this index are dropped
    qint64 m_limit = qint64(256) << 20;
    bool m_following = false; // the document's own state is being taken over
};

} // namespace tolvane
