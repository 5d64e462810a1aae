/*
 * Drives the issue form of a real MainWindow through its widgets and checks the resulting text,
 * table rows, cursor and recorded dialogs. Before each test row init() builds a scripted prompter
 * and then a window, and cleanup() takes them down in the reverse order, so no state of the form
 * passes from one row to the next. Tests that need a canned dialog answer queue it in the prompter
 * first, act on a widget, then read back the widget and the prompter's record. Links go in through
 * load() and come out through _links_dump(), which lets a test compare what is shown with what
 * would be stored.
 */
#include "core/document/issue_schema.h"
#include "core/files/json_reader.h"
#include "core/i18n/lang_maps.h"
#include "gui/editing/drop_line_edit.h"
#include "gui/editing/limiters.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace tolvane;

// QTest::addColumn and QFETCH store column values in QVariant, which needs the type registered.
// The macro has to stand at global scope with the fully qualified name, hence its place above the
// unnamed namespace.
Q_DECLARE_METATYPE(tolvane::json::Value)

namespace {

// Returns n code points that take 2 * n UTF-16 units, so emoji(50) has a size() of 100. A limit
// counted in QString units would stop at 25 of them, which is how the rows tell the two ways of
// counting apart.
QString emoji(int n)
{
    return QString::fromUtf8(u8"😀").repeated(n);
}
// Returns n code points of one UTF-16 unit and three UTF-8 bytes each. Here size() and the code
// point count agree, so cursor positions in these rows can be read directly.
QString hangul(int n)
{
    return QString::fromUtf8(u8"가").repeated(n);
}

// A high surrogate directly followed by a low one is skipped as a pair; any other surrogate means
// that a cut went through the middle of a character. A high surrogate at the very end fails the
// bounds test, falls through to the second branch and counts as lone.
bool hasLoneSurrogate(const QString& s)
{
    for (int i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (s.at(i).isSurrogate())
            return true;
    }
    return false;
}

// Leaves out the "active" key on purpose for its callers: load_activeTruthValues adds the key
// itself or tests its absence. Expected dump results are built with doc::makeLink instead, because
// a dump carries the flag.
json::Value linkRecord(const QString& link, const QString& note)
{
    return json::Object { { QStringLiteral("link"), link }, { QStringLiteral("note"), note } };
}

} // namespace

// Qt Test runs the private slots as tests in the order declared and takes the slot of the same
// name ending in _data as the source of rows. A test and its data slot must therefore keep
// matching names, and QFETCH must use the column's name and exact type.
class TestForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineField_holdsCodePointLimit_boxAtLimit_data();
    void lineField_holdsCodePointLimit_boxAtLimit();
    void textEditor_cutsOverLimit_boxOnlyAbove_data();
    void textEditor_cutsOverLimit_boxOnlyAbove();
    void overLimit_keepsOwnTextCutsInsertion_data();
    void overLimit_keepsOwnTextCutsInsertion();
    void drop_takesFirstUrlOrTrimmedText_data();
    void drop_takesFirstUrlOrTrimmedText();
    void browse_putsChosenPathIntoLinkField_data();
    void browse_putsChosenPathIntoLinkField();
    void addLinkRow_nothingToAdd_showsNotice_data();
    void addLinkRow_nothingToAdd_showsNotice();
    void addLinkRow_insertsCheckedRowOnTop();
    void delLinkRow_asksWithNoAsDefault_data();
    void delLinkRow_asksWithNoAsDefault();
    void loadThenDump_keepsStoredOrder();
    void load_activeTruthValues_data();
    void load_activeTruthValues();
    void load_nonTextShownAsJson_data();
    void load_nonTextShownAsJson();
    void load_malformedEntry_stopsWithEmptyRow();
    void dump_cutsAt300CodePointsUntrimmed();
    void linkTableHeight_followsLoadedRowsAtLeastFive_data();
    void linkTableHeight_followsLoadedRowsAtLeastFive();
    void loadIntoHiddenForm_rowsMeasuredAtShownWidths_data();
    void loadIntoHiddenForm_rowsMeasuredAtShownWidths();
    void openForm_nothingOverlapsAtAllowedSizes_data();
    void openForm_nothingOverlapsAtAllowedSizes();
    void clearForm_emptiesEverythingSilently();
    void marks_eachIsAChange_draftBringsThemBack_data();
    void marks_eachIsAChange_draftBringsThemBack();
    void languageSwitch_keepsTheTypedTags();
    void cellEditor_holdsLinkAndNoteLimits_data();
    void cellEditor_holdsLinkAndNoteLimits();
    void cellEditor_keepsALongLinkWhole();

private:
    // Builds a fresh driver over the current window on each call, so nothing points at the window
    // of an earlier row. It dereferences window and may be used only between init() and cleanup().
    test::WindowDriver ui() const { return test::WindowDriver(*window); }
    // Hands the form a pointer to a local value that ends with this call, so tests pass plain
    // arrays and keep nothing alive for the form.
    void load(const json::Array& links)
    {
        const json::Value v(links);
        test::formOf(*window)._links_load(&v);
    }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = ui().linkTable()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }

    // 24, unless the test font needs taller rows: Qt keeps a default section
    // at least as tall as the header's minimum for its font.
    int expectedLinkRowHeight() const { return qMax(24, ui().linkTable()->verticalHeader()->minimumSectionSize()); }

    // Declared before window so that, even without cleanup(), members are destroyed in reverse
    // order and the window goes first.
    std::unique_ptr<test::ScriptedPrompter> prompter;
    std::unique_ptr<MainWindow> window;
};

// Runs before each data row, not just once per test function, so every row starts from a new form
// with an empty link table.
void TestForm::init()
{
    // The prompter comes first so that it is already in place while the window is being built. The
    // clear() afterwards drops anything recorded during construction, which lets tests count
    // messages from zero.
    prompter = std::make_unique<test::ScriptedPrompter>();
    window = std::make_unique<MainWindow>();
    prompter->clear();
}

void TestForm::cleanup()
{
    // The window goes while the prompter still exists, so a dialog asked for during its
    // destruction would still find the prompter.
    window.reset();
    prompter.reset();
}

