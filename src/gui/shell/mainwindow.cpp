/*
 * Builds the main window, with the entry form above the issue table, the menus and the toolbar,
 * and routes user input to the window's methods. The constructor creates and wires the parts; the
 * handlers run inside guarded, so a failure does not unwind through Qt. A language switch enters
 * through set_language, which updates the language state, the toolkit's texts, the registered
 * captions and the headers, and only then refits widths. Closing passes through closeEvent, which
 * can refuse it.
 */
#include "gui/shell/mainwindow.h"

#include "core/build_config.h"
#include "core/files/recovery.h"
#include "gui/editing/issue_form.h"
#include "gui/i18n/i18n.h"
#include "gui/i18n/toolkit_texts.h"
#include "gui/shell/caption_fit.h"
#include "gui/shell/error_report.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"
#include "gui/shell/whole_slot.h"
#include "gui/view/issue_table_view.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvane {

// The Korean captions are also the translation keys: _apply_headers looks them up in the language
// map. A wording changed here alone no longer matches its key, and that header stays Korean in the
// other languages.
const QStringList MainWindow::COLS { QStringLiteral("이슈명"), QStringLiteral("이슈 설명"), QStringLiteral("링크"),
    QStringLiteral("주석") };
const QStringList MainWindow::LINK_COLS { QStringLiteral("열기"), QStringLiteral("링크"), QStringLiteral("주석") };

namespace {

// The code goes to set_language and from there to the language map and the toolkit catalogue, so
// it has to match what those expect, such as "jp" for Japanese. The label names the language in
// its own script and is not registered, so a switch leaves its wording alone.
struct LanguageEntry {
    const char16_t* code;
    const char16_t* label;
};
constexpr LanguageEntry kLanguages[]
    = { { u"ko", u"한국어(기본)" }, { u"en", u"English" }, { u"jp", u"日本語" }, { u"custom", u"Custom" } };

// A menu action owned by the window, its caption registered; the name is for tests.
QAction* makeAction(QObject* owner, QMenu* menu, const QString& caption, const QString& name)
{
    auto* a = new QAction(owner);
    a->setObjectName(name);
    i18n_register(a, caption);
    menu->addAction(a);
    return a;
}

// The checked flag that triggered carries is dropped when the callable takes no argument, as with
// the menu handlers here. The connection ends when the context object is destroyed.
template <class F> void wire(QAction* a, QObject* context, F f)
{
    QObject::connect(a, &QAction::triggered, context, guarded(std::move(f)));
}

} // namespace

