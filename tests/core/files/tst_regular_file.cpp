// Files the user names are read only when they are regular files: a FIFO,
// a device, a socket or a folder is refused at once, with its own reason,
// and nothing waits on a FIFO (a test that hangs here has found the fault).
#include "core/files/file_errors.h"
#include "core/files/recovery.h"
#include "core/files/regular_file.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tolvane;

namespace {

enum class Outcome { Content, NotFound, Folder, NotRegular };

// Turns the result of the read into a word the data rows can compare. Handlers are tried from the
// top, so the specific reasons stand ahead of FileAccessError and TracedError. The last one keeps
// its message, so an unexpected error is named in the test's output. The content is assigned only
// when the read succeeds.
QString outcomeOf(const QString& path, QByteArray* content)
{
    try {
        *content = files::readRegularFile(path);
        return QStringLiteral("content");
    } catch (const FileNotFoundError&) {
        return QStringLiteral("not found");
    } catch (const IsFolderError&) {
        return QStringLiteral("folder");
    } catch (const NotRegularFileError&) {
        return QStringLiteral("not regular");
    } catch (const FileAccessError&) {
        return QStringLiteral("no access");
    } catch (const TracedError& e) {
        return QStringLiteral("other: ") + e.message();
    }
}

// The owner may read and write the FIFO, so a refusal cannot be put down to missing permission.
bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A bound Unix socket at path; the descriptor stays open for the test's run.
bool makeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The name needs room for its terminating zero, so a name as long as the array is already too
    // long: with the 108 bytes of Linux, 107 fit and 108 do not.
    if (fd < 0 || size_t(native.size()) >= sizeof(addr.sun_path))
        return false;
    memcpy(addr.sun_path, native.constData(), size_t(native.size()) + 1);
    // Binding is what creates the entry in the file system. No listen() follows, as the tests need
    // only a path of type socket.
    return ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

} // namespace

// All rows share one directory that is filled once and then only read, so their order does not
// matter.
class TestRegularFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString at(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Runs once, before the data functions and tests that name these files.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile f(at(QStringLiteral("plain.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[]");
        f.close();
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.json")));
        QVERIFY(makeFifo(at(QStringLiteral("fifo.json"))));
        QVERIFY(makeSocket(at(QStringLiteral("s.json"))));
        QVERIFY(QFile::link(at(QStringLiteral("plain.json")), at(QStringLiteral("to_plain.json"))));
        QVERIFY(QFile::link(at(QStringLiteral("fifo.json")), at(QStringLiteral("to_fifo.json"))));
        QVERIFY(QFile::link(at(QStringLiteral("folder.json")), at(QStringLiteral("to_folder.json"))));
        // The target gone.json is never created. A link can be made without its target, and the
        // "missing" row uses the same absent name directly.
        QVERIFY(QFile::link(at(QStringLiteral("gone.json")), at(QStringLiteral("dangling.json"))));
    }

    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("regular file") << at(QStringLiteral("plain.json")) << "content";
        QTest::newRow("link to a regular file") << at(QStringLiteral("to_plain.json")) << "content";
        QTest::newRow("missing") << at(QStringLiteral("gone.json")) << "not found";
        QTest::newRow("dangling link") << at(QStringLiteral("dangling.json")) << "not found";
        // Here the system reports that a path component is not a directory, a different error from
        // a missing file, yet the caller must see the same "not found".
        QTest::newRow("below a file") << at(QStringLiteral("plain.json/x.json")) << "not found";
        QTest::newRow("folder") << at(QStringLiteral("folder.json")) << "folder";
        QTest::newRow("link to a folder") << at(QStringLiteral("to_folder.json")) << "folder";
        QTest::newRow("FIFO without a writer") << at(QStringLiteral("fifo.json")) << "not regular";
        QTest::newRow("link to a FIFO") << at(QStringLiteral("to_fifo.json")) << "not regular";
        QTest::newRow("socket") << at(QStringLiteral("s.json")) << "not regular";
        // The two devices would fail differently if they were read: /dev/zero never reaches an
        // end, while /dev/null ends at once and would pass for an empty file.
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << "not regular";
        QTest::newRow("/dev/null") << QStringLiteral("/dev/null") << "not regular";
    }
    void onlyRegularFilesAreRead()
    {
        QFETCH(QString, path);
        QFETCH(QString, outcome);
        QByteArray content;
        QCOMPARE(outcomeOf(path, &content), outcome);
        if (outcome == QLatin1String("content"))
            QCOMPARE(content, QByteArray("[]"));
    }

    // A FIFO where an ended instance's copy was is reported as unreadable; the
    // start does not wait on it.
    void fifoAsRecoveryCopy_isUnreadable()
    {
        QTemporaryDir state;
        // The FIFO and the lock share this token, which pairs them as one instance's copy and
        // lock.
        const QString token = QStringLiteral("4242-deadbeef");
        QVERIFY(makeFifo(QDir(state.path()).filePath(token + QStringLiteral(".recovery"))));
        // The lock of an owner that has ended: taken by a child that exits
        // without releasing it.
        const pid_t child = fork();
        if (child == 0) {
            QLockFile lock(QDir(state.path()).filePath(token + QStringLiteral(".lock")));
            // _exit ends the child at once, so the destructor of QLockFile, which would remove the
            // lock file, never runs. The exit status tells the parent whether the lock was taken;
            // a timeout of 0 means a single attempt without waiting.
            _exit(lock.tryLock(0) ? 0 : 1);
        }
        int status = 0;
        // The child must be reaped before the orphans are claimed: until then it remains as a
        // zombie whose process id still exists, and the lock's owner could seem to be running.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        const auto orphans = recovery::claimOrphans(state.path());
        for (const auto& orphan : orphans) {
            try {
                // Opening a FIFO for reading normally blocks until a writer appears, and there is
                // none here, so the refusal has to come without such a wait.
                orphan->read();
                QFAIL("a FIFO was read as a copy");
            } catch (const NotRegularFileError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("Not a regular file")), qPrintable(e.message()));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regular_file.moc"
