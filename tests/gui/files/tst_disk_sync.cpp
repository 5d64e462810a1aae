// The window and its file when another program writes it: the question
// before Save, the file that vanished, the bar above the table, the reload of
// a clean document, and undo and redo of a reload and a merge. Another
// program's write is a rename-replace of the file, as a second instance or a
// sync tool makes it; the window notices it through its own watch.
#include "core/files/crypto.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "gui/editing/document_history.h"
#include "gui/files/disk_sync.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/prompts.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

// 나 carries members the form does not know, in and out of its links, and number texts.
const QByteArray kFile
    = R"({"issues":[{"name":"가","desc":"","links":[]},)"
      R"({"name":"나","desc":"x","links":[{"link":"a","note":"","active":true,"k":[1.50]}],"extra":{"n":1e400}},)"
      R"({"name":"다","desc":"","links":[]}]})";

Document named(const QStringList& names)
{
    Document out;
    for (const QString& n : names)
        out.push_back(doc::makeIssue(n, QString(), {}));
    return out;
}

QStringList names(std::initializer_list<const char16_t*> list)
{
    QStringList out;
    for (const char16_t* s : list)
        out << QString::fromUtf16(s);
    return out;
}

QStringList namesOf(const Document& issues)
{
    QStringList out;
    for (const json::Value& v : issues)
        out << doc::issueName(v);
    return out;
}

// Another program's Save: a new file put in the old one's place.
void otherWrites(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    QVERIFY(f.commit());
}

// What the file holds as another program changed it: 가 고침 instead of 가, or
// 나 그쪽 instead of 나, or one more issue at the end.
enum class Theirs { AddsAtEnd, ChangesFirst, ChangesSecond };

QByteArray theirsOf(Theirs t)
{
    Document issues = files::loadProject(kFile, {})->issues;
    switch (t) {
    case Theirs::AddsAtEnd:
        issues.push_back(doc::makeIssue(QStringLiteral("그쪽"), QString(), {}));
        break;
    case Theirs::ChangesFirst:
        issues[0] = doc::makeIssue(QStringLiteral("가 고침"), QString(), {});
        break;
    case Theirs::ChangesSecond:
        issues[1].set(QStringLiteral("name"), QStringLiteral("나 그쪽"));
        break;
    }
    return files::encodeProject(issues);
}

// What the user did in this window, unsaved: one more issue at the end, or 나
// renamed.
enum class Mine { AddsAtEnd, ChangesSecond };

QStringList namesOf(Mine mine)
{
    return mine == Mine::AddsAtEnd ? names({ u"가", u"나", u"다", u"내 것" }) : names({ u"가", u"나 내 것", u"다" });
}

// Answers every message from now on as its real box answers Escape.
void answerEscape(test::ScriptedPrompter& p)
{
    p.onMessage = [&p](const MessageSpec& spec) {
        QVector<QAbstractButton*> made;
        const auto box = makeMessageBox(spec, &made);
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        p.messageAnswers.enqueue(made.indexOf(box->clickedButton()));
    };
}

} // namespace

Q_DECLARE_METATYPE(Theirs)
Q_DECLARE_METATYPE(Mine)

