#include "core/files/recovery.h"

#include "core/files/crypto.h"
#include "core/files/json_reader.h"
#include "core/files/json_writer.h"
#include "core/files/regular_file.h"
#include "core/shell/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane::recovery {

namespace {

const QByteArray kMagic = QByteArrayLiteral("TOLVANE RECOVERY COPY 1");
const QByteArray kBehindMember = QByteArrayLiteral("{\"behind\":");
// Where the digit of "behind" sits in a copy.
const qint64 kBehindOffset = kMagic.size() + 1 + kBehindMember.size();
const QString kCopySuffix = QStringLiteral(".recovery");
const QString kLockSuffix = QStringLiteral(".lock");
const QString kDamagedSuffix = QStringLiteral(".damaged");
// Wide enough for any file size, so that the header's length is known before the payload is.
constexpr int kSizeWidth = 20;

// The header line without its last two members, the payload's size and
// checksum, which begin at tailOffset.
struct HeaderLine {
    QByteArray bytes;
    qint64 tailOffset = 0;
};

HeaderLine headerLine(const Header& header)
{
    json::Object h;
    h.emplace_back(QStringLiteral("encrypted"), header.encrypted);
    h.emplace_back(QStringLiteral("original"), header.original ? json::Value(*header.original) : json::Value());
    if (header.originalDropsMembers)
        h.emplace_back(QStringLiteral("originalDropsMembers"), true);
    if (!header.originalIdentity.isNull())
        h.emplace_back(QStringLiteral("originalIdentity"), header.originalIdentity.toText());
    h.emplace_back(QStringLiteral("saved"), header.saved.toUTC().toString(Qt::ISODateWithMs));
    json::Writer out(true);
    out.value(json::Value(std::move(h)), 0);
    // "behind" comes first, at a fixed place, so that it can be set in place.
    QByteArray rest = out.take().mid(1);
    rest.chop(1); // the closing brace comes after the size and checksum
    HeaderLine line;
    line.bytes = kMagic + '\n' + kBehindMember + (header.behind ? '1' : '0') + ',' + rest + ',';
    line.tailOffset = line.bytes.size();
    return line;
}

// The end of the header line: the size blank-padded to a fixed width (blanks
// between tokens are JSON), the checksum, the line break.
QByteArray sizeAndChecksum(qint64 size, const QByteArray& digest)
{
    return QByteArrayLiteral("\"size\":") + QByteArray::number(size).rightJustified(kSizeWidth, ' ')
        + QByteArrayLiteral(",\"xxh3\":\"") + digest.toHex() + QByteArrayLiteral("\"}\n");
}

QString copyPath(const QString& folder, const QString& token)
{
    return QDir(folder).filePath(token + kCopySuffix);
}

QString lockPath(const QString& folder, const QString& token)
{
    return QDir(folder).filePath(token + kLockSuffix);
}

#ifdef Q_OS_UNIX
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Every folder made on the way is the user's alone, whatever the umask.
void makeFolders(const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray p = native(path);
        struct stat st;
        if (::lstat(p.constData(), &st) == 0)
            continue;
        if (errno != ENOENT || (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
            || ::chmod(p.constData(), 0700) != 0)
            throw WriteError(QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    }
}
#endif

// Copies hold document text: the folder must be a real folder of the user's
// own that nobody else can enter. A looser mode is tightened; a link, or a
// folder of another user, is refused.
void prepareFolder(const QString& folder, bool create)
{
#ifdef Q_OS_UNIX
    if (create)
        makeFolders(folder);
    struct stat st;
    const QByteArray p = native(folder);
    if (::lstat(p.constData(), &st) != 0)
        throw FileAccessError(QStringLiteral("%1: %2").arg(folder, errnoText(errno)));
    if (S_ISLNK(st.st_mode))
        throw FileAccessError(QStringLiteral("%1 is a symbolic link, not a folder").arg(folder));
    if (!S_ISDIR(st.st_mode))
        throw FileAccessError(QStringLiteral("%1 is not a folder").arg(folder));
    if (st.st_uid != ::geteuid())
        throw FileAccessError(QStringLiteral("%1 belongs to another user").arg(folder));
    if ((st.st_mode & 07777) != 0700 && ::chmod(p.constData(), 0700) != 0)
        throw FileAccessError(QStringLiteral("%1: %2").arg(folder, errnoText(errno)));
#else
    if (QFileInfo(folder).isDir())
        return;
    if (!create)
        throw FileAccessError(QStringLiteral("%1 is not a folder").arg(folder));
    if (!QDir().mkpath(folder))
        throw WriteError(QStringLiteral("Cannot create the folder %1").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

// The rename of a replaced copy reaches the disk with the folder's entry.
void syncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

#ifdef Q_OS_UNIX
bool writeAll(int fd, const char* data, qint64 size, qint64 at = -1)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = at < 0 ? ::write(fd, data + done, size_t(size - done))
                                 : ::pwrite(fd, data + done, size_t(size - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A temporary file made exclusively and never through a link, synced, then
// renamed over the copy: a link planted at the copy's name is replaced, never
// followed. The header goes first with room for the payload's size and
// checksum, which are written in place once the payload is.
void writeWhole(const QString& path, const Header& header, const std::function<bool(const Sink&)>& payload)
{
    const QString temp
        = path + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QByteArray t = native(temp);
    const int fd = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw WriteError(QStringLiteral("%1: %2").arg(temp, errnoText(errno)));
    const HeaderLine line = headerLine(header);
    files::ContentHasher sum;
    int code = 0;
    const Sink sink = [&](const char* data, qsizetype n) {
        if (!writeAll(fd, data, n)) {
            code = errno;
            return false;
        }
        sum.add(data, n);
        return true;
    };
    bool ok = false;
    try {
        const QByteArray start = line.bytes + sizeAndChecksum(0, QByteArray(16, '\0'));
        ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, start.constData(), start.size());
        if (!ok)
            code = errno;
        ok = ok && payload(sink);
    } catch (...) {
        ::close(fd);
        ::unlink(t.constData());
        throw;
    }
    if (ok) {
        const QByteArray tail = sizeAndChecksum(sum.size(), sum.digest());
        ok = writeAll(fd, tail.constData(), tail.size(), line.tailOffset) && ::fsync(fd) == 0;
        if (!ok)
            code = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(t.constData(), native(path).constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(t.constData());
        throw WriteError(
            QStringLiteral("%1: %2").arg(path, code ? errnoText(code) : QStringLiteral("the copy could not be made")));
    }
}

// The header's first member, written by encode() as a digit; a later write
// that failed turns it into 1 in place, which needs no space on a full disk.
bool markBehind(const QString& path, qint64 offset)
{
    const int fd = ::open(native(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    char current = 0;
    bool ok = ::pread(fd, &current, 1, offset) == 1 && (current == '0' || current == '1');
    if (ok && current == '0')
        ok = ::pwrite(fd, "1", 1, offset) == 1 && ::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

#else
void writeWhole(const QString& path, const Header& header, const std::function<bool(const Sink&)>& payload)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw WriteError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const HeaderLine line = headerLine(header);
    files::ContentHasher sum;
    const Sink sink = [&](const char* data, qsizetype n) {
        if (file.write(data, n) != n)
            return false;
        sum.add(data, n);
        return true;
    };
    const QByteArray start = line.bytes + sizeAndChecksum(0, QByteArray(16, '\0'));
    bool ok = file.write(start) == start.size() && payload(sink);
    if (ok) {
        const QByteArray tail = sizeAndChecksum(sum.size(), sum.digest());
        ok = file.seek(line.tailOffset) && file.write(tail) == tail.size() && file.flush() && file.commit();
    }
    if (!ok) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw WriteError(QStringLiteral("%1: %2").arg(path, reason));
    }
}

bool markBehind(const QString& path, qint64 offset)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write("1", 1) == 1 && f.flush();
}

#endif

} // namespace

// The owner's lock: held for as long as the owner runs, and released by the
// system when the process ends in any way, so a lock that can be taken marks
// a copy whose owner is gone. The file is the user's alone and never a link.
class OwnerLock {
public:
    // The lock, or none while a live owner holds it; throws FileAccessError
    // when it cannot be had at all.
    static std::unique_ptr<OwnerLock> take(const QString& path);
    ~OwnerLock();
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

private:
    explicit OwnerLock(const QString& path)
        : m_path(path)
    {
    }
    QString m_path;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_lock;
#endif
};

#ifdef Q_OS_UNIX
std::unique_ptr<OwnerLock> OwnerLock::take(const QString& path)
{
    const QByteArray p = native(path);
    auto fail = [&](int code) { return FileAccessError(QStringLiteral("%1: %2").arg(path, errnoText(code))); };
    // A file removed by its releasing owner between open and flock is not
    // the lock any more: try the one now at the path.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw fail(errno);
        struct stat held;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
            ::close(fd);
            throw FileAccessError(QStringLiteral("%1 is not a lock file of this user").arg(path));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK)
                return nullptr;
            throw fail(code);
        }
        struct stat now;
        if (::lstat(p.constData(), &now) == 0 && now.st_ino == held.st_ino && now.st_dev == held.st_dev) {
            ::fchmod(fd, 0600); // a lock file of an earlier version may be looser
            std::unique_ptr<OwnerLock> lock(new OwnerLock(path));
            lock->m_fd = fd;
            return lock;
        }
        ::close(fd);
    }
    return nullptr;
}

OwnerLock::~OwnerLock()
{
    ::unlink(native(m_path).constData()); // still held: nobody takes it in between
    ::close(m_fd);
}
#else
std::unique_ptr<OwnerLock> OwnerLock::take(const QString& path)
{
    auto file = std::make_unique<QLockFile>(path);
    file->setStaleLockTime(0); // stale only when its owner no longer runs
    if (!file->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        if (file->error() != QLockFile::LockFailedError)
            throw FileAccessError(QStringLiteral("Cannot lock %1").arg(path));
        if (file->getLockInfo(&pid, &host, &app) || !file->removeStaleLockFile() || !file->tryLock(0))
            return nullptr;
    }
    std::unique_ptr<OwnerLock> lock(new OwnerLock(path));
    lock->m_lock = std::move(file);
    return lock;
}

OwnerLock::~OwnerLock() = default; // QLockFile unlocks and deletes the file
#endif

namespace {

QString newToken()
{
    return QStringLiteral("%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

QString defaultFolder()
{
#ifdef Q_OS_WIN
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tolvane/recovery"));
#else
    // The XDG rule: a relative XDG_STATE_HOME is ignored.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base
        = QDir::isAbsolutePath(state) ? state : QDir(QDir::homePath()).filePath(QStringLiteral(".local/state"));
    return QDir(base).filePath(QStringLiteral("tolvane"));
#endif
}

void checkFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists() || info.isSymLink())
        prepareFolder(folder, false);
}

QByteArray encode(const Header& header, const QByteArray& payload)
{
    return headerLine(header).bytes + sizeAndChecksum(payload.size(), files::contentHash(payload)) + payload;
}

void writeCopy(const QString& path, const Header& header, const std::function<bool(const Sink&)>& payload)
{
    writeWhole(path, header, payload);
}

Copy decode(QByteArray bytes)
{
    auto fail
        = [](const QString& why) { return DamagedCopyError(QStringLiteral("Not a complete recovery copy: ") + why); };
    const int first = bytes.indexOf('\n');
    if (first < 0 || bytes.left(first) != kMagic)
        throw fail(QStringLiteral("the first line is not \"%1\"").arg(QString::fromLatin1(kMagic)));
    const int second = bytes.indexOf('\n', first + 1);
    if (second < 0)
        throw fail(QStringLiteral("the header line is not ended"));
    json::Value h;
    try {
        h = json::parseJson(bytes.mid(first + 1, second - first - 1));
    } catch (const TracedError& e) {
        throw fail(QStringLiteral("the header is not JSON (%1)").arg(e.message()));
    }
    if (!h.isObject())
        throw fail(QStringLiteral("the header is not a JSON object"));
    static const json::Value absent;
    const auto member = [&h](const char* key) -> const json::Value& {
        const json::Value* v = h.find(QLatin1String(key));
        return v ? *v : absent;
    };
    const json::Value& original = member("original");
    const QDateTime saved = QDateTime::fromString(member("saved").string(), Qt::ISODateWithMs);
    const json::Value& encrypted = member("encrypted");
    const json::Value& size = member("size");
    const json::Value& checksum = member("xxh3");
    const json::Value& sha = member("sha256"); // copies of earlier versions
    const json::Value* behind = h.find(QStringLiteral("behind")); // absent in copies of earlier versions
    if (!(!behind || behind->isNumber()) || !(original.isString() || original.isNull())
        || !h.find(QStringLiteral("original")) || !saved.isValid() || !encrypted.isBool() || !size.isNumber()
        || !(checksum.isString() || sha.isString()))
        throw fail(QStringLiteral("the header lacks a member or has one of the wrong type"));
    // The payload in place, when the bytes are this call's alone: a large copy is not copied again.
    bytes.remove(0, second + 1);
    const QByteArray& body = bytes;
    const double sizeValue = size.numberText().toDouble();
    if (sizeValue != double(body.size()))
        throw fail(QStringLiteral("%1 bytes of %2").arg(body.size()).arg(sizeValue, 0, 'f', 0));
    const bool intact = checksum.isString() ? files::contentHash(body).toHex() == checksum.string().toLatin1()
                                            : crypto::sha256(body).toHex() == sha.string().toLatin1();
    if (!intact)
        throw fail(QStringLiteral("the content does not match its checksum"));
    Copy copy;
    Header& header = copy.header;
    header.original = original.isString() ? std::optional<QString>(original.string()) : std::nullopt;
    header.saved = saved;
    header.encrypted = encrypted.boolValue();
    // Copies written before these members existed have neither.
    header.originalIdentity = files::FileIdentity::fromText(member("originalIdentity").string());
    header.originalDropsMembers = member("originalDropsMembers").boolValue();
    header.behind = behind && behind->numberText().toDouble() != 0;
    copy.payload = std::move(bytes);
    return copy;
}

// ---------------------------------------------------------------- orphans

Orphan::Orphan(const QString& folder, const QString& token, std::unique_ptr<OwnerLock> lock)
    : m_path(copyPath(folder, token))
    , m_lock(std::move(lock))
{
    // Read and checked once, here: the time to sort by comes from it, and
    // so does what is offered (a large copy is not read twice at start).
    try {
        m_copy = readCopy();
        m_when = m_copy->header.saved;
    } catch (const TracedError&) {
        m_damage = std::current_exception();
        m_when = QFileInfo(m_path).lastModified(); // offered as damaged
    }
}

Orphan::~Orphan() = default; // the lock's destructor releases it and deletes its file

Copy Orphan::readCopy() const
{
    // Only a regular file, never through a link: a FIFO in the folder would
    // hang every start, and a link could point anywhere.
    if (QFileInfo(m_path).isSymLink())
        throw DamagedCopyError(QStringLiteral("%1 is a symbolic link").arg(m_path));
    return decode(files::readRegularFile(m_path));
}

Copy Orphan::read() const
{
    if (m_damage)
        std::rethrow_exception(m_damage);
    return *m_copy;
}

bool Orphan::remove()
{
    return QFile::remove(m_path) || !QFileInfo::exists(m_path);
}

QString Orphan::setAside()
{
    QString target = m_path + kDamagedSuffix;
    // A dangling link counts as taken too: rename would replace it.
    auto taken = [](const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); };
    for (int n = 2; taken(target); ++n)
        target = m_path + QStringLiteral(".%1").arg(n) + kDamagedSuffix;
    return QFile::rename(m_path, target) ? target : QString();
}

std::vector<std::unique_ptr<Orphan>> claimOrphans(const QString& folder)
{
    std::vector<std::unique_ptr<Orphan>> out;
    try {
        prepareFolder(folder, false);
    } catch (const TracedError&) {
        return out; // missing, or others may have put things there: nothing is read
    }
    const QDir dir(folder);
    QStringList tokens;
    // Links are no copies of this program's: they are left alone.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        for (const QString& suffix : { kCopySuffix, kLockSuffix })
            if (name.endsWith(suffix) && name.size() > suffix.size())
                tokens << name.chopped(suffix.size());
    }
    tokens.removeDuplicates();

    for (const QString& token : tokens) {
        std::unique_ptr<OwnerLock> lock;
        try {
            lock = OwnerLock::take(lockPath(folder, token));
        } catch (const FileAccessError&) {
        }
        if (!lock)
            continue; // its owner runs, or the lock cannot be had
        // Temporary files of a write that was cut off.
        for (const QString& name :
            dir.entryList({ token + kCopySuffix + QStringLiteral(".*") }, QDir::Files | QDir::Hidden))
            if (!name.endsWith(kDamagedSuffix))
                QFile::remove(dir.filePath(name));
        const QFileInfo copy(copyPath(folder, token));
        if (copy.exists() && !copy.isSymLink())
            out.push_back(std::make_unique<Orphan>(folder, token, std::move(lock)));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->when() > b->when(); });
    return out;
}

