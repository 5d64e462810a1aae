// Hostile files opened the ways a user opens a file: File > Open with its
// dialog, a drop onto the window, and the command line of the real program.
// Each ends in an error box that says why or in a painted window, soon and
// without a crash: markup that would load local paths or nest without
// bound, texts far longer than a cell shows, and paths that are no regular
// file (a FIFO, a device, a socket, a folder), and a file larger than the
// program can hold. The time each case took is
// printed; a case that hangs is ended by the watchdog with its name.
#include "app/main_window.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/file_bytes.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tolvane;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kStretch = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kStretch = 5;
#else
constexpr int kStretch = 1;
#endif
#else
constexpr int kStretch = 1;
#endif
// Far beyond the two seconds a case takes at most: only a hang gets here.
constexpr int kHangSeconds = 30 * kStretch;

// Ends the test process with the case's name when the case does not finish
// in time: a FIFO read or an endless layout never returns to the test.
class Watchdog {
public:
    explicit Watchdog(QByteArray what)
        : m_what(std::move(what))
        , m_thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(kHangSeconds), [this] { return m_finished; })) {
                std::fprintf(stderr, "FAIL: %s did not finish within %d s\n", m_what.constData(), kHangSeconds);
                std::fflush(stderr);
                std::_Exit(3);
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    QByteArray m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

using tolvane::test::writeFile;

QByteArray jsonString(const QString& s)
{
    QByteArray out = "\"";
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += '\\';
        out += QString(c).toUtf8();
    }
    return out + '"';
}

QByteArray project(const QString& name, const QString& desc, const QString& link = QString())
{
    QByteArray out = "[{\"name\":" + jsonString(name) + ",\"desc\":" + jsonString(desc);
    if (!link.isEmpty())
        out += ",\"links\":[{\"link\":" + jsonString(link) + ",\"note\":" + jsonString(link) + "}]";
    return out + "}]";
}

// A 200 MB description, written in pieces (40 MB under the sanitizers, whose
// memory overhead the other tests running beside share).
bool writeHugeDescription(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("[{\"name\":\"big\",\"desc\":\"");
    const QByteArray piece(1024 * 1024, 'x');
    for (int i = 0; i < (kStretch > 1 ? 40 : 200); ++i)
        if (f.write(piece) != piece.size())
            return false;
    f.write("\"}]");
    return true;
}

bool makeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (fd < 0 || size_t(native.size()) >= sizeof(addr.sun_path))
        return false;
    memcpy(addr.sun_path, native.constData(), size_t(native.size()) + 1);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

enum class Route { Dialog, Drop, CommandLine };

// The replies of the program's stdin driver until one starts with `prefix`.
QString askUntil(QProcess& p, const QByteArray& command, const QString& prefix, int seconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000 && p.state() == QProcess::Running) {
        p.write(command + '\n');
        p.waitForBytesWritten(1000);
        while (p.waitForReadyRead(300) || p.canReadLine()) {
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
        }
    }
    return QString();
}

} // namespace

