#include "core/files/conflict_copies.h"

#include "core/files/merge.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <unordered_map>

namespace tolvane::files {

namespace {

// How each tool names the losing version of NAME.EXT. {stem} is NAME and
// {ext} is ".EXT" (empty for a name without one), both matched literally.
// Named groups: d (date), t (time, absent where the tool writes none), dev
// (the device or user, absent where it names none).
struct Pattern {
    const char* tool;
    const char* regex;
    const char* dateFormat;
    const char* timeFormat;
};

const Pattern kPatterns[] = {
    // NAME.sync-conflict-20261231-231502-IFDDC7W.EXT; before 0.14 without the device.
    { "Syncthing", R"(^{stem}\.sync-conflict-(?<d>\d{8})-(?<t>\d{6})(?:-(?<dev>[A-Za-z0-9]{7}))?{ext}$)", "yyyyMMdd",
        "HHmmss" },
    // NAME (conflicted copy 2026-12-31 231502).EXT, newer clients with the user before the date.
    { "Nextcloud / ownCloud",
        R"(^{stem} \(conflicted copy (?:(?<dev>[^()]+?) )?(?<d>\d{4}-\d{2}-\d{2}) (?<t>\d{6})\){ext}$)", "yyyy-MM-dd",
        "HHmmss" },
    // Older ownCloud clients: NAME_conflict-20261231-231502.EXT.
    { "ownCloud", R"(^{stem}_conflict-(?<d>\d{8})-(?<t>\d{6}){ext}$)", "yyyyMMdd", "HHmmss" },
    // NAME (Alice's conflicted copy 2026-12-31).EXT, a second one that day with " (1)".
    { "Dropbox", R"(^{stem} \((?:(?<dev>[^()]+?)['’]s )?conflicted copy (?<d>\d{4}-\d{2}-\d{2})(?: \(\d+\))?\){ext}$)",
        "yyyy-MM-dd", nullptr },
    // This program's own, for a version it found in the way of a Save:
    // NAME.tolvane-conflict-20261231-231502.EXT, a second one in that second with -1.
    { "Tolvane", R"(^{stem}\.tolvane-conflict-(?<d>\d{8})-(?<t>\d{6})(?:-\d+)?{ext}$)", "yyyyMMdd", "HHmmss" },
    // NAME (SFConflict alice@example.com 2026-12-31-23-15-02).EXT.
    { "Seafile", R"(^{stem} \(SFConflict (?<dev>[^()]+?) (?<d>\d{4}-\d{2}-\d{2})-(?<t>\d{2}-\d{2}-\d{2})\){ext}$)",
        "yyyy-MM-dd", "HH-mm-ss" },
};

void splitName(const QString& fileName, QString* stem, QString* ext)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) { // no extension, or a hidden file's leading dot
        *stem = fileName;
        ext->clear();
        return;
    }
    *stem = fileName.left(dot);
    *ext = fileName.mid(dot);
}

struct CompiledPattern {
    const Pattern* pattern;
    QRegularExpression regex;
};

// The table's expressions for one document name.
class Matcher {
public:
    explicit Matcher(const QString& document)
    {
        QString stem;
        QString ext;
        splitName(document, &stem, &ext);
        m_stem = stem;
        for (const Pattern& p : kPatterns) {
            QString re = QString::fromUtf8(p.regex);
            re.replace(QStringLiteral("{stem}"), QRegularExpression::escape(stem));
            re.replace(QStringLiteral("{ext}"), QRegularExpression::escape(ext));
            m_patterns.push_back({ &p, QRegularExpression(re, QRegularExpression::UseUnicodePropertiesOption) });
        }
    }

    std::optional<ConflictCopy> match(const QString& fileName) const
    {
        if (!fileName.startsWith(m_stem))
            return std::nullopt;
        for (const CompiledPattern& c : m_patterns) {
            const QRegularExpressionMatch m = c.regex.match(fileName);
            if (!m.hasMatch())
                continue;
            ConflictCopy copy;
            copy.tool = QString::fromLatin1(c.pattern->tool);
            copy.device = m.captured(QStringLiteral("dev"));
            const QDate date = QDate::fromString(m.captured(QStringLiteral("d")), QLatin1String(c.pattern->dateFormat));
            const QTime time = c.pattern->timeFormat
                ? QTime::fromString(m.captured(QStringLiteral("t")), QLatin1String(c.pattern->timeFormat))
                : QTime(0, 0);
            if (date.isValid() && time.isValid())
                copy.when = QDateTime(date, time, Qt::LocalTime);
            return copy;
        }
        return std::nullopt;
    }

private:
    QString m_stem;
    std::vector<CompiledPattern> m_patterns;
};

} // namespace

std::optional<ConflictCopy> parseConflictCopy(const QString& document, const QString& fileName)
{
    if (fileName == document)
        return std::nullopt;
    return Matcher(document).match(fileName);
}

