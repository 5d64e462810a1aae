#include "core/files/project_file.h"

#include "core/document/issue_schema.h"
#include "core/files/conflict_copies.h"
#include "core/files/file_errors.h"
#include "core/files/json_reader.h"
#include "core/files/json_writer.h"
#include "core/shell/parallel.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
        where += QLatin1Char('.') + schema::key(schema::Field::Links) + QStringLiteral("[%1]").arg(link);
    return where;
}

void requireTextOrNull(const json::Value& record, schema::Field f, size_t issue, long link = -1)
{
    const json::Value* v = schema::member(record, f);
    if (v && !v->isString() && !v->isNull())
        fail(recordPath(issue, link) + QLatin1Char('.') + schema::key(f), QStringLiteral("text or null"), *v);
}

// Texts must be text or null; a flag may be any value (its truth counts).
void checkRange(const json::Array& issues, size_t from, size_t to)
{
    static const std::vector<schema::Field> issueTexts = schema::fieldsOfKind(schema::Level::Issue, schema::Kind::Text);
    static const std::vector<schema::Field> linkTexts = schema::fieldsOfKind(schema::Level::Link, schema::Kind::Text);
    for (size_t i = from; i < to; ++i) {
        const json::Value& issue = issues[i];
        if (!issue.isObject())
            fail(recordPath(i), QStringLiteral("an object"), issue);
        for (schema::Field f : issueTexts)
            requireTextOrNull(issue, f, i);
        const json::Value* linkArray = schema::member(issue, schema::Field::Links);
        if (!linkArray)
            continue;
        if (!linkArray->isArray())
            fail(recordPath(i) + QLatin1Char('.') + schema::key(schema::Field::Links), QStringLiteral("an array"),
                *linkArray);
        const json::Array& records = linkArray->array();
        for (size_t k = 0; k < records.size(); ++k) {
            if (!records[k].isObject())
                fail(recordPath(i, long(k)), QStringLiteral("an object"), records[k]);
            for (schema::Field f : linkTexts)
                requireTextOrNull(records[k], f, i, long(k));
        }
    }
}

// A large document is checked in slices by several threads: the check waits
// on memory (each issue is a few records the reader's threads just made) far
// more than it computes. Should a slice fail, the whole is checked again in
// order, so the failure reported is the first one, as from a single pass.
void checkIssues(const json::Array& issues)
{
    constexpr size_t kSlice = 8192;
    const size_t threads = parallelParts(issues.size(), kSlice);
    if (threads > 1) {
        try {
            parallelFor(threads,
                [&](size_t k) { checkRange(issues, issues.size() * k / threads, issues.size() * (k + 1) / threads); });
            return;
        } catch (...) {
        }
    }
    checkRange(issues, 0, issues.size());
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

} // namespace

Document checkStructure(const json::Value& root)
{
    json::Value copy = root;
    return checkStructure(std::move(copy));
}

Document checkStructure(json::Value&& root)
{
    json::Value* issues = issueArray(root);
    if (!issues)
        return Document();
    checkIssues(issues->array());
    return std::move(issues->array());
}

Document readProjectText(const QByteArray& fileBytes)
{
    return checkStructure(json::parseJson(fileBytes));
}

Document readProjectJson(const QString& jsonText)
{
    return checkStructure(json::parseJson(jsonText));
}

QByteArray write_json(const json::Value& value, JsonLayout layout)
{
    json::Writer out(layout == JsonLayout::Compact);
    out.value(value, 0);
    return out.take();
}

namespace {

void writeIssues(json::Writer& out, const Document& issues, const std::vector<json::Member>& extras = {})
{
    // Built by hand rather than through a json::Value so the document is not copied.
    out.text("{");
    out.lineBreak(1);
    out.text("\"issues\": ");
    if (issues.empty()) {
        out.text("[]");
    } else {
        out.text("[");
        for (size_t i = 0; i < issues.size(); ++i) {
            if (i)
                out.text(",");
            out.lineBreak(2);
            out.value(issues[i], 2);
        }
        out.lineBreak(1);
        out.text("]");
    }
    for (const json::Member& extra : extras) {
        out.text(",");
        out.lineBreak(1);
        // Names of this program's own, plain ASCII: nothing to escape.
        const QByteArray name = '"' + extra.first.toLatin1() + "\": ";
        out.raw(name.constData(), name.size());
        out.value(extra.second, 1);
    }
    out.lineBreak(0);
    out.text("}");
}

} // namespace

QByteArray writeProjectJson(const Document& issues, bool crlf)
{
    json::Writer out(false, crlf ? "\r\n" : "\n");
    writeIssues(out, issues);
    return out.take();
}

