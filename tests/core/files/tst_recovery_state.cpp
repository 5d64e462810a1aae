// The state folder that holds the recovery copies is not trusted: links
// planted in it are never followed, a folder others can enter is tightened
// or refused, the files are the user's alone whatever the umask, and a full
// disk is reported with its real reason while the copy on disk says that it
// is behind.
#include "core/files/recovery.h"
#include "support/file_bytes.h"
#include "support/small_disk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvane;

namespace {
using test::readFile;
using test::writeFile;

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// but keeps the set-uid, set-gid and sticky bits, so a comparison with 0700 also fails when one of
// those is set. A path that cannot be examined gives -1, which equals no real mode.
int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Swaps the suffix of the copy's path: ".recovery" has nine characters, so ".../1-a.recovery"
// becomes ".../1-a.lock". The cut goes by length alone and relies on path() ending in that suffix.
QString lockOf(const recovery::Scheduler& s)
{
    return s.path().chopped(int(qstrlen(".recovery"))) + QStringLiteral(".lock");
}

// A scheduler whose copy holds the text that *payload holds at each write.
struct Writer {
    QByteArray payload = "first";
    QStringList reports;
    // Declared last on purpose: members are destroyed in reverse order, so the scheduler goes
    // before the payload and reports that its callbacks use.
    recovery::Scheduler scheduler;
    // Both callbacks capture this, so a Writer has to stay where it was built; a copied or moved
    // one would keep callbacks into the old object.
    explicit Writer(const QString& folder)
        : scheduler(folder, [this] {
            recovery::Scheduler::Snapshot snap;
            snap.keep = true;
            // The payload is captured by value, so the bytes are those of the moment of the
            // snapshot even if a test assigns a new payload before produce runs.
            snap.produce = [p = payload] { return p; };
            return snap;
        })
    {
        // A failure's reason after "failed: ", so a report tells the two apart.
        scheduler.on_written = [this](const recovery::WriteOutcome& o) {
            // One entry is added per outcome, so the size of reports counts finished attempts,
            // successful or not. Tests wait on that size with QTRY_COMPARE, which keeps the event
            // loop running meanwhile.
            reports << (o.kind == recovery::WriteOutcome::Kind::Written ? QStringLiteral("written")
                                                                        : QStringLiteral("failed: ") + o.reason);
        };
    }
};

// Turns a decoding error into false, so that a test can put the call in QVERIFY. Both results are
// assigned only after decode has returned, so a damaged copy leaves them untouched. Exceptions not
// derived from TracedError still reach the caller.
bool readCopy(const QString& path, recovery::Header* header, QByteArray* payload)
{
    try {
        recovery::Copy copy = recovery::decode(readFile(path));
        *header = copy.header;
        *payload = copy.payload;
    } catch (const TracedError&) {
        return false;
    }
    return true;
}

} // namespace

// Every test function and data row works in a fresh temporary directory, so modes, links and
// copies left by one cannot affect the next. The state folder does not exist at first: a test
// either prepares it or leaves it to the scheduler.
class TestRecoveryState : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies two levels down, so the parent "state" is missing at first as well. The file named by
    // outside() sits beside "state", where only a followed link would lead a write.
    QString folder() const { return m_dir->filePath(QStringLiteral("state/tolvane")); }
    QString outside() const { return m_dir->filePath(QStringLiteral("outside.txt")); }