// The order of the steps counts: the table has to exist before its minimum height is computed, and
// both the table and the edit button before update_edit_button_enabled sets the button's first
// state.
MainWindow::MainWindow()
{
    update_window_title();
    resize(1040, 720);
    setAcceptDrops(true); // a project file dropped onto the window opens

    auto* central = new QWidget(this);
    outer = new QVBoxLayout(central);
    outer->setContentsMargins(8, 8, 8, 4);
    setCentralWidget(central);

    form_wrap = new IssueForm(LINK_COLS, this);
    // Index 0 puts the form at the top, ahead of anything else the layout holds.
    outer->insertWidget(0, form_wrap);
    connect(form_wrap, &IssueForm::createRequested, this, guarded([this] { create_issue(); }));
    connect(form_wrap, &IssueForm::updateRequested, this, guarded([this] { update_issue(); }));
    connect(form_wrap, &IssueForm::deleteRequested, this, guarded([this] { delete_issue(); }));
    // Escape cancels the edit or, outside edit mode, closes the form.
    connect(form_wrap, &IssueForm::escapePressed, this, guarded([this] {
        if (is_editing) {
            cancel_edit();
        } else {
            // setChecked does not emit triggered, the signal that toggle_form is connected to, so
            // unchecking the action would leave the form open without the explicit call that
            // follows.
            act_toggle_form->setChecked(false);
            toggle_form(false);
        }
    }));
    _build_issue_table();
    // In the smallest window the open form scrolls and the issue table keeps
    // its header and three rows.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height()
        + 3 * table->verticalHeader()->defaultSectionSize() + table->horizontalScrollBar()->sizeHint().height()
        + 2 * table->frameWidth());
    setMinimumSize(800, 500);

    // ---- File menu
    auto* file_menu = menuBar()->addMenu(QString());
    // The menu is created with an empty title; registering it writes the Korean one, records it
    // and shows the translation.
    i18n_register(file_menu, QStringLiteral("파일"));
    QAction* act_new = makeAction(this, file_menu, QStringLiteral("새로만들기"), QStringLiteral("act_new"));
    act_new->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    wire(act_new, this, [this] { new_file(); });
    QAction* act_open_json = makeAction(this, file_menu, QStringLiteral("파일열기"), QStringLiteral("act_open"));
    act_open_json->setShortcut(QKeySequence(QStringLiteral("Ctrl+J")));
    wire(act_open_json, this, [this] { open_file(); });
    file_menu->addSeparator();
    act_save = makeAction(this, file_menu, QStringLiteral("저장"), QStringLiteral("act_save"));
    act_save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    wire(act_save, this, [this] { save_file(); });
    act_save_as = makeAction(this, file_menu, QStringLiteral("다른 이름으로 저장"), QStringLiteral("act_save_as"));
    wire(act_save_as, this, [this] { save_file_as(); });

    auto* export_menu = new QMenu(this);
    i18n_register(export_menu, QStringLiteral("내보내기"));
    file_menu->addMenu(export_menu);
    wire(makeAction(this, export_menu, QStringLiteral("TXT (텍스트)"), QStringLiteral("act_export_txt")), this,
        [this] { export_txt(); });
    wire(makeAction(this, export_menu, QStringLiteral("CSV (엑셀)"), QStringLiteral("act_export_csv")), this,
        [this] { export_csv(); });
    wire(makeAction(this, export_menu, QStringLiteral("HTML (웹브라우저로)"), QStringLiteral("act_export_html")), this,
        [this] { export_html_ori(); });
    file_menu->addSeparator();
    QAction* act_print = makeAction(this, file_menu, QStringLiteral("프린터/PDF저장"), QStringLiteral("act_print"));
    act_print->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    // Printing goes through export_html, whereas the HTML entry of the export menu calls
    // export_html_ori. The two names are easily swapped.
    wire(act_print, this, [this] { export_html(); });
    file_menu->addSeparator();
    QAction* act_exit = makeAction(this, file_menu, QStringLiteral("끝내기"), QStringLiteral("act_exit"));
    act_exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // close() sends a close event, so leaving by the menu meets the same recovery check in
    // closeEvent as the window's own close button.
    wire(act_exit, this, [this] { close(); });

    // ---- Language menu
    current_lang = QStringLiteral("ko");
    i18n::apply_toolkit_language(current_lang);
    lang_menu = menuBar()->addMenu(QString());
    lang_menu->setObjectName(QStringLiteral("lang_menu"));
    i18n_register(lang_menu, QStringLiteral("언어"));
    for (const LanguageEntry& l : kLanguages) {
        const QString code = QString::fromUtf16(l.code);
        QString label = QString::fromUtf16(l.label);
        // The mark is part of the caption, so at start the Korean entry reads "한국어(기본) #". Moving
        // it to another language means new captions, which is why set_language builds the entries
        // again.
        if (code == current_lang)
            label += QStringLiteral(" #");
        QAction* a = lang_menu->addAction(label);
        a->setObjectName(QStringLiteral("lang_") + code);
        wire(a, this, [this, code] { set_language(code); });
    }

    // ---- About menu
    auto* about_menu = menuBar()->addMenu(QString());
    i18n_register(about_menu, QStringLiteral("정보"));
    wire(makeAction(this, about_menu, QStringLiteral("톨베인"), QStringLiteral("act_homepage")), this,
        [] { QDesktopServices::openUrl(QUrl(QStringLiteral(TOLVANE_HOMEPAGE_URL))); });
    wire(makeAction(this, about_menu, QStringLiteral("저작권"), QStringLiteral("act_copyright")), this,
        [this] { show_copyright(); });

    // ---- Toolbar
    auto* tb = new QToolBar(QStringLiteral("보기"), this);
    tb->setObjectName(QStringLiteral("toolbar"));
    i18n_register(tb, QStringLiteral("보기"));
    addToolBar(Qt::TopToolBarArea, tb);

    act_toggle_form = new QAction(this);
    act_toggle_form->setObjectName(QStringLiteral("act_toggle_form"));
    act_toggle_form->setCheckable(true);
    // This is the caption for the closed form. While the form is open, set_language replaces it
    // with the one for closing.
    i18n_register(act_toggle_form, QStringLiteral("등록"));
    QAction* act_full = new QAction(this);
    act_full->setObjectName(QStringLiteral("act_full"));
    i18n_register(act_full, QStringLiteral("전체보기"));
    QAction* act_compact = new QAction(this);
    act_compact->setObjectName(QStringLiteral("act_compact"));
    i18n_register(act_compact, QStringLiteral("간략히보기"));
    bt_edit_selected = new QPushButton(this);
    bt_edit_selected->setObjectName(QStringLiteral("bt_edit_selected"));
    i18n_register(bt_edit_selected, QStringLiteral("선택 편집"));
    // Stays disabled until update_edit_button_enabled finds a selection in the table.
    bt_edit_selected->setEnabled(false);
    bt_cancel_edit = new QPushButton(this);
    bt_cancel_edit->setObjectName(QStringLiteral("bt_cancel_edit"));
    i18n_register(bt_cancel_edit, QStringLiteral("편집 취소"));
    bt_cancel_edit->setEnabled(false);

    add_whole(tb, act_toggle_form);
    tb->addSeparator();
    add_whole(tb, act_full);
    add_whole(tb, act_compact);
    tb->addSeparator();
    add_whole(tb, bt_edit_selected);
    add_whole(tb, bt_cancel_edit);
    tb->addSeparator();
    // Here the checked flag is wanted: the lambda takes a bool, so guarded forwards the new state
    // and toggle_form opens or closes the form by it.
    connect(act_toggle_form, &QAction::triggered, this, guarded([this](bool checked) { toggle_form(checked); }));
    wire(act_full, this, [this] { set_full_view(); });
    wire(act_compact, this, [this] { set_compact_view(); });
    connect(bt_edit_selected, &QPushButton::clicked, this, guarded([this] { on_select_row(); }));
    connect(bt_cancel_edit, &QPushButton::clicked, this, guarded([this] { cancel_edit(); }));

    search_reset = new QPushButton(this);
    search_reset->setObjectName(QStringLiteral("search_reset"));
    i18n_register(search_reset, QStringLiteral("검색취소"));
    search_edit = new QLineEdit(this);
    search_edit->setObjectName(QStringLiteral("search_edit"));
    search_edit->setFixedWidth(150);
    search_btn = new QPushButton(this);
    search_btn->setObjectName(QStringLiteral("search_btn"));
    i18n_register(search_btn, QStringLiteral("검색"));
    // Comes after the registration because the width is measured from the caption the button has
    // at this moment. A later language switch measures again through fit_captions.
    set_least_width(search_btn, 52);
    search_btn->setFixedHeight(24);
    search_btn->setStyleSheet(QStringLiteral("padding:2px 6px;"));
    auto* spacer = new QWidget(this);
    spacer->setFixedWidth(8);
    cb_include = new QCheckBox(this);
    cb_include->setObjectName(QStringLiteral("cb_include"));
    i18n_register(cb_include, QStringLiteral("링크·주석 포함"));
    add_whole(tb, search_reset);
    add_whole(tb, search_edit);
    add_whole(tb, search_btn);
    tb->addWidget(spacer);
    add_whole(tb, cb_include);
    connect(search_reset, &QPushButton::clicked, this, guarded([this] { on_search_reset(); }));
    // Enter in the field and the search button lead to the same on_search.
    connect(search_edit, &QLineEdit::returnPressed, this, guarded([this] { on_search(); }));
    connect(search_btn, &QPushButton::clicked, this, guarded([this] { on_search(); }));
    filtered_indices.reset();
    tb->addSeparator();
    chk_secret = new QCheckBox(this);
    chk_secret->setObjectName(QStringLiteral("chk_secret"));
    i18n_register(chk_secret, QStringLiteral("문서 암호 설정"));
    add_whole(tb, chk_secret);

    update_edit_button_enabled();

    // ---- Status bar
    statusBar()->setContentsMargins(0, 0, 0, 5);
    _build_font_buttons();
}