// The rows set two policies side by side: the name field cuts what does not fit, the link field
// refuses it whole. Both report when the text reaches the limit, not only when it goes over, which
// differs from the text editors further down.
void TestForm::lineField_holdsCodePointLimit_boxAtLimit_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor"); // UTF-16 position before the edit; -1 for the end
    QTest::addColumn<QString>("how"); // "insert" (typing/paste), "keys" (ASCII key events), "set"
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCursor"); // -1: not checked
    QTest::addColumn<int>("boxes");

    const QString name = QStringLiteral("name_edit");
    const QString link = QStringLiteral("link_in");
    // 49 emoji take 98 units and the new one takes 2 more, so the cursor ends at 100. The box
    // appears although nothing was cut, because the 50th code point is the limit itself.
    QTest::newRow("name: 50th emoji typed") << name << emoji(49) << -1 << "insert" << emoji(1) << emoji(50) << 100 << 1;
    QTest::newRow("name: 51st keystroke refused silently")
        << name << emoji(50) << -1 << "keys" << QStringLiteral("x") << emoji(50) << 100 << 0;
    // UTF-16 position 20 lies after the tenth emoji. The refused insertion must leave the cursor
    // there and not move it to the end.
    QTest::newRow("name: emoji past the limit refused")
        << name << emoji(50) << 20 << "insert" << emoji(1) << emoji(50) << 20 << 0;
    QTest::newRow("name: 60 Hangul pasted keep 50")
        << name << QString() << -1 << "insert" << hangul(60) << hangul(50) << 50 << 1;
    // 48 characters leave room for 2, so the third pasted emoji is dropped and the user's 38
    // characters after the cursor stay. The cursor moves from 10 by two pairs, 10 + 2 * 2 = 14.
    QTest::newRow("name: paste in the middle cuts the pasted text")
        << name << hangul(48) << 10 << "insert" << emoji(3) << hangul(10) + emoji(2) + hangul(38) << 14 << 1;
    QTest::newRow("name: 60 emoji set by the program keep 50")
        << name << QString() << -1 << "set" << emoji(60) << emoji(50) << -1 << 1;
    // The length does not change here, 50 before and 50 after, yet the box is due again because
    // the text is different. A check that only watched for a growing length would miss it.
    QTest::newRow("name: other text at the limit shows the box again")
        << name << emoji(50) << -1 << "set" << hangul(50) << hangul(50) << -1 << 1;
    QTest::newRow("name: below the limit no box")
        << name << QString() << -1 << "insert" << hangul(49) << hangul(49) << -1 << 0;
    // 199 emoji are 398 units and the letter adds one, hence a cursor at 399 for a text of 200
    // code points.
    QTest::newRow("link: 200th code point typed")
        << link << emoji(199) << -1 << "keys" << QStringLiteral("a") << emoji(199) + QStringLiteral("a") << 399 << 1;
    // A cut link is a broken one: what does not fit whole is refused whole.
    QTest::newRow("link: 250 emoji set by the program refused")
        << link << hangul(3) << -1 << "set" << emoji(250) << hangul(3) << -1 << 1;
    QTest::newRow("link: 201 pasted refused whole")
        << link << QString() << -1 << "insert" << hangul(201) << QString() << 0 << 1;
    // Inserting into a full link field brings a box, while a keystroke into the same full field,
    // two rows down, is refused without one.
    QTest::newRow("link: pasted into a full field refused")
        << link << hangul(200) << 10 << "insert" << QStringLiteral("ab") << hangul(200) << 10 << 1;
    QTest::newRow("link: 201st keystroke refused silently")
        << link << hangul(200) << -1 << "keys" << QStringLiteral("a") << hangul(200) << 200 << 0;
    QTest::newRow("link: 199 no box") << link << QString() << -1 << "insert" << hangul(199) << hangul(199) << -1 << 0;
}

void TestForm::lineField_holdsCodePointLimit_boxAtLimit()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(int, expectedCursor);
    QFETCH(int, boxes);

    // The window is not shown in this test; the edits go straight to the widget.
    QLineEdit* edit = ui().lineEdit(field);
    edit->setText(before);
    if (cursor >= 0)
        edit->setCursorPosition(cursor);
    // Setting the starting text can itself reach the limit, as with emoji(50), and bring a box.
    // Clearing here makes the count cover only the edit under test.
    prompter->clear();

    // The three ways enter the line edit through different paths: setText replaces the whole text,
    // keyClicks sends one key event per character, and insert puts the text in at the cursor as
    // one edit.
    if (how == QLatin1String("set"))
        edit->setText(input);
    else if (how == QLatin1String("keys"))
        QTest::keyClicks(edit, input);
    else
        edit->insert(input);

    QCOMPARE(edit->text(), expected);
    QVERIFY(!hasLoneSurrogate(edit->text()));
    if (expectedCursor >= 0)
        QCOMPARE(edit->cursorPosition(), expectedCursor);
    QCoreApplication::processEvents(); // a refusal is reported on the next turn
    QCOMPARE(prompter->messages.size(), boxes);
    // Only the start of the message is compared below, so the wording may continue after this
    // sentence. The text editor test compares its message in full.
    const QString text = field == QLatin1String("name_edit")
        ? QStringLiteral("이슈명은 최대 50자까지 입력할 수 있습니다.")
        : QStringLiteral("링크는 최대 200자까지 입력할 수 있습니다.");
    // Runs zero times when no box is expected; the size check above is what proves that none
    // appeared.
    for (const test::RecordedMessage& m : prompter->messages) {
        QCOMPARE(m.spec.icon, QMessageBox::Information);
        QCOMPARE(m.spec.title, QStringLiteral("입력 제한"));
        QVERIFY2(m.spec.text.startsWith(text), qPrintable(m.spec.text));
        QCOMPARE(m.spec.parent, window.get());
    }
}

// Text editors accept exactly the limit in silence and report only when something had to be cut.
// Both fields cut, so neither follows the link field's rule of refusing whole.
void TestForm::textEditor_cutsOverLimit_boxOnlyAbove_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor"); // UTF-16 position of the insertion; -1 for the end
    QTest::addColumn<bool>("set"); // setPlainText instead of an insertion
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCursor"); // in code points; -1: not checked
    QTest::addColumn<int>("boxes");

    const QString desc = QStringLiteral("desc_edit");
    const QString note = QStringLiteral("note_in");
    const QString x = QStringLiteral("x");
    QTest::newRow("desc: exactly 200 no box") << desc << emoji(199) << -1 << false << emoji(1) << emoji(200) << -1 << 0;
    // The 201st character is added at the end and is itself the one cut. The expected cursor is
    // 200 code points, which is UTF-16 position 400 in this text of emoji.
    QTest::newRow("desc: 201st cut at the end")
        << desc << emoji(200) << -1 << false << hangul(1) << emoji(200) << 200 << 1;
    // The text is full, so there is room for 0 characters: the typed one goes, not the last one of
    // the user's text, and the cursor is back at 10.
    QTest::newRow("desc: typed in the middle when full is refused")
        << desc << hangul(200) << 10 << false << x << hangul(200) << 10 << 1;
    QTest::newRow("desc: 250 emoji pasted keep 200")
        << desc << QString() << -1 << false << emoji(250) << emoji(200) << 200 << 1;
    QTest::newRow("desc: 250 Hangul set keep 200")
        << desc << QString() << -1 << true << hangul(250) << hangul(200) << -1 << 1;
    QTest::newRow("note: exactly 150 no box")
        << note << hangul(149) << -1 << false << emoji(1) << hangul(149) + emoji(1) << -1 << 0;
    QTest::newRow("note: 151st cut") << note << hangul(150) << -1 << false << emoji(1) << hangul(150) << 150 << 1;
}

