#pragma once
// What a screen reader is told beyond the toolkit's own accessible
// interfaces: roles the toolkit guesses wrong (a bar that is an alert, a
// toggle that is a button), and nothing of a password while it is typed.
#include <QAccessible>
#include <memory>

class QLineEdit;
class QWidget;

namespace tolvane::a11y {

// Installs the program's accessible interfaces (once; later calls do nothing).
void install();

// The widget reads as an alert, its message as its name (set with
// setAccessibleName); showing it announces it.
void markAlert(QWidget* widget);
// A checkable tool button reads as a button that is pressed while checked,
// not as a check box.
void markToggleButton(QWidget* widget);

// While one lives, no accessibility event and no keystroke passed to a screen
// reader carries the characters of a masked line edit: the toolkit puts the
// typed text into its text events and hands every key's text to the
// accessibility bus, masked field or not.
class SecretTyping {
public:
    SecretTyping();
    ~SecretTyping();
    SecretTyping(const SecretTyping&) = delete;
    SecretTyping& operator=(const SecretTyping&) = delete;

    // For the application's notify, which runs before every filter: a key
    // typed into a masked field goes to the field alone and true comes back;
    // false for any other event, or while no guard lives.
    static bool deliverSecretKey(QObject* receiver, QEvent* event);

    // Puts the key filter in front of the other application filters again
    // (the bridge may install its own after this guard began).
    static void refresh();
};

// Events the toolkit's AT-SPI bridge drops (Qt 5.15 and 6.4 pass neither on),
// sent on the bridge's own connection to the accessibility bus, so that a
// screen reader hears of them as of any other: `child` (the `index`th child
// of `container`) is now its active descendant; its selection changed.
// Nothing happens while no screen reader is connected.
void tellActiveDescendant(QAccessibleInterface* container, QAccessibleInterface* child, int index);
void tellSelectionChanged(QAccessibleInterface* container);

// The event to pass on instead of `event`, when it carries a masked field's
// text: the same change with every character replaced by the mask. Null when
// `event` may go as it is.
std::unique_ptr<QAccessibleEvent> masked(QAccessibleEvent* event);

} // namespace tolvane::a11y
