// Placeholder: the entry form is being built; this keeps the frame linkable.
#include "shell/mainwindow.h"

#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tolvane {

const int LIMIT_TITLE = 50;
const int LIMIT_DESC = 200;
const int LIMIT_NOTE = 150;

// The layout outer must exist before this runs, since the finished panel is added to it at the
// end. Everything made here has form_wrap as its parent, so it is deleted, hidden and shown
// together with it.
void MainWindow::_build_form()
{
    form_wrap = new QWidget(this);
    auto* l = new QVBoxLayout(form_wrap);
    bt_new = new QPushButton(form_wrap);
    bt_edit = new QPushButton(form_wrap);
    bt_del2 = new QPushButton(form_wrap);
    link_table = new QTableWidget(0, 3, form_wrap);
    l->addWidget(link_table);
    // An explicit hide lasts when the window itself is shown; without it the panel would appear
    // along with its parent.
    form_wrap->hide();
    outer->addWidget(form_wrap);
}
void MainWindow::_finish_link_table() {}
void MainWindow::_limit_title(const QString&) {}
void MainWindow::_limit_link(const QString&) {}
void MainWindow::_limit_textedit(QTextEdit*, int, const QString&) {}
void MainWindow::choose_file() {}
void MainWindow::choose_dir() {}
void MainWindow::add_link_row() {}
void MainWindow::del_link_row() {}
// The result is a null pointer, so it must not be dereferenced.
QTableWidgetItem* MainWindow::_make_active_checkbox_item(bool) { return nullptr; }
void MainWindow::_apply_link_row_style(int) {}
void MainWindow::_on_link_item_changed(QTableWidgetItem*) {}
void MainWindow::_adjust_link_table_height() {}
json::Array MainWindow::_links_dump() const { return {}; }
void MainWindow::_links_load(const json::Value*) {}
void MainWindow::clear_form() {}

} // namespace tolvane