private slots:
    // Runs before each row. Replacing the pointer destroys the previous QTemporaryDir, which
    // removes its directory with all that the last row left there.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void plantedLink_neverFollowed_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("written");
        // Replaced by the copy: the link goes, its target stays as it was.
        QTest::newRow("the copy") << QStringLiteral("copy") << true;
        QTest::newRow("the lock") << QStringLiteral("lock") << false;
    }
    void plantedLink_neverFollowed()
    {
        QFETCH(QString, at);
        QFETCH(bool, written);
        QVERIFY(QDir().mkpath(folder()));
        // The folder is already private, so the row's result depends on the link and not on the
        // folder's mode.
        QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(writeFile(outside(), "precious"));
        // This is mode 0604, chosen to be recognisable: a chmod to 0600 that went through the link
        // would show in the comparison after the flush, even with the content intact.
        QVERIFY(QFile::setPermissions(outside(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        // Built before the link is planted because the file names come from the scheduler; the
        // link must then be in place before flush() touches the folder.
        Writer w(folder());
        const QString link = at == QLatin1String("copy") ? w.scheduler.path() : lockOf(w.scheduler);
        QVERIFY(QFile::link(outside(), link));
        QCOMPARE(w.scheduler.flush(), written);
        QCOMPARE(readFile(outside()), QByteArray("precious"));
        QCOMPARE(modeOf(outside()), 0604);
        if (written) {
            // Checked on its own because reading the path would follow a link and could still find
            // a valid copy at the far end.
            QVERIFY(!QFileInfo(w.scheduler.path()).isSymLink());
            recovery::Header h;
            QByteArray payload;
            QVERIFY(readCopy(w.scheduler.path(), &h, &payload));
            QCOMPARE(payload, QByteArray("first"));
        } else {
            QTRY_COMPARE(w.reports.size(), 1);
            QVERIFY2(w.reports[0].startsWith(QStringLiteral("failed: ")), "a refused lock passed for a written copy");
            QVERIFY(!QFileInfo::exists(w.scheduler.path()));
        }
    }

    // A copy or lock that is a link is no copy of this program's.
    void linksInTheFolder_areNotOffered()
    {
        // Plants two cases: 1-a is a link to a copy outside, and 2-b is a real copy whose lock is
        // a link. Both copies are well-formed, so damage cannot be why nothing is offered.
        QVERIFY(QDir().mkpath(folder()));
        recovery::Header h;
        h.saved = QDateTime::currentDateTimeUtc();
        QVERIFY(writeFile(outside(), recovery::encode(h, "[]")));
        QVERIFY(QFile::link(outside(), QDir(folder()).filePath(QStringLiteral("1-a.recovery"))));
        QVERIFY(QFile::link(outside(), QDir(folder()).filePath(QStringLiteral("2-b.lock"))));
        QVERIFY(writeFile(QDir(folder()).filePath(QStringLiteral("2-b.recovery")), recovery::encode(h, "[]")));
        QVERIFY(recovery::claimOrphans(folder()).empty());
        QCOMPARE(readFile(outside()), recovery::encode(h, "[]"));
    }

    void folderOthersCanEnter_tightenedOrRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("mode 0755") << QStringLiteral("0755") << true << QString();
        QTest::newRow("mode 0777") << QStringLiteral("0777") << true << QString();
        QTest::newRow("link to a 0777 folder") << QStringLiteral("link") << false << QStringLiteral("symbolic link");
        QTest::newRow("a file") << QStringLiteral("file") << false << QStringLiteral("not a folder");
        // Only root can give a folder to another user, so the row is added only when the test runs
        // as root.
        if (::geteuid() == 0)
            QTest::newRow("another user's")
                << QStringLiteral("foreign") << false << QStringLiteral("belongs to another user");
    }
    void folderOthersCanEnter_tightenedOrRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, usable);
        QFETCH(QString, reason);
        const QString open = m_dir->filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(open));
        // Makes only the parent, since the last component is a link, a plain file or a real folder
        // depending on the row.
        QVERIFY(QDir().mkpath(QFileInfo(folder()).path()));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(open, folder()));
        } else if (kind == QLatin1String("file")) {
            QVERIFY(writeFile(folder(), "x"));
        } else {
            QVERIFY(QDir().mkpath(folder()));
            // The mode is set by chmod because the one mkpath gives depends on the umask. The
            // "foreign" row gets 0777 too.
            QVERIFY(::chmod(QFile::encodeName(folder()).constData(), kind == QLatin1String("0755") ? 0755 : 0777) == 0);
            if (kind == QLatin1String("foreign"))
                QVERIFY(::chown(QFile::encodeName(folder()).constData(), 65534, 65534) == 0);
        }
        // A copy another user could have put there is not offered either.
        recovery::Header h;
        h.saved = QDateTime::currentDateTimeUtc();
        // In the "link" row this write goes through the link and lands in the open folder. Nothing
        // can be created below a plain file, so that row has no copy.
        if (kind != QLatin1String("file"))
            QVERIFY(writeFile(QDir(folder()).filePath(QStringLiteral("1-a.recovery")), recovery::encode(h, "[]")));

        QString problem;
        // The message stays empty if checkFolder accepts the folder. Only FileAccessError counts
        // as a refusal; another exception type would fail the test.
        try {
            recovery::checkFolder(folder());
        } catch (const FileAccessError& e) {
            problem = e.message();
        }
        QCOMPARE(problem.isEmpty(), usable);
        QVERIFY2(problem.contains(reason), qPrintable(problem));
        // The planted copy has no lock file beside it and still counts as an orphan in a usable
        // folder, hence one against none.
        QCOMPARE(recovery::claimOrphans(folder()).size(), size_t(usable ? 1 : 0));
        Writer w(folder());
        QCOMPARE(w.scheduler.flush(), usable);
        QTRY_COMPARE(w.reports.size(), 1);
        QVERIFY2(w.reports[0].contains(reason), qPrintable(w.reports[0]));
        if (usable) {
            QCOMPARE(modeOf(folder()), 0700);
        } else {
            QVERIFY(!QFileInfo::exists(w.scheduler.path()));
            // Looks for the same file name in the link's target, where a write that followed the
            // link would have ended up.
            QVERIFY(!QFileInfo::exists(QDir(open).filePath(QFileInfo(w.scheduler.path()).fileName())));
        }
    }

    void umaskZero_foldersOnTheWayAndLockStayPrivate()
    {
        // With a umask of 0 nothing is masked out, so the modes checked below are exactly those
        // the code asks for.
        const mode_t previous = ::umask(0);
        const QString deep = m_dir->filePath(QStringLiteral("a/b/tolvane"));
        {
            Writer w(deep);
            // The result is kept and checked only after the umask is restored. A failing QVERIFY
            // returns at once and would leave the whole process, later tests included, with a
            // umask of 0.
            const bool ok = w.scheduler.flush();
            ::umask(previous);
            QVERIFY(ok);
            // None of the three folders existed before the flush, so each one's mode comes from
            // the code under test.
            for (const QString& f : { QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/tolvane") })
                QVERIFY2(modeOf(m_dir->filePath(f)) == 0700, qPrintable(f));
            QCOMPARE(modeOf(lockOf(w.scheduler)), 0600);
            QCOMPARE(modeOf(w.scheduler.path()), 0600);
        }
        ::umask(previous);
    }

    // With the folder on a full disk: the real reason, a copy that says it
    // holds an older state, and everything back once there is room again.
    void fullDisk_realReason_copyBehindUntilAWriteSucceeds_data()
    {
        QTest::addColumn<bool>("fullFromTheStart");
        QTest::newRow("after a first copy") << false;
        QTest::newRow("from the start") << true;
    }
    void fullDisk_realReason_copyBehindUntilAWriteSucceeds()
    {
        QFETCH(bool, fullFromTheStart);
        const QString mount = m_dir->filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(mount));
        test::SmallDisk disk(mount, 64);
        // Where the disk cannot be mounted, the row is skipped with the helper's reason instead of
        // counting as a failure.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        // Declared after the disk and so destroyed before it: the scheduler is gone by the time
        // the disk object is.
        Writer w(QDir(mount).filePath(QStringLiteral("tolvane")));
        // The letters a, b and c mark the three edits, so the payload read back tells which one
        // the copy holds.
        w.payload = QByteArray(4096, 'a'); // edit 1
        if (!fullFromTheStart)
            QVERIFY(w.scheduler.flush());
        disk.fill();
        w.payload = QByteArray(8192, 'b'); // edit 2 finds no room
        QVERIFY(!w.scheduler.flush());
        // From the start there is only the failure, one report; otherwise the earlier "written"
        // comes first, which makes two.
        QTRY_COMPARE(w.reports.size(), fullFromTheStart ? 1 : 2);
        QVERIFY2(w.reports.last().contains(QStringLiteral("No space left on device")), qPrintable(w.reports.last()));
        recovery::Header h;
        QByteArray payload;
        if (fullFromTheStart) {
            QVERIFY(!QFileInfo::exists(w.scheduler.path()));
        } else {
            QVERIFY(readCopy(w.scheduler.path(), &h, &payload));
            QCOMPARE(payload, QByteArray(4096, 'a'));
            // The old payload is kept whole, yet its header must have changed to say so, although
            // the disk has no room for a new copy.
            QVERIFY(h.behind);
        }
        disk.makeRoom();
        w.payload = QByteArray(4096, 'c');
        QVERIFY(w.scheduler.flush());
        QVERIFY(readCopy(w.scheduler.path(), &h, &payload));
        QCOMPARE(payload, QByteArray(4096, 'c'));
        QVERIFY(!h.behind);
    }

    // A copy streamed in pieces is byte for byte the one encode() makes of the
    // whole payload; a payload that fails or throws part-way leaves the
    // previous copy as it was and no temporary file.
    void streamedCopy_sameBytesAsWhole_failureKeepsThePrevious()
    {
        QVERIFY(QDir().mkpath(folder()));
        const QString path = QDir(folder()).filePath(QStringLiteral("1-a.recovery"));
        recovery::Header h;
        h.original = QStringLiteral("/home/user/계획.json");
        h.saved = QDateTime::currentDateTimeUtc();
        const QByteArray whole = QByteArray("{\"issues\": [") + QByteArray(3 << 20, 'x') + "]}";
        // The payload is 12 + 3145728 + 2 = 3145742 bytes, so it goes out as three pieces of 1 MiB
        // and a last one of 14 bytes. After each piece comes an empty one, which the sink must
        // accept without changing the result.
        const auto inPieces = [&](const recovery::Sink& sink) {
            for (qsizetype at = 0; at < whole.size(); at += 1 << 20)
                if (!sink(whole.constData() + at, std::min<qsizetype>(1 << 20, whole.size() - at)) || !sink("", 0))
                    return false;
            return true;
        };
        recovery::writeCopy(path, h, inPieces);
        QCOMPARE(readFile(path), recovery::encode(h, whole));
        QCOMPARE(recovery::decode(readFile(path)).payload, whole);

        // Hands over four bytes and then always returns false, so the failure comes after writing
        // has begun.
        const auto refuses = [](const recovery::Sink& sink) { return sink("part", 4) && false; };
        QVERIFY_EXCEPTION_THROWN(recovery::writeCopy(path, h, refuses), WriteError);
        // The producer's own exception must come out with its type unchanged, not turned into a
        // WriteError.
        const auto throws = [](const recovery::Sink& sink) -> bool {
            sink("part", 4);
            throw std::runtime_error("no memory");
        };
        QVERIFY_EXCEPTION_THROWN(recovery::writeCopy(path, h, throws), std::runtime_error);
        QCOMPARE(readFile(path), recovery::encode(h, whole));
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList { QStringLiteral("1-a.recovery") });
    }

    // Copies written before the checksum became XXH3 carry a SHA-256 and a
    // compact header; they are still read, and still refused when altered.
    void earlierCopyWithSha256_read_andCheckedStill()
    {
        const QByteArray payload = "{\"issues\": []}";
        const QByteArray sha = QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
        // The size field counts the payload's bytes, 14 here, and the payload starts right after
        // the newline that ends the header.
        const QByteArray older = "TOLVANE RECOVERY COPY 1\n{\"behind\":0,\"encrypted\":false,\"original\":\"/a.json\","
                                 "\"saved\":\"2026-03-04T05:06:07.890Z\",\"sha256\":\""
            + sha + "\",\"size\":" + QByteArray::number(payload.size()) + "}\n" + payload;
        const recovery::Copy copy = recovery::decode(older);
        QCOMPARE(copy.payload, payload);
        QCOMPARE(copy.header.original, std::optional<QString>(QStringLiteral("/a.json")));
        QByteArray altered = older;
        // The third byte from the end is the "[" of "[]}". Overwriting it keeps the length at 14,
        // so the size still agrees and only the checksum can reveal the change.
        altered[altered.size() - 3] = ' ';
        QVERIFY_EXCEPTION_THROWN(recovery::decode(altered), DamagedCopyError);
    }

    void behind_survivesEncodeDecode()
    {
        recovery::Header in;
        in.saved = QDateTime::currentDateTimeUtc();
        in.behind = true;
        QVERIFY(recovery::decode(recovery::encode(in, "x")).header.behind);
    }
};

// Runs with a QCoreApplication: the QTRY checks get an event loop, and no display is needed. The
// moc include below is required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestRecoveryState)
#include "tst_recovery_state.moc"
