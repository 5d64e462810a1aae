#include "core/files/project_file.h"

#include "core/files/file_errors.h"
#include "core/files/json_reader.h"

#include <QIODevice>
#include <QSaveFile>

namespace tolvane::files {

namespace {

QString typeName(const json::Value& v)
{
    switch (v.type()) {
    case json::Value::Type::Null:
        return QStringLiteral("null");
    case json::Value::Type::Bool:
        return QStringLiteral("a boolean");
    case json::Value::Type::Number:
        return QStringLiteral("a number");
    case json::Value::Type::String:
        return QStringLiteral("text");
    case json::Value::Type::Array:
        return QStringLiteral("an array");
    case json::Value::Type::Object:
        return QStringLiteral("an object");
    }
    return QString();
}

[[noreturn]] void fail(const QString& where, const QString& expected, const json::Value& found)
{
    throw StructureError(QStringLiteral("%1 must be %2, but is %3").arg(where, expected, typeName(found)));
}

// The path of a record in the file, e.g. issues[3].links[0]; made only for a
// failure, so that checking a large document formats nothing.
QString recordPath(size_t issue, long link = -1)
{
    QString where = QStringLiteral("issues[%1]").arg(issue);
    if (link >= 0)
        where += QStringLiteral(".links[%1]").arg(link);
    return where;
}

void requireTextOrNull(const json::Value& record, const QString& key, size_t issue, long link = -1)
{
    const json::Value* v = record.find(key);
    if (v && !v->isString() && !v->isNull())
        fail(recordPath(issue, link) + QLatin1Char('.') + key, QStringLiteral("text or null"), *v);
}

void checkIssues(const json::Array& issues)
{
    static const QString name = QStringLiteral("name"), desc = QStringLiteral("desc"), links = QStringLiteral("links"),
                         link = QStringLiteral("link"), note = QStringLiteral("note");
    for (size_t i = 0; i < issues.size(); ++i) {
        const json::Value& issue = issues[i];
        if (!issue.isObject())
            fail(recordPath(i), QStringLiteral("an object"), issue);
        requireTextOrNull(issue, name, i);
        requireTextOrNull(issue, desc, i);
        const json::Value* linkArray = issue.find(links);
        if (!linkArray)
            continue;
        if (!linkArray->isArray())
            fail(recordPath(i) + QStringLiteral(".links"), QStringLiteral("an array"), *linkArray);
        const json::Array& records = linkArray->array();
        for (size_t k = 0; k < records.size(); ++k) {
            if (!records[k].isObject())
                fail(recordPath(i, long(k)), QStringLiteral("an object"), records[k]);
            requireTextOrNull(records[k], link, i, long(k));
            requireTextOrNull(records[k], note, i, long(k));
        }
    }
}

// Finds the issue array inside root; nullptr for an object without "issues".
json::Value* issueArray(json::Value& root)
{
    if (root.isArray())
        return &root;
    if (!root.isObject())
        fail(QStringLiteral("The top level"), QStringLiteral("an array or an object"), root);
    json::Value* issues = root.find(QStringLiteral("issues"));
    if (issues && !issues->isArray())
        fail(QStringLiteral("\"issues\""), QStringLiteral("an array"), *issues);
    return issues;
}

// A negative level writes the compact layout: no line breaks, no blanks.
void appendIndent(QByteArray& out, int level)
{
    if (level < 0)
        return;
    out += '\n';
    out.append(level * 2, ' ');
}

void appendString(QByteArray& out, const QString& s)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = s.toUtf8();
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (uchar(c) < 0x20) {
                out += "\\u00";
                out += hex[uchar(c) >> 4];
                out += hex[uchar(c) & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

int deeper(int level)
{
    return level < 0 ? level : level + 1;
}

void appendValue(QByteArray& out, const json::Value& v, int level)
{
    switch (v.type()) {
    case json::Value::Type::Null:
        out += "null";
        return;
    case json::Value::Type::Bool:
        out += v.boolValue() ? "true" : "false";
        return;
    case json::Value::Type::Number:
        out += v.numberText().toLatin1();
        return;
    case json::Value::Type::String:
        appendString(out, v.string());
        return;
    case json::Value::Type::Array: {
        const json::Array& a = v.array();
        if (a.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (size_t i = 0; i < a.size(); ++i) {
            if (i)
                out += ',';
            appendIndent(out, deeper(level));
            appendValue(out, a[i], deeper(level));
        }
        appendIndent(out, level);
        out += ']';
        return;
    }
    case json::Value::Type::Object: {
        const json::Object& o = v.object();
        if (o.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (size_t i = 0; i < o.size(); ++i) {
            if (i)
                out += ',';
            appendIndent(out, deeper(level));
            appendString(out, o[i].first);
            out += level < 0 ? ":" : ": ";
            appendValue(out, o[i].second, deeper(level));
        }
        appendIndent(out, level);
        out += '}';
        return;
    }
    }
}

} // namespace

Document check_structure(const json::Value& root)
{
    json::Value copy = root;
    return check_structure(std::move(copy));
}

Document check_structure(json::Value&& root)
{
    json::Value* issues = issueArray(root);
    if (!issues)
        return Document();
    checkIssues(issues->array());
    return std::move(issues->array());
}

Document read_project_text(const QByteArray& fileBytes)
{
    return check_structure(json::parse_json(fileBytes));
}

Document read_project_json(const QString& jsonText)
{
    return check_structure(json::parse_json(jsonText));
}

QByteArray write_json(const json::Value& value, JsonLayout layout)
{
    QByteArray out;
    appendValue(out, value, layout == JsonLayout::Compact ? -1 : 0);
    return out;
}

QByteArray write_project_json(const Document& issues)
{
    // Built by hand rather than through a json::Value so the document is not copied.
    QByteArray out("{\n  \"issues\": ");
    if (issues.empty()) {
        out += "[]";
    } else {
        out += '[';
        for (size_t i = 0; i < issues.size(); ++i) {
            if (i)
                out += ',';
            appendIndent(out, 2);
            appendValue(out, issues[i], 2);
        }
        out += "\n  ]";
    }
    out += "\n}";
    return out;
}

bool write_to_device(QIODevice* device, const QByteArray& bytes, QString* error)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = device->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (error) {
                const QString reason = device->errorString();
                *error = QStringLiteral("Only %1 of %2 bytes could be written: %3")
                             .arg(done)
                             .arg(bytes.size())
                             .arg(reason.isEmpty() ? QStringLiteral("write failed") : reason);
            }
            return false;
        }
        done += n;
    }
    return true;
}

void write_file_atomically(const QString& path, const QByteArray& bytes)
{
    write_file_atomically(
        path, [&bytes](QIODevice* device, QString* why) { return write_to_device(device, bytes, why); });
}

void write_file_atomically(const QString& path, const std::function<bool(QIODevice*, QString*)>& writer)
{
    QSaveFile file(path);
    // Writing in place would destroy the old file if the write then failed.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw WriteError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QString why;
    if (!writer(&file, &why)) {
        file.cancelWriting();
        throw WriteError(QStringLiteral("%1: %2").arg(path, why));
    }
    // commit() would rename even when its own final flush fails (Qt 5.15),
    // putting a truncated file in place of the old one: flush and check here.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // A short final write leaves Qt's reason as "Unknown error"; say what happened.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw WriteError(QStringLiteral("%1: Not every byte could be written: %2").arg(path, reason));
    }
    // commit() syncs and renames; only then is the old file replaced.
    if (!file.commit())
        throw WriteError(QStringLiteral("%1: %2").arg(path, file.errorString()));
}

} // namespace tolvane::files
