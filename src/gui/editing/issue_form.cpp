#include "gui/editing/issue_form.h"

#include "core/document/issue_schema.h"
#include "core/files/project_file.h"
#include "core/shell/failure.h"
#include "gui/editing/delegates.h"
#include "gui/editing/drop_line_edit.h"
#include "gui/editing/limiters.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/accessibility.h"
#include "gui/shell/caption_fit.h"
#include "gui/shell/guard.h"
#include "gui/shell/palette_styles.h"
#include "gui/shell/prompts.h"
#include "gui/shell/whole_slot.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace tolvane {

namespace {

const QString kLimitTitle = QStringLiteral("입력 제한");
const QString kNotice = QStringLiteral("안내");
constexpr int kLinkRowHeight = 24;
constexpr int kLeastVisibleLinkRows = 5;

QLabel* registeredLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(parent);
    i18n_register(label, caption);
    return label;
}

QPushButton* registeredButton(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    i18n_register(button, caption);
    return button;
}

// With Tab moving the focus on, Ctrl+Tab is the way to type a tab character.
class CtrlTabTypesTab : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false; // only a key press is a QKeyEvent
        bool typed = false;
        runGuarded([&] {
            auto* edit = qobject_cast<QTextEdit*>(watched);
            const auto* key = static_cast<QKeyEvent*>(event);
            if (edit && key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
                edit->insertPlainText(QStringLiteral("\t"));
                typed = true;
            }
        });
        return typed;
    }
};

// Where the active box of a loaded link's row keeps the record's index + 1.
constexpr int kLoadedLinkRole = Qt::UserRole + 1;

// A link record's text member as the link editor shows it: absent and null read as empty.
QString cellText(const json::Value& record, schema::Field f)
{
    const json::Value* v = schema::member(record, f);
    if (!v || v->isNull())
        return QString();
    // A value that is not text shows as its compact JSON text.
    return v->isString() ? v->string() : QString::fromUtf8(files::write_json(*v, files::JsonLayout::Compact));
}

// A hidden table still has the column widths of its last layout (100 px each
// for one never shown), so rows loaded into the hidden form are measured
// again when the table shows.
class MeasureRowsWhenShown : public QObject {
public:
    explicit MeasureRowsWhenShown(QTableWidget* table)
        : QObject(table)
        , m_table(table)
    {
        setObjectName(QStringLiteral("measure_rows_when_shown"));
        table->installEventFilter(this);
    }
    void measure()
    {
        m_pending = !m_table->isVisible();
        m_table->resizeRowsToContents();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_pending && watched == m_table && event->type() == QEvent::Show) {
            m_pending = false;
            m_table->resizeRowsToContents();
        }
        return false;
    }

private:
    QTableWidget* m_table;
    bool m_pending = false;
};

// The form keeps its fixed heights; a window too short for it scrolls the
// form rather than drawing its widgets over one another. It asks for the
// whole form's height, which a plain scroll area caps.
class FormScrollArea : public QScrollArea {
public:
    explicit FormScrollArea(QWidget* parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("form_scroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // Not a Tab stop itself; it scrolls to the field Tab reaches.
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
};

// Tab leaves the link table as it leaves every other field, also from a
// cell's editor, where the view would open the next cell's editor instead.
class LinkTable : public QTableWidget {
public:
    LinkTable(int rows, int columns, QWidget* parent, std::function<void()> deleteRow)
        : QTableWidget(rows, columns, parent)
        , m_deleteRow(std::move(deleteRow))
    {
        setTabKeyNavigation(false);
    }

protected:
    bool event(QEvent* e) override
    {
        // F2 edits the current cell here, not the current issue, and Delete
        // removes the link row: the window's keys for the issue give way.
        if (e->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(e);
            if ((key->key() == Qt::Key_F2 || key->key() == Qt::Key_Delete) && key->modifiers() == Qt::NoModifier) {
                e->accept();
                return true;
            }
        }
        return QTableWidget::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
            m_deleteRow();
            return;
        }
        if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
            // Ctrl+Tab as well: the view would move between cells.
            focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
            return;
        }
        QTableWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QTableWidget::focusInEvent(e);
        // A screen reader reads the current cell, not the table alone: told
        // after the toolkit's focus event for the table, which follows this.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QModelIndex cur = currentIndex();
                if (!hasFocus() || !cur.isValid() || !QAccessible::isActive())
                    return;
                QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
                QAccessibleInterface* cell = table && table->tableInterface()
                    ? table->tableInterface()->cellAt(cur.row(), cur.column())
                    : nullptr;
                if (cell) {
                    QAccessibleEvent focus(cell, QAccessible::Focus);
                    QAccessible::updateAccessibility(&focus);
                }
            },
            Qt::QueuedConnection);
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        const bool next = hint == QAbstractItemDelegate::EditNextItem;
        if (!next && hint != QAbstractItemDelegate::EditPreviousItem) {
            QTableWidget::closeEditor(editor, hint);
            return;
        }
        // The delegate has committed the text already.
        QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
        focusNextPrevChild(next);
    }

