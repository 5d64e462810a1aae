#include "app/main_window.h"

#include "core/files/project_document.h"
#include "core/files/recovery.h"
#include "core/files/window_state.h"
#include "core/shell/failure.h"
#include "gui/editing/document_history.h"
#include "gui/editing/editing_controller.h"
#include "gui/editing/issue_form.h"
#include "gui/export/export_controller.h"
#include "gui/files/conflict_copies_controller.h"
#include "gui/files/disk_change_bar.h"
#include "gui/files/disk_sync.h"
#include "gui/files/file_session.h"
#include "gui/files/notice_bar.h"
#include "gui/files/recent_files.h"
#include "gui/files/reload_notice.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/about.h"
#include "gui/shell/accessibility.h"
#include "gui/shell/guard.h"
#include "gui/shell/palette_styles.h"
#include "gui/shell/screen_fit.h"
#include "gui/shell/whole_slot.h"
#include "gui/view/issue_table_view.h"
#include "gui/view/listing_controller.h"
#include "gui/view/search_controller.h"
#include "gui/view/view_controller.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace tolvane {

MainWindow::MainWindow()
    : m_document(new ProjectDocument(this))
    , m_history(new DocumentHistory(m_document, this))
{
    setWindowTitle(QStringLiteral("톨베인[*]")); // "[*]": the unsaved mark, "*" while there are changes
    i18n_register(this, QStringLiteral("톨베인")); // a window has no text handler: stays as it is
    // 1040 x 720 where the screen has room for it; on a small or scaled
    // screen no larger than the screen (the form and the table scroll).
    resize(fitOnScreen(QSize(1040, 720), this));
    keepDialogsOnScreen();
    setAcceptDrops(true); // a project file dropped onto the window opens

    m_view = new ViewController(m_document, this);
    m_editing = new EditingController(m_document, m_history, m_view->table(), this);
    m_search = new SearchController(m_document, m_view->table(), this);
    m_listing = new ListingController(m_document, m_view->table(), this);
    m_files = new FileSession(m_document, m_history, this);
    m_conflicts = new ConflictCopiesController(
        m_document, m_history, this, [disk = m_files->disk()] { return disk->fileIsBase(); });
    m_reloadNotice = new ReloadNotice(m_document, m_history, this);
    connect(m_files->disk(), &DiskSync::reloaded, m_reloadNotice, &ReloadNotice::showReload);
    connect(m_files->disk(), &DiskSync::conflictsKept, m_view->table(), &IssueTableView::markConflicts);
    m_export = new ExportController(m_document, m_view->table()->issueModel(), this);
    m_about = new AboutActions(this);
    connect(m_files, &FileSession::newDocumentStarted, m_search, &SearchController::clearSearchBox);
    // What is typed into the form survives a crash with the document's changes.
    m_files->setDraftSource(
        [this] { return m_editing->draft(); }, [this](const json::Value& draft) { m_editing->restore_draft(draft); });
    connect(m_editing, &EditingController::draftChanged, m_files, guarded([this] { m_files->draft_changed(); }));

    m_recent = new RecentFiles(this);
    connect(m_recent, &RecentFiles::openRequested, m_files,
        guarded([this](const QString& path) { m_files->openOutsideFile(path); }));
    connect(m_recent, &RecentFiles::changed, this, guarded([this] { saveState(); }));
    // Opened, saved or restored: the document's file is the latest one.
    connect(m_document, &ProjectDocument::pathChanged, this, guarded([this] {
        if (m_document->path())
            m_recent->add(*m_document->path());
    }));

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(8, 8, 8, 4);
    setCentralWidget(central);
    // The form above the table, the line between them movable: a long
    // description gets room, or the table does.
    outer->addWidget(m_listing->filterRow()); // state and tag filters, under the toolbar
    m_split = new QSplitter(Qt::Vertical, central);
    m_split->setObjectName(QStringLiteral("form_split"));
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_editing->form());
    auto* below = new QWidget(m_split);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->addWidget(m_files->disk()->bar()); // the file changed on disk while mine are unsaved
    belowLayout->addWidget(m_conflicts->bar()); // a sync tool left other versions beside the file
    belowLayout->addWidget(m_reloadNotice->bar()); // what a reload brought in
    IssueTableView* table = m_view->table();
    belowLayout->addWidget(table, 1);
    m_split->addWidget(below);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    outer->addWidget(m_split, 1);
    // The height the user gave the form stays for its next opening.
    connect(m_split, &QSplitter::splitterMoved, this, [this] { m_formHeight = m_split->sizes().value(0); });
    m_editing->form()->installEventFilter(this);
    // In the smallest window the open form scrolls and the issue table keeps
    // its header and three rows.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height()
        + 3 * table->verticalHeader()->defaultSectionSize() + table->horizontalScrollBar()->sizeHint().height()
        + 2 * table->frameWidth());
    setMinimumSize(fitMinimumOnScreen(QSize(800, 500), this));

    keepPlaceOverReloads();
    buildMenus();
    buildToolBar();
    statusBar()->setContentsMargins(0, 0, 0, 5);
    statusBar()->setStyleSheet(QStringLiteral("QStatusBar::item { border: 0px solid black; }"));
    statusBar()->addPermanentWidget(m_search->countLabel());
    statusBar()->addPermanentWidget(m_view->fontUpButton());
    statusBar()->addPermanentWidget(m_view->fontDownButton());

    // Tab reads the window as it stands: the toolbar's controls, the form,
    // the table, the font buttons.
    QList<QWidget*> order = m_toolButtons;
    order << QList<QWidget*> { m_editing->editSelectedButton(), m_editing->cancelEditButton(), m_search->resetButton(),
        m_search->field(), m_search->searchButton(), m_search->includeBox(), m_files->secretBox() };
    if (m_moreButton)
        order << m_moreButton;
    order << m_listing->tabStops(); // the filter row stands above the form
    order << m_editing->form()->tabStops();
    order << table << m_view->fontUpButton() << m_view->fontDownButton();
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

