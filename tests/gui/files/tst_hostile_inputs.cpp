// Large and hostile files where outside data enters: a 50 MB project file,
// nesting 100,000 levels deep, and language files of 10 MB or deep nesting.
// None may crash, hang or eat memory without bound; a refusal says why.
#include "core/files/file_errors.h"
#include "core/files/json_reader.h"
#include "core/files/project_file.h"
#include "gui/i18n/i18n.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested in its own #if because a compiler without __has_feature could not parse a test that calls
// it on the same line as the defined check.
#define TOLVANE_CLANG_ASAN 1
#endif
#endif
#ifndef TOLVANE_CLANG_ASAN
// Always defined, as 0 or 1, so that the memory bound below can test its value directly.
#define TOLVANE_CLANG_ASAN 0
#endif

using namespace tolvane;

namespace {
using test::readFile;
using test::writeFile;

constexpr qsizetype kMB = 1024 * 1024;

// About 50 MB of project file in one of three shapes.
QByteArray fiftyMegabytes(const QString& shape)
{
    QByteArray out;
    // One megabyte of slack: each shape passes 50 MB by less than that, so the buffer is not moved
    // and copied while it grows.
    out.reserve(51 * kMB);
    if (shape == QLatin1String("many issues")) {
        out += "{\"issues\":[";
        const QByteArray issue
            = R"({"name":"이슈","desc":"설명 \"x\"\n둘째 줄","links":[{"link":"https://example.org/a?b=1","note":"주석","active":true}]},)";
        // The raw string keeps its backslashes, so they reach the file as JSON escapes. An issue
        // takes about 130 bytes, which makes some 400,000 of them in 50 MB.
        while (out.size() < 50 * kMB)
            out += issue;
        // Drops the comma after the last issue, which JSON does not allow.
        out.chop(1);
        out += "]}";
    } else if (shape == QLatin1String("one long text")) {
        out += "[{\"name\":\"big\",\"desc\":\"";
        out += QByteArray(50 * kMB, 'x');
        out += "\"}]";
    } else { // unknown members: numbers kept as their text
        out += "[{\"name\":\"n\",\"k\":[";
        while (out.size() < 50 * kMB)
            out += "123456789.0123456789e-12,";
        // The closing 0 gives the last comma a number to stand before, so the array stays valid.
        out += "0]}]";
    }
    return out;
}

// Peak memory of reading `path` as a project file, measured in a child
// process so that nothing else of this test counts; -1 when the read failed.
long peakKilobytesOfReading(const QString& path, qsizetype* issueCount)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Starts as a failure: when reading throws, the -1 is what the parent receives.
        long result[2] = { -1, 0 };
        try {
            const Document issues = files::readProjectText(readFile(path));
            rusage usage {};
            getrusage(RUSAGE_SELF, &usage);
            // The high-water mark of resident memory, which Linux gives in kilobytes. It is taken
            // while the issues are still alive.
            result[0] = usage.ru_maxrss;
            result[1] = long(issues.size());
        } catch (...) {
        }
        (void)!write(fds[1], result, sizeof result);
        // Leaves without exit handlers and without flushing output buffers copied from the parent,
        // which would print their text twice. The child must never return into the test run.
        _exit(0);
    }
    // The parent has to give up its own write end first: if the child dies before writing, read
    // then meets the end of the pipe instead of waiting for good.
    close(fds[1]);
    long result[2] = { -1, 0 };
    // Anything but the full two numbers counts as a failure; a write this small goes through a
    // pipe in one piece.
    const bool got = read(fds[0], result, sizeof result) == sizeof result;
    close(fds[0]);
    // Collects the ended child so that no zombie process is left for each row.
    waitpid(child, nullptr, 0);
    *issueCount = result[1];
    return got ? result[0] : -1;
}

// nested(2, "[", "]") gives [[]]. With {"a": as the opening part the innermost object has no
// value, so callers replace {"a":} by {"a":0}, which matches just once, at the centre.
QByteArray nested(int depth, const QByteArray& open, const QByteArray& close)
{
    return open.repeated(depth) + close.repeated(depth);
}

} // namespace

