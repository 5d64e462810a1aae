#include "gui/files/file_session.h"

#include "core/export/file_names.h"
#include "core/files/crypto.h"
#include "core/files/file_errors.h"
#include "core/files/file_identity.h"
#include "core/files/project_io.h"
#include "core/shell/failure.h"
#include "gui/files/disk_sync.h"
#include "gui/files/open_runner.h"
#include "gui/files/recovery_session.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/actions.h"
#include "gui/shell/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>

namespace tolvane {

namespace {

QString titleFor(const QString& path)
{
    // "[*]" in a name is doubled: Qt reads a single one as the placeholder.
    return QStringLiteral("TOLVANE — ")
        + QFileInfo(path).fileName().replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) + QStringLiteral("[*]");
}

// True when the user agrees to replace a file whose other members Save drops.
bool mayDropMembers(QWidget* parent, const QString& path)
{
    return prompt::question(parent, i18n_t(QStringLiteral("덮어쓰기 확인")),
        i18nFill(
            QStringLiteral("{filename} 파일에는 이슈 목록 밖의 데이터도 있습니다.\n저장하면 그 데이터는 사라집니다. "
                           "바꿀까요?\n(원래 파일을 남기려면 '다른 이름으로 저장'을 쓰세요.)"),
            { { QStringLiteral("{filename}"), QFileInfo(path).fileName() } }),
        QMessageBox::No);
}

// Save's password step: the password to encrypt with, or nothing when the
// user cancelled. Typed twice: one typo would lock the document under a
// password nobody knows.
std::optional<QString> passwordForSave(QWidget* parent)
{
    std::optional<QString> typed = prompts().password(
        { parent, i18n_t(QStringLiteral("비밀번호")), i18n_t(QStringLiteral("저장할 암호를 입력하세요.")), true });
    if (!typed)
        return std::nullopt;
    // White space at either end is not part of the password: " abc " encrypts under "abc".
    QString password = typed->trimmed();
    crypto::wipe(*typed);
    return password;
}

} // namespace

FileSession::FileSession(ProjectDocument* document, DocumentHistory* history, QMainWindow* window)
    : QObject(window)
    , m_doc(document)
    , m_window(window)
{
    setObjectName(QStringLiteral("file_session"));
    RecoverySession::Hooks hooks;
    hooks.passwordPrompt = [this] { return openPasswordPrompt(); };
    hooks.showOpenError = [this](const QString& path, const std::exception_ptr& failure, const QString& detail) {
        _show_open_error(path, failure, detail);
    };
    hooks.maybeSaveChanges = [this] { return _maybe_save_changes(); };
    hooks.originalIdentity = [this] { return m_disk->monitor().identity(); };
    hooks.baseKnown = [this] { return m_disk->baseKnown(); };
    hooks.restored = [this](const std::optional<QString>& original, const files::FileIdentity& identity,
                         bool baseKnown) { m_disk->restored(original, identity, baseKnown); };
    m_recovery = std::make_unique<RecoverySession>(document, window, std::move(hooks));

    DiskSync::Hooks diskHooks;
    diskHooks.passwordPrompt = [this](const QString& hint) { return openPasswordPrompt(hint); };
    diskHooks.showOpenFailure
        = [this](const QString& path, const std::exception_ptr& failure) { _show_open_failure(path, failure); };
    diskHooks.saveAs = [this] { save_file_as(); };
    m_disk = new DiskSync(document, history, window, std::move(diskHooks));

    act_new = wire(makeAction(this, QStringLiteral("새로만들기"), QStringLiteral("act_new"), QStringLiteral("Ctrl+N")),
        this, [this] { new_file(); });
    act_open = wire(makeAction(this, QStringLiteral("파일열기"), QStringLiteral("act_open"), QStringLiteral("Ctrl+J")),
        this, [this] { open_file(); });
    act_save = wire(makeAction(this, QStringLiteral("저장"), QStringLiteral("act_save"), QStringLiteral("Ctrl+S")),
        this, [this] { save_file(); });
    act_save_as = wire(makeAction(this, QStringLiteral("다른 이름으로 저장"), QStringLiteral("act_save_as")), this,
        [this] { save_file_as(); });
    act_exit = wire(makeAction(this, QStringLiteral("끝내기"), QStringLiteral("act_exit"), QStringLiteral("Ctrl+Q")),
        this, [this] { m_window->close(); });

    // The document-password box shows whether Save encrypts, both ways.
    chk_secret = new QCheckBox(window);
    chk_secret->setObjectName(QStringLiteral("chk_secret"));
    i18n_register(chk_secret, QStringLiteral("문서 암호 설정"));
    connect(chk_secret, &QCheckBox::toggled, this, guarded([this](bool on) { m_doc->setEncryptsOnSave(on); }));
    connect(document, &ProjectDocument::encryptsOnSaveChanged, chk_secret, &QCheckBox::setChecked);

    connect(document, &ProjectDocument::pathChanged, this, guarded([this] { updateTitle(); }));
    // The title marks unsaved changes ("[*]" shows as "*"), and only those.
    connect(document, &ProjectDocument::modifiedChanged, this, guarded([this] { updateMark(); }));
    connect(document, &ProjectDocument::changed, this, guarded([this](const DocumentChange& c) {
        if (c.kind == DocumentChange::Kind::Reset)
            updateTitle();
        else
            updateMark();
    }));
}