// ---------------------------------------------------------------- writer

// One thread that runs the jobs in order. A write or a removal that has not
// started yet is replaced by the next one: only the latest state matters.
class Writer {
public:
    enum class Kind { Write, Remove, Task };
    struct Job {
        Kind kind = Kind::Task;
        Header header;
        std::function<QByteArray()> produce;
        std::function<bool(const Sink&)> stream;
        std::function<void()> task;
        // Write only: run on the writer thread once this write (or the later
        // one that replaced it before it began) is on disk.
        std::vector<std::function<void()>> afterWritten;
    };

    Writer(const QString& folder, std::function<void(const WriteOutcome&)> report)
        : m_folder(folder)
        , m_token(newToken())
        , m_report(std::move(report))
    {
    }

    ~Writer()
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    QString path() const { return copyPath(m_folder, m_token); }

    void post(Job job)
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (job.kind != Kind::Task) {
                // A newer state replaces a write not yet begun; what waited
                // for that write waits for this one, which holds more.
                for (Job& older : m_jobs)
                    if (older.kind == Kind::Write && job.kind == Kind::Write)
                        for (auto& after : older.afterWritten)
                            job.afterWritten.push_back(std::move(after));
                m_jobs.erase(
                    std::remove_if(m_jobs.begin(), m_jobs.end(), [](const Job& j) { return j.kind != Kind::Task; }),
                    m_jobs.end());
            }
            m_jobs.push_back(std::move(job));
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    // Waits until everything handed over is done; how the last write ended.
    WriteOutcome wait()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_idle.wait(hold, [this] { return m_jobs.empty() && !m_busy; });
        return m_last;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        for (;;) {
            m_wake.wait(hold, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                break; // stopping, and everything handed over is done
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            hold.unlock();
            execute(job);
            job = Job(); // secrets the job holds go before the next wait
            hold.lock();
            m_busy = false;
            m_idle.notify_all();
        }
        hold.unlock();
        m_lock.reset(); // unlocks: from now on the copy is an orphan for the next start
    }

