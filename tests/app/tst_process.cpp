// The real program as a process: termination signals end it with status 0,
// also while a modal box runs its own loop; a failure before the event loop
// gives a non-zero status after it was logged; a start-up without a window
// system, or a failure that escapes everything, ends non-zero. The shipped
// program carries no test switches: those live in the test build of the same
// main (TOLVANE_SELFTEST_BINARY).
#include "core/files/recovery.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kXSetup = QStringLiteral("apt-get install -y xvfb x11-utils (scripts/dev.sh test installs them)");

bool endedWithSuccess(const QProcess& p)
{
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using tolvane::test::writeFile;

QByteArray project(const QString& name)
{
    return QStringLiteral("{\"issues\": [{\"name\": \"%1\", \"desc\": \"\", \"links\": []}]}").arg(name).toUtf8();
}

// A copy left by an ended run (no lock file), as the program writes them.
void leaveCopy(const QString& folder, const QString& token, const QString& original, const QByteArray& payload,
    const QDateTime& saved)
{
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    tolvane::recovery::Header h;
    h.original = original;
    h.saved = saved;
    QVERIFY(
        writeFile(QDir(folder).filePath(token + QStringLiteral(".recovery")), tolvane::recovery::encode(h, payload)));
}

// A pid that no process has: that of a process that has ended.
qint64 endedPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), QStringList());
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

// Starts Xvfb on a free display; its name, or empty. The server keeps what is
// set on its root window (Xft.dpi) when the client that set it leaves.
QString startXvfb(QProcess& server, const QString& screen = QStringLiteral("1280x900x24"))
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return QString();
    server.start(xvfb,
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen });
    if (!server.waitForStarted())
        return QString();
    while (!server.canReadLine() && server.waitForReadyRead(10000)) { }
    const QString number = QString::fromLatin1(server.readLine()).trimmed();
    return number.isEmpty() ? QString() : QLatin1Char(':') + number;
}

// Reads the program's standard output until a line starts with prefix; the rest of that line.
QString waitForLine(QProcess& p, QString* transcript, const QString& prefix, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    p.waitForStarted();
    for (;;) {
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine()).chopped(1);
            *transcript += line + QLatin1Char('\n');
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        if (clock.elapsed() > ms || p.state() != QProcess::Running)
            return QString();
        p.waitForReadyRead(200);
    }
}

} // namespace

class TestProcess : public QObject {
    Q_OBJECT

    QProcessEnvironment env(const QTemporaryDir& dir, const QString& selftest = QString())
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("TOLVANE_LOG_PATH"), dir.filePath(QStringLiteral("err.log")));
        // Each run its own state and temporary folders.
        e.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        e.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
        if (!selftest.isEmpty())
            e.insert(QStringLiteral("TOLVANE_SELFTEST"), selftest);
        return e;
    }
    // The shipped program, or the test build when a test switch is given.
    void start(QProcess& p, const QTemporaryDir& dir, const QString& selftest, const QStringList& args = {})
    {
        p.setProcessEnvironment(env(dir, selftest));
        p.start(selftest.isEmpty() ? QStringLiteral(TOLVANE_BINARY) : QStringLiteral(TOLVANE_SELFTEST_BINARY), args);
    }
    QString stateFolder(const QTemporaryDir& dir) const { return dir.filePath(QStringLiteral("state/tolvane")); }
    QStringList copiesIn(const QTemporaryDir& dir) const
    {
        return QDir(stateFolder(dir)).entryList({ QStringLiteral("*.recovery") }, QDir::Files);
    }
    // Runs the test build with scripted answers until no box has come for a
    // moment, then ends it with SIGTERM; what it printed.
    QString runAnswering(const QTemporaryDir& dir, const QStringList& args, const QStringList& answers)
    {
        QProcess p;
        QProcessEnvironment e = env(dir, QStringLiteral("answer-boxes"));
        e.insert(QStringLiteral("TOLVANE_SELFTEST_ANSWERS"), answers.join(QLatin1Char(',')));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(TOLVANE_SELFTEST_BINARY), args);
        QString transcript;
        waitForLine(p, &transcript, QStringLiteral("TITLE "));
        while (!waitForLine(p, &transcript, QString(), 2500).isNull()) { }
        if (p.processId() > 0)
            ::kill(pid_t(p.processId()), SIGTERM);
        p.waitForFinished(10000);
        transcript += QString::fromUtf8(p.readAllStandardOutput());
        return transcript;
    }
    static QStringList boxes(const QString& transcript)
    {
        QStringList out;
        for (const QString& line : transcript.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("BOX ")))
                out << line.mid(4);
        return out;
    }
    static QString lastTitle(const QString& transcript)
    {
        QString title;
        for (const QString& line : transcript.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("TITLE ")))
                title = line.mid(6);
        return title;
    }

