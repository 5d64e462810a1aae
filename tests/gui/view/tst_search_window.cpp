// The search commands on the real window: what the table shows, what is
// recorded for the exports, and what the user is told.
#include "gui/i18n/i18n.h"
#include "gui/shell/palette_styles.h"
#include "gui/view/cell_widgets.h"
#include "gui/view/issue_table_view.h"
#include "gui/view/search_controller.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace tolvane;

using Positions = std::vector<int>;

namespace {

// Six issues; the query "ab" matches issue 2 (name, position 1) and issue 5
// (description, position 4), "zz" matches nothing.
Document sixIssues()
{
    // The uppercase AB in issue 2 makes the query "ab" depend on ignoring case, and "cabin" makes
    // it depend on finding text inside a word. Issue 4 has "ab" in its link alone, so it is found
    // only when links are searched.
    Document d;
    d.push_back(doc::makeIssue(QStringLiteral("첫째"), QStringLiteral("x"), {}));
    d.push_back(doc::makeIssue(QStringLiteral("둘째 AB"), QStringLiteral("x"), {}));
    d.push_back(doc::makeIssue(QStringLiteral("셋째"), QStringLiteral("x"), {}));
    d.push_back(doc::makeIssue(QStringLiteral("넷째"), QStringLiteral("x"),
        { doc::makeLink(QStringLiteral("https://ab.example"), QString(), true) }));
    d.push_back(doc::makeIssue(QStringLiteral("다섯째"), QStringLiteral("cabin"), {}));
    d.push_back(doc::makeIssue(QStringLiteral("여섯째"), QStringLiteral("x"), {}));
    return d;
}

// Positions of the issues the table shows, top to bottom, one per issue.
Positions shownPositions(IssueTableView* t)
{
    // Unlike a list of issue numbers, these are zero-based positions, the same values the search
    // result holds. Link rows without a name cell are passed over.
    Positions out;
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->hasCell(r, test::col::Name))
            out.push_back(t->cellData(r, test::col::Name, Qt::UserRole).toInt());
    return out;
}

// Positions as text, so a failing comparison shows them.
QString text(const Positions& p)
{
    QStringList out;
    for (int i : p)
        out << QString::number(i);
    return out.join(QLatin1Char(' '));
}
// Keeps two cases apart that both look empty: no search at all reads "absent", while a search
// without matches reads as an empty string.
QString text(const std::optional<Positions>& p)
{
    return p ? text(*p) : QStringLiteral("absent");
}

// This is the order of the table with no search. It is computed from the present document, so it
// stays right after issues were added or removed: six issues give "5 4 3 2 1 0".
Positions allPositionsNewestFirst(const MainWindow& w)
{
    Positions out;
    for (int p = int(test::documentOf(w).issues().size()) - 1; p >= 0; --p)
        out.push_back(p);
    return out;
}

QStringList names(const MainWindow& w, const Positions& positions)
{
    QStringList out;
    for (int p : positions)
        out << doc::issueName(test::documentOf(w).issues().at(size_t(p)));
    return out;
}

} // namespace

// Tests reach the search in two ways: search() sets the field and presses the button, for an
// immediate result, while type() edits the field like a user and waits. They then compare the
// recorded result, the table and the messages.
class TestSearchWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScriptedPrompter> m_prompter;
    // Declared after the prompter, so the window is destroyed first even without cleanup(), and
    // the prompter is there for as long as the window could ask something.
    std::unique_ptr<MainWindow> m_w;

    MainWindow& window() { return *m_w; }

    void search(const QString& text)
    {
        test::WindowDriver(window()).lineEdit("search_edit")->setText(text);
        test::click(window(), "search_btn");
    }

    // Lets the pause after typing pass, so the table follows the field.
    void settle() { QTest::qWait(SearchController::kTypingPause * 2); }

    // Types the text over what the field holds, as the user does: Latin
    // letters as keys, Hangul as an input method commits it.
    void type(const QString& text)
    {
        // Selecting the old text makes the first new character replace it. Unlike setText(), keys
        // and input method commits make QLineEdit emit textEdited, so the field behaves as it does
        // under a user's hands.
        QLineEdit* field = test::WindowDriver(window()).lineEdit("search_edit");
        field->selectAll();
        typeInto(field, text);
        settle();
    }
    // Types at the cursor without clearing or waiting, so a test can add to what is already in the
    // field and decide itself when to settle.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        for (QChar c : text) {
            // Below 0x80 a character can be sent as a key press. A Hangul syllable has no key of
            // its own; it is a single QChar, so one commit event carries it whole.
            if (c.unicode() < 0x80) {
                QTest::keyClicks(field, QString(c));
                continue;
            }
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(field, &commit);
        }
    }