private:
    std::function<void()> m_deleteRow;
};

// The active box of a link row: a screen reader reads it by a name, which
// follows the language, and with its checked state.
class ActiveItem : public QTableWidgetItem {
public:
    QVariant data(int role) const override
    {
        if (role == Qt::AccessibleTextRole)
            return i18n_t(QStringLiteral("활성 링크"));
        return QTableWidgetItem::data(role);
    }
    QTableWidgetItem* clone() const override { return new ActiveItem(*this); }
};

// Completes the tag after the last comma; the tags before it stay as typed.
class TagCompleter : public QCompleter {
public:
    TagCompleter(QLineEdit* edit)
        : QCompleter(edit)
        , m_edit(edit)
    {
        setModel(new QStringListModel(this));
        setCaseSensitivity(Qt::CaseInsensitive);
        setFilterMode(Qt::MatchStartsWith);
        setCompletionMode(QCompleter::PopupCompletion);
    }
    void setTags(const QStringList& tags) { static_cast<QStringListModel*>(model())->setStringList(tags); }
    QStringList splitPath(const QString& path) const override
    {
        return { path.section(QLatin1Char(','), -1).trimmed() };
    }
    QString pathFromIndex(const QModelIndex& index) const override
    {
        const QString typed = m_edit->text();
        const int comma = typed.lastIndexOf(QLatin1Char(','));
        const QString before = comma < 0 ? QString() : typed.left(comma + 1) + QLatin1Char(' ');
        return before + index.data(Qt::EditRole).toString();
    }

private:
    QLineEdit* m_edit;
};

// Asks for the tags to complete when the field takes the keyboard, so the
// list follows the document without being made at each of its changes.
class OnFocusIn : public QObject {
public:
    OnFocusIn(QWidget* watched, std::function<void()> run)
        : QObject(watched)
        , m_run(std::move(run))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            runGuarded(m_run);
        return false;
    }

private:
    std::function<void()> m_run;
};

