// The window frame at start and across a language switch.
#include "gui/i18n/i18n.h"
#include "gui/shell/screen_fit.h"
#include "gui/view/issue_table_view.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace tolvane;

namespace {
// Captions in menu order with "|" for a separator, so that comparing the list also pins down how
// the entries are grouped.
QStringList menuLabels(QMenu* m)
{
    QStringList out;
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}
// Counts from the left of the menu bar: 0 file, 1 edit, 2 view, 3 language, 4 about. The index
// must be in range.
QMenu* topMenu(MainWindow& w, int i)
{
    return w.menuBar()->actions().at(i)->menu();
}
// Takes the common base class and reads from the model, so it serves both the issue table and the
// link table.
QStringList headers(QTableView* t)
{
    QStringList out;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        out << t->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}
} // namespace

// All tests share one temporary folder as the application's root. The English file that one test
// writes stays there for the tests after it, so a test that needs a missing file has to pick
// another language.
class TestMainWindowFrame : public QObject {
    Q_OBJECT
    QTemporaryDir m_app;

private slots:
    void init()
    {
        i18n::resetState();
        i18n::APP_ROOT = m_app.path();
        i18n::BUNDLE_ROOT = m_app.path();
    }

    void start_state()
    {
        // Declared before the window, so it is destroyed after it and is there for as long as the
        // window may ask something.
        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        QCOMPARE(test::shownTitle(w), QStringLiteral("톨베인"));
        // 1040 x 720 and 800 x 500 where the screen has room for them.
        QCOMPARE(w.minimumSize(), fitMinimumOnScreen(QSize(800, 500), &w));
        // The minimum wins for each side on its own: a fitted size of 780 x 560 with a minimum of
        // 800 x 500 gives 800 x 560.
        QCOMPARE(w.size(), fitOnScreen(QSize(1040, 720), &w).expandedTo(w.minimumSize()));
        // The window is never shown here, so isVisible would be false for every child. isHidden
        // tells whether the form itself is hidden.
        QVERIFY(ui.form()->isHidden());
        QCOMPARE(ui.table()->rowCount(), 0);
        // These two depend on a selection or a running edit, and an empty window has neither. The
        // three buttons checked next are enabled even so.
        QVERIFY(!ui.button("bt_edit_selected")->isEnabled());
        QVERIFY(!ui.button("bt_cancel_edit")->isEnabled());
        QVERIFY(
            ui.button("bt_new")->isEnabled() && ui.button("bt_edit")->isEnabled() && ui.button("bt_del2")->isEnabled());
        QVERIFY(!ui.checkBox("chk_secret")->isChecked());
        QVERIFY(!ui.action("act_toggle_form")->isChecked());
        QVERIFY(!test::documentOf(w).path() && !test::documentOf(w).isModified() && !test::searchOf(w).result()
            && !test::editingOf(w).isEditing() && !test::viewOf(w).isCompact());

        // Each menu shows its Alt key as Korean programs do.
        QCOMPARE(w.menuBar()->actions().size(), 5);
        // Read from the menus themselves, with the "&" that marks the Alt key.
        QStringList titles;
        for (QAction* a : w.menuBar()->actions())
            titles << a->menu()->title();
        QCOMPARE(titles,
            (QStringList { QStringLiteral("파일(&F)"), QStringLiteral("편집(&E)"), QStringLiteral("보기(&V)"),
                QStringLiteral("언어(&L)"), QStringLiteral("정보(&A)") }));
        QCOMPARE(menuLabels(topMenu(w, 0)),
            (QStringList { QStringLiteral("새로만들기"), QStringLiteral("파일열기"), QStringLiteral("최근 파일"),
                QStringLiteral("|"), QStringLiteral("저장"), QStringLiteral("다른 이름으로 저장"),
                QStringLiteral("내보내기"), QStringLiteral("|"), QStringLiteral("프린터/PDF저장"), QStringLiteral("|"),
                QStringLiteral("끝내기") }));
        // Edit between File and Language; nothing to undo yet.
        QCOMPARE(menuLabels(topMenu(w, 1)),
            (QStringList { QStringLiteral("실행 취소"), QStringLiteral("다시 실행"), QStringLiteral("|"),
                QStringLiteral("새 이슈"), QStringLiteral("선택 편집"), QStringLiteral("생성"), QStringLiteral("수정"),
                QStringLiteral("삭제"), QStringLiteral("완료 표시"), QStringLiteral("|"), QStringLiteral("검색"),
                QStringLiteral("검색취소") }));
        // Entries 0 and 1 are undo and redo.
        QVERIFY(!topMenu(w, 1)->actions().at(0)->isEnabled() && !topMenu(w, 1)->actions().at(1)->isEnabled());
        // The view toggles with their keys.
        QCOMPARE(menuLabels(topMenu(w, 2)),
            (QStringList { QStringLiteral("전체보기"), QStringLiteral("간략히보기"), QStringLiteral("|"),
                QStringLiteral("정렬") }));
        QCOMPARE(topMenu(w, 2)->actions().at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
        QCOMPARE(topMenu(w, 2)->actions().at(1)->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
        // The " #" behind a name marks the current language, which is Korean after the reset in
        // init.
        QCOMPARE(menuLabels(topMenu(w, 3)),
            (QStringList { QStringLiteral("한국어(기본) #"), QStringLiteral("English"), QStringLiteral("日本語"),
                QStringLiteral("Custom") }));
        // Separators count as entries: the one at index 3 makes "save as" number 5, not 4.
        const QList<QAction*> file = topMenu(w, 0)->actions();
        QCOMPARE(file[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
        QVERIFY(file[5]->shortcut().isEmpty()); // 다른 이름으로 저장
        for (QAction* a : file)
            QVERIFY(a->isEnabled() && a->isVisible());
        // Opening a file is on Ctrl+J, and this looks through every action in the window, not just
        // the menus, to see that none has Ctrl+O.
        for (QAction* a : w.findChildren<QAction*>())
            QVERIFY(a->shortcut() != QKeySequence(QStringLiteral("Ctrl+O")));

        // The version box: not translated, three lines.
        test::trigger(w, "act_copyright");
        QCOMPARE(prompter.lastMessage().spec.title, QStringLiteral("버전"));
        QVERIFY(prompter.lastMessage().spec.text.startsWith(QStringLiteral("• Tolvane ver 1.3.6\n• ")));
        // Two line breaks make three lines. The first line holds the version number, so this test
        // has to change along with it.
        QCOMPARE(prompter.lastMessage().spec.text.count(QLatin1Char('\n')), 2);
        QCOMPARE(w.statusBar()->findChildren<QPushButton*>().size(), 2);
    }

    // Switches to English and back. The file also translates texts that are expected to stay
    // Korean, such as the window title and the browse button's tooltip, so those stay because
    // nothing relabels them and not for want of a translation.
    void switchLanguage_relabelsRegisteredOnly()
    {
        QDir().mkpath(m_app.filePath(QStringLiteral("lang")));
        QFile f(m_app.filePath(QStringLiteral("lang/en.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"파일":"File","저장":"Save","검색":"Find","등록":"Add","닫기":"Close",
            "이슈명":"Name","이슈 설명":"Description","링크":"Link","주석":"Note","열기":"Open",
            "보기":"View","톨베인":"Tolvane","파일/폴더 선택":"Pick","문서 암호 설정":"Password"})")
                    .toUtf8());
        // Closing writes out what is still buffered. The QFile lives until the end of the test, so
        // without this the window could read an incomplete file.
        f.close();
        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        test::trigger(w, "lang_en");
        // The Korean title is 파일(&F), with the key behind the word; in English the key is a letter
        // of the word itself.
        QCOMPARE(topMenu(w, 0)->title(), QStringLiteral("&File"));
        QCOMPARE(ui.action("act_save")->text(), QStringLiteral("Save"));
        QCOMPARE(ui.button("search_btn")->text(), QStringLiteral("Find"));
        QCOMPARE(ui.checkBox("chk_secret")->text(), QStringLiteral("Password"));
        // The form is closed, so its toggle shows the translation of 등록. The same action is
        // checked again below with the form open.
        QCOMPARE(ui.action("act_toggle_form")->text(), QStringLiteral("Add"));
        QCOMPARE(headers(ui.table()),
            (QStringList { QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Link"),
                QStringLiteral("Note") }));
        QCOMPARE(headers(ui.linkTable()),
            (QStringList { QStringLiteral("Open"), QStringLiteral("Link"), QStringLiteral("Note") }));
        QCOMPARE(ui.textEdit("desc_edit")->placeholderText(), QStringLiteral("Description"));
        QCOMPARE(ui.textEdit("note_in")->placeholderText(), QStringLiteral("Note"));
        // Not reached by any mechanism.
        QCOMPARE(ui.widget<QToolButton>("btn_browse")->toolTip(), QStringLiteral("파일/폴더 선택"));
        QCOMPARE(ui.lineEdit("name_edit")->placeholderText(), QStringLiteral("ex) Titel"));
        QCOMPARE(test::shownTitle(w), QStringLiteral("톨베인"));
        QCOMPARE(ui.widget<QToolBar>("toolbar")->windowTitle(), QStringLiteral("보기"));
        // The mark has moved to English, while the language names themselves stay untranslated.
        QCOMPARE(menuLabels(ui.menu("lang_menu")),
            (QStringList { QStringLiteral("한국어(기본)"), QStringLiteral("English #"), QStringLiteral("日本語"),
                QStringLiteral("Custom") }));
        // The switch has to go through without showing a message.
        QCOMPARE(prompter.messages.size(), 0);

        // The form toggle shows the caption of its state.
        ui.trigger("act_toggle_form");
        // Choosing the same language again relabels everything, and the toggle must then get the
        // caption for an open form, not go back to "Add".
        test::trigger(w, "lang_en");
        QCOMPARE(ui.action("act_toggle_form")->text(), QStringLiteral("Close"));

        // Going back has to bring the Korean captions in again, although the widgets now show
        // English ones.
        ui.trigger("lang_ko");
        QCoreApplication::processEvents();
        QCOMPARE(ui.action("act_save")->text(), QStringLiteral("저장"));
        QCOMPARE(headers(ui.table()).first(), QStringLiteral("이슈명"));
        QCOMPARE(ui.action("lang_ko")->text(), QStringLiteral("한국어(기본) #"));
        QCOMPARE(test::viewOf(w).currentLanguage(), QStringLiteral("ko"));
    }

    // No test writes a file for jp, so there is nothing to translate with: captions stay Korean,
    // yet the mark and the current language change as if the switch had worked.
    void missingLanguageFile_staysKorean_markMoves()
    {
        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        test::trigger(w, "lang_jp");
        QCOMPARE(ui.action("act_save")->text(), QStringLiteral("저장"));
        QCOMPARE(ui.action("lang_jp")->text(), QStringLiteral("日本語 #"));
        QCOMPARE(i18n::CURRENT_LANG, QStringLiteral("jp"));
    }
};

QTEST_MAIN(TestMainWindowFrame)
#include "tst_mainwindow_frame.moc"
