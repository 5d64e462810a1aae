#pragma once
// Windows that fit the screen they open on, at any scale factor: sizes are in
// the toolkit's device-independent pixels, so at 200 % a 1280 x 800 screen
// offers 640 x 400 of them.
#include <QSize>

class QWidget;

namespace tolvane {

// The room for a window on the screen of `w` (its parent's before it is
// shown; the primary screen without either): the screen's area that panels
// leave free, less a share for the window's frame.
QSize roomOnScreen(const QWidget* w);

// `wanted`, shrunk in each direction to the room on the screen of `w`.
QSize fitOnScreen(const QSize& wanted, const QWidget* w);

// A smallest size `least`, kept in each direction where the free area of the
// screen of `w` holds it, and shrunk to the room on that screen where it does
// not: a window can always be made small enough to show whole.
QSize fitMinimumOnScreen(const QSize& least, const QWidget* w);

// From now on every dialog, the toolkit's own (message boxes, file dialogs)
// included, opens no larger than the room on its screen and inside it; one
// filter on the application, installed by the first call.
void keepDialogsOnScreen();

} // namespace tolvane
