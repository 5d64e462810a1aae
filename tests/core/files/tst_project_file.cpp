// The project file: the plain form byte for byte (checked against fixtures
// written by Python's json module), every reading rule and failure class, and
// writes that never pass off a failure as success nor leave half a file.
#include "core/document/document.h"
#include "core/document/issue_schema.h"
#include "core/files/crypto.h"
#include "core/files/file_errors.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "core/files/utf8.h"
#include "core/shell/platform.h"
#include "support/file_bytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

using namespace tolvane;
using tolvane::files::readProjectText;
using tolvane::files::write_json;
using tolvane::files::writeProjectJson;

namespace {
using test::readFile;
using test::writeFile;

// Stops the whole run through qFatal when the file is missing, since a failing QVERIFY only
// returns from a void function and this one must return bytes. The _data functions call it too,
// before any row is run. TOLVANE_TEST_DATA has to be a string literal, because it is joined to "/"
// at compile time.
QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(TOLVANE_TEST_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Takes the first `limit` bytes, then refuses every write.
class FailDevice : public QIODevice {
public:
    // The device opens itself, as QIODevice::write refuses a device that is not open. A limit of 0
    // makes the very first write fail.
    explicit FailDevice(qint64 limit)
        : m_limit(limit)
    {
        open(QIODevice::WriteOnly);
    }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Takes what still fits and reports that shorter count, then fails on the next call. With
    // limit 7 and 18 bytes offered, the first call stores 7 and returns 7; the second finds no
    // room, sets the error text and returns -1. The text is set only on that refusal, so a writer
    // under test has to go on after a short count to be able to report it.
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 room = m_limit - written.size();
        if (room <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = qMin(room, len);
        written.append(data, int(n));
        return n;
    }

private:
    // Bytes taken over the life of the device, not per call: writeData compares it with the size
    // of all that was written so far.
    qint64 m_limit;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name without the ending, which then runs once per row. The
// two are matched by name alone, so both must be renamed together.
class TestProjectFile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row. The line ending is a setting
    // shared by the whole process, and a failed QCOMPARE returns from a test before the test could
    // set it back; without this reset a later test would get CRLF text.
    void cleanup() { platform::setTextLineEnding(platform::LineEnding::LF); }

    void emptyDocument_is18BytesWithLf_20WithCrLf();
    void plainForm_matchesPythonJsonDumps_data();
    void plainForm_matchesPythonJsonDumps();
    void richFixture_readsEveryCharacterExactly();
    void unknownMembers_surviveReadThenWrite_inOrderAndToTheDigit();
    void issueFields_surviveReadThenWrite_asWritten();
    void topLevelArray_isTheIssueArray_writtenBackAsObject();
    void topLevelObject_otherMembersDropped_missingIssuesGivesEmptyDocument();
    void crlfFile_readsLikeLf();
    void strings_escapedAtEveryPlace_data();
    void strings_escapedAtEveryPlace();
    void byteOrderMarksInStrings_surviveReadThenWrite_data();
    void byteOrderMarksInStrings_surviveReadThenWrite();
    void structureCheck_refuses_data();
    void structureCheck_refuses();
    void structureCheck_largeDocument_namesTheFirstFailure_data();
    void structureCheck_largeDocument_namesTheFirstFailure();
    void structureCheck_accepts_data();
    void structureCheck_accepts();
    void readingRules_classifyEachFailure_data();
    void readingRules_classifyEachFailure();
    void loadProjectFile_sameAsTheWholeBytes_data();
    void loadProjectFile_sameAsTheWholeBytes();

    void writeToDevice_failingPartWay_reportsFailure_data();
    void writeToDevice_failingPartWay_reportsFailure();
    void streamedPlainForm_sameBytes_failurePartWayReported_data();
    void streamedPlainForm_sameBytes_failurePartWayReported();
    void loadProject_passwordSteps_data();
    void loadProject_passwordSteps();
    void loadProject_sealedFileOutcomes_data();
    void loadProject_sealedFileOutcomes();
    void loadProject_tellsWhatSaveWouldDrop();
    void encodeProject_plainAndEncrypted_openAgain();
    void writeFileAtomically_writesAndReplaces();
    void writeFileAtomically_folderIsAFile_fails();
    void writeFileAtomically_failedWrite_leavesOldFileWhole();
    void writeFileAtomically_fileSizeLimitHit_leavesOldFileWhole();
};

// writeProjectJson puts bare line feeds, and platform::toPlatformLineEndings makes the change to
// CRLF as a step of its own. The form has two line breaks, so 18 bytes grow to 20. The bytes are
// compared as hex so that a failure shows the carriage returns.
void TestProjectFile::emptyDocument_is18BytesWithLf_20WithCrLf()
{
    const QByteArray lf = writeProjectJson(Document());
    QCOMPARE(lf, QByteArray("{\n  \"issues\": []\n}"));
    QCOMPARE(lf.size(), 18);
    platform::setTextLineEnding(platform::LineEnding::CRLF);
    QCOMPARE(platform::toPlatformLineEndings(lf).toHex(' '),
        QByteArray("7b 0d 0a 20 20 22 69 73 73 75 65 73 22 3a 20 5b 5d 0d 0a 7d"));
}

void TestProjectFile::plainForm_matchesPythonJsonDumps_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QStringLiteral("empty");
    QTest::newRow("one issue, one link") << QStringLiteral("example");
    QTest::newRow("Korean, emoji, controls, quotes, slashes, numbers") << QStringLiteral("rich");
}

void TestProjectFile::plainForm_matchesPythonJsonDumps()
{
    QFETCH(QString, name);
    const QByteArray expected = fixture(QStringLiteral("layout_%1.json").arg(name));
    // From the compact ASCII form (every \u escape, surrogate pairs) and from
    // the plain form itself: both must give Python's bytes.
    QCOMPARE(writeProjectJson(readProjectText(fixture(QStringLiteral("layout_%1.compact.json").arg(name)))), expected);
    QCOMPARE(writeProjectJson(readProjectText(expected)), expected);
}

void TestProjectFile::richFixture_readsEveryCharacterExactly()
{
    const Document d = readProjectText(fixture(QStringLiteral("layout_rich.compact.json")));
    QCOMPARE(d.size(), size_t(3));
    // U+0000 to U+001F and U+007F, 33 characters in all. They are appended one by one because the
    // list begins with NUL, which would end a literal given to fromUtf16 without a length.
    QString controls;
    for (int c = 0; c < 0x20; ++c)
        controls += QChar(c);
    controls += QChar(0x7f);
    QCOMPARE(doc::issueDesc(d[0]),
        QString::fromUtf16(u"줄1\n줄2\r\n탭\t끝 ") + controls
            + QString::fromUtf16(u" \"인용\" \\역슬래시\\ /슬래시/ </script>"));
    // U+FEFF stands last in the expected name. At the front, fromUtf16 would take it for a byte
    // order mark rather than a character of the text.
    QCOMPARE(doc::issueName(d[0]), QString::fromUtf16(u"이슈 🙂 emoji 👩‍💻 \u2028\ufeff"));
    QCOMPARE(d[0].object()[0].first, QStringLiteral("desc")); // file order, not the form's order
}

// The numbers are ones that a detour through a machine type would change. 18446744073709551616 is
// 2 to the 64th, one more than an unsigned 64-bit integer holds; -9223372036854775809 is one below
// the signed range; 1e400 and the 330 digits are past the largest double; -0, 1E+2 and -1.5e-0007
// would come back spelled differently. A number must therefore be carried as its text. "desc"
// standing after "x" checks that known members are not moved to the front.
void TestProjectFile::unknownMembers_surviveReadThenWrite_inOrderAndToTheDigit()
{
    // Already in the plain layout, so a faithful read and write is the identity.
    const QByteArray text = QByteArray(R"({
  "issues": [
    {
      "id": 18446744073709551616,
      "name": "a",
      "x": {
        "z": 1e400,
        "a": [
          -0,
          0.1,
          1000000000000000.0,
          1E+2,
          -1.5e-0007,
          -9223372036854775809,
          )")
        + QByteArray(330, '7') + QByteArray(R"(
        ],
        "m": {
          "deep": [
            {
              "k": null
            }
          ],
          "empty": {},
          "none": []
        }
      },
      "desc": null,
      "links": [
        {
          "note": null,
          "link": "l",
          "active": "yes",
          "extra": false
        }
      ],
      "after": true
    }
  ]
})");
    // One comparison covers member order, number spelling, nulls, empty containers and layout,
    // since a change in any of them changes the bytes.
    QCOMPARE(writeProjectJson(readProjectText(text)), text);
}

