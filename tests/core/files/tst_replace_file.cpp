// Save's write replaces the file at its path and nothing else: never through
// a symbolic link, never a folder, a device or a pipe; and it replaces only
// the version the caller meant, compared after the bytes are written, right
// before the rename. A refused write leaves what was there as it was and no
// temporary file beside it.
#include "core/files/conflict_copies.h"
#include "core/files/file_errors.h"
#include "core/files/file_identity.h"
#include "core/files/project_file.h"
#include "core/files/regular_file.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace tolvane;
using namespace tolvane::files;

namespace {

const QByteArray kOld = "{\"issues\":[]}";
const QByteArray kNew = "{\n  \"issues\": []\n}";

enum class There { SymlinkToFile, DanglingSymlink, SymlinkToFifo, Folder, Fifo, DeviceNode, SymlinkToDevice };

// What stood at the path: its lstat type, and the bytes of the link's target file.
struct Entry {
    mode_t type = 0;
    QByteArray targetBytes;
};

Entry entryAt(const QString& path, const QString& target)
{
    struct stat st { };
    Entry e;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        e.type = st.st_mode & S_IFMT;
    if (QFileInfo(target).isFile()) // a FIFO would block the read
        e.targetBytes = test::readFile(target);
    return e;
}

// Makes `there` at path; false with a reason when this system does not allow it.
bool make(There there, const QString& path, const QString& elsewhere, QString* why)
{
    const QByteArray p = QFile::encodeName(path);
    const QByteArray e = QFile::encodeName(elsewhere);
    switch (there) {
    case There::SymlinkToFile:
        return test::writeFile(elsewhere, kOld) && ::symlink(e.constData(), p.constData()) == 0;
    case There::DanglingSymlink:
        return ::symlink(e.constData(), p.constData()) == 0;
    case There::SymlinkToFifo:
        return ::mkfifo(e.constData(), 0600) == 0 && ::symlink(e.constData(), p.constData()) == 0;
    case There::Folder:
        return QDir().mkdir(path);
    case There::Fifo:
        return ::mkfifo(p.constData(), 0600) == 0;
    case There::DeviceNode:
    case There::SymlinkToDevice: {
        // A node of its own like /dev/null, never the real one: a write that
        // went wrong replaces only this.
        const QByteArray node = there == There::DeviceNode ? p : e;
        if (::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            *why = QStringLiteral("no right to make a device node (needs root)");
            return false;
        }
        return there == There::DeviceNode || ::symlink(e.constData(), p.constData()) == 0;
    }
    }
    return false;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

Q_DECLARE_METATYPE(There)

class TestReplaceFile : public QObject {
    Q_OBJECT
private slots:
    void nonRegularEntry_refusedAndKept_data()
    {
        QTest::addColumn<There>("there");
        QTest::newRow("symlink to a file elsewhere") << There::SymlinkToFile;
        QTest::newRow("dangling symlink") << There::DanglingSymlink;
        QTest::newRow("symlink to a FIFO") << There::SymlinkToFifo;
        QTest::newRow("folder") << There::Folder;
        QTest::newRow("FIFO") << There::Fifo;
        QTest::newRow("device node") << There::DeviceNode;
        QTest::newRow("symlink to a device node") << There::SymlinkToDevice;
    }
    // Whether seen before the write or only right before its rename, what is
    // not a regular file at the path is refused and stays as it was.
    void nonRegularEntry_refusedAndKept()
    {
        QFETCH(There, there);
        for (const bool late : { false, true }) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("plan.json"));
            const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
            QString why;
            if (late) {
                QVERIFY(test::writeFile(path, kOld));
            } else if (!make(there, path, elsewhere, &why)) {
                QVERIFY2(!why.isEmpty(), "could not make the entry");
                QSKIP(qPrintable(why));
            }
            const QStringList before = entries(dir.path());
            bool refused = false;
            try {
                writeFileAtomically(
                    path, [](QIODevice* d) { writeToDevice(d, kNew); },
                    [&] {
                        if (late) {
                            QFile::remove(path);
                            make(there, path, elsewhere, &why);
                        }
                    });
            } catch (const NotRegularFileError&) {
                refused = true;
            }
            QVERIFY2(refused, late ? "replaced right before the rename" : "replaced before the write");
            const Entry after = entryAt(path, elsewhere);
            QVERIFY(after.type != 0 && after.type != S_IFREG);
            QVERIFY(after.targetBytes != kNew);
            if (!late)
                QCOMPARE(entries(dir.path()), before); // no temporary file left
        }
    }

