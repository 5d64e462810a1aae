/*
 * Undo and redo for the project document: the commands that change it and the stack that runs
 * them. Commands for a single issue find it by id, and putting an issue back hands in its old id,
 * because other steps on the stack look it up by that. A whole-document step holds one patch for
 * the issues and one for the file state, and switches the latter only at the file generation it
 * expects. The stack ties its clean state to the document's modified flag, and frees old heavy
 * steps beyond a byte limit by raising a floor where undo stops.
 */
#include "gui/editing/document_history.h"

#include "core/shell/failure.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"

#include <unordered_set>

namespace tolvane {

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
    // caption() is put together at each call, while text() keeps the string set when the command
    // was made.
    if (const auto* d = dynamic_cast<const DocumentCommand*>(command))
        return d->caption();
    return command->text();
}
QString filled(const QString& key, const QString& label)
{
    return i18nFill(key, { { QStringLiteral("{issue}"), label } });
}
int positionOf(const ProjectDocument& document, IssueId id)
{
    const int position = document.positionOf(id);
    // Stops the step before a negative position can reach the document.
    if (position < 0)
        throw TracedError(QStringLiteral("Issue %1 of an undo step is not in the document").arg(id));
    return position;
}
} // namespace

// The issue is not in the document yet, so issueLabel cannot supply the label. The label reads
// m_issue because the parameter has been moved from, which requires m_issue to be declared before
// m_label.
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
    // The id from the first run goes back in on each redo, so that later steps recorded for this
    // issue find it again.
    m_id = m_doc->insert(m_position, m_issue, m_id);
}

void InsertIssueCommand::undo()
{
    m_issue = m_doc->remove(positionOf(*m_doc, m_id));
}

QString InsertIssueCommand::caption() const
{
    return filled(QStringLiteral("만들기 {issue}"), m_label);
}

ReplaceIssueCommand::ReplaceIssueCommand(ProjectDocument* document, int position, json::Value issue)
    : DocumentCommand(document)
    , m_id(document->idAt(position))
    , m_other(std::move(issue))
    , m_label(issueLabel(*document, position))
{
    setText(caption());
}

void ReplaceIssueCommand::redo()
{
    const int position = positionOf(*m_doc, m_id);
    // Taken before replace overwrites it. m_other holds whichever record is not in the document,
    // which is why the same swap serves both directions.
    json::Value current = m_doc->at(position);
    m_doc->replace(position, std::move(m_other));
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
    , m_id(document->idAt(position))
    , m_label(issueLabel(*document, position))
{
    setText(caption());
}

void RemoveIssueCommand::redo()
{
    // Looked up afresh on each run, and kept as the place where undo puts the record back.
    m_position = positionOf(*m_doc, m_id);
    m_removed = m_doc->remove(m_position);
}

void RemoveIssueCommand::undo()
{
    m_doc->insert(m_position, std::move(m_removed), m_id);
    m_removed = json::Value();
}

QString RemoveIssueCommand::caption() const
{
    return filled(QStringLiteral("삭제 {issue}"), m_label);
}

// Order matters to the caller: the document must still hold the old issues, since the diff is
// taken from them, but already the new file generation, which is stored here as the one after the
// step.
WholeDocumentCommand::WholeDocumentCommand(ProjectDocument* document, Kind kind, Document after,
    const QString& fileName, files::IssuePatch base, quint64 generationBefore, std::function<void(bool)> fileSide)
    : DocumentCommand(document)
    , m_kind(kind)
    , m_issues(files::diffSharing(document->issues(), &after))
    , m_base(std::move(base))
    , m_generationBefore(generationBefore)
    , m_generationAfter(document->fileGeneration())
    , m_fileSide(std::move(fileSide))
    , m_file(fileName)
{
    // One set serves both patches, so a record that both hold is counted once.
    std::unordered_set<const void*> counted; // the two share most of their records
    m_bytes = m_issues.bytes(&counted) + m_base.bytes(&counted);
    setText(caption());
}

void WholeDocumentCommand::redo()
{
    m_doc->applyPatch(m_issues, true, &m_ids);
    // The first run comes after the file was read: the document holds its state already.
    if (m_done && m_doc->fileGeneration() == m_generationBefore) {
        m_doc->restoreFileState(files::patchForward(m_doc->base(), m_base), m_generationAfter);
        if (m_fileSide)
            m_fileSide(true);
    }
    m_done = true;
}

void WholeDocumentCommand::undo()
{
    m_doc->applyPatch(m_issues, false, &m_ids);
    // With generations 4 before and 5 after, undo at 5 goes back to 4 and redo at 4 returns to 5.
    // At any other generation the file state belongs to something later, and only the issues
    // change.
    if (m_doc->fileGeneration() == m_generationAfter) {
        m_doc->restoreFileState(files::patchBackward(m_doc->base(), m_base), m_generationBefore);
        if (m_fileSide)
            m_fileSide(false);
    }
}

qint64 WholeDocumentCommand::heldBytes() const
{
    return m_bytes;
}

// Leaves a shell that can no longer change the document back, so the step must lie below the
// floor. With m_bytes at 0, dropOldSteps does not count it again.
void WholeDocumentCommand::release()
{
    m_issues = files::IssuePatch();
    m_ids = files::PatchIdentities();
    m_base = files::IssuePatch();
    m_fileSide = nullptr;
    m_bytes = 0;
}

QString WholeDocumentCommand::caption() const
{
    return i18nFill(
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
        // clear() may emit cleanChanged, which would reset the document's modified flag before it
        // is read below. m_following keeps that handler quiet.
        m_following = true;
        clear();
        m_floor = 0;
        if (m_doc->isModified())
            resetClean();
        m_following = false;
    }));
    connect(document, &ProjectDocument::saved, this, guarded([this] {
        m_following = true;
        setClean();
        m_following = false;
    }));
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
    return canUndo() ? captionOf(command(index() - 1)) : QString();
}

