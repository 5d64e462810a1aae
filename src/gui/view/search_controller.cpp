#include "gui/view/search_controller.h"

#include "core/editing/text_limits.h"
#include "core/view/search.h"
#include "core/view/search_query.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/accessibility.h"
#include "gui/shell/actions.h"
#include "gui/shell/caption_fit.h"
#include "gui/shell/guard.h"
#include "gui/shell/palette_styles.h"
#include "gui/shell/prompts.h"
#include "gui/view/issue_table_view.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace tolvane {

namespace {

// Why the search text asks for nothing, where it went wrong counted in
// characters from 1 as the user sees them.
QString problemText(const QString& text, const query::ParseProblem& p)
{
    const QString n = QString::number(codePointCount(text.left(p.at)) + 1);
    switch (p.problem) {
    case query::Problem::UnclosedQuote:
        return i18nFill(QStringLiteral("{n}번째 글자의 따옴표가 닫히지 않았습니다."), { { QStringLiteral("{n}"), n } });
    case query::Problem::BadDate:
        return i18nFill(QStringLiteral("{n}번째 글자: 날짜를 읽을 수 없습니다. 2027-01-31처럼 씁니다."),
            { { QStringLiteral("{n}"), n } });
    case query::Problem::UnknownState:
        return i18nFill(QStringLiteral("{n}번째 글자: is: 뒤에는 open, done, overdue 중 하나를 씁니다."),
            { { QStringLiteral("{n}"), n } });
    case query::Problem::EmptyTag:
        return i18nFill(
            QStringLiteral("{n}번째 글자: tag: 뒤에 태그 이름이 없습니다."), { { QStringLiteral("{n}"), n } });
    }
    return QString();
}

} // namespace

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
    i18nRegisterName(search_edit, QStringLiteral("검색어"));
    search_btn = new QPushButton(window);
    search_btn->setObjectName(QStringLiteral("search_btn"));
    i18n_register(search_btn, QStringLiteral("검색"));
    setLeastWidth(search_btn, 52);
    search_btn->setFixedHeight(24);
    search_btn->setStyleSheet(QStringLiteral("padding:2px 6px;"));
    cb_include = new QCheckBox(window);
    cb_include->setObjectName(QStringLiteral("cb_include"));
    i18n_register(cb_include, QStringLiteral("링크·주석 포함"));

    // Said in the table's place, over its top, so no box stops the typing.
    search_notice = new QLabel(table->viewport());
    search_notice->setObjectName(QStringLiteral("search_notice"));
    search_notice->setTextFormat(Qt::PlainText);
    search_notice->setWordWrap(true);
    search_notice->setFrameShape(QFrame::StyledPanel);
    search_notice->setMargin(6);
    search_notice->setAutoFillBackground(true);
    QPalette notePalette = search_notice->palette();
    notePalette.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xce)); // the notice bars' colours, in any palette
    notePalette.setColor(QPalette::WindowText, QColor(0x33, 0x2b, 0x00));
    search_notice->setPalette(notePalette);
    a11y::markAlert(search_notice);
    search_notice->hide();
    m_viewport = table->viewport();
    m_viewport->installEventFilter(this);
    search_count = new QLabel(window);
    search_count->setObjectName(QStringLiteral("search_count"));
    // The status bar's style sheet keeps its children on the palette they were
    // polished with, and they hear of no change of it (the window does): the
    // count's letters take the palette's own colour.
    followPalette(window, [this](const QPalette& p) {
        search_count->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(p.color(QPalette::WindowText).name()));
    });
    i18nRelabel(this, [this] {
        if (m_noticeText && search_notice && !search_notice->isHidden()) {
            search_notice->setText(m_noticeText());
            search_notice->setAccessibleName(search_notice->text());
            placeNotice();
        }
        updateCount();
    });

    // The table follows the field after a short pause in typing, so a word
    // typed quickly is searched once.
    m_typing.setSingleShot(true);
    m_typing.setInterval(kTypingPause);
    connect(&m_typing, &QTimer::timeout, this, guarded([this] { searchAsTyped(); }));
    connect(search_edit, &QLineEdit::textEdited, this, [this] { m_typing.start(); });
    connect(cb_include, &QCheckBox::toggled, this, [this] {
        if (!search_edit->text().trimmed().isEmpty())
            m_typing.start();
    });

    connect(search_reset, &QPushButton::clicked, this, guarded([this] { on_search_reset(); }));
    connect(search_edit, &QLineEdit::returnPressed, this, guarded([this] { on_search(); }));
    connect(search_btn, &QPushButton::clicked, this, guarded([this] { on_search(); }));
    act_find = wire(makeAction(this, QStringLiteral("검색"), QStringLiteral("act_find"), QStringLiteral("Ctrl+F")),
        this, [this] { focusSearch(); });
    window->addAction(act_find);
    act_search_reset = wire(
        makeAction(this, QStringLiteral("검색취소"), QStringLiteral("act_search_reset"), QStringLiteral("Escape")),
        this, [this] { on_search_reset(); });
    // Escape clears the search only where the search is typed.
    act_search_reset->setShortcutContext(Qt::WidgetShortcut);
    search_edit->addAction(act_search_reset);
    connect(document, &ProjectDocument::changed, this, guarded([this] { documentChanged(); }));
    IssueTableModel* model = table->issueModel();
    // Whatever changes the rows the table shows changes the count.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateCount(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { updateCount(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { updateCount(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { updateCount(); });
    updateCount();
}

QString SearchController::notice() const
{
    return !search_notice || search_notice->isHidden() ? QString() : search_notice->text();
}

