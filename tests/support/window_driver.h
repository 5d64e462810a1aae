#pragma once
// Test driver for the main window: finds its widgets and actions by object
// name, so window tests depend on the names the user interface gives them,
// not on how the window stores them. A name that finds nothing, finds an
// object of another type or finds more than one ends the test with a message
// naming it: no test can go on without the control it drives.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTextEdit;

namespace tolvane {
class IssueTableView;
}

namespace tolvane::test {

// Waits (a minute at most) until no work runs for the window.
void waitForWork(const QWidget& window);

// The widgets (menus, tool buttons) that show an action.
QList<QWidget*> widgetsOf(const QAction* action);

// An object name, from a literal or a QString (data-driven tests).
class ObjectName {
public:
    ObjectName(const char* latin1)
        : m_name(QString::fromLatin1(latin1))
    {
    }
    ObjectName(const QString& name)
        : m_name(name)
    {
    }
    const QString& text() const { return m_name; }

private:
    QString m_name;
};

class WindowDriver {
public:
    explicit WindowDriver(QWidget& window)
        : m_window(window)
    {
    }

    // The one descendant of type T with this object name.
    template <class T> T* widget(const ObjectName& name) const
    {
        return qobject_cast<T*>(find(T::staticMetaObject, name.text()));
    }

    QLineEdit* lineEdit(const ObjectName& name) const;
    QTextEdit* textEdit(const ObjectName& name) const;
    QPushButton* button(const ObjectName& name) const;
    QCheckBox* checkBox(const ObjectName& name) const;
    QLabel* label(const ObjectName& name) const;
    QMenu* menu(const ObjectName& name) const;
    // The action with this name that sits in a menu or toolbar: an action
    // taken out of its menu (the language entries are rebuilt on a switch)
    // may live on until its deferred deletion, and does not count.
    QAction* action(const ObjectName& name) const;

    // The toolbar's button for the action with this name.
    QAbstractButton* toolButton(const ObjectName& action) const;

    // Clicks the button (any QAbstractButton), as a user would: a disabled
    // button does nothing. It and trigger return once the work the command
    // started for the window (an Open) has ended, as a user waits for it.
    void click(const ObjectName& name) const;
    void trigger(const ObjectName& name) const;

    // What the program does once the window shows: the recovery copies of
    // the state folder ($XDG_STATE_HOME/tolvane) are offered, then the file
    // named in arguments (as after the program's name) is opened; returns
    // once that Open has ended.
    void startUp(const QStringList& arguments = {}) const;

    IssueTableView* table() const; // "table"
    QTableWidget* linkTable() const; // "link_table"
    QWidget* form() const; // "form_wrap", the entry form

private:
    QObject* find(const QMetaObject& type, const QString& name) const;

    QWidget& m_window;
};

} // namespace tolvane::test
