// Editing killed at random moments. A child process adds issue after issue
// to a large document through the window, its recovery copy written as fast
// as the writer goes; SIGKILL ends it anywhere: between writes, while a copy
// is being made, synced or renamed. After every kill the next start must find
// one intact copy holding every change up to the last completed write, and
// restore it as an unsaved document.
#include "core/files/recovery.h"
#include "gui/files/crash_safety_documents.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace tolvane;

class TestRecoveryKill : public QObject {
    Q_OBJECT

private slots:
    void killedWhileEditing_nextStartRestoresUpToTheLastWrite();
};

void TestRecoveryKill::killedWhileEditing_nextStartRestoresUpToTheLastWrite()
{
    constexpr int kKills = 40;
    // Far beyond what the kills need (a few seconds), inside the test's own
    // timeout; the sanitizer build stretches both.
    const int stretch = qMax(1, qEnvironmentVariableIntValue("TOLVANE_TEST_TIMEOUT_MULTIPLIER"));
    const qint64 timeBudgetMs = 200000 * stretch;
    const Document base = test::crashSafetyDocument(0);

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("random seed %u", seed);
    QRandomGenerator random(seed);

    QElapsedTimer clock;
    clock.start();
    int kills = 0;
    int withWrites = 0;
    bool checkedLiveOwner = false;
    while (kills < kKills && clock.elapsed() < timeBudgetMs) {
        QTemporaryDir state;
        QProcess helper;
        helper.start(QStringLiteral(TOLVANE_RECOVERY_EDIT_HELPER), { state.path() });
        QVERIFY2(helper.waitForStarted(10000), qPrintable(helper.errorString()));
        while (!helper.canReadLine())
            QVERIFY2(helper.waitForReadyRead(30000), helper.readAllStandardError().constData());
        QCOMPARE(helper.readLine(), QByteArray("ready\n"));
        if (!checkedLiveOwner) {
            // A running owner's copy is never offered to another instance.
            while (!helper.canReadLine())
                QVERIFY2(helper.waitForReadyRead(30000), helper.readAllStandardError().constData());
            QVERIFY(recovery::claimOrphans(state.path()).empty());
            checkedLiveOwner = true;
        }
        // From before the first write to many writes into the editing.
        QTest::qSleep(1 + int(random.bounded(300u)));
        QVERIFY(::kill(pid_t(helper.processId()), SIGKILL) == 0);
        QVERIFY(helper.waitForFinished(10000));
        // It never stops by itself; if it did, a write failed.
        QVERIFY2(helper.exitStatus() == QProcess::CrashExit, helper.readAllStandardError().constData());
        ++kills;
        const QList<QByteArray> lines = helper.readAllStandardOutput().split('\n');
        int lastWritten = 0;
        for (const QByteArray& line : lines)
            if (!line.isEmpty())
                lastWritten = line.toInt();
        if (lastWritten > 0)
            ++withWrites;

        test::ScriptedPrompter prompter;
        MainWindow next;
        test::filesOf(next).enableRecovery(state.path());
        prompter.answerCaption(QStringLiteral("복구"));
        test::filesOf(next).offerRecovery();
        if (prompter.messages.isEmpty()) {
            // Killed before the first copy was complete: nothing to offer, nothing torn.
            QVERIFY2(lastWritten == 0,
                qPrintable(QStringLiteral("kill %1: no copy after %2 writes").arg(kills).arg(lastWritten)));
            QVERIFY(test::documentOf(next).issues().empty());
            continue;
        }
        QVERIFY2(prompter.messages.size() == 1,
            qPrintable(QStringLiteral("kill %1: %2 boxes, the last one %3")
                           .arg(kills)
                           .arg(prompter.messages.size())
                           .arg(prompter.lastMessage().spec.informative)));
        QVERIFY(test::documentOf(next).isModified());
        QVERIFY(test::documentOf(next).issues().size() >= base.size() + size_t(lastWritten));
        for (size_t i = 0; i < base.size(); ++i)
            QVERIFY(test::documentOf(next).issues()[i] == base[i]);
        for (size_t i = base.size(); i < test::documentOf(next).issues().size(); ++i)
            QVERIFY2(test::documentOf(next).issues()[i] == test::recoveryEdit(int(i - base.size()) + 1),
                qPrintable(QStringLiteral("kill %1: added issue %2 differs").arg(kills).arg(i - base.size() + 1)));
        // Taken over: the restoring instance's copy is the only one left.
        QTRY_COMPARE(QDir(state.path()).entryList({ QStringLiteral("*.recovery*") }, QDir::Files),
            QStringList { QFileInfo(test::filesOf(next).recovery()->path()).fileName() });
    }
    qInfo("%d kills in %lld ms, %d after at least one completed write", kills, clock.elapsed(), withWrites);
    QVERIFY2(kills >= kKills, "the time budget ran out before every kill was made");
    QVERIFY(withWrites > 0);
}

QTEST_MAIN(TestRecoveryKill)
#include "tst_recovery_kill.moc"
