/*
 * Derives the window's colours from a QPalette and reapplies them whenever the desktop's palette
 * changes. The colour functions are pure: each takes a palette and returns colours, with luminance
 * and contrast as the shared measure for readability. followPalette ties a callback to a widget
 * through an event filter object that runs it once at once and again on palette events.
 * keepChevronVisible and keepSelectionReadable are such callbacks, so whatever they set is
 * computed afresh from the application's palette, not from the widget's own.
 */
#include "gui/shell/palette_styles.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// The widget is the QObject parent, so the follower and the callback it holds are destroyed with
// the widget and need no other owner.
class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget* widget, std::function<void(const QPalette&)> apply)
        : QObject(widget)
        , m_apply(std::move(apply))
    {
        widget->installEventFilter(this);
        // The first run happens here, so the widget has its colours before any palette event
        // arrives.
        run();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
            run();
        // The event is only watched: returning true would keep the widget from handling its own
        // palette change.
        return false;
    }

private:
    void run()
    {
        // A style sheet set by `apply` sends palette changes of its own.
        const QPalette palette = QApplication::palette();
        // Two guards. m_running stops recursion, since `apply` may call setPalette, whose
        // PaletteChange comes straight back to this filter. The cache key skips a palette already
        // applied, as one desktop change can arrive as both event types.
        if (m_running || palette.cacheKey() == m_applied)
            return;
        m_running = true;
        m_applied = palette.cacheKey();
        m_apply(palette);
        m_running = false;
    }

    std::function<void(const QPalette&)> m_apply;
    qint64 m_applied = 0;
    bool m_running = false;
};

} // namespace

bool isLight(const QPalette& palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightnessF() >= palette.color(QPalette::WindowText).lightnessF();
}

QString headerSectionStyle(const QPalette& palette, const QString& lightBackground, const QString& lightBorder)
{
    const QString background = isLight(palette) ? lightBackground : palette.color(QPalette::Button).name();
    const QString border = isLight(palette) ? lightBorder : palette.color(QPalette::Mid).name();
    return QStringLiteral("QHeaderView::section { background-color: %1; border: 1px solid %2; }")
        .arg(background, border);
}

QColor textOnBase(const QPalette& palette)
{
    return isLight(palette) ? QColor(0, 0, 0) : palette.color(QPalette::Text);
}

namespace {

double luminance(const QColor& c)
{
    // The sRGB curve is undone for each channel before weighting, because the weights hold for
    // linear light only. The result runs from 0 for black to 1 for white.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The order of the arguments does not matter. Equal colours give 1, black and white give 1.05
    // / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

QColor readableHighlight(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    QColor ground = palette.color(QPalette::Active, QPalette::Highlight);
    const bool lightText = luminance(text) > 0.5;
    // Each step moves the ground 5% away from the text's side, aiming slightly above 4.5:1. The
    // limit of 40 steps ends the loop where that is not enough: black, for one, stays black under
    // lighter().
    for (int step = 0; step < 40 && contrast(text, ground) < 4.6; ++step)
        ground = lightText ? ground.darker(105) : ground.lighter(105);
    return ground;
}

QColor readableStripe(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor alternate = palette.color(QPalette::Active, QPalette::AlternateBase);
    // Told apart from the base by at least a little, without taking the text's room.
    const double apart = contrast(alternate, base);
    // An alternate equal to the base has contrast 1 and fails the first test; one too close to the
    // text fails the second.
    if (apart >= 1.04 && contrast(text, alternate) >= 4.5)
        return alternate;
    // With a white base and black text each channel becomes 1 - 0.07 = 0.93, a light grey of about
    // 237 out of 255.
    const double k = 0.07;
    return QColor::fromRgbF(float(base.redF() + (text.redF() - base.redF()) * k),
        float(base.greenF() + (text.greenF() - base.greenF()) * k),
        float(base.blueF() + (text.blueF() - base.blueF()) * k));
}

QColor conflictMark(const QPalette& palette)
{
    return luminance(palette.color(QPalette::Active, QPalette::Base)) > 0.5 ? QColor(0xd0, 0x6a, 0x00)
                                                                            : QColor(0xff, 0xa0, 0x3c);
}

MarkColours searchMark(const QPalette& palette)
{
    if (luminance(palette.color(QPalette::Active, QPalette::Base)) > 0.5)
        return { QColor(0xff, 0xe0, 0x66), QColor(0, 0, 0) };
    return { QColor(0x6e, 0x55, 0x00), QColor(0xff, 0xff, 0xff) };
}

void followPalette(QWidget* widget, std::function<void(const QPalette&)> apply)
{
    new PaletteFollower(widget, std::move(apply));
}

void keepChevronVisible(QToolButton* more)
{
    followPalette(more, [more](const QPalette& palette) {
        QIcon icon;
        // Two sizes let the icon serve normal and double pixel density without scaling up the
        // small picture.
        for (const int size : { 16, 32 }) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            // Solid strokes, no smoothing: the chevron's own colour, whole.
            p.setPen(QPen(palette.color(QPalette::ButtonText), size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const double s = size;
            // Two strokes side by side. At size 16 the first goes from (4, 4.8) to its tip at
            // (7.2, 8) and back to (4, 11.2); the second starts at x = 8.
            for (const double x : { 0.25 * s, 0.5 * s }) {
                const QPointF chevron[] = { { x, 0.3 * s }, { x + 0.2 * s, 0.5 * s }, { x, 0.7 * s } };
                p.drawPolyline(chevron, 3);
            }
            // Painting has to be finished before the pixmap is handed to the icon.
            p.end();
            icon.addPixmap(pixmap);
        }
        more->setIcon(icon);
    });
}

void keepSelectionReadable(QWidget* view)
{
    followPalette(view, [view](const QPalette& palette) {
        // A fresh QPalette has no role set explicitly, so only Highlight overrides and the rest is
        // still inherited. Starting from `palette` instead could pin other roles to the present
        // colours.
        QPalette own;
        own.setColor(QPalette::Highlight, readableHighlight(palette));
        view->setPalette(own);
    });
}

} // namespace tolvane