MainWindow::~MainWindow()
{
    // The table and the controllers read the document: they go first.
    delete m_view->table();
    delete m_reloadNotice;
    delete m_conflicts;
    delete m_files;
    delete m_export;
    delete m_search;
    delete m_listing;
    delete m_editing;
    delete m_view;
    delete m_history;
}

void MainWindow::buildMenus()
{
    // Each menu has its Alt key, and F10 opens the first: the menu bar is
    // reached from the keyboard.
    QMenu* file = menuBar()->addMenu(QString());
    file->setObjectName(QStringLiteral("file_menu"));
    i18n_register(file, QStringLiteral("파일"));
    i18nMnemonic(file, QLatin1Char('F'));
    file->addActions(m_files->fileActions());
    file->addMenu(m_recent->menu());
    file->addSeparator();
    file->addActions(m_files->saveActions());
    auto* exports = new QMenu(this);
    i18n_register(exports, QStringLiteral("내보내기"));
    exports->addActions(m_export->exportActions());
    file->addMenu(exports);
    file->addSeparator();
    file->addAction(m_export->printAction());
    file->addSeparator();
    file->addAction(m_files->exitAction());

    // The editing commands and their keys.
    QMenu* edit = menuBar()->addMenu(QString());
    edit->setObjectName(QStringLiteral("edit_menu"));
    i18n_register(edit, QStringLiteral("편집"));
    i18nMnemonic(edit, QLatin1Char('E'));
    edit->addActions(m_editing->historyActions());
    edit->addSeparator();
    edit->addActions(m_editing->editActions());
    edit->addSeparator();
    edit->addActions(m_search->searchActions());

    // The view toggles of the toolbar, with their keys.
    QMenu* view = menuBar()->addMenu(QString());
    view->setObjectName(QStringLiteral("view_menu"));
    i18n_register(view, QStringLiteral("보기"));
    i18nMnemonic(view, QLatin1Char('V'));
    view->addActions(m_view->viewActions());
    view->addSeparator();
    view->addMenu(m_listing->sortMenu());

    menuBar()->addMenu(m_view->languageMenu());
    i18nMnemonic(m_view->languageMenu(), QLatin1Char('L'));

    QMenu* about = menuBar()->addMenu(QString());
    about->setObjectName(QStringLiteral("about_menu"));
    i18n_register(about, QStringLiteral("정보"));
    i18nMnemonic(about, QLatin1Char('A'));

    auto* f10 = new QAction(this);
    f10->setObjectName(QStringLiteral("act_menu_bar"));
    f10->setShortcut(QKeySequence(Qt::Key_F10));
    f10->setShortcutContext(Qt::WindowShortcut);
    connect(f10, &QAction::triggered, this, guarded([this] {
        QMenuBar* bar = menuBar();
        if (!bar->actions().isEmpty()) {
            bar->setFocus(Qt::ShortcutFocusReason);
            bar->setActiveAction(bar->actions().constFirst());
        }
    }));
    addAction(f10);
    about->addActions(m_about->actions());
}

void MainWindow::buildToolBar()
{
    auto* tb = new QToolBar(QStringLiteral("보기"), this);
    tb->setObjectName(QStringLiteral("toolbar"));
    i18n_register(tb, QStringLiteral("보기"));
    addToolBar(Qt::TopToolBarArea, tb);
    // Each item in a slot: what does not fit goes behind the extension button, never cut.
    QToolButton* toggle = addWhole(tb, m_editing->toggleFormAction());
    a11y::markToggleButton(toggle); // it opens and closes the form: a button, not a box to tick
    tb->addSeparator();
    m_toolButtons = { toggle, addWhole(tb, m_view->fullViewAction()), addWhole(tb, m_view->compactViewAction()) };
    tb->addSeparator();
    addWhole(tb, m_editing->editSelectedButton());
    addWhole(tb, m_editing->cancelEditButton());
    tb->addSeparator();
    addWhole(tb, m_search->resetButton());
    addWhole(tb, m_search->field());
    addWhole(tb, m_search->searchButton());
    auto* spacer = new QWidget(this);
    spacer->setFixedWidth(8);
    tb->addWidget(spacer);
    addWhole(tb, m_search->includeBox());
    tb->addSeparator();
    addWhole(tb, m_files->secretBox());
    if (auto* more = tb->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        i18nRegisterName(more, QStringLiteral("더 보기"));
        keepChevronVisible(more);
        more->setFocusPolicy(Qt::TabFocus);
        m_moreButton = more;
    }
}

