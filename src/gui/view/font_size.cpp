/*
 * Adds two status bar buttons that step the application font by one point and carries the new size
 * through the window. A click runs _bump_app_font, which limits the size, sets the application
 * font, then visits widgets by class, the tables with their headers and items, and the trees.
 * Captions and row heights are fitted last because both depend on the final fonts. The issue table
 * must exist before a click, since its pointer is used unchecked.
 */
#include "gui/shell/mainwindow.h"

#include "gui/i18n/i18n.h"
#include "gui/shell/caption_fit.h"
#include "gui/shell/guard.h"
#include "gui/view/issue_table_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace tolvane {

namespace {

// Searches all descendants of root, subclasses of W included. Each widget's own font is copied and
// only its size changed, so family and weight survive.
template <class W> void setPointSizeOfAll(QWidget* root, int p)
{
    for (W* w : root->findChildren<W*>()) {
        QFont f = w->font();
        f.setPointSize(p);
        w->setFont(f);
    }
}

void setPointSize(QWidget* w, int p)
{
    QFont f = w->font();
    f.setPointSize(p);
    w->setFont(f);
}

} // namespace

void MainWindow::_build_font_buttons()
{
    btn_font_up = new QPushButton(this);
    btn_font_up->setObjectName(QStringLiteral("btn_font_up"));
    i18n_register(btn_font_up, QStringLiteral("▲크게"));
    btn_font_down = new QPushButton(this);
    btn_font_down->setObjectName(QStringLiteral("btn_font_down"));
    i18n_register(btn_font_down, QStringLiteral("▼작게"));
    statusBar()->setStyleSheet(QStringLiteral("QStatusBar::item { border: 0px solid black; }"));
    const QString style = QStringLiteral(
        "padding:1px 10px;height:22px;border: 0px solid #ccc;border-radius: 10px; background-color:#444; "
        "color:#fff;margin-top:0px;");
    for (QPushButton* b : { btn_font_up, btn_font_down }) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setStyleSheet(style);
    }
    // Both buttons share one handler and differ only in the sign of the step.
    connect(btn_font_up, &QPushButton::clicked, this, guarded([this] { _bump_app_font(+1); }));
    connect(btn_font_down, &QPushButton::clicked, this, guarded([this] { _bump_app_font(-1); }));
    statusBar()->addPermanentWidget(btn_font_up);
    statusBar()->addPermanentWidget(btn_font_down);
}

void MainWindow::_bump_app_font(int step)
{
    QFont appFont = QApplication::font();
    // A font sized in pixels reports a point size of -1; 10 then stands in, so a step up gives 11.
    const int base = appFont.pointSize() > 0 ? appFont.pointSize() : 10;
    // The result stays within 8 to 14. At 14 a step up gives 15, is cut back to 14, equals base
    // and ends the call before any widget is touched.
    const int p = std::max(8, std::min(14, base + step));
    if (p == base)
        return;
    appFont.setPointSize(p);
    QApplication::setFont(appFont);

    // A size set on a widget itself wins over the application font, so these widgets are given the
    // new one directly.
    setPointSizeOfAll<QTextEdit>(this, p);
    setPointSizeOfAll<QPlainTextEdit>(this, p);
    setPointSizeOfAll<QLineEdit>(this, p);
    setPointSizeOfAll<QLabel>(this, p);
    setPointSizeOfAll<QCheckBox>(this, p);
    setPointSizeOfAll<QPushButton>(this, p);
    setPointSizeOfAll<QToolButton>(this, p);
    setPointSizeOfAll<QComboBox>(this, p);

    // Products truncated toward zero: 12 pt gives 42 x 21.
    const QSize minButton(int(p * 3.5), int(p * 1.8));
    for (QTableWidget* t : findChildren<QTableWidget*>()) {
        setPointSize(t, p);
        setPointSize(t->horizontalHeader(), p);
        setPointSize(t->verticalHeader(), p);
        // Runs after the table has its new font, which each item takes over whole. Cells without
        // an item return null and are passed over.
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem* item = t->item(r, c))
                    item->setFont(t->font());
        for (QPushButton* b : findChildren<QPushButton*>()) {
            setPointSize(b, p);
            b->setMinimumSize(minButton);
        }
        for (QToolButton* b : findChildren<QToolButton*>()) {
            setPointSize(b, p);
            b->setMinimumSize(minButton);
        }
        try {
            t->resizeRowsToContents();
        } catch (...) {
        }
    }
    // The issue table has no items: its cells take the table's font, and the
    // open buttons it makes later take the minimum size too.
    setPointSize(table, p);
    setPointSize(table->horizontalHeader(), p);
    setPointSize(table->verticalHeader(), p);
    table->setOpenButtonMinimumSize(minButton);

    for (QTreeWidget* t : findChildren<QTreeWidget*>()) {
        setPointSize(t, p);
        if (t->headerItem()) {
            try {
                // Header captions can carry a font per column, so each is resized from its own.
                for (int c = 0; c < t->columnCount(); ++c) {
                    QFont f = t->headerItem()->font(c);
                    f.setPointSize(p);
                    t->headerItem()->setFont(c, f);
                }
            } catch (...) {
            }
        }
    }
    // Runs once every button has its final font and minimum size.
    fit_captions(this);
    try {
        _update_row_heights();
    } catch (...) {
    }
}

} // namespace tolvane