void SearchController::showNotice(std::function<QString()> compose)
{
    m_noticeText = std::move(compose);
    if (!search_notice)
        return;
    const QString text = m_noticeText();
    const bool again = !search_notice->isHidden() && search_notice->text() == text;
    search_notice->setText(text);
    search_notice->setAccessibleName(text);
    placeNotice();
    search_notice->show();
    search_notice->raise();
    if (!again) {
        // Heard as it appears or changes; the same notice again is not repeated.
        QAccessibleEvent alert(search_notice, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void SearchController::hideNotice()
{
    m_noticeText = nullptr;
    if (search_notice)
        search_notice->hide();
}

void SearchController::placeNotice()
{
    const QWidget* vp = search_notice->parentWidget();
    const int margin = 8;
    const int w = std::max(vp->width() - 2 * margin, 40);
    search_notice->setGeometry(margin, margin, w, search_notice->heightForWidth(w));
}

bool SearchController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_viewport && search_notice && !search_notice->isHidden())
        placeNotice();
    return QObject::eventFilter(watched, event);
}

void SearchController::updateCount()
{
    const QString text = i18nFill(QStringLiteral("표시 {shown}건 / 전체 {total}건"),
        { { QStringLiteral("{shown}"), QString::number(m_table->issueModel()->shownIssueCount()) },
            { QStringLiteral("{total}"), QString::number(m_doc->size()) } });
    search_count->setText(text);
    search_count->setAccessibleName(text);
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
    m_searched.reset();
    m_placeBefore = 0;
    m_table->setMarkedWords({});
    hideNotice();
    m_window->statusBar()->showMessage(i18nFill(QStringLiteral("이슈가 바뀌어 검색을 해제했습니다 (전체 {n}건)"),
                                           { { QStringLiteral("{n}"), QString::number(m_doc->size()) } }),
        4000);
}

void SearchController::focusSearch()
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
    m_searched.reset();
    hideNotice();
    m_table->setMarkedWords({});
    m_table->showIssues(std::nullopt);
    if (current >= 0)
        m_table->makeIssueCurrent(current);
    else if (top >= 0)
        m_table->scrollIssueToTop(top);
    m_window->statusBar()->showMessage(
        i18nFill(QStringLiteral("전체보기 (총 {n}건)"), { { QStringLiteral("{n}"), QString::number(m_doc->size()) } }),
        3000);
}

void SearchController::on_search()
{
    m_typing.stop();
    const QString text = search_edit->text().trimmed();
    if (text.isEmpty()) {
        showAllIssues();
        return;
    }
    if (searchTextTooShort(text)) {
        prompt::information(m_window, i18n_t(QStringLiteral("검색어 부족")),
            i18n_t(QStringLiteral("검색어는 최소 2자 이상 입력하세요.")));
        search_edit->setFocus();
        return;
    }
    run(text);
    search_edit->setFocus();
}

void SearchController::searchAsTyped()
{
    m_typing.stop(); // also when called before the pause ends
    const QString text = search_edit->text().trimmed();
    if (text.isEmpty() || searchTextTooShort(text)) {
        // Typed back to less than a search: every issue, as after a cancel.
        if (filtered_indices || !notice().isEmpty())
            showAllIssues();
        return;
    }
    run(text);
}

void SearchController::run(const QString& text)
{
    const query::Query q = query::parseQuery(text);
    if (!q.ok()) {
        // The table stays as it was; the notice says where the text is wrong.
        const query::ParseProblem problem = *q.problem;
        showNotice([text, problem] { return problemText(text, problem); });
        return;
    }
    if (q.empty()) {
        showAllIssues(); // "" asks for nothing, as an empty field does
        return;
    }
    const bool links = cb_include->isChecked();
    const QDate today = QDate::currentDate();
    // A key typed at the end of a word narrows the search: only the issues
    // the last one found are read again (the result ends with any change of
    // the document, so it is of this one).
    const bool narrower = filtered_indices && m_searched && m_searched->links == links && m_searched->today == today
        && query::narrows(q, m_searched->query);
    std::vector<int> hits
        = query::searchIssues(m_doc->issues(), q, links, today, narrower ? &*filtered_indices : nullptr);
    const qsizetype count = qsizetype(hits.size());
    if (const int current = currentPosition(); current >= 0 || !filtered_indices)
        m_placeBefore = current >= 0 ? m_doc->idAt(current) : 0;
    // No match is a result too: the table shows none and says so, and the
    // exports write none (they say there is nothing to write).
    filtered_indices = std::move(hits);
    m_searched = Searched { q, links, today };
    m_table->setMarkedWords(q.marked(), links);
    m_table->showIssues(filtered_indices);
    if (count == 0)
        showNotice([] { return i18n_t(QStringLiteral("일치하는 이슈가 없습니다. 다른 키워드로 시도해 보세요.")); });
    else
        hideNotice();
    const QString msg = i18nFill(QStringLiteral("검색 결과 {hits}건 / 전체 {total}건"),
        { { QStringLiteral("{hits}"), QString::number(count) },
            { QStringLiteral("{total}"), QString::number(m_doc->size()) } });
    m_window->statusBar()->showMessage(msg, 4000);
}

int SearchController::currentPosition() const
{
    const int row = m_table->currentRow();
    return row >= 0 ? m_table->issueModel()->positionOfRow(row) : -1;
}

void SearchController::on_search_reset()
{
    m_typing.stop();
    clearSearchBox();
    showAllIssues();
}

void SearchController::clearSearchBox()
{
    m_typing.stop();
    search_edit->clear();
    cb_include->setChecked(false);
    hideNotice(); // what it said was of the text just cleared
}

} // namespace tolvane