MainWindow::~MainWindow()
{
    // The table reads the document; it goes first, while the document lives.
    delete table;
    // With the pointer cleared, update_edit_button_enabled returns at once if it is called during
    // the rest of the teardown.
    table = nullptr;
}

void MainWindow::update_window_title()
{
    setWindowTitle(QStringLiteral("톨베인"));
    i18n_register(this, QStringLiteral("톨베인")); // a window has no text handler: stays as it is
}

void MainWindow::show_copyright()
{
    MessageSpec spec;
    spec.parent = this;
    spec.icon = QMessageBox::Information;
    spec.title = QStringLiteral("버전");
    spec.text = QStringLiteral("• Tolvane ver ") + APP_VERSION + QStringLiteral("\n• ")
        + QStringLiteral(TOLVANE_MAKER_SITE) + QStringLiteral("\n• ") + QStringLiteral(TOLVANE_MAKER_EMAIL);
    spec.buttons = { PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
    prompts().message(spec);
}

// Enables the edit button only while the table has a selection, then refreshes the edit target.
// Without the button or the table it does nothing, and a table without a selection model counts as
// having no selection.
void MainWindow::update_edit_button_enabled()
{
    if (!bt_edit_selected || !table)
        return;
    bt_edit_selected->setEnabled(table->selectionModel() && table->selectionModel()->hasSelection());
    _refresh_edit_target();
}

// Switches the whole interface to one language and can be called again with the same code. It
// rebuilds the language menu to move the mark, then retranslates; captions come before widths,
// since the widths depend on them.
void MainWindow::set_language(const QString& code)
{
    // Set first, because i18n_register reads it: a widget registered from here on is shown in the
    // new language.
    i18n::CURRENT_LANG = code;
    current_lang = code;

    // The triggering entry is still delivering its signal: let it go later.
    const QList<QAction*> old = lang_menu->actions();
    // actions() returns a list of its own, so taking entries out of the menu does not disturb the
    // loop.
    for (QAction* a : old) {
        lang_menu->removeAction(a);
        a->deleteLater();
    }
    for (const LanguageEntry& l : kLanguages) {
        const QString entryCode = QString::fromUtf16(l.code);
        QString label = QString::fromUtf16(l.label);
        // Choosing "en" gives "English #", and the Korean entry comes back without its mark.
        if (entryCode == code)
            label += QStringLiteral(" #");
        auto* a = new QAction(label, lang_menu);
        a->setObjectName(QStringLiteral("lang_") + entryCode);
        lang_menu->addAction(a);
        // The old connections go away with the old actions, so each new entry is wired again.
        wire(a, this, [this, entryCode] { set_language(entryCode); });
    }

    i18n::apply_toolkit_language(code);
    // The headers are not in the caption registry, so they are passed in as a callback, which runs
    // last and still under the wait cursor.
    i18n::_apply_language_to_ui(code, [this](const QString& c) { _apply_headers(c); });
    // Has to follow the call above, which writes the registered caption for the closed form
    // whatever the state. An open form needs the closing caption put back.
    act_toggle_form->setText(i18n_t(act_toggle_form->isChecked() ? QStringLiteral("닫기") : QStringLiteral("등록")));
    fit_captions(this);
    table->scheduleRemeasure(); // the open buttons' caption may need another width
}

void MainWindow::_apply_headers(const QString& code)
{
    const i18n::LangMap& map = i18n::load_lang_map(code);
    // A word missing from the map is its own default, so it appears in Korean and not as an empty
    // header.
    auto tr = [&map](const QString& k) { return map.value(k, k); };
    QStringList labels;
    for (const QString& c : COLS)
        labels << tr(c);
    table->setHeaderLabels(labels);
    QStringList linkLabels;
    for (const QString& c : LINK_COLS)
        linkLabels << tr(c);
    // The link table belongs to the form, so its labels are handed over in the order of LINK_COLS,
    // the list the form was constructed with.
    form_wrap->set_link_headers(linkLabels);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The recovery copy takes the unsaved changes along to the next start;
    // only when no copy can hold them does closing ask about them.
    try {
        // A refusal ignores the event and leaves before the accept() at the end, which would
        // otherwise close the window after all.
        if (!_recovery_allows_close()) {
            event->ignore();
            return;
        }
        QMainWindow::closeEvent(event);
    } catch (...) {
    }
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The table is used without a null check, so it has to be built before the window is first
    // shown. It is told after the base class has handled the new size.
    table->scheduleRemeasure();
}

} // namespace tolvane