private slots:
    void signal_endsWithZero_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<QString>("selftest");
        QTest::newRow("SIGTERM") << int(SIGTERM) << QString();
        QTest::newRow("SIGINT") << int(SIGINT) << QString();
        QTest::newRow("SIGABRT") << int(SIGABRT) << QString();
        // The construction failure leaves its error box open: a modal loop.
        QTest::newRow("SIGTERM with modal box") << int(SIGTERM) << QStringLiteral("fail-construction");
        QTest::newRow("SIGABRT with modal box") << int(SIGABRT) << QStringLiteral("fail-construction");
    }

    void signal_endsWithZero()
    {
        QFETCH(int, sig);
        QFETCH(QString, selftest);
        QTemporaryDir dir;
        QProcess p;
        start(p, dir, selftest);
        QVERIFY(p.waitForStarted());
        QTest::qWait(1500);
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), sig);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    // Qt ends a start-up it cannot complete through its fatal message; the
    // SIGABRT that follows comes from inside and must not pass for success.
    void startupWithoutWindowSystem_endsNonZeroWithQtsMessage_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("warning"); // Qt's reason, before its fatal message
        QTest::newRow("no display") << QStringLiteral("xcb") << QStringLiteral("could not connect to display");
        QTest::newRow("unknown platform")
            << QStringLiteral("no-such-platform") << QStringLiteral("Could not find the Qt platform plugin");
    }
    void startupWithoutWindowSystem_endsNonZeroWithQtsMessage()
    {
        QFETCH(QString, platform);
        QFETCH(QString, warning);
        const QString fatal = QStringLiteral("no Qt platform plugin could be initialized");
        QTemporaryDir dir;
        QProcessEnvironment e = env(dir);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        e.remove(QStringLiteral("DISPLAY"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(TOLVANE_BINARY), QStringList());
        QVERIFY(p.waitForFinished(15000));
        QVERIFY2(!endedWithSuccess(p), "a start-up without a window ended with status 0");
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains(warning) && err.contains(fatal), qPrintable(err));
        QVERIFY(QString::fromUtf8(readAll(dir.filePath(QStringLiteral("err.log"))))
                    .contains(
                        QStringLiteral("tolvane::QtFatalMessage: This application failed to start because ") + fatal));
    }

    // A failure before the event loop is reported by the failure hook alone;
    // one that escapes every handler ends the process through std::terminate.
    void failure_loggedAndNonZero_data()
    {
        QTest::addColumn<QString>("selftest");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("terminates"); // aborts, and says so on standard error
        QTest::newRow("before the event loop")
            << QStringLiteral("fail-construction,close-boxes")
            << QByteArray("tolvane::TracedError: window construction failed") << false;
        QTest::newRow("escaping every handler")
            << QStringLiteral("terminate") << QByteArray("tolvane::TracedError: escaped every handler (self-test)")
            << true;
    }
    void failure_loggedAndNonZero()
    {
        QFETCH(QString, selftest);
        QFETCH(QByteArray, entry);
        QFETCH(bool, terminates);
        QTemporaryDir dir;
        QProcess p;
        start(p, dir, selftest);
        QVERIFY(p.waitForFinished(15000));
        QVERIFY2(!endedWithSuccess(p), "the failure ended with status 0");
        QCOMPARE(p.exitStatus(), terminates ? QProcess::CrashExit : QProcess::NormalExit);
        QVERIFY(readAll(dir.filePath(QStringLiteral("err.log"))).contains(entry));
        const QByteArray message = entry.mid(entry.indexOf(": ") + 2);
        QCOMPARE(p.readAllStandardError().contains(message), terminates);
    }

    // Scaled to the screen by its own factor, 1.5 as 1.5, and the window icon holds an image of twice each
    // size a desktop asks for, so it stays sharp at 200 %.
    void startup_highDpiScalingAndSharpIcon()
    {
        QTemporaryDir dir;
        QProcess p;
        start(p, dir, QStringLiteral("print-high-dpi"));
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(endedWithSuccess(p));
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        QVERIFY2(out.startsWith(QStringLiteral("scaling 1 pixmaps 1 fractional 1 icon ")), qPrintable(out));
        const QStringList sizes = out.section(QStringLiteral(" icon "), 1).split(QLatin1Char(' '));
        for (const int logical : { 16, 24, 32, 64, 128 })
            QVERIFY2(sizes.contains(QString::number(logical)) && sizes.contains(QString::number(2 * logical)),
                qPrintable(QStringLiteral("%1 px at 200 %: %2").arg(logical).arg(out)));
    }

    // ------------------------------------------------------------ command line

    // Answered before any window exists, so also without a display; Qt's own
    // options still reach Qt.
    void helpAndVersion_printAndEndWithZero_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("printed"); // empty: the program starts instead
        const QString usage = QStringLiteral("사용법: tolvane [옵션] [파일]");
        const QString version = QStringLiteral("tolvane 1.3.6");
        QTest::newRow("--help") << QStringList { QStringLiteral("--help") } << usage;
        QTest::newRow("-h") << QStringList { QStringLiteral("-h") } << usage;
        QTest::newRow("--version") << QStringList { QStringLiteral("--version") } << version;
        QTest::newRow("-v after a file") << QStringList { QStringLiteral("plan.json"), QStringLiteral("-v") }
                                         << version;
        QTest::newRow("after --, a file name") << QStringList { QStringLiteral("-platform"),
            QStringLiteral("offscreen"), QStringLiteral("--"), QStringLiteral("--help") }
                                               << QString();
        QTest::newRow("Qt's -platform") << QStringList { QStringLiteral("-platform"), QStringLiteral("offscreen") }
                                        << QString();
    }
    void helpAndVersion_printAndEndWithZero()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, printed);
        QTemporaryDir dir;
        QProcessEnvironment e = env(dir);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.remove(QStringLiteral("DISPLAY"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(TOLVANE_BINARY), args);
        if (printed.isEmpty()) {
            // Without a display, only Qt's own -platform lets it start at all.
            QVERIFY(!p.waitForFinished(2000));
            QCOMPARE(p.state(), QProcess::Running);
            p.terminate();
            QVERIFY(p.waitForFinished(10000));
            return;
        }
        QVERIFY(p.waitForFinished(10000));
        QVERIFY(endedWithSuccess(p));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.startsWith(printed), qPrintable(out));
    }

    void severalFileArguments_saidAndTheFirstOpened()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.json"));
        QVERIFY(writeFile(first, project(QStringLiteral("하나"))));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("second.json")), project(QStringLiteral("둘"))));
        const QString out = runAnswering(dir, { first, dir.filePath(QStringLiteral("second.json")) }, {});
        QCOMPARE(boxes(out),
            QStringList { QStringLiteral("톨베인: 한 번에 한 파일만 열 수 있습니다. / 첫 파일을 엽니다: ") + first });
        QCOMPARE(lastTitle(out), QStringLiteral("TOLVANE — first.json"));
    }

    // The file named has a copy: restoring it is its open, and nothing asks
    // whether to save (where 버리기 would throw the restored work away).
    void fileWithACopy_restoreIsTheOpen()
    {
        QTemporaryDir dir;
        const QString plan = dir.filePath(QStringLiteral("plan.json"));
        QVERIFY(writeFile(plan, project(QStringLiteral("디스크"))));
        leaveCopy(stateFolder(dir), QStringLiteral("1-ended"), plan, project(QStringLiteral("복구된 것")),
            QDateTime::currentDateTimeUtc());
        const QString out = runAnswering(dir, { plan }, { QStringLiteral("복구") });
        const QStringList shown = boxes(out);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("복구 사본: ")) && shown[0].contains(plan), qPrintable(out));
        QCOMPARE(lastTitle(out), QStringLiteral("TOLVANE — plan.json*"));
        QCOMPARE(readAll(plan), project(QStringLiteral("디스크")));
        // The restored work lives on in the copy of the run that restored it.
        const QStringList copies = copiesIn(dir);
        QCOMPARE(copies.size(), 1);
        QVERIFY(copies[0] != QStringLiteral("1-ended.recovery"));
        QVERIFY(readAll(QDir(stateFolder(dir)).filePath(copies[0])).contains(QStringLiteral("복구된 것").toUtf8()));
    }

    // Copies of two ended runs: each question says which of how many, newest
    // first, and the next follows whatever the answer.
    void twoRunsCopies_offeredOneAfterAnother_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("put off, then discarded")
            << QStringList { QStringLiteral("나중에"), QStringLiteral("버리기") } << QStringLiteral("톨베인")
            << QStringList { QStringLiteral("2-newer.recovery") };
        QTest::newRow("both restored, the first one given up on the way")
            << QStringList { QStringLiteral("복구"), QStringLiteral("복구"), QStringLiteral("버리기") }
            << QStringLiteral("TOLVANE — older.json*") << QStringList();
    }
    void twoRunsCopies_offeredOneAfterAnother()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, title);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        const QString older = dir.filePath(QStringLiteral("older.json"));
        const QString newer = dir.filePath(QStringLiteral("newer.json"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        leaveCopy(stateFolder(dir), QStringLiteral("1-older"), older, project(QStringLiteral("a")), now.addSecs(-60));
        leaveCopy(stateFolder(dir), QStringLiteral("2-newer"), newer, project(QStringLiteral("b")), now);
        const QString out = runAnswering(dir, {}, answers);
        const QStringList shown = boxes(out);
        QVERIFY2(shown.size() == answers.size(), qPrintable(out));
        QVERIFY2(shown[0].contains(newer) && shown[0].endsWith(QStringLiteral("복구 사본 1/2")), qPrintable(out));
        QVERIFY2(shown[1].contains(older) && shown[1].endsWith(QStringLiteral("복구 사본 2/2")), qPrintable(out));
        if (answers.size() == 3) // before the second replaces the first
            QVERIFY2(shown[2].startsWith(QStringLiteral("변경 내용 저장: ")), qPrintable(out));
        QCOMPARE(lastTitle(out), title);
        // The copies of the ended runs; a restored document has one of this run's.
        QCOMPARE(copiesIn(dir).filter(QRegularExpression(QStringLiteral("^[12]-"))), left);
    }

    // ------------------------------------------------------------ plaintext pages

    void privatePreview_removedOnSignal_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGABRT") << int(SIGABRT);
    }
    void privatePreview_removedOnSignal()
    {
        QFETCH(int, sig);
        QTemporaryDir dir;
        QProcess p;
        start(p, dir, QStringLiteral("private-preview"));
        QString transcript;
        const QString page = waitForLine(p, &transcript, QStringLiteral("PREVIEW "));
        QVERIFY2(QFileInfo::exists(page), qPrintable(transcript));
        QVERIFY(QFileInfo(page).fileName().contains(QStringLiteral("-p%1.").arg(p.processId())));
        ::kill(pid_t(p.processId()), sig);
        QVERIFY(p.waitForFinished(10000));
        QVERIFY(endedWithSuccess(p));
        QVERIFY2(!QFileInfo::exists(page), qPrintable(page));
    }

    // Qt's X11 plugin ends the process through exit() when the display goes.
    void privatePreview_removedWhenTheDisplayIsLost()
    {
        QProcess server;
        const QString display = startXvfb(server);
        if (display.isEmpty())
            QFAIL(qPrintable(QStringLiteral("Xvfb did not start; run: ") + kXSetup));
        QTemporaryDir dir;
        QProcessEnvironment e = env(dir, QStringLiteral("private-preview"));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("DISPLAY"), display);
        QProcess app;
        app.setProcessEnvironment(e);
        app.start(QStringLiteral(TOLVANE_SELFTEST_BINARY), QStringList());
        QString transcript;
        const QString page = waitForLine(app, &transcript, QStringLiteral("PREVIEW "));
        QVERIFY2(QFileInfo::exists(page), qPrintable(transcript));
        server.kill();
        server.waitForFinished(10000);
        QVERIFY(app.waitForFinished(15000));
        QVERIFY2(!QFileInfo::exists(page), qPrintable(page));
    }

    // At start, the pages that ended runs left behind are removed: this
    // program's private pages only, of this user, never a link's target.
    void start_sweepsPagesOfEndedRuns()
    {
        QTemporaryDir dir;
        QProcessEnvironment e = env(dir);
        const QDir tmp(e.value(QStringLiteral("TMPDIR")));
        const QString ended = QString::number(endedPid());
        const QString dead = tmp.filePath(QStringLiteral("issues_20250101_000000-p%1.html").arg(ended));
        const QStringList kept = { tmp.filePath(QStringLiteral("issues_20250101_000001-p%1.html").arg(::getpid())),
            tmp.filePath(QStringLiteral("issues_20250101_000002.html")),
            tmp.filePath(QStringLiteral("notes-p%1.html").arg(ended)) };
        for (const QString& f : kept + QStringList { dead })
            QVERIFY(writeFile(f, "page"));
        const QString target = dir.filePath(QStringLiteral("target.html"));
        QVERIFY(writeFile(target, "not a page"));
        const QString link = tmp.filePath(QStringLiteral("issues_20250101_000003-p%1.html").arg(ended));
        QVERIFY(QFile::link(target, link));
        QString foreign;
        if (::geteuid() == 0) {
            foreign = tmp.filePath(QStringLiteral("issues_20250101_000004-p%1.html").arg(ended));
            QVERIFY(writeFile(foreign, "page"));
            QVERIFY(::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0);
        }
        QProcess p;
        start(p, dir, QString());
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dead), 10000);
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        for (const QString& f : kept)
            QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(target), QByteArray("not a page"));
        if (!foreign.isEmpty())
            QVERIFY(QFileInfo::exists(foreign));
    }

    void shippedProgram_hasNoTestSwitches()
    {
        const QByteArray program = readAll(QStringLiteral(TOLVANE_BINARY));
        QVERIFY(program.size() > 100000);
        for (const char* word : { "TOLVANE_SELFTEST", "close-boxes", "fail-construction", "print-lang-file",
                 "print-high-dpi", "answer-boxes", "private-preview" })
            QVERIFY2(!program.contains(word), word);
        // The test build has them, so the tests above test the same main.
        QVERIFY(readAll(QStringLiteral(TOLVANE_SELFTEST_BINARY)).contains("TOLVANE_SELFTEST"));
    }

    // On a small or scaled screen the window opens no larger than the
    // screen's free area and its minimum shrinks with it; the scale factor is
    // used as it is (125 % stays 1.25, not 1 or 2); the dialogs open inside
    // the screen. Where the window fits at 100 % it keeps 1040 x 720 and its
    // minimum 800 x 500.
    void windowAndDialogs_fitTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("dpi"); // Xft.dpi, as a desktop sets it for its scale
        QTest::addColumn<QString>("factor"); // QT_SCALE_FACTOR, or none
        QTest::addColumn<qreal>("scale");
        for (const QSize& s : { QSize(800, 600), QSize(1280, 800) })
            for (const int dpi : { 96, 120, 144, 192 })
                QTest::addRow("%dx%d at %d dpi", s.width(), s.height(), dpi) << s << dpi << QString() << dpi / 96.0;
        QTest::newRow("800x600, QT_SCALE_FACTOR=1.5") << QSize(800, 600) << 96 << QStringLiteral("1.5") << 1.5;
        QTest::newRow("1280x800, QT_SCALE_FACTOR=2") << QSize(1280, 800) << 96 << QStringLiteral("2") << 2.0;
    }
    void windowAndDialogs_fitTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(int, dpi);
        QFETCH(QString, factor);
        QFETCH(qreal, scale);
        const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (xprop.isEmpty())
            QFAIL(qPrintable(QStringLiteral("xprop is missing; run: ") + kXSetup));
        QProcess server;
        const QString display = startXvfb(server, QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()));
        if (display.isEmpty())
            QFAIL(qPrintable(QStringLiteral("Xvfb did not start; run: ") + kXSetup));
        QTemporaryDir dir;
        QProcessEnvironment e = env(dir, QStringLiteral("print-screen-fit"));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("DISPLAY"), display);
        for (const char* name : { "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                 "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY" })
            e.remove(QString::fromLatin1(name));
        if (!factor.isEmpty())
            e.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
        QProcess setDpi;
        setDpi.setProcessEnvironment(e);
        setDpi.start(xprop,
            { QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("RESOURCE_MANAGER"), QStringLiteral("8s"),
                QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                QStringLiteral("Xft.dpi:\t%1\n").arg(dpi) });
        QVERIFY(setDpi.waitForFinished(10000));
        QCOMPARE(setDpi.exitCode(), 0);

        QProcess app;
        app.setProcessEnvironment(e);
        app.start(QStringLiteral(TOLVANE_SELFTEST_BINARY), QStringList());
        const bool ended = app.waitForFinished(60000);
        server.terminate();
        server.waitForFinished(10000);
        QVERIFY(ended);
        const QString out = QString::fromUtf8(app.readAllStandardOutput());
        QVERIFY2(endedWithSuccess(app), qPrintable(out + QString::fromUtf8(app.readAllStandardError())));

        auto numbers = [&out](const QString& prefix) {
            for (const QString& line : out.split(QLatin1Char('\n')))
                if (line.startsWith(prefix)) {
                    QList<double> found;
                    for (const QString& word : line.mid(prefix.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                        bool ok = false;
                        const double n = word.toDouble(&ok);
                        if (ok)
                            found << n;
                    }
                    return found;
                }
            return QList<double>();
        };
        const QList<double> s = numbers(QStringLiteral("screen "));
        QVERIFY2(s.size() == 5, qPrintable(out));
        QVERIFY2(qFuzzyCompare(s[0], scale), qPrintable(out));
        const QRect area(qRound(s[1]), qRound(s[2]), qRound(s[3]), qRound(s[4]));
        const QList<double> w = numbers(QStringLiteral("window "));
        QVERIFY2(w.size() == 8, qPrintable(out));
        const QRect frame(qRound(w[0]), qRound(w[1]), qRound(w[2]), qRound(w[3]));
        const QSize minimum(qRound(w[4]), qRound(w[5])), needs(qRound(w[6]), qRound(w[7]));
        QVERIFY2(area.contains(frame), qPrintable(out));
        // The minimum fits, and so does what the window's contents need at
        // least: nothing is cut off, the form and the table scroll instead.
        QVERIFY2(minimum.width() <= area.width() && minimum.height() <= area.height(), qPrintable(out));
        QVERIFY2(needs.width() <= minimum.width() && needs.height() <= minimum.height(), qPrintable(out));
        if (area.width() >= 1040 + 8 && area.height() >= 720 + 32) {
            QCOMPARE(frame.size(), QSize(1040, 720));
            QCOMPARE(minimum, QSize(800, 500));
        }
        for (const char* name : { "password", "progress", "message" }) {
            const QList<double> d = numbers(QStringLiteral("dialog %1 ").arg(QLatin1String(name)));
            const QString where = QLatin1String(name) + QLatin1Char('\n') + out;
            QVERIFY2(d.size() == 4, qPrintable(where));
            QVERIFY2(area.contains(QRect(qRound(d[0]), qRound(d[1]), qRound(d[2]), qRound(d[3]))), qPrintable(where));
        }
    }

    // The title the window system shows is the window's own, without the
    // application's name appended.
    void shownWindowTitle_isExactlyTheTitle()
    {
        const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
        if (xwininfo.isEmpty())
            QFAIL(qPrintable(QStringLiteral("xwininfo is missing; run: ") + kXSetup));
        QProcess server;
        const QString display = startXvfb(server);
        if (display.isEmpty())
            QFAIL(qPrintable(QStringLiteral("Xvfb did not start; run: ") + kXSetup));

        QTemporaryDir dir;
        QProcessEnvironment e = env(dir);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("DISPLAY"), display);
        e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QProcess app;
        app.setProcessEnvironment(e);
        app.start(QStringLiteral(TOLVANE_BINARY), QStringList());
        QVERIFY(app.waitForStarted());

        // The top-level windows of the program carry its window class.
        static const QRegularExpression line(QStringLiteral("^\\s*0x[0-9a-f]+ \"(.*)\": \\(\"tolvane\" \"tolvane\"\\)"),
            QRegularExpression::MultilineOption);
        // The window may be mapped under the program's name before its own title
        // reaches the server, so a wrong title counts only once it stays.
        const QStringList expected { QStringLiteral("톨베인") };
        QStringList titles;
        const int stretch = qMax(1, qEnvironmentVariableIntValue("TOLVANE_TEST_TIMEOUT_MULTIPLIER"));
        for (int attempt = 0; attempt < 100 * stretch && titles != expected && app.state() == QProcess::Running;
             ++attempt) {
            QTest::qWait(100);
            QProcess info;
            info.setProcessEnvironment(e);
            info.start(xwininfo, { QStringLiteral("-root"), QStringLiteral("-children") });
            QVERIFY(info.waitForFinished(10000));
            titles.clear();
            for (auto it = line.globalMatch(QString::fromUtf8(info.readAllStandardOutput())); it.hasNext();)
                titles << it.next().captured(1);
        }
        app.terminate();
        app.waitForFinished(10000);
        server.terminate();
        server.waitForFinished(10000);
        QCOMPARE(titles, expected);
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