void DocumentHistory::push(QUndoCommand* command)
{
    // The base class runs the command's redo and takes ownership. It may also delete the command,
    // so the pointer must not be used afterwards.
    QUndoStack::push(command);
    dropOldSteps();
}

bool DocumentHistory::canUndo() const
{
    return index() > m_floor && QUndoStack::canUndo();
}

// Hides QUndoStack::undo, which is not virtual: a call through a QUndoStack pointer would go past
// the floor.
void DocumentHistory::undo()
{
    if (canUndo())
        QUndoStack::undo();
}

bool DocumentHistory::undoDropped() const
{
    // Tells a history cut short by the limit from one where nothing has been done yet.
    return m_floor > 0 && index() <= m_floor;
}

void DocumentHistory::setHeldLimit(qint64 bytes)
{
    m_limit = bytes;
    // A lower limit takes effect at once; a higher one brings no released step back.
    dropOldSteps();
}

void DocumentHistory::dropOldSteps()
{
    // QUndoStack cannot take steps off its bottom; the dropped ones stay as
    // empty shells below the floor, which undo never passes.
    std::vector<std::pair<int, qint64>> held; // (index, bytes) of the steps kept
    qint64 total = 0;
    for (int i = m_floor; i < count(); ++i) {
        if (const auto* d = dynamic_cast<const DocumentCommand*>(command(i))) {
            const qint64 n = d->heldBytes();
            if (n > 0) {
                held.emplace_back(i, n);
                total += n;
            }
        }
    }
    // The last step done and any undone ones above it are kept, even when they alone exceed the
    // limit.
    const int newest = index() - 1;
    int floor = m_floor;
    for (const auto& [i, n] : held) {
        if (total <= m_limit || i >= newest)
            break;
        total -= n;
        // Everything up to this step goes, light steps included. With a limit of 100, 60, 50 and
        // 40 bytes held at indexes 1, 3 and 4, and index() at 5, the total of 150 falls to 90
        // after index 1; the floor becomes 2, and step 0 is lost too.
        floor = i + 1;
    }
    if (floor == m_floor)
        return;
    for (int i = m_floor; i < floor; ++i)
        if (auto* d = dynamic_cast<DocumentCommand*>(const_cast<QUndoCommand*>(command(i))))
            d->release();
    // Set before the signal, as a listener that asks canUndo() must see the new floor.
    m_floor = floor;
    emit indexChanged(index()); // the menu says that undo stops here now
}

QString DocumentHistory::redoCaption() const
{
    return canRedo() ? captionOf(command(index())) : QString();
}

} // namespace tolvane