// The issue's state, tags, due date and stamps are kept as written, also
// where they read as none, and in the file's order.
void TestProjectFile::issueFields_surviveReadThenWrite_asWritten()
{
    const QByteArray text = QByteArray(R"({
  "issues": [
    {
      "modified": "2027-01-02T10:00:00+09:00",
      "name": "a",
      "state": "done",
      "tags": [
        "ui",
        "긴급"
      ],
      "desc": "d",
      "due": "2027-01-31",
      "created": "2027-01-01T09:30:00+09:00",
      "links": []
    },
    {
      "state": "DONE",
      "tags": [
        1,
        "x",
        null
      ],
      "due": "2027-02-30",
      "created": "yesterday",
      "modified": 17
    },
    {
      "name": "b"
    }
  ]
})");
    const Document d = readProjectText(text);
    QCOMPARE(writeProjectJson(d), text);
    // The accessors are more selective than the file. "DONE" does not count as done, as the case
    // must match; of the tags 1, "x" and null only the text is given; 2027-02-30 is no calendar
    // date and reads as invalid. None of this may reach the stored record, whose bytes were
    // compared just above.
    QVERIFY(schema::isDone(d[0]) && !schema::isDone(d[1]));
    QCOMPARE(schema::tags(d[1]), QStringList { QStringLiteral("x") });
    QVERIFY(!schema::date(d[1], schema::Field::Due).isValid());
}

void TestProjectFile::topLevelArray_isTheIssueArray_writtenBackAsObject()
{
    const Document d = readProjectText(QByteArray(R"([{"name": "a"}, {}])"));
    QCOMPARE(d.size(), size_t(2));
    // The text goes in as a bare array and comes out under "issues", so reading and writing is not
    // the identity here. An issue without members is written as {} on one line.
    QCOMPARE(
        writeProjectJson(d), QByteArray("{\n  \"issues\": [\n    {\n      \"name\": \"a\"\n    },\n    {}\n  ]\n}"));
}

void TestProjectFile::topLevelObject_otherMembersDropped_missingIssuesGivesEmptyDocument()
{
    const Document d = readProjectText(QByteArray(R"({"version": 2, "issues": [{"name": "a"}], "z": {}})"));
    QCOMPARE(writeProjectJson(d), QByteArray("{\n  \"issues\": [\n    {\n      \"name\": \"a\"\n    }\n  ]\n}"));
    // Member names are compared with their case: "Issues" is just another member to drop, so the
    // issue inside it is not read and the document is empty rather than refused.
    QVERIFY(readProjectText(QByteArray(R"({"version": 2, "Issues": [{}]})")).empty());
    QVERIFY(readProjectText(QByteArray("{}")).empty());
}

