/*
 * Lets buttons grow past a set width by raising their maximum width to what the caption needs; the
 * set width is kept in a dynamic property, which also marks the buttons to refit later.
 */
#include "gui/shell/caption_fit.h"

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace tolvane {

namespace {

const char* const kLeastWidth = "tolvane_least_width";

void fit(QPushButton* b)
{
    const int least = b->property(kLeastWidth).toInt();
    // With a least width of 80, a caption needing 95 gives 95 and one needing 60 gives 80.
    b->setMaximumWidth(std::max({ least, b->minimumWidth(), captionWidth(b, b->text()) }));
}

} // namespace

int captionWidth(const QPushButton* button, const QString& caption)
{
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = caption;
    opt.rect = QRect(0, 0, 100, std::max(button->height(), button->minimumHeight()));
    // Only the difference between the two widths counts: contents 88 wide out of 100 add 12 to the
    // text.
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    return button->fontMetrics().horizontalAdvance(caption) + (opt.rect.width() - contents.width());
}

void setLeastWidth(QPushButton* button, int width)
{
    button->setProperty(kLeastWidth, width);
    button->setMinimumWidth(width);
    fit(button);
}

void fitCaptions(QWidget* root)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->property(kLeastWidth).isValid())
            fit(b);
}

} // namespace tolvane
