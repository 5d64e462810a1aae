#pragma once
// The About menu's entries: the product's home page and the version box.
#include <QObject>

class QAction;
class QWidget;

namespace tolvane {

class AboutActions : public QObject {
    Q_OBJECT

public:
    explicit AboutActions(QWidget* window);

    void show_copyright();

    QList<QAction*> actions() const;

private:
    QWidget* m_window;
    QAction* act_homepage;
    QAction* act_copyright;
};

} // namespace tolvane