// Replacing each line feed touches the layout only. JSON does not allow a raw line feed inside a
// string, so the breaks within the texts are \n escapes and stay as they are. The check that the
// two differ keeps the test from passing on a fixture without line breaks.
void TestProjectFile::crlfFile_readsLikeLf()
{
    const QByteArray lf = fixture(QStringLiteral("layout_rich.json"));
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QVERIFY(crlf != lf);
    QCOMPARE(writeProjectJson(readProjectText(crlf)), lf);
}

// An escaped mark is written back as its three raw bytes, so the first row has different input and
// output, while the raw row is its own expected output. The literal is broken before the 2 for a
// reason: a hex escape in C++ takes all hex digits that follow, and \xBF2 would be one escape too
// large for a char.
void TestProjectFile::byteOrderMarksInStrings_surviveReadThenWrite_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("escaped, before text and alone")
        << QByteArray(R"({"issues":[{"name":"\ufeffX","keep":"\ufeff"}]})")
        << QByteArray("{\n  \"issues\": [\n    {\n      \"name\": \"\xEF\xBB\xBFX\",\n"
                      "      \"keep\": \"\xEF\xBB\xBF\"\n    }\n  ]\n}");
    // Already in the plain layout, so a faithful read and write is the identity.
    const QByteArray raw("{\n  \"issues\": [\n    {\n      \"name\": \"\xEF\xBB\xBF\xEF\xBB\xBF"
                         "2\",\n"
                         "      \"desc\": \"\xEF\xBB\xBF\xED\x95\x9C\",\n"
                         "      \"\xEF\xBB\xBFname\": \"\xEF\xBB\xBF\",\n"
                         "      \"links\": [\n        {\n          \"link\": \"\xEF\xBB\xBFhttp://a\",\n"
                         "          \"note\": \"\xEF\xBB\xBF\",\n          \"x\": [\n            \"\xEF\xBB\xBF\"\n"
                         "          ]\n        }\n      ]\n    }\n  ]\n}");
    QTest::newRow("raw bytes in texts and a member name") << raw << raw;
    // Were the mark dropped, this member would replace "name" with a number.
    QTest::newRow("member name apart from name only by the mark")
        << QByteArray(R"([{"name":"a","\ufeffname":5}])")
        << QByteArray(
               "{\n  \"issues\": [\n    {\n      \"name\": \"a\",\n      \"\xEF\xBB\xBFname\": 5\n    }\n  ]\n}");
}

void TestProjectFile::byteOrderMarksInStrings_surviveReadThenWrite()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);
    QCOMPARE(writeProjectJson(readProjectText(text)), written);
    // The decrypted text of an encrypted file takes the same way as a text.
    QCOMPARE(writeProjectJson(files::readProjectJson(utf8::decodeStrict(text))), written);
}

// Each text is well-formed JSON, so a refusal comes from the shape alone. The rows go from the
// outside in: the top level, the issue array, an issue, its texts, its links, and the members of a
// link.
void TestProjectFile::structureCheck_refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("issues null") << QByteArray(R"({"issues": null})");
    QTest::newRow("issues object") << QByteArray(R"({"issues": {}})");
    QTest::newRow("issues text") << QByteArray(R"({"issues": "x"})");
    QTest::newRow("top-level number") << QByteArray("3");
    QTest::newRow("top-level text") << QByteArray(R"("issues")");
    QTest::newRow("top-level true") << QByteArray("true");
    QTest::newRow("top-level null") << QByteArray("null");
    QTest::newRow("issue a number") << QByteArray(R"({"issues": [{}, 1]})");
    QTest::newRow("issue an array") << QByteArray(R"([[]])");
    QTest::newRow("issue null") << QByteArray(R"([null])");
    QTest::newRow("desc a number") << QByteArray(R"([{"desc": 1}])");
    QTest::newRow("name a boolean") << QByteArray(R"([{"name": false}])");
    QTest::newRow("name an object") << QByteArray(R"([{"name": {}}])");
    // Null is refused here, though name, desc, link and note may be null: only the texts have a
    // null that reads.
    QTest::newRow("links null") << QByteArray(R"([{"links": null}])");
    QTest::newRow("links object") << QByteArray(R"([{"links": {}}])");
    QTest::newRow("link record text") << QByteArray(R"([{"links": [{}, "a"]}])");
    QTest::newRow("link a number") << QByteArray(R"([{"links": [{"link": 5}]}])");
    QTest::newRow("note an array") << QByteArray(R"([{"links": [{"note": []}]}])");
    // The last of two equal names counts, so the good "ok" does not save this record.
    // structureCheck_accepts holds the reverse order, where the bad value comes first and is
    // replaced. The check must see the value that is left, not each one as it is read.
    QTest::newRow("later duplicate decides") << QByteArray(R"([{"desc": "ok", "desc": 1}])");
}

void TestProjectFile::structureCheck_refuses()
{
    // Passes only for a StructureError. A syntax or encoding error for one of these texts would
    // fail the row as well.
    QFETCH(QByteArray, text);
    QVERIFY_EXCEPTION_THROWN(readProjectText(text), StructureError);
}

