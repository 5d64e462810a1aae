#pragma once
#include <QApplication>
#include <functional>

namespace tolvane {

// Before the application object exists: the screen's scale factor is used as
// it is (150 % stays 1.5 instead of being rounded to 2), and pixmaps such as
// the window icon are taken at the device's resolution. Qt 6 does both by
// itself.
void prepareScreenScaling();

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
int runMainWindow(const std::function<QWidget*()>& makeWindow);

} // namespace tolvane