void TestForm::textEditor_cutsOverLimit_boxOnlyAbove()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(bool, set);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(int, expectedCursor);
    QFETCH(int, boxes);

    QTextEdit* edit = ui().textEdit(field);
    edit->setPlainText(before);
    // Drops a box that the starting text might have caused, so that only the edit below is
    // counted.
    prompter->clear();

    if (set) {
        edit->setPlainText(input);
    } else {
        QTextCursor c = edit->textCursor();
        // characterCount() includes the closing paragraph separator, so the last valid cursor
        // position is one less. For 200 emoji that is 401 - 1 = 400, and for an empty document 1 -
        // 1 = 0.
        c.setPosition(cursor >= 0 ? cursor : edit->document()->characterCount() - 1);
        edit->setTextCursor(c);
        edit->insertPlainText(input);
    }

    const QString text = edit->toPlainText();
    QCOMPARE(text, expected);
    QVERIFY(!hasLoneSurrogate(text));
    if (expectedCursor >= 0)
        QCOMPARE(codePointCount(text.left(edit->textCursor().position())), expectedCursor);
    // Read without running the event loop first, so the text editors must report within the edit
    // itself. The line field test above needs a processEvents() call before the same check.
    QCOMPARE(prompter->messages.size(), boxes);
    const QString message = field == QLatin1String("desc_edit")
        ? QStringLiteral("이슈 설명는 최대 200자까지 입력할 수 있습니다.")
        : QStringLiteral("주석는 최대 150자까지 입력할 수 있습니다.");
    for (const test::RecordedMessage& m : prompter->messages) {
        QCOMPARE(m.spec.title, QStringLiteral("입력 제한"));
        QCOMPARE(m.spec.text, message);
    }
}

// Room for the insertion is the limit minus the text that stays, and the expected cursor is the
// start position plus the characters that got in. Each way of entering text takes another path
// through Qt, so the same rule is tried on several of them.
void TestForm::overLimit_keepsOwnTextCutsInsertion_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("from"); // UTF-16 selection the edit replaces; from == to for a plain cursor
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("how"); // "paste", "drop", "ime" (input method commit), "keys"
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCursor"); // in code points
    QTest::addColumn<int>("boxes");

    const QString digits = QStringLiteral("0123456789");
    const QString xs = QStringLiteral("x");
    const QString desc = QStringLiteral("desc_edit");
    const QString note = QStringLiteral("note_in");
    const QString name = QStringLiteral("name_edit");
    const QString link = QStringLiteral("link_in");
    const QString after = QStringLiteral("56789");
    const QString upTo = QStringLiteral("01234");
    // 10 of the user's characters stay, so 200 - 10 = 190 of the 250 fit. The cursor ends behind
    // them at 5 + 190 = 195, with "56789" still following.
    QTest::newRow("desc: paste in the middle")
        << desc << digits << 5 << 5 << "paste" << xs.repeated(250) << upTo + xs.repeated(190) + after << 195 << 1;
    QTest::newRow("note: paste in the middle")
        << note << digits << 5 << 5 << "paste" << xs.repeated(250) << upTo + xs.repeated(140) + after << 145 << 1;
    // The field is full with 10 + 190 characters, but replacing the selection from 2 to 5 frees 3
    // places. So "xyz" gets in, "uvw" is cut and the cursor stands at 2 + 3 = 5.
    QTest::newRow("desc: paste over a selection")
        << desc << digits + hangul(190) << 2 << 5 << "paste" << QStringLiteral("xyzuvw")
        << QStringLiteral("01xyz56789") + hangul(190) << 5 << 1;
    // 190 characters leave 10 places, which take 10 whole emoji or 20 UTF-16 units. Counting units
    // instead would let in only 5.
    QTest::newRow("desc: pasted emoji cut between pairs") << desc << hangul(190) << 100 << 100 << "paste" << emoji(20)
                                                          << hangul(100) + emoji(10) + hangul(90) << 110 << 1;
    QTest::newRow("desc: drop in the middle")
        << desc << digits << 5 << 5 << "drop" << xs.repeated(250) << upTo + xs.repeated(190) + after << 195 << 1;
    // 149 characters leave one place, so only the first syllable of the commit stays and the
    // cursor moves from 50 to 51.
    QTest::newRow("note: input method commit in the middle")
        << note << hangul(149) << 50 << 50 << "ime" << QStringLiteral("한국어")
        << hangul(50) + QStringLiteral("한") + hangul(99) << 51 << 1;
    // Two keys are two separate edits, each refused on its own, hence two boxes and a cursor still
    // at 0.
    QTest::newRow("note: typed at the start when full")
        << note << hangul(150) << 0 << 0 << "keys" << QStringLiteral("ab") << hangul(150) << 0 << 2;
    QTest::newRow("name: paste in the middle")
        << name << digits << 5 << 5 << "paste" << xs.repeated(60) << upTo + xs.repeated(40) + after << 45 << 1;
    QTest::newRow("name: drop in the middle")
        << name << digits << 5 << 5 << "drop" << xs.repeated(60) << upTo + xs.repeated(40) + after << 45 << 1;
    QTest::newRow("name: input method commit in the middle")
        << name << hangul(48) << 10 << 10 << "ime" << QStringLiteral("한국어")
        << hangul(10) + QStringLiteral("한국") + hangul(38) << 12 << 1;
    QTest::newRow("link: paste in the middle refused whole")
        << link << digits << 5 << 5 << "paste" << xs.repeated(250) << digits << 5 << 1;
    // After a refused drop the cursor is expected at the end of the ten characters, at 10, whereas
    // a refused paste leaves it at 5.
    QTest::newRow("link: drop of a long address refused whole")
        << link << digits << 5 << 5 << "drop" << xs.repeated(250) << digits << 10 << 1;
    // 10 + 190 is exactly 200, so the paste goes in whole. The single box is the link field's
    // notice on reaching the limit.
    QTest::newRow("link: paste that fits")
        << link << digits << 5 << 5 << "paste" << xs.repeated(190) << upTo + xs.repeated(190) + after << 195 << 1;
}

