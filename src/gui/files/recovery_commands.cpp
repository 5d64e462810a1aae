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
#include <QLabel>

#include <QStatusBar>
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
    spec.text = i18n_fill(QStringLiteral("저장하지 않은 변경 내용이 남아 있습니다.\n문서: {document}\n시각: {time}"),
        { { QStringLiteral("{document}"), documentName(header.original) },
            { QStringLiteral("{time}"), header.saved.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) } });
    if (header.behind)
        spec.text += QLatin1Char('\n')
            + i18n_t(QStringLiteral("이 사본은 마지막 변경보다 오래되었습니다. 그 뒤의 변경은 쓰지 못했습니다."));
    if (count > 1)
        spec.text += QLatin1Char('\n')
            + i18n_fill(QStringLiteral("복구 사본 {index}/{count}"),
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

} // namespace

void MainWindow::enable_recovery(const QString& folder)
{
    recovery_scheduler = std::make_unique<recovery::Scheduler>(folder, [this] {
        recovery::Scheduler::Snapshot snap;
        // As in the unsaved-changes prompt: an empty new document has nothing to lose.
        if (!dirty || (!current_path && issues.empty()))
            return snap;
        snap.header.original = current_path;
        recovery_withheld = false;
        // Never a plaintext copy of a password document; without its key, no
        // copy. The key stays after the box is unticked: the file on disk is
        // encrypted until a Save writes it without a password.
        if (chk_secret->isChecked() || recovery_key) {
            if (!recovery_key) {
                recovery_withheld = true;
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
    // Stays in the status bar while copies fail, and says why.
    auto* warning = new QLabel(this);
    warning->setObjectName(QStringLiteral("recovery_warning"));
    warning->hide();
    statusBar()->addPermanentWidget(warning);
    auto show = [warning](const QString& error) {
        const QString text = i18n_fill(
            QStringLiteral("복구 사본을 쓰지 못했습니다: {reason}"), { { QStringLiteral("{reason}"), error } });
        warning->setText(text);
        warning->setToolTip(text);
        warning->setVisible(!error.isEmpty());
    };
    recovery_scheduler->on_written = show;
    show(recovery::folder_problem(folder));
    // Ticking the box removes a plaintext copy at the next write.
    connect(chk_secret, &QCheckBox::toggled, this, guarded([this](bool) { document_changed(); }));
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

bool MainWindow::_recovery_allows_close()
{
    // While a copy holds every unsaved change, closing loses nothing and
    // asks nothing; when none can (a full disk, a refused folder, a password
    // document without its key), it asks as New and Open do.
    if (recovery_scheduler && recovery_scheduler->flush() && !recovery_withheld)
        return true;
    return _maybe_save_changes();
}

bool MainWindow::offer_recovery(const QString& opening)
{
    if (!recovery_scheduler)
        return false;
    struct Found {
        recovery::Orphan* orphan;
        recovery::Header header;
        QByteArray payload;
    };
    const auto orphans = recovery::claim_orphans(recovery_scheduler->folder());
    std::vector<Found> found;
    for (const auto& orphan : orphans) {
        Found f { orphan.get(), {}, {} };
        QString error;
        if (!orphan->read(&f.header, &f.payload, &error)) {
            try {
                throw TracedError(error);
            } catch (...) {
                _set_aside_damaged(*orphan, std::current_exception());
            }
            continue;
        }
        found.push_back(std::move(f));
    }
    const auto names = [&opening](const recovery::Header& h) {
        return !opening.isEmpty() && h.original && QFileInfo(*h.original) == QFileInfo(opening);
    };
    // The copies of the document being opened first, each group newest first.
    std::stable_partition(found.begin(), found.end(), [&](const Found& f) { return names(f.header); });
    bool restoredOpening = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        Found& f = found[i];
        switch (askRestore(this, f.header, int(i + 1), int(found.size()))) {
        case Answer::Restore:
            // One document at a time: the one restored before is asked about
            // first, as before any other document replaces it.
            if (!_maybe_save_changes())
                break; // the copy waits for the next start
            if (_restore_copy(*f.orphan, f.header, f.payload))
                restoredOpening = names(f.header);
            else
                document_changed(); // the document in the window keeps its copy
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