    void execute(const Job& job)
    {
        switch (job.kind) {
        case Kind::Task:
            try {
                job.task();
            } catch (...) {
            }
            return;
        case Kind::Remove:
            QFile::remove(path());
            m_on_disk = false;
            return;
        case Kind::Write:
            QString error;
            bool failed = true;
            try {
                write(job);
                m_on_disk = true;
                failed = false;
            } catch (const TracedError& e) {
                error = e.message();
            } catch (const std::exception& e) {
                error = QString::fromLocal8Bit(e.what());
            } catch (...) {
            }
            if (!failed)
                for (const auto& after : job.afterWritten)
                    try {
                        after();
                    } catch (...) {
                    }
            if (failed && error.isEmpty())
                error = QStringLiteral("The copy could not be made");
            if (failed && m_on_disk)
                markBehind(path(), kBehindOffset); // the copy on disk now holds an older state
            WriteOutcome outcome;
            if (failed) {
                outcome.kind = WriteOutcome::Kind::Failed;
                outcome.reason = error;
            }
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_last = outcome;
            }
            m_report(outcome);
            return;
        }
    }

    // Throws why the copy could not be written.
    void write(const Job& job)
    {
        // Checked at every write: the folder may have been replaced meanwhile.
        prepareFolder(m_folder, true);
        // The lock comes first: a copy without a live lock counts as left behind.
        if (!m_lock) {
            m_lock = OwnerLock::take(lockPath(m_folder, m_token));
            if (!m_lock)
                throw WriteError(QStringLiteral("%1 is held by another process").arg(lockPath(m_folder, m_token)));
        }
        Header header = job.header;
        header.saved = QDateTime::currentDateTimeUtc();
        if (job.stream) {
            writeWhole(path(), header, job.stream);
        } else {
            const QByteArray payload = job.produce();
            writeWhole(path(), header, [&](const Sink& sink) { return sink(payload.constData(), payload.size()); });
        }
        syncFolder(m_folder);
    }

    const QString m_folder;
    const QString m_token;
    const std::function<void(const WriteOutcome&)> m_report;
    // Touched by the writer thread only.
    std::unique_ptr<OwnerLock> m_lock;
    bool m_on_disk = false; // a copy of this owner's is on disk

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    WriteOutcome m_last;
    std::thread m_thread;
};

