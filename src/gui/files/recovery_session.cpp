#include "gui/files/recovery_session.h"

#include "core/files/crypto.h"
#include "core/files/issue_patch.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "core/files/recovery.h"
#include "core/shell/failure.h"
#include "gui/files/open_runner.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"

#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTextDocument>
#include <algorithm>

namespace tolvane {

namespace {

constexpr int kStatusMs = 4000;

QString documentName(const std::optional<QString>& original)
{
    return original ? *original : i18n_t(QStringLiteral("(새 문서)"));
}

enum class Answer { Restore, Discard, Later };

// One of count copies, the index-th (from 1), newest first.
Answer askRestore(QWidget* parent, const recovery::Header& header, int index, int count)
{
    MessageSpec spec;
    spec.parent = parent;
    spec.icon = QMessageBox::Question;
    spec.title = i18n_t(QStringLiteral("복구 사본"));
    // The document is named by its full path: Save writes where the copy says.
    spec.text = i18nFill(QStringLiteral("저장하지 않은 변경 내용이 남아 있습니다.\n문서: {document}\n시각: {time}"),
        { { QStringLiteral("{document}"), documentName(header.original) },
            { QStringLiteral("{time}"), header.saved.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) } });
    if (header.behind)
        spec.text += QLatin1Char('\n')
            + i18n_t(QStringLiteral("이 사본은 마지막 변경보다 오래되었습니다. 그 뒤의 변경은 쓰지 못했습니다."));
    if (count > 1)
        spec.text += QLatin1Char('\n')
            + i18nFill(QStringLiteral("복구 사본 {index}/{count}"),
                { { QStringLiteral("{index}"), QString::number(index) },
                    { QStringLiteral("{count}"), QString::number(count) } });
    spec.informative
        = i18n_t(QStringLiteral("복구하면 저장하지 않은 문서로 열립니다. 나중에를 고르면 다음 시작 때 다시 묻습니다."));
    spec.buttons = { PromptButton { i18n_t(QStringLiteral("복구")), QMessageBox::AcceptRole },
        PromptButton { i18n_t(QStringLiteral("버리기")), QMessageBox::DestructiveRole },
        PromptButton { i18n_t(QStringLiteral("나중에")), QMessageBox::RejectRole } };
    spec.defaultButton = 0;
    spec.escapeButton = 2; // an accidental Escape loses nothing
    switch (prompts().message(spec)) {
    case 0:
        return Answer::Restore;
    case 1:
        return Answer::Discard;
    default:
        return Answer::Later;
    }
}

// The copy's text: the document as Save writes it, its base described by
// the records it shares with the issues, and the form's draft.
bool writeCopyText(const recovery::Sink& sink, const Document& issues, const std::optional<Document>& base,
    const std::optional<json::Value>& draft)
{
    std::vector<json::Member> extras;
    if (base)
        extras.emplace_back(QString::fromLatin1(files::kRecordedBase), files::describeVersion(issues, *base));
    if (draft)
        extras.emplace_back(QString::fromLatin1(files::kRecordedDraft), *draft);
    return files::writeProjectJson(sink, issues, false, extras);
}

// In a copy's draft: the document itself had no unsaved changes, only the form.
const QString kDocumentSaved = QStringLiteral("documentSaved");

} // namespace

RecoverySession::RecoverySession(ProjectDocument* document, QMainWindow* window, Hooks hooks)
    : m_doc(document)
    , m_window(window)
    , m_hooks(std::move(hooks))
{
    // A copy follows every change while there are unsaved changes, and goes
    // once there are none.
    connect(document, &ProjectDocument::changed, this, guarded([this] {
        useKey(); // a reload or a merge may bring the file's key, and not as a Reset
        keep();
    }));
    connect(document, &ProjectDocument::modifiedChanged, this, guarded([this] { keep(); }));
    connect(document, &ProjectDocument::saved, this, guarded([this] {
        useKey();
        keep(); // a draft in the form still needs its copy
    }));
    // Ticking the box removes a plaintext copy at the next write.
    connect(document, &ProjectDocument::encryptsOnSaveChanged, this, guarded([this] { keep(); }));
}

RecoverySession::~RecoverySession() = default;

void RecoverySession::setDraftHooks(
    std::function<std::optional<json::Value>()> draft, std::function<void(const json::Value& draft)> restoreDraft)
{
    m_hooks.draft = std::move(draft);
    m_hooks.restoreDraft = std::move(restoreDraft);
}

