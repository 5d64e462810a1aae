/*
 * Keeps at most one Qt translator installed for the toolkit's own texts, held in a function-local
 * static and swapped whenever a language code is applied.
 */
#include "gui/i18n/toolkit_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace tolvane::i18n {

namespace {

std::unique_ptr<QTranslator>& installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

QString toolkitCatalogue(const QString& code)
{
    if (code == QLatin1String("ko"))
        return QStringLiteral("qtbase_ko");
    if (code == QLatin1String("jp"))
        return QStringLiteral("qtbase_ja");
    return QString();
}

QString toolkitCatalogueFolder()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

bool applyToolkitLanguage(const QString& code)
{
    std::unique_ptr<QTranslator>& current = installed();
    // The old translator goes before the new one is loaded, so a failed load leaves no previous
    // language in force.
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    const QString catalogue = toolkitCatalogue(code);
    // No catalogue counts as success: from "ko" to "en", removing the old translator is the whole
    // change.
    if (catalogue.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(catalogue, toolkitCatalogueFolder()))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // Qt keeps only the pointer, so the static must own the translator while it is installed.
    current = std::move(translator);
    return true;
}

} // namespace tolvane::i18n
