// The identity of an opened or saved file: every way another program can
// touch the file, and what the check must say about it; and the watcher that
// tells the document to check, through rename-replaces and removals.
#include "core/files/file_identity.h"
#include "core/files/file_watcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace tolvane::files;

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(when, QFileDevice::FileModificationTime))
        qFatal("cannot set the time of %s", qPrintable(path));
}

// Replaces the file as sync tools do: a new file beside it, renamed over it.
void renameReplace(const QString& path, const QByteArray& bytes, const QDateTime& modified = QDateTime())
{
    const QString temp = path + QStringLiteral(".sync-tmp");
    writeBytes(temp, bytes);
    if (modified.isValid())
        setModified(temp, modified);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("rename failed");
}

FileIdentity record(const QString& path)
{
    const FileStamp stamp = stampOf(path); // before the read, as Open does
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return FileIdentity::of(stamp, f.readAll());
}

const QByteArray kBytes = "{\n  \"issues\": []\n}";
const QByteArray kSameSize = "{\n  \"issuez\": []\n}";

} // namespace

class TestFileIdentity : public QObject {
    Q_OBJECT
private slots:
    void check_afterChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("expected");
        const int unchanged = int(DiskChange::Unchanged);
        const int changed = int(DiskChange::Changed);
        const int missing = int(DiskChange::Missing);
        QTest::newRow("untouched") << "none" << unchanged;
        QTest::newRow("the same bytes written again") << "rewrite-same" << unchanged;
        QTest::newRow("touched") << "touch" << unchanged;
        QTest::newRow("other bytes of the same size") << "rewrite-same-size" << changed;
        QTest::newRow("other bytes of another size") << "rewrite-longer" << changed;
        QTest::newRow("rename-replace with the same bytes") << "replace-same" << unchanged;
        QTest::newRow("rename-replace keeping size and time") << "replace-keep-time" << changed;
        QTest::newRow("removed") << "remove" << missing;
        QTest::newRow("moved away") << "move" << missing;
        QTest::newRow("a folder in its place") << "folder" << changed;
        QTest::newRow("rewritten within the clock tick of the recording") << "racy" << changed;
    }

    void check_afterChange()
    {
        QFETCH(QString, change);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        writeBytes(path, kBytes);
        const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
        if (change != QLatin1String("racy"))
            setModified(path, longAgo); // a file saved a while ago: its stamp can be trusted
        const FileIdentity recorded = record(path);
        QVERIFY(!recorded.isNull());

        if (change == QLatin1String("rewrite-same")) {
            writeBytes(path, kBytes);
        } else if (change == QLatin1String("touch")) {
            setModified(path, QDateTime::currentDateTime());
        } else if (change == QLatin1String("rewrite-same-size")) {
            writeBytes(path, kSameSize);
        } else if (change == QLatin1String("rewrite-longer")) {
            writeBytes(path, kBytes + "\n");
        } else if (change == QLatin1String("replace-same")) {
            renameReplace(path, kBytes);
        } else if (change == QLatin1String("replace-keep-time")) {
            renameReplace(path, kSameSize, longAgo);
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("move")) {
            QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
        } else if (change == QLatin1String("folder")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("doc.json")));
        } else if (change == QLatin1String("racy")) {
            // Same size, and the time stamp put back: only the bytes tell.
            const QDateTime was = recorded.stamp.modified();
            writeBytes(path, kSameSize);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(was, QFileDevice::FileModificationTime));
        }

        const DiskCheck check = checkFile(path, recorded);
        QCOMPARE(int(check.change), expected);
        if (check.change == DiskChange::Unchanged) {
            // The identity to keep describes the file as it is now, so the
            // next check needs no read.
            QCOMPARE(check.now.hash, recorded.hash);
            QCOMPARE(check.now.stamp, stampOf(path));
            QCOMPARE(int(checkFile(path, check.now).change), int(DiskChange::Unchanged));
        }
    }

    void identity_textRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        writeBytes(path, kBytes);
        const FileIdentity id = record(path);
        const FileIdentity back = FileIdentity::fromText(id.toText());
        QCOMPARE(back.stamp, id.stamp);
        QCOMPARE(back.hash, id.hash);
        QCOMPARE(back.recordedNs, id.recordedNs);
        QVERIFY(FileIdentity::fromText(QString()).isNull());
        QVERIFY(FileIdentity::fromText(QStringLiteral("1 2 3 4 5 zz")).isNull());
    }

    // Open's read and Save's write record what they read and wrote: the file
    // checks as unchanged, and another writer right after shows.
    void recorded_readAndWrite_matchTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        const FileIdentity written = writeFileRecorded(path, kBytes);
        QCOMPARE(int(checkFile(path, written).change), int(DiskChange::Unchanged));
        FileIdentity read;
        QCOMPARE(readFileRecorded(path, &read), kBytes);
        QCOMPARE(read.hash, written.hash);
        QCOMPARE(read.stamp, written.stamp);
        renameReplace(path, kSameSize, written.stamp.modified());
        QCOMPARE(int(checkFile(path, written).change), int(DiskChange::Changed));
    }

    // The monitor says once per new version of the file that it differs.
    void monitor_signalsEachNewVersionOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        FileMonitor monitor;
        monitor.watcher().setTiming(50, 60'000);
        QSignalSpy spy(&monitor, &FileMonitor::differs);
        monitor.track(path, writeFileRecorded(path, kBytes));
        monitor.poll();
        QCOMPARE(spy.count(), 0);

        writeBytes(path, kBytes + "1");
        QVERIFY(spy.wait(3000));
        QCOMPARE(spy.takeFirst().at(0).value<DiskChange>(), DiskChange::Changed);
        monitor.poll(); // the window activated again: the same version
        QCOMPARE(spy.count(), 0);
        renameReplace(path, kBytes + "22");
        QVERIFY(spy.wait(3000));
        QCOMPARE(spy.takeFirst().at(0).value<DiskChange>(), DiskChange::Changed);
        QVERIFY(QFile::remove(path));
        QVERIFY(spy.wait(3000));
        QCOMPARE(spy.takeFirst().at(0).value<DiskChange>(), DiskChange::Missing);

        // Saved again: the document is the file once more.
        monitor.track(path, writeFileRecorded(path, kBytes));
        QTest::qWait(300);
        monitor.poll();
        QCOMPARE(spy.count(), 0);
    }

    // The watcher keeps watching through the changes that end a system
    // watch, and gives one signal per burst.
    void watcher_followsReplacesAndRemovals()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        writeBytes(path, kBytes);
        FileWatcher watcher;
        watcher.setTiming(100, 60'000);
        QSignalSpy spy(&watcher, &FileWatcher::changed);
        watcher.watch(path);

        const auto expectOne = [&](const char* what) {
            QVERIFY2(spy.wait(3000), what);
            QTest::qWait(300); // nothing more from the same burst
            QVERIFY2(spy.count() == 1, what);
            spy.clear();
        };
        writeBytes(path, kBytes + "1");
        expectOne("a write in place");
        renameReplace(path, kBytes + "22");
        expectOne("a rename-replace");
        writeBytes(path, kBytes + "333"); // the watch on the new file
        expectOne("a write after the rename-replace");
        for (int i = 0; i < 5; ++i)
            writeBytes(path, kBytes + QByteArray(i, 'x'));
        expectOne("a burst of writes");
        QVERIFY(QFile::remove(path));
        expectOne("a removal");
        writeBytes(path, kBytes);
        expectOne("the file created again");
    }

    // Without notifications (a network share), the poll notices.
    void watcher_pollsWithoutNotifications()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        writeBytes(path, kBytes);
        FileWatcher watcher;
        watcher.setNotifications(false);
        watcher.setTiming(50, 200);
        QSignalSpy spy(&watcher, &FileWatcher::changed);
        watcher.watch(path);
        QTest::qWait(500);
        QCOMPARE(spy.count(), 0); // an unchanged stamp is no change
        writeBytes(path, kBytes + "1");
        QVERIFY(spy.wait(3000));
    }
};

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_file_identity.moc"