void RecoverySession::enable(const QString& folder)
{
    m_scheduler = std::make_unique<recovery::Scheduler>(folder, [this] {
        recovery::Scheduler::Snapshot snap;
        m_withheld = false;
        // What is typed into the form is lost by a crash as the document's changes are.
        std::optional<json::Value> draft = this->draft();
        // As in the unsaved-changes prompt: an empty new document has nothing to lose.
        const bool changes = m_doc->isModified() && (m_doc->path() || !m_doc->empty());
        if (!changes && !draft)
            return snap;
        if (draft)
            draft->set(kDocumentSaved, !changes);
        snap.header.original = m_doc->path();
        // What the original was when the document last knew it, so that a
        // restore notices a change since; and whether Save drops data of it.
        if (m_doc->path()) {
            snap.header.originalIdentity = m_hooks.originalIdentity();
            snap.header.originalDropsMembers
                = m_doc->foreignMembersPath() && QFileInfo(*m_doc->foreignMembersPath()) == QFileInfo(*m_doc->path());
        }
        // Never a plaintext copy of a password document; without its key, no
        // copy. The key stays after the box is unticked: the file on disk is
        // encrypted until a Save writes it without a password.
        // What the file held, so that a merge after a restore is three-way;
        // described on the writer thread by the records it shares with the issues.
        std::optional<Document> base;
        if (m_doc->path() && m_hooks.baseKnown && m_hooks.baseKnown())
            base = m_doc->base();
        const std::shared_ptr<crypto::SessionKey> key = m_doc->sessionKey();
        if (m_doc->encryptsOnSave() || key) {
            if (!key) {
                m_withheld = true;
                if (!m_secretNoted)
                    m_window->statusBar()->showMessage(
                        i18n_t(QStringLiteral("암호 문서의 복구 사본은 한 번 저장한 뒤부터 만들어집니다.")), kStatusMs);
                m_secretNoted = true;
                return snap;
            }
            snap.header.encrypted = true;
            // Sealed as it is made: the text never stands whole in memory.
            snap.stream = [issues = m_doc->issues(), base, draft, key](const recovery::Sink& sink) {
                return key->encryptTo(
                    [&](const recovery::Sink& plain) { return writeCopyText(plain, issues, base, draft); }, sink);
            };
        } else {
            snap.stream = [issues = m_doc->issues(), base, draft](
                              const recovery::Sink& sink) { return writeCopyText(sink, issues, base, draft); };
        }
        snap.keep = true;
        return snap;
    });
    m_scheduler->setObjectName(QStringLiteral("recovery"));
    // Stays in the status bar while copies fail, and says why.
    auto* warning = new QLabel(m_window);
    warning->setObjectName(QStringLiteral("recovery_warning"));
    // Paths and a language file's text: shown as text, never as markup.
    warning->setTextFormat(Qt::PlainText);
    warning->hide();
    m_window->statusBar()->addPermanentWidget(warning);
    auto show = [warning](const recovery::WriteOutcome& outcome) {
        if (outcome.kind == recovery::WriteOutcome::Kind::Written) {
            warning->hide();
            warning->clear();
            warning->setToolTip(QString());
            return;
        }
        const QString text = i18nFill(QStringLiteral("복구 사본을 쓰지 못했습니다: {reason}"),
            { { QStringLiteral("{reason}"), outcome.reason } });
        warning->setText(text);
        warning->setToolTip(Qt::convertFromPlainText(text));
        warning->show();
    };
    m_scheduler->on_written = show;
    recovery::WriteOutcome usable;
    try {
        recovery::checkFolder(folder);
    } catch (const TracedError& e) {
        usable = { recovery::WriteOutcome::Kind::Failed, e.message() };
    }
    show(usable);
    m_derived = nullptr;
    useKey();
}

void RecoverySession::keep()
{
    if (!m_scheduler)
        return;
    if (m_doc->isModified() || draft())
        m_scheduler->markChanged();
    else
        m_scheduler->discard();
}

void RecoverySession::discard()
{
    if (m_scheduler)
        m_scheduler->discard();
}

bool RecoverySession::allowsClose()
{
    // While a copy holds every unsaved change, closing loses nothing and
    // asks nothing; when none can (a full disk, a refused folder, a password
    // document without its key), it asks as New and Open do.
    if (m_scheduler && m_scheduler->flush() && !m_withheld)
        return true;
    return m_hooks.maybeSaveChanges();
}

void RecoverySession::useKey()
{
    const std::shared_ptr<crypto::SessionKey> key = m_doc->sessionKey();
    if (key.get() == m_derived)
        return;
    m_derived = key.get();
    m_secretNoted = false;
    // Derived on the writer thread, which wipes the password it came from.
    if (key && m_scheduler)
        m_scheduler->runInBackground([key] { key->derive(); });
}

bool RecoverySession::offer(const QString& opening)
{
    if (!m_scheduler)
        return false;
    struct Found {
        std::shared_ptr<recovery::Orphan> orphan;
        recovery::Header header;
        QByteArray payload;
    };
    std::vector<Found> found;
    for (auto& claimed : recovery::claimOrphans(m_scheduler->folder())) {
        const std::shared_ptr<recovery::Orphan> orphan = std::move(claimed);
        try {
            recovery::Copy copy = orphan->read();
            // Killed after Save wrote the file but before the copy went:
            // nothing in it is unsaved.
            if (savedSince(copy.header, copy.payload)) {
                orphan->remove();
                continue;
            }
            found.push_back({ orphan, std::move(copy.header), std::move(copy.payload) });
        } catch (...) {
            setAsideDamaged(*orphan, std::current_exception());
        }
    }
    const auto names = [&opening](const recovery::Header& h) {
        return !opening.isEmpty() && h.original && QFileInfo(*h.original) == QFileInfo(opening);
    };
    // The copies of the document being opened first, each group newest first.
    std::stable_partition(found.begin(), found.end(), [&](const Found& f) { return names(f.header); });
    bool restoredOpening = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        Found& f = found[i];
        switch (askRestore(m_window, f.header, int(i + 1), int(found.size()))) {
        case Answer::Restore:
            // One document at a time: the one restored before is asked about
            // first, as before any other document replaces it.
            if (!m_hooks.maybeSaveChanges())
                break; // the copy waits for the next start
            if (restore(f.orphan, f.header, f.payload))
                restoredOpening = names(f.header);
            else
                keep(); // the document in the window keeps its copy
            break;
        case Answer::Discard:
            f.orphan->remove();
            break;
        case Answer::Later:
            break;
        }
    }
    return restoredOpening;
}