    void changedBeforeRename_refused_data()
    {
        QTest::addColumn<bool>("existsAtFirst");
        QTest::addColumn<QByteArray>("writtenMeanwhile"); // empty: removed
        QTest::addColumn<bool>("refused");
        QTest::newRow("same version: written") << true << kOld << false;
        QTest::newRow("other bytes of the same size: refused") << true << QByteArray("{\"issuez\":[]}") << true;
        QTest::newRow("other size: refused") << true << QByteArray("[]") << true;
        QTest::newRow("removed meanwhile: refused") << true << QByteArray() << true;
        QTest::newRow("none at first, none at the end: written") << false << QByteArray() << false;
        QTest::newRow("none at first, made meanwhile: refused") << false << kOld << true;
    }
    // The write replaces only the version it expected: another program's
    // write between the caller's look and the rename stops it, and what that
    // program wrote stays.
    void changedBeforeRename_refused()
    {
        QFETCH(bool, existsAtFirst);
        QFETCH(QByteArray, writtenMeanwhile);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plan.json"));
        if (existsAtFirst)
            QVERIFY(test::writeFile(path, kOld));
        const Expected expected = Expected::current(path);
        QCOMPARE(expected.kind, existsAtFirst ? Expected::Kind::Same : Expected::Kind::Absent);
        bool threw = false;
        try {
            writeFileRecorded(
                path,
                [&](QIODevice* d) {
                    // Another program writes while this one writes its temporary file.
                    const QString other = path + QStringLiteral(".other");
                    if (!writtenMeanwhile.isEmpty()) {
                        if (!test::writeFile(other, writtenMeanwhile)
                            || ::rename(QFile::encodeName(other), QFile::encodeName(path)) != 0)
                            qFatal("cannot replace");
                    } else if (existsAtFirst) {
                        QFile::remove(path);
                    }
                    writeToDevice(d, kNew);
                },
                expected);
        } catch (const FileChangedError&) {
            threw = true;
        }
        QCOMPARE(threw, refused);
        QCOMPARE(test::readFile(path), refused ? writtenMeanwhile : kNew);
        QCOMPARE(entries(dir.path()).size(), refused && writtenMeanwhile.isEmpty() ? 0 : 1);
    }