QString shownStamp(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QTableWidgetItem* editableItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

IssueForm::IssueForm(const QStringList& linkHeaders, QWidget* parent)
    : QWidget(parent)
{
    QWidget* form_wrap = this;
    setObjectName(QStringLiteral("form_wrap"));

    // QLineEdit::setMaxLength counts UTF-16 units; the limiter counts code points.
    name_edit = new QLineEdit(form_wrap);
    name_edit->setObjectName(QStringLiteral("name_edit"));
    name_edit->setPlaceholderText(QStringLiteral("ex) Titel"));
    auto* titleLimit = new CodePointLimiter(name_edit, LIMIT_TITLE);
    connect(titleLimit, &CodePointLimiter::textChanged, this, guarded([this](const QString& t) { _limit_title(t); }));

    desc_edit = new QTextEdit(form_wrap);
    desc_edit->setObjectName(QStringLiteral("desc_edit"));
    desc_edit->setMinimumWidth(300);
    desc_edit->setPlaceholderText(QStringLiteral("이슈 설명"));
    i18n_register(desc_edit, QStringLiteral("이슈 설명"));
    desc_edit->setFixedHeight(46);
    desc_edit->setAcceptRichText(false);
    desc_edit->setLineWrapMode(QTextEdit::WidgetWidth);
    new TextEditLimiter(desc_edit);
    connect(desc_edit, &QTextEdit::textChanged, this,
        guarded([this] { _limit_textedit(desc_edit, LIMIT_DESC, QStringLiteral("이슈 설명")); }));

    // State, tags and due date: one row, each with its own label for screen readers.
    done_check = new QCheckBox(form_wrap);
    done_check->setObjectName(QStringLiteral("done_check"));
    i18n_register(done_check, QStringLiteral("완료"));
    tags_edit = new QLineEdit(form_wrap);
    tags_edit->setObjectName(QStringLiteral("tags_edit"));
    // Only the placeholder follows the language: registering the field would
    // put its text back at a switch, over the tags typed.
    i18nRelabel(tags_edit, [this] { tags_edit->setPlaceholderText(i18n_t(QStringLiteral("쉼표로 구분"))); });
    tags_edit->setPlaceholderText(i18n_t(QStringLiteral("쉼표로 구분")));
    tags_edit->setCompleter(new TagCompleter(tags_edit));
    new OnFocusIn(tags_edit, [this] { refreshTagCompletion(); });
    due_check = new QCheckBox(form_wrap);
    due_check->setObjectName(QStringLiteral("due_check"));
    i18n_register(due_check, QStringLiteral("기한"));
    due_edit = new QDateEdit(form_wrap);
    due_edit->setObjectName(QStringLiteral("due_edit"));
    due_edit->setCalendarPopup(true);
    due_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    due_edit->setDate(QDate::currentDate());
    due_edit->setEnabled(false);
    i18nRegisterName(due_edit, QStringLiteral("기한 날짜"));
    // Unticked, the issue has no due date; ticked, the date beside it.
    connect(due_check, &QCheckBox::toggled, due_edit, &QWidget::setEnabled);
    stamps_line = new QLabel(form_wrap);
    stamps_line->setObjectName(QStringLiteral("stamps_line"));
    stamps_line->setTextFormat(Qt::PlainText);
    stamps_line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stamps_line->hide();
    i18nRelabel(stamps_line, [this] { showStamps(json::Value()); });

    link_in = new DropLineEdit(form_wrap, true);
    link_in->setObjectName(QStringLiteral("link_in"));
    link_in->setPlaceholderText(QStringLiteral("my PC or web link"));
    // Return adds the link, as the add button beside it does.
    connect(link_in, &QLineEdit::returnPressed, this, guarded([this] { add_link_row(); }));
    auto* linkLimit = new CodePointLimiter(link_in, LIMIT_LINK, CodePointLimiter::Overflow::Refuse);
    connect(linkLimit, &CodePointLimiter::textChanged, this, guarded([this](const QString& t) { _limit_link(t); }));
    connect(linkLimit, &CodePointLimiter::refused, this, guarded([this] {
        prompt::information(window(), kLimitTitle,
            QStringLiteral(
                "링크는 최대 %1자까지 입력할 수 있습니다.\n더 긴 링크는 잘리면 쓸 수 없으므로 넣지 않았습니다.")
                .arg(LIMIT_LINK));
    }));

    btn_browse = new QToolButton(form_wrap);
    btn_browse->setObjectName(QStringLiteral("btn_browse"));
    btn_browse->setToolTip(QStringLiteral("파일/폴더 선택"));
    i18n_register(btn_browse, QStringLiteral("PC/링크"));
    btn_browse->setIconSize(QSize(20, 20));
    auto* browseMenu = new QMenu(btn_browse);
    auto* actFile = browseMenu->addAction(QString());
    i18n_register(actFile, QStringLiteral("파일 선택"));
    auto* actDir = browseMenu->addAction(QString());
    i18n_register(actDir, QStringLiteral("폴더 선택"));
    connect(actFile, &QAction::triggered, this, guarded([this] { choose_file(); }));
    connect(actDir, &QAction::triggered, this, guarded([this] { choose_dir(); }));
    btn_browse->setMenu(browseMenu);
    btn_browse->setPopupMode(QToolButton::MenuButtonPopup);
    connect(btn_browse, &QToolButton::clicked, this, guarded([this] { choose_file(); }));

    note_in = new QTextEdit(form_wrap);
    note_in->setObjectName(QStringLiteral("note_in"));
    note_in->setPlaceholderText(QStringLiteral("주석"));
    i18n_register(note_in, QStringLiteral("주석"));
    note_in->setMinimumWidth(200);
    note_in->setFixedHeight(56);
    note_in->setAcceptRichText(false);
    note_in->setLineWrapMode(QTextEdit::WidgetWidth);
    new TextEditLimiter(note_in);
    connect(note_in, &QTextEdit::textChanged, this,
        guarded([this] { _limit_textedit(note_in, LIMIT_NOTE, QStringLiteral("주석")); }));

    bt_add_link = registeredButton(QStringLiteral("추가"), QStringLiteral("bt_add_link"), form_wrap);
    connect(bt_add_link, &QPushButton::clicked, this, guarded([this] { add_link_row(); }));
    bt_del_link = registeredButton(QStringLiteral("삭제"), QStringLiteral("bt_del_link"), form_wrap);
    // Said apart from the issue's delete button, which reads the same.
    i18nRegisterName(bt_del_link, QStringLiteral("링크 삭제"));
    connect(bt_del_link, &QPushButton::clicked, this, guarded([this] { del_link_row(); }));

    bt_add_link->setFixedHeight(32);
    bt_del_link->setFixedHeight(32);
    btn_browse->setFixedHeight(32);
    link_in->setFixedHeight(30);
    btn_browse->setMinimumWidth(72);

    // The fields first and the buttons that act on them after, so that the
    // screen and the Tab order read alike: link, browse, note, add, delete.
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(link_in);
    addWhole(linkRow, btn_browse);
    linkRow->addWidget(note_in);
    addWhole(linkRow, bt_add_link);
    addWhole(linkRow, bt_del_link);

    link_table = new LinkTable(0, 3, form_wrap, guarded([this] { del_link_row(); }));
    link_table->setObjectName(QStringLiteral("link_table"));
    link_table->setHorizontalHeaderLabels(linkHeaders);
    link_table->verticalHeader()->setVisible(false);
    link_table->setAlternatingRowColors(true);
    QHeaderView* header = link_table->horizontalHeader();
    link_table->setColumnWidth(0, 50);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    link_table->setColumnWidth(1, 350);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    connect(link_table, &QTableWidget::itemChanged, this,
        guarded([this](QTableWidgetItem* item) { _on_link_item_changed(item); }));
    // A double click (below) or F2 opens a cell's editor.
    link_table->setEditTriggers(QAbstractItemView::EditKeyPressed);
    link_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    link_table->setSelectionMode(QAbstractItemView::SingleSelection);
    keepSelectionReadable(link_table);
    followPalette(link_table, [this, header](const QPalette& palette) {
        header->setStyleSheet(headerSectionStyle(palette, QStringLiteral("#e0e0e0"), QStringLiteral("#c0c0c0")));
        for (int row = 0; row < link_table->rowCount(); ++row)
            _apply_link_row_style(row);
    });
    connect(link_table, &QTableWidget::cellDoubleClicked, this,
        guarded([this](int row, int column) { link_table->editItem(link_table->item(row, column)); }));
    _adjust_link_table_height();
    new MeasureRowsWhenShown(link_table);

    auto* linkBox = new QVBoxLayout;
    linkBox->addLayout(linkRow);
    linkBox->addWidget(link_table);

    // Screen readers name the fields by their labels; the link editor's parts
    // get names of their own.
    auto* form = new QFormLayout;
    QLabel* nameLabel = registeredLabel(QStringLiteral("이슈명"), form_wrap);
    nameLabel->setBuddy(name_edit);
    form->addRow(nameLabel, name_edit);
    QLabel* descLabel = registeredLabel(QStringLiteral("이슈 설명"), form_wrap);
    descLabel->setBuddy(desc_edit);
    form->addRow(descLabel, desc_edit);
    auto* marks = new QHBoxLayout;
    marks->addWidget(done_check);
    QLabel* tagsLabel = registeredLabel(QStringLiteral("태그"), form_wrap);
    tagsLabel->setBuddy(tags_edit);
    marks->addWidget(tagsLabel);
    marks->addWidget(tags_edit, 1);
    marks->addWidget(due_check);
    marks->addWidget(due_edit);
    marks->addWidget(stamps_line);
    form->addRow(registeredLabel(QStringLiteral("상태"), form_wrap), marks);
    form->addRow(registeredLabel(QStringLiteral("링크 및 주석"), form_wrap), linkBox);
    i18nRegisterName(link_in, QStringLiteral("링크"));
    i18nRegisterName(note_in, QStringLiteral("주석"));
    i18nRegisterName(link_table, QStringLiteral("링크 및 주석"));

    bt_new = registeredButton(QStringLiteral("생성"), QStringLiteral("bt_new"), form_wrap);
    bt_edit = registeredButton(QStringLiteral("수정"), QStringLiteral("bt_edit"), form_wrap);
    bt_del2 = registeredButton(QStringLiteral("삭제"), QStringLiteral("bt_del2"), form_wrap);
    i18nRegisterName(bt_del2, QStringLiteral("이슈 삭제"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (QPushButton* b : { bt_new, bt_edit, bt_del2 }) {
        b->setFixedHeight(32);
        setLeastWidth(b, 72);
        buttons->addWidget(b);
    }
    edit_target = new QLabel(form_wrap);
    edit_target->setObjectName(QStringLiteral("edit_target"));
    edit_target->setTextFormat(Qt::PlainText);
    edit_target->hide();
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addLayout(buttons);
    buttonRow->addWidget(edit_target);
    buttonRow->addStretch(1);

    target_notice_line = new QLabel(form_wrap);
    target_notice_line->setObjectName(QStringLiteral("edit_target_notice"));
    target_notice_line->setTextFormat(Qt::PlainText);
    target_notice_line->setWordWrap(true);
    a11y::markAlert(target_notice_line);
    target_notice_line->hide();

    auto* content = new QWidget;
    auto* wrap = new QVBoxLayout(content);
    wrap->addLayout(form);
    wrap->addWidget(target_notice_line);
    wrap->addLayout(buttonRow);
    auto* scroll = new FormScrollArea(form_wrap);
    scroll->setWidget(content);
    auto* frame = new QVBoxLayout(form_wrap);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroll);
    form_wrap->hide();

    // The keys of other forms: Tab and Shift+Tab leave the text editors,
    // Escape cancels the edit or, outside edit mode, closes the form.
    for (QTextEdit* te : { desc_edit, note_in }) {
        te->setTabChangesFocus(true);
        te->installEventFilter(new CtrlTabTypesTab(te));
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), form_wrap);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { emit escapePressed(); });

    connect(bt_new, &QPushButton::clicked, this, [this] { emit createRequested(); });
    connect(bt_edit, &QPushButton::clicked, this, [this] { emit updateRequested(); });
    connect(bt_del2, &QPushButton::clicked, this, [this] { emit deleteRequested(); });

    link_table->setWordWrap(true);
    link_table->setTextElideMode(Qt::ElideNone);
    link_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    link_table->verticalHeader()->setDefaultSectionSize(kLinkRowHeight);
    link_table->setItemDelegate(new WrapDelegate(link_table, this));
    auto* linkNote = new LinkNoteDelegate(link_table, this);
    link_table->setItemDelegateForColumn(1, linkNote);
    link_table->setItemDelegateForColumn(2, linkNote);

    const QList<QWidget*> order = tabStops();
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    m_baseline = draft(); // empty, as the form starts

    auto edited = [this] { emit contentEdited(); };
    connect(name_edit, &QLineEdit::textChanged, this, edited);
    connect(desc_edit, &QTextEdit::textChanged, this, edited);
    connect(done_check, &QCheckBox::toggled, this, edited);
    connect(tags_edit, &QLineEdit::textChanged, this, edited);
    connect(due_check, &QCheckBox::toggled, this, edited);
    connect(due_edit, &QDateEdit::dateChanged, this, edited);
    connect(link_in, &QLineEdit::textChanged, this, edited);
    connect(note_in, &QTextEdit::textChanged, this, edited);
    QAbstractItemModel* links = link_table->model();
    connect(links, &QAbstractItemModel::dataChanged, this, edited);
    connect(links, &QAbstractItemModel::rowsInserted, this, edited);
    connect(links, &QAbstractItemModel::rowsRemoved, this, edited);
    connect(links, &QAbstractItemModel::modelReset, this, edited);
}