// A large document is checked by several threads; the failure named is still
// the first in the document.
void TestProjectFile::structureCheck_largeDocument_namesTheFirstFailure_data()
{
    QTest::addColumn<QList<int>>("bad");
    QTest::addColumn<QString>("named");
    // The larger index is listed first but the lower one must be named. A check that reports
    // whichever slice fails first could name 31000 here, and do so only on some runs.
    QTest::newRow("in two slices, the later slice done first")
        << QList<int> { 31000, 12345 } << QStringLiteral("issues[12345].desc");
    QTest::newRow("only in the last issue") << QList<int> { 39999 } << QStringLiteral("issues[39999].desc");
    QTest::newRow("the first issue and a later one") << QList<int> { 0, 20000 } << QStringLiteral("issues[0].desc");
}

void TestProjectFile::structureCheck_largeDocument_namesTheFirstFailure()
{
    // Builds 40000 issues in which those listed in bad carry a number as desc. For the row 31000
    // and 12345 the message must start with "issues[12345].desc must be", so both the index and
    // the member are checked, while the rest of the wording is free.
    QFETCH(QList<int>, bad);
    QFETCH(QString, named);
    QByteArray text = "[";
    for (int i = 0; i < 40000; ++i)
        text += QByteArray(i ? "," : "") + (bad.contains(i) ? R"({"desc": 1})" : R"({"desc": "d", "links": []})");
    text += "]";
    try {
        readProjectText(text);
        // QFAIL returns from the test, so text that is wrongly accepted cannot pass by skipping
        // the catch.
        QFAIL("accepted");
    } catch (const StructureError& e) {
        QVERIFY2(e.message().startsWith(named + QStringLiteral(" must be")), qPrintable(e.message()));
    }
}

void TestProjectFile::structureCheck_accepts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("issues");
    QTest::newRow("nulls for texts") << QByteArray(
        R"([{"name": null, "desc": null, "links": [{"link": null, "note": null}]}])")
                                     << 1;
    // The type of "active" is left alone by the check, even though it sits beside link and note,
    // which are checked.
    QTest::newRow("active not examined") << QByteArray(R"([{"links": [{"active": "no"}, {"active": null}]}])") << 1;
    QTest::newRow("members absent") << QByteArray(R"([{}, {"links": []}])") << 2;
    QTest::newRow("empty array") << QByteArray("[]") << 0;
    QTest::newRow("earlier bad duplicate replaced") << QByteArray(R"([{"desc": 1, "desc": "ok"}])") << 1;
    // These members are not part of the shape check at all. A value of the wrong type loads and is
    // kept, as issueFields_surviveReadThenWrite_asWritten shows for a numeric stamp and a mixed
    // tag list.
    QTest::newRow("state, tags, due and stamps of any type") << QByteArray(
        R"([{"state": 1, "tags": "x", "due": [], "created": {}, "modified": false}, {"tags": [1, null]}])")
                                                             << 2;
}

void TestProjectFile::structureCheck_accepts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, issues);
    QCOMPARE(int(readProjectText(text).size()), issues);
}

void TestProjectFile::readingRules_classifyEachFailure_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    // Compared only when the failure is a JSON syntax error. The rows of the other kinds carry -1
    // as a filler that is not looked at.
    QTest::addColumn<int>("position");
    // The text is also cut off in the middle, so it would be a syntax error too. Expecting the
    // encoding error fixes the order: UTF-8 is checked before the syntax failure is reported.
    QTest::newRow("invalid UTF-8 before anything else")
        << QByteArray("{\"issues\": \xFF") << QStringLiteral("encoding") << -1;
    // ED A0 80 is U+D800 written in the three-byte pattern. UTF-8 excludes surrogates, so this
    // counts as bad encoding and not as an odd character in a name.
    QTest::newRow("encoded surrogate") << QByteArray("[{\"name\": \"\xED\xA0\x80\"}]") << QStringLiteral("encoding")
                                       << -1;
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("json") << 0;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"issues\": []}") << QStringLiteral("json") << 0;
    // The encryption prefix counts only at the very first byte. With a mark or a blank before it
    // the file is read as JSON and fails at the first character that cannot start a value: 0 for
    // the mark, 1 for the E after the blank. The literal is split because E is a hex digit and
    // would be drawn into the escape.
    QTest::newRow("byte-order mark before the prefix") << QByteArray("\xEF\xBB\xBF"
                                                                     "ENCv1:AAAA")
                                                       << QStringLiteral("json") << 0;
    QTest::newRow("blank before the prefix") << QByteArray(" ENCv1:AAAA") << QStringLiteral("json") << 1;
    // Four blank characters and no value: the position is the end of the text, not its start.
    QTest::newRow("blanks only") << QByteArray("  \n ") << QStringLiteral("json") << 4;
    // Counted from zero, the value of "due" starts at 29 and 2024 takes 29 to 32. That much is a
    // whole number, so the failure is at the minus sign, 33.
    QTest::newRow("malformed number") << QByteArray(R"({"issues":[{"name":"a","due":2024-01-05}]})")
                                      << QStringLiteral("json") << 33;
    // The brackets are never closed either, but the depth limit is reached before the end of the
    // text, so nesting is the failure reported.
    QTest::newRow("too deep") << QByteArray(2000, '[') << QStringLiteral("nesting") << -1;
    QTest::newRow("wrong shape") << QByteArray(R"({"issues": null})") << QStringLiteral("structure") << -1;
}

void TestProjectFile::readingRules_classifyEachFailure()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(int, position);
    // From the bytes, and as Open reads the file: in pieces, the same failure.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    writeFile(path, bytes);
    // Runs the same bytes through both readers and turns the outcome into a word, so that one
    // comparison tells a wrong class from no failure at all. "read" stands for no exception and is
    // expected by no row. The prompt is empty because none of these files gets as far as asking
    // for a password.
    for (const bool fromFile : { false, true }) {
        QString got;
        try {
            files::FileIdentity identity;
            if (fromFile)
                files::loadProjectFile(path, &identity, files::PasswordPrompt());
            else
                readProjectText(bytes);
            got = QStringLiteral("read");
        } catch (const EncodingError&) {
            got = QStringLiteral("encoding");
        } catch (const JsonSyntaxError& e) {
            got = QStringLiteral("json");
            QCOMPARE(int(e.position()), position);
        } catch (const NestingTooDeepError&) {
            got = QStringLiteral("nesting");
        } catch (const StructureError&) {
            got = QStringLiteral("structure");
        }
        QCOMPARE(got, kind);
    }
}

