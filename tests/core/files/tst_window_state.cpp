// The window's remembered state: its file's round trip, and a damaged or
// unwritable file costing only the remembering.
#include "core/files/window_state.h"

#include "core/shell/failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
using window_state::State;

namespace {
// Why a write failed; empty when it did not.
QString writeError(const QString& path, const State& state)
{
    try {
        window_state::write(path, state);
    } catch (const TracedError& e) {
        return e.message().isEmpty() ? QStringLiteral("(no reason)") : e.message();
    }
    return QString();
}
} // namespace

namespace {

// Valid JSON in which each member has the wrong type, so parsing succeeds and the checks on the
// members have to reject them.
const QByteArray kWrongTypes = R"({"columns":"wide","split":{"a":1},"recent":"x"})";
// One bad number costs its whole list: 100 and 3 are good widths, yet the expected column count is
// 0, not 2.
const QByteArray kBadWidths = R"({"columns":[100,-5,3],"split":[1.5,2]})";
// Members are judged one by one: the split of three is dropped while the two columns beside it are
// kept.
const QByteArray kSplitOfThree = R"({"split":[1,2,3],"columns":[1,2]})";
// Of these 15 entries the relative path, the empty one, the second "/a" and the number 1 drop out;
// that leaves 11, "/a" to "/k", and the limit of ten cuts "/k".
const QByteArray kRecentMess
    = R"({"recent":["rel.json","","/a","/a",1,"/b","/c","/d","/e","/f","/g","/h","/i","/j","/k"]})";

// Every field is filled, so a member lost on the way makes the comparison with this state fail.
State sample()
{
    State s;
    // The length is given because the bytes hold a zero; without it the array would end there,
    // after four bytes.
    s.geometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03", 6);
    s.columnWidths = { 180, 320, 290, 140 };
    s.splitSizes = { 210, 400 };
    s.recent = QStringList { QStringLiteral("/home/u/계획.json"), QStringLiteral("/tmp/b.json") };
    return s;
}

} // namespace

class TestWindowState : public QObject {
    Q_OBJECT

private slots:
    void writeThenRead_roundTrip()
    {
        QTemporaryDir dir;
        const QString path = window_state::fileIn(dir.path());
        const QString error = writeError(path, sample());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(window_state::read(path) == sample());
        QVERIFY(window_state::read(dir.filePath(QStringLiteral("absent.json"))) == State());
    }

    // The columns and split values are expected list lengths, while recent is compared entry by
    // entry.
    void damagedFile_givesWhatCanBeTrusted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("split");
        QTest::addColumn<QStringList>("recent");
        QTest::newRow("empty") << QByteArray() << 0 << 0 << QStringList();
        QTest::newRow("not JSON") << QByteArray("\xff\xfe garbage {") << 0 << 0 << QStringList();
        // Nothing is salvaged from the part before the cut.
        QTest::newRow("cut off") << window_state::encode(sample()).left(40) << 0 << 0 << QStringList();
        QTest::newRow("an array") << QByteArray("[1,2,3]") << 0 << 0 << QStringList();
        QTest::newRow("wrong types") << kWrongTypes << 0 << 0 << QStringList();
        QTest::newRow("negative and fractional widths") << kBadWidths << 0 << 0 << QStringList();
        QTest::newRow("a split of three") << kSplitOfThree << 2 << 0 << QStringList();
        QTest::newRow("relative, empty, repeated and too many recent")
            << kRecentMess << 0 << 0
            << QStringList { QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d"),
                   QStringLiteral("/e"), QStringLiteral("/f"), QStringLiteral("/g"), QStringLiteral("/h"),
                   QStringLiteral("/i"), QStringLiteral("/j") };
    }
    void damagedFile_givesWhatCanBeTrusted()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, columns);
        QFETCH(int, split);
        QFETCH(QStringList, recent);
        QTemporaryDir dir;
        const QString path = window_state::fileIn(dir.path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the buffered bytes; before that, read() could find the file still empty.
        f.close();
        const State s = window_state::read(path);
        QCOMPARE(int(s.columnWidths.size()), columns);
        QCOMPARE(int(s.splitSizes.size()), split);
        QCOMPARE(s.recent, recent);
    }

    void notAFile_readsAsDefault()
    {
        QTemporaryDir dir;
        const QString path = window_state::fileIn(dir.path());
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        QVERIFY(window_state::read(path) == State());
        QVERIFY(!writeError(path, sample()).isEmpty());
    }

    void unwritable_saysWhy_andLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = window_state::fileIn(dir.path());
        // Puts down the old file that the last check expects to find unchanged.
        QCOMPARE(writeError(path, sample()), QString());
        const QString error = writeError(dir.filePath(QStringLiteral("no/such/folder/state.json")), sample());
        QVERIFY2(error.contains(QStringLiteral("no/such/folder")), qPrintable(error));
        // The existing file stays readable, but no new entry can be made in the folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(dir.filePath(QStringLiteral("probe")));
        // Permission bits do not stop root, so a trial file tells whether the folder really
        // refuses.
        const bool refused = !probe.open(QIODevice::WriteOnly);
        probe.remove();
        State other = sample();
        // Differs from the sample in its recent list, so a write that got through would show in
        // the final read.
        other.recent.clear();
        // The result is only stored here: a failing check returns at once, and the folder must
        // first be writable again for QTemporaryDir to delete its contents.
        const bool written = writeError(path, other).isEmpty();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!refused)
            QSKIP("running as a user whom a read-only folder does not stop");
        QVERIFY(!written);
        QVERIFY(window_state::read(path) == sample());
    }

    // The layout earlier versions wrote (four blanks, members in another
    // order, numbers as doubles, a name escaped) still gives the same state.
    void earlierVersionsFile_readsTheSame()
    {
        // It is the value that counts, not the notation: 140.0 and 4e2 must give 140 and 400,
        // though 1.5 is refused elsewhere.
        const QByteArray earlier
            = "{\n"
              "    \"columns\": [\n        180,\n        320,\n        290,\n        140.0\n    ],\n"
              "    \"geometry\": \"AdnQywAD\",\n"
              "    \"recent\": [\n        \"/home/u/\\uacc4\\ud68d.json\",\n"
              "        \"/tmp/b.json\"\n    ],\n"
              "    \"split\": [\n        210,\n        4e2\n    ],\n"
              "    \"version\": 1\n"
              "}\n";
        QVERIFY(window_state::decode(earlier) == sample());
        QVERIFY(window_state::decode(window_state::encode(sample())) == sample());
    }

    void addRecent_latestFirstOnceAndCut()
    {
        QStringList recent;
        // Twelve additions against a limit of ten push out the two oldest, 0 and 1, leaving 11
        // down to 2.
        for (int i = 0; i < 12; ++i)
            window_state::addRecent(recent, QStringLiteral("/d/%1.json").arg(i));
        QCOMPARE(recent.size(), window_state::kRecentLimit);
        QCOMPARE(recent.first(), QStringLiteral("/d/11.json"));
        QCOMPARE(recent.last(), QStringLiteral("/d/2.json"));
        // The path is cleaned before it is compared: this one becomes "/d/5.json", already listed,
        // so that entry moves to the front and the size stays the same.
        window_state::addRecent(recent, QStringLiteral("/d/./x/../5.json"));
        QCOMPARE(recent.first(), QStringLiteral("/d/5.json"));
        QCOMPARE(recent.count(QStringLiteral("/d/5.json")), 1);
        QCOMPARE(recent.size(), window_state::kRecentLimit);
    }
};

QTEST_GUILESS_MAIN(TestWindowState)
#include "tst_window_state.moc"
