// Save killed at random moments. A child process saves two large documents in
// turn through the window's real Save; SIGKILL ends it at a random point of
// writing, syncing or renaming. After every kill the file must be one of the
// two complete documents, and it must open.
#include "core/files/file_errors.h"
#include "core/files/project_file.h"
#include "core/shell/platform.h"
#include "gui/files/crash_safety_documents.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace tolvane;

namespace {
using test::readFile;
} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private slots:
    void killedSave_leavesOldOrNewDocumentThatOpens();
};

void TestCrashSafety::killedSave_leavesOldOrNewDocumentThatOpens()
{
    constexpr int kKills = 200;
    // Well beyond what the kills need (about 25 s on 15 cores, 45 s under the
    // sanitizers; a 2-core machine running other tests beside it is several times
    // slower) and still inside the test's own timeout of 300 s; the sanitizer
    // build stretches both.
    const int stretch = qMax(1, qEnvironmentVariableIntValue("TOLVANE_TEST_TIMEOUT_MULTIPLIER"));
    const qint64 timeBudgetMs = 200000 * stretch;

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("doc.json"));
    const Document docs[2] = { test::crashSafetyDocument(0), test::crashSafetyDocument(1) };
    const QByteArray bytes[2] = { platform::toPlatformLineEndings(files::writeProjectJson(docs[0])),
        platform::toPlatformLineEndings(files::writeProjectJson(docs[1])) };
    QVERIFY(bytes[0].size() > 1000000 && bytes[1].size() > 1000000);
    // A file holding exactly these bytes opens as its document; checked once
    // here, so each kill below needs only a comparison of bytes.
    for (int i = 0; i < 2; ++i)
        QVERIFY(files::readProjectText(bytes[i]) == docs[i]);
    files::writeFileAtomically(target, bytes[0]);

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("random seed %u", seed);
    QRandomGenerator random(seed);

    QElapsedTimer clock;
    clock.start();
    int kills = 0;
    int killedWithSavesDone = 0;
    int seen[2] = { 0, 0 };
    while (kills < kKills && clock.elapsed() < timeBudgetMs) {
        QProcess helper;
        helper.start(QStringLiteral(TOLVANE_SAVE_LOOP_HELPER), { target });
        QVERIFY2(helper.waitForStarted(10000), qPrintable(helper.errorString()));
        while (!helper.canReadLine())
            QVERIFY2(helper.waitForReadyRead(30000), helper.readAllStandardError().constData());
        QCOMPARE(helper.readLine(), QByteArray("ready\n"));
        // Anywhere from before the first save to a few saves into the loop.
        QTest::qSleep(1 + int(random.bounded(80u)));
        QVERIFY(::kill(pid_t(helper.processId()), SIGKILL) == 0);
        QVERIFY(helper.waitForFinished(10000));
        // It never stops by itself; if it did, a save failed.
        QVERIFY2(helper.exitStatus() == QProcess::CrashExit, helper.readAllStandardError().constData());
        ++kills;
        if (!helper.readAll().isEmpty())
            ++killedWithSavesDone;

        const QByteArray onDisk = readFile(target);
        const int which = onDisk == bytes[0] ? 0 : onDisk == bytes[1] ? 1 : -1;
        if (which < 0) {
            QString why = QStringLiteral("it opens, but as neither document");
            try {
                files::readProjectText(onDisk);
            } catch (const TracedError& e) {
                why = e.message();
            }
            QFAIL(qPrintable(QStringLiteral("kill %1: the file (%2 bytes) is neither document: %3")
                                 .arg(kills)
                                 .arg(onDisk.size())
                                 .arg(why)));
        }
        ++seen[which];
    }
    qInfo("%d kills in %lld ms, %d after at least one completed save; old document %d times, new %d times; "
          "files left in the folder: %s",
        kills, clock.elapsed(), killedWithSavesDone, seen[0], seen[1],
        qPrintable(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' '))));
    QVERIFY2(kills >= kKills, "the time budget ran out before every kill was made");
    // Saves did complete between kills, so both documents took turns on disk.
    QVERIFY(seen[0] > 0 && seen[1] > 0);
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crash_safety.moc"
