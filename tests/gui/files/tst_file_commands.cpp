// New, Open, Save and Save As on the real window, with scripted dialogs.
#include "core/files/crypto.h"
#include "core/shell/platform.h"
#include "gui/i18n/i18n.h"
#include "gui/view/issue_table_view.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {
using test::readFile;
using test::writeFile;
// These values break if a save passes them through a double or a 64-bit integer:
// 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, 1e400 is beyond
// the range of a double, and the ".0" of 1000000000000000.0 is lost once the number is
// reformatted. "extra" sits outside "issues", which makes Save ask before it writes.
const QByteArray kOneIssue
    = R"({"extra":1,"issues":[{"name":"이슈","desc":"x","x":{"n":18446744073709551616,"f":1e400,"d":0.1},"links":[{"link":"C:\\a.txt","note":"","active":true,"k":[1000000000000000.0]}]}]})";
} // namespace

// Qt Test runs each private slot as a test, with the slot of the same name plus _data supplying
// its rows. m_dir lives as long as the test object, so files written there stay for later tests
// and rows; tests that depend on a file being absent or on a clean folder make their own
// QTemporaryDir. In each test the prompter is declared before the window, so it is destroyed after
// it. Answers are queued before the trigger because the dialogs run inside it.
class TestFileCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) { return m_dir.filePath(name); }

