#include "gui/files/conflict_copies_controller.h"

#include "core/files/issue_patch.h"
#include "core/files/project_document.h"
#include "gui/editing/document_history.h"
#include "gui/files/notice_bar.h"
#include "gui/files/open_runner.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

namespace tolvane {

namespace {

constexpr int kStatusMs = 4000;
const QString kWhenFormat = QStringLiteral("yyyy-MM-dd HH:mm");

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString names(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out << fileName(p);
    return out.join(QLatin1Char('\n'));
}

} // namespace

ConflictCopiesController::ConflictCopiesController(
    ProjectDocument* document, DocumentHistory* history, QMainWindow* window, std::function<bool()> fileIsBase)
    : QObject(window)
    , m_doc(document)
    , m_history(history)
    , m_window(window)
    , m_fileIsBase(std::move(fileIsBase))
    , m_bar(new NoticeBar(QStringLiteral("conflict_copies_bar"), window))
{
    setObjectName(QStringLiteral("conflict_copies"));
    connect(m_bar->addCaptionedButton(QStringLiteral("bt_conflict_merge"), QStringLiteral("병합")),
        &QPushButton::clicked, this, guarded([this] { mergeCopies(); }));
    connect(m_bar->addCaptionedButton(QStringLiteral("bt_conflict_view"), QStringLiteral("보기")),
        &QPushButton::clicked, this, guarded([this] { viewCopies(); }));
    connect(m_bar->addCaptionedButton(QStringLiteral("bt_conflict_ignore"), QStringLiteral("무시")),
        &QPushButton::clicked, this, guarded([this] { ignoreCopies(); }));
    connect(&m_watcher, &files::ConflictCopyWatcher::copiesChanged, this, guarded([this] { update(); }));
    connect(m_doc, &ProjectDocument::pathChanged, this, guarded([this] { follow(); }));
    connect(m_doc, &ProjectDocument::replaced, this, guarded([this] { follow(); }));
    connect(m_doc, &ProjectDocument::saved, this, guarded([this] { saved(); }));
    // A merge undone or redone: the copies hold what the document lacks, or no more.
    connect(m_doc, &ProjectDocument::issuesReplaced, this, guarded([this] {
        if (!m_known.isEmpty())
            update();
    }));
}

void ConflictCopiesController::follow()
{
    const QString path = m_doc->path().value_or(QString());
    if (path == m_watcher.path()) {
        m_watcher.rescan();
        return;
    }
    m_ignored.clear();
    m_known.clear();
    m_watcher.watch(path);
    update();
}

bool ConflictCopiesController::holdsAll(const Known& known, const QString& path, const Document& issues) const
{
    return known.stamp == files::stampOf(path) && files::issuesOnlyIn(known.issues, issues).empty();
}

std::vector<files::ConflictCopy> ConflictCopiesController::shown() const
{
    std::vector<files::ConflictCopy> out;
    for (const files::ConflictCopy& c : m_watcher.copies()) {
        if (m_ignored.contains(c.path))
            continue;
        const auto known = m_known.constFind(c.path);
        if (known == m_known.cend() || !holdsAll(*known, c.path, m_doc->issues()))
            out.push_back(c);
    }
    return out;
}

void ConflictCopiesController::update()
{
    const std::vector<files::ConflictCopy> copies = shown();
    if (copies.empty()) {
        m_bar->hide();
        return;
    }
    const QString document = fileName(m_watcher.path());
    m_bar->showMessage([copies, document] {
        QStringList devices;
        for (const files::ConflictCopy& c : copies)
            if (!c.device.isEmpty() && !devices.contains(c.device))
                devices << c.device;
        const std::vector<std::pair<QString, QString>> fill {
            { QStringLiteral("{count}"), QString::number(copies.size()) }, { QStringLiteral("{filename}"), document },
            { QStringLiteral("{when}"), copies.front().when.toString(kWhenFormat) },
            { QStringLiteral("{devices}"), devices.join(QStringLiteral(", ")) }
        };
        return devices.isEmpty()
            ? i18nFill(QStringLiteral("충돌 사본 {count}개: {filename} 옆에 동기화 도구가 남긴 다른 버전입니다 "
                                      "({when}부터). 이 문서에 없는 이슈가 들어 있을 수 있습니다."),
                fill)
            : i18nFill(QStringLiteral("충돌 사본 {count}개: {filename} 옆에 동기화 도구가 남긴 다른 버전입니다 "
                                      "({when}부터, 기기: {devices}). 이 문서에 없는 이슈가 들어 있을 수 있습니다."),
                fill);
    });
}

bool ConflictCopiesController::readAll(std::vector<Read>* read, QStringList* unreadable)
{
    // A copy moved away meanwhile (another window put it in the trash) is
    // no longer offered, nor reported as unreadable.
    m_watcher.rescan();
    // A password typed for one copy is tried on the next before asking again:
    // copies sealed on other machines each have their own salt.
    std::optional<QString> typed;
    for (const files::ConflictCopy& copy : shown()) {
        bool offerTyped = typed.has_value();
        bool lastWasTyped = false;
        files::PasswordPrompt password;
        password.known = m_doc->sessionKey();
        password.ask = [&]() -> std::optional<QString> {
            if (offerTyped) {
                offerTyped = false;
                lastWasTyped = true;
                return typed;
            }
            lastWasTyped = false;
            std::optional<QString> answer = prompts().password({ m_window, i18n_t(QStringLiteral("암호 입력")),
                i18nFill(QStringLiteral("충돌 사본 {filename}은(는) 암호화되어 있습니다. 열기 암호를 입력하세요."),
                    { { QStringLiteral("{filename}"), fileName(copy.path) } }),
                false });
            if (answer)
                typed = answer;
            return answer;
        };
        password.wrong = [&] {
            if (lastWasTyped)
                return; // not the user's typing: ask without a word
            prompt::warning(m_window, i18n_t(QStringLiteral("열기 실패")),
                i18n_t(QStringLiteral("암호가 올바르지 않거나 파일이 손상되었습니다.\n다시 시도해 주세요.")));
        };
        password.tries = typed ? 4 : 3; // the typed password does not use up one of the user's tries
        const files::FileStamp stamp = files::stampOf(copy.path);
        OpenOutcome opened = runOpen(m_window, copy.path, password);
        switch (opened.kind) {
        case OpenOutcome::Kind::Opened:
            read->push_back({ copy, stamp, std::move(opened.project->issues) });
            break;
        case OpenOutcome::Kind::Cancelled:
        case OpenOutcome::Kind::GaveUp: // a cancelled password stops it all, as it stops an Open
            return false;
        case OpenOutcome::Kind::Failed:
            unreadable->push_back(copy.path);
            break;
        }
    }
    return true;
}

bool ConflictCopiesController::mergeCopies()
{
    if (openRunning(m_window))
        return false;
    std::vector<Read> read;
    QStringList unreadable;
    if (!readAll(&read, &unreadable))
        return false;
    if (!unreadable.isEmpty())
        prompt::warning(m_window, i18n_t(QStringLiteral("충돌 사본")),
            i18nFill(QStringLiteral("다음 충돌 사본은 읽지 못해 병합하지 않았습니다:\n{files}"),
                { { QStringLiteral("{files}"), names(unreadable) } }));
    if (read.empty())
        return false;
    Document merged = m_doc->issues();
    for (const Read& r : read) // oldest first
        merged = files::mergeConflictCopy(m_doc->base(), merged, r.issues);
    for (Read& r : read)
        m_known.insert(r.copy.path, Known { r.stamp, std::move(r.issues), true, false });
    if (merged != m_doc->issues()) {
        // The file was not read: the base and what is known of the file stay.
        m_history->push(new WholeDocumentCommand(m_doc, WholeDocumentCommand::Kind::Merge, std::move(merged),
            fileName(m_watcher.path()), files::IssuePatch(), m_doc->fileGeneration()));
        m_window->statusBar()->showMessage(
            i18nFill(QStringLiteral("충돌 사본 {count}개를 병합했습니다. 저장하면 파일에 남습니다."),
                { { QStringLiteral("{count}"), QString::number(read.size()) } }),
            kStatusMs);
    } else {
        m_window->statusBar()->showMessage(
            i18n_t(QStringLiteral("충돌 사본에는 이 문서에 없는 이슈가 없습니다.")), kStatusMs);
        // Nothing to save first: the copies can go now.
        saved();
    }
    update();
    return true;
}

void ConflictCopiesController::viewCopies()
{
    if (openRunning(m_window))
        return;
    std::vector<Read> read;
    QStringList unreadable;
    if (!readAll(&read, &unreadable))
        return;
    QStringList lines;
    int total = 0;
    for (Read& r : read) {
        QString head = fileName(r.copy.path) + QStringLiteral(" (") + r.copy.when.toString(kWhenFormat);
        if (!r.copy.device.isEmpty())
            head += QStringLiteral(", ") + r.copy.device;
        lines << head + QLatin1Char(')');
        const std::vector<int> only = files::issuesOnlyIn(r.issues, m_doc->issues());
        for (int position : only)
            lines << QStringLiteral("    %1. %2").arg(position + 1).arg(doc::issueName(r.issues[size_t(position)]));
        if (only.empty())
            lines << QStringLiteral("    –");
        total += int(only.size());
    }
    for (const QString& path : unreadable)
        lines << fileName(path) + QStringLiteral(": ") + i18n_t(QStringLiteral("읽지 못했습니다"));
    MessageSpec spec;
    spec.parent = m_window;
    spec.icon = QMessageBox::Information;
    spec.title = i18n_t(QStringLiteral("충돌 사본"));
    spec.text = i18nFill(QStringLiteral("충돌 사본 {count}개에 이 문서에 없는 이슈가 {issues}건 있습니다."),
        { { QStringLiteral("{count}"), QString::number(read.size() + size_t(unreadable.size())) },
            { QStringLiteral("{issues}"), QString::number(total) } });
    spec.informative = lines.join(QLatin1Char('\n'));
    prompts().message(spec);
}

void ConflictCopiesController::ignoreCopies()
{
    for (const files::ConflictCopy& c : shown())
        m_ignored.insert(c.path);
    m_bar->hide();
}

void ConflictCopiesController::saved()
{
    // Only a copy whose every issue is now in the file may go.
    for (auto it = m_known.begin(); it != m_known.end(); ++it) {
        if (it->merged && !it->offered && holdsAll(*it, it.key(), m_doc->base())) {
            it->offered = true;
            m_toOffer << it.key();
        }
    }
    if (m_toOffer.isEmpty() || m_offerPending)
        return;
    m_offerPending = true;
    // After Save's own boxes.
    QTimer::singleShot(0, this, guarded([this] { offerTrash(); }));
}

QStringList ConflictCopiesController::heldByFile(const QStringList& paths)
{
    // A copy changed since it was read holds what was not merged. The base
    // stands for the file only while the file is the one it was read from or
    // written to: a sync tool may have put another version in its place since
    // (the file as it was here moved aside as the very copy offered), and the
    // document in memory never decides.
    const bool fileIsBase = m_fileIsBase && m_fileIsBase();
    QStringList held;
    for (const QString& path : paths) {
        const auto known = m_known.find(path);
        if (known == m_known.end())
            continue;
        if (fileIsBase && holdsAll(*known, path, m_doc->base()))
            held << path;
        else
            known->offered = false; // offered again after a Save that holds it
    }
    return held;
}

void ConflictCopiesController::offerTrash()
{
    if (openRunning(m_window) || QApplication::activeModalWidget()) {
        QTimer::singleShot(300, this, guarded([this] { offerTrash(); }));
        return;
    }
    m_offerPending = false;
    const QStringList paths = heldByFile(m_toOffer);
    m_toOffer.clear();
    if (paths.isEmpty())
        return;
    MessageSpec spec;
    spec.parent = m_window;
    spec.icon = QMessageBox::Question;
    spec.title = i18n_t(QStringLiteral("충돌 사본"));
    spec.text = i18nFill(
        QStringLiteral("병합한 충돌 사본 {count}개의 이슈가 모두 저장되었습니다. 사본을 휴지통으로 옮길까요?"),
        { { QStringLiteral("{count}"), QString::number(paths.size()) } });
    spec.informative = names(paths);
    spec.buttons = { PromptButton { i18n_t(QStringLiteral("휴지통으로 옮기기")), QMessageBox::AcceptRole },
        PromptButton { i18n_t(QStringLiteral("그대로 두기")), QMessageBox::RejectRole } };
    spec.defaultButton = 0;
    spec.escapeButton = 1;
    if (prompts().message(spec) != 0)
        return; // they stay, and the bar stays away from them
    QStringList failed;
    int moved = 0;
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Qt 5.15 finds no home trash when the data folder is missing, and then
    // moves the file into "files/" under the working directory instead.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        QDir().mkpath(data);
#endif
    // The file may have been replaced while the question was open.
    const QStringList still = heldByFile(paths);
    for (const QString& path : paths) {
        if (!still.contains(path))
            continue; // offered again after the next Save that holds it
        if (QFile::moveToTrash(path))
            ++moved;
        else
            failed << path;
    }
    m_watcher.rescan();
    if (!failed.isEmpty())
        prompt::warning(m_window, i18n_t(QStringLiteral("충돌 사본")),
            i18nFill(QStringLiteral("다음 충돌 사본을 휴지통으로 옮기지 못했습니다:\n{files}"),
                { { QStringLiteral("{files}"), names(failed) } }));
    if (moved > 0)
        m_window->statusBar()->showMessage(i18nFill(QStringLiteral("충돌 사본 {count}개를 휴지통으로 옮겼습니다."),
                                               { { QStringLiteral("{count}"), QString::number(moved) } }),
            kStatusMs);
}

} // namespace tolvane
