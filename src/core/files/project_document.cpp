#include "core/files/project_document.h"

#include "core/shell/failure.h"

#include <QFileInfo>
#include <algorithm>

namespace tolvane {

namespace {
// Above this many single edits, the new issues take the old ones' place whole
// rather than one issue at a time.
constexpr int kMaxStepwiseEdits = 500;
} // namespace

ProjectDocument::ProjectDocument(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("document"));
}

ProjectDocument::~ProjectDocument() = default;

void ProjectDocument::checkPosition(int position, int end) const
{
    if (position < 0 || position > end)
        throw TracedError(QStringLiteral("No issue at position %1 of %2").arg(position).arg(m_issues.size()));
}

const json::Value& ProjectDocument::at(int position) const
{
    checkPosition(position, size() - 1);
    return m_issues[size_t(position)];
}

void ProjectDocument::edited(DocumentChange::Kind kind, int position)
{
    ++m_revision;
    m_lastChange = DocumentChange { kind, position };
    emit changed(m_lastChange);
    setModified(true);
}

void ProjectDocument::append(json::Value issue)
{
    insert(size(), std::move(issue));
}

void ProjectDocument::insert(int position, json::Value issue)
{
    checkPosition(position, size());
    m_issues.insert(m_issues.begin() + position, std::move(issue));
    edited(DocumentChange::Kind::Inserted, position);
}

void ProjectDocument::replace(int position, json::Value issue)
{
    checkPosition(position, size() - 1);
    m_issues[size_t(position)] = std::move(issue);
    edited(DocumentChange::Kind::Changed, position);
}

json::Value ProjectDocument::remove(int position)
{
    checkPosition(position, size() - 1);
    json::Value removed = std::move(m_issues[size_t(position)]);
    m_issues.erase(m_issues.begin() + position);
    edited(DocumentChange::Kind::Removed, position);
    return removed;
}

void ProjectDocument::resetTo(files::LoadedProject project, std::optional<QString> path, bool modified)
{
    // Every member first, then the signals: each listener sees the whole new state.
    const bool encrypts = project.encryptsOnSave();
    m_issues = std::move(project.issues);
    ++m_revision;
    m_lastChange = DocumentChange { DocumentChange::Kind::Reset, -1 };
    m_base = m_issues;
    newFileGeneration();
    m_key = std::move(project.key);
    m_foreign = project.dropsMembers ? path : std::nullopt;
    const bool pathMoved = path != m_path;
    m_path = std::move(path);
    const bool encryptsMoved = encrypts != m_encrypts;
    m_encrypts = encrypts;
    const bool modifiedMoved = modified != m_modified;
    m_modified = modified;
    if (pathMoved)
        emit pathChanged();
    emit changed(DocumentChange { DocumentChange::Kind::Reset, -1 });
    if (encryptsMoved)
        emit encryptsOnSaveChanged(encrypts);
    if (modifiedMoved)
        emit modifiedChanged(modified);
    emit replaced();
}

void ProjectDocument::replaceIssues(const Document& target)
{
    Document shared = target;
    applyPatch(files::diff_sharing(m_issues, &shared), true);
}

void ProjectDocument::applyPatch(const files::IssuePatch& patch, bool forward)
{
    const int edits = patch.edits();
    if (edits == 0)
        return;
    emit aboutToReplaceIssues();
    if (edits > kMaxStepwiseEdits) {
        m_issues = forward ? files::patch_forward(m_issues, patch) : files::patch_backward(m_issues, patch);
        edited(DocumentChange::Kind::Reset, -1);
        emit issuesReplaced();
        return;
    }
    // Where each stretch starts in the document as it is now.
    std::vector<int> starts;
    starts.reserve(patch.hunks.size());
    int shift = 0;
    for (const files::IssuePatch::Hunk& h : patch.hunks) {
        starts.push_back(h.at + (forward ? 0 : shift));
        shift += int(h.inserted.size()) - int(h.removed.size());
    }
    // From the end, so that the positions still to come stay where they are.
    for (size_t k = patch.hunks.size(); k-- > 0;) {
        const files::IssuePatch::Hunk& h = patch.hunks[k];
        const Document& put = forward ? h.inserted : h.removed;
        const int out = int(forward ? h.removed.size() : h.inserted.size());
        const int at = starts[k];
        const int both = std::min(out, int(put.size()));
        for (int i = 0; i < both; ++i)
            replace(at + i, put[size_t(i)]);
        for (int i = both; i < out; ++i)
            remove(at + both);
        for (int i = both; i < int(put.size()); ++i)
            insert(at + i, put[size_t(i)]);
    }
    emit issuesReplaced();
}

void ProjectDocument::fileReadAgain(Document base, std::shared_ptr<crypto::SessionKey> key, bool dropsMembers)
{
    m_base = std::move(base);
    // A plain file keeps the key: the copies of what was sealed stay sealed.
    if (key)
        m_key = std::move(key);
    m_foreign = dropsMembers ? m_path : std::nullopt;
    newFileGeneration();
}

void ProjectDocument::restoreFileState(Document base, quint64 generation)
{
    m_base = std::move(base);
    m_fileGeneration = generation;
}

void ProjectDocument::setBase(Document base)
{
    m_base = std::move(base);
}

void ProjectDocument::markSaved(const QString& path, std::shared_ptr<crypto::SessionKey> key)
{
    m_base = m_issues;
    newFileGeneration();
    // A file written without a password ends the encrypted copies.
    m_key = std::move(key);
    if (m_foreign && QFileInfo(*m_foreign) == QFileInfo(path))
        m_foreign.reset();
    setPath(path);
    setModified(false);
    emit saved();
}

void ProjectDocument::setPath(std::optional<QString> path)
{
    if (path == m_path)
        return;
    m_path = std::move(path);
    emit pathChanged();
}

void ProjectDocument::setModified(bool modified)
{
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void ProjectDocument::setEncryptsOnSave(bool on)
{
    // The key stays: the file on disk is encrypted until a Save writes it plain.
    if (on == m_encrypts)
        return;
    m_encrypts = on;
    emit encryptsOnSaveChanged(on);
}

} // namespace tolvane
