// Open reads and parses off the window's thread: a slow Open shows its
// progress and can be cancelled, leaving the document as it was; errors and
// the password prompt reach the user as before; a fast Open shows nothing.
#include "core/files/project_io.h"
#include "gui/files/open_runner.h"
#include "gui/shell/progress_dialog.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace tolvane;

namespace {

Document issues(std::initializer_list<const char16_t*> names, const QString& desc = QStringLiteral("x"))
{
    Document d;
    for (const char16_t* n : names)
        d.push_back(doc::makeIssue(QString::fromUtf16(n), desc, {}));
    return d;
}

// A read that stops after each piece until released (or a few seconds have
// passed, so that no test can hang on it). Shared with the worker, which may
// run on after the test's Open was cancelled.
struct Gate {
    std::atomic<bool> open { false };
    std::atomic<int> pieces { 0 };
};

std::shared_ptr<Gate> slowReads(int holdMs = 5000)
{
    auto gate = std::make_shared<Gate>();
    openRunnerHooks().afterPiece = [gate, holdMs](qint64, qint64) {
        ++gate->pieces;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
        while (!gate->open && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    return gate;
}

// Records on which thread each password prompt came, and whether a progress
// window was open meanwhile.
struct ThreadCheckingPrompter : test::ScriptedPrompter {
    QVector<bool> onWindowThread;
    QVector<bool> progressOpen;
    std::optional<QString> password(const PasswordSpec& spec) override
    {
        onWindowThread << (QThread::currentThread() == qApp->thread());
        bool open = false;
        for (const auto& p : progressWindows)
            open = open || !p->closed;
        progressOpen << open;
        return ScriptedPrompter::password(spec);
    }
};

} // namespace

class TestOpenProgress : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        test::writeFile(path, bytes);
        return path;
    }
    QString writeProject(const QString& name, const Document& d) { return write(name, files::encodeProject(d)); }

private slots:
    void cleanup() { openRunnerHooks() = OpenRunnerHooks(); }

    void fastOpen_showsNoProgress()
    {
        test::WindowFixture f;
        const QString path = writeProject(QStringLiteral("small.json"), issues({ u"하나", u"둘" }));
        QVERIFY(test::openPath(f.window, path));
        QCOMPARE(f.document().size(), 2);
        QVERIFY(f.prompter.progressWindows.isEmpty());
        QVERIFY(f.prompter.messages.isEmpty());
        QVERIFY(!openRunning());
    }

