// The failure hook: log entry layout, where the log goes, and that a failure
// escaping a slot is reported while the program stays usable.
#include "core/shell/failure.h"
#include "gui/shell/error_report.h"
#include "gui/shell/guard.h"
#include "support/scripted_prompter.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tolvane;

// Hands exceptions to excepthook, directly or from a guarded slot, and checks the two things a
// report leaves behind: the entry appended to the file at LOG_PATH and the message box. LOG_PATH
// is a global shared by the tests, so a test that reports a failure points it at a place of its
// own first. The ScriptedPrompter has to exist before the failure is reported, because it records
// the box in messages; the log is read back from disk afterwards.
class TestErrorReport : public QObject {
    Q_OBJECT

    QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // An unopenable file reads as empty, so a log that was not written fails the caller's own
        // check.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void logEntry_layoutAndFolders()
    {
        QTemporaryDir dir;
        // None of a, b and c exists in the fresh folder, so the hook has to create the whole chain
        // before it can write.
        LOG_PATH = dir.filePath(QStringLiteral("a/b/c/err.log"));
        test::ScriptedPrompter prompter;
        excepthook(std::make_exception_ptr(std::runtime_error("첫 번째")));
        excepthook(std::make_exception_ptr(TracedError(QString())));

        const QString log = QString::fromUtf8(readAll(LOG_PATH));
        // The anchors make this the whole file: two entries, and nothing before, between or after
        // them. Each needs at least one trace line, also the one with the empty message.
        const QRegularExpression entry(QStringLiteral(
            "^\\n={70}\\n\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] std::runtime_error: 첫 번째\\n(  at .*\\n)+\\n"
            "\\n={70}\\n\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] tolvane::TracedError: \\n(  at .*\\n)+\\n$"));
        QVERIFY2(entry.match(log).hasMatch(), qPrintable(log));

        QCOMPARE(prompter.messages.size(), 2);
        const MessageSpec& box = prompter.messages[0].spec;
        QCOMPARE(box.parent, nullptr);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("오류"));
        QCOMPARE(box.text, QStringLiteral("예기치 못한 오류가 발생했습니다.\n첫 번째\n\n로그: ") + LOG_PATH);
        QVERIFY(box.buttons.isEmpty()); // the box's own single OK button
        // The empty message keeps its own line, which gives three line breaks in a row.
        QCOMPARE(
            prompter.messages[1].spec.text, QStringLiteral("예기치 못한 오류가 발생했습니다.\n\n\n로그: ") + LOG_PATH);
    }

    void logEntry_appendsAfterExistingText()
    {
        QTemporaryDir dir;
        LOG_PATH = dir.filePath(QStringLiteral("err.log"));
        QFile f(LOG_PATH);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        test::ScriptedPrompter prompter;
        excepthook(std::make_exception_ptr(std::logic_error("x")));
        // The entry's leading line break ends the unfinished line that was there.
        QVERIFY(readAll(LOG_PATH).startsWith("keep me\n====="));
    }

    void unwritableOrEmptyLogPath_boxStillShown_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("empty") << QString();
        // Root ignores read-only folders, so the folder is a regular file instead.
        QTest::newRow("folder is a file") << QStringLiteral("plainfile/err.log");
    }

    void unwritableOrEmptyLogPath_boxStillShown()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("plainfile")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Joining an empty name would give the folder's path, so the empty row sets LOG_PATH
        // directly.
        LOG_PATH = relative.isEmpty() ? QString() : dir.filePath(relative);
        test::ScriptedPrompter prompter;
        excepthook(std::make_exception_ptr(std::runtime_error("boom")));
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY(prompter.lastMessage().spec.text.endsWith(QStringLiteral("로그: ") + LOG_PATH));
        QCOMPARE(blocker.size(), 0);
        // The next report works just the same.
        excepthook(std::make_exception_ptr(std::runtime_error("again")));
        QCOMPARE(prompter.messages.size(), 2);
    }

    void failureInSlot_reachesHook_andNextSlotRuns()
    {
        QTemporaryDir dir;
        LOG_PATH = dir.filePath(QStringLiteral("err.log"));
        test::ScriptedPrompter prompter;
        QAction source(nullptr);
        int runs = 0;
        // Qt does not support exceptions that leave a slot, so guarded has to catch this one
        // before it gets back into trigger().
        QObject::connect(&source, &QAction::triggered, &source, guarded([&runs](bool) {
            ++runs;
            if (runs == 1)
                throw std::runtime_error("slot failed");
        }));
        source.trigger();
        source.trigger();
        QCOMPARE(runs, 2);
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY(prompter.lastMessage().spec.text.contains(QStringLiteral("slot failed")));
        QVERIFY(readAll(LOG_PATH).contains("std::runtime_error: slot failed"));
    }

    void tracedError_carriesThrowSiteTrace()
    {
        const FailureInfo info = describe(std::make_exception_ptr(TracedError(QStringLiteral("m"))));
        QCOMPARE(info.typeName, QStringLiteral("tolvane::TracedError"));
        QVERIFY(info.trace.endsWith(QLatin1Char('\n')));
        // With the text ending in a line break, more than one break means at least two trace
        // lines.
        QVERIFY(info.trace.count(QLatin1Char('\n')) > 1);
    }
};

QTEST_MAIN(TestErrorReport)
#include "tst_error_report.moc"