// Defaulted here and not in the header, where RecoverySession is only declared: the unique_ptr
// needs the complete type to delete it.
FileSession::~FileSession() = default;

QList<QAction*> FileSession::fileActions() const
{
    return { act_new, act_open };
}

QList<QAction*> FileSession::saveActions() const
{
    return { act_save, act_save_as };
}

void FileSession::updateTitle()
{
    const std::optional<QString>& path = m_doc->path();
    m_window->setWindowTitle(path ? titleFor(*path) : QStringLiteral("TOLVANE — (NEW)[*]"));
    updateMark();
}

QString FileSession::dialogFolder() const
{
    const std::optional<QString>& path = m_doc->path();
    return path ? QFileInfo(*path).absolutePath() : m_recentFolder;
}

void FileSession::setRecentFolder(const QString& latestDocument)
{
    m_recentFolder = latestDocument.isEmpty() ? QString() : QFileInfo(latestDocument).absolutePath();
}

void FileSession::updateMark()
{
    // An empty document without a file has nothing to lose (the question
    // about unsaved changes passes it over too), whatever its flag says.
    m_window->setWindowModified(m_doc->isModified() && (m_doc->path() || !m_doc->empty()));
}

void FileSession::enableRecovery(const QString& folder)
{
    m_recovery->enable(folder);
}

bool FileSession::offerRecovery(const QString& opening)
{
    return m_recovery->offer(opening);
}

recovery::Scheduler* FileSession::recovery() const
{
    return m_recovery->scheduler();
}

void FileSession::setDraftSource(
    std::function<std::optional<json::Value>()> draft, std::function<void(const json::Value& draft)> restoreDraft)
{
    m_recovery->setDraftHooks(std::move(draft), std::move(restoreDraft));
}

void FileSession::draft_changed()
{
    m_recovery->keep();
}

bool FileSession::holdsRecoveryKey() const
{
    return m_recovery->holdsKey();
}

bool FileSession::windowClosing()
{
    cancelRunningOpen(m_window); // closing wins over an Open still reading
    return m_recovery->allowsClose();
}

