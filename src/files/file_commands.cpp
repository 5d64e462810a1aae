// Placeholder until the project-file commands land.
#include "shell/mainwindow.h"

namespace tolvane {
void MainWindow::new_file() {}
void MainWindow::open_file() {}
void MainWindow::save_file() {}
void MainWindow::save_file_as() {}
bool MainWindow::_maybe_save_changes() { return true; }
void MainWindow::_show_open_error(const QString&, const std::exception_ptr&, const QString&) {}
} // namespace tolvane
