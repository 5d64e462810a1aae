#include "gui/view/view_controller.h"

#include "core/document/issue_schema.h"
#include "core/view/local_links.h"
#include "gui/i18n/i18n.h"
#include "gui/i18n/toolkit_texts.h"
#include "gui/shell/actions.h"
#include "gui/shell/caption_fit.h"
#include "gui/shell/palette_styles.h"
#include "gui/view/issue_table_view.h"
#include "gui/view/link_opener.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

namespace tolvane {

namespace {

// A language code, as used for looking up translations, and its menu label, both UTF-16 literals
// so that the table can be constexpr.
struct LanguageEntry {
    const char16_t* code;
    const char16_t* label;
};
constexpr LanguageEntry kLanguages[]
    = { { u"ko", u"한국어(기본)" }, { u"en", u"English" }, { u"jp", u"日本語" }, { u"custom", u"Custom" } };

// Only the size changes: the widget's own font is copied, so its family and weight survive.
void setPointSize(QWidget* w, int p)
{
    QFont f = w->font();
    f.setPointSize(p);
    w->setFont(f);
}

constexpr int kLeastColumn = 60;
constexpr int kMinPointSize = 8;
constexpr int kFirstTableWidth = 1020; // 1040 less the window's margins and the table's frame
constexpr int kMaxPointSize = 14;

// Whether the compact view shows a column (the issue's fields say which).
bool shownCompact(int column)
{
    const schema::FieldSpec* f = schema::specOfColumn(column);
    return f && f->compact;
}

template <class W> void setPointSizeOfAll(QWidget* root, int p)
{
    for (W* w : root->findChildren<W*>())
        setPointSize(w, p);
}

} // namespace

ViewController::ViewController(const ProjectDocument* document, QMainWindow* window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("view"));
    m_table = new IssueTableView(document, window);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setHeaderLabels(IssueTableView::COLS);
    i18nRelabel(this, [this] { _apply_headers(i18n::CURRENT_LANG); });
    i18nRegisterName(m_table, QStringLiteral("이슈 목록"));
    m_table->verticalHeader()->setVisible(false);
    // The delegate stripes by issue; the view's own stripes go by row.
    m_table->setAlternatingRowColors(false);
    m_table->setWordWrap(true);
    m_table->setTextElideMode(Qt::ElideNone);
    QHeaderView* h = m_table->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Interactive);
    // Narrow enough that four columns fit the smallest window.
    h->setMinimumSectionSize(kLeastColumn);
    h->setStretchLastSection(true);
    // A column the user drags (or anything else sets) keeps its width from
    // then on; the last one takes what is left anyway.
    connect(h, &QHeaderView::sectionResized, this, [this, h](int logical) {
        if (!m_sharing && logical != h->count() - 1)
            m_userWidths = true;
    });
    m_viewport = m_table->viewport();
    m_viewport->installEventFilter(this);
    applyColumnShares();
    followPalette(h, [h](const QPalette& palette) {
        h->setStyleSheet(headerSectionStyle(palette, QStringLiteral("#f0f0f0"), QStringLiteral("#d0d0d0")));
    });
    keepSelectionReadable(m_table);
    // Labels with a style sheet keep the palette they were polished with.
    followPalette(m_table->viewport(), [this](const QPalette&) {
        for (QLabel* l : m_table->viewport()->findChildren<QLabel*>()) {
            l->style()->unpolish(l);
            l->style()->polish(l);
        }
    });
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A relative link is taken from the document's folder, wherever the program was started.
    m_table->setLinkOpener([this, document](const QString& link) {
        // A file that is gone says so; the desktop would do nothing, silently.
        if (const QString missing = missingLocalPath(link); !missing.isEmpty()) {
            m_window->statusBar()->showMessage(i18nFill(QStringLiteral("파일이나 폴더를 찾을 수 없습니다: {path}"),
                                                   { { QStringLiteral("{path}"), missing } }),
                6000);
            return;
        }
        _open_path_or_url(link, link_folder(document->path()));
    });
    m_table->remeasure();

    act_full = wire(makeAction(this, QStringLiteral("전체보기"), QStringLiteral("act_full"), QStringLiteral("Ctrl+1")),
        this, [this] { set_full_view(); });
    act_compact
        = wire(makeAction(this, QStringLiteral("간략히보기"), QStringLiteral("act_compact"), QStringLiteral("Ctrl+2")),
            this, [this] { set_compact_view(); });

    i18n::applyToolkitLanguage(current_lang);
    lang_menu = new QMenu(window);
    lang_menu->setObjectName(QStringLiteral("lang_menu"));
    i18n_register(lang_menu, QStringLiteral("언어"));
    fillLanguageMenu(current_lang);

    btn_font_up = new QPushButton(window);
    btn_font_up->setObjectName(QStringLiteral("btn_font_up"));
    i18n_register(btn_font_up, QStringLiteral("▲크게"));
    btn_font_down = new QPushButton(window);
    btn_font_down->setObjectName(QStringLiteral("btn_font_down"));
    i18n_register(btn_font_down, QStringLiteral("▼작게"));
    // Said in words: a screen reader reads "▲" as a triangle.
    i18nRegisterName(btn_font_up, QStringLiteral("글자 크게"));
    i18nRegisterName(btn_font_down, QStringLiteral("글자 작게"));
    // Without a border the style draws no focus frame: the keyboard's focus
    // gets a ring of its own.
    const QString style = QStringLiteral(
        "QPushButton { padding:1px 10px;height:22px;border: 0px solid #ccc;border-radius: 10px; background-color:#444; "
        "color:#fff;margin-top:0px; } QPushButton:focus { border: 2px solid #4da3ff; }");
    for (QPushButton* b : { btn_font_up, btn_font_down }) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setStyleSheet(style);
    }
    connect(btn_font_up, &QPushButton::clicked, this, guarded([this] { _bump_app_font(+1); }));
    connect(btn_font_down, &QPushButton::clicked, this, guarded([this] { _bump_app_font(-1); }));
    updateFontButtons();
}

