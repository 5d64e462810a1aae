/*
 * Keeps the undo history of a project document as commands that each hold the records needed to go
 * both ways. Pushing a command on the stack runs its redo, so constructors only record state and
 * leave the document unchanged. The stack's clean state and the document's modified flag follow
 * each other, with m_following stopping the echo.
 */
#include "gui/editing/document_history.h"

#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"

namespace tolvane {

// Numbers are one-based for the user: position 0 gives "1. " and the name. A position outside the
// document gives an empty label.
QString issueLabel(const ProjectDocument& document, int position)
{
    if (position < 0 || position >= document.size())
        return QString();
    return QString::number(position + 1) + QStringLiteral(". ") + doc::issueName(document.at(position));
}

namespace {
QString captionOf(const QUndoCommand* command)
{
    if (!command)
        return QString();
    // caption() is built anew on each call, whereas text() keeps the string set in the
    // constructor.
    if (const auto* d = dynamic_cast<const DocumentCommand*>(command))
        return d->caption();
    return command->text();
}
QString filled(const QString& key, const QString& label)
{
    return i18n_fill(key, { { QStringLiteral("{issue}"), label } });
}
} // namespace

InsertIssueCommand::InsertIssueCommand(ProjectDocument* document, int position, json::Value issue)
    : DocumentCommand(document)
    , m_position(position)
    , m_issue(std::move(issue))
    , m_label(QString::number(position + 1) + QStringLiteral(". ") + doc::issueName(m_issue))
{
    setText(caption());
}

void InsertIssueCommand::redo()
{
    m_doc->insert(m_position, m_issue);
}

void InsertIssueCommand::undo()
{
    // Takes the record back from the document, so a later redo inserts it as it stood when undone.
    m_issue = m_doc->remove(m_position);
}

QString InsertIssueCommand::caption() const
{
    return filled(QStringLiteral("만들기 {issue}"), m_label);
}

// The label is read from the document before the first redo, so it shows the name the issue had
// before the edit.
ReplaceIssueCommand::ReplaceIssueCommand(ProjectDocument* document, int position, json::Value issue)
    : DocumentCommand(document)
    , m_position(position)
    , m_other(std::move(issue))
    , m_label(issueLabel(*document, position))
{
    setText(caption());
}

void ReplaceIssueCommand::redo()
{
    // The current record must be copied out before replace overwrites it. m_other then holds
    // whichever version is not in the document.
    json::Value current = m_doc->at(m_position);
    m_doc->replace(m_position, std::move(m_other));
    m_other = std::move(current);
}

void ReplaceIssueCommand::undo()
{
    redo(); // swaps the records back
}

QString ReplaceIssueCommand::caption() const
{
    return filled(QStringLiteral("수정 {issue}"), m_label);
}

RemoveIssueCommand::RemoveIssueCommand(ProjectDocument* document, int position)
    : DocumentCommand(document)
    , m_position(position)
    , m_label(issueLabel(*document, position))
{
    setText(caption());
}

void RemoveIssueCommand::redo()
{
    m_removed = m_doc->remove(m_position);
}

void RemoveIssueCommand::undo()
{
    m_doc->insert(m_position, std::move(m_removed));
    // The record now belongs to the document; the moved-from member is reset to a definite value
    // until the next redo fills it.
    m_removed = json::Value();
}

QString RemoveIssueCommand::caption() const
{
    return filled(QStringLiteral("삭제 {issue}"), m_label);
}

WholeDocumentCommand::WholeDocumentCommand(
    ProjectDocument* document, Kind kind, Document after, const QString& fileName)
    : DocumentCommand(document)
    , m_kind(kind)
    , m_before(document->issues())
    , m_after(std::move(after))
    , m_file(fileName)
{
    setText(caption());
}

void WholeDocumentCommand::redo()
{
    // Passed without a move, since redo may run again after an undo.
    m_doc->replaceIssues(m_after);
}

void WholeDocumentCommand::undo()
{
    m_doc->replaceIssues(m_before);
}

QString WholeDocumentCommand::caption() const
{
    return i18n_fill(
        m_kind == Kind::Reload ? QStringLiteral("다시 불러오기 {filename}") : QStringLiteral("병합 {filename}"),
        { { QStringLiteral("{filename}"), m_file } });
}

DocumentHistory::DocumentHistory(ProjectDocument* document, QObject* parent)
    : QUndoStack(parent)
    , m_doc(document)
{
    setObjectName(QStringLiteral("history"));
    // The commands of another document mean nothing for this one. A document
    // that comes with unsaved changes (a restored copy) has no saved state
    // to undo back to.
    connect(document, &ProjectDocument::replaced, this, guarded([this] {
        // While set, the cleanChanged handler below does not write the modified flag back to the
        // document that is just announcing its own state.
        m_following = true;
        clear();
        // Must follow clear(), which marks the empty stack clean; resetClean() then leaves no
        // index that counts as saved.
        if (m_doc->isModified())
            resetClean();
        m_following = false;
    }));
    connect(document, &ProjectDocument::saved, this, guarded([this] {
        m_following = true;
        setClean();
        m_following = false;
    }));
    // After a save, the first command pushed marks the document modified, and undoing it marks it
    // unmodified again.
    connect(this, &QUndoStack::cleanChanged, this, guarded([this](bool clean) {
        if (!m_following)
            m_doc->setModified(!clean);
    }));
}

// QUndoStack's destructor clears the stack, which emits cleanChanged after
// this object and perhaps the document are gone: nothing may answer then.
DocumentHistory::~DocumentHistory()
{
    blockSignals(true);
}

QString DocumentHistory::undoCaption() const
{
    // index() counts the commands in effect. With three commands and one undone it is 2, so undo
    // names command 1 and redo names command 2.
    return canUndo() ? captionOf(command(index() - 1)) : QString();
}

QString DocumentHistory::redoCaption() const
{
    return canRedo() ? captionOf(command(index())) : QString();
}

} // namespace tolvane
