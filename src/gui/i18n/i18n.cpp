/*
 * Shows the interface in the chosen language, starting from the Korean texts recorded for each
 * widget. i18n_register records them through the handlers of _get_text_handlers, and
 * _apply_language_to_ui writes their translations back through the same handlers. As the record
 * stays Korean, one switch after another does not translate a translation. Accessible names and
 * relabel callbacks are kept apart in two maps, as functions run again at a switch. The maps have
 * no lock, so they belong to the GUI thread.
 */
#include "gui/i18n/i18n.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace tolvane::i18n {

// ---------------------------------------------------------------- handlers

namespace {

// Dynamic properties on a menu: the Alt letter, and the title without its mark.
const char* const kMnemonic = "tolvane_mnemonic";
const char* const kPlainTitle = "tolvane_plain_title";

// The caption with its Alt key marked: on the letter itself where the caption
// has it ("&File"), else after it in brackets, as Korean programs write it
// ("파일(&F)").
QString withMnemonic(const QString& caption, QChar letter)
{
    if (caption.isEmpty() || letter.isNull())
        return caption;
    QString plain = caption;
    // A literal ampersand is doubled so that Qt does not read it as a mark. The search comes
    // after, so that its position fits the longer text: "R&D" with D becomes "R&&&D".
    plain.replace(QStringLiteral("&"), QStringLiteral("&&"));
    const int at = plain.indexOf(letter, 0, Qt::CaseInsensitive);
    // The case of the letter does not matter: "Profile" with F gives "Pro&file". A match outside
    // ASCII takes the bracket form.
    if (at >= 0 && plain.at(at).unicode() < 0x80)
        return plain.insert(at, QLatin1Char('&'));
    return plain + QStringLiteral("(&") + letter + QLatin1Char(')');
}

} // namespace

// The handlers hold the bare widget pointer, so they are for use at once, while the widget lives.
// Specific types are tried before the general "text" property, which would miss placeholders and
// menu titles. A null or textless object gives an empty list.
QVector<TextHandler> _get_text_handlers(QObject* widget)
{
    QVector<TextHandler> out;
    if (!widget)
        return out;
    if (auto* a = qobject_cast<QAction*>(widget)) {
        out.append({ TextKind::Text, [a] { return a->text(); }, [a](const QString& t) { a->setText(t); } });
    } else if (auto* m = qobject_cast<QMenu*>(widget)) {
        // A menu with an Alt key shows it, and its text stays what the language gives.
        out.append({ TextKind::Title,
            [m] {
                // Reading the marked title would record "파일(&F)" as the Korean text, and the
                // language map is looked up by the plain caption.
                const QVariant plain = m->property(kPlainTitle);
                return plain.isValid() ? plain.toString() : m->title();
            },
            [m](const QString& t) {
                const QChar letter = m->property(kMnemonic).toChar();
                if (letter.isNull()) {
                    m->setTitle(t);
                    return;
                }
                // The mark is made afresh from the plain text at each write, so marks do not pile
                // up.
                m->setProperty(kPlainTitle, t);
                m->setTitle(withMnemonic(t, letter));
            } });
    } else if (auto* te = qobject_cast<QTextEdit*>(widget)) {
        // Only the placeholder: the content is the user's.
        out.append({ TextKind::Placeholder, [te] { return te->placeholderText(); },
            [te](const QString& t) { te->setPlaceholderText(t); } });
    } else if (auto* le = qobject_cast<QLineEdit*>(widget)) {
        out.append({ TextKind::Text, [le] { return le->text(); }, [le](const QString& t) { le->setText(t); } });
        out.append({ TextKind::Placeholder, [le] { return le->placeholderText(); },
            [le](const QString& t) { le->setPlaceholderText(t); } });
    } else if (auto* l = qobject_cast<QLabel*>(widget)) {
        // A language file's text is shown as text, never as markup.
        l->setTextFormat(Qt::PlainText);
        out.append({ TextKind::Text, [l] { return l->text(); }, [l](const QString& t) { l->setText(t); } });
    } else if (widget->isWidgetType() && widget->metaObject()->indexOfProperty("text") >= 0) {
        // Reaches other widgets, such as buttons, through their Qt property.
        out.append({ TextKind::Text, [widget] { return widget->property("text").toString(); },
            [widget](const QString& t) { widget->setProperty("text", t); } });
    }
    return out;
}

namespace {

// Placeholders are recorded behind PH_MARKER, which is cut off before the lookup. A text the map
// lacks is shown in Korean.
QString translated(const LangMap& map, const QString& recorded)
{
    const QString korean = recorded.startsWith(PH_MARKER) ? recorded.mid(PH_MARKER.size()) : recorded;
    const auto it = map.constFind(korean);
    return it == map.cend() ? korean : *it;
}

void writeSafely(const TextHandler& h, const QString& text)
{
    try {
        h.write(text);
    } catch (...) {
        // A widget that refuses a text keeps the one it had.
    }
}

} // namespace