void ViewController::set_full_view()
{
    compact = false;
    for (int c = 0; c < IssueTableView::COLS.size(); ++c)
        m_table->setColumnHidden(c, false);
    applyColumnShares();
    m_table->remeasure();
}

void ViewController::set_compact_view()
{
    compact = true;
    for (int c = 0; c < IssueTableView::COLS.size(); ++c)
        m_table->setColumnHidden(c, !shownCompact(c));
    applyColumnShares();
    m_table->remeasure();
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the pointer kept at start: while the table is destroyed its
    // viewport still sends events, and the table is then no scroll area any more.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == m_viewport)
        applyColumnShares();

    return QObject::eventFilter(watched, event);
}

void ViewController::applyColumnShares()
{
    if (m_userWidths)
        return;
    // Before the window is laid out, the table's width in the window as it first opens.
    int width = m_table->window()->isVisible() ? m_table->viewport()->width() : kFirstTableWidth;
    // Shared as if the vertical scroll bar were there, so that its coming (the
    // first document longer than the view) leaves every column but the last,
    // which stretches, as wide as it was: the rows in view are not measured
    // and laid out again at other widths, which a text of thousands of
    // characters pays for dearly.
    const QScrollBar* bar = m_table->verticalScrollBar();
    if (m_table->window()->isVisible() && !bar->isVisible()
        && m_table->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        width -= bar->sizeHint().width();
    // Only a new width shares anew (a scroll bar coming or going changes the height).
    if (width <= 0 || (width == m_sharedWidth && compact == m_sharedCompact))
        return;
    m_sharedWidth = width;
    m_sharedCompact = compact;
    m_sharing = true;
    struct Done {
        bool& b;
        ~Done() { b = false; }
    } done { m_sharing };
    // Each column's share of the width, as its field says: the description and
    // the link, which run longest, get the most. The last visible column
    // stretches over the rest.
    int last = -1;
    for (int c = 0; c < IssueTableView::COLS.size(); ++c)
        if (!compact || shownCompact(c))
            last = c;
    for (int c = 0; c < last; ++c) {
        if (compact && !shownCompact(c))
            continue;
        const schema::FieldSpec* f = schema::specOfColumn(c);
        m_table->setColumnWidth(c, std::max(kLeastColumn, int(width * (compact ? f->compactShare : f->share))));
    }
}

std::vector<int> ViewController::column_widths() const
{
    std::vector<int> out;
    if (!m_userWidths)
        return out;
    for (int c = 0; c < IssueTableView::COLS.size(); ++c)
        out.push_back(m_table->horizontalHeader()->sectionSize(c));
    return out;
}

void ViewController::setColumnWidths(const std::vector<int>& widths)
{
    if (int(widths.size()) != IssueTableView::COLS.size()) {
        m_userWidths = false;
        applyColumnShares();
        return;
    }
    m_userWidths = true;
    for (int c = 0; c < IssueTableView::COLS.size() - 1; ++c)
        m_table->setColumnWidth(c, std::max(kLeastColumn, widths[size_t(c)]));
}

void ViewController::updateFontButtons()
{
    // Each button does nothing at its limit, and says so by being disabled.
    const int p = QApplication::font().pointSize() > 0 ? QApplication::font().pointSize() : 10;
    btn_font_up->setEnabled(p < kMaxPointSize);
    btn_font_down->setEnabled(p > kMinPointSize);
}

void ViewController::_bump_app_font(int step)
{
    QFont appFont = QApplication::font();
    const int base = appFont.pointSize() > 0 ? appFont.pointSize() : 10;
    const int p = std::max(kMinPointSize, std::min(kMaxPointSize, base + step));
    if (p == base)
        return;
    appFont.setPointSize(p);
    QApplication::setFont(appFont);

    setPointSizeOfAll<QTextEdit>(m_window, p);
    setPointSizeOfAll<QPlainTextEdit>(m_window, p);
    setPointSizeOfAll<QLineEdit>(m_window, p);
    setPointSizeOfAll<QLabel>(m_window, p);
    setPointSizeOfAll<QCheckBox>(m_window, p);
    setPointSizeOfAll<QPushButton>(m_window, p);
    setPointSizeOfAll<QToolButton>(m_window, p);
    setPointSizeOfAll<QComboBox>(m_window, p);

    // The link table: its items carry fonts of their own.
    for (QTableWidget* t : m_window->findChildren<QTableWidget*>()) {
        setPointSize(t, p);
        setPointSize(t->horizontalHeader(), p);
        setPointSize(t->verticalHeader(), p);
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem* item = t->item(r, c))
                    item->setFont(t->font());
        t->resizeRowsToContents();
    }
    // Products truncated toward zero: 12 pt gives 42 x 21.
    const QSize minButton(int(p * 3.5), int(p * 1.8));
    for (QPushButton* b : m_window->findChildren<QPushButton*>())
        b->setMinimumSize(minButton);
    for (QToolButton* b : m_window->findChildren<QToolButton*>())
        // Not the toolbar's extension button: the toolbar places it in the
        // width of its own size hint, and a wider one would stick out of the
        // window, out of sight.
        if (b->objectName() != QLatin1String("qt_toolbar_ext_button"))
            b->setMinimumSize(minButton);
    // The issue table has no items: its cells take the table's font, and the
    // open buttons it makes later take the minimum size too.
    setPointSize(m_table, p);
    setPointSize(m_table->horizontalHeader(), p);
    setPointSize(m_table->verticalHeader(), p);
    m_table->setOpenButtonMinimumSize(minButton);
    fitCaptions(m_window);
    updateFontButtons();
    m_table->remeasure();
}

