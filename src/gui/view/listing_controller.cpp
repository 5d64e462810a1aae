/*
 * Turns picks in the sort menu, the table's header and the filter row into sort orders and filters
 * for the issue table, and shows the result back on those controls. Neither the order nor the
 * filter is stored here: IssueTableModel holds both, and a partial change starts from what the
 * model reports. Changes go through IssueTableView, then refreshSortControls reads the model again
 * and sets the check marks, header arrow and captions. The model's listingChanged signal leads to
 * the same refresh, so the controls also follow a listing changed elsewhere.
 */
#include "gui/view/listing_controller.h"

#include "gui/i18n/i18n.h"
#include "gui/shell/actions.h"
#include "gui/shell/guard.h"
#include "gui/view/issue_table_view.h"

#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace tolvane {

namespace {

// The state filter's choices, in the order of StateFilter; the language
// switch asks for them again.
QStringList stateCaptions()
{
    return { i18n_t(QStringLiteral("모든 상태")), i18n_t(QStringLiteral("미완료")), i18n_t(QStringLiteral("완료")),
        i18n_t(QStringLiteral("기한 지남")) };
}

} // namespace

// Every control is created before the closing refreshSortControls, which touches all of them
// through pointers that have no value until then. The window is the Qt parent of the controller,
// the sort menu and the filter row.
ListingController::ListingController(const ProjectDocument* document, IssueTableView* table, QMainWindow* window)
    : QObject(window)
    , m_doc(document)
    , m_table(table)
{
    setObjectName(QStringLiteral("listing"));

    sort_menu = new QMenu(window);
    sort_menu->setObjectName(QStringLiteral("sort_menu"));
    i18n_register(sort_menu, QStringLiteral("정렬"));
    m_keys = new QActionGroup(this);
    const std::pair<QAction*, SortKey> keys[] = {
        { makeAction(this, QStringLiteral("번호순"), QStringLiteral("act_sort_number")), SortKey::Number },
        { makeAction(this, QStringLiteral("이름순"), QStringLiteral("act_sort_name")), SortKey::Name },
        { makeAction(this, QStringLiteral("상태순"), QStringLiteral("act_sort_state")), SortKey::State },
        { makeAction(this, QStringLiteral("기한순"), QStringLiteral("act_sort_due")), SortKey::Due },
        { makeAction(this, QStringLiteral("수정일순"), QStringLiteral("act_sort_modified")), SortKey::Modified },
    };
    // The key is copied into each handler, which outlives this loop and its array. It is also
    // stored as the action's data, where refreshSortControls looks to find the action to check.
    for (const auto& [a, key] : keys) {
        wire(a, this, [this, key = key] { sortBy(key); });
        a->setCheckable(true);
        a->setData(int(key));
        m_keys->addAction(a);
        sort_menu->addAction(a);
    }
    sort_menu->addSeparator();
    m_directions = new QActionGroup(this);
    // Both direction handlers take the key from the model when they run, so they turn the order in
    // force and not the one at construction.
    act_sort_ascending
        = wire(makeAction(this, QStringLiteral("오름차순"), QStringLiteral("act_sort_ascending")), this, [this] {
              set_sort({ m_table->issueModel()->sortOrder().key, false });
          });
    act_sort_descending
        = wire(makeAction(this, QStringLiteral("내림차순"), QStringLiteral("act_sort_descending")), this, [this] {
              set_sort({ m_table->issueModel()->sortOrder().key, true });
          });
    for (QAction* a : { act_sort_ascending, act_sort_descending }) {
        a->setCheckable(true);
        m_directions->addAction(a);
        sort_menu->addAction(a);
    }
    sort_menu->addSeparator();
    act_sort_default = wire(makeAction(this, QStringLiteral("기본 순서 (최신순)"), QStringLiteral("act_sort_default")),
        this, [this] { sortDefault(); });
    sort_menu->addAction(act_sort_default);

    // The name column shows the number and the name: its header sorts by
    // name, again for descending; its menu offers every key.
    QHeaderView* header = table->horizontalHeader();
    // Without clickable sections the header sends no sectionClicked.
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, guarded([this](int section) {
        if (section == IssueTableModel::NameColumn)
            sortBy(SortKey::Name);
    }));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
        guarded([this, header](const QPoint& at) { sort_menu->popup(header->mapToGlobal(at)); }));

    filter_row = new QWidget(window);
    filter_row->setObjectName(QStringLiteral("filter_row"));
    auto* row = new QHBoxLayout(filter_row);
    row->setContentsMargins(0, 0, 0, 0);
    filter_state = new QComboBox(filter_row);
    filter_state->setObjectName(QStringLiteral("filter_state"));
    filter_state->addItems(stateCaptions());
    relabelStates();
    i18nRegisterName(filter_state, QStringLiteral("상태 필터"));
    // The entry's index is the filter value: picking the third entry gives StateFilter(2), so
    // captions and enum must keep one order. activated comes only from the user's pick, so the
    // setCurrentIndex in refreshSortControls does not come back here as a new filter.
    connect(filter_state, qOverload<int>(&QComboBox::activated), this,
        guarded([this](int i) { setStateFilter(StateFilter(i)); }));
    filter_tags = new QToolButton(filter_row);
    filter_tags->setObjectName(QStringLiteral("filter_tags"));
    // The arrow in a part of its own: drawn over the caption, it hid the tag picked last.
    filter_tags->setPopupMode(QToolButton::MenuButtonPopup);
    // In this popup mode only the arrow opens the menu by itself; this makes the caption open it
    // too.
    connect(filter_tags, &QToolButton::clicked, filter_tags, &QToolButton::showMenu);
    tag_menu = new QMenu(filter_tags);
    tag_menu->setObjectName(QStringLiteral("tag_menu"));
    filter_tags->setMenu(tag_menu);
    connect(tag_menu, &QMenu::aboutToShow, this, guarded([this] { fillTagMenu(); }));
    filter_clear = new QPushButton(filter_row);
    filter_clear->setObjectName(QStringLiteral("filter_clear"));
    i18n_register(filter_clear, QStringLiteral("필터 해제"));
    connect(filter_clear, &QPushButton::clicked, this, guarded([this] { clearFilters(); }));
    row->addWidget(filter_state);
    row->addWidget(filter_tags);
    row->addWidget(filter_clear);
    row->addStretch(1);

    // The state captions and the tag button's text are set already translated, so they must be
    // composed again. The tag menu needs no such step, being filled at each opening.
    i18nRelabel(this, [this] {
        relabelStates();
        refreshSortControls();
    });
    connect(table->issueModel(), &IssueTableModel::listingChanged, this, guarded([this] { refreshSortControls(); }));
    refreshSortControls();
}

