// Cells of hostile texts: how long a cell takes to be measured, made and
// painted for a text far beyond what a cell shows (a one-word text of a
// million characters, a long Hangul name, a 20 MB description), beside the
// same steps for an ordinary text of a few hundred characters as reference.
#include "gui/view/cell_widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <cstdio>

using namespace tolvane;

namespace {

// Milliseconds to measure the text at `width`, make its label at that width
// and paint it, as the table does for a row that comes into view.
double cellMs(const QString& text, bool title, int width)
{
    QWidget parent;
    QElapsedTimer t;
    t.start();
    CellMeasurer m;
    m.setFont(parent.font());
    const int h = title ? m.height(CellMeasurer::Kind::Title, titleMarkup(1, text), width)
                        : m.height(CellMeasurer::Kind::Plain, text, width);
    QLabel* l = title ? makeTitleLabel(1, text, &parent) : makePlainLabel(text, true, &parent);
    l->setFixedWidth(width);
    l->resize(width, std::max(h, l->heightForWidth(width)));
    QPixmap pm(width, std::min(l->height(), 4000));
    l->render(&pm);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    struct Case {
        const char* name;
        QString text;
        bool title;
    };
    const QString hangul = QStringLiteral("가나다라마바사아자차카타파하");
    const Case reference { "reference: 300-character description", QStringLiteral("서버 점검 일정 안내 ").repeated(30),
        false };
    const Case cases[] = {
        { "one word of 1,000,000 characters", QString(1000000, QLatin1Char('x')), false },
        { "Hangul name of 200,000 characters", hangul.repeated(200000 / hangul.size()), true },
        { "Hangul description of 200,000 characters", hangul.repeated(200000 / hangul.size()), false },
        { "20 MB description of words", QStringLiteral("lorem ipsum dolor ").repeated(20 * 1024 * 1024 / 18), false },
    };
    for (int width : { 192, 20 }) {
        const double ref = cellMs(reference.text, reference.title, width);
        std::printf("width %d: %s %.1f ms\n", width, reference.name, ref);
        for (const Case& c : cases) {
            const double ms = cellMs(c.text, c.title, width);
            std::printf("width %d: %-45s %8.1f ms  (%.0f x reference)\n", width, c.name, ms, ms / ref);
        }
    }
    return 0;
}
