/*
 * Drives the main window in tests through the object names of its widgets and actions. A failed
 * lookup in find or toolButton ends the process with a message naming the mismatch, rather than
 * handing back null. startUp, click and trigger may set off the opening of a file, so they call
 * waitForWork before returning, which keeps the event loop running meanwhile.
 */
#include "support/window_driver.h"

#include "app/main_window.h"
#include "gui/files/open_runner.h"
#include "gui/view/issue_table_view.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace tolvane::test {

QList<QWidget*> widgetsOf(const QAction* action)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 lists associated objects of other kinds as well; dropping those gives the same result
    // as the Qt 5 call.
    QList<QWidget*> widgets;
    for (QObject* o : action->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o))
            widgets << w;
    return widgets;
#else
    return action->associatedWidgets();
#endif
}

void waitForWork(const QWidget& window)
{
    QElapsedTimer clock;
    clock.start();
    // Checks about every 2 ms and stops after 60 seconds without a failure, so returning does not
    // prove that the work has ended.
    while (openRunning(&window) && clock.elapsed() < 60000)
        QTest::qWait(2);
}

void WindowDriver::startUp(const QStringList& arguments) const
{
    auto* window = qobject_cast<MainWindow*>(&m_window);
    if (!window)
        qFatal("window driver: startUp needs the main window");
    // The program name goes first, as in argv, so callers pass just what follows it.
    window->start_up(QStringList { QStringLiteral("tolvane") } + arguments);
    waitForWork(m_window);
}

// Filters the objects of that name by type, and actions also by whether some widget holds them;
// exactly one must remain. With two actions named alike, one in a menu and one in no widget, the
// menu's is returned.
QObject* WindowDriver::find(const QMetaObject& type, const QString& name) const
{
    const QList<QObject*> named = m_window.findChildren<QObject*>(name);
    const bool isAction = type.inherits(&QAction::staticMetaObject);
    QList<QObject*> found;
    for (QObject* o : named) {
        if (!type.cast(o))
            continue;
        if (isAction && widgetsOf(static_cast<QAction*>(o)).isEmpty())
            continue;
        found << o;
    }
    if (found.size() == 1)
        return found.first();

    const QByteArray wanted = name.toUtf8();
    if (found.size() > 1)
        qFatal("window driver: %d objects of type %s are named \"%s\"", int(found.size()), type.className(),
            wanted.constData());
    if (named.isEmpty())
        qFatal(
            "window driver: the window has no object named \"%s\" (wanted a %s)", wanted.constData(), type.className());
    // Nothing was found although the type fits, so the placement filter above dropped it.
    if (isAction && type.cast(named.first()))
        qFatal("window driver: the action \"%s\" is in no menu or toolbar", wanted.constData());
    qFatal("window driver: \"%s\" is a %s, not a %s", wanted.constData(), named.first()->metaObject()->className(),
        type.className());
    return nullptr;
}

QLineEdit* WindowDriver::lineEdit(const ObjectName& name) const
{
    return widget<QLineEdit>(name);
}
QTextEdit* WindowDriver::textEdit(const ObjectName& name) const
{
    return widget<QTextEdit>(name);
}
QPushButton* WindowDriver::button(const ObjectName& name) const
{
    return widget<QPushButton>(name);
}
QCheckBox* WindowDriver::checkBox(const ObjectName& name) const
{
    return widget<QCheckBox>(name);
}
QLabel* WindowDriver::label(const ObjectName& name) const
{
    return widget<QLabel>(name);
}
QMenu* WindowDriver::menu(const ObjectName& name) const
{
    return widget<QMenu>(name);
}
QAction* WindowDriver::action(const ObjectName& name) const
{
    return widget<QAction>(name);
}

QAbstractButton* WindowDriver::toolButton(const ObjectName& action) const
{
    QAction* a = this->action(action);
    // Buttons are matched by default action, because the name given belongs to the action and not
    // to the button.
    for (QToolButton* b : widget<QToolBar>("toolbar")->findChildren<QToolButton*>())
        if (b->defaultAction() == a)
            return b;
    qFatal("window driver: the toolbar has no button for \"%s\"", action.text().toUtf8().constData());
    return nullptr;
}

void WindowDriver::click(const ObjectName& name) const
{
    // Asking for QAbstractButton admits check boxes and tool buttons too; a disabled button
    // ignores the click.
    widget<QAbstractButton>(name)->click();
    waitForWork(m_window);
}
void WindowDriver::trigger(const ObjectName& name) const
{
    action(name)->trigger();
    waitForWork(m_window);
}

IssueTableView* WindowDriver::table() const
{
    return widget<IssueTableView>("table");
}
QTableWidget* WindowDriver::linkTable() const
{
    return widget<QTableWidget>("link_table");
}
QWidget* WindowDriver::form() const
{
    return widget<QWidget>("form_wrap");
}

} // namespace tolvane::test
