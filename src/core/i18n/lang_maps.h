#pragma once
// Korean source texts double as the keys of the language maps: the maps, the
// language files they come from, and the registry of texts that widgets were
// given (i18n.h gives them). Message texts go through i18n_t when shown.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QObject;

namespace tolvane::i18n {

using LangMap = QHash<QString, QString>;

enum class TextKind { Text, Title, Placeholder };

struct RegistryEntry {
    QPointer<QObject> widget;
    TextKind kind;
    QString korean; // placeholders carry PH_MARKER in front
};

// Entries in the order of registration. An entry leaves with its widget, so
// the open buttons that every table rebuild destroys never pile up here.
class TextRegistry {
public:
    void record(QObject* widget, TextKind kind, const QString& korean);
    QVector<RegistryEntry> entries() const; // live entries, registration order
    const RegistryEntry* find(QObject* widget, TextKind kind) const;
    int size() const { return int(m_entries.size()); }
    void clear();

private:
    void forget(QObject* widget);
    std::map<quint64, RegistryEntry> m_entries;
    QHash<QObject*, QVector<quint64>> m_byWidget;
    quint64 m_next = 0;
};

extern const QString PH_MARKER; // "<PH>"

// Process-wide state, touched only on the GUI thread.
extern QString CURRENT_LANG;
extern QHash<QString, LangMap> LANG_MAPS;
extern TextRegistry ORIGINAL_TEXTS;
extern QString APP_ROOT;
extern QString BUNDLE_ROOT;

// Fixes APP_ROOT and BUNDLE_ROOT from the executable's folder.
void initRoots(const QString& applicationDir);
// Back to the start state: "ko", no cached maps, empty registry.
void resetState();

QString _app_root();
QString _bundle_root();
// The language file of a code, or empty when none of the candidates holds one.
QString _lang_file(const QString& code);
QString _lang_path(const QString& fileName);
// The four candidate folders, in search order.
QStringList candidateDirs();

// Reads a language file's bytes into a map; every flaw gives the empty map.
LangMap parseLangMap(const QByteArray& bytes);
const LangMap& load_lang_map(const QString& code);

QString i18n_t(const QString& key);
// A template looked up like i18n_t, then its placeholders ("{count}") filled.
QString i18nFill(const QString& key, const std::vector<std::pair<QString, QString>>& values);

} // namespace tolvane::i18n

namespace tolvane {
using i18n::i18n_t;
using i18n::i18nFill;
} // namespace tolvane
