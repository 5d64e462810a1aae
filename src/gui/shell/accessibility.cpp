#include "gui/shell/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QVariant>
#include <QWindow>

namespace tolvane::a11y {

namespace {

const char* const kRole = "tolvane_accessible_role";
enum class Marked { None, Alert, ToggleButton };

Marked markOf(const QObject* o)
{
    return Marked(o->property(kRole).toInt());
}

// A bar or message that screen readers announce when it appears.
class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(QWidget* w)
        : QAccessibleWidget(w, QAccessible::AlertMessage)
    {
    }
};

class ToggleButtonAccessible : public QAccessibleWidget {
public:
    explicit ToggleButtonAccessible(QWidget* w)
        : QAccessibleWidget(w, QAccessible::Button)
    {
    }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            QString caption = button()->text();
            return caption.remove(QLatin1Char('&'));
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.pressed = button()->isChecked();
        return st;
    }
    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* factory(const QString&, QObject* o)
{
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return nullptr;
    switch (markOf(w)) {
    case Marked::Alert:
        return new AlertAccessible(w);
    case Marked::ToggleButton:
        if (qobject_cast<QAbstractButton*>(w))
            return new ToggleButtonAccessible(w);
        return nullptr;
    case Marked::None:
        break;
    }
    return nullptr;
}

QLineEdit* maskedField(QObject* o)
{
    auto* edit = qobject_cast<QLineEdit*>(o);
    return edit && edit->echoMode() != QLineEdit::Normal ? edit : nullptr;
}

QString maskOf(const QLineEdit* edit, const QString& text)
{
    if (edit->echoMode() == QLineEdit::NoEcho)
        return QString();
    const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    return QString(text.size(), mask);
}

// --- the guard over typing a password

int g_guards = 0;
QAccessible::UpdateHandler g_previous = nullptr;

void forward(QAccessibleEvent* event)
{
    if (g_previous) {
        g_previous(event);
        return;
    }
    // Without a handler the toolkit hands the event to the platform's bridge;
    // there is no other way to reach it.
    QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

void onUpdate(QAccessibleEvent* event)
{
    // The toolkit has told the table of the change before calling here, and a
    // second pass through it would tell it again; the bridges of the Qt
    // versions this builds with do nothing more with it.
    if (event->type() == QAccessible::TableModelChanged && !g_previous)
        return;
    if (maskedField(event->object()) && event->type() == QAccessible::ValueChanged)
        return; // a line edit's value is its text
    std::unique_ptr<QAccessibleEvent> replacement = masked(event);
    forward(replacement ? replacement.get() : event);
}

// Keys typed into a masked field go to it directly, past the bridge's filter
// that hands each key's text to the accessibility bus.
bool deliverTyped(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    // The window system's key reaches the window first, and the window hands
    // it to the field with the keyboard: both legs pass by.
    QLineEdit* edit = maskedField(receiver);
    if (!edit && receiver->isWindowType()) {
        edit = maskedField(QGuiApplication::focusObject());
        if (edit && edit->window()->windowHandle() != receiver)
            edit = nullptr;
    }
    if (!edit)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint()
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    receiver->event(event);
    event->accept(); // not passed on to the parents, nor through the filters again
    return true;
}

// The same for an application that is not ours to override notify (tests),
// while this filter stands before the bridge's.
class KeyMask : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override { return deliverTyped(watched, event); }
};

KeyMask* g_keyMask = nullptr;

} // namespace

void install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QAccessible::installFactory(factory);
}

namespace {
void mark(QWidget* widget, Marked as)
{
    install();
    widget->setProperty(kRole, int(as));
    // An interface made before (the toolkit makes one as the widget is
    // built and given its caption) goes, so that the next one is made here.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<AlertAccessible*>(made) && !dynamic_cast<ToggleButtonAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}
} // namespace

void markAlert(QWidget* widget)
{
    mark(widget, Marked::Alert);
}

void markToggleButton(QWidget* widget)
{
    mark(widget, Marked::ToggleButton);
}

namespace {

// The bridge's connection, by the name both Qt versions give it; not
// connected while no accessibility bus is in use.
QDBusConnection accessibilityBus()
{
    return QDBusConnection(QStringLiteral("a11y"));
}

QString pathOf(QAccessibleInterface* iface)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
}

// An object reference as AT-SPI writes it: (bus name, object path).
QDBusArgument reference(const QDBusConnection& bus, const QString& path)
{
    QDBusArgument ref;
    ref.beginStructure();
    ref << bus.baseService() << QDBusObjectPath(path);
    ref.endStructure();
    return ref;
}

void sendObjectEvent(QAccessibleInterface* source, const QString& member, int detail1, const QVariant& data)
{
    if (!source || !QAccessible::isActive())
        return;
    QDBusConnection bus = accessibilityBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal
        = QDBusMessage::createSignal(pathOf(source), QStringLiteral("org.a11y.atspi.Event.Object"), member);
    signal << QString() << detail1 << 0 << QVariant::fromValue(QDBusVariant(data))
           << QVariant::fromValue(reference(bus, QStringLiteral("/org/a11y/atspi/accessible/root")));
    bus.send(signal);
}

} // namespace

void tellActiveDescendant(QAccessibleInterface* container, QAccessibleInterface* child, int index)
{
    if (!child || !QAccessible::isActive())
        return;
    const QDBusConnection bus = accessibilityBus();
    if (!bus.isConnected())
        return;
    sendObjectEvent(container, QStringLiteral("ActiveDescendantChanged"), index,
        QVariant::fromValue(reference(bus, pathOf(child))));
}

void tellSelectionChanged(QAccessibleInterface* container)
{
    sendObjectEvent(container, QStringLiteral("SelectionChanged"), 0, QVariant(0));
}

std::unique_ptr<QAccessibleEvent> masked(QAccessibleEvent* event)
{
    QLineEdit* edit = maskedField(event->object());
    if (!edit)
        return nullptr;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        return std::make_unique<QAccessibleTextInsertEvent>(edit, e->changePosition(), maskOf(edit, e->textInserted()));
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        return std::make_unique<QAccessibleTextRemoveEvent>(edit, e->changePosition(), maskOf(edit, e->textRemoved()));
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        return std::make_unique<QAccessibleTextUpdateEvent>(
            edit, e->changePosition(), maskOf(edit, e->textRemoved()), maskOf(edit, e->textInserted()));
    }
    default:
        return nullptr;
    }
}

SecretTyping::SecretTyping()
{
    if (g_guards++ > 0) {
        refresh();
        return;
    }
    g_previous = QAccessible::installUpdateHandler(onUpdate);
    g_keyMask = new KeyMask;
    refresh();
}

SecretTyping::~SecretTyping()
{
    if (--g_guards > 0)
        return;
    QAccessible::installUpdateHandler(g_previous);
    g_previous = nullptr;
    delete g_keyMask; // leaves the application's filters with it
    g_keyMask = nullptr;
}

bool SecretTyping::deliverSecretKey(QObject* receiver, QEvent* event)
{
    return g_guards > 0 && deliverTyped(receiver, event);
}

void SecretTyping::refresh()
{
    if (g_keyMask && qApp)
        qApp->installEventFilter(g_keyMask); // again: to the front
}

} // namespace tolvane::a11y