void i18n_register(QObject* widget, const QString& koText)
{
    const QVector<TextHandler> handlers = _get_text_handlers(widget);
    if (handlers.isEmpty())
        return;
    // A null koText keeps what the widget shows and takes that as the Korean source; an empty one
    // is written like any other. Placeholders are left alone, as koText is the main caption.
    if (!koText.isNull())
        for (const TextHandler& h : handlers)
            if (h.kind != TextKind::Placeholder)
                writeSafely(h, koText);
    // Recorded before the translation is written below, or the translated text would be read back
    // as the source.
    for (const TextHandler& h : handlers) {
        const QString current = h.read();
        ORIGINAL_TEXTS.record(widget, h.kind, h.kind == TextKind::Placeholder ? PH_MARKER + current : current);
    }
    const LangMap& map = load_lang_map(CURRENT_LANG);
    for (const TextHandler& h : handlers)
        if (const RegistryEntry* e = ORIGINAL_TEXTS.find(widget, h.kind))
            writeSafely(h, translated(map, e->korean));
}

namespace {

// One composed name per widget; it leaves with the widget, so the open
// buttons that come and go with the rows in view never pile up here.
QHash<QObject*, std::function<QString()>>& composedNames()
{
    static QHash<QObject*, std::function<QString()>> names;
    return names;
}

QHash<QObject*, std::function<void()>>& relabellers()
{
    static QHash<QObject*, std::function<void()>> relabel;
    return relabel;
}

} // namespace

// Works before or after the menu is registered. Before, only the letter is stored, and the write
// in i18n_register adds the mark; after, the title is written again here.
void i18nMnemonic(QMenu* menu, QChar letter)
{
    menu->setProperty(kMnemonic, letter);
    const RegistryEntry* e = ORIGINAL_TEXTS.find(menu, TextKind::Title);
    if (!e)
        return;
    const QString korean = e->korean;
    for (const TextHandler& h : _get_text_handlers(menu))
        if (h.kind == TextKind::Title)
            writeSafely(h, translated(load_lang_map(CURRENT_LANG), korean)); // shown again with the key
}

void i18nRegisterName(QWidget* widget, const QString& koText)
{
    i18nComposeName(widget, [koText] { return i18n_t(koText); });
}

// The name is set at once and again at each language switch, so compose must look up its texts
// when called, not capture translated ones.
void i18nComposeName(QWidget* widget, std::function<QString()> compose)
{
    widget->setAccessibleName(compose());
    // Connected once per widget: a second call only replaces the function.
    if (!composedNames().contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { composedNames().remove(widget); });
    composedNames().insert(widget, std::move(compose));
}

// Unlike a composed name, relabel is not run here, so the caller sets the first labels itself. A
// later call for the same owner replaces the earlier function.
void i18nRelabel(QObject* owner, std::function<void()> relabel)
{
    if (!relabellers().contains(owner))
        QObject::connect(owner, &QObject::destroyed, [owner] { relabellers().remove(owner); });
    relabellers().insert(owner, std::move(relabel));
}

void _apply_language_to_ui(const QString& target, const std::function<void(const QString&)>& tableHeaderApplier)
{
    const bool cursor = QApplication::instance() != nullptr;
    if (cursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors stack, so the one set above must be taken off on every way out, also when a
    // callback below throws.
    struct Restore {
        bool active;
        ~Restore()
        {
            if (active)
                QApplication::restoreOverrideCursor();
        }
    } restore { cursor };

    const LangMap& map = load_lang_map(target);
    for (const RegistryEntry& e : ORIGINAL_TEXTS.entries()) {
        if (!e.widget)
            continue;
        // An entry stands for one kind of text; a line edit has separate ones for its text and its
        // placeholder.
        for (const TextHandler& h : _get_text_handlers(e.widget))
            if (h.kind == e.kind)
                writeSafely(h, translated(map, e.korean));
    }
    // This walks the live map, so a compose function must not add or remove names. The cast holds
    // because i18nComposeName, the one place that inserts, takes a QWidget.
    for (auto it = composedNames().cbegin(); it != composedNames().cend(); ++it)
        static_cast<QWidget*>(it.key())->setAccessibleName(it.value()());
    // By owner, looked up each time: a relabel may end another owner.
    const QList<QObject*> owners = relabellers().keys();
    for (QObject* owner : owners) {
        const auto it = relabellers().constFind(owner);
        if (it != relabellers().cend()) {
            // Copied first, so that a callback which replaces its own entry or ends its owner does
            // not destroy the function while it runs.
            const std::function<void()> relabel = *it;
            relabel();
        }
    }
    if (tableHeaderApplier)
        tableHeaderApplier(target);
}

} // namespace tolvane::i18n
