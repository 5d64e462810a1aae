#include "gui/export/export_controller.h"

#include "core/export/export_set.h"
#include "core/export/file_names.h"
#include "core/export/html_export.h"
#include "core/export/issue_fields.h"
#include "core/export/text_export.h"
#include "core/files/project_file.h"
#include "core/shell/failure.h"
#include "core/view/local_links.h"
#include "gui/export/preview_files.h"
#include "gui/files/open_runner.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/actions.h"
#include "gui/shell/prompts.h"
#include "gui/view/issue_table_model.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QUrl>

namespace tolvane {

namespace {

// Said before any file name is asked for: there would be nothing to write.
// With issues in the document, the table shows none of them.
void showNothingToExport(QWidget* parent, bool documentEmpty)
{
    prompt::information(parent, i18n_t(QStringLiteral("Export")),
        i18n_t(documentEmpty ? QStringLiteral("내보낼 이슈가 없습니다. 문서가 비어 있습니다.")
                             : QStringLiteral("내보낼 항목이 없습니다. (검색 결과 0건)")));
}

// The export dialogs start beside the document.
QString folderOf(const ProjectDocument& doc)
{
    return doc.path() ? QFileInfo(*doc.path()).absolutePath() : QString();
}

// Makes and writes an export on a worker, the window painting meanwhile: a
// progress window with a cancel button after half a second, as for Open. A
// cancelled export leaves no file of its own behind (the work stops before
// its file is put in place); a failure is shown in the export's failure box,
// or, when failuresToHook, goes to the failure hook. The command returns at
// once; written runs from the window's event loop once the file is there.
void runExport(QMainWindow* w, const QString& fileName, bool failuresToHook, std::function<void(const WorkSteps&)> work,
    std::function<void()> written)
{
    WorkTexts texts;
    texts.title = i18n_t(QStringLiteral("내보내는 중"));
    texts.text = i18nFill(
        QStringLiteral("{filename} 파일로 내보내는 중입니다."), { { QStringLiteral("{filename}"), fileName } });
    texts.cancelText = i18n_t(QStringLiteral("내보내기 취소"));
    texts.stage = i18n_t(QStringLiteral("파일을 만드는 중…"));
    auto cancelled = [w, fileName] {
        w->statusBar()->showMessage(i18nFill(QStringLiteral("내보내기를 취소했습니다: {filename}"),
                                        { { QStringLiteral("{filename}"), fileName } }),
            4000);
    };
    const bool started = startWork(w, texts, std::move(work),
        [w, failuresToHook, cancelled, written = std::move(written)](const WorkOutcome& done) {
            switch (done.kind) {
            case WorkOutcome::Kind::Done:
                written();
                return;
            case WorkOutcome::Kind::Cancelled:
                cancelled();
                return;
            case WorkOutcome::Kind::Failed:
                if (failuresToHook)
                    std::rethrow_exception(done.failure);
                prompt::failed(w, i18n_t(QStringLiteral("Export 실패")), done.failure);
                return;
            }
        });
    if (!started)
        cancelled(); // other work runs for the window: said as a cancel, as before
}

// Written beside the target and moved over it: a failed or cancelled export
// never leaves a half-written file in place of the previous one.
void writeExport(const QString& path, const QByteArray& bytes, const WorkSteps& steps)
{
    steps.stopIfCancelled();
    files::writeFileAtomically(
        path, [&bytes](QIODevice* device) { files::writeToDevice(device, bytes); }, [&steps] { steps.finishing(); });
}

} // namespace

ExportController::ExportController(const ProjectDocument* document, const IssueTableModel* shown, QMainWindow* window)
    : QObject(window)
    , m_doc(document)
    , m_shown(shown)
    , m_window(window)
{
    setObjectName(QStringLiteral("export"));
    act_export_txt = wire(makeAction(this, QStringLiteral("TXT (텍스트)"), QStringLiteral("act_export_txt")), this,
        [this] { export_txt(); });
    act_export_csv = wire(makeAction(this, QStringLiteral("CSV (엑셀)"), QStringLiteral("act_export_csv")), this,
        [this] { export_csv(); });
    act_export_html = wire(makeAction(this, QStringLiteral("HTML (웹브라우저로)"), QStringLiteral("act_export_html")),
        this, [this] { export_html_ori(); });
    act_print = wire(
        makeAction(this, QStringLiteral("프린터/PDF저장"), QStringLiteral("act_print"), QStringLiteral("Ctrl+P")), this,
        [this] { export_html(); });
}

QList<QAction*> ExportController::exportActions() const
{
    return { act_export_txt, act_export_csv, act_export_html };
}

// TXT and CSV share every step but the texts and the formatter.
struct TextExportKind {
    QString caption, filter, suffix, doneText, doneStatus, failTitle;
    // Made on the window's thread, with the captions translated there; run on the worker.
    std::function<QByteArray(const Document&, const std::vector<int>&)> format;
};

namespace {

// The issues at the positions given, in their order; the window only owns
// the boxes and the status bar.
void runTextExport(QMainWindow* w, const Document& issues, const std::vector<int>& set, const QString& folder,
    const TextExportKind& kind)
{
    try {
        checkPositions(issues, set);
    } catch (...) {
        prompt::failed(w, i18n_t(kind.failTitle), std::current_exception());
        return;
    }
    if (set.empty()) {
        showNothingToExport(w, issues.empty());
        return;
    }
    const QString chosen = prompt::saveFile(w, kind.caption, kind.filter, prompt::startIn(folder), kind.suffix.mid(1));
    if (chosen.isEmpty())
        return;
    const QString path = withRequiredSuffix(chosen, kind.suffix);
    try {
        if (!prompt::mayReplace(w, chosen, path))
            return;
    } catch (...) {
        prompt::failed(w, i18n_t(kind.failTitle), std::current_exception());
        return;
    }
    const QString name = QFileInfo(path).fileName();
    // The worker's own copy of the document: one by sharing, its records not copied.
    runExport(
        w, name, false,
        [snapshot = issues, set, path, format = kind.format](
            const WorkSteps& steps) { writeExport(path, format(snapshot, set), steps); },
        [w, name, count = set.size(), kind] {
            prompt::information(w, i18n_t(QStringLiteral("Export")),
                i18nFill(kind.doneText, { { QStringLiteral("{filename}"), name } }));
            w->statusBar()->showMessage(
                i18nFill(kind.doneStatus, { { QStringLiteral("{count}"), QString::number(count) } }), 3000);
        });
}

} // namespace

std::vector<int> ExportController::exportOrder() const
{
    return m_shown->displayOrder();
}

void ExportController::export_txt()
{
    runTextExport(m_window, m_doc->issues(), exportOrder(), folderOf(*m_doc),
        { QStringLiteral("Export TXT"), QStringLiteral("Text (*.txt)"), QStringLiteral(".txt"),
            QStringLiteral("TXT 내보내기 완료:\n{filename}"), QStringLiteral("TXT 내보내기 완료: {count}건"),
            QStringLiteral("Export 실패"),
            [captions = FieldCaptions(i18n_t)](
                const Document& issues, const std::vector<int>& set) { return formatTxt(issues, set, captions); } });
}

void ExportController::export_csv()
{
    runTextExport(m_window, m_doc->issues(), exportOrder(), folderOf(*m_doc),
        { QStringLiteral("Export CSV"), QStringLiteral("CSV (*.csv)"), QStringLiteral(".csv"),
            QStringLiteral("CSV 내보내기 완료:\n{filename}"), QStringLiteral("CSV 내보내기 완료: {count}건"),
            QStringLiteral("Export 실패"),
            [](const Document& issues, const std::vector<int>& set) { return formatCsv(issues, set); } });
}

void ExportController::export_html_ori()
{
    const QDateTime now = QDateTime::currentDateTime();
    // A position the document does not have is a failure for the hook, before anything is written.
    const std::vector<int> set = exportOrder();
    checkPositions(m_doc->issues(), set);
    if (set.empty()) {
        showNothingToExport(m_window, m_doc->issues().empty());
        return;
    }
    const QString chosen
        = prompt::saveFile(m_window, QStringLiteral("Export HTML"), QStringLiteral("HTML Files (*.html)"),
            prompt::startIn(folderOf(*m_doc), htmlExportSuggestedName(now)), QStringLiteral("html"));
    if (chosen.isEmpty())
        return;
    const QString path = withDefaultExtension(chosen, QStringLiteral(".html"));
    if (!prompt::mayReplace(m_window, chosen, path))
        return;
    const QString name = QFileInfo(path).fileName();
    QMainWindow* w = m_window;
    runExport(
        w, name, false,
        // Translated here: the window's thread owns the language maps.
        [snapshot = m_doc->issues(), set, path,
            page = htmlPageTemplate(HtmlPage::Export, i18n_t, i18n::CURRENT_LANG, now),
            folder = link_folder(m_doc->path())](
            const WorkSteps& steps) { writeExport(path, htmlPageBytes(snapshot, set, page, folder), steps); },
        [w, name, path] {
            w->statusBar()->showMessage(
                i18nFill(QStringLiteral("HTML 내보내기 완료: {filename}"), { { QStringLiteral("{filename}"), name } }),
                4000);
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        });
}

void ExportController::export_html()
{
    const std::vector<int> set = exportOrder();
    checkPositions(m_doc->issues(), set);
    if (set.empty()) {
        showNothingToExport(m_window, m_doc->issues().empty());
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // A write failure here, a missing temporary folder among them, is not
    // handled: it goes to the failure hook. The page of a password document
    // is plaintext, so it does not outlive the run: a document that Save
    // encrypts, and one whose file is encrypted while the password box is
    // unticked (the file stays sealed until a Save writes it plain). Its
    // removal is arranged before the page is written.
    const bool secret = m_doc->encryptsOnSave() || m_doc->sessionKey();
    const QString path = reservePreviewPath(printPreviewFileName(now), secret);
    const QString name = QFileInfo(path).fileName();
    QMainWindow* w = m_window;
    runExport(
        w, name, true,
        [snapshot = m_doc->issues(), set, path,
            page = htmlPageTemplate(HtmlPage::PrintPreview, i18n_t, i18n::CURRENT_LANG, now),
            folder = link_folder(m_doc->path())](const WorkSteps& steps) {
            const QByteArray bytes = htmlPageBytes(snapshot, set, page, folder);
            steps.finishing();
            writePreviewBytes(path, bytes);
        },
        [w, name, path] {
            w->statusBar()->showMessage(
                i18nFill(QStringLiteral("HTML 미리보기 열기: {filename}"), { { QStringLiteral("{filename}"), name } }),
                4000);
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        });
}

} // namespace tolvane
