/*
 * Converts the remembered window layout and recent documents between a State and a JSON file.
 * write() runs encode() and replaces the file whole, while read() checks the file's kind and size
 * before handing its bytes to decode(). The geometry, columns and split are checked separately, so
 * a bad one leaves the others intact. addRecent() works only on the caller's list, and nothing is
 * kept between calls.
 */
#include "core/files/window_state.h"

#include "core/document/json_value.h"
#include "core/files/json_reader.h"
#include "core/files/json_writer.h"
#include "core/shell/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tolvane::window_state {

namespace {

// A state file is small; anything much larger is not one.
constexpr qint64 kMaxBytes = 1 << 20;
// Column widths and split sizes in pixels, within reason.
constexpr int kMaxPixels = 100000;

// Gives an empty list when v is null, no array, empty or longer than maxCount. [120, 80] gives
// {120, 80}; [120, 80.5] gives nothing, because 80.5 differs from int(80.5), which is 80.
std::vector<int> sizes(const json::Value* v, int maxCount)
{
    std::vector<int> out;
    if (!v || !v->isArray() || v->array().empty() || int(v->array().size()) > maxCount)
        return out;
    for (const json::Value& e : v->array()) {
        bool isNumber = false;
        const double d = e.numberText().toDouble(&isNumber);
        if (!e.isNumber() || !isNumber || d < 0 || d > kMaxPixels || d != int(d))
            return {}; // all or nothing: half a layout is no layout
        out.push_back(int(d));
    }
    return out;
}

json::Value array(const std::vector<int>& v)
{
    json::Array a;
    for (int i : v)
        a.push_back(json::Value::number(i));
    return json::Value(std::move(a));
}

QString cleaned(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString fileIn(const QString& folder)
{
    return folder + QStringLiteral("/window-state.json");
}

QByteArray encode(const State& state)
{
    json::Object o;
    o.emplace_back(QStringLiteral("version"), json::Value::number(1));
    // Geometry is binary, so it travels as Base64 text. An empty field is left out, and decode()
    // then keeps its default.
    if (!state.geometry.isEmpty())
        o.emplace_back(QStringLiteral("geometry"), QString::fromLatin1(state.geometry.toBase64()));
    if (!state.columnWidths.empty())
        o.emplace_back(QStringLiteral("columns"), array(state.columnWidths));
    if (!state.splitSizes.empty())
        o.emplace_back(QStringLiteral("split"), array(state.splitSizes));
    json::Array recent;
    for (const QString& path : state.recent)
        recent.emplace_back(path);
    o.emplace_back(QStringLiteral("recent"), json::Value(std::move(recent)));
    json::Writer out(false);
    out.value(json::Value(std::move(o)), 0);
    out.lineBreak(0);
    return out.take();
}

State decode(const QByteArray& bytes)
{
    State s;
    json::Value d;
    try {
        d = json::parseJson(bytes);
    } catch (...) {
        return s; // not JSON, not UTF-8, or nested beyond reason: only the remembering is lost
    }
    if (!d.isObject())
        return s;
    const json::Value* geometry = d.find(QStringLiteral("geometry"));
    if (geometry && geometry->isString())
        s.geometry = QByteArray::fromBase64(geometry->string().toLatin1());
    s.columnWidths = sizes(d.find(QStringLiteral("columns")), 16);
    s.splitSizes = sizes(d.find(QStringLiteral("split")), 2);
    if (s.splitSizes.size() != 2)
        s.splitSizes.clear();
    const json::Value* recent = d.find(QStringLiteral("recent"));
    for (const json::Value& e : recent ? recent->array() : json::Array()) {
        // Only absolute paths: a relative one would name another file from every working folder.
        const QString& path = e.string();
        // Duplicates are compared as exact strings here, without cleaned(), and the earliest
        // entries win once the list is full.
        if (e.isString() && !path.isEmpty() && QDir::isAbsolutePath(path) && s.recent.size() < kRecentLimit
            && !s.recent.contains(path))
            s.recent << path;
    }
    return s;
}

State read(const QString& path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() > kMaxBytes || !f.open(QIODevice::ReadOnly))
        return State();
    return decode(f.read(kMaxBytes));
}

void write(const QString& path, const State& state)
{
    QSaveFile f(path);
    const QByteArray bytes = encode(state);
    // A short write counts as a failure too. The old file stays in place until commit() succeeds.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        const QString reason = f.errorString();
        f.cancelWriting();
        throw TracedError(QStringLiteral("%1: %2").arg(path, reason));
    }
}

void addRecent(QStringList& recent, const QString& path)
{
    // p takes the first place, so at most nine older entries follow. They keep their own spelling,
    // as only the comparison uses cleaned().
    const QString p = cleaned(path);
    QStringList out { p };
    for (const QString& r : recent)
        if (cleaned(r) != p && out.size() < kRecentLimit)
            out << r;
    recent = out;
}

} // namespace tolvane::window_state