class TestHostileInputs : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this before each data row too, so no language state carries over from one row
    // to the next.
    void init() { i18n::resetState(); }

    void fiftyMegabyteProjectFile_opensWithBoundedMemory_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<qsizetype>("issues");
        // -1 stands for no exact count; the test then asks for more than 100,000 issues.
        QTest::newRow("many issues") << QStringLiteral("many issues") << qsizetype(-1);
        QTest::newRow("one long text") << QStringLiteral("one long text") << qsizetype(1);
        // The shape matches neither name that fiftyMegabytes compares, so it takes the last
        // branch.
        QTest::newRow("long array of numbers") << QStringLiteral("numbers") << qsizetype(1);
    }
    void fiftyMegabyteProjectFile_opensWithBoundedMemory()
    {
        QFETCH(QString, shape);
        QFETCH(qsizetype, issues);
        const QString path = m_dir.filePath(QStringLiteral("big.json"));
        // The bytes live only inside this lambda. Kept until the fork, they would be part of the
        // child's memory and raise the measured peak. A failed write gives 0, which the next check
        // refuses.
        const qsizetype fileMB = [&] {
            const QByteArray bytes = fiftyMegabytes(shape);
            return writeFile(path, bytes) ? bytes.size() / kMB : 0;
        }();
        QVERIFY(fileMB >= 50);
        qsizetype count = 0;
        const long peakKB = peakKilobytesOfReading(path, &count);
        // Removed before the checks, since a failing one returns at once and would leave the big
        // file behind.
        QFile::remove(path);
        QVERIFY2(peakKB > 0, "reading the file failed or the child died");
        if (issues >= 0)
            QCOMPARE(count, issues);
        else
            QVERIFY(count > 100000);
        qInfo("%s: %lld issues, peak %ld MB while reading %lld MB", qPrintable(shape), qlonglong(count), peakKB / 1024,
            qlonglong(fileMB));
        // Text held as UTF-16 plus the tree: a small multiple of the file.
        // The sanitizer build keeps freed memory in quarantine and shadow
        // memory besides, hence its wider bound.
#if defined(__SANITIZE_ADDRESS__) || TOLVANE_CLANG_ASAN
        const long boundMB = 60 * fileMB;
#else
        // For a file of 50 MB this allows a peak just below 1000 MB.
        const long boundMB = 20 * fileMB;
#endif
        QVERIFY2(peakKB / 1024 < boundMB, qPrintable(QStringLiteral("peak %1 MB").arg(peakKB / 1024)));
    }

    void hundredThousandLevels_refusedWithReason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("arrays") << nested(100000, "[", "]");
        QTest::newRow("objects inside issues") << QByteArray("{\"issues\":[{\"name\":\"n\",\"x\":")
                + nested(100000, "{\"a\":", "}").replace("{\"a\":}", "{\"a\":0}") + "}]}";
        // Also lacks its closing brackets, so the depth has to be noticed on the way down, before
        // the end of the text is reached.
        QTest::newRow("never closed") << QByteArray(100000, '[');
    }
    void hundredThousandLevels_refusedWithReason()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_EXCEPTION_THROWN(files::readProjectText(bytes), NestingTooDeepError);

        // Through Open: the open-error box names the reason, nothing changes.
        const QString path = m_dir.filePath(QStringLiteral("deep.json"));
        QVERIFY(writeFile(path, bytes));
        test::ScriptedPrompter p;
        MainWindow w;
        test::loadWithAnother(w, doc::makeIssue(QStringLiteral("kept"), QString(), {}));
        p.fileAnswers.enqueue(path);
        test::trigger(w, "act_open");
        QCOMPARE(p.messages.size(), 1);
        const MessageSpec& box = p.lastMessage().spec;
        QCOMPARE(box.title, QStringLiteral("Open 실패"));
        QVERIFY2(box.informative.startsWith(QStringLiteral("이유: JSON 중첩이 너무 깊습니다"))
                && box.informative.contains(QString::number(json::MAX_NESTING)),
            qPrintable(box.informative));
        QCOMPARE(test::documentOf(w).issues().size(), size_t(1));
        // The window must not take over the path of a file it refused, or a later save could go
        // there.
        QVERIFY(!test::documentOf(w).path());
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — (NEW)")); // as the document was loaded
    }

    void nestingAtTheLimit_stillOpens()
    {
        // The bound refuses only what is beyond it.
        const QByteArray bytes
            = "[{\"x\":" + nested(json::MAX_NESTING - 2, "[", "]") + "}]"; // issue array and issue count too
        // The issue array and the issue object add two levels: MAX_NESTING - 2 inner arrays reach
        // the limit exactly, and one more inner array goes past it.
        QCOMPARE(files::readProjectText(bytes).size(), size_t(1));
        QVERIFY_EXCEPTION_THROWN(
            files::readProjectText("[{\"x\":" + nested(json::MAX_NESTING - 1, "[", "]") + "}]"), NestingTooDeepError);
    }

    void hostileLanguageFile_givesEmptyMap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray cutOff = "{";
        while (cutOff.size() < 10 * kMB)
            cutOff += "\"키\":\"value\",";
        QTest::newRow("10 MB cut off") << cutOff;
        QByteArray array = "[";
        while (array.size() < 10 * kMB)
            array += "\"a string\",";
        array += "\"end\"]";
        // Well-formed JSON, but its root is an array and not an object of keys and texts.
        QTest::newRow("10 MB array") << array;
        QTest::newRow("10 MB of brackets") << QByteArray(10 * kMB, '[');
        QTest::newRow("10 MB string never closed") << "{\"a\":\"" + QByteArray(10 * kMB, 'x');
        // The byte 0xFF occurs nowhere in valid UTF-8.
        QTest::newRow("10 MB of invalid UTF-8") << QByteArray(10 * kMB, '\xFF');
        // The good first member must not survive: the file counts as a whole or not at all.
        QTest::newRow("deep nesting after a member")
            << "{\"파일\":\"File\",\"x\":" + nested(100000, "{\"a\":", "}").replace("{\"a\":}", "{\"a\":0}") + "}";
        QTest::newRow("100,000 arrays") << nested(100000, "[", "]");
        QTest::newRow("NUL after the object") << QByteArray("{\"파일\":\"File\"}\0{", 16);
    }
    void hostileLanguageFile_givesEmptyMap()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(i18n::parseLangMap(bytes).isEmpty());

        // Through the loader, as a "lang" folder beside the program.
        QTemporaryDir app;
        QVERIFY(QDir(app.path()).mkdir(QStringLiteral("lang")));
        QVERIFY(writeFile(app.filePath(QStringLiteral("lang/en.json")), bytes));
        // The roots are global. They are put back before the final check, because a failing
        // QVERIFY returns and would leave later tests with a deleted folder.
        const QString savedRoot = i18n::APP_ROOT;
        const QString savedBundle = i18n::BUNDLE_ROOT;
        i18n::initRoots(app.path());
        const bool empty = i18n::load_lang_map(QStringLiteral("en")).isEmpty();
        i18n::APP_ROOT = savedRoot;
        i18n::BUNDLE_ROOT = savedBundle;
        QVERIFY(empty);
    }

    void largeValidLanguageFile_isRead()
    {
        // Size alone is no reason to refuse a language file.
        QByteArray bytes = "{";
        bytes.reserve(11 * kMB);
        // The number makes each key different, so the map's size counts the members read: close to
        // 400,000 for 10 MB.
        for (int i = 0; bytes.size() < 10 * kMB; ++i) {
            const QByteArray n = QByteArray::number(i);
            bytes.append("\"키").append(n).append("\":\"value ").append(n).append("\",");
        }
        // Comes last and without a comma, so finding it shows that the file was read to its end.
        bytes.append("\"파일\":\"File\"}");
        const i18n::LangMap map = i18n::parseLangMap(bytes);
        QCOMPARE(map.value(QStringLiteral("파일")), QStringLiteral("File"));
        QVERIFY(map.size() > 100000);
    }
};

QTEST_MAIN(TestHostileInputs)
#include "tst_hostile_inputs.moc"
