#pragma once
// Buttons of a set width (search, create, update, delete) that widen when
// their caption needs more room: a larger font or a longer translation never
// cuts a caption.
class QPushButton;
class QString;
class QWidget;

namespace tolvane {

// The width a push button needs to show `caption` whole in its font: the
// text and the style's margins around it.
int captionWidth(const QPushButton* button, const QString& caption);

// Fixes the button at `width`, or wider while its caption needs it.
void setLeastWidth(QPushButton* button, int width);
// After a font or language change: every such button under `root` takes the
// width its caption needs now. Minimum widths stay as they are.
void fitCaptions(QWidget* root);

} // namespace tolvane
