// Placeholder until the export commands land.
#include "shell/mainwindow.h"

namespace tolvane {
void MainWindow::export_txt() {}
void MainWindow::export_csv() {}
void MainWindow::export_html_ori() {}
void MainWindow::export_html() {}
} // namespace tolvane