IssueForm::~IssueForm()
{
    // The fields and the link table's model still send their changes while
    // QWidget's destructor deletes them, when this form is no IssueForm any more.
    for (QObject* sender : std::initializer_list<QObject*> {
             name_edit, desc_edit, done_check, tags_edit, due_check, due_edit, link_in, note_in, link_table->model() })
        disconnect(sender, nullptr, this, nullptr);
}

QList<QWidget*> IssueForm::tabStops() const
{
    // Top to bottom, left to right.
    return { name_edit, desc_edit, done_check, tags_edit, due_check, due_edit, link_in, btn_browse, note_in,
        bt_add_link, bt_del_link, link_table, bt_new, bt_edit, bt_del2 };
}

void IssueForm::_limit_title(const QString& text)
{
    if (codePointCount(text) >= LIMIT_TITLE)
        prompt::information(
            window(), kLimitTitle, QStringLiteral("이슈명은 최대 %1자까지 입력할 수 있습니다.").arg(LIMIT_TITLE));
}

void IssueForm::_limit_link(const QString& text)
{
    if (codePointCount(text) >= LIMIT_LINK)
        prompt::information(
            window(), kLimitTitle, QStringLiteral("링크는 최대 %1자까지 입력할 수 있습니다.").arg(LIMIT_LINK));
}

