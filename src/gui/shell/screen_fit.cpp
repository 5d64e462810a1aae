#include "gui/shell/screen_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace tolvane {

namespace {

// A title bar and borders, before the window manager has said how large they
// are; in device-independent pixels, which a scaled screen makes fewer.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 32;

QScreen* screen_of(const QWidget* w)
{
    if (w) {
        if (QScreen* s = w->screen())
            return s;
    }
    return QGuiApplication::primaryScreen();
}

QRect available_on(const QWidget* w)
{
    QScreen* s = screen_of(w);
    return s ? s->availableGeometry() : QRect();
}

// Lowers the dialog's minimum and size to the room on its screen and moves
// its frame inside the screen's free area.
void fit_dialog(QWidget* dialog)
{
    const QRect area = available_on(dialog);
    if (area.isEmpty())
        return;
    const QSize room = roomOnScreen(dialog);
    const QSize least = fitMinimumOnScreen(dialog->minimumSize(), dialog);
    if (least != dialog->minimumSize())
        dialog->setMinimumSize(least);
    if (dialog->width() > room.width() || dialog->height() > room.height()) {
        const int width = std::min(dialog->width(), room.width());
        int height = dialog->height();
        if (dialog->hasHeightForWidth())
            height = std::max(height, dialog->heightForWidth(width)); // word-wrapped texts grow as they narrow
        dialog->resize(width, std::min(height, room.height()));
    }
    const QRect frame = dialog->frameGeometry();
    const int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.x() || y != frame.y())
        dialog->move(x, y);
}

class DialogFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isWindow()) {
                fit_dialog(dialog);
                // Message boxes size themselves as they show: once more after that.
                QTimer::singleShot(0, dialog, [d = QPointer<QDialog>(dialog)] {
                    if (d && d->isVisible())
                        fit_dialog(d);
                });
            }
        }
        return false;
    }
};

} // namespace

QSize roomOnScreen(const QWidget* w)
{
    const QRect area = available_on(w);
    if (area.isEmpty())
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return QSize(std::max(1, area.width() - kFrameWidth), std::max(1, area.height() - kFrameHeight));
}

QSize fitOnScreen(const QSize& wanted, const QWidget* w)
{
    return wanted.boundedTo(roomOnScreen(w));
}

QSize fitMinimumOnScreen(const QSize& least, const QWidget* w)
{
    const QRect area = available_on(w);
    if (area.isEmpty())
        return least;
    // Where the screen is too small for it, the minimum leaves room for the
    // frame too, so that the window opened at it shows whole.
    const QSize room = roomOnScreen(w);
    return QSize(least.width() <= area.width() ? least.width() : room.width(),
        least.height() <= area.height() ? least.height() : room.height());
}

void keepDialogsOnScreen()
{
    static QPointer<DialogFit> filter;
    if (filter || !qApp)
        return;
    filter = new DialogFit(qApp);
    qApp->installEventFilter(filter);
}

} // namespace tolvane
