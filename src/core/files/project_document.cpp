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

IssueId ProjectDocument::idAt(int position) const
{
    checkPosition(position, size() - 1);
    return m_ids[size_t(position)];
}

int ProjectDocument::positionOf(IssueId id) const
{
    if (id == 0)
        return -1;
    // Identities are handed out rising and new issues go to the end, so the
    // list is mostly in order: a binary search finds the issue at once there,
    // where a scan of a million identities took milliseconds on every edit.
    // Out of order (a merge's or a reload's records), the scan decides.
    const auto guess = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    if (guess != m_ids.end() && *guess == id)
        return int(guess - m_ids.begin());
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

void ProjectDocument::edited(DocumentChange::Kind kind, int position)
{
    ++m_revision;
    m_lastChange = DocumentChange { kind, position };
    emit changed(m_lastChange);
    setModified(true);
}

IssueId ProjectDocument::append(json::Value issue)
{
    return insert(size(), std::move(issue));
}

IssueId ProjectDocument::insert(int position, json::Value issue, IssueId id)
{
    checkPosition(position, size());
    if (id == 0)
        id = newId();
    m_issues.insert(m_issues.begin() + position, std::move(issue));
    m_ids.insert(m_ids.begin() + position, id);
    edited(DocumentChange::Kind::Inserted, position);
    return id;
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
    m_ids.erase(m_ids.begin() + position);
    edited(DocumentChange::Kind::Removed, position);
    return removed;
}

void ProjectDocument::resetTo(files::LoadedProject project, std::optional<QString> path, bool modified)
{
    // Every member first, then the signals: each listener sees the whole new state.
    const bool encrypts = project.encryptsOnSave();
    m_issues = std::move(project.issues);
    m_ids.resize(m_issues.size());
    for (IssueId& id : m_ids)
        id = newId();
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
    applyPatch(files::diffSharing(m_issues, &shared), true);
}

files::PatchIdentities ProjectDocument::identitiesOf(const files::IssuePatch& patch)
{
    files::PatchIdentities ids;
    for (const files::IssuePatch::Hunk& h : patch.hunks)
        ids.removed.emplace_back(m_ids.begin() + h.at, m_ids.begin() + h.at + int(h.removed.size()));
    for (const std::vector<std::pair<int, int>>& hunk : files::continuedRecords(patch)) {
        std::vector<IssueId>& in = ids.inserted.emplace_back();
        for (const auto& [h, r] : hunk)
            in.push_back(h >= 0 ? ids.removed[size_t(h)][size_t(r)] : newId());
    }
    return ids;
}

void ProjectDocument::applyPatch(const files::IssuePatch& patch, bool forward, files::PatchIdentities* given)
{
    const int edits = patch.edits();
    if (edits == 0)
        return;
    files::PatchIdentities own;
    if (!given)
        given = &own;
    // Worked out from the version the patch starts from, when first applied.
    if (given->empty()) {
        if (!forward)
            throw TracedError(QStringLiteral("A patch is undone before it was applied"));
        *given = identitiesOf(patch);
    }
    const std::vector<std::vector<IssueId>>& putIds = forward ? given->inserted : given->removed;
    // Where each stretch starts in the document as it is now.
    std::vector<int> starts;
    starts.reserve(patch.hunks.size());
    int shift = 0;
    for (const files::IssuePatch::Hunk& h : patch.hunks) {
        starts.push_back(h.at + (forward ? 0 : shift));
        shift += int(h.inserted.size()) - int(h.removed.size());
    }
    const auto outOf
        = [forward](const files::IssuePatch::Hunk& h) { return int(forward ? h.removed.size() : h.inserted.size()); };
    emit aboutToReplaceIssues();
    struct Replaced {
        ProjectDocument* d;
        ~Replaced() { emit d->issuesReplaced(); }
    } replaced { this };
    if (edits > kMaxStepwiseEdits) {
        m_issues = forward ? files::patchForward(m_issues, patch) : files::patchBackward(m_issues, patch);
        std::vector<IssueId> ids;
        ids.reserve(m_issues.size());
        int from = 0;
        for (size_t k = 0; k < patch.hunks.size(); ++k) {
            ids.insert(ids.end(), m_ids.begin() + from, m_ids.begin() + starts[k]);
            ids.insert(ids.end(), putIds[k].begin(), putIds[k].end());
            from = starts[k] + outOf(patch.hunks[k]);
        }
        ids.insert(ids.end(), m_ids.begin() + from, m_ids.end());
        m_ids = std::move(ids);
        edited(DocumentChange::Kind::Reset, -1);
        return;
    }
    // From the end, so that the positions still to come stay where they are.
    // Each record takes its identity before its change is announced. A record
    // moved to a later stretch holds its identity twice until its old place
    // is done: only the end of the patch is a state to look identities up in.
    for (size_t k = patch.hunks.size(); k-- > 0;) {
        const files::IssuePatch::Hunk& h = patch.hunks[k];
        const Document& put = forward ? h.inserted : h.removed;
        const std::vector<IssueId>& ids = putIds[k];
        const int out = outOf(h);
        const int at = starts[k];
        const int both = std::min(out, int(put.size()));
        for (int i = 0; i < both; ++i) {
            checkPosition(at + i, size() - 1);
            m_issues[size_t(at + i)] = put[size_t(i)];
            m_ids[size_t(at + i)] = ids[size_t(i)];
            edited(DocumentChange::Kind::Changed, at + i);
        }
        for (int i = both; i < out; ++i)
            remove(at + both);
        for (int i = both; i < int(put.size()); ++i)
            insert(at + i, put[size_t(i)], ids[size_t(i)]);
    }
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