// What the user had stays whatever way the text arrives; only the insertion
// is cut, and for the text editors one undo brings back the text before it.
void TestForm::overLimit_keepsOwnTextCutsInsertion()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(int, expectedCursor);
    QFETCH(int, boxes);

    // The drop rows turn text positions into pixel positions, which needs widgets that have been
    // laid out and shown.
    window->show();
    ui().form()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QWidget* found = ui().widget<QWidget>(field);
    auto* line = qobject_cast<QLineEdit*>(found);
    auto* text = qobject_cast<QTextEdit*>(found);
    QVERIFY(line || text);
    // A QTextEdit receives drag and drop events on its viewport, a QLineEdit on the widget itself.
    QWidget* target = line ? static_cast<QWidget*>(line) : text->viewport();
    QPoint dropAt;
    if (line) {
        line->setText(before);
        // With from equal to to the length is 0, and the call just places the cursor at from.
        line->setSelection(from, to - from);
        // Walks along the middle of the field until the nearest cursor position becomes from + 1;
        // one pixel to the left still belongs to from. For from = 5 that is the last pixel that
        // maps to 5. If no pixel matches, dropAt stays null and the drop branch fails its check.
        for (int x = 0; x < line->width() && dropAt.isNull(); ++x)
            if (line->cursorPositionAt(QPoint(x, line->height() / 2)) == from + 1)
                dropAt = QPoint(x - 1, line->height() / 2); // just before the character after `from`
    } else {
        // setPlainText resets the undo history, so the undo at the end of the test cannot go back
        // past this text.
        text->setPlainText(before);
        QTextCursor c = text->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        text->setTextCursor(c);
        // Position from is set first as the anchor, then to with KeepAnchor, which selects the
        // range. The second cursor only serves to find the pixel of from and leaves the selection
        // alone.
        QTextCursor at(text->document());
        at.setPosition(from);
        dropAt = text->cursorRect(at).center();
    }
    // The starting texts of the full rows may have brought boxes of their own; from here on only
    // the insertion counts.
    prompter->clear();

    if (how == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(input);
        line ? line->paste() : text->paste();
    } else if (how == QLatin1String("drop")) {
        QVERIFY(!dropAt.isNull());
        QMimeData data;
        data.setText(input);
        // Enter, move and drop follow the order of a real drag, so a field that sets its insertion
        // point during the move can do so. sendEvent returns only after handling, so the events
        // and the mime data can live on the stack.
        QDragEnterEvent enter(dropAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(dropAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(dropAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    } else if (how == QLatin1String("ime")) {
        // A commit string is how an input method delivers finished text. It arrives as one event,
        // so three syllables are cut together and give one box, not one for each syllable.
        QInputMethodEvent commit;
        commit.setCommitString(input);
        QCoreApplication::sendEvent(line ? static_cast<QWidget*>(line) : text, &commit);
    } else {
        QTest::keyClicks(line ? static_cast<QWidget*>(line) : text, input);
    }

    QCoreApplication::processEvents(); // a refusal is reported on the next turn
    const QString now = line ? line->text() : text->toPlainText();
    QCOMPARE(now, expected);
    QVERIFY(!hasLoneSurrogate(now));
    const int cursor = line ? line->cursorPosition() : text->textCursor().position();
    // Brings the cursor to code points for both kinds of field; for a line edit with emoji the raw
    // position would be larger.
    QCOMPARE(codePointCount(now.left(cursor)), expectedCursor);
    QCOMPARE(prompter->messages.size(), boxes);
    for (const test::RecordedMessage& m : prompter->messages)
        QCOMPARE(m.spec.title, QStringLiteral("입력 제한"));
    // Insertion and cut have to form a single undo step, otherwise one undo would stop at a text
    // between the two. Where everything was refused, the text already equals before and must stay
    // so.
    if (text) {
        text->undo();
        QCOMPARE(text->toPlainText(), before);
    }
}

// A drop may carry URLs or plain text. With several URLs only the first counts, and useFileUri
// decides whether a local file is written as a file URL or as a path.
void TestForm::drop_takesFirstUrlOrTrimmedText_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("useFileUri");
    QTest::addColumn<QString>("expected");

    const QString first = QStringLiteral("/tmp/문서 폴더/one.txt");
    const QStringList files { QUrl::fromLocalFile(first).toString(), QStringLiteral("file:///tmp/two.txt"),
        QStringLiteral("file:///tmp/three.txt") };
    QTest::newRow("three files: the first as file URL")
        << files << QString() << true << QStringLiteral("file:///tmp/문서 폴더/one.txt");
    QTest::newRow("three files without file URIs: the first as path") << files << QString() << false << first;
    // The order of the list decides, not the kind of URL: the web address comes first and wins
    // over the file behind it.
    QTest::newRow("web address before a file")
        << QStringList { QStringLiteral("https://example.org/검색?q=1"), QStringLiteral("file:///tmp/x") } << QString()
        << true << QStringLiteral("https://example.org/검색?q=1");
    // Only the ends are trimmed; the space inside the address stays.
    QTest::newRow("plain text trimmed") << QStringList() << QStringLiteral(" \t https://example.org/a b \n") << true
                                        << QStringLiteral("https://example.org/a b");
}

void TestForm::drop_takesFirstUrlOrTrimmedText()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(bool, useFileUri);
    QFETCH(QString, expected);

    // The form's own link field covers the case with file URLs; this free-standing one is built
    // with false to get plain paths.
    DropLineEdit standalone(nullptr, false);
    DropLineEdit* target = useFileUri ? ui().widget<DropLineEdit>("link_in") : &standalone;
    // The old text must be gone afterwards, so a drop here replaces the content and does not
    // insert into it.
    target->setText(QStringLiteral("old"));
    QMimeData data;
    if (!urls.isEmpty()) {
        QList<QUrl> list;
        for (const QString& u : urls)
            list << QUrl(u);
        data.setUrls(list);
    }
    if (!text.isEmpty())
        data.setText(text);

    QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Drag and drop delivers a drop only to a widget that accepted the enter event, so acceptance
    // is checked before the drop is sent.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(target->text(), expected);
}

void TestForm::browse_putsChosenPathIntoLinkField_data()
{
    QTest::addColumn<int>("trigger"); // 0 the button itself, 1 the file entry, 2 the folder entry
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");

    QTest::newRow("button opens the file chooser")
        << 0 << QStringLiteral("/home/u/보고서 1.pdf") << QStringLiteral("/home/u/보고서 1.pdf");
    // An empty answer stands for a cancelled dialog, and the field must then keep "old".
    QTest::newRow("file chooser cancelled") << 1 << QString() << QStringLiteral("old");
    QTest::newRow("folder chosen") << 2 << QStringLiteral("/home/u/자료") << QStringLiteral("/home/u/자료");
    QTest::newRow("folder chooser cancelled") << 2 << QString() << QStringLiteral("old");
}

void TestForm::browse_putsChosenPathIntoLinkField()
{
    QFETCH(int, trigger);
    QFETCH(QString, answer);
    QFETCH(QString, expected);

    ui().lineEdit("link_in")->setText(QStringLiteral("old"));
    // Queued before the click because the dialog is answered while the click is still being
    // handled.
    prompter->fileAnswers.enqueue(answer);
    auto* browse = ui().widget<QToolButton>("btn_browse");
    // The menu actions are counted from 0, so trigger 1 picks action 0, the file entry, and
    // trigger 2 picks action 1, the folder entry.
    if (trigger == 0)
        browse->click();
    else
        browse->menu()->actions().at(trigger - 1)->trigger();

    // Exactly one dialog per trigger: the button must not open its own chooser besides that of the
    // menu entry.
    QCOMPARE(prompter->fileDialogs.size(), 1);
    const FileDialogSpec& d = prompter->fileDialogs.first();
    QCOMPARE(d.kind, trigger == 2 ? FileDialogKind::ExistingDirectory : FileDialogKind::OpenFile);
    QCOMPARE(d.caption, trigger == 2 ? QStringLiteral("폴더 선택") : QStringLiteral("파일 선택"));
    QCOMPARE(d.parent, window.get());
    QVERIFY(d.directory.isEmpty());
    QVERIFY(d.filter.isEmpty());
    QCOMPARE(ui().lineEdit("link_in")->text(), expected);
}

