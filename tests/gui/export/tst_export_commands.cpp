// The export commands on the real window: dialogs, boxes, status messages and
// the files they leave.
#include "gui/export/preview_files.h"
#include "gui/files/open_runner.h"
#include "gui/i18n/i18n.h"
#include "gui/view/issue_table_model.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <functional>

using namespace tolvane;

// Runs the export and preview commands on a real MainWindow and checks what they leave behind:
// files, message boxes, the status line and opened pages. A test queues its answers in a
// ScriptedPrompter, loads issues, triggers a command and then reads the prompter's records and the
// written files. Pages that the program would open on the desktop arrive in a UrlCatcher, which is
// emptied before each test. The tests share one temporary folder, so most use file names of their
// own there, while some make a folder of their own. Tests that change process-wide hooks or TMPDIR
// keep the old value to put back.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In the order of opening; tests rely on it when they take urls[1] or last() as the page of
    // the latest command.
    QList<QUrl> urls;
public slots:
    // Called by name, from the string given to setUrlHandler, so it has to stay a slot named open
    // that takes one QUrl. The compiler would not notice a mismatch.
    void open(const QUrl& url) { urls << url; }
};

namespace {
using test::readFile;
// A mask to AND with a file's permissions: a result of zero means that group and others can
// neither read, write nor run the file. The owner's bits are left out on purpose, since they may
// be set.
const QFile::Permissions kOthers
    = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
// 0: TXT, 1: CSV, 2: HTML export.
void runExport(MainWindow& w, int which)
{
    // The order here is what the which column of the data tables counts on, so a new format goes
    // at the end. The value must be 0 to 2; it is not checked.
    const char* const actions[] = { "act_export_txt", "act_export_csv", "act_export_html" };
    test::trigger(w, actions[which]);
}
// Each issue tries something different. The first has only a name; the second has a comma and
// quotes for CSV and two links, one without link text; the third has a tag in its name that HTML
// must escape. They are numbered 1 to 3 by position and exported from 3 down to 1 unless the table
// is sorted otherwise.
Document threeIssues()
{
    return { doc::makeIssue(QStringLiteral("A"), QString(), {}),
        doc::makeIssue(QStringLiteral("B, \"q\""), QStringLiteral("둘"),
            { doc::makeLink(QStringLiteral("x"), QStringLiteral("n"), true),
                doc::makeLink(QString(), QStringLiteral("m"), false) }),
        doc::makeIssue(QStringLiteral("<b>C</b>"), QStringLiteral("x"), {}) };
}
} // namespace

class TestExportCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Registered with QDesktopServices by address for the whole run, so it has to live until
    // cleanupTestCase() takes the handler off again.
    UrlCatcher m_catcher;

