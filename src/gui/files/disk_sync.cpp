#include "gui/files/disk_sync.h"

#include "core/files/conflict_copies.h"
#include "core/files/crypto.h"
#include "core/files/file_errors.h"
#include "core/files/project_document.h"
#include "core/shell/platform.h"
#include "gui/editing/document_history.h"
#include "gui/files/disk_change_bar.h"
#include "gui/files/open_runner.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <utility>

namespace tolvane {

namespace {

constexpr int kStatusMs = 4000;

bool sameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Marks the monitor's owner busy for a scope: changes noticed meanwhile wait.
struct Busy {
    explicit Busy(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~Busy() { m_flag = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    bool& m_flag;
};

enum class Choice { Merge, Overwrite, SaveAs, Cancel };

Choice askBeforeWrite(QWidget* parent, const QString& path, files::DiskChange change, const QDateTime& when)
{
    MessageSpec spec;
    spec.parent = parent;
    spec.icon = QMessageBox::Warning;
    spec.title = i18n_t(QStringLiteral("파일이 바뀌었습니다"));
    const QString name = QFileInfo(path).fileName();
    if (change == files::DiskChange::Missing) {
        spec.text = i18nFill(
            QStringLiteral("{filename} 파일이 없어졌습니다(지워졌거나 옮겨졌습니다).\n저장하면 다시 만듭니다."),
            { { QStringLiteral("{filename}"), name } });
        spec.buttons = { PromptButton { i18n_t(QStringLiteral("저장")), QMessageBox::AcceptRole },
            PromptButton { i18n_t(QStringLiteral("다른 이름으로 저장")), QMessageBox::ActionRole },
            PromptButton { i18n_t(QStringLiteral("취소")), QMessageBox::RejectRole } };
        spec.defaultButton = 0;
        spec.escapeButton = 2;
        switch (prompts().message(spec)) {
        case 0:
            return Choice::Overwrite;
        case 1:
            return Choice::SaveAs;
        default:
            return Choice::Cancel;
        }
    }
    spec.text = i18nFill(
        QStringLiteral(
            "{filename} 파일이 이 창에서 열거나 저장한 뒤에 다른 프로그램에서 바뀌었습니다.\n바뀐 시각: {time}"),
        { { QStringLiteral("{filename}"), name },
            { QStringLiteral("{time}"), when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) } });
    spec.informative = i18n_t(
        QStringLiteral("병합하면 양쪽의 변경 내용이 모두 남습니다. 덮어쓰면 다른 쪽의 변경 내용이 사라집니다."));
    spec.buttons = { PromptButton { i18n_t(QStringLiteral("병합")), QMessageBox::AcceptRole },
        PromptButton { i18n_t(QStringLiteral("덮어쓰기")), QMessageBox::DestructiveRole },
        PromptButton { i18n_t(QStringLiteral("다른 이름으로 저장")), QMessageBox::ActionRole },
        PromptButton { i18n_t(QStringLiteral("취소")), QMessageBox::RejectRole } };
    spec.defaultButton = 0;
    spec.escapeButton = 3; // Escape and the close button write nothing
    switch (prompts().message(spec)) {
    case 0:
        return Choice::Merge;
    case 1:
        return Choice::Overwrite;
    case 2:
        return Choice::SaveAs;
    default:
        return Choice::Cancel;
    }
}

// Save As over another file that changed after the save dialog asked about
// it: true when the user still replaces it.
bool askReplaceChanged(QWidget* parent, const QString& path)
{
    return prompt::question(parent, i18n_t(QStringLiteral("파일이 바뀌었습니다")),
        i18nFill(
            QStringLiteral("{filename} 파일이 저장을 묻는 사이에 다른 프로그램에서 바뀌었습니다.\n그래도 바꿀까요?"),
            { { QStringLiteral("{filename}"), QFileInfo(path).fileName() } }),
        QMessageBox::No);
}

} // namespace

DiskSync::DiskSync(ProjectDocument* document, DocumentHistory* history, QMainWindow* window, Hooks hooks)
    : QObject(window)
    , m_doc(document)
    , m_history(history)
    , m_window(window)
    , m_hooks(std::move(hooks))
    , m_bar(new DiskChangeBar(window))
{
    setObjectName(QStringLiteral("disk_sync"));
    connect(&m_monitor, &files::FileMonitor::differs, this, guarded([this](files::DiskChange c) { onDiffers(c); }));
    connect(m_bar, &DiskChangeBar::mergeRequested, this, guarded([this] { merge(); }));
    connect(m_bar, &DiskChangeBar::reloadRequested, this, guarded([this] { reload(); }));
    // The monitor signals once per version of the file, so the bar stays
    // away until the file changes again; Save still asks.
    connect(m_bar, &DiskChangeBar::ignoreRequested, this, guarded([this] { m_bar->hide(); }));
}

DiskSync::~DiskSync() = default;

void DiskSync::recorded(const QString& path, const files::FileIdentity& identity, bool wroteIt)
{
    if (!wroteIt || path != m_monitor.path())
        m_beforeWrite.reset();
    m_monitor.track(path, identity);
    m_baseKnown = true;
    m_unknownOriginal = false;
    m_bar->hide();
}

void DiskSync::restored(const std::optional<QString>& path, const files::FileIdentity& identity, bool baseKnown)
{
    m_bar->hide();
    if (!path) {
        forget();
        return;
    }
    m_baseKnown = baseKnown;
    if (identity.isNull()) {
        // A copy from before identities were kept: the file may be anything now.
        m_monitor.track(*path, identity);
        m_unknownOriginal = true;
        return;
    }
    m_unknownOriginal = false;
    m_monitor.track(*path, identity);
    m_monitor.poll(); // changed since the copy: the bar says so at once
}

bool DiskSync::fileIsBase()
{
    return m_baseKnown && !m_unknownOriginal && m_monitor.tracking()
        && m_monitor.check().change == files::DiskChange::Unchanged;
}

void DiskSync::wrote(Document before)
{
    if (!m_beforeWrite)
        m_beforeWrite = std::move(before);
}

void DiskSync::keepWrittenIfLost(const Document& theirs)
{
    if (!m_beforeWrite || !m_baseKnown)
        return;
    const Document before = *std::exchange(m_beforeWrite, std::nullopt); // looked at once per version read
    if (recordedMovedAside())
        return; // the sync tool kept it itself
    // What the Saves since the last read added and the file still held at the last Save.
    const Document& written = m_doc->base();
    Document added;
    for (int position : files::issuesOnlyIn(written, before))
        added.push_back(written[size_t(position)]);
    if (added.empty() || files::issuesOnlyIn(added, theirs).empty())
        return;
    const std::shared_ptr<crypto::SessionKey>& key = m_doc->sessionKey();
    if (m_doc->encryptsOnSave() && !key)
        return; // never in the clear
    for (int n = 0; n < 100; ++n) {
        try {
            files::saveProjectRecorded(files::ownConflictCopyPath(m_monitor.path(), QDateTime::currentDateTime(), n),
                written, m_doc->encryptsOnSave() ? key.get() : nullptr, files::Expected::absent());
            return;
        } catch (const FileChangedError&) {
            continue; // a copy of that name is there already
        } catch (...) {
            return; // the folder takes no file: the merge goes on as before
        }
    }
}

bool DiskSync::recordedMovedAside() const
{
    const files::FileStamp& recorded = m_monitor.identity().stamp;
    if (!recorded.exists || recorded.inode == 0)
        return false;
    // A rename keeps the file's identity on the volume, its size and its time.
    for (const files::ConflictCopy& c : files::findConflictCopies(m_monitor.path()))
        if (files::stampOf(c.path) == recorded)
            return true;
    return false;
}

void DiskSync::forget()
{
    m_monitor.stop();
    m_baseKnown = true;
    m_unknownOriginal = false;
    m_bar->hide();
}

files::IssuePatch DiskSync::shareRecords(Document* theirs) const
{
    files::IssuePatch base = files::diffSharing(m_doc->base(), theirs);
    files::diffSharing(m_doc->issues(), theirs);
    // The few records that are new: copied here, out of the blocks of the
    // parse's threads, which can then all go back to the system.
    files::ownRecords(theirs, m_doc->base(), m_doc->issues());
    // The patch holds the records as they are now, not the parse's.
    int shift = 0;
    for (files::IssuePatch::Hunk& h : base.hunks) {
        for (size_t k = 0; k < h.inserted.size(); ++k)
            h.inserted[k] = (*theirs)[size_t(h.at + shift) + k];
        shift += int(h.inserted.size()) - int(h.removed.size());
    }
    return base;
}

void DiskSync::releaseParseLater()
{
    // Once the parse's own copies of the records are gone.
    QTimer::singleShot(0, this, guarded([] { platform::releaseFreedMemory(); }));
}

DiskSync::FileSide DiskSync::fileSide() const
{
    return FileSide { m_monitor.identity(), m_baseKnown, m_unknownOriginal };
}

std::function<void(bool)> DiskSync::switchesFileSide(const QString& path, FileSide before, FileSide after)
{
    return [this, path, before, after](bool redone) {
        const FileSide& side = redone ? after : before;
        m_monitor.track(path, side.identity);
        m_baseKnown = side.baseKnown;
        m_unknownOriginal = side.unknownOriginal;
        m_bar->hide();
        // Looked at once the step is over: a file that is not what the
        // document now stands on brings the bar (or a reload) as any change does.
        QTimer::singleShot(0, this, guarded([this] {
            if (m_monitor.tracking())
                m_monitor.poll();
        }));
    };
}

void DiskSync::windowActivated()
{
    m_monitor.poll();
}

void DiskSync::onDiffers(files::DiskChange change)
{
    // Never in the middle of a question, a reload or another command's box:
    // once it is over, the file is looked at again.
    if (m_busy || openRunning(m_window) || QApplication::activeModalWidget()) {
        if (!m_pending) {
            m_pending = true;
            QTimer::singleShot(300, this, guarded([this] { handlePending(); }));
        }
        return;
    }
    const QString name = QFileInfo(m_monitor.path()).fileName();
    if (change == files::DiskChange::Missing) {
        m_bar->hide();
        // What is only in memory now is unsaved, also after undoing back to
        // what was saved.
        m_history->resetClean();
        m_doc->setModified(true);
        showStatus(
            i18nFill(QStringLiteral("{filename} 파일이 없어졌습니다. 문서는 그대로 있으며, 저장하면 다시 씁니다."),
                { { QStringLiteral("{filename}"), name } }));
        return;
    }
    if (!m_doc->isModified()) {
        reload(false); // nothing asked unasked: a password the window lacks waits for the bar
        return;
    }
    m_bar->showFor(m_monitor.path());
}

void DiskSync::handlePending()
{
    if (m_busy || openRunning(m_window) || QApplication::activeModalWidget()) {
        QTimer::singleShot(300, this, guarded([this] { handlePending(); }));
        return;
    }
    m_pending = false;
    if (!m_monitor.tracking())
        return;
    const files::DiskCheck c = m_monitor.check();
    if (c.change != files::DiskChange::Unchanged)
        onDiffers(c.change);
}

void DiskSync::showStatus(const QString& text)
{
    m_window->statusBar()->showMessage(text, kStatusMs);
}

std::optional<files::LoadedProject> DiskSync::readTheirs(files::FileIdentity* identity, bool mayAsk, bool* lockedOut)
{
    const QString path = m_monitor.path();
    files::PasswordPrompt password = m_hooks.passwordPrompt(
        i18nFill(QStringLiteral("{filename} 파일이 디스크에서 바뀌었습니다(다른 프로그램이 저장했습니다). 이 창이 아는 "
                                "암호로는 열리지 않습니다. 바뀐 파일의 암호를 입력하세요."),
            { { QStringLiteral("{filename}"), QFileInfo(path).fileName() } }));
    // Asks only when the file is sealed under a password the session does
    // not keep; never unasked, in front of a window the user types in.
    password.known = m_doc->sessionKey();
    bool wouldAsk = false;
    if (!mayAsk)
        password.ask = [&wouldAsk] {
            wouldAsk = true;
            return std::optional<QString>();
        };
    OpenOutcome read = runOpen(m_window, path, password);
    if (read.kind == OpenOutcome::Kind::Failed)
        m_hooks.showOpenFailure(path, read.failure);
    if (lockedOut)
        *lockedOut = wouldAsk || read.kind == OpenOutcome::Kind::GaveUp;
    if (read.kind != OpenOutcome::Kind::Opened)
        return std::nullopt;
    *identity = read.identity;
    return std::move(read.project);
}

bool DiskSync::reload()
{
    return reload(true);
}

bool DiskSync::reload(bool asked)
{
    if (m_busy || m_monitor.path().isEmpty())
        return false;
    const Busy busy(m_busy);
    const QString path = m_monitor.path();
    files::FileIdentity identity;
    bool lockedOut = false;
    // The window takes input while the file is read (a password document's
    // key takes a moment): what the user does meanwhile is not reloaded over.
    const int step = m_history->index();
    const int steps = m_history->count();
    std::optional<files::LoadedProject> theirs = readTheirs(&identity, asked, &lockedOut);
    if (!theirs) {
        // Sealed under a password the window does not hold: the bar says
        // so and waits for 다시 불러오기; a cancelled prompt leaves it up.
        if (lockedOut)
            m_bar->showFor(path, true);
        return false;
    }
    if (m_history->index() != step || m_history->count() != steps) {
        m_bar->showFor(path); // changed while it was read: merged on request, and Save asks
        return false;
    }
    keepWrittenIfLost(theirs->issues);
    // Save encrypts as the file is encrypted, as after Open.
    const bool encrypts = theirs->encryptsOnSave();
    const FileSide before = fileSide();
    const quint64 generation = m_doc->fileGeneration();
    // The records the file still holds as before are the ones in memory: the
    // parse's own copies of them go.
    Document issues = std::move(theirs->issues);
    files::IssuePatch base = shareRecords(&issues);
    m_doc->fileReadAgain(issues, std::move(theirs->key), theirs->dropsMembers);
    m_doc->setEncryptsOnSave(encrypts);
    // The same issues written anew (other line endings, another writer's
    // spacing) leave nothing to undo.
    std::optional<Document> mine;
    if (issues != m_doc->issues()) {
        mine = m_doc->issues();
        m_history->push(new WholeDocumentCommand(m_doc, WholeDocumentCommand::Kind::Reload, std::move(issues),
            QFileInfo(path).fileName(), std::move(base), generation,
            switchesFileSide(path, before, FileSide { identity, true, false })));
    }
    // The document is the file now; undone, mine are back and unsaved.
    m_history->setClean();
    releaseParseLater();
    recorded(path, identity);
    showStatus(i18nFill(QStringLiteral("다른 프로그램이 바꾼 파일을 다시 불러왔습니다: {filename}"),
        { { QStringLiteral("{filename}"), QFileInfo(path).fileName() } }));
    if (mine)
        emit reloaded(QFileInfo(path).fileName(), *mine, m_doc->issues());
    return true;
}

bool DiskSync::merge()
{
    if (m_busy || m_monitor.path().isEmpty())
        return false;
    const Busy busy(m_busy);
    const QString path = m_monitor.path();
    files::FileIdentity identity;
    bool lockedOut = false;
    std::optional<files::LoadedProject> theirs = readTheirs(&identity, true, &lockedOut);
    if (!theirs && lockedOut)
        m_bar->showFor(path, !m_doc->isModified());
    if (!theirs)
        return false;
    keepWrittenIfLost(theirs->issues);
    const FileSide before = fileSide();
    const quint64 generation = m_doc->fileGeneration();
    // The records unchanged since are shared with the ones in memory, as in a reload.
    Document issues = std::move(theirs->issues);
    files::IssuePatch base = shareRecords(&issues);
    // A restored copy does not know what the file held when it was made:
    // with no base, every issue of both sides stays. Nor does a sync tool's
    // winner of a conflict descend from the base when the recorded file was
    // moved aside for it: an issue of the base that it lacks was never
    // removed, only not yet synced, so every issue of both sides stays.
    files::MergeResult result;
    if (m_baseKnown && recordedMovedAside())
        result.issues = files::mergeConflictCopy(m_doc->base(), m_doc->issues(), issues);
    else
        result = files::mergeIssues(m_baseKnown ? m_doc->base() : Document(), m_doc->issues(), issues);
    // What the file holds now is what the next merge starts from. What
    // either side sealed stays sealed.
    const bool sealed = theirs->encrypted || crypto::project_any_encrypted(result.issues);
    m_doc->fileReadAgain(std::move(issues), std::move(theirs->key), theirs->dropsMembers);
    if (sealed)
        m_doc->setEncryptsOnSave(true);
    m_history->push(
        new WholeDocumentCommand(m_doc, WholeDocumentCommand::Kind::Merge, result.issues, QFileInfo(path).fileName(),
            std::move(base), generation, switchesFileSide(path, before, FileSide { identity, true, false })));
    // Unsaved, and no earlier state is what the file holds now.
    m_history->resetClean();
    m_doc->setModified(true);
    recorded(path, identity);
    m_lastConflicts = int(result.conflicts.size());
    releaseParseLater();
    Document kept;
    for (const files::MergeConflict& c : result.conflicts)
        for (const int at : { c.mine, c.theirs })
            if (at >= 0)
                kept.push_back(result.issues[size_t(at)]);
    emit conflictsKept(kept);
    reportConflicts(result);
    return true;
}

void DiskSync::reportConflicts(const files::MergeResult& result)
{
    const QString name = QFileInfo(m_monitor.path()).fileName();
    if (result.conflicts.empty()) {
        showStatus(i18nFill(QStringLiteral("병합 완료: {filename}"), { { QStringLiteral("{filename}"), name } }));
        return;
    }
    // Each entry says what happened on which side and which version stands where.
    QStringList lines;
    for (const files::MergeConflict& c : result.conflicts) {
        const int shown = c.mine >= 0 ? c.mine : c.theirs;
        const std::vector<std::pair<QString, QString>> fill { { QStringLiteral("{mine}"), QString::number(c.mine + 1) },
            { QStringLiteral("{theirs}"), QString::number(c.theirs + 1) },
            { QStringLiteral("{name}"), doc::issueName(result.issues[size_t(shown)]) } };
        switch (c.kind) {
        case files::MergeConflict::Kind::ChangedBoth:
            lines << i18nFill(QStringLiteral("#{mine}, #{theirs} \"{name}\": 양쪽에서 다르게 고쳤습니다. 내 것은 "
                                             "#{mine}, 파일의 것은 #{theirs}입니다."),
                fill);
            break;
        case files::MergeConflict::Kind::ChangedMineRemovedTheirs:
            lines << i18nFill(
                QStringLiteral("#{mine} \"{name}\": 내가 고쳤고 파일에서는 지웠습니다. 고친 것을 남겼습니다."), fill);
            break;
        case files::MergeConflict::Kind::RemovedMineChangedTheirs:
            lines << i18nFill(
                QStringLiteral("#{theirs} \"{name}\": 내가 지웠고 파일에서는 고쳤습니다. 파일의 것을 남겼습니다."),
                fill);
            break;
        }
    }
    lines << QString()
          << i18n_t(QStringLiteral(
                 "목록에서 이 이슈들은 주황색 띠로 표시됩니다. 고치거나(수정, 삭제) 저장하면 표시가 없어집니다."));
    MessageSpec spec;
    spec.parent = m_window;
    spec.icon = QMessageBox::Information;
    spec.title = i18n_t(QStringLiteral("병합"));
    spec.text = i18nFill(QStringLiteral("병합했습니다. 충돌 {count}건은 양쪽 버전을 모두 남겼습니다(내 것 먼저):"),
        { { QStringLiteral("{count}"), QString::number(result.conflicts.size()) } });
    spec.informative = lines.join(QLatin1Char('\n'));
    prompts().message(spec);
}

std::optional<files::Expected> DiskSync::mayWrite(const QString& target, bool again)
{
    if (m_monitor.path().isEmpty() || !sameFile(target, m_monitor.path())) {
        // Another file: the save dialog asked about replacing what was there
        // then. Another program that wrote it since is asked about.
        const files::Expected seen = files::Expected::current(target);
        if (again && !askReplaceChanged(m_window, target))
            return std::nullopt;
        return seen;
    }
    const Busy busy(m_busy);
    // Each round sees the file as it is then: it may change again while the question is open.
    for (;;) {
        files::DiskCheck c;
        if (m_unknownOriginal) {
            if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
                return files::Expected::absent();
            c.change = files::DiskChange::Changed;
        } else {
            c = m_monitor.check();
        }
        if (c.change == files::DiskChange::Unchanged)
            return files::Expected::same(m_monitor.identity());
        // The version the question is about, taken before it is shown: an
        // answer to replace it replaces that one only.
        const files::Expected seen = files::Expected::current(target);
        const QDateTime when
            = seen.kind == files::Expected::Kind::Same ? seen.identity.stamp.modified() : c.now.stamp.modified();
        switch (askBeforeWrite(m_window, target, c.change, when)) {
        case Choice::Overwrite:
            return seen;
        case Choice::Cancel:
            return std::nullopt;
        case Choice::SaveAs:
            m_busy = false;
            m_hooks.saveAs();
            return std::nullopt;
        case Choice::Merge: {
            m_busy = false;
            const bool merged = merge();
            m_busy = true;
            // With conflicts the user looks first; without, the merged document is saved.
            if (!merged || m_lastConflicts > 0)
                return std::nullopt;
            break;
        }
        }
    }
}

} // namespace tolvane
