#pragma once
// Items that stand whole in a row. A toolbar squeezes its items down to their
// minimum width before it moves any behind its extension button, a box layout
// squeezes them when the window is narrow, and a font change gives every
// button a minimum below its caption's width. In a slot, an item is never
// narrower than its caption (a button) or its size hint (anything else): what
// does not fit in a toolbar goes to the extension menu instead of being cut.
#include <QWidget>

class QAction;
class QBoxLayout;
class QToolBar;
class QToolButton;

namespace tolvane {

class WholeSlot : public QWidget {
public:
    WholeSlot(QWidget* item, QWidget* parent);
    QSize minimumSizeHint() const override;

private:
    QWidget* m_item;
};

// Adds `item` to the toolbar in a slot.
void addWhole(QToolBar* toolbar, QWidget* item);
// Adds a tool button for `action`, as the toolbar makes one, in a slot.
QToolButton* addWhole(QToolBar* toolbar, QAction* action);
// Adds `item` to the row in a slot.
void addWhole(QBoxLayout* row, QWidget* item);

} // namespace tolvane