void TestForm::addLinkRow_nothingToAdd_showsNotice_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("note");
    QTest::newRow("link of spaces, empty note") << QStringLiteral("   ") << QString();
    QTest::newRow("empty link, note of white space") << QString() << QStringLiteral(" \n\t ");
}

void TestForm::addLinkRow_nothingToAdd_showsNotice()
{
    QFETCH(QString, link);
    QFETCH(QString, note);
    ui().lineEdit("link_in")->setText(link);
    ui().textEdit("note_in")->setPlainText(note);

    ui().click("bt_add_link");

    QCOMPARE(ui().linkTable()->rowCount(), 0);
    QCOMPARE(prompter->messages.size(), 1);
    QCOMPARE(prompter->lastMessage().spec.title, QStringLiteral("안내"));
    QCOMPARE(prompter->lastMessage().spec.text, QStringLiteral("링크 또는 주석 중 하나 이상을 입력하세요."));
    // The refused input stays in both fields as typed, white space included, since only a
    // successful add empties them.
    QCOMPARE(ui().lineEdit("link_in")->text(), link);
    QCOMPARE(ui().textEdit("note_in")->toPlainText(), note);
}

// Adds one link and then seven notes, each row going in above the last. The first one added
// therefore ends at row 7 and the newest note, number 6, at row 0.
void TestForm::addLinkRow_insertsCheckedRowOnTop()
{
    QTableWidget* table = ui().linkTable();
    // Remembered before the first row is added; eight rows are more than the five the table makes
    // room for when empty, so a table that grew would show it.
    const int height = table->height();
    auto* add = ui().button("bt_add_link");
    ui().lineEdit("link_in")->setText(QStringLiteral("  https://a.example/경로  "));
    add->click();
    for (int i = 0; i < 7; ++i) {
        ui().textEdit("note_in")->setPlainText(QStringLiteral(" 메모 %1 ").arg(i));
        add->click();
    }

    QVERIFY(prompter->messages.isEmpty());
    QCOMPARE(table->rowCount(), 8);
    QCOMPARE(cell(0, 1), QString());
    QCOMPARE(cell(0, 2), QStringLiteral("메모 6"));
    QCOMPARE(cell(7, 1), QStringLiteral("https://a.example/경로"));
    const QTableWidgetItem* check = table->item(0, 0);
    QCOMPARE(check->checkState(), Qt::Checked);
    // The comparison is exact: the check cell can be ticked but is neither selectable nor
    // editable.
    QCOMPARE(check->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    QVERIFY(check->text().isEmpty());
    // After an add the new row becomes current, in the link column, so a following delete would
    // act on it.
    QCOMPARE(table->currentRow(), 0);
    QCOMPARE(table->currentColumn(), 1);
    QVERIFY(ui().lineEdit("link_in")->text().isEmpty());
    QVERIFY(ui().textEdit("note_in")->toPlainText().isEmpty());
    QCOMPARE(table->height(), height); // rows added by hand scroll instead

    // A new issue stores the rows from top to bottom.
    const json::Array links = test::formOf(*window)._links_dump();
    QCOMPARE(int(links.size()), 8);
    QCOMPARE(links.front(), doc::makeLink(QString(), QStringLiteral("메모 6"), true));
    QCOMPARE(links.back(), doc::makeLink(QStringLiteral("https://a.example/경로"), QString(), true));

    // Unchecking changes the flag only; the text stays black.
    table->item(7, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(table->item(7, 1)->foreground().color(), QColor(0, 0, 0));
    QCOMPARE(test::formOf(*window)._links_dump().back(),
        doc::makeLink(QStringLiteral("https://a.example/경로"), QString(), false));
}

void TestForm::delLinkRow_asksWithNoAsDefault_data()
{
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("answer"); // button index: 0 Yes, 1 No, -1 closed
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("yes removes the current row") << 1 << 0 << true << QStringList { QStringLiteral("b") };
    QTest::newRow("no keeps it") << 1 << 1 << true << QStringList { QStringLiteral("b"), QStringLiteral("a") };
    QTest::newRow("closing keeps it") << 1 << -1 << true << QStringList { QStringLiteral("b"), QStringLiteral("a") };
    QTest::newRow("no current row: nothing asked")
        << -1 << 0 << false << QStringList { QStringLiteral("b"), QStringLiteral("a") };
}

// "a" is added first and "b" goes on top of it, so row 0 is "b" and row 1 is "a". Deleting current
// row 1 must leave just "b".
void TestForm::delLinkRow_asksWithNoAsDefault()
{
    QFETCH(int, currentRow);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, remaining);

    for (const char* l : { "a", "b" }) {
        ui().lineEdit("link_in")->setText(QString::fromLatin1(l));
        ui().click("bt_add_link");
    }
    // Row and column -1 take away the current cell, which adding a row had set.
    ui().linkTable()->setCurrentCell(currentRow, currentRow < 0 ? -1 : 1);
    // Answers are button positions, the same numbering as defaultButton below. In the row without
    // a current cell nothing is asked and the queued answer stays unused.
    prompter->messageAnswers.enqueue(answer);

    ui().click("bt_del_link");

    QCOMPARE(prompter->messages.size(), asked ? 1 : 0);
    if (asked) {
        const test::RecordedMessage& m = prompter->lastMessage();
        QCOMPARE(m.spec.title, QStringLiteral("링크 삭제 확인"));
        QCOMPARE(m.spec.text, QStringLiteral("선택한 링크/주석을 삭제할까요?"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(m.buttonCaptions(), (QStringList { QStringLiteral("Yes"), QStringLiteral("No") }));
        QCOMPARE(m.spec.defaultButton, 1);
    }
    QStringList rows;
    for (int r = 0; r < ui().linkTable()->rowCount(); ++r)
        rows << cell(r, 1);
    QCOMPARE(rows, remaining);
}

// Loading keeps the stored order from top to bottom, while adding by hand puts a row on top. A
// load that reused the insert-on-top path would turn the list round with each load and save.
void TestForm::loadThenDump_keepsStoredOrder()
{
    const json::Array stored { doc::makeLink(QStringLiteral("A"), QStringLiteral("가"), true),
        doc::makeLink(QStringLiteral("B"), QStringLiteral("나"), false),
        doc::makeLink(QStringLiteral("C"), QStringLiteral("다"), true) };
    load(stored);

    QCOMPARE(ui().linkTable()->rowCount(), 3);
    QCOMPARE(cell(0, 1), QStringLiteral("A"));
    QCOMPARE(cell(2, 1), QStringLiteral("C"));
    QCOMPARE(test::formOf(*window)._links_dump(), stored);

    // A row added while editing goes on top of the loaded ones.
    ui().lineEdit("link_in")->setText(QStringLiteral("D"));
    ui().click("bt_add_link");
    const json::Array dumped = test::formOf(*window)._links_dump();
    QCOMPARE(int(dumped.size()), 4);
    QCOMPARE(dumped.front(), doc::makeLink(QStringLiteral("D"), QString(), true));
    // Leaves out the new first entry and compares the remaining three with the stored ones, flags
    // included.
    QCOMPARE(json::Array(dumped.begin() + 1, dumped.end()), stored);
}

// A missing key means checked, while a key that is present counts by its value: null, false, zero
// and empty text, arrays or objects mean unchecked.
void TestForm::load_activeTruthValues_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<json::Value>("active");
    QTest::addColumn<bool>("checked");

    // This row and the null row carry the same json::Value(); only the present column tells a
    // missing key from a stored null.
    QTest::newRow("missing") << false << json::Value() << true;
    QTest::newRow("true") << true << json::Value(true) << true;
    QTest::newRow("false") << true << json::Value(false) << false;
    QTest::newRow("null") << true << json::Value() << false;
    QTest::newRow("0") << true << json::Value::number(0) << false;
    // The number is given as text to keep its spelling, so the zero test has to work on the value
    // and not on the string "0".
    QTest::newRow("0.0") << true << json::Value::number(QStringLiteral("0.0")) << false;
    QTest::newRow("1") << true << json::Value::number(1) << true;
    QTest::newRow("empty string") << true << json::Value(QString()) << false;
    // Text counts by being empty or not, so the word "false" still gives a checked box.
    QTest::newRow("\"false\" as text") << true << json::Value(QStringLiteral("false")) << true;
    QTest::newRow("empty array") << true << json::Value(json::Array {}) << false;
    // The array has one element, and that counts even though the element itself is 0.
    QTest::newRow("array [0]") << true << json::Value(json::Array { json::Value::number(0) }) << true;
    QTest::newRow("empty object") << true << json::Value(json::Object {}) << false;
    QTest::newRow("object") << true << json::Value(json::Object { { QStringLiteral("a"), json::Value::number(1) } })
                            << true;
}

void TestForm::load_activeTruthValues()
{
    QFETCH(bool, present);
    QFETCH(json::Value, active);
    QFETCH(bool, checked);

    json::Value record = linkRecord(QStringLiteral("L"), QStringLiteral("N"));
    if (present)
        record.set(QStringLiteral("active"), active);
    load({ record });

    QCOMPARE(ui().linkTable()->item(0, 0)->checkState(), checked ? Qt::Checked : Qt::Unchecked);
    // Whatever kind of value was loaded, the dump holds a plain true or false, so an "active" of
    // 0.0 comes back as false.
    QCOMPARE(test::formOf(*window)._links_dump(),
        (json::Array { doc::makeLink(QStringLiteral("L"), QStringLiteral("N"), checked) }));
}

// Values that are not text appear in the cell as compact JSON. The number keeps its spelling
// "1.50", and null is the exception that gives an empty cell instead of the word null.
void TestForm::load_nonTextShownAsJson_data()
{
    QTest::addColumn<json::Value>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("number") << json::Value::number(QStringLiteral("1.50")) << QStringLiteral("1.50");
    QTest::newRow("boolean") << json::Value(false) << QStringLiteral("false");
    QTest::newRow("array") << json::Value(json::Array { json::Value::number(1), json::Value(QStringLiteral("a\"b")) })
                           << QStringLiteral("[1,\"a\\\"b\"]");
    QTest::newRow("object") << json::Value(json::Object { { QStringLiteral("키"), json::Value(QStringLiteral("값")) } })
                            << QStringLiteral("{\"키\":\"값\"}");
    QTest::newRow("null reads as empty") << json::Value() << QString();
}

void TestForm::load_nonTextShownAsJson()
{
    QFETCH(json::Value, value);
    QFETCH(QString, shown);

    load({ json::Object { { QStringLiteral("link"), value }, { QStringLiteral("note"), value } } });

    QCOMPARE(cell(0, 1), shown);
    QCOMPARE(cell(0, 2), shown);
}

// The number 5 is not a link record. Its row has already been inserted when the load stops, so two
// rows remain, the second without items, and "C" is not reached.
void TestForm::load_malformedEntry_stopsWithEmptyRow()
{
    load({ linkRecord(QStringLiteral("A"), QString()), json::Value::number(5),
        linkRecord(QStringLiteral("C"), QString()) });
    QCOMPARE(ui().linkTable()->rowCount(), 2);
    QCOMPARE(cell(0, 1), QStringLiteral("A"));
    QCOMPARE(cell(1, 0), QStringLiteral("<none>"));
    QCOMPARE(cell(1, 1), QStringLiteral("<none>"));

    // A text in place of the array gives no rows at all, and the two rows left from the load above
    // must be gone as well.
    const json::Value notASequence(QStringLiteral("links"));
    test::formOf(*window)._links_load(&notASequence);
    QCOMPARE(ui().linkTable()->rowCount(), 0);
}

// The dump limit of 300 is separate from the 200 and 150 that the input fields hold, so longer
// text from a file survives up to that length.
void TestForm::dump_cutsAt300CodePointsUntrimmed()
{
    // The leading space is one of the 300 code points, so 299 of the 320 emoji remain. Had the
    // text been trimmed before the cut, 300 emoji would come out.
    const QString link = QStringLiteral(" ") + emoji(320);
    const QString note = hangul(310) + QStringLiteral(" ");
    load({ linkRecord(link, note) });

    QCOMPARE(cell(0, 1), link); // shown whole
    const json::Array dumped = test::formOf(*window)._links_dump();
    QCOMPARE(int(dumped.size()), 1);
    const QString outLink = doc::linkText(dumped.front());
    QCOMPARE(outLink, QStringLiteral(" ") + emoji(299));
    QVERIFY(!hasLoneSurrogate(outLink));
    QCOMPARE(doc::linkNote(dumped.front()), hangul(300));
}

// The rows column is the larger of the link count and 5: three links still give the height of five
// rows, eight give the height of eight.
void TestForm::linkTableHeight_followsLoadedRowsAtLeastFive_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0 << 5;
    QTest::newRow("three") << 3 << 5;
    QTest::newRow("eight") << 8 << 8;
}

void TestForm::linkTableHeight_followsLoadedRowsAtLeastFive()
{
    QFETCH(int, links);
    QFETCH(int, rows);

    json::Array data;
    for (int i = 0; i < links; ++i)
        data.push_back(linkRecord(QStringLiteral("L%1").arg(i), QString()));
    load(data);

    QTableWidget* table = ui().linkTable();
    QCOMPARE(table->rowCount(), links);
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), expectedLinkRowHeight());
    // With rows of 24 pixels, eight links give 192 plus the header height plus 6. The row height
    // comes from the helper because a larger test font raises it.
    QCOMPARE(table->height(), rows * expectedLinkRowHeight() + table->horizontalHeader()->height() + 6);
}

