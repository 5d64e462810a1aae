/*
 * Keeps the window layout and recent paths as indented JSON, using Qt's own JSON classes. write()
 * saves what encode() builds; read() passes a file's bytes to decode(), which starts from a
 * default State and fills in only the fields that pass its checks. Reading problems therefore end
 * in defaults, while a failed write throws TracedError with the path and the reason.
 */
#include "core/shell/window_state.h"

#include "core/shell/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tolvane::window_state {

namespace {

// A state file is small; anything much larger is not one.
constexpr qint64 kMaxBytes = 1 << 20;
// Column widths and split sizes in pixels, within reason.
constexpr int kMaxPixels = 100000;

std::vector<int> sizes(const QJsonValue& v, int maxCount)
{
    std::vector<int> out;
    const QJsonArray a = v.toArray();
    // toArray() gives an empty array for a missing member or another type, so this one test covers
    // those cases as well.
    if (a.isEmpty() || a.size() > maxCount)
        return out;
    for (const QJsonValue& e : a) {
        const double d = e.toDouble(-1);
        // The range is tested before int(d), since converting a double that int cannot hold is
        // undefined. A value that is no number arrives as -1.
        if (!e.isDouble() || d < 0 || d > kMaxPixels || d != int(d))
            return {}; // all or nothing: half a layout is no layout
        out.push_back(int(d));
    }
    return out;
}

QJsonArray array(const std::vector<int>& v)
{
    QJsonArray a;
    for (int i : v)
        a.append(i);
    return a;
}

QString cleaned(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString file_in(const QString& folder)
{
    return folder + QStringLiteral("/window-state.json");
}

QByteArray encode(const State& state)
{
    // QJsonObject sorts its keys, so the order of the inserts does not show in the file.
    QJsonObject o;
    o.insert(QStringLiteral("version"), 1);
    if (!state.geometry.isEmpty())
        o.insert(QStringLiteral("geometry"), QString::fromLatin1(state.geometry.toBase64()));
    if (!state.columnWidths.empty())
        o.insert(QStringLiteral("columns"), array(state.columnWidths));
    if (!state.splitSizes.empty())
        o.insert(QStringLiteral("split"), array(state.splitSizes));
    o.insert(QStringLiteral("recent"), QJsonArray::fromStringList(state.recent));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

State decode(const QByteArray& bytes)
{
    State s;
    QJsonParseError error;
    const QJsonDocument d = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !d.isObject())
        return s;
    const QJsonObject o = d.object();
    const QJsonValue geometry = o.value(QStringLiteral("geometry"));
    if (geometry.isString())
        s.geometry = QByteArray::fromBase64(geometry.toString().toLatin1());
    s.columnWidths = sizes(o.value(QStringLiteral("columns")), 16);
    s.splitSizes = sizes(o.value(QStringLiteral("split")), 2);
    // A single number cannot divide two panes, so it counts as no split at all.
    if (s.splitSizes.size() != 2)
        s.splitSizes.clear();
    for (const QJsonValue& e : o.value(QStringLiteral("recent")).toArray()) {
        // Only absolute paths: a relative one would name another file from every working folder.
        if (e.isString() && !e.toString().isEmpty() && QDir::isAbsolutePath(e.toString())
            && s.recent.size() < kRecentLimit && !s.recent.contains(e.toString()))
            s.recent << e.toString();
    }
    return s;
}

State read(const QString& path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() > kMaxBytes || !f.open(QIODevice::ReadOnly))
        return State();
    // The limit is repeated here in case the file grew after its size was looked up.
    return decode(f.read(kMaxBytes));
}

void write(const QString& path, const State& state)
{
    QSaveFile f(path);
    const QByteArray bytes = encode(state);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        // Copied before cancelWriting(), so that the message tells of the step that failed.
        const QString reason = f.errorString();
        f.cancelWriting();
        throw TracedError(QStringLiteral("%1: %2").arg(path, reason));
    }
}

void add_recent(QStringList& recent, const QString& path)
{
    const QString p = cleaned(path);
    QStringList out { p };
    // A path that stood third moves to the front and the others keep their order; a new path added
    // to ten entries pushes the last one out. The caller's list is replaced only after the loop,
    // so path may refer to one of its elements.
    for (const QString& r : recent)
        if (cleaned(r) != p && out.size() < kRecentLimit)
            out << r;
    recent = out;
}

} // namespace tolvane::window_state
