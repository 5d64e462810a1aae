#include "gui/view/search_controller.h"

#include "core/view/search.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/actions.h"
#include "gui/shell/caption_fit.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"
#include "gui/view/issue_table_view.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace tolvane {

SearchController::SearchController(ProjectDocument* document, IssueTableView* table, QMainWindow* window)
    : QObject(window)
    , m_doc(document)
    , m_table(table)
    , m_window(window)
{
    setObjectName(QStringLiteral("search"));
    search_reset = new QPushButton(window);
    search_reset->setObjectName(QStringLiteral("search_reset"));
    i18n_register(search_reset, QStringLiteral("검색취소"));
    search_edit = new QLineEdit(window);
    search_edit->setObjectName(QStringLiteral("search_edit"));
    search_edit->setFixedWidth(150);
    i18n_register_name(search_edit, QStringLiteral("검색어"));
    search_btn = new QPushButton(window);
    search_btn->setObjectName(QStringLiteral("search_btn"));
    i18n_register(search_btn, QStringLiteral("검색"));
    set_least_width(search_btn, 52);
    search_btn->setFixedHeight(24);
    search_btn->setStyleSheet(QStringLiteral("padding:2px 6px;"));
    cb_include = new QCheckBox(window);
    cb_include->setObjectName(QStringLiteral("cb_include"));
    i18n_register(cb_include, QStringLiteral("링크·주석 포함"));

    connect(search_reset, &QPushButton::clicked, this, guarded([this] { on_search_reset(); }));
    connect(search_edit, &QLineEdit::returnPressed, this, guarded([this] { on_search(); }));
    connect(search_btn, &QPushButton::clicked, this, guarded([this] { on_search(); }));
    act_find = wire(makeAction(this, QStringLiteral("검색"), QStringLiteral("act_find"), QStringLiteral("Ctrl+F")),
        this, [this] { focus_search(); });
    window->addAction(act_find);
    act_search_reset = wire(
        makeAction(this, QStringLiteral("검색취소"), QStringLiteral("act_search_reset"), QStringLiteral("Escape")),
        this, [this] { on_search_reset(); });
    // Escape clears the search only where the search is typed.
    act_search_reset->setShortcutContext(Qt::WidgetShortcut);
    search_edit->addAction(act_search_reset);
    connect(document, &ProjectDocument::changed, this, guarded([this] { documentChanged(); }));
}

void SearchController::documentChanged()
{
    if (!filtered_indices)
        return;
    // The table shows every issue again after any change, so the result ends
    // with it: the exports then write what the table shows, and the status
    // bar no longer speaks of a result that is not in force. The field keeps
    // its text, so Enter searches again.
    filtered_indices.reset();
    m_placeBefore = 0;
    m_window->statusBar()->showMessage(i18n_fill(QStringLiteral("이슈가 바뀌어 검색을 해제했습니다 (전체 {n}건)"),
                                           { { QStringLiteral("{n}"), QString::number(m_doc->size()) } }),
        4000);
}

void SearchController::focus_search()
{
    // A toolbar too narrow for the field keeps it behind its extension
    // button: open that first.
    if (!search_edit->isVisible()) {
        QWidget* bar = search_edit->parentWidget();
        while (bar && !qobject_cast<QToolBar*>(bar))
            bar = bar->parentWidget();
        if (bar)
            if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
                more && more->isVisible())
                more->click();
    }
    search_edit->setFocus(Qt::ShortcutFocusReason);
    search_edit->selectAll();
}

void SearchController::showAllIssues()
{
    // The place is kept: the current issue stays current and in view, or,
    // with none, the issue at the top of the view stays there.
    IssueTableModel* model = m_table->issueModel();
    int current = currentPosition();
    if (current < 0 && filtered_indices)
        current = m_doc->positionOf(m_placeBefore); // none picked in the result: the one before the search
    m_placeBefore = 0;
    const int topRow = m_table->rowAt(0);
    const int top = topRow >= 0 ? model->positionOfRow(topRow) : -1;
    filtered_indices.reset();
    m_table->showIssues(std::nullopt);
    if (current >= 0)
        m_table->makeIssueCurrent(current);
    else if (top >= 0)
        m_table->scrollIssueToTop(top);
    m_window->statusBar()->showMessage(
        i18n_fill(QStringLiteral("전체보기 (총 {n}건)"), { { QStringLiteral("{n}"), QString::number(m_doc->size()) } }),
        3000);
}

void SearchController::on_search()
{
    const QString text = search_edit->text().trimmed();
    const bool include = cb_include->isChecked();
    if (text.isEmpty()) {
        showAllIssues();
        return;
    }
    if (search_text_too_short(text)) {
        prompt::information(m_window, i18n_t(QStringLiteral("검색어 부족")),
            i18n_t(QStringLiteral("검색어는 최소 2자 이상 입력하세요.")));
        search_edit->setFocus();
        return;
    }
    std::vector<int> hits = filter_issues(m_doc->issues(), text, include);
    if (hits.empty()) {
        prompt::information(m_window, i18n_t(QStringLiteral("검색 결과 없음")),
            i18n_t(QStringLiteral("일치하는 이슈가 없습니다. 다른 키워드로 시도해 보세요.")));
        search_edit->setFocus();
        return;
    }
    const qsizetype count = qsizetype(hits.size());
    if (const int current = currentPosition(); current >= 0 || !filtered_indices)
        m_placeBefore = current >= 0 ? m_doc->idAt(current) : 0;
    filtered_indices = std::move(hits);
    m_table->showIssues(filtered_indices);
    const QString msg = i18n_fill(QStringLiteral("검색 결과 {hits}건 / 전체 {total}건"),
        { { QStringLiteral("{hits}"), QString::number(count) },
            { QStringLiteral("{total}"), QString::number(m_doc->size()) } });
    m_window->statusBar()->showMessage(msg, 4000);
    search_edit->setFocus();
}

int SearchController::currentPosition() const
{
    const int row = m_table->currentRow();
    return row >= 0 ? m_table->issueModel()->positionOfRow(row) : -1;
}

void SearchController::on_search_reset()
{
    clear_search_box();
    showAllIssues();
}

void SearchController::clear_search_box()
{
    search_edit->clear();
    cb_include->setChecked(false);
}

} // namespace tolvane