void TestForm::loadIntoHiddenForm_rowsMeasuredAtShownWidths_data()
{
    QTest::addColumn<QSize>("windowSize");
    // An invalid QSize makes the test skip the show, hide and resize steps.
    QTest::newRow("never shown before") << QSize();
    // A form shown once, then hidden while the window changed width.
    QTest::newRow("window widened while hidden") << QSize(1400, 720);
}

// The rows a load measures while the form is hidden must come out as a load
// into the shown form measures them.
void TestForm::loadIntoHiddenForm_rowsMeasuredAtShownWidths()
{
    QFETCH(QSize, windowSize);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (windowSize.isValid()) {
        // Showing the form once gives its columns real widths; the resize while it is hidden then
        // makes those widths out of date.
        ui().form()->show();
        ui().form()->hide();
        window->resize(windowSize);
    }
    // One note that wraps at the narrow width, one short enough for any.
    const json::Array links { linkRecord(QStringLiteral("https://example.org/a"),
                                  QStringLiteral(
                                      "넓은 창에서는 한 줄에 들어가고 좁은 창에서는 두 줄로 나뉘는 주석입니다")),
        linkRecord(QString(), QStringLiteral("메모")) };

    // Loaded while the form is still hidden, so row heights measured now may rest on column widths
    // that change when it is shown.
    load(links);
    ui().form()->show();
    // Makes sure that the note column has a real width before heights are compared; in a collapsed
    // column the comparison would say little.
    QVERIFY(ui().linkTable()->columnWidth(2) > 200);
    QList<int> afterHiddenLoad;
    for (int r = 0; r < 2; ++r)
        afterHiddenLoad << ui().linkTable()->rowHeight(r);

    // The second load, into the visible form, supplies the reference heights, so no pixel values
    // depending on the font are written into the test.
    load(links);
    QList<int> afterShownLoad;
    for (int r = 0; r < 2; ++r)
        afterShownLoad << ui().linkTable()->rowHeight(r);
    QCOMPARE(afterHiddenLoad, afterShownLoad);
}