bool FileSession::_maybe_save_changes()
{
    if (!m_doc->isModified())
        return true;
    if (!m_doc->path() && m_doc->empty()) {
        m_doc->setModified(false);
        return true;
    }
    MessageSpec spec;
    spec.parent = m_window;
    spec.icon = QMessageBox::NoIcon;
    spec.title = QStringLiteral("변경 내용 저장");
    spec.text = QStringLiteral("저장되지 않은 변경사항이 있습니다. 저장할까요?");
    // Which document: at start, a restored copy is asked about before another file opens.
    spec.informative = i18nFill(QStringLiteral("문서: {document}"),
        { { QStringLiteral("{document}"), m_doc->path() ? *m_doc->path() : i18n_t(QStringLiteral("(새 문서)")) } });
    spec.buttons = { PromptButton { QStringLiteral("저장"), QMessageBox::AcceptRole },
        PromptButton { QStringLiteral("버리기"), QMessageBox::DestructiveRole },
        PromptButton { QStringLiteral("취소"), QMessageBox::RejectRole } };
    spec.defaultButton = 0;
    spec.escapeButton = 2;
    switch (prompts().message(spec)) {
    case 0:
        save_file();
        return !m_doc->isModified();
    case 1:
        m_recovery->discard();
        return true;
    default:
        return false;
    }
}

void FileSession::new_file()
{
    if (!_maybe_save_changes())
        return;
    // Unsaved changes stay unsaved, and the password box stays as it is.
    files::LoadedProject empty;
    empty.encrypted = m_doc->encryptsOnSave();
    // After "discard" the flag is still set, so the new empty document starts out modified. The
    // next _maybe_save_changes finds it empty and without a path, clears the flag and asks
    // nothing.
    m_doc->resetTo(std::move(empty), std::nullopt, m_doc->isModified());
    m_disk->forget();
    emit newDocumentStarted();
}

void FileSession::open_file()
{
    if (!_maybe_save_changes())
        return;
    // No trailing ";": Qt's own dialog cannot parse "JSON (*.json);" and then lists no files at all.
    const QString path
        = prompt::openFile(m_window, QStringLiteral("Open"), QStringLiteral("JSON (*.json)"), dialogFolder());
    // The unsaved document stays unless the file opens, and so does its recovery copy.
    if (path.isEmpty() || !open_path(path, [this](bool opened) {
            if (!opened)
                m_recovery->keep();
        }))
        m_recovery->keep();
}

files::PasswordPrompt FileSession::openPasswordPrompt(const QString& hint)
{
    files::PasswordPrompt p;
    p.ask = [this, hint] {
        return prompts().password({ m_window, i18n_t(QStringLiteral("암호 입력")),
            hint.isEmpty() ? i18n_t(QStringLiteral("암호화된 문서입니다. 열기 암호를 입력하세요.")) : hint, false });
    };
    p.wrong = [this] {
        prompt::warning(m_window, i18n_t(QStringLiteral("열기 실패")),
            i18n_t(QStringLiteral("암호가 올바르지 않거나 파일이 손상되었습니다.\n다시 시도해 주세요.")));
    };
    return p;
}

bool FileSession::open_path(const QString& path, std::function<void(bool opened)> then)
{
    // One Open at a time; the other ways in wait for it (see open_runner.h).
    return startOpen(m_window, path, openPasswordPrompt(), [this, path, then](OpenOutcome opened) {
        const bool done = _opened(path, std::move(opened));
        if (then)
            then(done);
    });
}

bool FileSession::_opened(const QString& path, OpenOutcome&& opened)
{
    switch (opened.kind) {
    case OpenOutcome::Kind::Opened:
        m_doc->resetTo(std::move(*opened.project), path);
        m_disk->recorded(path, opened.identity);
        m_window->statusBar()->showMessage(QStringLiteral("불러오기 완료: ") + QFileInfo(path).fileName(), 3000);
        return true;
    case OpenOutcome::Kind::GaveUp:
        return false;
    case OpenOutcome::Kind::Cancelled:
        m_window->statusBar()->showMessage(i18nFill(QStringLiteral("열기를 취소했습니다: {filename}"),
                                               { { QStringLiteral("{filename}"), QFileInfo(path).fileName() } }),
            3000);
        return false;
    case OpenOutcome::Kind::Failed:
        break;
    }
    _show_open_failure(path, opened.failure);
    return false;
}