private slots:
    // From here on every file URL goes to the catcher, so no test starts a browser and each opened
    // page can be counted.
    void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open"); }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init()
    {
        // The expected texts are Korean, while fieldCaptions_inTheCurrentLanguage() switches to
        // English and does not switch back itself.
        i18n::resetState();
        // Tests compare the number of opened pages with absolute counts, so none may be left from
        // the test before.
        m_catcher.urls.clear();
    }

    // Nothing to export is said before a file name is asked for, in words
    // that fit: no search is on.
    void emptyDocument_saysSoBeforeAskingForAName_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("txt") << 0;
        QTest::newRow("csv") << 1;
        QTest::newRow("html") << 2;
    }
    void emptyDocument_saysSoBeforeAskingForAName()
    {
        QFETCH(int, which);
        test::ScriptedPrompter p;
        MainWindow w;
        const QString target = m_dir.filePath(QStringLiteral("empty%1").arg(which));
        // The answer is queued although no dialog may come. If the command did ask, it would get a
        // usable name and go on, and the checks below would see the dialog or the file.
        p.fileAnswers.enqueue(target);
        runExport(w, which);
        QCOMPARE(p.fileDialogs.size(), 0);
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Export"));
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("내보낼 이슈가 없습니다. 문서가 비어 있습니다."));
        // The folder is shared with other tests, so only names containing this row's own stem are
        // looked at, with whatever extension was added.
        QVERIFY(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("empty%1").arg(which)).isEmpty());
        QVERIFY(m_catcher.urls.isEmpty());
    }

    void txt_searchResult_doneBoxAndIssueCount()
    {
        // Declared before the window, so it is destroyed after it and can still answer while the
        // window goes away.
        test::ScriptedPrompter p;
        MainWindow w;
        Document issues = threeIssues();
        // Gives the first issue the quoted q that the second already has, so that the search
        // matches two of the three and the export must leave the third out.
        issues[0] = doc::makeIssue(QStringLiteral("A \"q\""), QString(), {});
        test::load(w, issues);
        test::WindowDriver ui(w);
        ui.lineEdit("search_edit")->setText(QStringLiteral("\"\"\"q\"")); // the phrase "q, its quote doubled
        ui.click("search_btn");
        // The result holds positions from 0, while the file shows numbers from 1: positions 0 and
        // 1 come out as issues 1 and 2.
        QCOMPARE(*test::searchOf(w).result(), (std::vector<int> { 0, 1 }));
        p.fileAnswers.enqueue(m_dir.filePath(QStringLiteral("notes.TXT")));
        test::trigger(w, "act_export_txt");
        QCOMPARE(p.fileDialogs[0].caption, QStringLiteral("Export TXT"));
        QCOMPARE(p.fileDialogs[0].filter, QStringLiteral("Text (*.txt)"));
        QCOMPARE(p.fileDialogs[0].defaultSuffix, QStringLiteral("txt"));
        // The upper-case .TXT counts as the extension, so the name stays as typed. Issue 2 comes
        // before issue 1, and the link without text leaves only its note, (m), with no bullet
        // line. A blank line stands between issues but not after the last.
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("notes.TXT"))),
            QByteArray("2. B, \"q\"\n   - 둘\n   * x\n     (n)\n     (m)\n\n1. A \"q\"\n"));
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("TXT 내보내기 완료:\nnotes.TXT"));
        // Two, the issues written, not the three in the document.
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("TXT 내보내기 완료: 2건"));
        // An export is not a save and not a change, so the modified state stays as it was.
        QVERIFY(!test::documentOf(w).isModified());
    }

    void csv_wholeDocument_rowsNotIssuesCounted()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::load(w, threeIssues());
        p.fileAnswers.enqueue(m_dir.filePath(QStringLiteral("notes.md")));
        test::trigger(w, "act_export_csv");
        // Another extension is kept and .csv is added after it: notes.md becomes notes.md.csv, not
        // notes.csv.
        const QByteArray csv = readFile(m_dir.filePath(QStringLiteral("notes.md.csv")));
        // The file starts with the UTF-8 byte order mark and ends its lines with CRLF. B, "q" is
        // put in quotes with its own quotes doubled. Its second link takes a row of its own with
        // number, name and description left empty; the link cell is empty too, because that link
        // has no text, hence the four commas before m.
        QCOMPARE(csv,
            QByteArray("\xEF\xBB\xBF번호,이슈명,이슈 설명,링크,주석\r\n3,<b>C</b>,x,,\r\n2,\"B, \"\"q\"\"\",둘,x,n\r\n"
                       ",,,,m\r\n1,A,,,\r\n"));
        // The file has four data rows, because issue 2 takes two of them, but the message counts
        // the three issues.
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("CSV 내보내기 완료: 3건"));
    }

    // The dialog confirmed the typed name; the export adds its extension and
    // must not replace that other file unasked.
    void extensionAdded_existingFile_askedBeforeReplacing_data()
    {
        QTest::addColumn<int>("which");
        // What the file dialog returns; written is the name the export makes of it. For example,
        // notes.md becomes notes.md.txt, a file the dialog never asked about.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("agree");
        QTest::newRow("txt, keep") << 0 << "notes"
                                   << "notes.txt"
                                   << "txt" << false;
        QTest::newRow("txt after other extension, keep") << 0 << "notes.md"
                                                         << "notes.md.txt"
                                                         << "txt" << false;
        QTest::newRow("csv, keep") << 1 << "sheet"
                                   << "sheet.csv"
                                   << "csv" << false;
        QTest::newRow("html, keep") << 2 << "page"
                                    << "page.html"
                                    << "html" << false;
        QTest::newRow("csv, replace") << 1 << "sheet"
                                      << "sheet.csv"
                                      << "csv" << true;
    }
    void extensionAdded_existingFile_askedBeforeReplacing()
    {
        QFETCH(int, which);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, suffix);
        QFETCH(bool, agree);
        // A folder for each row, since two rows use sheet.csv and one of them replaces it.
        QTemporaryDir dir;
        QFile old(dir.filePath(written));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A content no export would produce, so a look at the file tells whether it was replaced.
        old.write("precious");
        old.close();
        test::ScriptedPrompter p;
        MainWindow w;
        test::load(w, threeIssues());
        p.fileAnswers.enqueue(dir.filePath(typed));
        // The rows that keep the file queue no answer and expect the export to end there.
        if (agree)
            p.answerStandard(QMessageBox::Yes);
        runExport(w, which);
        QCOMPARE(p.fileDialogs[0].defaultSuffix, suffix);
        QVERIFY(!p.messages.isEmpty());
        // The first box, not the last, because an export that goes ahead may show more boxes after
        // the question.
        const MessageSpec& box = p.messages[0].spec;
        QCOMPARE(box.parent, &w);
        QCOMPARE(box.title, QStringLiteral("덮어쓰기 확인"));
        QCOMPARE(box.text, written + QStringLiteral(" 파일이 이미 있습니다.\n바꿀까요?"));
        // Enter and Escape lead to the same button, so neither key alone can choose differently
        // from the other.
        QCOMPARE(box.defaultButton, 1);
        QCOMPARE(box.escapeButton, 1);
        // Nothing may appear under the name without the extension, whichever way the question was
        // answered.
        QVERIFY(!QFile::exists(dir.filePath(typed)));
        if (agree) {
            QVERIFY(readFile(dir.filePath(written)) != QByteArray("precious"));
            return;
        }
        QCOMPARE(p.messages.size(), 1); // no done box
        QCOMPARE(readFile(dir.filePath(written)), QByteArray("precious"));
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
        QVERIFY(m_catcher.urls.isEmpty());
    }

    // Every export fails under one title, whatever the format.
    void failures_shareOneTitle_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("title");
        QTest::newRow("txt") << 0 << QStringLiteral("Export 실패");
        QTest::newRow("csv") << 1 << QStringLiteral("Export 실패");
        QTest::newRow("html") << 2 << QStringLiteral("Export 실패");
    }
    void failures_shareOneTitle()
    {
        QFETCH(int, which);
        QFETCH(QString, title);
        test::ScriptedPrompter p;
        MainWindow w;
        test::load(w, threeIssues());
        // A plain file where the export needs a folder: blocker/out cannot be created below it,
        // which makes the write fail without touching any permissions.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        p.fileAnswers.enqueue(m_dir.filePath(QStringLiteral("blocker/out")));
        runExport(w, which);
        QCOMPARE(p.lastMessage().spec.title, title);
        QCOMPARE(p.lastMessage().spec.icon, QMessageBox::Critical);
        QVERIFY(!p.lastMessage().spec.text.isEmpty());
        // HTML opens its page after an export, so this also checks that a failed one does not open
        // a page that is not there.
        QVERIFY(m_catcher.urls.isEmpty());
    }

    // Every export and the preview are made on a worker, the window painting
    // meanwhile, with the progress window after a while. A cancel there (also
    // once the new file is written beside the target, before it is put in
    // place) leaves the previous file as it was and no file of its own; the
    // work then finishes unseen.
    void slowExport_progressWindow_cancelLeavesNoFile_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("written"); // the file name, empty for the preview
        QTest::addColumn<int>("cancelAtStep"); // 0: not cancelled
        const struct {
            const char* action;
            const char* written;
        } exports[] = { { "act_export_txt", "out.txt" }, { "act_export_csv", "out.csv" },
            { "act_export_html", "out.html" }, { "act_print", "" } };
        // Eleven rows in all: three for each of the three file exports and two for the preview,
        // which has no chosen target and so no row for a cancel after writing.
        for (const auto& e : exports) {
            QTest::addRow("%s finished", e.action)
                << QString::fromLatin1(e.action) << QString::fromLatin1(e.written) << 0;
            QTest::addRow("%s cancelled", e.action)
                << QString::fromLatin1(e.action) << QString::fromLatin1(e.written) << 1;
            if (*e.written)
                QTest::addRow("%s cancelled once written", e.action)
                    << QString::fromLatin1(e.action) << QString::fromLatin1(e.written) << 2;
        }
    }
    void slowExport_progressWindow_cancelLeavesNoFile()
    {
        QFETCH(QString, action);
        QFETCH(QString, written);
        QFETCH(int, cancelAtStep);
        QTemporaryDir dir;
        const QString target = dir.filePath(written);
        // The previous file must survive a cancel and be replaced by a finished export; its
        // content tells which of the two happened.
        if (!written.isEmpty())
            QVERIFY(test::writeFile(target, "previous"));
        OpenRunnerHooks& hooks = openRunnerHooks();
        // The hooks are shared by the whole process, and the ones set below refer to locals of
        // this test. They go back right after the command, with no QVERIFY in between, because a
        // failing one would return and leave them in place.
        const OpenRunnerHooks saved = hooks;
        // Atomic because the worker reads it in afterPiece while the window's thread sets it in
        // onProgress.
        std::atomic<bool> shown { false };
        std::atomic<int> steps { 0 };
        // The worker waits at the step for the progress window (and its cancel).
        hooks.showProgressAfterMs = 0;
        hooks.afterPiece = [&](qint64, qint64) {
            // Only one step waits. With cancelAtStep 0 or 1 that is the first; with 2 the first
            // call returns at once and the second waits. All later steps pass.
            if (++steps != std::max(cancelAtStep, 1))
                return;
            QElapsedTimer t;
            t.start();
            // The limit of 5000 ms keeps the worker from hanging for good when no progress window
            // comes; the count of progress windows below then fails instead.
            while (!shown && t.elapsed() < 5000)
                QThread::msleep(2);
        };
        test::ScriptedPrompter p;
        p.onProgress = [&](const test::RecordedProgress& progress) {
            // exchange() sets the flag that releases the worker and returns the old value, so only
            // the first progress window is cancelled, and none in the rows that finish.
            if (shown.exchange(true) || !cancelAtStep)
                return;
            progress.cancel();
        };
        MainWindow w;
        test::load(w, threeIssues());
        if (!written.isEmpty())
            p.fileAnswers.enqueue(target);
        p.answerStandard(QMessageBox::Yes); // replace the previous file
        // The temporary byte array lives until the end of this statement, so the pointer holds for
        // the whole call.
        test::trigger(w, action.toLatin1().constData());
        hooks = saved;

        QCOMPARE(p.progressWindows.size(), 1);
        const ProgressSpec& spec = p.progressWindows[0]->spec;
        QCOMPARE(spec.title, QStringLiteral("내보내는 중"));
        QCOMPARE(spec.cancelText, QStringLiteral("내보내기 취소"));
        // The text names the file being made; the preview has no typed name, so its own name
        // starting with issues_ is looked for.
        QVERIFY2(spec.text.contains(written.isEmpty() ? QStringLiteral("issues_") : written), qPrintable(spec.text));
        QVERIFY(p.progressWindows[0]->closed);
        if (!cancelAtStep) {
            // Only the HTML export and the preview open their page; TXT and CSV leave the catcher
            // empty.
            QVERIFY(m_catcher.urls.size()
                == (action == QLatin1String("act_export_txt") || action == QLatin1String("act_export_csv") ? 0 : 1));
            // TXT and CSV hold the name as it is, HTML holds it escaped. Either one shows that the
            // previous content is gone.
            if (!written.isEmpty())
                QVERIFY(readFile(target).contains("<b>C</b>") || readFile(target).contains("&lt;b&gt;C"));
            else
                QVERIFY(readFile(m_catcher.urls[0].toLocalFile()).contains("savePDF()"));
            return;
        }
        QVERIFY(m_catcher.urls.isEmpty());
        QVERIFY2(w.statusBar()->currentMessage().startsWith(QStringLiteral("내보내기를 취소했습니다: ")),
            qPrintable(w.statusBar()->currentMessage()));
        // The question about replacing the file is the one kind of box a cancelled run may have
        // shown.
        for (const test::RecordedMessage& m : p.messages)
            QVERIFY2(m.spec.icon == QMessageBox::Question, qPrintable(m.spec.text)); // no done box, no error
        // The cancelled worker may still be busy, so the folder is polled. Hidden files are listed
        // too, so that a leftover temporary file with a leading dot would also be found.
        if (!written.isEmpty()) {
            // The worker runs on to its end; then only the previous file is there, as it was.
            QTRY_COMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { written });
            QCOMPARE(readFile(target), QByteArray("previous"));
        }
    }

    // The search result follows a delete, so an export never reads a
    // position the document no longer has: without its only match it
    // writes the whole document.
    void searchResult_followsDelete()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w, threeIssues());
        ui.lineEdit("search_edit")->setText(QStringLiteral("<b>"));
        ui.click("search_btn");
        // Only the third issue has the tag in its name, so deleting it takes away the whole
        // result.
        QCOMPARE(*test::searchOf(w).result(), std::vector<int> { 2 });
        ui.table()->setCurrentCell(test::rowOf(w, 2), test::col::Name);
        p.answerStandard(QMessageBox::Yes);
        ui.click("bt_del2");
        QVERIFY(!test::searchOf(w).result());
        p.fileAnswers.enqueue(m_dir.filePath(QStringLiteral("after.txt")));
        test::trigger(w, "act_export_txt");
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Export"));
        // The two issues left are both written, starting with number 2. An export limited to the
        // old result would have asked for position 2, which is now past the end.
        QVERIFY(readFile(m_dir.filePath(QStringLiteral("after.txt"))).startsWith("2. B"));
    }

    // Every export writes the issues the table shows, top to bottom, however
    // the table came to that order.
    void everyExport_followsTheTablesOrder()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        Document issues;
        // Two links for each issue make its number cell in HTML span two rows, which is what the
        // pattern rowspan="2" below looks for.
        for (int i = 0; i < 5; ++i)
            issues.push_back(doc::makeIssue(QStringLiteral("issue %1").arg(i + 1), QString(),
                { doc::makeLink(QStringLiteral("a"), QString(), true),
                    doc::makeLink(QStringLiteral("b"), QString(), true) }));
        test::load(w, issues);
        IssueTableModel* model = ui.table()->issueModel();
        // A search's matches, sorted oldest first.
        model->showPositions({ 0, 1, 3, 4 });
        model->setSortOrder({ SortKey::Number, false });
        const std::vector<int> shown = model->displayOrder();
        QCOMPARE(shown.size(), size_t(4));
        // Newest first is the usual order. If the table still had it, the exports could match
        // without following the table at all.
        QVERIFY(!std::is_sorted(shown.begin(), shown.end(), std::greater<int>()));
        QStringList expected;
        // Positions become the numbers printed in the files: 0, 1, 3, 4 give 1, 2, 4, 5.
        for (const int pos : shown)
            expected << QString::number(pos + 1);

        // The issue numbers in the order a file holds them.
        const auto numbers = [](const QByteArray& bytes, const char* pattern) {
            QStringList found;
            // With the multiline option ^ matches at every line start, not just at the start of
            // the file. Indented TXT lines and CSV rows for a second link, which start with a
            // comma, do not match, so each issue is found once.
            auto it = QRegularExpression(QLatin1String(pattern), QRegularExpression::MultilineOption)
                          .globalMatch(QString::fromUtf8(bytes));
            while (it.hasNext())
                found << it.next().captured(1);
            return found;
        };
        const struct {
            const char* action;
            const char* file;
            const char* pattern;
        } exports[] = {
            { "act_export_txt", "order.txt", "^(\\d+)\\. " },
            { "act_export_csv", "order.csv", "^(\\d+)," },
            { "act_export_html", "order.html", "<tr><td rowspan=\"2\">(\\d+)</td>" },
        };
        for (const auto& e : exports) {
            p.fileAnswers.enqueue(m_dir.filePath(QLatin1String(e.file)));
            test::trigger(w, e.action);
            QCOMPARE(numbers(readFile(m_dir.filePath(QLatin1String(e.file))), e.pattern), expected);
        }
        test::trigger(w, "act_print");
        // The HTML export in the loop has already opened a page, so the preview's is the last one.
        const QString preview = m_catcher.urls.last().toLocalFile();
        QCOMPARE(numbers(readFile(preview), "<tr><td rowspan=\"2\">(\\d+)</td>"), expected);
        // The preview lies in the system's temporary folder, not in m_dir, so nothing else here
        // would remove it.
        QFile::remove(preview);
    }

    // The captions of the state, tags and due date are the current
    // language's, in the text file and in both pages.
    void fieldCaptions_inTheCurrentLanguage()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        // The Korean source text is the key of each translation. Filling the map here keeps the
        // test independent of language files.
        i18n::LANG_MAPS.insert(QStringLiteral("en"),
            { { QStringLiteral(u"상태"), QStringLiteral("State") }, { QStringLiteral(u"완료"), QStringLiteral("Done") },
                { QStringLiteral(u"태그"), QStringLiteral("Tags") },
                { QStringLiteral(u"기한"), QStringLiteral("Due") } });
        i18n::CURRENT_LANG = QStringLiteral("en");
        json::Value issue = doc::makeIssue(QStringLiteral("N"), QString(), {});
        issue.set(QStringLiteral("state"), json::Value(QStringLiteral("done")));
        // A tag is the user's own word: the exports below keep it as it is, while the stored state
        // done is shown as a translated caption.
        issue.set(QStringLiteral("tags"), json::Value(json::Array { json::Value(QStringLiteral(u"긴급")) }));
        issue.set(QStringLiteral("due"), json::Value(QStringLiteral("2027-01-31")));
        test::load(w, { issue });
        p.fileAnswers.enqueue(m_dir.filePath(QStringLiteral("fields.txt")));
        test::trigger(w, "act_export_txt");
        // The state goes through the map, from done by way of its Korean caption to Done; the date
        // is written as stored.
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("fields.txt"))),
            QStringLiteral(u"1. N\n   State: Done\n   Tags: 긴급\n   Due: 2027-01-31\n").toUtf8());
        p.fileAnswers.enqueue(m_dir.filePath(QStringLiteral("fields.html")));
        test::trigger(w, "act_export_html");
        test::trigger(w, "act_print");
        const QString preview = m_catcher.urls.last().toLocalFile();
        for (const QString& page : { m_dir.filePath(QStringLiteral("fields.html")), preview }) {
            const QByteArray bytes = readFile(page);
            QVERIFY2(bytes.contains("<div class=\"state\">State: Done</div>"), qPrintable(page));
            QVERIFY2(bytes.contains("<div class=\"due\">Due: 2027-01-31</div>"), qPrintable(page));
        }
        QFile::remove(preview);
        // The CSV's header and values stay Korean, as its other columns do.
        p.fileAnswers.enqueue(m_dir.filePath(QStringLiteral("fields.csv")));
        test::trigger(w, "act_export_csv");
        // The issue has a state, a tag and a due date, so three columns follow the usual five. The
        // four commas after N stand for the empty description, link and note.
        QVERIFY(readFile(m_dir.filePath(QStringLiteral("fields.csv")))
                    .endsWith(QStringLiteral(u"주석,상태,태그,기한\r\n1,N,,,,완료,긴급,2027-01-31\r\n").toUtf8()));
    }

    void html_exportAndPreview_writeAndOpen()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::load(w, threeIssues());
        p.fileAnswers.enqueue(m_dir.filePath(QStringLiteral("report")));
        test::trigger(w, "act_export_html");
        // The name offered in the dialog, recorded before the scripted answer replaced it with
        // report.
        QVERIFY(p.fileDialogs[0].directory.startsWith(QStringLiteral("issues_")));
        QVERIFY(p.fileDialogs[0].directory.endsWith(QStringLiteral(".html")));
        const QByteArray page = readFile(m_dir.filePath(QStringLiteral("report.html")));
        QVERIFY(page.startsWith("<!doctype html>"));
        QVERIFY(page.contains("&lt;b&gt;C&lt;/b&gt;"));
        QCOMPARE(m_catcher.urls.size(), 1);
        // The opened URL has to name the file with the added extension; report without .html was
        // never written.
        QCOMPARE(m_catcher.urls[0], QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("report.html"))));
        QVERIFY(w.statusBar()->currentMessage().startsWith(QStringLiteral("HTML 내보내기 완료: report.html")));

        test::trigger(w, "act_print"); // no dialog: straight into the temporary folder
        QCOMPARE(p.fileDialogs.size(), 1);
        QCOMPARE(m_catcher.urls.size(), 2);
        const QString preview = m_catcher.urls[1].toLocalFile();
        QVERIFY(QFileInfo(preview).fileName().startsWith(QStringLiteral("issues_")));
        QVERIFY(readFile(preview).contains("savePDF()"));
        QFile::remove(preview);

        // Empty document: the preview refuses at once.
        MainWindow empty;
        // A second window with the same prompter, so lastMessage() now speaks of this one.
        test::trigger(empty, "act_print");
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("내보낼 이슈가 없습니다. 문서가 비어 있습니다."));
    }

    // Without a usable temporary folder the page must not land in the
    // working directory under a relative name the browser cannot open.
    void preview_missingTempFolder_reachesFailureHook()
    {
#ifndef Q_OS_UNIX
        QSKIP("The temporary folder is chosen through TMPDIR on Unix only");
#endif
        QTemporaryDir work;
        const QString oldCwd = QDir::currentPath();
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // Kept apart from the value, because qgetenv() returns an empty array both for an unset
        // variable and for an empty one, and the two are put back differently.
        const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        // The working directory is moved to an empty folder, so a page written under a relative
        // name would land there and be found by the last check.
        QVERIFY(QDir::setCurrent(work.path()));
        // QDir::tempPath() reads TMPDIR on Unix, and the folder named here is never created.
        qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("missing"))));
        test::ScriptedPrompter p;
        MainWindow w;
        test::load(w, threeIssues());
        QAction* preview = nullptr;
        for (QAction* a : w.findChildren<QAction*>())
            if (a->shortcut() == QKeySequence(QStringLiteral("Ctrl+P")))
                preview = a;
        QVERIFY(preview);
        preview->trigger();
        // Both settings belong to the whole process, so they go back before the results are
        // checked; a failing check returns at once and would skip this.
        hadTmp ? qputenv("TMPDIR", oldTmp) : qunsetenv("TMPDIR");
        QDir::setCurrent(oldCwd);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("오류")); // the failure hook's box
        QVERIFY(m_catcher.urls.isEmpty());
        QVERIFY(QDir(work.path()).entryList(QDir::Files).isEmpty());
    }

    // Preview pages are the user's alone; those of a password-protected
    // document leave with the program when its event loop ends.
    void preview_privateFile_protectedOneRemovedWhenLoopEnds()
    {
#ifndef Q_OS_UNIX
        QSKIP("File modes are Unix permissions");
#endif
        test::ScriptedPrompter p;
        MainWindow plain;
        test::load(plain, threeIssues());
        test::trigger(plain, "act_print");
        MainWindow secret;
        test::WindowDriver secretUi(secret);
        test::load(secret, threeIssues());
        // Ticking the box is enough: this document has not been saved, yet its page must already
        // be treated as protected.
        secretUi.checkBox("chk_secret")->setChecked(true);
        test::trigger(secret, "act_print");
        QCOMPARE(m_catcher.urls.size(), 2);
        for (const QUrl& url : m_catcher.urls) {
            QVERIFY(url.isLocalFile());
            QVERIFY(QFileInfo(url.toLocalFile()).isAbsolute());
            // Holds for the plain page as well as the protected one; they differ only in how long
            // they stay.
            QCOMPARE(QFileInfo(url.toLocalFile()).permissions() & kOthers, QFile::Permissions());
            QVERIFY(readFile(url.toLocalFile()).contains("savePDF()"));
        }
        const QString protectedPage = m_catcher.urls[1].toLocalFile();
        // Written directly, under names of their own: a plain page stays.
        const QString keep = writePreviewFile(QStringLiteral("tst_keep.html"), "k", false);
        // The last argument is the difference from the page before: true has the file removed when
        // the event loop ends, false lets it stay.
        const QString drop = writePreviewFile(QStringLiteral("tst_drop.html"), "d", true);
        QCOMPARE(QFileInfo(drop).permissions() & kOthers, QFile::Permissions());

        // Ending the event loop the way closing the window or Exit does.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // The quit is queued by a timer because quit() does nothing before the loop runs. exec()
        // then starts, handles it and returns, and the protected pages must be gone by then.
        QCoreApplication::exec();
        QVERIFY(!QFile::exists(protectedPage));
        QVERIFY(!QFile::exists(drop));
        QVERIFY(QFile::exists(keep));
        QFile::remove(keep);
        // Plain pages outlive the loop, so the test removes its own from the temporary folder.
        QFile::remove(m_catcher.urls[0].toLocalFile());
    }

    // A preview page is private while the file on disk is encrypted or Save
    // will encrypt it: unticking the box leaves the file sealed until a plain
    // Save, and the page must not outlive the run before that either.
    void preview_privateWhileEncryptedOnDiskOrOnSave_data()
    {
        // Applied in order to one window before the preview is made; secret is what the page must
        // then be.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("secret");
        QTest::newRow("plain") << QStringList() << false;
        QTest::newRow("box ticked, not saved yet") << QStringList { QStringLiteral("tick") } << true;
        QTest::newRow("saved encrypted") << QStringList { QStringLiteral("tick"), QStringLiteral("save") } << true;
        QTest::newRow("saved encrypted, box unticked")
            << QStringList { QStringLiteral("tick"), QStringLiteral("save"), QStringLiteral("untick") } << true;
        QTest::newRow("saved encrypted, then saved plain") << QStringList { QStringLiteral("tick"),
            QStringLiteral("save"), QStringLiteral("untick"), QStringLiteral("save") }
                                                           << false;
    }
    void preview_privateWhileEncryptedOnDiskOrOnSave()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, secret);
        QTemporaryDir dir;
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        const QString file = dir.filePath(QStringLiteral("plan.json"));
        // Loaded with a path, so the save steps below have a file to write to and need no answer
        // for a file dialog.
        test::load(w, threeIssues(), file);
        for (const QString& step : steps) {
            if (step == QLatin1String("save")) {
                // Queued for each save, also the plain one, so that a password prompt would always
                // find an answer.
                p.passwordAnswers.enqueue(QStringLiteral("pw"));
                // Makes the check after the save mean something: the document is surely modified
                // before, so being unmodified shows that the save went through.
                test::markModified(w);
                test::trigger(w, "act_save");
                QVERIFY(!test::documentOf(w).isModified());
            } else {
                ui.checkBox("chk_secret")->setChecked(step == QLatin1String("tick"));
            }
        }
        test::trigger(w, "act_print");
        QCOMPARE(m_catcher.urls.size(), 1);
        const QString page = m_catcher.urls[0].toLocalFile();
        QVERIFY(QFileInfo::exists(page));
        // The name of a private page carries the process id between -p and a dot, and that of a
        // plain page does not, so the name alone tells which kind was made.
        QCOMPARE(QFileInfo(page).fileName().contains(QStringLiteral("-p%1.").arg(QCoreApplication::applicationPid())),
            secret);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        // After the loop a private page is gone and a plain one is still there, hence the
        // negation.
        QCOMPARE(QFileInfo::exists(page), !secret);
        QFile::remove(page);
    }

    void previewFile_replacesEarlierOne_neverFollowsALink()
    {
#ifndef Q_OS_UNIX
        QSKIP("Symbolic links as Unix has them");
#endif
        const QString target = QDir(QDir::tempPath()).filePath(QStringLiteral("tst_link.html"));
        QTemporaryDir dir;
        const QString victim = dir.filePath(QStringLiteral("victim"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("mine");
        v.close();
        // A file left by an earlier run would make QFile::link() fail, since it does not replace
        // an existing name.
        QFile::remove(target);
        // The first argument is what the link points to, the second the link itself: target now
        // leads to victim.
        QVERIFY(QFile::link(victim, target));
        QCOMPARE(writePreviewFile(QStringLiteral("tst_link.html"), "page", false), target);
        // Writing through the link would have put page into this file. It must keep its text, and
        // target must have become a regular file.
        QCOMPARE(readFile(victim), QByteArray("mine"));
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(readFile(target), QByteArray("page"));
        // The second time the name is taken by a regular file from the first call, which is
        // replaced as well.
        QCOMPARE(writePreviewFile(QStringLiteral("tst_link.html"), "again", false), target);
        QCOMPARE(readFile(target), QByteArray("again"));
        // Looks for names that extend the target's with a dot and more, such as a temporary file
        // left beside it.
        QVERIFY(QDir(QDir::tempPath()).entryList({ QStringLiteral("tst_link.html.*") }).isEmpty());
        QFile::remove(target);
    }

    // An export returns to the window's event loop at once: its progress and
    // its end come from there, with no event loop of its own under the
    // command; the file is there, and said so, only once the work has ended.
    void export_returnsAtOnce_andEndsFromTheEventLoop()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("later.txt"));
        OpenRunnerHooks& hooks = openRunnerHooks();
        const OpenRunnerHooks saved = hooks;
        std::atomic<bool> shown { false };
        hooks.showProgressAfterMs = 0;
        // Holds the worker until the progress window shows, which needs the window's event loop.
        // The export therefore cannot end before the checks right after the trigger, unless the 5
        // seconds run out.
        hooks.afterPiece = [&](qint64, qint64) {
            QElapsedTimer t;
            t.start();
            while (!shown && t.elapsed() < 5000)
                QThread::msleep(2);
        };
        test::ScriptedPrompter p;
        // No loop level is negative, so the comparison below also fails if the progress window
        // never came.
        int levelAtProgress = -1;
        p.onProgress = [&](const test::RecordedProgress&) {
            // An event loop started by the command would make this one higher than the level taken
            // before the trigger.
            levelAtProgress = QThread::currentThread()->loopLevel();
            shown = true;
        };
        MainWindow w;
        test::load(w, threeIssues());
        p.fileAnswers.enqueue(target);
        const int levelBefore = QThread::currentThread()->loopLevel();
        // Triggers the action itself, not through test::trigger() as the other tests do, because
        // the export has to be seen while it still runs.
        test::WindowDriver(w).action("act_export_txt")->trigger();
        QVERIFY(openRunning(&w));
        QVERIFY(!QFile::exists(target));
        QVERIFY(p.messages.isEmpty());
        // Waits by processing events, which does not raise the loop level, so the comparison below
        // measures the command and not this wait.
        QTRY_VERIFY(!openRunning(&w));
        // Put back only once the work has ended, because until then the worker may still call
        // afterPiece.
        hooks = saved;
        QCOMPARE(levelAtProgress, levelBefore);
        QVERIFY(QFile::exists(target));
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("TXT 내보내기 완료:\nlater.txt"));
    }
};

// Creates the QApplication that the windows need. The moc file has to be included below because
// both classes with Q_OBJECT are declared in this source file and not in a header.
QTEST_MAIN(TestExportCommands)
#include "tst_export_commands.moc"