void TestForm::openForm_nothingOverlapsAtAllowedSizes_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("smallest") << QSize(800, 500);
    QTest::newRow("initial") << QSize(1040, 720);
}

void TestForm::openForm_nothingOverlapsAtAllowedSizes()
{
    QFETCH(QSize, windowSize);
    window->resize(windowSize);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    ui().trigger("act_toggle_form");
    QVERIFY(ui().form()->isVisible());
    QCoreApplication::sendPostedEvents(); // the relayout the shown form asks for
    // Opening the form must not push the window to a larger size, which would happen if the form's
    // minimum height did not fit in the smaller window.
    QCOMPARE(window->size(), windowSize);

    // Each widget as the window shows it: its rectangle cut to what its parents leave visible.
    auto shownRect = [this](QWidget* w) {
        // All rectangles are brought into the window's coordinates, as widgets with different
        // parents could not be compared otherwise. Cutting to each parent in turn leaves an empty
        // rectangle for a part scrolled out of view, and that one intersects nothing.
        QRect r(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p && p != window.get(); p = p->parentWidget())
            r &= QRect(p->mapTo(window.get(), QPoint(0, 0)), p->size());
        return r;
    };
    auto* issueTable = ui().widget<QAbstractItemView>("table");
    const QList<QWidget*> parts { ui().lineEdit("name_edit"), ui().textEdit("desc_edit"), ui().lineEdit("link_in"),
        ui().textEdit("note_in"), ui().widget<QToolButton>("btn_browse"), ui().button("bt_add_link"),
        ui().button("bt_del_link"), ui().linkTable(), ui().button("bt_new"), ui().button("bt_edit"),
        ui().button("bt_del2"), issueTable };
    // Starting j at i + 1 checks each pair once and no widget against itself; the 12 parts give 66
    // pairs. All overlaps are collected first so that a failure names them together.
    QStringList overlaps;
    for (int i = 0; i < parts.size(); ++i)
        for (int j = i + 1; j < parts.size(); ++j)
            if (shownRect(parts[i]).intersects(shownRect(parts[j])))
                overlaps << parts[i]->objectName() + QStringLiteral(" / ") + parts[j]->objectName();
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QStringLiteral(", "))));
    // The issue table keeps room for its header and a few rows.
    int headerHeight = 0;
    for (const QHeaderView* h : issueTable->findChildren<QHeaderView*>())
        if (h->orientation() == Qt::Horizontal)
            headerHeight = h->height();
    // Three rows of 24 pixels are 72, on top of the measured header height. The actual height is
    // printed when the check fails.
    QVERIFY2(issueTable->height() >= headerHeight + 3 * 24, qPrintable(QString::number(issueTable->height())));
}

void TestForm::clearForm_emptiesEverythingSilently()
{
    ui().lineEdit("name_edit")->setText(QStringLiteral("이름"));
    ui().textEdit("desc_edit")->setPlainText(QStringLiteral("설명"));
    ui().lineEdit("link_in")->setText(QStringLiteral("https://x.example"));
    ui().textEdit("note_in")->setPlainText(QStringLiteral("주석"));
    json::Array data;
    // Eight rows make the table taller than its minimum, so the height check after clearing shows
    // that it shrinks back to five rows.
    for (int i = 0; i < 8; ++i)
        data.push_back(linkRecord(QStringLiteral("L%1").arg(i), QString()));
    load(data);
    // Loading and typing above are not under test; only messages that clear_form() itself causes
    // may count.
    prompter->clear();

    test::formOf(*window).clear_form();

    QVERIFY(ui().lineEdit("name_edit")->text().isEmpty());
    QVERIFY(ui().textEdit("desc_edit")->toPlainText().isEmpty());
    QVERIFY(ui().lineEdit("link_in")->text().isEmpty());
    QVERIFY(ui().textEdit("note_in")->toPlainText().isEmpty());
    QCOMPARE(ui().linkTable()->rowCount(), 0);
    QCOMPARE(
        ui().linkTable()->height(), 5 * expectedLinkRowHeight() + ui().linkTable()->horizontalHeader()->height() + 6);
    QVERIFY(prompter->messages.isEmpty());
}

// The state, tags and due date are typing like the other fields: a change
// asks before it is thrown away, the recovery copy's draft holds it and brings
// it back, and emptying the form clears it.
void TestForm::marks_eachIsAChange_draftBringsThemBack_data()
{
    QTest::addColumn<QString>("mark");
    QTest::newRow("done") << "done_check";
    QTest::newRow("tags") << "tags_edit";
    QTest::newRow("due ticked") << "due_check";
    QTest::newRow("due date moved") << "due_edit";
}

