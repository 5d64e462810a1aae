#include "core/files/recovery.h"

#include "core/files/regular_file.h"
#include "core/shell/failure.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tolvane::recovery {

namespace {

const QByteArray kMagic = QByteArrayLiteral("TOLVANE RECOVERY COPY 1");
const QString kCopySuffix = QStringLiteral(".recovery");
const QString kLockSuffix = QStringLiteral(".lock");
const QString kDamagedSuffix = QStringLiteral(".damaged");
// A lock file that names no owner is only taken for stale once it is this old:
// a live owner may be between creating it and writing its contents.
constexpr qint64 kUnreadableLockAgeMs = 10000;

QString copyPath(const QString& folder, const QString& token)
{
    return QDir(folder).filePath(token + kCopySuffix);
}

QString lockPath(const QString& folder, const QString& token)
{
    return QDir(folder).filePath(token + kLockSuffix);
}

// Copies hold document text: the folder is the user's alone.
bool makeFolder(const QString& folder, QString* error)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the folder %1").arg(folder);
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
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

bool writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    // commit() would rename even after a failed final flush (Qt 5.15).
    if (done < bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) { // fsync, then rename over the previous copy
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString newToken()
{
    return QStringLiteral("%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

QString default_folder()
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

QByteArray encode(const Header& header, const QByteArray& payload)
{
    QJsonObject h;
    h.insert(QStringLiteral("original"), header.original ? QJsonValue(*header.original) : QJsonValue());
    h.insert(QStringLiteral("saved"), header.saved.toUTC().toString(Qt::ISODateWithMs));
    h.insert(QStringLiteral("encrypted"), header.encrypted);
    if (!header.originalIdentity.isNull())
        h.insert(QStringLiteral("originalIdentity"), header.originalIdentity.toText());
    if (header.originalDropsMembers)
        h.insert(QStringLiteral("originalDropsMembers"), true);
    h.insert(QStringLiteral("size"), double(payload.size()));
    h.insert(QStringLiteral("sha256"),
        QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex()));
    return kMagic + '\n' + QJsonDocument(h).toJson(QJsonDocument::Compact) + '\n' + payload;
}

bool decode(const QByteArray& bytes, Header* header, QByteArray* payload, QString* error)
{
    auto fail = [error](const QString& why) {
        *error = QStringLiteral("Not a complete recovery copy: ") + why;
        return false;
    };
    const int first = bytes.indexOf('\n');
    if (first < 0 || bytes.left(first) != kMagic)
        return fail(QStringLiteral("the first line is not \"%1\"").arg(QString::fromLatin1(kMagic)));
    const int second = bytes.indexOf('\n', first + 1);
    if (second < 0)
        return fail(QStringLiteral("the header line is not ended"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(first + 1, second - first - 1), &parseError);
    if (!doc.isObject())
        return fail(QStringLiteral("the header is not a JSON object (%1)").arg(parseError.errorString()));
    const QJsonObject h = doc.object();
    const QJsonValue original = h.value(QStringLiteral("original"));
    const QDateTime saved = QDateTime::fromString(h.value(QStringLiteral("saved")).toString(), Qt::ISODateWithMs);
    const QJsonValue encrypted = h.value(QStringLiteral("encrypted"));
    const QJsonValue size = h.value(QStringLiteral("size"));
    const QJsonValue sha = h.value(QStringLiteral("sha256"));
    if (!(original.isString() || original.isNull()) || !saved.isValid() || !encrypted.isBool() || !size.isDouble()
        || !sha.isString())
        return fail(QStringLiteral("the header lacks a member or has one of the wrong type"));
    const QByteArray body = bytes.mid(second + 1);
    if (size.toDouble() != double(body.size()))
        return fail(QStringLiteral("%1 bytes of %2").arg(body.size()).arg(size.toDouble(), 0, 'f', 0));
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() != sha.toString().toLatin1())
        return fail(QStringLiteral("the content does not match its checksum"));
    header->original = original.isString() ? std::optional<QString>(original.toString()) : std::nullopt;
    header->saved = saved;
    header->encrypted = encrypted.toBool();
    // Copies written before these members existed have neither.
    header->originalIdentity = files::FileIdentity::fromText(h.value(QStringLiteral("originalIdentity")).toString());
    header->originalDropsMembers = h.value(QStringLiteral("originalDropsMembers")).toBool();
    *payload = body;
    return true;
}

// ---------------------------------------------------------------- orphans

Orphan::Orphan(const QString& folder, const QString& token, std::unique_ptr<QLockFile> lock)
    : m_path(copyPath(folder, token))
    , m_lock(std::move(lock))
{
    Header header;
    QByteArray payload;
    QString error;
    m_when = read(&header, &payload, &error) ? header.saved : QFileInfo(m_path).lastModified();
}

Orphan::~Orphan() = default; // QLockFile's destructor unlocks and deletes the lock file

bool Orphan::read(Header* header, QByteArray* payload, QString* error) const
{
    // Only a regular file: a FIFO in the folder would hang every start.
    QByteArray bytes;
    try {
        bytes = files::read_regular_file(m_path);
    } catch (const TracedError& e) {
        *error = e.message();
        return false;
    }
    return decode(bytes, header, payload, error);
}

bool Orphan::remove()
{
    return QFile::remove(m_path) || !QFileInfo::exists(m_path);
}

QString Orphan::set_aside()
{
    QString target = m_path + kDamagedSuffix;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".%1").arg(n) + kDamagedSuffix;
    return QFile::rename(m_path, target) ? target : QString();
}

std::vector<std::unique_ptr<Orphan>> claim_orphans(const QString& folder)
{
    const QDir dir(folder);
    QStringList tokens;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        for (const QString& suffix : { kCopySuffix, kLockSuffix })
            if (name.endsWith(suffix) && name.size() > suffix.size())
                tokens << name.chopped(suffix.size());
    }
    tokens.removeDuplicates();

    std::vector<std::unique_ptr<Orphan>> out;
    for (const QString& token : tokens) {
        auto lock = std::make_unique<QLockFile>(lockPath(folder, token));
        lock->setStaleLockTime(0); // stale only when its owner no longer runs
        if (!lock->tryLock(0)) {
            qint64 pid = 0;
            QString host, app;
            const QFileInfo info(lockPath(folder, token));
            if (lock->error() != QLockFile::LockFailedError || lock->getLockInfo(&pid, &host, &app)
                || info.lastModified().msecsTo(QDateTime::currentDateTime()) < kUnreadableLockAgeMs
                || !lock->removeStaleLockFile() || !lock->tryLock(0))
                continue; // its owner runs, or the lock cannot be had
        }
        // Temporary files of a write that was cut off.
        for (const QString& name :
            dir.entryList({ token + kCopySuffix + QStringLiteral(".*") }, QDir::Files | QDir::Hidden))
            if (!name.endsWith(kDamagedSuffix))
                QFile::remove(dir.filePath(name));
        if (QFileInfo::exists(copyPath(folder, token)))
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
        std::function<void()> task;
    };

    Writer(const QString& folder, std::function<void(const QString&)> report)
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
            if (job.kind != Kind::Task)
                m_jobs.erase(
                    std::remove_if(m_jobs.begin(), m_jobs.end(), [](const Job& j) { return j.kind != Kind::Task; }),
                    m_jobs.end());
            m_jobs.push_back(std::move(job));
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    // Waits until everything handed over is done; the last write's error, if any.
    QString wait()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_idle.wait(hold, [this] { return m_jobs.empty() && !m_busy; });
        return m_last_error;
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
            return;
        case Kind::Write:
            QString error;
            write(job, &error);
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_last_error = error;
            }
            m_report(error);
            return;
        }
    }

    bool write(const Job& job, QString* error)
    {
        // The lock comes first: a copy without a live lock counts as left behind.
        if (!m_lock) {
            if (!makeFolder(m_folder, error))
                return false;
            auto lock = std::make_unique<QLockFile>(lockPath(m_folder, m_token));
            lock->setStaleLockTime(0);
            if (!lock->tryLock(0)) {
                *error = QStringLiteral("Cannot lock %1").arg(lockPath(m_folder, m_token));
                return false;
            }
            m_lock = std::move(lock);
        }
        QByteArray payload;
        try {
            payload = job.produce();
        } catch (const std::exception& e) {
            *error = QString::fromLocal8Bit(e.what());
            return false;
        } catch (...) {
            *error = QStringLiteral("The copy could not be made");
            return false;
        }
        Header header = job.header;
        header.saved = QDateTime::currentDateTimeUtc();
        if (!writeWhole(path(), encode(header, payload), error))
            return false;
        syncFolder(m_folder);
        return true;
    }

    const QString m_folder;
    const QString m_token;
    const std::function<void(const QString&)> m_report;
    std::unique_ptr<QLockFile> m_lock; // touched by the writer thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    QString m_last_error;
    std::thread m_thread;
};

