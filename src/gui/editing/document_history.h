#pragma once
// Undo and redo of the document's changes. Every change is a command on this
// stack; the document's modified state follows the stack's clean state, so
// undoing back to what was saved leaves nothing unsaved. A new document (New,
// Open, a restore) starts a fresh stack.
#include "core/files/project_document.h"

#include <QUndoCommand>
#include <QUndoStack>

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

protected:
    ProjectDocument* m_doc;
};

// "3. 서버 점검": an issue as captions and questions name it.
QString issueLabel(const ProjectDocument& document, int position);

// A new issue at position (create; undone, it goes again).
class InsertIssueCommand : public DocumentCommand {
public:
    InsertIssueCommand(ProjectDocument* document, int position, json::Value issue);
    void redo() override;
    void undo() override;
    QString caption() const override;

private:
    int m_position;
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
    int m_position;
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
    int m_position;
    json::Value m_removed;
    QString m_label;
};

// The whole document at once, in one step: a reload takes what the file holds
// (mine undone back), a merge takes the merged issues. Both lists share their
// records with the document, so holding them costs little even at a hundred
// thousand issues.
class WholeDocumentCommand : public DocumentCommand {
public:
    enum class Kind { Reload, Merge };
    // The document's issues now become after; fileName names the file in the caption.
    WholeDocumentCommand(ProjectDocument* document, Kind kind, Document after, const QString& fileName);
    void redo() override;
    void undo() override;
    QString caption() const override;

private:
    Kind m_kind;
    Document m_before;
    Document m_after;
    QString m_file;
};

class DocumentHistory : public QUndoStack {
    Q_OBJECT

public:
    DocumentHistory(ProjectDocument* document, QObject* parent);
    ~DocumentHistory() override;

    // The caption of what undo or redo would do, in the current language.
    QString undoCaption() const;
    QString redoCaption() const;

private:
    ProjectDocument* m_doc;
    bool m_following = false; // the document's own state is being taken over
};

} // namespace tolvane