// Builds the menu from nothing on every switch, since the mark at the current language is part of
// the label: with "en" chosen, the entry reads "English #".
void ViewController::fillLanguageMenu(const QString& current)
{
    // The triggering entry is still delivering its signal: let it go later.
    const QList<QAction*> old = lang_menu->actions();
    for (QAction* a : old) {
        lang_menu->removeAction(a);
        a->deleteLater();
    }
    for (const LanguageEntry& l : kLanguages) {
        const QString code = QString::fromUtf16(l.code);
        QString label = QString::fromUtf16(l.label);
        if (code == current)
            label += QStringLiteral(" #");
        auto* a = new QAction(label, lang_menu);
        a->setObjectName(QStringLiteral("lang_") + code);
        lang_menu->addAction(a);
        // The code is copied into the handler, as the local is gone when the entry is triggered.
        wire(a, this, [this, code] { set_language(code); });
    }
}

void ViewController::set_language(const QString& code)
{
    i18n::CURRENT_LANG = code;
    current_lang = code;
    fillLanguageMenu(code);
    i18n::applyToolkitLanguage(code);
    i18n::_apply_language_to_ui(code);
    emit languageChanged(code);
    fitCaptions(m_window);
    m_table->scheduleRemeasure(); // the open buttons' caption may need another width
}

// A header without a translation falls back to its key, the column name in COLS, so the label
// count always equals the column count.
void ViewController::_apply_headers(const QString& code)
{
    const i18n::LangMap& map = i18n::load_lang_map(code);
    QStringList labels;
    for (const QString& c : IssueTableView::COLS)
        labels << map.value(c, c);
    m_table->setHeaderLabels(labels);
}

} // namespace tolvane