class TestDiskSync : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    void openFile(test::WindowFixture& f, const QByteArray& bytes = kFile)
    {
        QVERIFY(test::writeFile(m_path, bytes));
        f.prompter.fileAnswers.enqueue(m_path);
        f.ui.trigger("act_open");
        QCOMPARE(f.document().size(), 3);
        QVERIFY(!f.document().isModified());
        f.prompter.clear();
    }

    void edit(test::WindowFixture& f, Mine mine)
    {
        switch (mine) {
        case Mine::AddsAtEnd:
            if (!f.ui.form()->isVisibleTo(&f.window))
                f.ui.trigger("act_toggle_form");
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("내 것"));
            f.ui.click("bt_new");
            break;
        case Mine::ChangesSecond:
            f.ui.table()->setCurrentCell(test::rowOf(f.window, 1), test::col::Name);
            f.ui.click("bt_edit_selected");
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("나 내 것"));
            f.prompter.answerStandard(QMessageBox::Yes);
            f.ui.click("bt_edit");
            break;
        }
        QVERIFY(f.document().isModified());
        f.prompter.clear();
    }

    QWidget* bar(test::WindowFixture& f) { return f.ui.widget<QWidget>("disk_change_bar"); }

    // Another program writes the file while this window holds unsaved
    // changes: the bar comes.
    void otherWritesUnderUnsaved(test::WindowFixture& f, const QByteArray& bytes)
    {
        otherWrites(m_path, bytes);
        QTRY_VERIFY(!bar(f)->isHidden());
        QVERIFY(f.prompter.messages.isEmpty()); // the bar asks nothing
    }

    // File > Save, answering its question with the button of this caption
    // (or Escape) and Save As with other.json, which it returns.
    QString saveAnswering(test::WindowFixture& f, const QString& answer)
    {
        const QString other = m_dir.filePath(QStringLiteral("other.json"));
        if (answer == QLatin1String("Escape"))
            answerEscape(f.prompter);
        else
            f.prompter.answerCaption(answer);
        f.prompter.fileAnswers.enqueue(other);
        f.ui.trigger("act_save");
        return other;
    }

    QString statusText(test::WindowFixture& f) { return f.window.statusBar()->currentMessage(); }
    QString undoText(test::WindowFixture& f) { return f.ui.action("act_undo")->text(); }