// ---------------------------------------------------------------- scheduler

Scheduler::Scheduler(const QString& folder, std::function<Snapshot()> snapshot, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_snapshot(std::move(snapshot))
{
    m_writer = std::make_unique<Writer>(folder, [this](const WriteOutcome& outcome) {
        // From the writer thread to the GUI thread; dropped if this is gone.
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                if (on_written)
                    on_written(outcome);
            },
            Qt::QueuedConnection);
    });
    m_path = m_writer->path();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        try {
            writeNow();
        } catch (...) {
            // A failed snapshot leaves the copy as it was; the next change tries again.
        }
    });
}

Scheduler::~Scheduler()
{
    m_writer.reset(); // joins the thread before the QObject goes
}

void Scheduler::setTiming(int delay_ms, int min_interval_ms)
{
    m_delay_ms = delay_ms;
    m_min_interval_ms = min_interval_ms;
}

void Scheduler::markChanged()
{
    if (m_timer.isActive())
        return; // the write that is due will see this change too
    qint64 delay = m_delay_ms;
    if (m_since_write.isValid())
        delay = std::max<qint64>(delay, m_min_interval_ms - m_since_write.elapsed());
    m_timer.start(int(delay));
}

bool Scheduler::writeNow()
{
    m_timer.stop();
    Snapshot snap = m_snapshot();
    if (snap.keep) {
        m_since_write.start();
        m_writer->post({ Writer::Kind::Write, snap.header, std::move(snap.produce), std::move(snap.stream), {}, {} });
        m_has_copy = true;
        return true;
    }
    if (m_has_copy)
        m_writer->post({ Writer::Kind::Remove, {}, {}, {}, {}, {} });
    m_has_copy = false;
    return false;
}