    // A file of three pieces, read slowly: the window counts the bytes up to
    // the whole file, then says it builds the document, then shows it.
    void slowOpen_showsBytesReadThenOpens()
    {
        test::WindowFixture f;
        const QString desc(9'000'000, QLatin1Char('a'));
        const QString path = writeProject(QStringLiteral("big.json"), issues({ u"큰 이슈" }, desc));
        const qint64 size = QFileInfo(path).size();
        openRunnerHooks().showProgressAfterMs = 50;
        openRunnerHooks().afterPiece
            = [](qint64, qint64) { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
        QVERIFY(test::openPath(f.window, path));
        QCOMPARE(f.document().size(), 1);
        QCOMPARE(doc::issueDesc(f.document().at(0)).size(), desc.size());

        QCOMPARE(f.prompter.progressWindows.size(), 1);
        const test::RecordedProgress& p = *f.prompter.progressWindows[0];
        QVERIFY(p.closed);
        QCOMPARE(p.spec.title, QStringLiteral("파일 여는 중"));
        QCOMPARE(p.spec.text, QStringLiteral("big.json 파일을 여는 중입니다."));
        QCOMPARE(p.spec.cancelText, QStringLiteral("열기 취소"));
        QVERIFY2(p.done.size() >= 3, qPrintable(p.stages.join(QStringLiteral(" | "))));
        qint64 last = -1, most = 0;
        int reading = 0;
        for (int i = 0; i < p.done.size(); ++i) {
            if (p.total[i] <= 0)
                continue; // building the document: a busy bar
            ++reading;
            QCOMPARE(p.total[i], size);
            QVERIFY(p.done[i] >= last);
            last = p.done[i];
            most = std::max(most, p.done[i]);
            QVERIFY(p.stages[i].startsWith(QStringLiteral("읽는 중: ")));
            QVERIFY2(p.stages[i].endsWith(QStringLiteral(" / 9.0 MB")), qPrintable(p.stages[i]));
        }
        QVERIFY(reading >= 2);
        QVERIFY(most > 0 && most <= size);
        QVERIFY(p.done.first() < size); // seen part way, not only at the end
    }

    // Cancel in the progress window: the document, its file, its unsaved
    // state and the title stay exactly as they were; no box.
    void cancel_keepsTheDocumentAndItsModifiedState()
    {
        test::WindowFixture f;
        const QString mine = writeProject(QStringLiteral("mine.json"), issues({ u"내 것" }));
        QVERIFY(test::openPath(f.window, mine));
        test::markModified(f.window);
        const Document before = f.document().issues();
        const QString title = test::shownTitle(f.window);

        const QString other = writeProject(QStringLiteral("other.json"), issues({ u"남의 것", u"또" }));
        openRunnerHooks().showProgressAfterMs = 0;
        auto gate = slowReads();
        bool runningInside = false;
        f.prompter.onProgress = [&](const test::RecordedProgress& p) {
            runningInside = openRunning();
            p.cancel();
        };
        QVERIFY(!test::openPath(f.window, other));
        gate->open = true;

        QVERIFY(runningInside);
        QVERIFY(!openRunning());
        QCOMPARE(f.prompter.progressWindows.size(), 1);
        QVERIFY(f.prompter.progressWindows[0]->closed);
        QCOMPARE(f.document().issues(), before);
        QVERIFY(f.document().isModified());
        QCOMPARE(*f.document().path(), mine);
        QCOMPARE(test::shownTitle(f.window), title);
        QVERIFY(f.prompter.messages.isEmpty());
        QCOMPARE(f.window.statusBar()->currentMessage(), QStringLiteral("열기를 취소했습니다: other.json"));

        // The next Open works as ever.
        f.prompter.onProgress = nullptr;
        openRunnerHooks() = OpenRunnerHooks();
        QVERIFY(test::openPath(f.window, other));
        QCOMPARE(f.document().size(), 2);
    }

    void error_afterProgress_stillReachesItsBox_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("json") << QByteArray("{\"issues\": [ {\"name\": 1,, ] }") << QStringLiteral("JSON 형식 오류");
        QTest::newRow("structure") << QByteArray("{\"issues\": 3}") << QStringLiteral("파일 구조가");
        QTest::newRow("utf-8") << QByteArray("{\"issues\": [\"\xff\"]}") << QStringLiteral("문자 인코딩");
    }
    void error_afterProgress_stillReachesItsBox()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        test::WindowFixture f;
        const QString path = write(QStringLiteral("bad.json"), bytes);
        openRunnerHooks().showProgressAfterMs = 0;
        auto gate = slowReads(300);
        bool progressClosedAtBox = false;
        f.prompter.onMessage = [&](const MessageSpec&) {
            progressClosedAtBox = !f.prompter.progressWindows.isEmpty() && f.prompter.progressWindows[0]->closed;
        };
        QVERIFY(!test::openPath(f.window, path));
        QCOMPARE(f.prompter.messages.size(), 1);
        const MessageSpec& box = f.prompter.lastMessage().spec;
        QCOMPARE(box.title, QStringLiteral("Open 실패"));
        QCOMPARE(box.text, QStringLiteral("파일을 열 수 없습니다: bad.json"));
        QVERIFY2(box.informative.contains(reason), qPrintable(box.informative));
        QVERIFY(!box.detailed.isEmpty()); // type, message and trace
        QVERIFY(progressClosedAtBox);
        QVERIFY(f.document().empty());
    }

    void missingFile_reportsWithoutProgress()
    {
        test::WindowFixture f;
        QVERIFY(!test::openPath(f.window, m_dir.filePath(QStringLiteral("none.json"))));
        QCOMPARE(f.prompter.messages.size(), 1);
        QVERIFY(f.prompter.lastMessage().spec.informative.contains(QStringLiteral("파일을 찾을 수 없습니다.")));
        QVERIFY(f.prompter.progressWindows.isEmpty());
    }

    // The password prompt and the wrong-password box come on the window's
    // thread, with the progress window out of their way; the slow Open goes
    // on after them.
    void passwordDocument_stillAsks_onTheWindowThread()
    {
        ThreadCheckingPrompter p;
        MainWindow w;
        const QString path
            = write(QStringLiteral("secret.json"), files::encodeProject(issues({ u"비밀" }), QStringLiteral("pw")));
        openRunnerHooks().showProgressAfterMs = 0;
        auto gate = slowReads(150);
        p.passwordAnswers << QStringLiteral("wrong") << QStringLiteral("pw");
        QVERIFY(test::openPath(w, path));
        QCOMPARE(test::documentOf(w).size(), 1);
        QVERIFY(test::documentOf(w).encryptsOnSave());
        QCOMPARE(p.onWindowThread, QVector<bool>({ true, true }));
        QCOMPARE(p.progressOpen, QVector<bool>({ false, false }));
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].spec.title, QStringLiteral("열기 실패"));
        QVERIFY(!p.progressWindows.isEmpty());

        // Cancelling the prompt gives up, silently and leaving all as it was.
        p.clear();
        p.passwordAnswers << std::nullopt;
        QVERIFY(!test::openPath(w, path));
        QCOMPARE(test::documentOf(w).size(), 1);
        QVERIFY(p.messages.isEmpty());
    }

    // A text in the file that is encrypted by itself makes Save encrypt, also
    // when the file spells its first characters as escapes.
    void encryptedText_inside_makesSaveEncrypt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("encrypts");
        QTest::newRow("plain") << QByteArray(R"({"issues":[{"name":"a","desc":"ENC is fine"}]})") << false;
        QTest::newRow("desc") << QByteArray(R"({"issues":[{"name":"a","desc":"ENCv1:AAAA"}]})") << true;
        QTest::newRow("note") << QByteArray(R"({"issues":[{"name":"a","links":[{"link":"x","note":"ENCv1:A"}]}]})")
                              << true;
        QTest::newRow("escaped") << QByteArray(R"({"issues":[{"name":"a","desc":"\u0045NCv1:AAAA"}]})") << true;
        QTest::newRow("in a name only") << QByteArray(R"({"issues":[{"name":"ENCv1:A","desc":"d"}]})") << false;
    }
    void encryptedText_inside_makesSaveEncrypt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, encrypts);
        test::WindowFixture f;
        QVERIFY(test::openPath(f.window, write(QStringLiteral("texts.json"), bytes)));
        QCOMPARE(f.document().encryptsOnSave(), encrypts);
    }

    // A file dropped while an Open runs waits for it, and a second Open
    // started from the code is refused; neither disturbs the first.
    void secondOpen_waitsForTheFirst()
    {
        test::WindowFixture f;
        const QString first = writeProject(QStringLiteral("first.json"), issues({ u"1" }));
        const QString second = writeProject(QStringLiteral("second.json"), issues({ u"2", u"2" }));
        openRunnerHooks().showProgressAfterMs = 0;
        auto gate = slowReads(150);
        bool refused = false, tried = false;
        f.prompter.onProgress = [&](const test::RecordedProgress&) {
            if (std::exchange(tried, true))
                return;
            refused = !test::filesOf(f.window).open_path(second)
                && f.window.statusBar()->currentMessage().isEmpty(); // refused, not "cancelled"
            test::filesOf(f.window).openOutsideFile(second);
        };
        QVERIFY(test::openPath(f.window, first));
        QVERIFY(refused);
        QCOMPARE(*f.document().path(), first);
        QTRY_COMPARE(f.document().size(), 2);
        QCOMPARE(*f.document().path(), second);
    }

    // The real window: its captions, a bar in percent, and Escape, the
    // button and the close button cancel.
    void progressDialog_cancelsByButtonEscapeAndClose()
    {
        int cancels = 0;
        ProgressSpec spec;
        spec.title = QStringLiteral("파일 여는 중");
        spec.text = QStringLiteral("a.json 파일을 여는 중입니다.");
        spec.cancelText = QStringLiteral("열기 취소");
        spec.cancel = [&] { ++cancels; };
        {
            ProgressDialog d(spec);
            QVERIFY(d.isVisible());
            QCOMPARE(d.windowTitle(), spec.title);
            QPushButton* button = d.findChild<QPushButton*>(QStringLiteral("progress_cancel"));
            QVERIFY(button);
            QCOMPARE(button->text(), spec.cancelText);
            d.setProgress(250, 1000, QStringLiteral("읽는 중: 1 / 4 MB"));
            auto* bar = d.findChild<QProgressBar*>(QStringLiteral("progress_bar"));
            QCOMPARE(bar->text(), QStringLiteral("25%"));
            QCOMPARE(bar->accessibleName(), spec.text);
            QCOMPARE(
                d.findChild<QLabel*>(QStringLiteral("progress_stage"))->text(), QStringLiteral("읽는 중: 1 / 4 MB"));
            d.setProgress(0, 0, QStringLiteral("문서를 만드는 중…"));
            QCOMPARE(bar->maximum(), 0); // busy
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(cancels, 1);
        }
        {
            ProgressDialog d(spec);
            QTest::keyClick(&d, Qt::Key_Escape);
            QCOMPARE(cancels, 2);
            QVERIFY(d.isVisible()); // stays until the work is over
            d.close();
            QCOMPARE(cancels, 3);
            QVERIFY(d.isVisible());
        }
    }
    // Open returns to the window's event loop at once: the work's progress,
    // its prompts and its end come from there, with no event loop of its
    // own under the command (where a timer or a second command would run
    // inside the first). The document changes only when the work has ended.
    void open_returnsAtOnce_andEndsFromTheEventLoop()
    {
        test::WindowFixture f;
        const QString path = writeProject(QStringLiteral("later.json"), issues({ u"나중" }));
        openRunnerHooks().showProgressAfterMs = 0;
        auto gate = slowReads();
        int levelAtProgress = -1;
        f.prompter.onProgress
            = [&](const test::RecordedProgress&) { levelAtProgress = QThread::currentThread()->loopLevel(); };
        std::optional<bool> opened;
        const int levelBefore = QThread::currentThread()->loopLevel();
        QVERIFY(test::filesOf(f.window).open_path(path, [&](bool done) { opened = done; }));
        QVERIFY(!opened);
        QVERIFY(openRunning(&f.window));
        QVERIFY(f.document().empty());
        QTRY_VERIFY(!f.prompter.progressWindows.isEmpty());
        QCOMPARE(levelAtProgress, levelBefore);
        gate->open = true;
        QTRY_VERIFY(opened.has_value());
        QVERIFY(*opened);
        QVERIFY(!openRunning(&f.window));
        QCOMPARE(f.document().size(), 1);
        QVERIFY(f.prompter.progressWindows[0]->closed);
    }

    // Until the progress window shows, what the user types and clicks does
    // not reach the window: nothing changes the document under the Open.
    void input_beforeTheProgressWindow_doesNotReachTheWindow()
    {
        test::WindowFixture f;
        f.window.show();
        const QString path = writeProject(QStringLiteral("typed.json"), issues({ u"읽힌 것" }));
        auto gate = slowReads();
        QLineEdit* name = f.ui.lineEdit("name_edit");
        std::optional<bool> opened;
        QVERIFY(test::filesOf(f.window).open_path(path, [&](bool done) { opened = done; }));
        QTest::keyClicks(name, QStringLiteral("abc"));
        QTest::mouseClick(f.ui.button("bt_new"), Qt::LeftButton);
        gate->open = true;
        QTRY_VERIFY(opened.has_value());
        QVERIFY(*opened);
        QCOMPARE(name->text(), QString());
        QCOMPARE(f.document().size(), 1);
        QTest::keyClicks(name, QStringLiteral("abc")); // and reaches it again after
        QCOMPARE(name->text(), QStringLiteral("abc"));
    }

    // A window closed while its Open runs never hears of it: the document
    // stays, the late result is thrown away, nothing waits for the worker.
    void windowGone_duringOpen_dropsItsEnd()
    {
        const QString path = writeProject(QStringLiteral("gone.json"), issues({ u"사라짐" }));
        auto gate = slowReads();
        bool heard = false;
        {
            test::WindowFixture f;
            QVERIFY(test::filesOf(f.window).open_path(path, [&](bool) { heard = true; }));
            QVERIFY(openRunning(&f.window));
        }
        gate->open = true;
        QTest::qWait(100);
        QVERIFY(!heard);
        QVERIFY(!openRunning());
    }

    // The application ending while an Open runs (the last window closed, a
    // signal): the Open gives up instead of waiting for a worker the ended
    // event loop would never hear from. Last here, as the application stays ending.
    void applicationExit_duringOpen_cancelsIt()
    {
        test::WindowFixture f;
        const QString path = writeProject(QStringLiteral("late.json"), issues({ u"늦은" }));
        openRunnerHooks().showProgressAfterMs = 0;
        auto gate = slowReads();
        f.prompter.onProgress = [](const test::RecordedProgress&) { QCoreApplication::exit(0); };
        std::optional<bool> opened;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(test::filesOf(f.window).open_path(path, [&](bool done) { opened = done; }));
        QCoreApplication::exec(); // the application's own loop, ended from within the Open
        gate->open = true;
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(opened, std::optional<bool>(false));
        QVERIFY(!openRunning());
        QVERIFY(f.document().empty());
    }
};

QTEST_MAIN(TestOpenProgress)
#include "tst_open_progress.moc"