private slots:
    void init()
    {
        i18n::resetState();
        m_path = m_dir.filePath(QStringLiteral("doc.json"));
        QFile::remove(m_path);
        for (const char* name : { "other.json", "moved.json" })
            QFile::remove(m_dir.filePath(QString::fromLatin1(name)));
    }

    void saveAsks_data()
    {
        QTest::addColumn<Mine>("mine");
        QTest::addColumn<Theirs>("theirs");
        QTest::addColumn<QString>("answer"); // a caption, or "Escape"
        QTest::addColumn<QStringList>("fileAfter"); // empty: still theirs
        QTest::addColumn<QStringList>("documentAfter");
        QTest::addColumn<bool>("savedAs");

        const QStringList mineAdded = namesOf(Mine::AddsAtEnd);
        const QStringList mineChanged = namesOf(Mine::ChangesSecond);
        QTest::newRow("merge, no conflict: both, saved")
            << Mine::AddsAtEnd << Theirs::ChangesFirst << QStringLiteral("병합")
            << names({ u"가 고침", u"나", u"다", u"내 것" }) << names({ u"가 고침", u"나", u"다", u"내 것" }) << false;
        QTest::newRow("merge, both added at the end: theirs first")
            << Mine::AddsAtEnd << Theirs::AddsAtEnd << QStringLiteral("병합")
            << names({ u"가", u"나", u"다", u"그쪽", u"내 것" }) << names({ u"가", u"나", u"다", u"그쪽", u"내 것" })
            << false;
        QTest::newRow("merge, conflict: both kept, mine first, nothing written")
            << Mine::ChangesSecond << Theirs::ChangesSecond << QStringLiteral("병합") << QStringList()
            << names({ u"가", u"나 내 것", u"나 그쪽", u"다" }) << false;
        QTest::newRow("overwrite") << Mine::AddsAtEnd << Theirs::ChangesFirst << QStringLiteral("덮어쓰기") << mineAdded
                                   << mineAdded << false;
        QTest::newRow("save as: the other file, theirs stays")
            << Mine::ChangesSecond << Theirs::AddsAtEnd << QStringLiteral("다른 이름으로 저장") << QStringList()
            << mineChanged << true;
        QTest::newRow("cancel") << Mine::AddsAtEnd << Theirs::AddsAtEnd << QStringLiteral("취소") << QStringList()
                                << mineAdded << false;
        QTest::newRow("Escape cancels") << Mine::AddsAtEnd << Theirs::AddsAtEnd << QStringLiteral("Escape")
                                        << QStringList() << mineAdded << false;
    }
    // Save never writes over a version it has not seen unasked; each answer
    // does what it says, and only the answer that writes writes.
    void saveAsks()
    {
        QFETCH(Mine, mine);
        QFETCH(Theirs, theirs);
        QFETCH(QString, answer);
        QFETCH(QStringList, fileAfter);
        QFETCH(QStringList, documentAfter);
        QFETCH(bool, savedAs);
        test::WindowFixture f;
        openFile(f);
        edit(f, mine);
        const QByteArray theirBytes = theirsOf(theirs);
        otherWrites(m_path, theirBytes);
        const QString other = saveAnswering(f, answer); // before the watch has said anything

        const test::RecordedMessage asked = f.prompter.messages.value(0);
        QCOMPARE(asked.spec.title, QStringLiteral("파일이 바뀌었습니다"));
        QVERIFY(asked.spec.text.contains(QStringLiteral("doc.json")));
        QCOMPARE(asked.buttonCaptions(), (names({ u"병합", u"덮어쓰기", u"다른 이름으로 저장", u"취소" })));
        QCOMPARE(asked.spec.defaultButton, 0);
        QCOMPARE(namesOf(f.document().issues()), documentAfter);
        const QByteArray onDisk = test::readFile(m_path);
        if (fileAfter.isEmpty())
            QCOMPARE(onDisk, theirBytes);
        else
            QCOMPARE(namesOf(files::loadProject(onDisk, {})->issues), fileAfter);
        QCOMPARE(f.document().isModified(), fileAfter.isEmpty() && !savedAs);
        QCOMPARE(QFileInfo::exists(other), savedAs);
        if (savedAs) {
            QCOMPARE(namesOf(files::loadProject(test::readFile(other), {})->issues), documentAfter);
            QCOMPARE(*f.document().path(), other);
        }
        const bool conflict = documentAfter.size() == 4 && documentAfter[2] == QLatin1String("나 그쪽");
        if (conflict) {
            QCOMPARE(f.prompter.lastMessage().spec.title, QStringLiteral("병합"));
            QVERIFY(f.prompter.lastMessage().spec.text.contains(QStringLiteral("충돌 1건")));
        }
        // Unknown members and number texts travel with their issue whatever was chosen.
        if (!fileAfter.isEmpty())
            QVERIFY(onDisk.contains("\"extra\"") && onDisk.contains("1e400") && onDisk.contains("1.50"));
        if (answer == QLatin1String("병합") && !conflict) {
            // The merge is one step: undone, mine are back.
            QCOMPARE(undoText(f), QStringLiteral("실행 취소: 병합 doc.json"));
            f.ui.trigger("act_undo");
            QCOMPARE(namesOf(f.document().issues()), namesOf(mine));
            QVERIFY(f.document().isModified());
        }
    }

    void vanishedFileAsks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("writtenAgain");
        QTest::addColumn<bool>("savedAs");
        QTest::newRow("save writes it again") << QStringLiteral("저장") << true << false;
        QTest::newRow("save as") << QStringLiteral("다른 이름으로 저장") << false << true;
        QTest::newRow("cancel") << QStringLiteral("취소") << false << false;
        QTest::newRow("Escape cancels") << QStringLiteral("Escape") << false << false;
    }
    // The file was removed or moved away while the window held it: the
    // document stays, unsaved, the status bar says so, and Save asks.
    void vanishedFileAsks()
    {
        QFETCH(QString, answer);
        QFETCH(bool, writtenAgain);
        QFETCH(bool, savedAs);
        test::WindowFixture f;
        openFile(f);
        const Document opened = f.document().issues();
        QVERIFY(QFile::rename(m_path, m_dir.filePath(QStringLiteral("moved.json"))));
        QTRY_VERIFY(f.document().isModified());
        QVERIFY(statusText(f).contains(QStringLiteral("doc.json 파일이 없어졌습니다")));
        QCOMPARE(f.document().issues(), opened);

        const QString other = saveAnswering(f, answer);
        QCOMPARE(f.prompter.messages.value(0).spec.title, QStringLiteral("파일이 바뀌었습니다"));
        QCOMPARE(f.prompter.messages.value(0).buttonCaptions(), (names({ u"저장", u"다른 이름으로 저장", u"취소" })));
        QCOMPARE(QFileInfo::exists(m_path), writtenAgain);
        QCOMPARE(QFileInfo::exists(other), savedAs);
        QCOMPARE(f.document().isModified(), !writtenAgain && !savedAs);
        if (writtenAgain)
            QCOMPARE(files::loadProject(test::readFile(m_path), {})->issues, opened);
        QCOMPARE(f.document().issues(), opened);
    }

    // What only the window holds stays unsaved, even undone back to what was
    // saved: the file it was saved to is gone.
    void vanishedFile_undoBackToSavedStaysUnsaved()
    {
        test::WindowFixture f;
        openFile(f);
        edit(f, Mine::AddsAtEnd);
        QVERIFY(QFile::remove(m_path));
        QTRY_VERIFY(statusText(f).contains(QStringLiteral("doc.json 파일이 없어졌습니다")));
        f.ui.trigger("act_undo");
        QCOMPARE(f.document().size(), 3);
        QVERIFY(f.document().isModified());
    }

    // The report after a merge with conflicts says of each entry what each
    // side did and which version stands where; the table marks those issues
    // until they are changed, and Save takes every mark away.
    void conflicts_explained_markedUntilChangedOrSaved()
    {
        test::WindowFixture f;
        openFile(f);
        edit(f, Mine::ChangesSecond);
        otherWritesUnderUnsaved(f, theirsOf(Theirs::ChangesSecond));
        f.window.resize(1040, 720);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.ui.click("bt_disk_merge");
        QCOMPARE(namesOf(f.document().issues()), (names({ u"가", u"나 내 것", u"나 그쪽", u"다" })));
        const MessageSpec& report = f.prompter.lastMessage().spec;
        QCOMPARE(report.title, QStringLiteral("병합"));
        QVERIFY2(report.informative.contains(QStringLiteral(
                     "#2, #3 \"나 내 것\": 양쪽에서 다르게 고쳤습니다. 내 것은 #2, 파일의 것은 #3입니다.")),
            qPrintable(report.informative));
        QVERIFY(report.informative.contains(QStringLiteral("주황색")));

        IssueTableView* t = f.ui.table();
        auto marked = [&] {
            QStringList out;
            for (int p = 0; p < f.document().size(); ++p)
                if (t->isConflictRow(test::rowOf(f.window, p)))
                    out << doc::issueName(f.document().at(p));
            return out;
        };
        QCOMPARE(marked(), (names({ u"나 내 것", u"나 그쪽" })));
        // Seen in the table: the marked issue's name has a band the others lack.
        t->clearSelection();
        t->setCurrentCell(-1, -1);
        QCoreApplication::processEvents();
        const QImage shot = t->viewport()->grab().toImage();
        auto left = [&](int position) {
            const int row = test::rowOf(f.window, position);
            return shot.pixelColor(2, t->rowViewportPosition(row) + t->rowHeight(row) / 2);
        };
        auto orange = [&](int position) { return left(position).red() > left(position).blue() + 80; };
        QVERIFY(orange(1) && orange(2));
        QVERIFY(!orange(0) && !orange(3));

        // Resolved by an update: that one is no longer marked.
        t->setCurrentCell(test::rowOf(f.window, 2), test::col::Name);
        f.ui.click("bt_edit_selected");
        f.ui.lineEdit("name_edit")->setText(QStringLiteral("나 합침"));
        f.prompter.answerStandard(QMessageBox::Yes);
        f.ui.click("bt_edit");
        QCOMPARE(marked(), (names({ u"나 내 것" })));
        // Saved: none is.
        f.ui.trigger("act_save");
        QVERIFY(!f.document().isModified());
        QVERIFY(marked().isEmpty());
    }

    void barButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("documentAfter");
        QTest::addColumn<bool>("modifiedAfter");
        QTest::addColumn<QString>("undoCaption"); // empty: nothing new to undo
        QTest::newRow("merge") << QStringLiteral("bt_disk_merge") << names({ u"가 고침", u"나", u"다", u"내 것" })
                               << true << QStringLiteral("병합 doc.json");
        QTest::newRow("reload") << QStringLiteral("bt_disk_reload") << names({ u"가 고침", u"나", u"다" }) << false
                                << QStringLiteral("다시 불러오기 doc.json");
        QTest::newRow("ignore") << QStringLiteral("bt_disk_ignore") << names({ u"가", u"나", u"다", u"내 것" }) << true
                                << QString();
    }
    // The bar says the file changed under unsaved work and does what its
    // button says; the document's own state follows.
    void barButtons()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, documentAfter);
        QFETCH(bool, modifiedAfter);
        QFETCH(QString, undoCaption);
        test::WindowFixture f;
        openFile(f);
        edit(f, Mine::AddsAtEnd);
        const QString undoBefore = undoText(f);
        const QByteArray theirBytes = theirsOf(Theirs::ChangesFirst);
        otherWritesUnderUnsaved(f, theirBytes);
        QVERIFY(f.ui.label("disk_change_text")->text().contains(QStringLiteral("doc.json")));
        QCOMPARE(
            namesOf(f.document().issues()), (names({ u"가", u"나", u"다", u"내 것" }))); // nothing reloaded over them

        f.ui.click(button);
        QVERIFY(bar(f)->isHidden());
        QCOMPARE(namesOf(f.document().issues()), documentAfter);
        QCOMPARE(f.document().isModified(), modifiedAfter);
        QCOMPARE(test::readFile(m_path), theirBytes); // no button writes the file
        QCOMPARE(undoText(f), undoCaption.isEmpty() ? undoBefore : QStringLiteral("실행 취소: ") + undoCaption);

        // Save asks only while the file is a version the document was not made from.
        f.prompter.answerCaption(QStringLiteral("취소"));
        f.ui.trigger("act_save");
        const bool asked = !f.prompter.messages.isEmpty()
            && f.prompter.messages[0].spec.title == QStringLiteral("파일이 바뀌었습니다");
        QCOMPARE(asked, button == QLatin1String("bt_disk_ignore"));
        if (!asked) {
            QCOMPARE(namesOf(files::loadProject(test::readFile(m_path), {})->issues), documentAfter);
            return;
        }
        // Ignored, the bar stays away for this version, also when the window
        // is activated again, and comes back with the next one.
        test::filesOf(f.window).disk()->windowActivated();
        QCoreApplication::processEvents();
        QVERIFY(bar(f)->isHidden());
        f.prompter.clear();
        otherWritesUnderUnsaved(f, theirsOf(Theirs::ChangesSecond));
    }

    void reloadWhenNothingUnsaved_data()
    {
        QTest::addColumn<int>("added"); // issues another program put before 나
        QTest::newRow("a few: issue by issue") << 3;
        QTest::newRow("many: the whole table at once") << 700;
    }
    // A clean document follows the file, says so, keeps the current issue,
    // and the reload is a step that can be undone.
    void reloadWhenNothingUnsaved()
    {
        QFETCH(int, added);
        test::WindowFixture f;
        openFile(f);
        const Document opened = f.document().issues();
        f.ui.table()->setCurrentCell(test::rowOf(f.window, 1), test::col::Name); // 나
        Document theirs = opened;
        for (int i = 0; i < added; ++i)
            theirs.insert(theirs.begin() + 1, doc::makeIssue(QStringLiteral("새 %1").arg(i), QString(), {}));
        otherWrites(m_path, files::encodeProject(theirs));

        QTRY_COMPARE(f.document().issues(), theirs);
        QVERIFY(!f.document().isModified());
        QVERIFY(f.prompter.messages.isEmpty());
        QCOMPARE(statusText(f), QStringLiteral("다른 프로그램이 바꾼 파일을 다시 불러왔습니다: doc.json"));
        // The issues the file kept are the records in memory, not a second copy from the parse.
        QVERIFY(f.document().at(0).sharesWith(opened[0]));
        QVERIFY(f.document().at(added + 2).sharesWith(opened[2]));
        IssueTableView* table = f.ui.table();
        QVERIFY(table->currentRow() >= 0);
        QCOMPARE(table->issueModel()->positionOfRow(table->currentRow()), added + 1); // 나 still
        QCOMPARE(undoText(f), QStringLiteral("실행 취소: 다시 불러오기 doc.json"));

        // Undone and redone, 나 stays current too.
        f.ui.trigger("act_undo");
        QCOMPARE(f.document().issues(), opened);
        QVERIFY(f.document().isModified()); // the file holds theirs
        QCOMPARE(table->issueModel()->positionOfRow(table->currentRow()), 1);
        f.ui.trigger("act_redo");
        QCOMPARE(f.document().issues(), theirs);
        QVERIFY(!f.document().isModified());
        QCOMPARE(table->issueModel()->positionOfRow(table->currentRow()), added + 1);
    }

    // The same issues written anew with other bytes (CRLF line endings): the
    // window reads them and has nothing to undo.
    void sameIssuesWrittenAnew_nothingToUndo()
    {
        test::WindowFixture f;
        openFile(f);
        const Document opened = f.document().issues();
        otherWrites(m_path, files::writeProjectJson(opened, true));
        QTRY_COMPARE(statusText(f), QStringLiteral("다른 프로그램이 바꾼 파일을 다시 불러왔습니다: doc.json"));
        QCOMPARE(f.document().issues(), opened);
        QVERIFY(!f.document().isModified());
        QVERIFY(!f.ui.action("act_undo")->isEnabled());
    }

    void passwordDocumentReloads_data()
    {
        QTest::addColumn<int>("sealedUnder"); // 0: the key that opened it, 1: the same password anew, 2: another
        QTest::newRow("sealed under the key that opened it: nothing asked") << 0;
        QTest::newRow("sealed anew under the same password, as another window saves: nothing asked") << 1;
        QTest::newRow("sealed under another password: the bar waits, 다시 불러오기 asks") << 2;
    }
    // A clean password document follows its file as well: with the password
    // the session keeps when the file is sealed under it (as another window
    // of the same document seals it, with a salt of its own), else only
    // once the user presses 다시 불러오기, never unasked in front of the
    // window; a cancelled prompt leaves the bar up. It stays a password
    // document, and the reload can be undone.
    void passwordDocumentReloads()
    {
        QFETCH(int, sealedUnder);
        const QString password = QStringLiteral("비밀 하나");
        const QString other = QStringLiteral("비밀 둘");
        const Document opened = files::loadProject(kFile, {})->issues;
        const QByteArray sealed = files::encodeProject(opened, password);
        test::WindowFixture f;
        f.prompter.passwordAnswers.enqueue(password);
        openFile(f, sealed);
        QVERIFY(f.document().encryptsOnSave());

        Document theirs = opened;
        theirs.push_back(doc::makeIssue(QStringLiteral("그쪽"), QString(), {}));
        QByteArray theirBytes;
        if (sealedUnder == 0) {
            crypto::SessionKey key(password, QString::fromLatin1(sealed));
            key.derive();
            theirBytes = files::encodeProject(theirs, key);
        } else {
            theirBytes = files::encodeProject(theirs, sealedUnder == 1 ? password : other);
        }
        otherWrites(m_path, theirBytes);
        if (sealedUnder == 2) {
            QTRY_VERIFY(!bar(f)->isHidden());
            QVERIFY(f.ui.label("disk_change_text")->text().contains(QStringLiteral("암호")));
            QVERIFY(f.prompter.passwordPrompts.isEmpty());
            QCOMPARE(f.document().issues(), opened);
            f.ui.click("bt_disk_reload"); // cancelled
            QCOMPARE(f.prompter.passwordPrompts.size(), 1);
            QVERIFY(
                f.prompter.passwordPrompts[0].hint.contains(QStringLiteral("doc.json 파일이 디스크에서 바뀌었습니다")));
            QVERIFY(!bar(f)->isHidden());
            QCOMPARE(f.document().issues(), opened);
            f.prompter.passwordAnswers.enqueue(other);
            f.ui.click("bt_disk_reload");
            QVERIFY(bar(f)->isHidden());
        }
        QTRY_COMPARE(f.document().issues(), theirs);
        const int asked = sealedUnder == 2 ? 2 : 0;
        QCOMPARE(f.prompter.passwordPrompts.size(), asked);
        QVERIFY(f.document().encryptsOnSave());
        QVERIFY(f.ui.checkBox("chk_secret")->isChecked());
        QVERIFY(!f.document().isModified());

        // The key of the version read is the one tried next.
        crypto::SessionKey next(sealedUnder == 2 ? other : password, QString::fromLatin1(theirBytes));
        next.derive();
        Document later = theirs;
        later.push_back(doc::makeIssue(QStringLiteral("나중"), QString(), {}));
        otherWrites(m_path, files::encodeProject(later, next));
        QTRY_COMPARE(f.document().issues(), later);
        QCOMPARE(f.prompter.passwordPrompts.size(), asked);

        f.ui.trigger("act_undo");
        QCOMPARE(f.document().issues(), theirs);
        QVERIFY(f.document().isModified());
        QVERIFY(f.document().encryptsOnSave());
    }

    void undoRedo_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("reload") << QStringLiteral("bt_disk_reload");
        QTest::newRow("merge") << QStringLiteral("bt_disk_merge");
    }
    // Nothing is lost to a reload or a merge: undone, the user's issues are
    // back to the byte and unsaved (the file holds theirs); redone, the
    // file's or the merged ones; and the state saved before theirs came is
    // no longer "saved".
    void undoRedo()
    {
        QFETCH(QString, button);
        const bool reload = button == QLatin1String("bt_disk_reload");
        test::WindowFixture f;
        openFile(f);
        edit(f, Mine::AddsAtEnd); // 나 and its unknown members as opened
        const Document mine = f.document().issues();
        const QByteArray mineBytes = files::encodeProject(mine);
        const QByteArray theirBytes = theirsOf(Theirs::ChangesFirst);
        const Document theirs = files::loadProject(theirBytes, {})->issues;
        otherWritesUnderUnsaved(f, theirBytes);
        f.ui.click(button);
        const Document after = f.document().issues();
        QCOMPARE(after == theirs, reload);

        f.ui.trigger("act_undo");
        QCOMPARE(files::encodeProject(f.document().issues()), mineBytes);
        QVERIFY(f.document().isModified());
        f.ui.trigger("act_redo");
        QCOMPARE(f.document().issues(), after);
        QCOMPARE(f.document().isModified(), !reload);

        // Back past the reload or merge to what was opened: still unsaved,
        // since the file now holds another version.
        for (int i = 0; i < 2; ++i)
            f.ui.trigger("act_undo");
        QCOMPARE(f.document().issues(), files::loadProject(kFile, {})->issues);
        QVERIFY(f.document().isModified());

        // Redone again up to mine, and saved: the document stands before
        // theirs again, so Save asks, and its merge keeps both sides.
        f.ui.trigger("act_redo");
        f.prompter.clear();
        saveAnswering(f, QStringLiteral("병합"));
        QCOMPARE(f.prompter.messages.value(0).spec.title, QStringLiteral("파일이 바뀌었습니다"));
        QCOMPARE(namesOf(files::loadProject(test::readFile(m_path), {})->issues),
            names({ u"가 고침", u"나", u"다", u"내 것" }));
    }

    // Whole-document steps past the memory limit go, the oldest first and
    // the newest never; undo stops at the oldest kept, and the Edit menu says why.
    void reloadSteps_boundedInMemory()
    {
        test::WindowFixture f;
        openFile(f);
        auto* history = f.window.findChild<DocumentHistory*>(QStringLiteral("history"));
        QVERIFY(history);
        // Room for two steps that each replace one issue of 2 MB by another.
        history->setHeldLimit(9 << 20);
        Document theirs = f.document().issues();
        for (int round = 0; round < 4; ++round) {
            theirs[0] = doc::makeIssue(QStringLiteral("큰 %1").arg(round), QString(1 << 20, QLatin1Char('x')), {});
            otherWrites(m_path, files::encodeProject(theirs));
            QTRY_COMPARE(f.document().issues(), theirs);
        }
        int undone = 0;
        while (f.ui.action("act_undo")->isEnabled()) {
            f.ui.trigger("act_undo");
            ++undone;
        }
        QCOMPARE(undone, 2);
        QCOMPARE(doc::issueName(f.document().at(0)), QStringLiteral("큰 1"));
        QCOMPARE(undoText(f), QStringLiteral("실행 취소: 이전 단계는 메모리를 아끼려고 지웠습니다"));
        f.ui.trigger("act_undo"); // the key does nothing more
        QCOMPARE(doc::issueName(f.document().at(0)), QStringLiteral("큰 1"));
        for (int i = 0; i < 2; ++i)
            f.ui.trigger("act_redo");
        QCOMPARE(f.document().issues(), theirs);
        QVERIFY(!f.document().isModified());
    }

    void undoneStepStandsBeforeTheFile_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("laterChange"); // EXT4 comes after the undo
        QTest::newRow("reload") << QStringLiteral("bt_disk_reload") << false;
        QTest::newRow("reload, another change after the undo") << QStringLiteral("bt_disk_reload") << true;
        QTest::newRow("merge") << QStringLiteral("bt_disk_merge") << false;
        QTest::newRow("merge, another change after the undo") << QStringLiteral("bt_disk_merge") << true;
    }
    // Undoing a reload or a merge takes the document back to where it was:
    // it differs from the file again, the bar says so, Save asks, and its
    // merge starts from what the file held then, so theirs stay.
    void undoneStepStandsBeforeTheFile()
    {
        QFETCH(QString, button);
        QFETCH(bool, laterChange);
        test::WindowFixture f;
        openFile(f);
        edit(f, Mine::AddsAtEnd);
        Document theirs = files::loadProject(kFile, {})->issues;
        theirs.push_back(doc::makeIssue(QStringLiteral("EXT3"), QString(), {}));
        otherWritesUnderUnsaved(f, files::encodeProject(theirs));
        f.ui.click(button);
        QTRY_VERIFY(bar(f)->isHidden());

        f.ui.trigger("act_undo");
        QCOMPARE(namesOf(f.document().issues()), namesOf(Mine::AddsAtEnd));
        QVERIFY(f.document().isModified());
        QTRY_VERIFY(!bar(f)->isHidden());
        QStringList expected = names({ u"가", u"나", u"다", u"EXT3" });
        if (laterChange) {
            theirs.push_back(doc::makeIssue(QStringLiteral("EXT4"), QString(), {}));
            otherWrites(m_path, files::encodeProject(theirs));
            expected << QStringLiteral("EXT4");
            QTest::qWait(200);
        }
        expected << QStringLiteral("내 것");

        f.prompter.clear();
        saveAnswering(f, QStringLiteral("병합"));
        QCOMPARE(f.prompter.messages.value(0).spec.title, QStringLiteral("파일이 바뀌었습니다"));
        QCOMPARE(namesOf(files::loadProject(test::readFile(m_path), {})->issues), expected);
        QCOMPARE(namesOf(f.document().issues()), expected);
        QVERIFY(!f.document().isModified());
    }
};

QTEST_MAIN(TestDiskSync)
#include "tst_disk_sync.moc"