// Open reads the file in pieces: the document, the flags and the file's
// identity are those of reading its bytes whole.
void TestProjectFile::loadProjectFile_sameAsTheWholeBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("rich fixture") << fixture(QStringLiteral("layout_rich.compact.json"));
    QTest::newRow("top-level array") << QByteArray(R"([{"name": "a"}, {"name": "b", "links": []}])");
    QTest::newRow("other top-level data") << QByteArray(R"({"version": 2, "issues": [{"name": "a"}], "x": {}})");
    // Two bytes, fewer than the six of "ENCv1:". The look at the start of the file must cope with
    // getting less than it asked for.
    QTest::newRow("shorter than the encryption prefix") << QByteArray("[]");
    QTest::newRow("empty object") << QByteArray(" {} ");
    QTest::newRow("encrypted") << files::encodeProject(
        Document { doc::makeIssue(QStringLiteral("비밀"), QStringLiteral("d"), {}) }, QStringLiteral("pw"));
    QByteArray large = "{\"issues\": [";
    for (int i = 0; i < 80000; ++i)
        large += (i ? "," : "") + write_json(doc::makeIssue(QStringLiteral("이슈 %1").arg(i), QStringLiteral("d"), {}));
    // The shift binds tighter than the comparison, so this asks for more than 4194304 bytes. If
    // the issues were made smaller, the row would quietly stop testing a file of several pieces;
    // this check prevents that.
    QVERIFY(large.size() > 4 << 20); // more than Open reads at a time
    QTest::newRow("larger than a piece") << large + "]}";
}

// Loads one file by path and the same bytes from memory, then compares the results field by field.
// The hash in the identity is that of the bytes as stored, so for the encrypted row it covers the
// sealed text and not the document inside. The prompt answers at once and matters for that row
// alone.
void TestProjectFile::loadProjectFile_sameAsTheWholeBytes()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    writeFile(path, bytes);
    files::PasswordPrompt prompt;
    prompt.ask = [] { return std::optional<QString>(QStringLiteral("pw")); };
    files::FileIdentity identity;
    const std::optional<files::LoadedProject> streamed = files::loadProjectFile(path, &identity, prompt);
    const std::optional<files::LoadedProject> whole = files::loadProject(bytes, prompt);
    QVERIFY(streamed && whole);
    QCOMPARE(streamed->issues, whole->issues);
    QCOMPARE(streamed->dropsMembers, whole->dropsMembers);
    QCOMPARE(streamed->encrypted, whole->encrypted);
    QCOMPARE(identity.hash, files::contentHash(bytes));
    QCOMPARE(identity.stamp, files::stampOf(path));
    // A step that throws (a cancelled Open) stops the read at once, also
    // while the threads still read the piece before.
    if (bytes.size() > 4 << 20 && !whole->encrypted) {
        // Counts the calls that report progress; a call with nothing read yet is not counted. The
        // third one throws, and the count still being 3 afterwards shows that the step was not
        // called again. The exception must also arrive with its own type, not wrapped in a write
        // or read error.
        int pieces = 0;
        const files::ReadStep cancel = [&](qint64 done, qint64) {
            if (done > 0 && ++pieces == 3) // the first bytes, a piece, then one more
                throw std::runtime_error("cancelled");
        };
        QVERIFY_EXCEPTION_THROWN(files::loadProjectFile(path, &identity, prompt, cancel), std::runtime_error);
        QCOMPARE(pieces, 3);
    }
}

void TestProjectFile::writeToDevice_failingPartWay_reportsFailure_data()
{
    QTest::addColumn<int>("limit");
    // The limits are measured against the 18 bytes of the empty document, so 17 leaves out just
    // the closing brace.
    QTest::newRow("nothing taken") << 0;
    QTest::newRow("part taken") << 7;
    QTest::newRow("one byte short") << 17;
}

namespace {
// The reason a failed write gives; empty when it did not fail.
QString writeError(const std::function<void()>& write)
{
    // Catches WriteError alone; another exception passes through and fails the test. Success is
    // told by the empty text, so the callers that expect a failure rely on the message having some
    // words in it.
    try {
        write();
    } catch (const WriteError& e) {
        return e.message();
    }
    return QString();
}
} // namespace

void TestProjectFile::writeToDevice_failingPartWay_reportsFailure()
{
    QFETCH(int, limit);
    const QByteArray bytes = writeProjectJson(Document());
    FailDevice device(limit);
    const QString error = writeError([&] { files::writeToDevice(&device, bytes); });
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
    // What the device holds must be exactly the start of the text. With limit 7 that is the brace,
    // the line feed, two blanks, the quote and "is"; a writer that repeated or skipped bytes after
    // the short count would show here.
    QCOMPARE(device.written, bytes.left(limit));

    // The counterpart: a device that takes all gives no error, so the check above cannot pass with
    // a writer that always fails.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QCOMPARE(writeError([&] { files::writeToDevice(&buffer, bytes); }), QString());
    QCOMPARE(buffer.data(), bytes);
}