void MainWindow::keepPlaceOverReloads()
{
    // The file reloaded or merged, and either undone or redone: the same
    // issue stays current and the table where it was. When the issue is gone,
    // its nearest neighbour that stayed is current, the next one down the
    // list first, as after a delete.
    struct Place {
        IssueId current = 0;
        std::vector<IssueId> near; // the neighbours, nearest first
        int position = -1;
        int scroll = 0;
    };
    constexpr int kNeighbours = 8; // each way
    auto place = std::make_shared<Place>();
    IssueTableView* table = m_view->table();
    connect(m_document, &ProjectDocument::aboutToReplaceIssues, this, guarded([this, table, place] {
        const int row = table->currentRow();
        const int at = row >= 0 ? table->issueModel()->positionOfRow(row) : -1;
        place->position = at;
        place->current = 0;
        place->near.clear();
        if (at >= 0 && at < m_document->size()) {
            place->current = m_document->idAt(at);
            // The list runs newest first: down the list is towards position 0.
            for (int p = at - 1; p >= 0 && p >= at - kNeighbours; --p)
                place->near.push_back(m_document->idAt(p));
            for (int p = at + 1; p < m_document->size() && p <= at + kNeighbours; ++p)
                place->near.push_back(m_document->idAt(p));
        }
        place->scroll = table->verticalScrollBar()->value();
    }));
    connect(m_document, &ProjectDocument::issuesReplaced, this, guarded([this, table, place] {
        table->verticalScrollBar()->setValue(place->scroll);
        if (!place->current)
            return;
        int position = m_document->positionOf(place->current);
        for (size_t k = 0; position < 0 && k < place->near.size(); ++k)
            position = m_document->positionOf(place->near[k]);
        if (position < 0)
            position = std::min(place->position, m_document->size() - 1);
        if (position >= 0)
            table->makeIssueCurrent(position);
    }));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editing->form() && event->type() == QEvent::Show)
        runGuarded([this] { giveFormItsHeight(); });
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::giveFormItsHeight()
{
    // The form opens at the height it asks for (or the one the user gave
    // it), as far as the table keeps its least height; the rest stays the table's.
    QWidget* form = m_editing->form();
    const int total = m_split->height() - m_split->handleWidth();
    const int tableLeast = std::max(m_view->table()->minimumHeight(), m_split->widget(1)->minimumSizeHint().height());
    const int wanted = m_formHeight > 0 ? m_formHeight : form->sizeHint().height();
    const int h = std::max(0, std::min(wanted, total - tableLeast));
    m_split->setSizes({ h, std::max(0, total - h) });
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Back from another program, which may have written the file meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        runGuarded([this] { m_files->disk()->windowActivated(); });
}

void MainWindow::start_up(const QStringList& arguments)
{
    m_files->start_up(arguments);
}

void MainWindow::keepStateIn(const QString& folder)
{
    try {
        recovery::checkFolder(folder);
    } catch (const TracedError&) {
        return; // not a folder of the user's own: nothing is kept there
    }
    m_stateFile = window_state::fileIn(folder);
    const window_state::State s = window_state::read(m_stateFile);
    if (!s.geometry.isEmpty())
        restoreGeometry(s.geometry);
    m_view->setColumnWidths(s.columnWidths);
    if (s.splitSizes.size() == 2)
        m_formHeight = s.splitSizes[0];
    m_recent->set(s.recent);
    m_files->setRecentFolder(s.recent.value(0));
}

bool MainWindow::saveState()
{
    if (m_stateFile.isEmpty())
        return false;
    window_state::State s;
    s.geometry = saveGeometry();
    s.columnWidths = m_view->column_widths();
    // The form's height as the user set it by the splitter (and the table's
    // beside it, for the proportion); none while it follows the form.
    if (m_formHeight > 0)
        s.splitSizes = { m_formHeight, std::max(0, m_split->height() - m_formHeight) };
    s.recent = m_recent->paths();
    // The folder exists once the recovery copies are on; before that, make it.
    const QString folder = QFileInfo(m_stateFile).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    try {
        window_state::write(m_stateFile, s);
    } catch (const TracedError&) {
        return false; // costs the remembering only
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The recovery copy takes the unsaved changes along to the next start;
    // only when no copy can hold them does closing ask about them.
    bool close = true;
    runGuarded([&] { close = m_files->windowClosing(); });
    if (close)
        runGuarded([this] { saveState(); });
    if (close)
        event->accept();
    else
        event->ignore();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    runGuarded([&] {
        if (m_files->acceptsDrop(event->mimeData()))
            event->acceptProposedAction();
        else
            QMainWindow::dragEnterEvent(event);
    });
}

void MainWindow::dropEvent(QDropEvent* event)
{
    runGuarded([&] {
        if (m_files->drop(event->mimeData()))
            event->acceptProposedAction();
        else
            QMainWindow::dropEvent(event);
    });
}

} // namespace tolvane