void IssueForm::_limit_textedit(QTextEdit* te, int limit, const QString& label)
{
    // What the user had stays; only what the change inserted is cut.
    if (!TextEditLimiter::of(te)->hold(limit))
        return;
    prompt::information(window(), kLimitTitle,
        QStringLiteral("%1는 최대 %2자까지 입력할 수 있습니다.").arg(label, QString::number(limit)));
}

void IssueForm::choose_file()
{
    const QString path = prompt::openFile(window(), QStringLiteral("파일 선택"), QString());
    if (!path.isEmpty())
        link_in->setText(path);
}

void IssueForm::choose_dir()
{
    const QString path = prompt::existingDirectory(window(), QStringLiteral("폴더 선택"));
    if (!path.isEmpty())
        link_in->setText(path);
}

void IssueForm::add_link_row()
{
    try {
        const QString link = link_in->text().trimmed();
        const QString note = note_in->toPlainText().trimmed();
        if (link.isEmpty() && note.isEmpty()) {
            prompt::information(window(), kNotice, QStringLiteral("링크 또는 주석 중 하나 이상을 입력하세요."));
            return;
        }
        link_table->insertRow(0);
        link_table->setItem(0, 0, _make_active_checkbox_item(true));
        link_table->setItem(0, 1, new QTableWidgetItem(link));
        link_table->setItem(0, 2, new QTableWidgetItem(note));
        _apply_link_row_style(0);
        link_in->clear();
        note_in->clear();
        link_table->setCurrentCell(0, 1);
        link_table->scrollToTop();
    } catch (...) {
        prompt::failed(
            window(), QStringLiteral("추가 중 오류"), std::current_exception(), prompt::FailureText::Details);
    }
}