QList<QWidget*> ListingController::tabStops() const
{
    return { filter_state, filter_tags, filter_clear };
}

// Replaces the texts in place, so the entries and the picked index stay.
void ListingController::relabelStates()
{
    const QStringList captions = stateCaptions();
    for (int i = 0; i < filter_state->count() && i < captions.size(); ++i)
        filter_state->setItemText(i, captions.at(i));
}

// With State ascending, picking State gives State descending, and picking Name then gives Name
// ascending. In the default order no key counts as picked, so the first pick is ascending even if
// the default uses that key.
void ListingController::sortBy(SortKey key)
{
    const SortOrder now = m_table->issueModel()->sortOrder();
    // A key picked again turns round; a new one starts ascending.
    set_sort({ key, now.key == key && !now.isDefault() ? !now.descending : false });
}

void ListingController::set_sort(SortOrder order)
{
    m_table->setSortOrder(order);
    refreshSortControls();
}

void ListingController::sortDefault()
{
    set_sort(SortOrder());
}

// Works on a copy of the whole filter, so the picked tags survive a change of state; setTagFilter
// keeps the state likewise.
void ListingController::setStateFilter(StateFilter state)
{
    ListingFilter f = m_table->issueModel()->filter();
    f.state = state;
    m_table->setFilter(f);
    refreshSortControls();
}

void ListingController::setTagFilter(const QStringList& tags)
{
    ListingFilter f = m_table->issueModel()->filter();
    f.tags = tags;
    m_table->setFilter(f);
    refreshSortControls();
}

void ListingController::clearFilters()
{
    m_table->setFilter(ListingFilter());
    refreshSortControls();
}

// A reference, not a copy: a caller that changes the sort or filter while walking it should copy
// it first.
const std::vector<int>& ListingController::displayOrder() const
{
    return m_table->issueModel()->displayOrder();
}

bool ListingController::isNarrowed() const
{
    return m_table->issueModel()->isNarrowed();
}

// Built afresh from the document's tags and the picked ones. With a and c in the document and a
// and b picked, it lists a, c, b, with a and b checked.
void ListingController::fillTagMenu()
{
    tag_menu->clear();
    const QStringList picked = m_table->issueModel()->filter().tags;
    QStringList tags = m_table->issueModel()->documentTags();
    for (const QString& t : picked)
        if (!tags.contains(t))
            tags << t; // still picked, though no issue carries it now
    // Reached only when nothing is picked either, so a picked tag can always be unpicked here.
    if (tags.isEmpty()) {
        tag_menu->addAction(i18n_t(QStringLiteral("태그가 있는 이슈가 없습니다")))->setEnabled(false);
        return;
    }
    for (const QString& t : tags) {
        QAction* a = tag_menu->addAction(t);
        a->setCheckable(true);
        // Set before toggled is connected, or filling the menu would itself change the filter.
        a->setChecked(picked.contains(t));
        connect(a, &QAction::toggled, this, guarded([this, t](bool on) {
            QStringList now = m_table->issueModel()->filter().tags;
            // Removing first keeps a tag from being listed twice and puts a newly picked one last:
            // from a, b, unpicking a leaves b, and picking it again gives b, a.
            now.removeAll(t);
            if (on)
                now << t;
            setTagFilter(now);
        }));
    }
}

// In the default order no key or direction is checked, the header has no arrow and the default
// action is disabled.
void ListingController::refreshSortControls()
{
    const SortOrder order = m_table->issueModel()->sortOrder();
    const ListingFilter& filter = m_table->issueModel()->filter();
    for (QAction* a : m_keys->actions())
        a->setChecked(!order.isDefault() && a->data().toInt() == int(order.key));
    act_sort_ascending->setChecked(!order.isDefault() && !order.descending);
    act_sort_descending->setChecked(!order.isDefault() && order.descending);
    act_sort_default->setEnabled(!order.isDefault());
    QHeaderView* header = m_table->horizontalHeader();
    // The arrow stands on the name column whatever the key: sorting by Due descending shows it
    // there too.
    header->setSortIndicatorShown(!order.isDefault());
    if (!order.isDefault())
        header->setSortIndicator(
            IssueTableModel::NameColumn, order.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    filter_state->setCurrentIndex(int(filter.state));
    filter_tags->setText(filter.tags.isEmpty()
            ? i18n_t(QStringLiteral("태그 필터"))
            : i18nFill(QStringLiteral("태그: {tags}"), { { QStringLiteral("{tags}"), filter.tags.join(u", ") } }));
    filter_clear->setEnabled(filter.narrows());
}

} // namespace tolvane