class TestHostileOpen : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString at(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString fifo = at(QStringLiteral("image.fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString zeroImage = QStringLiteral("<img src=\"/dev/zero\">");
        QVERIFY(writeFile(at(QStringLiteral("img_dev_zero.json")), project(zeroImage, zeroImage, zeroImage)));
        const QString fifoImage = QStringLiteral("<img src=\"") + fifo + QStringLiteral("\">");
        QVERIFY(writeFile(at(QStringLiteral("img_fifo.json")), project(fifoImage, fifoImage, fifoImage)));
        QVERIFY(writeFile(at(QStringLiteral("nested_tables.json")),
            project(
                QStringLiteral("<table><tr><td>").repeated(20000), QStringLiteral("<table><tr><td>").repeated(20000))));
        QVERIFY(writeFile(at(QStringLiteral("long_word.json")),
            project(QStringLiteral("word"), QString(1000000, QLatin1Char('x')), QString(1000000, QLatin1Char('y')))));
        QVERIFY(writeFile(at(QStringLiteral("hangul_name.json")),
            project(QStringLiteral("가나다라마바사아자차카타파하").repeated(200000 / 14), QStringLiteral("설명"))));
        QVERIFY(writeHugeDescription(at(QStringLiteral("huge_desc.json"))));
        QVERIFY(::mkfifo(QFile::encodeName(at(QStringLiteral("fifo.json"))).constData(), 0600) == 0);
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.json")));
        QVERIFY(makeSocket(at(QStringLiteral("socket.json"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), at(QStringLiteral("zero.json"))));
        // Sparse: 2 GiB that take no disk, more than one byte array holds.
        QVERIFY(writeFile(at(QStringLiteral("sparse_2gib.json")), QByteArray()));
        QVERIFY(
            ::truncate(QFile::encodeName(at(QStringLiteral("sparse_2gib.json"))).constData(), qint64(1) << 31) == 0);
    }

    void hostileFile_errorBoxOrPaintedWindow_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("reason"); // empty: the document opens and paints

        const QString notRegular = QStringLiteral("일반 파일이 아닙니다");
        const struct {
            const char* file;
            QString reason;
            bool everyRoute;
        } files[] = {
            { "img_dev_zero.json", QString(), true }, { "img_fifo.json", QString(), true },
            { "nested_tables.json", QString(), true }, { "long_word.json", QString(), true },
            { "hangul_name.json", QString(), true }, { "huge_desc.json", QString(), false }, // 200 MB: once is enough
            { "fifo.json", notRegular, true }, { "zero.json", notRegular, true }, { "socket.json", notRegular, true },
            { "folder.json", QStringLiteral("폴더입니다"), false }, // a folder's drop is no file drop
            { "sparse_2gib.json", QStringLiteral("파일이 너무 커서 열 수 없습니다."), true }, // at once, unread
        };
        const struct {
            const char* name;
            Route route;
        } routes[]
            = { { "open dialog", Route::Dialog }, { "drop", Route::Drop }, { "command line", Route::CommandLine } };
        for (const auto& f : files)
            for (const auto& r : routes) {
                if (!f.everyRoute && r.route != Route::Dialog)
                    continue;
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(f.file), QLatin1String(r.name))))
                    << QString::fromLatin1(f.file) << int(r.route) << f.reason;
            }
        QTest::newRow("/dev/zero, open dialog") << QStringLiteral("/dev/zero") << int(Route::Dialog) << notRegular;
    }

    void hostileFile_errorBoxOrPaintedWindow()
    {
        QFETCH(QString, file);
        QFETCH(int, route);
        QFETCH(QString, reason);
        const QString path = QDir::isAbsolutePath(file) ? file : at(file);
        const Watchdog watchdog(QTest::currentDataTag());
        QElapsedTimer timer;
        timer.start();

        if (Route(route) == Route::CommandLine) {
            QTemporaryDir home;
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("TOLVANE_SELFTEST"), QStringLiteral("stdin-driver"));
            env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
            env.insert(QStringLiteral("TOLVANE_LOG_PATH"), home.filePath(QStringLiteral("err.log")));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(TOLVANE_SELFTEST_BINARY), { path });
            QVERIFY(p.waitForStarted());
            const QString expected = reason.isEmpty() ? QStringLiteral("state TOLVANE — ") + QFileInfo(path).fileName()
                                                      : QStringLiteral("box Open 실패|");
            const QString reply = askUntil(p, reason.isEmpty() ? "state" : "box", expected, kHangSeconds - 5);
            const qint64 ms = timer.elapsed();
            p.kill();
            p.waitForFinished();
            QVERIFY2(!reply.isEmpty(), "the program answered nothing like it");
            qInfo("%s: %lld ms, start of the program included", QTest::currentDataTag(), ms);
            return;
        }

        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        timer.restart();
        if (Route(route) == Route::Dialog) {
            prompter.fileAnswers.enqueue(path);
            ui.trigger("act_open");
        } else {
            QMimeData data;
            data.setUrls({ QUrl::fromLocalFile(path) });
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &drop);
            QTRY_VERIFY(!prompter.messages.isEmpty() || ui.table()->rowCount() > 0);
        }
        const QImage painted = w.grab().toImage(); // every cell in view laid out and painted
        const qint64 ms = timer.elapsed();
        qInfo("%s: %lld ms", QTest::currentDataTag(), ms);
        QVERIFY(!painted.isNull());

        if (reason.isEmpty()) {
            if (!prompter.messages.isEmpty())
                QFAIL(qPrintable(prompter.lastMessage().spec.informative));
            QCOMPARE(ui.table()->rowCount(), 1);
            QVERIFY(test::shownTitle(w).endsWith(QFileInfo(path).fileName()));
            QVERIFY(ui.table()->cellWidget(0, test::col::Name));
        } else {
            QCOMPARE(prompter.messages.size(), 1);
            const MessageSpec& box = prompter.lastMessage().spec;
            QCOMPARE(box.title, QStringLiteral("Open 실패"));
            QVERIFY2(box.informative.contains(reason), qPrintable(box.informative));
            QCOMPARE(ui.table()->rowCount(), 0);
        }
    }

    // A FIFO where an ended instance's recovery copy was: the program starts
    // and answers instead of waiting on it for good.
    void fifoAsRecoveryCopy_startGoesOn()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("state/tolvane"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString token = QStringLiteral("4242-deadbeef");
        QVERIFY(
            ::mkfifo(QFile::encodeName(QDir(folder).filePath(token + QStringLiteral(".recovery"))).constData(), 0600)
            == 0);
        // The lock of an owner that has ended: taken by a child that exits
        // without releasing it.
        const pid_t child = fork();
        if (child == 0) {
            QLockFile lock(QDir(folder).filePath(token + QStringLiteral(".lock")));
            _exit(lock.tryLock(0) ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        const Watchdog watchdog("a FIFO as recovery copy");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TOLVANE_SELFTEST"), QStringLiteral("stdin-driver"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("TOLVANE_LOG_PATH"), home.filePath(QStringLiteral("err.log")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TOLVANE_SELFTEST_BINARY), QStringList());
        QVERIFY(p.waitForStarted());
        // Any answer will do (no box, or one about the unreadable copy): the
        // program runs its event loop.
        const QString reply = askUntil(p, "box", QStringLiteral("box "), kHangSeconds - 5);
        p.kill();
        p.waitForFinished();
        QVERIFY2(!reply.isEmpty(), "the program did not answer");
    }
};

QTEST_MAIN(TestHostileOpen)
#include "tst_hostile_open.moc"
