/*
 * Runs the main window's search over its own issue list and redraws the table through
 * update_issue_table. An empty query drops the stored result and lists everything; a query that is
 * too short or finds nothing gets a message and leaves filtered_indices and the table as they
 * were. A successful search stores its positions before the table is redrawn from them.
 */
#include "gui/shell/mainwindow.h"

#include "core/view/search.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/prompts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QStatusBar>

namespace tolvane {

void MainWindow::on_search()
{
    const QString text = search_edit->text().trimmed();
    const bool include = cb_include->isChecked();
    if (text.isEmpty()) {
        filtered_indices.reset();
        update_issue_table();
        statusBar()->showMessage(i18n_fill(QStringLiteral("전체보기 (총 {n}건)"),
                                     { { QStringLiteral("{n}"), QString::number(issues.size()) } }),
            3000);
        return;
    }
    if (search_text_too_short(text)) {
        prompt::information(
            this, i18n_t(QStringLiteral("검색어 부족")), i18n_t(QStringLiteral("검색어는 최소 2자 이상 입력하세요.")));
        search_edit->setFocus();
        return;
    }
    // The hits are kept apart until they prove non-empty, so a failed search cannot overwrite the
    // earlier result.
    std::vector<int> hits = filter_issues(issues, text, include);
    if (hits.empty()) {
        prompt::information(this, i18n_t(QStringLiteral("검색 결과 없음")),
            i18n_t(QStringLiteral("일치하는 이슈가 없습니다. 다른 키워드로 시도해 보세요.")));
        search_edit->setFocus();
        return;
    }
    // Taken before the move, since a moved-from vector no longer has a dependable size.
    const qsizetype count = qsizetype(hits.size());
    filtered_indices = std::move(hits);
    update_issue_table(filtered_indices);
    const QString msg = i18n_fill(QStringLiteral("검색 결과 {hits}건 / 전체 {total}건"),
        { { QStringLiteral("{hits}"), QString::number(count) },
            { QStringLiteral("{total}"), QString::number(issues.size()) } });
    statusBar()->showMessage(msg, 4000);
    search_edit->setFocus();
}

void MainWindow::on_search_reset()
{
    search_edit->clear();
    cb_include->setChecked(false);
    filtered_indices.reset();
    update_issue_table();
    statusBar()->showMessage(
        i18n_fill(QStringLiteral("전체보기 (총 {n}건)"), { { QStringLiteral("{n}"), QString::number(issues.size()) } }),
        3000);
}

} // namespace tolvane
