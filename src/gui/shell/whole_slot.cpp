#include "gui/shell/whole_slot.h"

#include "gui/shell/caption_fit.h"

#include <QAction>
#include <QBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace tolvane {

namespace {
constexpr int kRoom = 8; // pixels beside a squeezed button's caption, both sides together
} // namespace

WholeSlot::WholeSlot(QWidget* item, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(item);
    // Down to the least that keeps the item whole, never wider than it asks:
    // spare room stays after the last item, not inside a slot.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

QSize WholeSlot::minimumSizeHint() const
{
    const QSize hint = sizeHint(); // the item's, within its minimum and maximum
    if (m_item->isHidden())
        return QSize(0, 0);
    // A push button's size hint holds a least width of the style's that the
    // caption need not fill; a little room stays beside the caption.
    if (auto* b = qobject_cast<QPushButton*>(m_item))
        return QSize(
            std::min(hint.width(), std::max(b->minimumWidth(), captionWidth(b, b->text()) + kRoom)), hint.height());
    return hint;
}

void addWhole(QToolBar* toolbar, QWidget* item)
{
    toolbar->addWidget(new WholeSlot(item, toolbar));
}

QToolButton* addWhole(QToolBar* toolbar, QAction* action)
{
    auto* button = new QToolButton(toolbar);
    button->setDefaultAction(action);
    // What the toolbar sets on the buttons it makes itself.
    button->setAutoRaise(true);
    // Unlike the toolbar's own buttons, a Tab stop: the keyboard reaches
    // every control the mouse does.
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(toolbar->iconSize());
    button->setToolButtonStyle(toolbar->toolButtonStyle());
    QObject::connect(toolbar, &QToolBar::iconSizeChanged, button, &QToolButton::setIconSize);
    QObject::connect(toolbar, &QToolBar::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
    addWhole(toolbar, button);
    return button;
}

void addWhole(QBoxLayout* row, QWidget* item)
{
    row->addWidget(new WholeSlot(item, item->parentWidget()));
}

} // namespace tolvane