void TestProjectFile::writeFileAtomically_writesAndReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.json"));
    files::writeFileAtomically(path, QByteArray("first"));
    QCOMPARE(readFile(path), QByteArray("first"));
    // The second text is shorter than the first on purpose of the check: writing over the old
    // bytes without cutting the file would leave "2ndst". The listing afterwards shows that no
    // helper file stays beside the target.
    files::writeFileAtomically(path, QByteArray("2nd"));
    QCOMPARE(readFile(path), QByteArray("2nd"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("plan.json") });
}

void TestProjectFile::writeFileAtomically_folderIsAFile_fails()
{
    // Root ignores permissions; a folder that is a regular file stops it too.
    QTemporaryDir dir;
    // The target is then a path below a regular file, which the system cannot create for any user.
    // The error has to name the file, and the regular file in the way must keep its content.
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    QVERIFY(writeFile(notAFolder, QByteArray("x")));
    const QString error
        = writeError([&] { files::writeFileAtomically(notAFolder + QStringLiteral("/plan.json"), QByteArray("{}")); });
    QVERIFY(error.contains(QStringLiteral("plan.json")));
    QCOMPARE(readFile(notAFolder), QByteArray("x"));
}

void TestProjectFile::writeFileAtomically_failedWrite_leavesOldFileWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.json"));
    const QByteArray old = fixture(QStringLiteral("layout_rich.json"));
    QVERIFY(writeFile(path, old));
    const QByteArray next = writeProjectJson(Document());
    // Uses the form that takes a callback. The callback writes 5 bytes and then throws, so the new
    // content has begun when the failure comes. The callback's own message must reach the caller,
    // the old file must keep its bytes, and the half-written one must be gone.
    const QString error = writeError([&] {
        files::writeFileAtomically(path, [&next](QIODevice* device) {
            device->write(next.left(5));
            throw WriteError(QStringLiteral("disk full"));
        });
    });
    QVERIFY(error.contains(QStringLiteral("disk full")));
    QCOMPARE(readFile(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("plan.json") });
}

void TestProjectFile::writeFileAtomically_fileSizeLimitHit_leavesOldFileWhole()
{
    // A real write failure part-way, even for root: the file size limit.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.json"));
    QVERIFY(writeFile(path, QByteArray("old content")));
    rlimit saved {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with an error instead, and that is the failure the test needs.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges. 4096 bytes are far less than the 100000 to be written.
    small.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const QString error = writeError([&] { files::writeFileAtomically(path, QByteArray(100000, 'x')); });
    // The limit and the handler hold for the whole process, so both are put back before the first
    // check: a QVERIFY that fails returns at once, and later tests would then run with the small
    // limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(path), QByteArray("old content"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("plan.json") });
}

// Open's password steps: a wrong password is said and asked again, up to three
// times; cancelling or three wrong ones give nothing.
void TestProjectFile::loadProject_passwordSteps_data()
{
    QTest::addColumn<QStringList>("answers"); // "<cancel>" cancels
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("wrongSaid");
    QTest::newRow("right at once, blanks trimmed") << QStringList { QStringLiteral("  pw ") } << true << 0;
    QTest::newRow("wrong, then right") << QStringList { QStringLiteral("x"), QStringLiteral("pw") } << true << 1;
    QTest::newRow("cancelled") << QStringList { QStringLiteral("<cancel>") } << false << 0;
    // The fourth answer is right but must not be asked for: three wrong ones end the attempt, and
    // the file stays closed.
    QTest::newRow("wrong three times") << QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
        QStringLiteral("pw") } << false << 3;
}

void TestProjectFile::loadProject_passwordSteps()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, opens);
    QFETCH(int, wrongSaid);
    const Document doc { doc::makeIssue(QStringLiteral("비밀 🚀"), QStringLiteral("d"), {}) };
    const QByteArray sealed = files::encodeProject(doc, QStringLiteral("pw"));
    QVERIFY(sealed.startsWith("ENCv1:") && !sealed.contains('\n'));
    int asked = 0;
    int wrong = 0;
    files::PasswordPrompt prompt;
    prompt.ask = [&]() -> std::optional<QString> {
        // value() gives an empty text past the end of the list, so a loader that asks too often
        // does not crash the test but is caught by the count of at most three. For "wrong, then
        // right" the prompt is called twice and wrong once.
        const QString a = answers.value(asked++);
        if (a == QStringLiteral("<cancel>"))
            return std::nullopt;
        return a;
    };
    prompt.wrong = [&] { ++wrong; };
    const std::optional<files::LoadedProject> loaded = files::loadProject(sealed, prompt);
    QCOMPARE(loaded.has_value(), opens);
    QCOMPARE(wrong, wrongSaid);
    QVERIFY(asked <= 3);
    if (opens) {
        QCOMPARE(loaded->issues, doc);
        QVERIFY(loaded->encrypted && loaded->key);
    }
}

