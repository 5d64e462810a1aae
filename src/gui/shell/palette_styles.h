#pragma once
// Colours that follow the desktop's palette. The few colours the window sets
// itself (the headers' grey, the link editor's black text) are for a light
// palette; under a dark one they come from the palette, so no text turns
// unreadable. They follow a palette change while the program runs.
#include <QColor>
#include <QString>
#include <functional>

class QPalette;
class QToolButton;
class QWidget;

namespace tolvane {

// A light palette: the window's ground lighter than its text.
bool isLight(const QPalette& palette);

// The style sheet of a header's sections: the given light colours under a
// light palette, the palette's own button colours under a dark one.
QString headerSectionStyle(const QPalette& palette, const QString& lightBackground, const QString& lightBorder);

// Black under a light palette, the palette's text colour under a dark one.
QColor textOnBase(const QPalette& palette);

// The palette's highlight, darkened (or lightened, under dark highlighted
// text) until the highlighted text stands out from it at 4.5:1; the
// palettes of common styles pair white with a mid blue that does not.
QColor readableHighlight(const QPalette& palette);

// The ground of every other issue in the issue table: the palette's
// alternate base where it differs from the base and its text reads on it at
// 4.5:1, else the base moved a little towards the text (a theme may pair a
// dark base with the light alternate base of a light palette, or give none).
QColor readableStripe(const QPalette& palette);

// The orange that marks an issue a merge kept both versions of: darker on a
// light base, lighter on a dark one.
QColor conflictMark(const QPalette& palette);

// A search match marked in a cell: its ground and its text, a yellow with
// black under a light base, a dark amber with white under a dark one (both
// far above 4.5:1), the same in the rows of the current issue.
struct MarkColours {
    QColor ground;
    QColor text;
};
MarkColours searchMark(const QPalette& palette);

// Gives the view readableHighlight for its selection, now and after every
// palette change; every other role stays the desktop's.
void keepSelectionReadable(QWidget* view);

// The toolbar's extension button shows the style's chevron, a dark picture
// that vanishes on a dark toolbar: it gets one drawn in the palette's button
// text colour instead, redrawn at every palette change.
void keepChevronVisible(QToolButton* more);

// Runs `apply` with the application's palette now and after every change of
// it, as long as `widget` lives.
void followPalette(QWidget* widget, std::function<void(const QPalette&)> apply);

} // namespace tolvane