void IssueForm::del_link_row()
{
    const int row = link_table->currentRow();
    if (row < 0)
        return;
    if (!prompt::question(window(), QStringLiteral("링크 삭제 확인"), QStringLiteral("선택한 링크/주석을 삭제할까요?"),
            QMessageBox::No))
        return;
    link_table->removeRow(row);
}

QTableWidgetItem* IssueForm::_make_active_checkbox_item(bool checked)
{
    auto* item = new ActiveItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

void IssueForm::_apply_link_row_style(int row)
{
    if (row < 0 || row >= link_table->rowCount())
        return;
    for (int column : { 1, 2 })
        if (QTableWidgetItem* item = link_table->item(row, column))
            item->setForeground(textOnBase(QApplication::palette()));
}

void IssueForm::_on_link_item_changed(QTableWidgetItem* item)
{
    if (item && item->column() == 0) {
        _apply_link_row_style(item->row());
        announceChecked(item->row());
    }
}

void IssueForm::announceChecked(int row)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(link_table);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(row, 0) : nullptr;
    if (!cell)
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(cell, changed);
    QAccessible::updateAccessibility(&event);
}

void IssueForm::_adjust_link_table_height()
{
    int rowHeight = link_table->verticalHeader()->defaultSectionSize();
    if (rowHeight == 0)
        rowHeight = kLinkRowHeight;
    const int rows = qMax(link_table->rowCount(), kLeastVisibleLinkRows);
    link_table->setFixedHeight(rows * rowHeight + link_table->horizontalHeader()->height() + 6);
}

