#include "gui/shell/mainwindow.h"

#include "core/export/export_set.h"
#include "core/export/file_names.h"
#include "core/export/html_export.h"
#include "core/export/text_export.h"
#include "core/files/project_file.h"
#include "core/shell/failure.h"
#include "gui/export/preview_files.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/prompts.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStatusBar>
#include <QUrl>

namespace tolvane {

namespace {

void showNothingToExport(QWidget* parent)
{
    prompt::information(
        parent, i18n_t(QStringLiteral("Export")), i18n_t(QStringLiteral("내보낼 항목이 없습니다. (검색 결과 0건)")));
}

} // namespace

// TXT and CSV share every step but the texts and the formatter.
struct TextExportKind {
    QString caption, filter, suffix, doneText, doneStatus, failTitle;
    QByteArray (*format)(const Document&, const std::vector<int>&);
};

// The export set of the document and search result given; the window only
// owns the boxes and the status bar.
static void runTextExport(
    QMainWindow* w, const Document& issues, const std::optional<std::vector<int>>& filtered, const TextExportKind& kind)
{
    const QString chosen = prompt::saveFile(w, kind.caption, kind.filter, QString(), kind.suffix.mid(1));
    if (chosen.isEmpty())
        return;
    const QString path = with_required_suffix(chosen, kind.suffix);
    std::vector<int> set;
    try {
        set = export_set(issues, filtered);
        if (set.empty()) {
            showNothingToExport(w);
            return;
        }
        if (!prompt::mayReplace(w, chosen, path))
            return;
        // Written beside the target and moved over it: a failed export never
        // leaves a half-written file in place of the previous one.
        files::write_file_atomically(path, kind.format(issues, set));
    } catch (...) {
        prompt::critical(w, i18n_t(kind.failTitle), describe(std::current_exception()).message);
        return;
    }
    const QString name = QFileInfo(path).fileName();
    prompt::information(
        w, i18n_t(QStringLiteral("Export")), i18n_fill(kind.doneText, { { QStringLiteral("{filename}"), name } }));
    w->statusBar()->showMessage(
        i18n_fill(kind.doneStatus, { { QStringLiteral("{count}"), QString::number(set.size()) } }), 3000);
}

void MainWindow::export_txt()
{
    runTextExport(this, issues, filtered_indices,
        { QStringLiteral("Export TXT"), QStringLiteral("Text (*.txt)"), QStringLiteral(".txt"),
            QStringLiteral("TXT 내보내기 완료:\n{filename}"), QStringLiteral("TXT 내보내기 완료: {count}건"),
            QStringLiteral("Export 실패"), &format_txt });
}

void MainWindow::export_csv()
{
    runTextExport(this, issues, filtered_indices,
        { QStringLiteral("Export CSV"), QStringLiteral("CSV (*.csv)"), QStringLiteral(".csv"),
            QStringLiteral("CSV 내보내기 완료:\n{filename}"), QStringLiteral("CSV 내보내기 완료: {count}건"),
            QStringLiteral("Export 실패"), &format_csv });
}

void MainWindow::export_html_ori()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString chosen = prompt::saveFile(this, QStringLiteral("Export HTML"), QStringLiteral("HTML Files (*.html)"),
        html_export_suggested_name(now), QStringLiteral("html"));
    if (chosen.isEmpty())
        return;
    const QString path = with_default_extension(chosen, QStringLiteral(".html"));
    // A stale search position is a failure for the hook, before anything is written.
    const std::vector<int> set = export_set(issues, filtered_indices);
    if (set.empty()) {
        showNothingToExport(this);
        return;
    }
    if (!prompt::mayReplace(this, chosen, path))
        return;
    const QString page = build_html_page(HtmlPage::Export, issues, set, i18n_t, i18n::CURRENT_LANG, now);
    try {
        // Written beside the target and moved over it: a failed export never
        // leaves a half-written file in place of the previous one.
        files::write_file_atomically(path, page_bytes(page));
        const QString name = QFileInfo(path).fileName();
        statusBar()->showMessage(
            i18n_fill(QStringLiteral("HTML 내보내기 완료: {filename}"), { { QStringLiteral("{filename}"), name } }),
            4000);
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    } catch (...) {
        prompt::critical(this, i18n_t(QStringLiteral("Export 실패")), describe(std::current_exception()).message);
    }
}

void MainWindow::export_html()
{
    const std::vector<int> set = export_set(issues, filtered_indices);
    if (set.empty()) {
        showNothingToExport(this);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString page = build_html_page(HtmlPage::PrintPreview, issues, set, i18n_t, i18n::CURRENT_LANG, now);
    // A write failure here, a missing temporary folder among them, is not
    // handled: it goes to the failure hook. The page of a password-protected
    // document is plaintext, so it does not outlive the run.
    const QString path = write_preview_file(print_preview_file_name(now), page_bytes(page), chk_secret->isChecked());
    try {
        statusBar()->showMessage(i18n_fill(QStringLiteral("HTML 미리보기 열기: {filename}"),
                                     { { QStringLiteral("{filename}"), QFileInfo(path).fileName() } }),
            4000);
    } catch (...) {
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace tolvane
