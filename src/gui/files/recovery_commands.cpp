// The window's side of the recovery copies: what a copy holds, and the
// question at start that restores or discards the copies left behind.
#include "gui/shell/mainwindow.h"

#include "core/files/crypto.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "core/files/recovery.h"
#include "core/files/utf8.h"
#include "core/shell/failure.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QStatusBar>

namespace tolvane {

namespace {

constexpr int kStatusMs = 4000;

QString documentName(const std::optional<QString>& original)
{
    return original ? *original : i18n_t(QStringLiteral("(새 문서)"));
}

enum class Answer { Restore, Discard, Later };

Answer askRestore(QWidget* parent, const recovery::Header& header)
{
    MessageSpec spec;
    spec.parent = parent;
    spec.icon = QMessageBox::Question;
    spec.title = i18n_t(QStringLiteral("복구 사본"));
    spec.text = i18n_fill(QStringLiteral("저장하지 않은 변경 내용이 남아 있습니다.\n문서: {document}\n시각: {time}"),
        { { QStringLiteral("{document}"), documentName(header.original) },
            { QStringLiteral("{time}"), header.saved.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) } });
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

} // namespace

void MainWindow::enable_recovery(const QString& folder)
{
    recovery_scheduler = std::make_unique<recovery::Scheduler>(folder, [this] {
        recovery::Scheduler::Snapshot snap;
        // As in the unsaved-changes prompt: an empty new document has nothing to lose.
        if (!dirty || (!current_path && issues.empty()))
            return snap;
        snap.header.original = current_path;
        if (chk_secret->isChecked()) {
            // Never a plaintext copy of a password document; without its key, no copy.
            if (!recovery_key) {
                if (!recovery_secret_noted)
                    statusBar()->showMessage(
                        i18n_t(QStringLiteral("암호 문서의 복구 사본은 한 번 저장한 뒤부터 만들어집니다.")), kStatusMs);
                recovery_secret_noted = true;
                return snap;
            }
            snap.header.encrypted = true;
            snap.produce = [issues = issues, key = recovery_key] {
                QByteArray json = files::write_project_json(issues);
                QByteArray sealed = key->encrypt(json);
                crypto::wipe(json);
                return sealed;
            };
        } else {
            snap.produce = [issues = issues] { return files::write_project_json(issues); };
        }
        snap.keep = true;
        return snap;
    });
    recovery_scheduler->on_written = [this](const QString& error) {
        if (!error.isEmpty() && !recovery_failure_noted)
            statusBar()->showMessage(i18n_fill(QStringLiteral("복구 사본을 쓰지 못했습니다: {reason}"),
                                         { { QStringLiteral("{reason}"), error } }),
                kStatusMs);
        recovery_failure_noted = !error.isEmpty();
    };
    // Ticking the box removes a plaintext copy at the next write; unticking
    // ends the need for the key.
    connect(chk_secret, &QCheckBox::toggled, this, guarded([this](bool on) {
        if (!on)
            recovery_key.reset();
        document_changed();
    }));
}

void MainWindow::document_changed()
{
    if (recovery_scheduler)
        recovery_scheduler->mark_changed();
}

void MainWindow::_recovery_discard()
{
    if (recovery_scheduler)
        recovery_scheduler->discard();
}

void MainWindow::_recovery_use_key(std::shared_ptr<crypto::SessionKey> key)
{
    recovery_secret_noted = false;
    // Kept only where it serves a copy; derived on the writer thread, which
    // wipes the password it came from.
    recovery_key = recovery_scheduler ? std::move(key) : nullptr;
    if (recovery_key)
        recovery_scheduler->run_in_background([key = recovery_key] { key->derive(); });
}

void MainWindow::offer_recovery()
{
    if (!recovery_scheduler)
        return;
    for (const auto& orphan : recovery::claim_orphans(recovery_scheduler->folder())) {
        recovery::Header header;
        QByteArray payload;
        QString error;
        if (!orphan->read(&header, &payload, &error)) {
            try {
                throw TracedError(error);
            } catch (...) {
                _set_aside_damaged(*orphan, std::current_exception());
            }
            continue;
        }
        switch (askRestore(this, header)) {
        case Answer::Restore:
            // One document at a time: the other copies wait for the next start.
            if (_restore_copy(*orphan, header, payload))
                return;
            break;
        case Answer::Discard:
            orphan->remove();
            break;
        case Answer::Later:
            break;
        }
    }
}

void MainWindow::_set_aside_damaged(recovery::Orphan& orphan, const std::exception_ptr& failure)
{
    const QString path = orphan.path();
    const QString aside = orphan.set_aside();
    const FailureInfo info = describe(failure);
    QString detail = info.typeName + QStringLiteral(": ") + info.message + QLatin1Char('\n') + info.trace;
    if (!aside.isEmpty())
        detail += QStringLiteral("\nKept as ") + aside;
    _show_open_error(path, failure, detail);
}

bool MainWindow::_restore_copy(recovery::Orphan& orphan, const recovery::Header& header, const QByteArray& payload)
{
    std::shared_ptr<crypto::SessionKey> key;
    Document restored;
    bool encrypted = false;
    try {
        std::optional<files::LoadedProject> loaded = files::load_project(payload, _open_password_prompt());
        if (!loaded)
            return false; // gave up: the copy stays for the next start
        restored = std::move(loaded->issues);
        encrypted = loaded->encrypted;
        key = std::move(loaded->key);
    } catch (...) {
        _set_aside_damaged(orphan, std::current_exception());
        return false;
    }

    issues = std::move(restored);
    current_path = header.original;
    filtered_indices.reset();
    update_issue_table();
    dirty = true;
    setWindowTitle(QStringLiteral("TOLVANE — ")
        + (header.original ? QFileInfo(*header.original).fileName() : QStringLiteral("(NEW)")));
    chk_secret->setChecked(encrypted || crypto::project_any_encrypted(issues));
    _recovery_use_key(std::move(key));
    // This process's own copy first: the old one goes only once the
    // document has a copy again.
    if (recovery_scheduler->flush())
        orphan.remove();
    statusBar()->showMessage(i18n_fill(QStringLiteral("복구 완료: {document}"),
                                 { { QStringLiteral("{document}"), documentName(header.original) } }),
        kStatusMs);
    return true;
}

} // namespace tolvane