private slots:
    void init()
    {
        i18n::resetState();
        // The prompter is in place before the window exists, so questions are answered by the
        // script from the start. cleanup() takes the two down in the opposite order.
        m_prompter = std::make_unique<test::ScriptedPrompter>();
        m_w = std::make_unique<MainWindow>();
        test::load(*m_w, sixIssues());
    }
    void cleanup()
    {
        m_w.reset();
        m_prompter.reset();
    }

    void search_showsAndRecordsMatchesNewestFirst_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << QStringLiteral("button");
        QTest::newRow("Enter in the field") << QStringLiteral("enter");
    }
    void search_showsAndRecordsMatchesNewestFirst()
    {
        QFETCH(QString, how);
        MainWindow& w = window();
        test::WindowDriver ui(w);
        // The blanks and the tab around the query must not take part in the search, yet they have
        // to stay in the field.
        ui.lineEdit("search_edit")->setText(QStringLiteral("  ab \t"));
        if (how == QLatin1String("button"))
            ui.click("search_btn");
        else
            QTest::keyClick(ui.lineEdit("search_edit"), Qt::Key_Return);

        QVERIFY(m_prompter->messages.isEmpty());
        // The recorded result is in document order, while the table shows the same issues newest
        // first, so the two lists are each other's reverse.
        QCOMPARE(text(test::searchOf(w).result()), QStringLiteral("1 4"));
        QCOMPARE(text(shownPositions(ui.table())), QStringLiteral("4 1")); // issue 5 above issue 2
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("검색 결과 2건 / 전체 6건"));
        QCOMPARE(ui.lineEdit("search_edit")->text(), QStringLiteral("  ab \t")); // the field keeps what was typed
    }

    void includeLinks_searchesLinksToo()
    {
        MainWindow& w = window();
        test::WindowDriver ui(w);
        ui.checkBox("cb_include")->setChecked(true);
        search(QStringLiteral("ab"));
        // Position 3 joins the result because its link contains "ab"; without the box the same
        // query gives "1 4".
        QCOMPARE(text(test::searchOf(w).result()), QStringLiteral("1 3 4"));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("검색 결과 3건 / 전체 6건"));
    }

    void tooShortQuery_explainsAndChangesNothing_data()
    {
        // The length is counted in characters after the blanks are cut off: "  a  " counts as one,
        // and so does the emoji, although it is two units in a QString.
        QTest::addColumn<QString>("query");
        QTest::newRow("one letter between spaces") << QStringLiteral("  a  ");
        QTest::newRow("one Hangul syllable") << QStringLiteral("가");
        QTest::newRow("one emoji, two UTF-16 units") << QStringLiteral("\U0001F600");
    }
    void tooShortQuery_explainsAndChangesNothing()
    {
        QFETCH(QString, query);
        MainWindow& w = window();
        test::WindowDriver ui(w);
        w.show();
        // hasFocus() is true only in an active window, so the window has to be shown and active
        // before the focus can be checked.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // A successful search comes first, so there is a result and a narrowed table that the
        // refused query could wrongly replace.
        search(QStringLiteral("ab"));
        // The message of the first search is removed so that the last check can tell whether the
        // refused one wrote to the status bar.
        w.statusBar()->clearMessage();
        // The focus starts on the button; finding it in the field afterwards proves that the
        // refusal moved it there.
        ui.button("search_btn")->setFocus();

        search(query);
        QCOMPARE(m_prompter->messages.size(), 1);
        const MessageSpec& box = m_prompter->lastMessage().spec;
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.parent, &w);
        QCOMPARE(box.title, QStringLiteral("검색어 부족"));
        QCOMPARE(box.text, QStringLiteral("검색어는 최소 2자 이상 입력하세요."));
        QVERIFY(ui.lineEdit("search_edit")->hasFocus());
        QCOMPARE(text(test::searchOf(w).result()), QStringLiteral("1 4"));
        QCOMPARE(text(shownPositions(ui.table())), QStringLiteral("4 1"));
        QVERIFY(w.statusBar()->currentMessage().isEmpty());
    }

    void twoSyllables_areEnough()
    {
        // Two Hangul syllables reach the minimum just as two Latin letters do, while the single
        // syllable in the previous test is refused.
        search(QStringLiteral("셋째"));
        QVERIFY(m_prompter->messages.isEmpty());
        QCOMPARE(text(test::searchOf(window()).result()), QStringLiteral("2"));
    }

    // No match is said in the table's place, not in a box that stops the
    // typing: the table shows none, and that is the result the exports see.
    void noMatches_saysSoInPlace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << QStringLiteral("button");
        QTest::newRow("typed") << QStringLiteral("typed");
    }
    void noMatches_saysSoInPlace()
    {
        QFETCH(QString, how);
        MainWindow& w = window();
        test::WindowDriver ui(w);
        // An earlier search with matches makes sure that the empty result replaces it and that its
        // rows leave the table.
        search(QStringLiteral("ab"));
        if (how == QLatin1String("button"))
            search(QStringLiteral("zz"));
        else
            type(QStringLiteral("zz"));
        QVERIFY(m_prompter->messages.isEmpty());
        QCOMPARE(text(test::searchOf(w).result()), QString()); // present, and empty
        // The optional must hold a value. If a search without matches were recorded as no search,
        // the exports would write the whole document.
        QVERIFY(test::searchOf(w).result());
        QCOMPARE(ui.table()->rowCount(), 0);
        const QString said = QStringLiteral("일치하는 이슈가 없습니다. 다른 키워드로 시도해 보세요.");
        QCOMPARE(test::searchOf(w).notice(), said);
        QLabel* notice = ui.label("search_notice");
        // The window is not shown in this test, so isVisible() would be false. isVisibleTo() asks
        // whether the notice would be seen if the table's viewport were.
        QVERIFY(notice->isVisibleTo(ui.table()->viewport()));
        // The notice replaces a message box, so assistive tools must still learn of it: it has the
        // alert role, and its accessible name is the sentence on the screen.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(notice);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::AlertMessage);
        QCOMPARE(a->text(QAccessible::Name), said);
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("검색 결과 0건 / 전체 6건"));

        // No file answer is queued, because the export has to stop at the empty result with one
        // message before it asks where to write.
        test::trigger(w, "act_export_txt");
        QCOMPARE(m_prompter->messages.size(), 1);
        QCOMPARE(m_prompter->lastMessage().spec.text, QStringLiteral("내보낼 항목이 없습니다. (검색 결과 0건)"));

        search(QStringLiteral("ab")); // a match again: the notice goes
        QCOMPARE(test::searchOf(w).notice(), QString());
        QCOMPARE(text(shownPositions(ui.table())), QStringLiteral("4 1"));
    }

    // The table follows the field as it is typed, from two characters, with
    // no box for a text too short; typing back below two shows every issue.
    void typing_filtersFromTwoCharacters_data()
    {
        QTest::addColumn<QStringList>("steps"); // typed, or "<" for a Backspace
        QTest::addColumn<QString>("result");
        QTest::newRow("one letter searches nothing") << QStringList { QStringLiteral("a") } << QStringLiteral("absent");
        QTest::newRow("two letters") << QStringList { QStringLiteral("ab") } << QStringLiteral("1 4");
        QTest::newRow("a letter at a time")
            << QStringList { QStringLiteral("a"), QStringLiteral("b") } << QStringLiteral("1 4");
        // Words may match in different fields: issue 2 has AB in its name and x in its
        // description. Issue 5 contains "ab" but no x.
        QTest::newRow("words all match") << QStringList { QStringLiteral("ab x") } << QStringLiteral("1");
        QTest::newRow("a word added to a search")
            << QStringList { QStringLiteral("ab"), QStringLiteral(" x") } << QStringLiteral("1");
        // The added word takes issue 5 out again, since its description is cabin.
        QTest::newRow("a word excluded from a search")
            << QStringList { QStringLiteral("ab"), QStringLiteral(" -cabin") } << QStringLiteral("1");
        // More text can mean more matches. "-abin" drops issue 5 because cabin contains it, but
        // "-abinx" excludes nothing, so position 4 returns. Searching only within the previous
        // result would miss it.
        QTest::newRow("an excluded word grows")
            << QStringList { QStringLiteral("ab -abin"), QStringLiteral("x") } << QStringLiteral("1 4");
        QTest::newRow("an excluded word") << QStringList { QStringLiteral("ab -cabin") } << QStringLiteral("1");
        QTest::newRow("Hangul") << QStringList { QStringLiteral("셋째") } << QStringLiteral("2");
        // One letter left is too short to search, so the earlier result is dropped rather than
        // kept: the text reads "absent" and the table is full again.
        QTest::newRow("back to one letter shows every issue")
            << QStringList { QStringLiteral("ab"), QStringLiteral("<") } << QStringLiteral("absent");
        // "cab" becomes "ca", which is still long enough and still matches cabin.
        QTest::newRow("back to a shorter search")
            << QStringList { QStringLiteral("cab"), QStringLiteral("<") } << QStringLiteral("4");
    }
    void typing_filtersFromTwoCharacters()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, result);
        MainWindow& w = window();
        test::WindowDriver ui(w);
        QLineEdit* field = ui.lineEdit("search_edit");
        for (const QString& step : steps) {
            if (step == QLatin1String("<"))
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                typeInto(field, step);
            // Waiting after each step lets it be searched by itself, so a later step starts from
            // the result of the one before instead of being merged with it.
            settle();
        }
        QVERIFY(m_prompter->messages.isEmpty());
        QCOMPARE(text(test::searchOf(w).result()), result);
        const Positions shown = shownPositions(ui.table());
        // Without a result the table must list the whole document. With one, the shown positions
        // are reversed to compare them with the result's ascending order.
        if (result == QLatin1String("absent"))
            QCOMPARE(text(shown), text(allPositionsNewestFirst(w)));
        else
            QCOMPARE(text(Positions(shown.rbegin(), shown.rend())), result);
    }

    void typing_includeLinksBox_searchesAgain()
    {
        MainWindow& w = window();
        test::WindowDriver ui(w);
        type(QStringLiteral("ab"));
        QCOMPARE(text(test::searchOf(w).result()), QStringLiteral("1 4"));
        // Changing the box is enough to search the typed text again; neither the button nor Return
        // is pressed.
        ui.checkBox("cb_include")->setChecked(true);
        settle();
        QCOMPARE(text(test::searchOf(w).result()), QStringLiteral("1 3 4"));
    }

    // A text the search cannot read leaves the table and the result as they
    // were, and the table says what is wrong and where (in characters).
    void unreadableText_saysWhereInPlace_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("said");
        // Places are counted from one. In this query the quote follows two letters and a blank, so
        // it is the fourth character. In the Hangul row below it is the fourth as well, which
        // shows that bytes are not counted.
        QTest::newRow("unclosed quote, Return")
            << QStringLiteral("ab \"cd") << false << QStringLiteral("4번째 글자의 따옴표가 닫히지 않았습니다.");
        QTest::newRow("unclosed quote after Hangul, typed")
            << QStringLiteral("둘째 \"ab") << true << QStringLiteral("4번째 글자의 따옴표가 닫히지 않았습니다.");
        // The place given is that of the value, not of the key: "ab is:" takes six characters, so
        // "closed" begins at the seventh.
        QTest::newRow("unknown state") << QStringLiteral(
            "ab is:closed") << false << QStringLiteral("7번째 글자: is: 뒤에는 open, done, overdue 중 하나를 씁니다.");
        // The month 13 makes the date unreadable. The value begins with the comparison sign, right
        // after the four characters of "due:", hence place 5.
        QTest::newRow("bad date, typed") << QStringLiteral(
            "due:<2027-13-01") << true << QStringLiteral("5번째 글자: 날짜를 읽을 수 없습니다. 2027-01-31처럼 씁니다.");
        // There is no value to point to, so the place is that of the key itself, the fourth
        // character.
        QTest::newRow("tag without a name")
            << QStringLiteral("ab tag:") << false << QStringLiteral("4번째 글자: tag: 뒤에 태그 이름이 없습니다.");
    }
    void unreadableText_saysWhereInPlace()
    {
        QFETCH(QString, query);
        QFETCH(bool, typed);
        QFETCH(QString, said);
        MainWindow& w = window();
        test::WindowDriver ui(w);
        // This gives the result "1 4" that must survive the unreadable text, both in the record
        // and in the table.
        search(QStringLiteral("ab"));
        if (typed)
            type(query);
        else
            search(query);
        // Even when the button is pressed, a text that cannot be read is explained in the table
        // and not in a box, unlike a query that is too short.
        QVERIFY(m_prompter->messages.isEmpty());
        QCOMPARE(test::searchOf(w).notice(), said);
        QCOMPARE(text(test::searchOf(w).result()), QStringLiteral("1 4"));
        QCOMPARE(text(shownPositions(ui.table())), QStringLiteral("4 1"));

        // Mended, the search runs and the notice goes.
        search(QStringLiteral("cabin"));
        QCOMPARE(test::searchOf(w).notice(), QString());
        QCOMPARE(text(test::searchOf(w).result()), QStringLiteral("4"));
        // Cleared by the cancel too.
        search(query);
        // The query was entered again just before, so the notice is back and the cancel is what
        // has to remove it.
        test::click(w, "search_reset");
        QCOMPARE(test::searchOf(w).notice(), QString());
    }

    // What matched is marked in the cells that were searched, where the cell
    // shows it; a cancel takes the marks away.
    void matches_markedInTheCells()
    {
        MainWindow& w = window();
        test::WindowDriver ui(w);
        ui.checkBox("cb_include")->setChecked(false);
        search(QStringLiteral("ab x"));
        IssueTableView* t = ui.table();
        QCOMPARE(text(shownPositions(t)), QStringLiteral("1"));
        // Gives the marks of one cell as "start+length" pairs. The label may be the cell's widget
        // or lie inside it. "no label" keeps a cell without a label from passing as a cell without
        // marks, which gives an empty string.
        auto marksOf = [t](int row, int column) {
            QStringList out;
            auto* l = qobject_cast<CellLabel*>(t->cellWidget(row, column));
            if (!l && t->cellWidget(row, column))
                l = t->cellWidget(row, column)->findChild<CellLabel*>();
            if (!l)
                return QStringLiteral("no label");
            l->applyMarks();
            for (const query::TextSpan& m : l->marks())
                out << QStringLiteral("%1+%2").arg(m.start).arg(m.length);
            return out.join(QLatin1Char(' '));
        };
        // "2. 둘째 AB": after the number; the description "x" whole.
        QCOMPARE(marksOf(0, test::col::Name), QStringLiteral("6+2"));
        QCOMPARE(marksOf(0, test::col::Desc), QStringLiteral("0+1"));

        // The mark is in the label's text: a coloured ground behind "AB".
        auto* title = qobject_cast<CellLabel*>(t->cellWidget(0, test::col::Name));
        // The marks list could be right while nothing is drawn, so the formats in the label's own
        // document are examined too.
        QTextDocument* d = title->findChild<QTextDocument*>();
        QVERIFY(d);
        QTextCursor c(d);
        c.setPosition(7); // the format of the character before: "A"
        QCOMPARE(c.charFormat().background().color(), searchMark(QGuiApplication::palette()).ground);
        // The character before this place is 둘, which the query did not match, so it must have no
        // ground colour. Together with the check above, this shows that the mark covers the match
        // and not the whole title.
        c.setPosition(4);
        QCOMPARE(c.charFormat().background().style(), Qt::NoBrush);

        // Links and notes are marked only when the search read them.
        ui.checkBox("cb_include")->setChecked(true);
        search(QStringLiteral("ab"));
        // This search also shows issues 2 and 5, so the row of position 3 is looked up rather than
        // assumed.
        const int row = test::rowOf(w, 3);
        QCOMPARE(
            marksOf(row, test::col::Link), QStringLiteral("9+2")); // https://ab.example, after the break put after "//"

        test::click(w, "search_reset");
        // The rows are looked up again because the full list has put them elsewhere. An empty
        // string means that the label is there and has no marks left.
        QCOMPARE(marksOf(test::rowOf(w, 1), test::col::Name), QString());
        QCOMPARE(marksOf(test::rowOf(w, 4), test::col::Desc), QString());
    }

    // The status bar counts the issues shown beside all of them, whatever
    // changed the table.
    void count_followsWhatTheTableShows()
    {
        MainWindow& w = window();
        test::WindowDriver ui(w);
        QLabel* count = ui.label("search_count");
        QCOMPARE(count->text(), QStringLiteral("표시 6건 / 전체 6건"));
        search(QStringLiteral("ab"));
        QCOMPARE(count->text(), QStringLiteral("표시 2건 / 전체 6건"));
        search(QStringLiteral("zz"));
        QCOMPARE(count->text(), QStringLiteral("표시 0건 / 전체 6건"));
        ui.trigger("act_toggle_form");
        ui.lineEdit("name_edit")->setText(QStringLiteral("일곱째"));
        test::click(w, "bt_new");
        // Creating an issue ends the search without matches, so the count goes from 0 of 6
        // directly to 7 of 7.
        QCOMPARE(count->text(), QStringLiteral("표시 7건 / 전체 7건"));
        // The row is found by position, since the oldest issue sits at the bottom of the list.
        ui.table()->setCurrentCell(test::rowOf(w, 0), test::col::Name);
        m_prompter->answerStandard(QMessageBox::Yes);
        test::click(w, "bt_del2");
        QCOMPARE(count->text(), QStringLiteral("표시 6건 / 전체 6건"));
        // A screen reader has to be told the same numbers, so the accessible name must change
        // together with the text.
        QCOMPARE(count->accessibleName(), count->text());
    }

    void emptySearchAndReset_showAllAndForget_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("includeAfter");
        QTest::addColumn<QString>("fieldAfter");
        // Both ways show everything, but they differ in what they leave behind: a blank search
        // keeps the box checked and the blanks in the field, while the reset unchecks the box and
        // empties the field.
        QTest::newRow("search with a blank field") << false << true << QStringLiteral("   ");
        QTest::newRow("reset button") << true << false << QString();
    }
    void emptySearchAndReset_showAllAndForget()
    {
        QFETCH(bool, reset);
        QFETCH(bool, includeAfter);
        QFETCH(QString, fieldAfter);
        MainWindow& w = window();
        test::WindowDriver ui(w);
        ui.checkBox("cb_include")->setChecked(true);
        search(QStringLiteral("ab"));
        QVERIFY(test::searchOf(w).result());

        // A field of blanks is an empty query and not one that is too short, so it shows every
        // issue and raises no message.
        ui.lineEdit("search_edit")->setText(QStringLiteral("   "));
        if (reset)
            ui.click("search_reset");
        else
            ui.click("search_btn");

        QVERIFY(m_prompter->messages.isEmpty());
        // The result must be absent, not empty: an empty one would mean that nothing matched, and
        // the exports would have nothing to write.
        QVERIFY(!test::searchOf(w).result());
        QCOMPARE(text(shownPositions(ui.table())), text(allPositionsNewestFirst(w)));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("전체보기 (총 6건)"));
        QCOMPARE(ui.checkBox("cb_include")->isChecked(), includeAfter);
        QCOMPARE(ui.lineEdit("search_edit")->text(), fieldAfter);
    }

    // Cancelling a search keeps the place in a long list: the issue picked in
    // the result, else the one current before the search, stays current and
    // in view; with none, the issue at the top stays at the top.
    void reset_keepsThePlace_data()
    {
        QTest::addColumn<int>("before"); // current before the search, -1: none
        QTest::addColumn<QString>("query"); // empty: no search, Escape in the field only
        QTest::addColumn<int>("picked"); // picked in the result, -1: none
        QTest::addColumn<int>("current"); // current afterwards, -1: none
        // "n15" matches n15 and n150 to n159. Issue 40 is not among them, so it leaves the table
        // during the search, and the issue picked there, 153, takes precedence.
        QTest::newRow("picked in the result") << 40 << QStringLiteral("n15") << 153 << 153;
        // With nothing picked in the result, the issue that was current before the search has to
        // come back as the current one.
        QTest::newRow("current before the search") << 150 << QStringLiteral("n15") << -1 << 150;
        QTest::newRow("no search, scrolled down") << -1 << QString() << -1 << -1;
        QTest::newRow("no search, an issue current") << 120 << QString() << -1 << 120;
    }
    void reset_keepsThePlace()
    {
        QFETCH(int, before);
        QFETCH(QString, query);
        QFETCH(int, picked);
        QFETCH(int, current);
        MainWindow& w = window();
        test::WindowDriver ui(w);
        Document many;
        for (int i = 0; i < 300; ++i)
            many.push_back(doc::makeIssue(QStringLiteral("n") + QString::number(i), QStringLiteral("x"), {}));
        test::load(w, many);
        w.show();
        // Rows have real places on the screen only once the window is laid out, and rowAt() and
        // visualRect() below depend on them.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        IssueTableView* t = ui.table();
        // A row number means another issue as soon as the table is narrowed, so places are
        // compared by position in the document.
        auto positionAt = [t](int row) { return t->issueModel()->positionOfRow(row); };
        if (before >= 0)
            QVERIFY(t->makeIssueCurrent(before));
        else
            t->scrollIssueToTop(100);
        // Recorded before the search and compared by position, this is the issue at the upper edge
        // of the viewport, which must be there again if nothing is current.
        const int topBefore = positionAt(t->rowAt(0));
        if (!query.isEmpty()) {
            search(query);
            QVERIFY(test::searchOf(w).result());
            if (picked >= 0)
                QVERIFY(t->makeIssueCurrent(picked));
        }
        QLineEdit* field = ui.lineEdit("search_edit");
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!test::searchOf(w).result());
        // These issues have no links, so 300 rows mean 300 issues.
        QCOMPARE(t->rowCount(), 300);
        if (current < 0) {
            // A cancel must not make an issue current on its own when the user had none.
            QVERIFY(!t->currentIndex().isValid());
            QCOMPARE(positionAt(t->rowAt(0)), topBefore);
            return;
        }
        QVERIFY(t->currentIndex().isValid());
        QCOMPARE(positionAt(t->currentRow()), current);
        const QRect r = t->visualRect(t->currentIndex());
        // It is enough that part of the cell is in view; the issue need not return to the exact
        // height it had.
        QVERIFY(r.isValid() && t->viewport()->rect().intersects(r));
    }

    void statusTemplates_filledAfterTranslation()
    {
        QTemporaryDir app;
        QDir().mkpath(app.filePath(QStringLiteral("lang")));
        QFile f(app.filePath(QStringLiteral("lang/en.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The keys are the templates with their placeholders, and the English text turns the two
        // numbers round. Filling in the numbers before the lookup would miss the key, and filling
        // them by order would swap 6 and 2.
        f.write(u8R"json({"검색 결과 {hits}건 / 전체 {total}건": "{total} issues, {hits} found",
                     "전체보기 (총 {n}건)": "All {n}"})json");
        // Closing writes the buffered text to disk before the language switch reads the file.
        f.close();
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = app.path();
        MainWindow& w = window();
        test::trigger(w, "lang_en");

        search(QStringLiteral("ab"));
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("6 issues, 2 found"));
        test::click(w, "search_reset");
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("All 6"));
    }

    void newAndOpen_forgetTheResult_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("New") << false;
        QTest::newRow("Open") << true;
    }
    void newAndOpen_forgetTheResult()
    {
        QFETCH(bool, open);
        MainWindow& w = window();
        test::WindowDriver ui(w);
        search(QStringLiteral("ab"));
        QVERIFY(test::searchOf(w).result());
        QTemporaryDir dir;
        if (open) {
            const QString path = dir.filePath(QStringLiteral("doc.json"));
            // The example is opened from a copy in a temporary directory, so the shared test data
            // stays untouched whatever the window does with its file.
            QVERIFY(QFile::copy(QStringLiteral(TOLVANE_TEST_DATA "/layout_example.json"), path));
            // The path is queued first because the action asks for it while it runs.
            m_prompter->fileAnswers.enqueue(path);
            test::trigger(w, "act_open");
            QCOMPARE(test::documentOf(w).issues().size(), size_t(1));
        } else {
            test::trigger(w, "act_new");
            QVERIFY(test::documentOf(w).issues().empty());
        }
        QVERIFY(m_prompter->messages.isEmpty());
        QVERIFY(!test::searchOf(w).result());
        // For New both sides are empty; for Open both hold the one issue of the example. In either
        // case no position from the old result may remain.
        QCOMPARE(text(shownPositions(ui.table())), text(allPositionsNewestFirst(w)));
    }

    // A create, update, delete or its undo shows every issue again, so it
    // ends the search: the status bar says so and the exports write what the
    // table shows.
    void edits_endTheSearch_tableStatusAndExportsAgree_data()
    {
        QTest::addColumn<QString>("edit");
        // The position of the issue to edit, in the document as loaded. A create has none, so -1
        // stands there and is not used.
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("size");
        QTest::newRow("create") << QStringLiteral("create") << -1 << 7;
        QTest::newRow("update a match") << QStringLiteral("update") << 1 << 6;
        QTest::newRow("update the other match") << QStringLiteral("update") << 4 << 6;
        QTest::newRow("delete a match") << QStringLiteral("delete") << 4 << 5;
        QTest::newRow("delete the lower match") << QStringLiteral("delete") << 1 << 5;
        QTest::newRow("undo of a delete") << QStringLiteral("undo") << 2 << 6;
    }
    void edits_endTheSearch_tableStatusAndExportsAgree()
    {
        QFETCH(QString, edit);
        QFETCH(int, position);
        QFETCH(int, size);
        MainWindow& w = window();
        test::WindowDriver ui(w);
        // The deletion comes before the search, because it would end the search itself. That way
        // the undo is the edit that meets an active result.
        if (edit == QLatin1String("undo")) {
            ui.table()->setCurrentCell(test::rowOf(w, position), test::col::Name);
            m_prompter->answerStandard(QMessageBox::Yes);
            test::click(w, "bt_del2");
        }
        search(QStringLiteral("ab"));
        // With position 2 deleted, the issue described as cabin moves from 4 to 3, so the same
        // query gives "1 3".
        QCOMPARE(text(test::searchOf(w).result()),
            edit == QLatin1String("undo") ? QStringLiteral("1 3") : QStringLiteral("1 4"));
        if (edit == QLatin1String("create")) {
            ui.trigger("act_toggle_form");
            ui.lineEdit("name_edit")->setText(QStringLiteral("일곱째"));
            test::click(w, "bt_new");
        } else if (edit == QLatin1String("update")) {
            // The search is still active here, so the row is looked up in the narrowed table,
            // where the edited issue is one of the matches.
            ui.table()->setCurrentCell(test::rowOf(w, position), test::col::Name);
            test::click(w, "bt_edit_selected");
            ui.lineEdit("name_edit")->setText(QStringLiteral("고침"));
            m_prompter->answerStandard(QMessageBox::Yes);
            test::click(w, "bt_edit");
            QCOMPARE(doc::issueName(test::documentOf(w).issues().at(size_t(position))), QStringLiteral("고침"));
        } else if (edit == QLatin1String("delete")) {
            ui.table()->setCurrentCell(test::rowOf(w, position), test::col::Name);
            m_prompter->answerStandard(QMessageBox::Yes);
            test::click(w, "bt_del2");
        } else {
            ui.trigger("act_undo");
        }
        QCOMPARE(test::documentOf(w).issues().size(), size_t(size));
        // Positions shift when issues come and go, so the old result is dropped instead of being
        // kept with numbers that may now mean other issues.
        QCOMPARE(text(test::searchOf(w).result()), QStringLiteral("absent"));
        QCOMPARE(text(shownPositions(ui.table())), text(allPositionsNewestFirst(w)));
        QCOMPARE(
            w.statusBar()->currentMessage(), QStringLiteral("이슈가 바뀌어 검색을 해제했습니다 (전체 %1건)").arg(size));
        // The query stays in the field although the search has ended, so that it can be run again
        // with a single key.
        QCOMPARE(ui.lineEdit("search_edit")->text(), QStringLiteral("ab"));

        QTemporaryDir dir;
        m_prompter->fileAnswers.enqueue(dir.filePath(QStringLiteral("shown.txt")));
        test::trigger(w, "act_export_txt");
        QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("TXT 내보내기 완료: %1건").arg(size));
        const QByteArray txt = test::readFile(dir.filePath(QStringLiteral("shown.txt")));
        // The newest issue opens the file and number 1 begins a later line, so with 7 issues the
        // text starts with "7. ". This shows that the whole document was written and not the old
        // matches.
        QVERIFY2(txt.startsWith(QByteArray(QByteArray::number(size) + ". ")) && txt.contains("\n1. "), txt.constData());

        // Enter searches the kept text again, in the document as it is now.
        QTest::keyClick(ui.lineEdit("search_edit"), Qt::Key_Return);
        QVERIFY(test::searchOf(w).result());
        // The new result belongs to the changed document: after the deletion of position 4, for
        // example, it no longer holds that match. The table again shows it in reverse.
        QCOMPARE(text(shownPositions(ui.table())),
            text(Positions(test::searchOf(w).result()->rbegin(), test::searchOf(w).result()->rend())));
    }
};

// The macro brings its own application object and main(), so this test is a separate program from
// the listing test and shares no window or language state with it.
QTEST_MAIN(TestSearchWindow)
#include "tst_search_window.moc"
