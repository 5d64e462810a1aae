#pragma once
// Widgets get their captions through i18n_register, which remembers the Korean
// text and re-applies it at every language switch.
#include "core/i18n/lang_maps.h"

#include <QString>
#include <QVector>
#include <functional>

class QMenu;
class QObject;
class QWidget;

namespace tolvane::i18n {

void i18n_register(QObject* widget, const QString& koText = QString());

struct TextHandler {
    TextKind kind;
    std::function<QString()> read;
    std::function<void(const QString&)> write;
};
QVector<TextHandler> _get_text_handlers(QObject* widget);

// A registered menu's Alt key (a Latin letter): the menu shows it in every
// language, on the letter or after the text ("파일(F)"); the text kept and
// looked up stays the caption alone.
void i18nMnemonic(QMenu* menu, QChar letter);

// A control's accessible name for screen readers, where no caption or label
// gives one: the translation of `koText`, now and after every language switch.
void i18nRegisterName(QWidget* widget, const QString& koText);
// The same for a name made when shown ("열기: {link}" filled in).
void i18nComposeName(QWidget* widget, std::function<QString()> compose);

// A caption made when shown (a message with a file name filled in): relabel
// makes it again at every language switch, after the registered texts, until
// owner is destroyed. One for each owner; a later call replaces it. Qt's own
// LanguageChange comes only with a translator installed, so no widget waits
// for it.
void i18nRelabel(QObject* owner, std::function<void()> relabel);

void _apply_language_to_ui(const QString& target, const std::function<void(const QString&)>& tableHeaderApplier = {});

} // namespace tolvane::i18n

namespace tolvane {
using i18n::i18n_register;
using i18n::i18n_t;
using i18n::i18nComposeName;
using i18n::i18nFill;
using i18n::i18nMnemonic;
using i18n::i18nRegisterName;
using i18n::i18nRelabel;
} // namespace tolvane