private slots:
    // Qt Test calls this before every test function and every data row. The expected captions
    // below are literal texts, so i18n state left by an earlier test must not carry over.
    void init() { i18n::resetState(); }

    // The 18 bytes are 1 for the opening brace, 2 line feeds, 2 blanks of indent, 8 for the quoted
    // "issues", 2 for the colon and blank, 2 for the brackets and 1 for the closing brace. There
    // is no line feed at the end of the file.
    void saveNewEmptyDocument_writes18Bytes_andTitle()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        // The answer carries no extension, yet the file, the title and the document's path checked
        // below all use "empty.json".
        p.fileAnswers.enqueue(path(QStringLiteral("empty")));
        test::trigger(w, "act_save");
        QCOMPARE(p.fileDialogs.size(), 1);
        QCOMPARE(p.fileDialogs[0].caption, QStringLiteral("Save File"));
        QCOMPARE(p.fileDialogs[0].filter, QStringLiteral("JSON Files (*.json)"));
        QCOMPARE(p.fileDialogs[0].defaultSuffix, QStringLiteral("json"));
        QCOMPARE(readFile(path(QStringLiteral("empty.json"))), QByteArray("{\n  \"issues\": []\n}"));
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — empty.json"));
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Save"));
        QCOMPARE(p.lastMessage().spec.text, QStringLiteral("저장 완료:\nempty.json"));
        QCOMPARE(*test::documentOf(w).path(), path(QStringLiteral("empty.json")));
    }

    // The same empty document as above: 18 bytes plus one carriage return for each of its two line
    // breaks gives 20.
    void windowsLineEndings_projectFileHas20Bytes_andReopens()
    {
        platform::setTextLineEnding(platform::LineEnding::CRLF);
        test::ScriptedPrompter p;
        MainWindow w;
        p.fileAnswers.enqueue(path(QStringLiteral("crlf.json")));
        test::trigger(w, "act_save");
        // Restored before the first check, because a failing QCOMPARE returns from the function at
        // once and would leave CRLF in force for the tests that follow. The file is thus also
        // reopened under the LF setting.
        platform::setTextLineEnding(platform::LineEnding::LF);
        const QByteArray bytes = readFile(path(QStringLiteral("crlf.json")));
        QCOMPARE(bytes, QByteArray::fromHex("7B0D0A202022697373756573223A205B5D0D0A7D"));
        QCOMPARE(bytes.size(), 20);
        p.fileAnswers.enqueue(path(QStringLiteral("crlf.json")));
        test::trigger(w, "act_open");
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — crlf.json"));
    }

    // The rows fix when ".json" is added: only if the name has no dot after its first character.
    // "plan." and "plan.txt" stay as typed, while the leading dot of ".json" does not count as the
    // start of an extension, so that name becomes ".json.json".
    void saveExtensionRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "plan"
                               << "plan.json";
        QTest::newRow("dot at end") << "plan."
                                    << "plan.";
        QTest::newRow("other extension") << "plan.txt"
                                         << "plan.txt";
        QTest::newRow("dot file") << ".json"
                                  << ".json.json";
    }
    void saveExtensionRule()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        test::ScriptedPrompter p;
        MainWindow w;
        // A fresh folder for each row: the check is only that the file exists, so a leftover of
        // the same name would make it pass without a write.
        QTemporaryDir dir;
        p.fileAnswers.enqueue(dir.filePath(chosen));
        test::trigger(w, "act_save");
        QVERIFY(QFileInfo::exists(dir.filePath(written)));
    }

    void openThenSave_keepsUnknownMembersToTheDigit()
    {
        QVERIFY(writeFile(path(QStringLiteral("in.json")), kOneIssue));
        test::ScriptedPrompter p;
        MainWindow w;
        p.fileAnswers.enqueue(path(QStringLiteral("in.json")));
        test::trigger(w, "act_open");
        QCOMPARE(test::documentOf(w).issues().size(), size_t(1));
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — in.json"));
        QVERIFY(!test::documentOf(w).isModified());
        p.answerStandard(QMessageBox::Yes); // "extra" is dropped: agree to it
        test::trigger(w, "act_save"); // to the same path, no dialog
        // The one dialog is the one from Open. Save found a path on the document and did not ask
        // for a name.
        QCOMPARE(p.fileDialogs.size(), 1);
        // The last message is the report of the finished save, so the question that came before it
        // is the second to last.
        QCOMPARE(p.messages[p.messages.size() - 2].spec.title, QStringLiteral("덮어쓰기 확인"));
        const QByteArray out = readFile(path(QStringLiteral("in.json")));
        QVERIFY(!out.contains("extra"));
        // The numbers are searched for as text, since parsing the output here would round them and
        // hide a lost digit.
        QVERIFY(out.contains("\"n\": 18446744073709551616"));
        QVERIFY(out.contains("\"f\": 1e400"));
        QVERIFY(out.contains("\"d\": 0.1"));
        QVERIFY(out.contains("1000000000000000.0"));
        QVERIFY(out.indexOf("\"desc\"") < out.indexOf("\"x\"") && out.indexOf("\"x\"") < out.indexOf("\"links\""));
        // Two saves of an unchanged document are identical.
        test::trigger(w, "act_save");
        QCOMPARE(readFile(path(QStringLiteral("in.json"))), out);
    }

    // Three kinds of failure: bytes that are not UTF-8, text that is not JSON, and valid JSON of
    // the wrong shape. The last four rows are the third kind; two of them have an array at the
    // top, which is accepted by itself, so it is the member inside that fails.
    void openErrors_classified_stateUnchanged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("hint");
        const QString json = QStringLiteral("JSON 형식 오류로 불러오지 못했습니다.");
        const QString structure = QStringLiteral("파일 구조가 예상한 형식과 다릅니다.");
        const QString structureHint = QStringLiteral("필수 필드 누락 또는 타입 불일치일 수 있습니다.");
        // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte, so decoding fails
        // before JSON is looked at.
        QTest::newRow("encoding") << QByteArray("{\"issues\":[\"\xC3\x28\"]}")
                                  << QStringLiteral("문자 인코딩을 해석할 수 없습니다.")
                                  << QStringLiteral(
                                         "UTF-8로 저장했는지 확인하거나 다른 인코딩으로 다시 저장해 보세요.");
        QTest::newRow("empty") << QByteArray() << json << QStringLiteral("파일이 비어있거나 손상된 것 같습니다.");
        // "{}" alone opens without error, so it is the three bytes of the byte order mark that are
        // refused. The failure lies at the very start, hence the same hint as for an empty file.
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF{}") << json
                             << QStringLiteral("파일이 비어있거나 손상된 것 같습니다.");
        // The position counts from 1 and takes CR LF as one line break: the comma is on the third
        // line, after four blanks and a brace, which makes it column 6.
        QTest::newRow("later") << QByteArray("{\r\n  \"issues\": [\r\n    {,\r\n") << json
                               << QStringLiteral("(줄 3, 열 6) 부근의 쉼표/따옴표/괄호 등을 확인하세요.");
        QTest::newRow("issues null") << QByteArray(R"({"issues":null})") << structure << structureHint;
        QTest::newRow("top number") << QByteArray("3") << structure << structureHint;
        QTest::newRow("desc number") << QByteArray(R"([{"desc":1}])") << structure << structureHint;
        QTest::newRow("links null") << QByteArray(R"([{"links":null}])") << structure << structureHint;
    }
    void openErrors_classified_stateUnchanged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFETCH(QString, hint);
        QVERIFY(writeFile(path(QStringLiteral("good.json")), kOneIssue));
        QVERIFY(writeFile(path(QStringLiteral("bad.json")), bytes));
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        // Both answers are queued at once and taken in order, the good file by the first Open and
        // the bad one by the second.
        p.fileAnswers << path(QStringLiteral("good.json")) << path(QStringLiteral("bad.json"));
        test::trigger(w, "act_open");
        // Ticked only after the good file is open, because opening a plain file sets this box as
        // well. A failed Open that had already begun to replace the window's state would show up
        // as a cleared tick.
        ui.checkBox("chk_secret")->setChecked(true);
        // Counted here so that the check below holds whatever the first Open reported: the failed
        // one must add exactly one box.
        const int before = p.messages.size();
        test::trigger(w, "act_open");
        QCOMPARE(p.messages.size(), before + 1);
        const MessageSpec& box = p.lastMessage().spec;
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Open 실패"));
        QCOMPARE(box.text, QStringLiteral("파일을 열 수 없습니다: bad.json"));
        QCOMPARE(box.informative,
            QStringLiteral("이유: ") + reason + QStringLiteral("\n경로: ") + path(QStringLiteral("bad.json"))
                + QStringLiteral("\n힌트: ") + hint);
        QVERIFY(!box.detailed.isEmpty());
        QCOMPARE(p.lastMessage().buttonCaptions(), (QStringList { QStringLiteral("복사"), QStringLiteral("Ok") }));
        // Index 1 is "Ok", so pressing Enter closes the box and leaves the clipboard alone.
        QCOMPARE(box.defaultButton, 1);
        QCOMPARE(test::documentOf(w).issues().size(), size_t(1));
        QCOMPARE(*test::documentOf(w).path(), path(QStringLiteral("good.json")));
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — good.json"));
        QVERIFY(ui.checkBox("chk_secret")->isChecked());
    }

    // The copied report is built from all four texts of the box, in order: title, text, a blank
    // line, the informative text, then the detail under its own heading. Comparing with the box's
    // own fields keeps the test free of the system's wording of the error.
    void openMissingFile_notFound_copyPutsReportOnClipboard()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        p.fileAnswers.enqueue(path(QStringLiteral("gone.json")));
        p.answerCaption(QStringLiteral("복사"));
        test::trigger(w, "act_open");
        const MessageSpec& box = p.lastMessage().spec;
        QVERIFY(box.informative.startsWith(QStringLiteral("이유: 파일을 찾을 수 없습니다.\n")));
        QCOMPARE(QApplication::clipboard()->text(),
            box.title + QLatin1Char('\n') + box.text + QStringLiteral("\n\n") + box.informative
                + QStringLiteral("\n\n--- detail ---\n") + box.detailed);
    }

    void failedWrite_reported_oldFileAndStateKept()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        QVERIFY(writeFile(path(QStringLiteral("blocker")), "not a folder"));
        // "blocker" is a regular file, so no file can be created beneath it. Unlike a folder
        // without write permission, this also fails for root.
        p.fileAnswers.enqueue(path(QStringLiteral("blocker/doc.json")));
        test::loadWithAnother(w, doc::makeIssue(QStringLiteral("a"), QString(), {}));
        test::markModified(w);
        test::trigger(w, "act_save");
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Save 실패"));
        QCOMPARE(p.lastMessage().spec.icon, QMessageBox::Critical);
        // The chosen path is taken over only once the write has succeeded. Otherwise the next Save
        // would go straight to the unusable path without asking.
        QVERIFY(!test::documentOf(w).path());
        QVERIFY(test::documentOf(w).isModified());
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — (NEW)*")); // as the document was loaded, unsaved
        QCOMPARE(readFile(path(QStringLiteral("blocker"))), QByteArray("not a folder"));
        // The next command works.
        p.fileAnswers.enqueue(path(QStringLiteral("ok.json")));
        // The document still has no path, so this Save opens the dialog again and takes the answer
        // just queued.
        test::trigger(w, "act_save");
        QVERIFY(!test::documentOf(w).isModified());
    }

    void saveAs_cancelledKeepsPath_succeededMovesIt()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        p.fileAnswers.enqueue(path(QStringLiteral("first.json")));
        test::trigger(w, "act_save");
        // Kept before the document changes. The later Save As writes a document with another issue
        // in it, so the first file would differ from these bytes if it were written too.
        const QByteArray first = readFile(path(QStringLiteral("first.json")));
        test::trigger(w, "act_save_as"); // cancelled: no answer queued
        QCOMPARE(*test::documentOf(w).path(), path(QStringLiteral("first.json")));
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — first.json"));
        test::loadWithAnother(w, doc::makeIssue(QStringLiteral("b"), QString(), {}));
        p.fileAnswers.enqueue(path(QStringLiteral("second.json")));
        test::trigger(w, "act_save_as");
        QCOMPARE(*test::documentOf(w).path(), path(QStringLiteral("second.json")));
        QCOMPARE(readFile(path(QStringLiteral("first.json"))), first);
    }

    // One window goes through all the steps, and each relies on the last: every refused or
    // cancelled command must leave the issue in memory and the document modified, or the next
    // command would show no question.
    void unsavedPrompt_paths()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        // Dirty over an empty document without a path: no box.
        test::markModified(w);
        test::trigger(w, "act_new");
        QCOMPARE(p.messages.size(), 0);
        QVERIFY(!test::documentOf(w).isModified());

        test::loadWithAnother(w, doc::makeIssue(QStringLiteral("ab"), QString(), {}));
        test::markModified(w);
        p.answerCaption(QStringLiteral("취소"));
        test::trigger(w, "act_new");
        const MessageSpec& box = p.lastMessage().spec;
        QCOMPARE(box.title, QStringLiteral("변경 내용 저장"));
        QCOMPARE(box.text, QStringLiteral("저장되지 않은 변경사항이 있습니다. 저장할까요?"));
        QCOMPARE(p.lastMessage().buttonCaptions(),
            (QStringList { QStringLiteral("저장"), QStringLiteral("버리기"), QStringLiteral("취소") }));
        // The indices follow the captions above: 1 is discard, marked as destructive, 0 is save,
        // chosen by Enter, and 2 is cancel, chosen by Escape. Neither key can throw the changes
        // away.
        QCOMPARE(box.buttons[1].role, QMessageBox::DestructiveRole);
        QCOMPARE(box.defaultButton, 0);
        QCOMPARE(box.escapeButton, 2);
        QCOMPARE(test::documentOf(w).issues().size(), size_t(1));

        // Save chosen, then the save dialog cancelled: New stops.
        p.answerCaption(QStringLiteral("저장"));
        // No file answer is queued, which the prompter treats as a cancelled dialog. Going on with
        // New after a save that did not happen would lose the issue.
        test::trigger(w, "act_new");
        QCOMPARE(test::documentOf(w).issues().size(), size_t(1));
        QVERIFY(test::documentOf(w).isModified());

        // Discard, then Open's dialog cancelled: still in memory and dirty.
        p.answerCaption(QStringLiteral("버리기"));
        test::trigger(w, "act_open");
        QCOMPARE(test::documentOf(w).issues().size(), size_t(1));
        QVERIFY(test::documentOf(w).isModified());

        // Discard and New: empty, title NEW, search cleared.
        ui.lineEdit("search_edit")->setText(QStringLiteral("ab"));
        ui.checkBox("cb_include")->setChecked(true);
        ui.click("search_btn");
        // The search must have a result at this point, or the check after New that it is gone
        // would prove nothing.
        QVERIFY(test::searchOf(w).result());
        p.answerCaption(QStringLiteral("버리기"));
        test::trigger(w, "act_new");
        QVERIFY(test::documentOf(w).issues().empty());
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — (NEW)"));
        QVERIFY(ui.lineEdit("search_edit")->text().isEmpty() && !ui.checkBox("cb_include")->isChecked()
            && !test::searchOf(w).result());
    }

    // With chk_secret ticked, Save asks for a password after the file name. The steps share one
    // prompter between two windows, and p.clear() between them lets each step count its own
    // prompts and messages from zero.
    void encryptedSaveThenOpen_threeTriesAndCancel()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::loadWithAnother(w, doc::makeIssue(QStringLiteral("비밀 🔐"), QStringLiteral("x"), {}));
        ui.checkBox("chk_secret")->setChecked(true);
        // Cancelled password: nothing written.
        p.fileAnswers.enqueue(path(QStringLiteral("secret.json")));
        test::markModified(w);
        test::trigger(w, "act_save");
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("secret.json"))));
        QVERIFY(test::documentOf(w).isModified());
        QCOMPARE(p.passwordPrompts.last().title, QStringLiteral("비밀번호"));
        QCOMPARE(p.passwordPrompts.last().hint, QStringLiteral("저장할 암호를 입력하세요."));
        QVERIFY(p.passwordPrompts.last().confirm); // typed twice: a typo cannot lock the file

        // The cancelled attempt used up the first file answer and gave the document no path, so
        // the name is asked for and answered again.
        p.fileAnswers.enqueue(path(QStringLiteral("secret.json")));
        p.passwordAnswers.enqueue(QStringLiteral("  pw  "));
        test::trigger(w, "act_save");
        const QByteArray file = readFile(path(QStringLiteral("secret.json")));
        QVERIFY(file.startsWith("ENCv1:"));
        QVERIFY(!file.contains('\n'));
        // Saved with "  pw  " and decrypted with "pw": blanks around the password are removed
        // before it is used. The decrypted text has the same layout as a plain project file, with
        // characters outside ASCII written as they are.
        QCOMPARE(crypto::decrypt_b64_to_text(QString::fromLatin1(file), QStringLiteral("pw")).toUtf8(),
            QByteArray("{\n  \"issues\": [\n    {\n      \"name\": \"비밀 🔐\",\n      \"desc\": \"x\",\n"
                       "      \"links\": []\n    }\n  ]\n}"));

        // Three wrong passwords: three warnings, then nothing more.
        MainWindow other;
        // A second window starts with an empty document, so whatever appears in it can only come
        // from the file.
        test::WindowDriver otherUi(other);
        p.clear();
        p.fileAnswers.enqueue(path(QStringLiteral("secret.json")));
        p.passwordAnswers << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("c");
        test::trigger(other, "act_open");
        QCOMPARE(p.passwordPrompts.size(), 3);
        QCOMPARE(p.passwordPrompts[0].title, QStringLiteral("암호 입력"));
        QVERIFY(!p.passwordPrompts[0].confirm);
        // Each wrong password brings one warning, and after the third there is neither a fourth
        // prompt nor a further box.
        QCOMPARE(p.messages.size(), 3);
        QCOMPARE(p.messages[2].spec.title, QStringLiteral("열기 실패"));
        QCOMPARE(p.messages[2].spec.icon, QMessageBox::Warning);
        QVERIFY(test::documentOf(other).issues().empty());

        // Cancel on the second prompt ends at once.
        p.clear();
        p.fileAnswers.enqueue(path(QStringLiteral("secret.json")));
        // std::nullopt stands for the cancelled prompt. The single message is the warning for
        // "wrong"; cancelling adds none of its own.
        p.passwordAnswers << QStringLiteral("wrong") << std::nullopt;
        test::trigger(other, "act_open");
        QCOMPARE(p.passwordPrompts.size(), 2);
        QCOMPARE(p.messages.size(), 1);

        // The right password, with blanks around it.
        p.clear();
        p.fileAnswers.enqueue(path(QStringLiteral("secret.json")));
        p.passwordAnswers << QStringLiteral(" pw ");
        test::trigger(other, "act_open");
        QCOMPARE(test::documentOf(other).issues().size(), size_t(1));
        QCOMPARE(doc::issueName(test::documentOf(other).issues()[0]), QStringLiteral("비밀 🔐"));
        // Opening an encrypted file ticks the box, so the next Save encrypts again and does not
        // write the contents as plain text.
        QVERIFY(otherUi.checkBox("chk_secret")->isChecked());
    }

    // The dialog confirmed "plan"; "plan.json" is what would be written.
    void extensionAdded_existingFile_askedBeforeReplacing_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<bool>("agree");
        QTest::newRow("save, keep") << false << false;
        QTest::newRow("save as, keep") << true << false;
        QTest::newRow("save as, replace") << true << true;
    }
    void extensionAdded_existingFile_askedBeforeReplacing()
    {
        QFETCH(bool, saveAs);
        QFETCH(bool, agree);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("plan.json")), "precious"));
        test::ScriptedPrompter p;
        MainWindow w;
        // Save As starts from a document that already has a path, Save from one without. The
        // unchanged path checked at the end is therefore "first.json" in one case and no path in
        // the other.
        if (saveAs) {
            p.fileAnswers.enqueue(dir.filePath(QStringLiteral("first.json")));
            test::trigger(w, "act_save");
        }
        test::loadWithAnother(w, doc::makeIssue(QStringLiteral("a"), QString(), {}));
        test::markModified(w);
        const QString titleBefore = test::shownTitle(w);
        const std::optional<QString> pathBefore = test::documentOf(w).path();
        p.clear();
        p.fileAnswers.enqueue(dir.filePath(QStringLiteral("plan")));
        // With nothing queued the prompter gives the default answer, which is No here.
        if (agree)
            p.answerStandard(QMessageBox::Yes);
        saveAs ? test::trigger(w, "act_save_as") : test::trigger(w, "act_save");

        // Agreeing gives the question and then the report of the finished save. Refusing gives the
        // question alone, since nothing was written.
        QCOMPARE(p.messages.size(), agree ? 2 : 1);
        const MessageSpec& box = p.messages[0].spec;
        QCOMPARE(box.parent, &w);
        QCOMPARE(box.title, QStringLiteral("덮어쓰기 확인"));
        QCOMPARE(box.text, QStringLiteral("plan.json 파일이 이미 있습니다.\n바꿀까요?"));
        QCOMPARE(p.messages[0].buttonCaptions(), (QStringList { QStringLiteral("Yes"), QStringLiteral("No") }));
        // Index 1 is "No", for Enter as well as for Escape, so the file is replaced only by a
        // deliberate Yes.
        QCOMPARE(box.defaultButton, 1);
        QCOMPARE(box.escapeButton, 1);
        if (agree) {
            QVERIFY(readFile(dir.filePath(QStringLiteral("plan.json"))).contains("\"issues\""));
            QCOMPARE(*test::documentOf(w).path(), dir.filePath(QStringLiteral("plan.json")));
            QVERIFY(!test::documentOf(w).isModified());
            return;
        }
        QCOMPARE(readFile(dir.filePath(QStringLiteral("plan.json"))), QByteArray("precious"));
        // Refusing must not fall back to the name without the extension either.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("plan"))));
        QCOMPARE(test::documentOf(w).path(), pathBefore);
        QCOMPARE(test::shownTitle(w), titleBefore);
        QVERIFY(test::documentOf(w).isModified());
    }

    void nameAsConfirmed_orNewTarget_notAsked_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        // The dialog itself asked about plan.json.
        QTest::newRow("confirmed name exists") << "plan.json"
                                               << "plan.json"
                                               << "plan.json";
        // A file "plan" is not the one written: nothing to ask, it stays.
        QTest::newRow("bare name exists") << "plan"
                                          << "plan"
                                          << "plan.json";
    }
    void nameAsConfirmed_orNewTarget_notAsked()
    {
        QFETCH(QString, existing);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(existing), "old"));
        test::ScriptedPrompter p;
        MainWindow w;
        p.fileAnswers.enqueue(dir.filePath(chosen));
        test::trigger(w, "act_save");
        // The only message is the report of the finished save; a question about replacing would
        // have made it two.
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Save"));
        QVERIFY(readFile(dir.filePath(written)).contains("\"issues\""));
        if (existing != written)
            QCOMPARE(readFile(dir.filePath(existing)), QByteArray("old"));
    }

    // Save writes "issues" alone; other top-level members of the opened file
    // are not dropped without a word.
    void saveOverFileWithOtherMembers_asksFirst_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asks");
        // This opens as a document with no issues, so a Save without the question would replace
        // the whole content with an issue list. The array and the empty object hold no other
        // members, so for them nothing is asked.
        QTest::newRow("object without issues") << QByteArray(R"({"name":"pkg","version":"1.0.0"})") << true;
        QTest::newRow("issues and more") << QByteArray(R"({"issues":[],"meta":{"a":1}})") << true;
        QTest::newRow("issues only") << QByteArray(R"({"issues":[]})") << false;
        QTest::newRow("top-level array") << QByteArray("[]") << false;
        QTest::newRow("empty object") << QByteArray("{}") << false;
    }
    void saveOverFileWithOtherMembers_asksFirst()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, asks);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("package.json"));
        QVERIFY(writeFile(file, content));
        test::ScriptedPrompter p;
        MainWindow w;
        p.fileAnswers.enqueue(file);
        test::trigger(w, "act_open");
        QCOMPARE(*test::documentOf(w).path(), file);
        test::loadWithAnother(w, doc::makeIssue(QStringLiteral("a"), QString(), {}));
        test::markModified(w);
        p.clear();
        test::trigger(w, "act_save"); // default answer: keep the file
        if (!asks) {
            QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Save"));
            QVERIFY(!test::documentOf(w).isModified());
            return;
        }
        // Only the question appears: after the default answer no report of a finished save may
        // follow.
        QCOMPARE(p.messages.size(), 1);
        const MessageSpec& box = p.messages[0].spec;
        QCOMPARE(box.parent, &w);
        QCOMPARE(box.title, QStringLiteral("덮어쓰기 확인"));
        QVERIFY(box.text.startsWith(QStringLiteral("package.json 파일에는 이슈 목록 밖의 데이터도 있습니다.")));
        QCOMPARE(box.defaultButton, 1);
        QCOMPARE(box.escapeButton, 1);
        QCOMPARE(readFile(file), content);
        QVERIFY(test::documentOf(w).isModified());
        QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — package.json*"));

        // Save As elsewhere loses nothing and asks nothing; the original stays.
        p.clear();
        p.fileAnswers.enqueue(dir.filePath(QStringLiteral("copy.json")));
        test::trigger(w, "act_save_as");
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Save"));
        QCOMPARE(readFile(file), content);

        // Saving over the original asks again; once agreed, later Saves do not.
        p.clear();
        p.fileAnswers.enqueue(file);
        p.answerStandard(QMessageBox::Yes);
        // The window's path is copy.json by now, so the question depends on the file about to be
        // replaced and not on the one last saved. The name already ends in ".json", so this is not
        // the question about an added extension, which has the same title.
        test::trigger(w, "act_save_as");
        QCOMPARE(p.messages.size(), 2);
        QCOMPARE(p.messages[0].spec.title, QStringLiteral("덮어쓰기 확인"));
        // The file now holds "issues" alone, so there is nothing left to lose and the next Save
        // goes through with only its report.
        QVERIFY(readFile(file).startsWith("{\n  \"issues\": ["));
        p.clear();
        test::trigger(w, "act_save");
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.lastMessage().spec.title, QStringLiteral("Save"));
    }

    // The prefix counts only at the very start of a text: "ENCv1:abc" in a note ticks the box, "
    // ENCv1:x" with a blank before it does not. Opening the second file in the same window also
    // shows that Open clears a tick left by the previous document.
    void plainFileWithEncryptedNote_ticksBox()
    {
        QVERIFY(writeFile(path(QStringLiteral("p.json")),
            R"({"issues":[{"name":"a","desc":"d","links":[{"link":"l","note":"ENCv1:abc"}]}]})"));
        QVERIFY(writeFile(path(QStringLiteral("q.json")), R"({"issues":[{"name":"a","desc":" ENCv1:x"}]})"));
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        p.fileAnswers << path(QStringLiteral("p.json")) << path(QStringLiteral("q.json"));
        test::trigger(w, "act_open");
        QVERIFY(ui.checkBox("chk_secret")->isChecked());
        test::trigger(w, "act_open");
        QVERIFY(!ui.checkBox("chk_secret")->isChecked());
    }
};

// Supplies main() with the application object that the windows need. The include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFileCommands)
#include "tst_file_commands.moc"