// ---------------------------------------------------------------- scheduler

Scheduler::Scheduler(const QString& folder, std::function<Snapshot()> snapshot, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_snapshot(std::move(snapshot))
{
    m_writer = std::make_unique<Writer>(folder, [this](const QString& error) {
        // From the writer thread to the GUI thread; dropped if this is gone.
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (on_written)
                    on_written(error);
            },
            Qt::QueuedConnection);
    });
    m_path = m_writer->path();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        try {
            write_now();
        } catch (...) {
            // A failed snapshot leaves the copy as it was; the next change tries again.
        }
    });
}

Scheduler::~Scheduler()
{
    m_writer.reset(); // joins the thread before the QObject goes
}

void Scheduler::set_timing(int delay_ms, int min_interval_ms)
{
    m_delay_ms = delay_ms;
    m_min_interval_ms = min_interval_ms;
}

void Scheduler::mark_changed()
{
    if (m_timer.isActive())
        return; // the write that is due will see this change too
    qint64 delay = m_delay_ms;
    if (m_since_write.isValid())
        delay = std::max<qint64>(delay, m_min_interval_ms - m_since_write.elapsed());
    m_timer.start(int(delay));
}

bool Scheduler::write_now()
{
    m_timer.stop();
    Snapshot snap = m_snapshot();
    if (snap.keep) {
        m_since_write.start();
        m_writer->post({ Writer::Kind::Write, snap.header, std::move(snap.produce), {} });
        m_has_copy = true;
        return true;
    }
    if (m_has_copy)
        m_writer->post({ Writer::Kind::Remove, {}, {}, {} });
    m_has_copy = false;
    return false;
}

bool Scheduler::flush()
{
    const bool writes = write_now();
    return m_writer->wait().isEmpty() || !writes;
}

void Scheduler::discard()
{
    m_timer.stop();
    if (m_has_copy)
        m_writer->post({ Writer::Kind::Remove, {}, {}, {} });
    m_has_copy = false;
}

void Scheduler::run_in_background(std::function<void()> task)
{
    m_writer->post({ Writer::Kind::Task, {}, {}, std::move(task) });
}

void Scheduler::wait()
{
    m_writer->wait();
}

} // namespace tolvane::recovery