void TestForm::marks_eachIsAChange_draftBringsThemBack()
{
    QFETCH(QString, mark);
    IssueForm& form = test::formOf(*window);
    auto* due = ui().widget<QDateEdit>("due_edit");
    // The date can be moved only when there is one, so this row starts from a loaded issue with a
    // due date. The others start from the empty form.
    if (mark == QLatin1String("due_edit"))
        form.loadIssue(json::parseJson(QByteArrayLiteral(R"({"name":"n","due":"2027-01-31"})")));
    // Loading an issue sets the state that changes are measured against, so even a filled form has
    // no changes yet.
    QVERIFY(!form.hasChanges());
    QCOMPARE(due->isEnabled(), mark == QLatin1String("due_edit")); // no date while unticked
    if (mark == QLatin1String("done_check"))
        ui().checkBox("done_check")->setChecked(true);
    else if (mark == QLatin1String("tags_edit"))
        ui().lineEdit("tags_edit")->setText(QStringLiteral("긴급, ui"));
    else if (mark == QLatin1String("due_check"))
        ui().checkBox("due_check")->setChecked(true);
    else
        due->setDate(QDate(2027, 2, 2));
    QVERIFY(form.hasChanges());
    // Taken before clear_form() as a value, so it outlives the emptied form and can be restored
    // into it.
    const json::Value draft = form.draft();

    form.clear_form();
    QVERIFY(!ui().checkBox("done_check")->isChecked() && ui().lineEdit("tags_edit")->text().isEmpty()
        && !ui().checkBox("due_check")->isChecked() && !due->isEnabled());
    // isHidden() asks whether the label itself was hidden. The window is not shown here, so
    // isVisible() would be false in either case.
    QVERIFY(ui().label("stamps_line")->isHidden());
    form.restore_draft(draft);
    // Compares whole drafts, so each field the draft holds has to survive the round trip, not just
    // the mark that was changed.
    QCOMPARE(form.draft(), draft);
    // The typed "긴급, ui" is stored as two tags without the space after the comma.
    if (mark == QLatin1String("tags_edit"))
        QCOMPARE(schema::tags(draft), (QStringList { QStringLiteral("긴급"), QStringLiteral("ui") }));
    if (mark == QLatin1String("due_edit"))
        QCOMPARE(schema::date(draft, schema::Field::Due), QDate(2027, 2, 2));
}

// The tags field is the user's text: a language switch changes its
// placeholder only.
void TestForm::languageSwitch_keepsTheTypedTags()
{
    // Set before the first set_language call, so that the texts checked below come from the files
    // in the source tree. The English and Korean strings here must match those files.
    i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR); // the delivered files
    QLineEdit* tags = ui().lineEdit("tags_edit");
    tags->setText(QStringLiteral("ui, 긴급"));
    test::viewOf(*window).set_language(QStringLiteral("en"));
    QCOMPARE(tags->text(), QStringLiteral("ui, 긴급"));
    QCOMPARE(tags->placeholderText(), QStringLiteral("separated by commas"));
    // Shows that the language really changed; without it, unchanged tags would prove nothing.
    QCOMPARE(ui().checkBox("done_check")->text(), QStringLiteral("Done"));
    test::viewOf(*window).set_language(QStringLiteral("ko"));
    QCOMPARE(tags->text(), QStringLiteral("ui, 긴급"));
    QCOMPARE(tags->placeholderText(), QStringLiteral("쉼표로 구분"));
}

void TestForm::cellEditor_holdsLinkAndNoteLimits_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("limit"); // 0: no editor opens
    QTest::newRow("check box cell") << 0 << 0;
    QTest::newRow("link cell") << 1 << 200;
    QTest::newRow("note cell") << 2 << 150;
}

void TestForm::cellEditor_holdsLinkAndNoteLimits()
{
    QFETCH(int, column);
    QFETCH(int, limit);

    load({ linkRecord(QStringLiteral("L"), QStringLiteral("N")) });
    QTableWidget* table = ui().linkTable();
    // The check box cell is not editable, and Qt reports the attempt with this warning.
    // ignoreMessage also demands it: the test fails if the warning does not come.
    if (limit == 0)
        QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
    // Sends the signal directly instead of a mouse double click, so the test needs neither a shown
    // window nor cell coordinates.
    emit table->cellDoubleClicked(0, column);

    // An open cell editor is a child of the table's viewport, and the only line edit there.
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    if (limit == 0) {
        QVERIFY(!editor);
        return;
    }
    QVERIFY(editor);
    // 40 over the limit: 240 emoji for the link cell, which refuses them whole, and 190 for the
    // note cell, which keeps the first 150.
    editor->setText(emoji(limit + 40));
    // A cut link is a broken one: the link cell keeps its text instead.
    QCOMPARE(editor->text(), column == 1 ? QStringLiteral("L") : emoji(limit));
    editor->setText(emoji(limit));
    editor->insert(QStringLiteral("x"));
    QCoreApplication::processEvents();
    QCOMPARE(editor->text(), emoji(limit));
    // Cell editors hold the same limits as the form's fields but stay silent. The event loop has
    // run once above, so a message put off to the next turn would have been recorded.
    QVERIFY(prompter->messages.isEmpty());
}

// A link from a file longer than the limit comes into its editor whole: it
// may be shortened, not lengthened, and leaving the editor keeps it.
void TestForm::cellEditor_keepsALongLinkWhole()
{
    // 250 characters against a limit of 200, so both the loaded text and the shortened one below
    // are still over it.
    const QString link = hangul(LIMIT_LINK + 50);
    load({ linkRecord(link, QStringLiteral("N")) });
    QTableWidget* table = ui().linkTable();
    emit table->cellDoubleClicked(0, 1);
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), link);
    editor->end(false);
    // The field is already over the limit, so nothing may be added. The refusal must leave the
    // text alone and not cut it down to 200.
    editor->insert(QStringLiteral("xy"));
    QCOMPARE(editor->text(), link);
    // Going from 250 to 249 is still above the limit but makes the link shorter, which is allowed.
    editor->backspace();
    QCOMPARE(editor->text(), hangul(LIMIT_LINK + 49));
    QCoreApplication::processEvents();
    QVERIFY(prompter->messages.isEmpty());
    // commitData is a protected slot of the item view, so it is called by name through the
    // meta-object system. invokeMethod returns false when no slot matches the name and arguments,
    // hence the QVERIFY.
    QVERIFY(QMetaObject::invokeMethod(table, "commitData", Q_ARG(QWidget*, editor)));
    QCOMPARE(table->item(0, 1)->text(), hangul(LIMIT_LINK + 49));
}

// Supplies main() with the application object and runs the slots. The moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file; without it the meta-object code would be
// missing at link time.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
