#include "core/i18n/lang_maps.h"

#include "core/build_config.h"
#include "core/files/json_reader.h"
#include "core/files/regular_file.h"
#include "core/shell/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <utility>

namespace tolvane::i18n {

const QString PH_MARKER = QStringLiteral("<PH>");
QString CURRENT_LANG = QStringLiteral("ko");
QHash<QString, LangMap> LANG_MAPS;
TextRegistry ORIGINAL_TEXTS;
QString APP_ROOT;
QString BUNDLE_ROOT;

// ---------------------------------------------------------------- registry

void TextRegistry::record(QObject* widget, TextKind kind, const QString& korean)
{
    auto it = m_byWidget.find(widget);
    if (it == m_byWidget.end()) {
        it = m_byWidget.insert(widget, {});
        QObject::connect(widget, &QObject::destroyed, [this](QObject* gone) { forget(gone); });
    }
    for (quint64 id : *it) {
        RegistryEntry& e = m_entries[id];
        if (e.kind == kind) {
            e.korean = korean; // a second registration wins, in the first one's place
            return;
        }
    }
    const quint64 id = m_next++;
    m_entries.emplace(id, RegistryEntry { widget, kind, korean });
    it->append(id);
}

QVector<RegistryEntry> TextRegistry::entries() const
{
    QVector<RegistryEntry> out;
    out.reserve(int(m_entries.size()));
    for (const auto& [id, e] : m_entries)
        if (e.widget)
            out.append(e);
    return out;
}

const RegistryEntry* TextRegistry::find(QObject* widget, TextKind kind) const
{
    const auto it = m_byWidget.constFind(widget);
    if (it == m_byWidget.cend())
        return nullptr;
    for (quint64 id : *it) {
        const RegistryEntry& e = m_entries.at(id);
        if (e.kind == kind)
            return &e;
    }
    return nullptr;
}

void TextRegistry::forget(QObject* widget)
{
    const auto ids = m_byWidget.take(widget);
    for (quint64 id : ids)
        m_entries.erase(id);
}

void TextRegistry::clear()
{
    for (auto it = m_byWidget.begin(); it != m_byWidget.end(); ++it)
        QObject::disconnect(it.key(), &QObject::destroyed, nullptr, nullptr);
    m_entries.clear();
    m_byWidget.clear();
}

// ---------------------------------------------------------------- folders

void initRoots(const QString& applicationDir)
{
    APP_ROOT = QDir::cleanPath(applicationDir);
    // An installed program keeps its data in <prefix>/share/tolvane beside <prefix>/bin.
    BUNDLE_ROOT = QDir::cleanPath(applicationDir + QLatin1Char('/') + QStringLiteral(TOLVANE_RESOURCE_RELDIR));
}

void resetState()
{
    CURRENT_LANG = QStringLiteral("ko");
    LANG_MAPS.clear();
    ORIGINAL_TEXTS.clear();
}

QString _app_root()
{
    return APP_ROOT;
}
QString _bundle_root()
{
    return BUNDLE_ROOT;
}

QStringList candidateDirs()
{
    const QString lang = QStringLiteral("lang");
    return { QDir(APP_ROOT).filePath(lang), QDir(BUNDLE_ROOT).filePath(lang), QDir(QDir::currentPath()).filePath(lang),
        // The main code module is the executable itself here; its data lives in the resource folder.
        QDir(BUNDLE_ROOT).filePath(lang) };
}

QString _lang_path(const QString& fileName)
{
    for (const QString& dir : candidateDirs()) {
        const QFileInfo fi(QDir(dir).filePath(fileName));
        if (fi.exists() && fi.isFile())
            return fi.filePath();
    }
    return QString();
}

QString _lang_file(const QString& code)
{
    static const QHash<QString, QString> files { { QStringLiteral("en"), QStringLiteral("en.json") },
        { QStringLiteral("jp"), QStringLiteral("jp.json") },
        { QStringLiteral("custom"), QStringLiteral("custom.json") } };
    const auto it = files.constFind(code);
    return it == files.cend() ? QString() : _lang_path(*it);
}

// ---------------------------------------------------------------- maps

LangMap parseLangMap(const QByteArray& bytes)
{
    // The string members of a top-level object; anything deeper is passed
    // over, and a file that is not standard JSON (nested too deep included)
    // gives no texts at all.
    json::Value root;
    try {
        root = json::parseJson(bytes);
    } catch (const TracedError&) {
        return {};
    }
    LangMap map;
    for (const json::Member& m : std::as_const(root).object()) {
        map.remove(m.first); // the later of two equal keys wins, also over a string
        if (m.second.isString())
            map.insert(m.first, m.second.string());
    }
    return map;
}

const LangMap& load_lang_map(const QString& code)
{
    static const LangMap empty;
    if (code == QLatin1String("ko"))
        return empty;
    auto it = LANG_MAPS.find(code);
    if (it != LANG_MAPS.end())
        return *it;
    LangMap map;
    const QString path = _lang_file(code);
    if (!path.isEmpty()) {
        // A FIFO or a device in a language folder must not hang the switch.
        try {
            map = parseLangMap(files::readRegularFile(path));
        } catch (const TracedError&) {
            // Unreadable: every text stays Korean, as with a damaged file.
        }
    }
    return *LANG_MAPS.insert(code, map);
}

QString i18n_t(const QString& key)
{
    const LangMap& map = load_lang_map(CURRENT_LANG);
    const auto it = map.constFind(key);
    return it == map.cend() ? key : *it;
}

QString i18nFill(const QString& key, const std::vector<std::pair<QString, QString>>& values)
{
    QString text = i18n_t(key);
    for (const auto& [placeholder, value] : values)
        text.replace(placeholder, value);
    return text;
}

} // namespace tolvane::i18n