json::Array IssueForm::_links_dump() const
{
    json::Array links;
    for (int row = 0; row < link_table->rowCount(); ++row) {
        const QTableWidgetItem* active = link_table->item(row, 0);
        const QTableWidgetItem* link = link_table->item(row, 1);
        const QTableWidgetItem* note = link_table->item(row, 2);
        const QString linkText = link ? leftCodePoints(link->text(), LIMIT_STORED_TEXT) : QString();
        const QString noteText = note ? leftCodePoints(note->text(), LIMIT_STORED_TEXT) : QString();
        const bool on = active && active->checkState() == Qt::Checked;
        // A loaded link keeps the members the form does not show.
        const int loaded = active ? active->data(kLoadedLinkRole).toInt() - 1 : -1;
        if (loaded < 0 || loaded >= int(m_loadedLinks.size()) || !m_loadedLinks[size_t(loaded)].isObject()) {
            links.push_back(doc::makeLink(linkText, noteText, on));
            continue;
        }
        json::Value record = m_loadedLinks[size_t(loaded)];
        schema::setMember(record, schema::Field::Link, linkText);
        schema::setMember(record, schema::Field::Note, noteText);
        schema::setMember(record, schema::Field::Active, on);
        links.push_back(std::move(record));
    }
    return links;
}

void IssueForm::_links_load(const json::Value* data)
{
    link_table->setRowCount(0);
    m_loadedLinks = data && data->isArray() ? data->array() : json::Array();
    if (!data || !data->truthy()) {
        _adjust_link_table_height();
        return;
    }
    // Rows follow the stored order, so an update that leaves the links alone
    // writes them back in the order they had.
    if (data->isArray()) {
        for (const json::Value& record : data->array()) {
            const int row = link_table->rowCount();
            link_table->insertRow(row);
            // A malformed entry ends the load; its row stays, empty.
            if (!record.isObject())
                break;
            QTableWidgetItem* active = _make_active_checkbox_item(schema::flag(record, schema::Field::Active));
            active->setData(kLoadedLinkRole, row + 1);
            link_table->setItem(row, 0, active);
            // An update keeps no more than LIMIT_STORED_TEXT of either text;
            // a file's text may be far longer than a cell can lay out.
            link_table->setItem(
                row, 1, editableItem(leftCodePoints(cellText(record, schema::Field::Link), LIMIT_SHOWN_TEXT)));
            link_table->setItem(
                row, 2, editableItem(leftCodePoints(cellText(record, schema::Field::Note), LIMIT_SHOWN_TEXT)));
            _apply_link_row_style(row);
        }
    }
    static_cast<MeasureRowsWhenShown*>(
        link_table->findChild<QObject*>(QStringLiteral("measure_rows_when_shown"), Qt::FindDirectChildrenOnly))
        ->measure();
    _adjust_link_table_height();
    link_table->scrollToTop();
}

void IssueForm::loadIssue(const json::Value& issue)
{
    // The fields hold their limits anyway; a file's text may be of any length,
    // and laying it all out first would take minutes. One code point over the
    // limit still tells the limiter that the text was cut.
    name_edit->setText(leftCodePoints(doc::issueName(issue), LIMIT_TITLE + 1));
    desc_edit->setPlainText(leftCodePoints(doc::issueDesc(issue), LIMIT_DESC + 1));
    loadMarks(issue);
    showStamps(issue);
    _links_load(schema::member(issue, schema::Field::Links));
    m_baseline = draft();
    emit contentEdited();
}

void IssueForm::loadMarks(const json::Value& record)
{
    done_check->setChecked(schema::isDone(record));
    tags_edit->setText(schema::tags(record).join(QStringLiteral(", ")));
    const QDate due = schema::date(record, schema::Field::Due);
    due_check->setChecked(due.isValid());
    due_edit->setDate(due.isValid() ? due : QDate::currentDate());
}