// What a sealed file gives under the right password, read from bytes, as
// Open reads the file and with the session's key: the document, a wrong
// password said each time (damage looks alike on purpose), or a damaged
// file's own error before anything is asked.
void TestProjectFile::loadProject_sealedFileOutcomes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("outcome"); // "opens", "wrong", "encoding" or "json"
    // Fixed salt and nonce make the sealed bytes the same on each run, so the rows that cut or
    // alter them hit the same place. The test also looks for this salt in the key it gets back.
    const QByteArray salt(16, '\x21'), nonce(16, '\x43');
    const auto seal = [&](const QByteArray& plain) -> QByteArray {
        return crypto::encryptBytesWith(plain, QStringLiteral("pw"), salt, nonce);
    };
    const auto file = [](const QByteArray& blob) -> QByteArray { return "ENCv1:" + blob.toBase64(); };
    const QByteArray json = R"([{"name": "비밀 🚀", "desc": "d"}])";
    const QByteArray good = file(seal(json));
    QTest::newRow("as sealed") << good << QStringLiteral("opens");
    QByteArray broken = good;
    // The step of 77 covers the two characters just inserted plus 75 of the text. The size is read
    // anew each time round, as the text grows with each break.
    for (int at = 70; at < broken.size(); at += 77)
        broken.insert(at, "\r\n");
    QTest::newRow("line breaks in the Base64") << broken << QStringLiteral("opens");
    // Characters that are valid UTF-8 but no Base64 are skipped. The last row puts a byte at the
    // same place that is not UTF-8 at all, and that is an encoding error before the password is
    // asked for.
    QTest::newRow("UTF-8 letters in the Base64") << QByteArray(good).insert(40, "한é") << QStringLiteral("opens");
    // The bytes decrypt under the right password, yet the outcome is a wrong password and not an
    // encoding error. Only plaintext that is UTF-8 but not JSON, two rows on, gives an error of
    // its own.
    QTest::newRow("plaintext not UTF-8") << file(seal("[{\"name\": \"\xED\xA0\x80\"}]")) << QStringLiteral("wrong");
    QTest::newRow("plaintext Latin-1 outside strings")
        << file(seal("[{\"name\": \"a\"}]\xE9")) << QStringLiteral("wrong");
    QTest::newRow("plaintext not JSON") << file(seal(R"([{"name": "a"},])")) << QStringLiteral("json");
    QTest::newRow("misplaced padding") << QByteArray(good).insert(30, "=") << QStringLiteral("wrong");
    QTest::newRow("incomplete group") << good + "Q" << QStringLiteral("wrong");
    QTest::newRow("truncated to 47 bytes") << file(seal(json).left(47)) << QStringLiteral("wrong");
    QTest::newRow("truncated ciphertext") << file(seal(json).chopped(3)) << QStringLiteral("wrong");
    QByteArray flipped = seal(json);
    flipped[40] = char(flipped[40] ^ 1); // in the tag
    QTest::newRow("altered tag") << file(flipped) << QStringLiteral("wrong");
    // The prefix alone already makes the file an encrypted one: it is not tried as JSON, and the
    // password is asked for although there is nothing behind it.
    QTest::newRow("prefix only") << QByteArray("ENCv1:") << QStringLiteral("wrong");
    QTest::newRow("not UTF-8 between the Base64") << QByteArray(good).insert(40, "\xFF") << QStringLiteral("encoding");
}

void TestProjectFile::loadProject_sealedFileOutcomes()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sealed.json"));
    writeFile(path, file);
    auto known = std::make_shared<crypto::SessionKey>(QStringLiteral("pw"));
    known->derive(); // a salt of its own: the file's is opened rekeyed
    // Way 0 loads from the bytes, way 1 from the file by path, way 2 from the bytes with a session
    // key already known. A sealed file must end the same in all three; only the number of
    // questions may differ.
    for (const int way : { 0, 1, 2 }) {
        int asked = 0, wrong = 0;
        files::PasswordPrompt prompt;
        prompt.ask = [&] {
            ++asked;
            return std::optional<QString>(QStringLiteral("pw"));
        };
        prompt.wrong = [&] { ++wrong; };
        if (way == 2)
            prompt.known = known;
        QString got;
        try {
            files::FileIdentity identity;
            const std::optional<files::LoadedProject> loaded
                = way == 1 ? files::loadProjectFile(path, &identity, prompt) : files::loadProject(file, prompt);
            got = loaded ? QStringLiteral("opens") : QStringLiteral("wrong");
            if (loaded) {
                QVERIFY(loaded->encrypted && loaded->key);
                QCOMPARE(loaded->issues.size(), size_t(1));
                // The key handed back carries the salt of the file, also in way 2, where the known
                // key was derived with another one.
                QCOMPARE(loaded->key->salt(), QByteArray(16, '\x21'));
            }
        } catch (const EncodingError&) {
            got = QStringLiteral("encoding");
        } catch (const JsonSyntaxError&) {
            got = QStringLiteral("json");
        }
        QCOMPARE(got, outcome);
        // A wrong outcome means three questions in each way; in way 2 the known key fails first
        // without being counted as a wrong answer. An encoding error comes before any question.
        // Files that open or hold bad JSON need one question, or none in way 2, where the known
        // password serves.
        const bool asks = outcome == QStringLiteral("wrong") || (outcome != QStringLiteral("encoding") && way != 2);
        QCOMPARE(asked, outcome == QStringLiteral("wrong") ? 3 : asks ? 1 : 0);
        QCOMPARE(wrong, outcome == QStringLiteral("wrong") ? 3 : 0);
    }
}

void TestProjectFile::loadProject_tellsWhatSaveWouldDrop()
{
    // value() throws if nothing was loaded, so a refused text cannot pass as one that drops
    // nothing.
    const auto drops = [](const char* text) {
        return files::loadProject(QByteArray(text), files::PasswordPrompt()).value().dropsMembers;
    };
    QVERIFY(!drops(R"({"issues": []})"));
    QVERIFY(!drops(R"([{"name": "a"}])"));
    // An ordinary JSON object with no "issues" loads as an empty document. This flag is what tells
    // it from a project file that really is empty: saving would lose both members.
    QVERIFY(drops(R"({"name": "package", "version": "1.0.0"})"));
    QVERIFY(drops(R"({"issues": [], "version": 2})"));
    // A plain file never asks for a password.
    QVERIFY(!files::loadProject(QByteArray("{}"), files::PasswordPrompt()).value().encrypted);
}