void Scheduler::writeThen(std::function<void()> afterWritten)
{
    m_timer.stop();
    Snapshot snap = m_snapshot();
    if (!snap.keep) {
        // Nothing may be written (or needs to be): as after a flush that wrote nothing.
        if (m_has_copy)
            m_writer->post({ Writer::Kind::Remove, {}, {}, {}, {}, {} });
        m_has_copy = false;
        m_writer->post({ Writer::Kind::Task, {}, {}, {}, std::move(afterWritten), {} });
        return;
    }
    m_since_write.start();
    m_writer->post({ Writer::Kind::Write, snap.header, std::move(snap.produce), std::move(snap.stream), {},
        { std::move(afterWritten) } });
    m_has_copy = true;
}

bool Scheduler::flush()
{
    const bool writes = writeNow();
    return m_writer->wait().kind == WriteOutcome::Kind::Written || !writes;
}

void Scheduler::discard()
{
    m_timer.stop();
    if (m_has_copy)
        m_writer->post({ Writer::Kind::Remove, {}, {}, {}, {}, {} });
    m_has_copy = false;
}

void Scheduler::runInBackground(std::function<void()> task)
{
    m_writer->post({ Writer::Kind::Task, {}, {}, {}, std::move(task), {} });
}

void Scheduler::wait()
{
    m_writer->wait();
}

} // namespace tolvane::recovery