void IssueForm::showStamps(const json::Value& issue)
{
    if (issue.isObject()) {
        m_created = schema::stamp(issue, schema::Field::Created);
        m_modified = schema::stamp(issue, schema::Field::Modified);
    }
    QStringList parts;
    if (m_created.isValid())
        parts << i18nFill(QStringLiteral("만든 때 {time}"), { { QStringLiteral("{time}"), shownStamp(m_created) } });
    if (m_modified.isValid())
        parts << i18nFill(QStringLiteral("바꾼 때 {time}"), { { QStringLiteral("{time}"), shownStamp(m_modified) } });
    stamps_line->setText(parts.join(QStringLiteral(" · ")));
    stamps_line->setVisible(!parts.isEmpty());
}

void IssueForm::writeMarks(json::Value& record) const
{
    schema::setDone(record, doneChecked());
    schema::setTags(record, schema::parseTags(tags_edit->text()));
    schema::setDate(record, schema::Field::Due, due_check->isChecked() ? due_edit->date() : QDate());
}

void IssueForm::setTagSource(std::function<QStringList()> source)
{
    m_tagSource = std::move(source);
}

void IssueForm::refreshTagCompletion()
{
    if (m_tagSource)
        static_cast<TagCompleter*>(tags_edit->completer())->setTags(m_tagSource());
}

bool IssueForm::doneChecked() const
{
    return done_check->isChecked();
}

void IssueForm::setDoneChecked(bool done)
{
    done_check->setChecked(done);
}

json::Value IssueForm::draft() const
{
    json::Value d = doc::makeIssue(nameText(), descText(), _links_dump());
    writeMarks(d);
    // The link and note fields that are not yet a row of the list.
    schema::setMember(d, schema::Field::Link, link_in->text());
    schema::setMember(d, schema::Field::Note, note_in->toPlainText());
    return d;
}

void IssueForm::restore_draft(const json::Value& draft)
{
    using schema::Field;
    name_edit->setText(leftCodePoints(schema::text(draft, Field::Name), LIMIT_TITLE + 1));
    desc_edit->setPlainText(leftCodePoints(schema::text(draft, Field::Desc), LIMIT_DESC + 1));
    link_in->setText(schema::text(draft, Field::Link));
    note_in->setPlainText(schema::text(draft, Field::Note));
    loadMarks(draft);
    _links_load(schema::member(draft, Field::Links));
}

QString IssueForm::nameText() const
{
    return name_edit->text();
}

QString IssueForm::descText() const
{
    return desc_edit->toPlainText();
}

void IssueForm::setEditing(bool editing)
{
    bt_new->setEnabled(!editing);
}

void IssueForm::showEditTarget(const QString& label)
{
    // Elided to the room beside the buttons; the whole name in the tooltip.
    edit_target->setText(edit_target->fontMetrics().elidedText(label, Qt::ElideRight, 240));
    edit_target->setToolTip(label.isEmpty() ? QString() : Qt::convertFromPlainText(label)); // a name is text
    edit_target->setVisible(!label.isEmpty());
}

void IssueForm::showTargetNotice(const QString& text)
{
    if (text == target_notice_line->text() && target_notice_line->isVisibleTo(this) == !text.isEmpty())
        return;
    target_notice_line->setText(text);
    target_notice_line->setAccessibleName(text);
    target_notice_line->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        // Also when it stood already, with another text.
        QAccessibleEvent alert(target_notice_line, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

QString IssueForm::targetNotice() const
{
    return target_notice_line->isVisibleTo(this) ? target_notice_line->text() : QString();
}

void IssueForm::setLinkHeaders(const QStringList& labels)
{
    link_table->setHorizontalHeaderLabels(labels);
}

void IssueForm::focus_name()
{
    name_edit->setFocus(Qt::OtherFocusReason);
}

void IssueForm::clear_form()
{
    name_edit->clear();
    desc_edit->clear();
    loadMarks(json::Object {});
    m_created = m_modified = QDateTime();
    showStamps(json::Value());
    link_in->clear();
    note_in->clear();
    link_table->setRowCount(0);
    _adjust_link_table_height();
    m_baseline = draft();
    emit contentEdited();
}

} // namespace tolvane
