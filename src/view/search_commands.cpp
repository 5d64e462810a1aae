// Placeholder until the search commands land.
#include "shell/mainwindow.h"

namespace tolvane {
void MainWindow::on_search() {}
void MainWindow::on_search_reset() {}
} // namespace tolvane
