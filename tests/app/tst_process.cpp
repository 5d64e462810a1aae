// The real program as a process: termination signals end it with status 0,
// also while a modal box runs its own loop; a failure before the event loop
// gives a non-zero status after it was logged; a start-up without a window
// system, or a failure that escapes everything, ends non-zero. The shipped
// program carries no test switches: those live in the test build of the same
// main (TOLVANE_SELFTEST_BINARY).
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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

} // namespace

class TestProcess : public QObject {
    Q_OBJECT

    QProcessEnvironment env(const QTemporaryDir& dir, const QString& selftest = QString())
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("TOLVANE_LOG_PATH"), dir.filePath(QStringLiteral("err.log")));
        if (!selftest.isEmpty())
            e.insert(QStringLiteral("TOLVANE_SELFTEST"), selftest);
        return e;
    }
    // The shipped program, or the test build when a test switch is given.
    void start(QProcess& p, const QTemporaryDir& dir, const QString& selftest)
    {
        p.setProcessEnvironment(env(dir, selftest));
        p.start(selftest.isEmpty() ? QStringLiteral(TOLVANE_BINARY) : QStringLiteral(TOLVANE_SELFTEST_BINARY),
            QStringList());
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

    // Scaled to the screen, and the window icon holds an image of twice each
    // size a desktop asks for, so it stays sharp at 200 %.
    void startup_highDpiScalingAndSharpIcon()
    {
        QTemporaryDir dir;
        QProcess p;
        start(p, dir, QStringLiteral("print-high-dpi"));
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(endedWithSuccess(p));
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        QVERIFY2(out.startsWith(QStringLiteral("scaling 1 pixmaps 1 icon ")), qPrintable(out));
        const QStringList sizes = out.section(QStringLiteral(" icon "), 1).split(QLatin1Char(' '));
        for (const int logical : { 16, 24, 32, 64, 128 })
            QVERIFY2(sizes.contains(QString::number(logical)) && sizes.contains(QString::number(2 * logical)),
                qPrintable(QStringLiteral("%1 px at 200 %: %2").arg(logical).arg(out)));
    }

    void shippedProgram_hasNoTestSwitches()
    {
        const QByteArray program = readAll(QStringLiteral(TOLVANE_BINARY));
        QVERIFY(program.size() > 100000);
        for (const char* word :
            { "TOLVANE_SELFTEST", "close-boxes", "fail-construction", "print-lang-file", "print-high-dpi" })
            QVERIFY2(!program.contains(word), word);
        // The test build has them, so the tests above test the same main.
        QVERIFY(readAll(QStringLiteral(TOLVANE_SELFTEST_BINARY)).contains("TOLVANE_SELFTEST"));
    }

    // The title the window system shows is the window's own, without the
    // application's name appended.
    void shownWindowTitle_isExactlyTheTitle()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
        if (xvfb.isEmpty() || xwininfo.isEmpty())
            QFAIL(qPrintable(QStringLiteral("Xvfb or xwininfo is missing; run: ") + kXSetup));
        QProcess server;
        server.start(xvfb,
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x900x24") });
        QVERIFY(server.waitForStarted());
        while (!server.canReadLine() && server.waitForReadyRead(10000)) { }
        const QString display = QLatin1Char(':') + QString::fromLatin1(server.readLine()).trimmed();
        QVERIFY2(display.size() > 1, "Xvfb reported no display");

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
        QStringList titles;
        const int stretch = qMax(1, qEnvironmentVariableIntValue("TOLVANE_TEST_TIMEOUT_MULTIPLIER"));
        for (int attempt = 0; attempt < 100 * stretch && titles.isEmpty() && app.state() == QProcess::Running;
             ++attempt) {
            QTest::qWait(100);
            QProcess info;
            info.setProcessEnvironment(e);
            info.start(xwininfo, { QStringLiteral("-root"), QStringLiteral("-children") });
            QVERIFY(info.waitForFinished(10000));
            for (auto it = line.globalMatch(QString::fromUtf8(info.readAllStandardOutput())); it.hasNext();)
                titles << it.next().captured(1);
        }
        app.terminate();
        app.waitForFinished(10000);
        server.terminate();
        server.waitForFinished(10000);
        QCOMPARE(titles, QStringList { QStringLiteral("톨베인") });
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