void TestProjectFile::encodeProject_plainAndEncrypted_openAgain()
{
    const Document doc = readProjectText(fixture(QStringLiteral("layout_rich.compact.json")));
    platform::setTextLineEnding(platform::LineEnding::CRLF);
    const QByteArray crlf = files::encodeProject(doc);
    platform::setTextLineEnding(platform::LineEnding::LF);
    // The setting is back at LF here, so the expected text has bare line feeds until the replace.
    // Were it still CRLF, the replace would turn each break into \r\r\n. The encoded bytes were
    // made earlier, while CRLF was set.
    QCOMPARE(crlf, platform::toPlatformLineEndings(writeProjectJson(doc)).replace("\n", "\r\n"));
    QCOMPARE(files::loadProject(crlf, files::PasswordPrompt()).value().issues, doc);
    files::PasswordPrompt prompt;
    prompt.ask = [] { return std::optional<QString>(QStringLiteral("키")); };
    QCOMPARE(files::loadProject(files::encodeProject(doc, QStringLiteral("키")), prompt).value().issues, doc);
}

void TestProjectFile::strings_escapedAtEveryPlace_data()
{
    QTest::addColumn<QString>("special");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("quote") << QStringLiteral("\"") << QByteArray("\\\"");
    QTest::newRow("backslash") << QStringLiteral("\\") << QByteArray("\\\\");
    QTest::newRow("line feed") << QStringLiteral("\n") << QByteArray("\\n");
    QTest::newRow("unit separator") << QString(QChar(0x1F)) << QByteArray("\\u001f");
    QTest::newRow("NUL") << QString(QChar(0)) << QByteArray("\\u0000");
    QTest::newRow("DEL as itself") << QString(QChar(0x7F)) << QByteArray("\x7F");
    QTest::newRow("slash as itself") << QStringLiteral("/") << QByteArray("/");
    QTest::newRow("e acute") << QString(QChar(0xE9)) << QByteArray("\xC3\xA9");
    QTest::newRow("Hangul") << QString(QChar(0xD55C)) << QByteArray("\xED\x95\x9C");
    QTest::newRow("emoji") << QString::fromUcs4(U"\U0001F600") << QByteArray("\xF0\x9F\x98\x80");
    // A surrogate without its partner has no UTF-8 form, so the expected bytes are not spelled
    // out: the writer has to agree with what QString::toUtf8 makes of it.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) << QString(QChar(0xD800)).toUtf8();
    QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << QString(QChar(0xDC00)).toUtf8();
}

// The writer takes eight ASCII characters at a time: a character that needs
// a look is written right wherever it falls, and so is the text around it.
void TestProjectFile::strings_escapedAtEveryPlace()
{
    QFETCH(QString, special);
    QFETCH(QByteArray, written);
    const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    // The start runs from 0 to 20, so the special character falls on each of the eight places of a
    // group, in the first two groups and into the third. The tails of 7, 8 and 9 lie around one
    // full group after it, and 15 is one short of two. That is 126 texts per row.
    for (int at = 0; at <= 20; ++at)
        for (int tail : { 0, 1, 7, 8, 9, 15 }) {
            const QString text = latin.left(at) + special + latin.left(tail);
            const QByteArray expected
                = "[\"" + latin.left(at).toLatin1() + written + latin.left(tail).toLatin1() + "\"]";
            QCOMPARE(files::write_json(json::Array { json::Value(text) }, files::JsonLayout::Compact), expected);
        }
}

void TestProjectFile::streamedPlainForm_sameBytes_failurePartWayReported_data()
{
    QTest::addColumn<int>("limit"); // bytes the device takes; -1: all
    QTest::newRow("all taken") << -1;
    QTest::newRow("nothing taken") << 0;
    // A megabyte is 1048576 bytes, so the first piece fits whole and the second is cut after some
    // 450000.
    QTest::newRow("fails in the second piece") << 1500000;
    // The length of the text is not known while the rows are made, so -2 is a mark that the test
    // replaces with the size less one.
    QTest::newRow("one byte short") << -2;
}

// Save hands the text to the file a megabyte at a time: the bytes are the
// ones the whole text has, and a device that stops taking them is reported.
void TestProjectFile::streamedPlainForm_sameBytes_failurePartWayReported()
{
    QFETCH(int, limit);
    Document d;
    // Each description is 400 Hangul syllables of three bytes, so the descriptions alone come to
    // 7200000 bytes, several pieces. The piece borders fall among multi-byte characters and
    // escapes such as the quotes and the line feed in the link's note.
    for (int i = 0; i < 6000; ++i)
        d.push_back(doc::makeIssue(QStringLiteral("이슈 %1").arg(i), QString(400, QChar(0xD55C + i % 7)),
            { doc::makeLink(QStringLiteral("https://example.org/%1").arg(i), QStringLiteral("\"주석\"\n"), i % 2) }));
    const QByteArray whole = writeProjectJson(d, true);
    QVERIFY(whole.size() > 3000000);
    if (limit == -1) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(writeError([&] { writeProjectJson(&buffer, d, true); }), QString());
        QCOMPARE(buffer.data(), whole);
        return;
    }
    if (limit == -2)
        limit = whole.size() - 1;
    FailDevice device(limit);
    const QString error = writeError([&] { writeProjectJson(&device, d, true); });
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
    // The device must hold the exact start of the whole text, so a piece sent twice, left out or
    // in the wrong order fails here even though the error itself was reported.
    QCOMPARE(device.written, whole.left(limit));
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source and not in a header, so the moc output has to be included after it, or
// its meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_project_file.moc"