QString ownConflictCopyPath(const QString& path, const QDateTime& when, int n)
{
    const QFileInfo file(path);
    QString stem;
    QString ext;
    splitName(file.fileName(), &stem, &ext);
    QString name = stem + QStringLiteral(".tolvane-conflict-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (n > 0)
        name += QLatin1Char('-') + QString::number(n);
    return file.dir().filePath(name + ext);
}

std::vector<ConflictCopy> findConflictCopies(const QString& path)
{
    std::vector<ConflictCopy> found;
    if (path.isEmpty())
        return found;
    const QFileInfo document(path);
    const Matcher matcher(document.fileName());
    const QFileInfoList entries = document.absoluteDir().entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == document.fileName() || entry.isSymLink() || !entry.isFile())
            continue;
        std::optional<ConflictCopy> copy = matcher.match(entry.fileName());
        if (!copy)
            continue;
        copy->path = entry.absoluteFilePath();
        if (!copy->when.isValid())
            copy->when = entry.lastModified();
        found.push_back(std::move(*copy));
    }
    std::stable_sort(
        found.begin(), found.end(), [](const ConflictCopy& a, const ConflictCopy& b) { return a.when < b.when; });
    return found;
}

std::vector<int> issuesOnlyIn(const Document& copy, const Document& document)
{
    std::unordered_multimap<quint64, int> held;
    held.reserve(document.size());
    for (int i = 0; i < int(document.size()); ++i)
        held.emplace(issueHash(document[size_t(i)]), i);
    std::vector<int> only;
    for (int i = 0; i < int(copy.size()); ++i) {
        const auto [first, last] = held.equal_range(issueHash(copy[size_t(i)]));
        const bool found
            = std::any_of(first, last, [&](const auto& h) { return document[size_t(h.second)] == copy[size_t(i)]; });
        if (!found)
            only.push_back(i);
    }
    return only;
}

Document mergeConflictCopy(const Document& base, const Document& document, const Document& copy)
{
    if (copy == document || copy == base)
        return document;
    // The issues both hold in the same order stand for the common ancestor:
    // from it, what only one side holds is an addition, so nothing is removed
    // and an issue changed on one side stays in both versions.
    const std::vector<std::pair<int, int>> common = commonIssues(document, copy);
    std::vector<bool> inCommon(copy.size(), false);
    Document ancestor;
    ancestor.reserve(common.size());
    for (const auto& [d, c] : common) {
        inCommon[size_t(c)] = true;
        ancestor.push_back(document[size_t(d)]);
    }
    // An issue the copy holds elsewhere than the document (moved) comes once,
    // where the document has it.
    std::unordered_multimap<quint64, int> held;
    held.reserve(document.size());
    for (int i = 0; i < int(document.size()); ++i)
        held.emplace(issueHash(document[size_t(i)]), i);
    Document theirs;
    theirs.reserve(copy.size());
    for (size_t i = 0; i < copy.size(); ++i) {
        if (!inCommon[i]) {
            const auto [first, last] = held.equal_range(issueHash(copy[i]));
            if (std::any_of(first, last, [&](const auto& h) { return document[size_t(h.second)] == copy[i]; }))
                continue;
        }
        theirs.push_back(copy[i]);
    }
    // The document as the side whose additions come first at a place.
    return mergeIssues(ancestor, theirs, document).issues;
}

// --- Watching the folder -------------------------------------------------------

ConflictCopyWatcher::ConflictCopyWatcher(QObject* parent)
    : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(300);
    m_poll.setInterval(5000);
    connect(&m_system, &QFileSystemWatcher::directoryChanged, this, [this] { m_debounce.start(); });
    connect(&m_debounce, &QTimer::timeout, this, &ConflictCopyWatcher::rescan);
    connect(&m_poll, &QTimer::timeout, this, &ConflictCopyWatcher::rescan);
}

void ConflictCopyWatcher::setTiming(int debounce_ms, int poll_ms)
{
    m_debounce.setInterval(debounce_ms);
    m_poll.setInterval(poll_ms);
    if (m_poll.isActive())
        m_poll.start();
}

void ConflictCopyWatcher::watch(const QString& path)
{
    if (!m_system.directories().isEmpty())
        m_system.removePaths(m_system.directories());
    m_path = path;
    m_poll.stop();
    m_debounce.stop();
    if (!path.isEmpty()) {
        m_system.addPath(QFileInfo(path).absolutePath());
        m_poll.start();
    }
    rescan();
}

void ConflictCopyWatcher::rescan()
{
    // A folder removed and made again is no longer watched by the system.
    const QString folder = m_path.isEmpty() ? QString() : QFileInfo(m_path).absolutePath();
    if (!folder.isEmpty() && m_system.directories().isEmpty() && QFileInfo(folder).isDir())
        m_system.addPath(folder);
    std::vector<ConflictCopy> now = findConflictCopies(m_path);
    const auto same = [](const ConflictCopy& a, const ConflictCopy& b) { return a.path == b.path; };
    if (now.size() == m_copies.size() && std::equal(now.begin(), now.end(), m_copies.begin(), same))
        return;
    m_copies = std::move(now);
    emit copiesChanged();
}

} // namespace tolvane::files
