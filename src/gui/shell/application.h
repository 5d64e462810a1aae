#pragma once
#include <QApplication>
#include <functional>

namespace tolvane {

// The last net: a failure that slipped past the slot guards is reported here
// instead of unwinding through the toolkit.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Start-up after the application object exists: builds the window with the
// given factory, shows it and runs the event loop. A failure before the loop
// runs is reported and gives a non-zero status.
int run_main_window(const std::function<QWidget*()>& makeWindow);

} // namespace tolvane