bool writeProjectJson(const std::function<bool(const char*, qsizetype)>& sink, const Document& issues, bool crlf,
    const std::vector<json::Member>& extras)
{
    json::Writer out(false, crlf ? "\r\n" : "\n");
    out.streamTo(sink);
    writeIssues(out, issues, extras);
    return out.finish();
}

void writeProjectJson(QIODevice* device, const Document& issues, bool crlf)
{
    qint64 written = 0;
    writeProjectJson(
        [&](const char* data, qsizetype n) {
            try {
                writeToDevice(device, QByteArray::fromRawData(data, int(n)));
            } catch (const WriteError& e) {
                throw WriteError(QStringLiteral("After %1 bytes: %2").arg(written).arg(e.message()));
            }
            written += n;
            return true;
        },
        issues, crlf);
}

void writeToDevice(QIODevice* device, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = device->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason = device->errorString();
            throw WriteError(QStringLiteral("Only %1 of %2 bytes could be written: %3")
                                 .arg(done)
                                 .arg(bytes.size())
                                 .arg(reason.isEmpty() ? QStringLiteral("write failed") : reason));
        }
        done += n;
    }
}

namespace {

// The writing step, its WriteError given the path in front.
void runWriter(const QString& path, const DeviceWriter& writer, QIODevice* device)
{
    try {
        writer(device);
    } catch (const WriteError& e) {
        throw WriteError(QStringLiteral("%1: %2").arg(path, e.message()));
    }
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    writeFileAtomically(path, [&bytes](QIODevice* device) { writeToDevice(device, bytes); });
}

void writeFileAtomically(const QString& path, const DeviceWriter& writer)
{
    writeFileAtomically(path, writer, BeforeReplace());
}

namespace {

#ifdef Q_OS_UNIX
// What stands at path itself (a link is not followed): nothing or a regular
// file may be replaced; anything else is refused, never written through.
// True when a regular file is there, its mode in *mode.
bool replaceableAt(const QByteArray& native, const QString& path, mode_t* mode)
{
    struct stat st { };
    if (::lstat(native.constData(), &st) != 0)
        return false; // nothing there (or not reachable: the write says why)
    if (S_ISLNK(st.st_mode))
        throw SymlinkError(QStringLiteral("Is a symbolic link; Save does not write through it: ") + path);
    if (S_ISDIR(st.st_mode))
        throw IsFolderError(QStringLiteral("Is a folder, not a file: ") + path);
    if (!S_ISREG(st.st_mode))
        throw NotRegularFileError(QStringLiteral("Not a regular file (device, pipe or socket): ") + path);
    if (mode)
        *mode = st.st_mode;
    return true;
}

// The temporary file beside the target, removed unless it became the target.
struct TempFile {
    QByteArray native;
    bool keep = false;
    ~TempFile()
    {
        if (!keep && !native.isEmpty())
            ::unlink(native.constData());
    }
};

// The folder of the file, locked against the other instances of this
// program for the last look and the rename: two of them never exchange
// files with each other half-way. Another program's rename is not held up
// (the lock is advisory); where the folder cannot be locked, nothing is.
class FolderLock {
public:
    explicit FolderLock(const QString& path)
    {
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        m_fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

#ifdef RENAME_EXCHANGE
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Another writer's version found at the temporary name after an exchange
// was undone: it is kept beside the file as a conflict copy, which the
// window offers to merge, instead of being removed with the temporary name.
void keepAsConflictCopy(TempFile& temp, const QString& path)
{
    for (int n = 0; n < 100; ++n) {
        const QByteArray copy = QFile::encodeName(ownConflictCopyPath(path, QDateTime::currentDateTime(), n));
        if (::renameat2(AT_FDCWD, temp.native.constData(), AT_FDCWD, copy.constData(), RENAME_NOREPLACE) == 0) {
            temp.keep = true;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    temp.keep = true; // left under its temporary name rather than lost
}

// Undoes an exchange whose displaced file was not the version meant: that
// one goes back to the path. A writer that renamed its own version to the
// path meanwhile (or moved the file aside) loses nothing to the undo.
void undoExchange(TempFile& temp, const QString& path, const QByteArray& native, const struct stat* own)
{
    if (::renameat2(AT_FDCWD, temp.native.constData(), AT_FDCWD, native.constData(), RENAME_EXCHANGE) == 0) {
        // The temporary name holds what stood at the path: this write's own
        // file, unless another writer's rename replaced it there meanwhile.
        struct stat now { };
        if (own && ::stat(temp.native.constData(), &now) == 0 && !sameFile(now, *own))
            keepAsConflictCopy(temp, path);
        return;
    }
    if (errno != ENOENT)
        return; // cannot happen short of a vanished folder: the displaced file stays under the temporary name
    // The path is empty (the file was moved aside, as a sync tool keeps a
    // conflict): the displaced version goes back unless another came.
    if (::renameat2(AT_FDCWD, temp.native.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE) == 0)
        temp.keep = true;
    else
        keepAsConflictCopy(temp, path);
}
#endif
#endif

} // namespace

void writeFileAtomically(const QString& path, const DeviceWriter& writer, const BeforeReplace& beforeReplace)
{
    writeFileAtomically(path, writer, beforeReplace, PutInPlace());
}

void writeFileAtomically(
    const QString& path, const DeviceWriter& writer, const BeforeReplace& beforeReplace, const PutInPlace& put)
{
#ifdef Q_OS_UNIX
    // Written by hand rather than through QSaveFile, which resolves a
    // symbolic link and would put the new file in place of the link's target
    // (a device node, or a file anywhere else), and which gives no moment
    // between the sync and the rename for a last look at the file.
    const QByteArray native = QFile::encodeName(path);
    mode_t mode = 0;
    const bool existing = replaceableAt(native, path, &mode);
    if (existing && ::access(native.constData(), W_OK) != 0)
        throw WriteError(QStringLiteral("%1: Existing file is not writable").arg(path));
    TempFile temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp.native = native + '.' + QByteArray::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 36);
        // 0666 under the umask, as any new file; the mode of the file it replaces below.
        fd = ::open(temp.native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) {
            const int err = errno;
            temp.native.clear();
            throw WriteError(QStringLiteral("%1: %2").arg(path, errnoText(err)));
        }
    }
    if (existing)
        (void)::fchmod(fd, mode & 07777);
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw WriteError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    }
    runWriter(path, writer, &file);
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // A short final write leaves Qt's reason as "Unknown error"; say what happened.
        throw WriteError(QStringLiteral("%1: Not every byte could be written: %2").arg(path, file.errorString()));
    }
    if (::fsync(file.handle()) != 0)
        throw WriteError(QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    file.close();
    const FolderLock lock(path);
    if (beforeReplace)
        beforeReplace();
    // Again, at the last moment: what stands there now is what the rename replaces.
    replaceableAt(native, path, nullptr);
#ifdef RENAME_EXCHANGE
    if (put.mode == PutInPlace::Mode::Absent) {
        if (::renameat2(AT_FDCWD, temp.native.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE) == 0) {
            temp.keep = true;
            return;
        }
        if (errno == EEXIST)
            throw FileChangedError(QStringLiteral("A file appeared meanwhile: ") + path);
        if (errno != EINVAL && errno != ENOSYS)
            throw WriteError(QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    } else if (put.mode == PutInPlace::Mode::Displaced && put.isExpected) {
        struct stat own { };
        const bool knowsOwn = ::stat(temp.native.constData(), &own) == 0;
        if (::renameat2(AT_FDCWD, temp.native.constData(), AT_FDCWD, native.constData(), RENAME_EXCHANGE) == 0) {
            // The temporary name now holds what stood at the path.
            if (put.isExpected(QFile::decodeName(temp.native)))
                return; // removed with the temporary name
            undoExchange(temp, path, native, knowsOwn ? &own : nullptr);
            throw FileChangedError(QStringLiteral("Changed on disk at the last moment: ") + path);
        }
        if (errno == ENOENT)
            throw FileChangedError(QStringLiteral("Removed meanwhile: ") + path);
        if (errno != EINVAL && errno != ENOSYS)
            throw WriteError(QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    }
#endif
    if (::rename(temp.native.constData(), native.constData()) != 0)
        throw WriteError(QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    temp.keep = true;
#else
    QSaveFile file(path);
    // Writing in place would destroy the old file if the write then failed.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw WriteError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    try {
        runWriter(path, writer, &file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // commit() would rename even when its own final flush fails (Qt 5.15),
    // putting a truncated file in place of the old one: flush and check here.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // A short final write leaves Qt's reason as "Unknown error"; say what happened.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw WriteError(QStringLiteral("%1: Not every byte could be written: %2").arg(path, reason));
    }
    if (beforeReplace) {
        try {
            beforeReplace();
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }
    // commit() syncs and renames; only then is the old file replaced.
    if (!file.commit())
        throw WriteError(QStringLiteral("%1: %2").arg(path, file.errorString()));
#endif
}

} // namespace tolvane::files