    void lastMomentWriter_notLost_data()
    {
        QTest::addColumn<bool>("existsAtFirst");
        QTest::newRow("replaced after the last look") << true;
        QTest::newRow("made after the last look") << false;
    }
    // Another writer's rename that lands after the last look, right before
    // this write's own: the file it put there stays, and this write fails.
    void lastMomentWriter_notLost()
    {
        QFETCH(bool, existsAtFirst);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plan.json"));
        if (existsAtFirst)
            QVERIFY(test::writeFile(path, kOld));
        const Expected expected = Expected::current(path);
        const QByteArray theirs = "{\"issues\":[{\"name\":\"theirs\"}]}";
        PutInPlace put;
        put.mode = existsAtFirst ? PutInPlace::Mode::Displaced : PutInPlace::Mode::Absent;
        put.isExpected = [&](const QString& displaced) {
            return checkFile(displaced, expected.identity).change == DiskChange::Unchanged;
        };
        bool refused = false;
        try {
            writeFileAtomically(
                path, [](QIODevice* d) { writeToDevice(d, kNew); },
                [&] {
                    verifyExpected(path, expected); // passes: then the other writer comes
                    const QString other = path + QStringLiteral(".other");
                    if (!test::writeFile(other, theirs)
                        || ::rename(QFile::encodeName(other), QFile::encodeName(path)) != 0)
                        qFatal("cannot replace");
                },
                put);
        } catch (const FileChangedError&) {
            refused = true;
        }
        QVERIFY(refused);
        QCOMPARE(test::readFile(path), theirs);
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("plan.json") });
    }

    void writerDuringTheExchange_nothingLost_data()
    {
        QTest::addColumn<bool>("movesAside"); // the file at the path renamed to a conflict copy first
        QTest::addColumn<bool>("putsItsOwn"); // then its own version renamed to the path
        QTest::newRow("its version renamed over the path") << false << true;
        QTest::newRow("the file moved aside, its version put in (as Syncthing keeps a conflict)") << true << true;
        QTest::newRow("the file moved aside") << true << false;
    }
    // Another writer acts between this write's exchange and the undo of it
    // (the file taken out was not the version meant): neither the version
    // taken out nor the other writer's is lost. Whichever does not end at
    // the path is kept beside it as a conflict copy; no temporary file stays.
    void writerDuringTheExchange_nothingLost()
    {
        QFETCH(bool, movesAside);
        QFETCH(bool, putsItsOwn);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plan.json"));
        QVERIFY(test::writeFile(path, kOld));
        const QByteArray theirs = "{\"issues\":[{\"name\":\"theirs\"}]}";
        PutInPlace put;
        put.mode = PutInPlace::Mode::Displaced;
        put.isExpected = [&](const QString&) {
            if (movesAside
                && ::rename(QFile::encodeName(path),
                       QFile::encodeName(
                           dir.filePath(QStringLiteral("plan.sync-conflict-20270101-000000-REMOTE1.json"))))
                    != 0)
                qFatal("cannot move aside");
            const QString other = path + QStringLiteral(".other");
            if (putsItsOwn
                && (!test::writeFile(other, theirs)
                    || ::rename(QFile::encodeName(other), QFile::encodeName(path)) != 0))
                qFatal("cannot replace");
            return false; // what was taken out is not the version meant
        };
        bool refused = false;
        try {
            writeFileAtomically(
                path, [](QIODevice* d) { writeToDevice(d, kNew); }, BeforeReplace(), put);
        } catch (const FileChangedError&) {
            refused = true;
        }
        QVERIFY(refused);
        QVERIFY(QFileInfo::exists(path));
        QList<QByteArray> held;
        for (const QString& name : entries(dir.path())) {
            QVERIFY2(name == QStringLiteral("plan.json") || parseConflictCopy(QStringLiteral("plan.json"), name),
                qPrintable(name));
            held << test::readFile(dir.filePath(name));
        }
        QVERIFY(held.contains(kOld));
        if (putsItsOwn)
            QVERIFY(held.contains(theirs));
    }

    // A replaced file keeps its mode, as QSaveFile kept it.
    void replacedFile_keepsItsMode()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plan.json"));
        QVERIFY(test::writeFile(path, kOld));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        writeFileAtomically(path, kNew);
        struct stat st { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        QCOMPARE(test::readFile(path), kNew);
    }

    void tooLarge_refusedBeforeReading_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("2 GiB") << (qint64(1) << 31);
        QTest::newRow("2 GiB less 2 bytes: the old limit") << qint64(0x7fffffff - 1);
        QTest::newRow("5 GiB") << (qint64(5) << 30);
    }
    // A sparse file larger than a byte array takes is refused at once, by
    // its size, before a byte is read or a buffer is reserved for it.
    void tooLarge_refusedBeforeReading()
    {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.json"));
        QVERIFY(test::writeFile(path, QByteArray()));
        QVERIFY(::truncate(QFile::encodeName(path).constData(), size) == 0);
        QElapsedTimer t;
        t.start();
        for (const bool stepped : { false, true }) {
            bool refused = false;
            try {
                if (stepped)
                    readRegularFile(path, [](qint64, qint64) {});
                else
                    readRegularFile(path);
            } catch (const FileTooLargeError& e) {
                refused = e.message().contains(QStringLiteral("huge.json"));
            }
            QVERIFY(refused);
        }
        qInfo("refused in %lld ms", t.elapsed());
    }
};

QTEST_GUILESS_MAIN(TestReplaceFile)
#include "tst_replace_file.moc"