void FileSession::_show_open_failure(const QString& path, const std::exception_ptr& failure)
{
    const FailureInfo info = describe(failure);
    _show_open_error(
        path, failure, info.typeName + QStringLiteral(": ") + info.message + QLatin1Char('\n') + info.trace);
}

void FileSession::_show_open_error(const QString& path, const std::exception_ptr& failure, const QString& detail)
{
    QString reason;
    QString hint;
    try {
        std::rethrow_exception(failure);
    } catch (const FileNotFoundError&) {
        reason = QStringLiteral("파일을 찾을 수 없습니다.");
        hint = QStringLiteral("경로가 맞는지, 이동/삭제되지 않았는지 확인하세요.");
    } catch (const IsFolderError&) {
        reason = QStringLiteral("파일이 아니라 폴더입니다.");
        hint = QStringLiteral("폴더 안의 프로젝트 파일(.json)을 고르세요.");
    } catch (const FileTooLargeError&) {
        reason = QStringLiteral("파일이 너무 커서 열 수 없습니다.");
        hint
            = QStringLiteral("이 프로그램이 한 파일에서 담을 수 있는 크기(2 GB 미만)나 남은 메모리보다 큰 파일입니다.");
    } catch (const NotRegularFileError&) {
        reason = QStringLiteral("일반 파일이 아닙니다 (장치, 파이프 또는 소켓).");
        hint = QStringLiteral("디스크에 저장된 프로젝트 파일(.json)을 고르세요.");
    } catch (const FileAccessError&) {
        reason = QStringLiteral("파일에 접근 권한이 없습니다.");
        hint = QStringLiteral("다른 프로그램이 파일을 사용 중이거나 읽기 권한이 없을 수 있습니다.");
    } catch (const EncodingError&) {
        reason = QStringLiteral("문자 인코딩을 해석할 수 없습니다.");
        hint = QStringLiteral("UTF-8로 저장했는지 확인하거나 다른 인코딩으로 다시 저장해 보세요.");
    } catch (const JsonSyntaxError& e) {
        reason = QStringLiteral("JSON 형식 오류로 불러오지 못했습니다.");
        if (e.position() == 0)
            hint = QStringLiteral("파일이 비어있거나 손상된 것 같습니다.");
        else
            hint = QStringLiteral("(줄 ") + QString::number(e.line()) + QStringLiteral(", 열 ")
                + QString::number(e.column()) + QStringLiteral(") 부근의 쉼표/따옴표/괄호 등을 확인하세요.");
    } catch (const StructureError&) {
        reason = QStringLiteral("파일 구조가 예상한 형식과 다릅니다.");
        hint = QStringLiteral("필수 필드 누락 또는 타입 불일치일 수 있습니다.");
    } catch (...) {
        reason = describe(failure).message;
        if (reason.isEmpty())
            reason = QStringLiteral("알 수 없는 오류가 발생했습니다.");
    }

    MessageSpec spec;
    spec.parent = m_window;
    spec.title = QStringLiteral("Open 실패");
    spec.text = QStringLiteral("파일을 열 수 없습니다: ") + QFileInfo(path).fileName();
    spec.informative = QStringLiteral("이유: ") + reason + QStringLiteral("\n경로: ") + path;
    if (!hint.isEmpty())
        spec.informative += QStringLiteral("\n힌트: ") + hint;
    spec.detailed = detail;
    spec.buttons = { PromptButton { QStringLiteral("복사"), QMessageBox::ActionRole },
        PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
    spec.defaultButton = 1;
    if (prompt::failed(spec) == 0)
        QApplication::clipboard()->setText(spec.title + QLatin1Char('\n') + spec.text + QStringLiteral("\n\n")
            + spec.informative + QStringLiteral("\n\n--- detail ---\n") + spec.detailed);
}

void FileSession::save_file()
{
    // A document without a file passes nothing here, and saveTo then asks for a name as Save As
    // does.
    saveTo(m_doc->path());
}

void FileSession::save_file_as()
{
    // A cancelled or failed Save As leaves the document tied to its file.
    saveTo(std::nullopt);
}

void FileSession::saveTo(std::optional<QString> target)
{
    if (!target) {
        // Beside the document (Save As offers its own name), else where the last one was.
        const std::optional<QString>& current = m_doc->path();
        const QString chosen
            = prompt::saveFile(m_window, QStringLiteral("Save File"), QStringLiteral("JSON Files (*.json)"),
                current ? *current : prompt::startIn(dialogFolder()), QStringLiteral("json"));
        if (chosen.isEmpty())
            return;
        target = withDefaultExtension(chosen, QStringLiteral(".json"));
        if (!prompt::mayReplace(m_window, chosen, *target))
            return;
    }
    std::shared_ptr<crypto::SessionKey> key;
    bool membersAsked = false;
    files::FileIdentity written;
    // The questions come first; the write itself makes the last comparison
    // with the version they were about, and a version that came while one
    // of them was open brings the question back instead of being replaced.
    for (bool again = false;; again = true) {
        if (refusesTarget(*target))
            return;
        // Never over another program's version unasked (it may merge it in first).
        const std::optional<files::Expected> expected = m_disk->mayWrite(*target, again);
        if (!expected)
            return;
        const std::optional<QString>& foreign = m_doc->foreignMembersPath();
        if (!membersAsked && foreign && QFileInfo(*foreign) == QFileInfo(*target)) {
            if (!mayDropMembers(m_window, *target))
                return;
            membersAsked = true;
        }
        try {
            if (m_doc->encryptsOnSave() && !key) {
                std::optional<QString> password = passwordForSave(m_window);
                if (!password)
                    return;
                // Sealed under the key the document keeps, so that a reload
                // of this very file opens without asking (a new salt for
                // every Save still).
                key = std::make_shared<crypto::SessionKey>(*password);
                crypto::wipe(*password);
                key->derive();
            }
            written = files::saveProjectRecorded(
                *target, m_doc->issues(), m_doc->encryptsOnSave() ? key.get() : nullptr, *expected);
            break;
        } catch (const FileChangedError&) {
            continue; // another version came while a question was open: asked again
        } catch (const NotRegularFileError&) {
            if (refusesTarget(*target))
                return;
            continue; // a regular file again by now: looked at again
        } catch (...) {
            prompt::failed(m_window, i18n_t(QStringLiteral("Save 실패")), std::current_exception());
            return;
        }
    }
    Document before = m_doc->base(); // records shared, not copied
    m_doc->markSaved(*target, m_doc->encryptsOnSave() ? std::move(key) : nullptr);
    m_disk->recorded(*target, written, true);
    m_disk->wrote(std::move(before));
    prompt::information(
        m_window, QStringLiteral("Save"), QStringLiteral("저장 완료:\n") + QFileInfo(*target).fileName());
}

bool FileSession::refusesTarget(const QString& target)
{
    const QFileInfo there(target);
    if (!there.isSymLink() && (!there.exists() || there.isFile()))
        return false;
    // Replacing a link would write where it points (a device node, a file
    // elsewhere); a folder, a device or a pipe is no document to replace.
    MessageSpec spec;
    spec.parent = m_window;
    spec.icon = QMessageBox::Warning;
    spec.title = i18n_t(QStringLiteral("저장할 수 없습니다"));
    spec.text = i18nFill(QStringLiteral("{filename}은(는) 일반 파일이 아닙니다(심볼릭 링크, 폴더, 장치, 파이프 또는 "
                                        "소켓).\n그 자리에는 쓰지 않습니다."),
        { { QStringLiteral("{filename}"), there.fileName() } });
    spec.buttons = { PromptButton { i18n_t(QStringLiteral("다른 이름으로 저장")), QMessageBox::AcceptRole },
        PromptButton { i18n_t(QStringLiteral("취소")), QMessageBox::RejectRole } };
    spec.defaultButton = 0;
    spec.escapeButton = 1;
    if (prompts().message(spec) == 0)
        save_file_as();
    return true;
}

} // namespace tolvane
