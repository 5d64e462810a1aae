// The real program as a process: termination signals end it with status 0,
// also while a modal box runs its own loop; a failure before the event loop
// gives a non-zero status after it was logged.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Each case starts the built program as a child process and judges it from outside, by its process
// state, exit code, log file and error output. env() prepares the child's surroundings and has to
// be applied before start(). The signal case runs once for each row of its _data slot, which Qt
// Test finds by that suffix. A new temporary folder per run keeps one run's log out of another's.
class TestProcess : public QObject {
    Q_OBJECT

    QProcessEnvironment env(const QTemporaryDir& dir, const QString& selftest)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("TOLVANE_LOG_PATH"), dir.filePath(QStringLiteral("err.log")));
        if (!selftest.isEmpty())
            e.insert(QStringLiteral("TOLVANE_SELFTEST"), selftest);
        return e;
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
    }

    void signal_endsWithZero()
    {
        QFETCH(int, sig);
        QFETCH(QString, selftest);
        QTemporaryDir dir;
        QProcess p;
        p.setProcessEnvironment(env(dir, selftest));
        p.start(QStringLiteral(TOLVANE_BINARY), QStringList());
        QVERIFY(p.waitForStarted());
        QTest::qWait(1500);
        // Without this check, a program that had already ended by itself with status 0 would pass
        // everything below, signal or not.
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), sig);
        QVERIFY(p.waitForFinished(10000));
        // A process killed by a signal's default action is reported as CrashExit, so NormalExit
        // means the program handled the signal and left by itself.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void failureBeforeLoop_loggedAndNonZero()
    {
        QTemporaryDir dir;
        QProcess p;
        // No signal is sent here, so the program has to end on its own.
        p.setProcessEnvironment(env(dir, QStringLiteral("fail-construction,close-boxes")));
        p.start(QStringLiteral(TOLVANE_BINARY), QStringList());
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY(p.exitCode() != 0);
        QFile log(dir.filePath(QStringLiteral("err.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("tolvane::TracedError: window construction failed"));
        // QProcess keeps the two output channels apart by default, so this looks at standard error
        // alone.
        QVERIFY(!p.readAllStandardError().contains("window construction failed"));
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