bool RecoverySession::savedSince(const recovery::Header& header, const QByteArray& payload) const
{
    // A sealed copy cannot be compared without its password: it is offered,
    // and its base makes the merge after it three-way.
    if (!header.original || header.encrypted)
        return false;
    try {
        // The file as the copy knew it: the changes in the copy are not in it.
        if (!header.originalIdentity.isNull()
            && files::checkFile(*header.original, header.originalIdentity).change == files::DiskChange::Unchanged)
            return false;
        files::FileIdentity now;
        const std::optional<files::LoadedProject> onDisk
            = files::loadProjectFile(*header.original, &now, files::PasswordPrompt());
        if (!onDisk)
            return false; // sealed now
        const std::optional<files::LoadedProject> copied = files::loadProject(payload, files::PasswordPrompt());
        // A draft of the form is in no file.
        return copied && copied->recordedDraft.isNull() && copied->issues == onDisk->issues;
    } catch (...) {
        return false; // a file that cannot be read proves nothing; a damaged copy is dealt with when restored
    }
}

void RecoverySession::setAsideDamaged(recovery::Orphan& orphan, const std::exception_ptr& failure)
{
    const QString path = orphan.path();
    const QString aside = orphan.setAside();
    const FailureInfo info = describe(failure);
    QString detail = info.typeName + QStringLiteral(": ") + info.message + QLatin1Char('\n') + info.trace;
    if (!aside.isEmpty())
        detail += QStringLiteral("\nKept as ") + aside;
    m_hooks.showOpenError(path, failure, detail);
}

bool RecoverySession::restore(
    const std::shared_ptr<recovery::Orphan>& orphan, const recovery::Header& header, const QByteArray& payload)
{
    // Made on a worker as an Open is: a large copy shows its progress and can be cancelled.
    const QString name = header.original ? QFileInfo(*header.original).fileName() : documentName(header.original);
    OpenOutcome made = run_load(m_window, payload, name, m_hooks.passwordPrompt());
    switch (made.kind) {
    case OpenOutcome::Kind::Opened:
        break;
    case OpenOutcome::Kind::GaveUp:
        return false; // the copy stays for the next start
    case OpenOutcome::Kind::Cancelled:
        // Said as a cancelled Open says it; the copy stays for the next start.
        m_window->statusBar()->showMessage(
            i18nFill(QStringLiteral("열기를 취소했습니다: {filename}"), { { QStringLiteral("{filename}"), name } }),
            kStatusMs);
        return false;
    case OpenOutcome::Kind::Failed:
        setAsideDamaged(*orphan, made.failure);
        return false;
    }
    std::optional<files::LoadedProject>& loaded = made.project;
    // A restored document has unsaved changes: they are what the copy kept.
    // Its file keeps the question before Save drops data beyond the issues.
    loaded->dropsMembers = header.original && header.originalDropsMembers;
    // A copy that kept its base makes a merge three-way again; an older one
    // (or one whose base does not fit) merges keeping every issue of both.
    const json::Value recordedBase = std::move(loaded->recordedBase);
    const json::Value draft = std::move(loaded->recordedDraft);
    // A copy made for the form's draft alone holds the document as it was saved.
    const json::Value* saved = draft.isObject() ? draft.find(kDocumentSaved) : nullptr;
    m_doc->resetTo(std::move(*loaded), header.original, !(saved && saved->truthy()));
    std::optional<Document> base;
    if (header.original)
        base = files::rebuildVersion(recordedBase, m_doc->issues());
    if (base)
        m_doc->setBase(std::move(*base));
    m_hooks.restored(header.original, header.originalIdentity, base.has_value());
    // Before this process's copy is written, so that it keeps the draft too.
    if (draft.isObject() && m_hooks.restoreDraft)
        m_hooks.restoreDraft(draft);
    // This process's own copy first: the old one goes only once the
    // document has a copy again. Both on the writer thread: a large copy
    // takes a while to write, and the window goes on meanwhile.
    m_scheduler->writeThen([orphan] { orphan->remove(); });
    m_window->statusBar()->showMessage(i18nFill(QStringLiteral("복구 완료: {document}"),
                                           { { QStringLiteral("{document}"), documentName(header.original) } }),
        kStatusMs);
    return true;
}

} // namespace tolvane
