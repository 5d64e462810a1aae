#pragma once
// The toolkit's own texts (standard buttons, "Show Details...", the file
// dialogs and their questions) follow the interface language through Qt's
// catalogues.
#include <QString>

namespace tolvane::i18n {

// The catalogue that gives the toolkit's texts for a language code:
// "qtbase_ko" and "qtbase_ja"; none for English and a custom language, which
// keep the toolkit's own English. qtbase itself, not qt_<lang>: that one only
// points at other catalogues and fails to load when one of them is missing.
QString toolkitCatalogue(const QString& code);

// The folder of the toolkit's catalogues, that of the Qt the program runs on
// (Debian: /usr/share/qt6/translations, or qt5 under Qt 5).
QString toolkitCatalogueFolder();

// Puts the catalogue of `code` in force in place of the previous one; false
// when the language has one and it could not be loaded (the toolkit's texts
// stay English then).
bool applyToolkitLanguage(const QString& code);

} // namespace tolvane::i18n
