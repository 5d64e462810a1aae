// The real message boxes behind the prompt seam: every box closes with Escape
// and with its window's close button (what Alt+F4 and the title bar send),
// and shows file texts as text, not markup.
#include "gui/shell/prompts.h"

#include "core/files/file_errors.h"
#include "support/scripted_prompter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tolvane;

// Puts MessageSpec into QVariant, which QTest's addColumn and QFETCH use to carry it. The macro
// must stand at global scope, hence the full name despite the using line, and before the first
// such use.
Q_DECLARE_METATYPE(tolvane::MessageSpec)

namespace {

enum class CloseBy { Escape, CloseButton };

// Shows the message in a real box and closes it as a user would; the answer the
// seam returned, or -2 when the box had to be closed by force.
int closeRealBox(const MessageSpec& spec, CloseBy how, QMessageBox** seen = nullptr)
{
    bool forced = false;
    // message() blocks in the box's own event loop, so the closing has to be queued before the
    // call. The zero timer fires once that loop runs and the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (seen)
            *seen = box;
        // Two separate paths in Qt: Escape arrives as a key event, the close button as a close
        // event, and a box could honour one and ignore the other.
        if (how == CloseBy::Escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        // A box that ignored the close would keep message() from returning and hang the run. After
        // 200 ms it is ended with done(0), and the flag turns the result into -2, which stays
        // apart from -1, an expected answer in the rows below.
        QTimer::singleShot(200, [&forced] {
            if (auto* still = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                forced = true;
                still->done(0);
            }
        });
    });
    const int answer = prompts().message(spec);
    // The inner timer holds a reference to the local flag, so it must fire before this function
    // returns: 250 ms outlasts its 200 ms. Returning earlier would also let it close the box of
    // the next row.
    QTest::qWait(250); // lets the check above run while this box is gone
    return forced ? -2 : answer;
}

MessageSpec openErrorLike()
{
    // The shape of Open's error box: a copy button, OK and a detail text.
    MessageSpec spec;
    spec.icon = QMessageBox::Critical;
    spec.title = QStringLiteral("Open 실패");
    spec.text = QStringLiteral("파일을 열 수 없습니다");
    spec.informative = QStringLiteral("이유: ...");
    spec.detailed = QStringLiteral("trace");
    // Answers are positions in this list: 0 is the copy button, 1 is OK. Closing this box must
    // therefore give 1, not the first button.
    spec.buttons = { PromptButton { QStringLiteral("복사"), QMessageBox::ActionRole },
        PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
    spec.defaultButton = 1;
    return spec;
}

// With a detail text QMessageBox adds its own details button, so the box shows more buttons than
// the spec lists. The answer must still be 0, the position of OK in the spec.
MessageSpec okOnly(bool withDetail)
{
    MessageSpec spec;
    spec.icon = QMessageBox::Warning;
    spec.title = QStringLiteral("Export 실패");
    spec.text = QStringLiteral("쓸 수 없습니다");
    if (withDetail)
        spec.detailed = QStringLiteral("detail");
    spec.buttons = { PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
    return spec;
}

MessageSpec question()
{
    MessageSpec spec;
    spec.icon = QMessageBox::Question;
    spec.text = QStringLiteral("삭제할까요?");
    // No is the one button that declines and sits at position 1, so closing the box answers 1 and
    // not Yes at 0.
    spec.buttons = { PromptButton { QString(), QMessageBox::YesRole, QMessageBox::Yes },
        PromptButton { QString(), QMessageBox::NoRole, QMessageBox::No } };
    return spec;
}

} // namespace

class TestPrompts : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so a prompter set by one row does not carry over
    // into the next.
    void init() { setPrompter(nullptr); }

    void escapeAndClose_actAsOk_orDecline_data()
    {
        QTest::addColumn<MessageSpec>("spec");
        // The enum travels as an int because it has no metatype of its own; the test casts it
        // back.
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("expected");
        // Five boxes, each closed in two ways, give ten rows. The expected value is a position in
        // the spec's buttons, or -1 when none of them is the answer.
        const struct {
            const char* name;
            MessageSpec spec;
            int expected;
        } boxes[] = {
            { "open error (copy, OK, detail)", openErrorLike(), 1 },
            { "OK with detail", okOnly(true), 0 },
            { "OK", okOnly(false), 0 },
            { "without buttons", MessageSpec {}, -1 },
            { "question: No", question(), 1 },
        };
        for (const auto& b : boxes) {
            QTest::newRow(qPrintable(QStringLiteral("%1, Escape").arg(QLatin1String(b.name))))
                << b.spec << int(CloseBy::Escape) << b.expected;
            QTest::newRow(qPrintable(QStringLiteral("%1, close button").arg(QLatin1String(b.name))))
                << b.spec << int(CloseBy::CloseButton) << b.expected;
        }
    }
    void escapeAndClose_actAsOk_orDecline()
    {
        QFETCH(MessageSpec, spec);
        QFETCH(int, how);
        QFETCH(int, expected);
        // The real box and the rule behind it are held to the same number, so escapeButtonOf
        // cannot drift from what users get. A box that had to be forced gives -2 and fails here.
        QCOMPARE(closeRealBox(spec, CloseBy(how)), expected);
        QCOMPARE(escapeButtonOf(spec), expected);
    }

    // Escape never picks a button that acts: a box with a destructive or a
    // yes button and nothing that declines leaves it to the toolkit (which
    // picks none), unless the box names its own.
    void escape_neverPicksAnActingButton_data()
    {
        // Only the rule is asked here and no box is shown, as a box for which the toolkit picks no
        // escape button would not close on Escape.
        QTest::addColumn<MessageSpec>("spec");
        QTest::addColumn<int>("expected");
        MessageSpec saveOrDiscard;
        saveOrDiscard.buttons = { PromptButton { QStringLiteral("저장"), QMessageBox::AcceptRole },
            PromptButton { QStringLiteral("버리기"), QMessageBox::DestructiveRole } };
        QTest::newRow("save or discard") << saveOrDiscard << -1;
        // Same buttons as the row above; only the named position differs. The answer moves from -1
        // to 0, so a box's own choice wins even when that button acts.
        MessageSpec named = saveOrDiscard;
        named.escapeButton = 0;
        QTest::newRow("named by the box") << named << 0;
        MessageSpec yesOnly;
        yesOnly.buttons = { PromptButton { QString(), QMessageBox::YesRole, QMessageBox::Yes },
            PromptButton { QStringLiteral("복사"), QMessageBox::ActionRole } };
        QTest::newRow("yes and copy") << yesOnly << -1;
        // One declining button is chosen, as in question(), but No and Cancel together leave no
        // single candidate, so the result is -1.
        MessageSpec twoDeclining;
        twoDeclining.buttons = { PromptButton { QString(), QMessageBox::NoRole, QMessageBox::No },
            PromptButton { QString(), QMessageBox::RejectRole, QMessageBox::Cancel } };
        QTest::newRow("two that decline") << twoDeclining << -1;
    }
    void escape_neverPicksAnActingButton()
    {
        QFETCH(MessageSpec, spec);
        QFETCH(int, expected);
        QCOMPARE(escapeButtonOf(spec), expected);
    }

    void boxTexts_areShownAsText()
    {
        MessageSpec spec = openErrorLike();
        // Read as markup, this tag would make the label load a file that never ends.
        spec.text = QStringLiteral("<img src=\"/dev/zero\">");
        spec.informative = QStringLiteral("<b>경로</b>");
        QString text;
        QString informative;
        // Both start as AutoText, so the comparisons with PlainText fail if the labels were never
        // read.
        Qt::TextFormat textFormat = Qt::AutoText;
        Qt::TextFormat informativeFormat = Qt::AutoText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // These are the object names Qt gives the labels inside its message box.
            auto* main = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            QVERIFY(main && info);
            text = main->text();
            informative = info->text();
            textFormat = main->textFormat();
            informativeFormat = info->textFormat();
            // Ends the box's event loop; message() below returns only after that.
            box->done(0);
        });
        prompts().message(spec);
        QCOMPARE(text, spec.text);
        QCOMPARE(informative, spec.informative);
        // A label returns its source string even when it renders it as markup, so equal texts
        // alone prove nothing; the format decides.
        QCOMPARE(textFormat, Qt::PlainText);
        QCOMPARE(informativeFormat, Qt::PlainText);
    }

    // A command's failure is one critical box whatever the command: its
    // message alone, or its type, message and trace; a box worded by the
    // command is made critical too.
    void commandFailure_isOneCriticalBox_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("message") << 0;
        QTest::newRow("details") << 1;
        QTest::newRow("worded by the command") << 2;
    }
    void commandFailure_isOneCriticalBox()
    {
        QFETCH(int, form);
        test::ScriptedPrompter p;
        // The exception is really thrown so that current_exception() can capture it with its type;
        // the pointer keeps it alive after the handler ends.
        std::exception_ptr failure;
        try {
            throw WriteError(QStringLiteral("디스크가 가득 찼습니다"));
        } catch (...) {
            failure = std::current_exception();
        }
        if (form == 2) {
            MessageSpec spec;
            // Set to Warning on purpose: the check for Critical below then shows that failed()
            // replaces the icon.
            spec.icon = QMessageBox::Warning;
            spec.title = QStringLiteral("Open 실패");
            spec.text = QStringLiteral("파일을 열 수 없습니다");
            spec.buttons = { PromptButton { QStringLiteral("복사"), QMessageBox::ActionRole },
                PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
            // The scripted answer picks the copy button, so failed() must hand back its position,
            // 0.
            p.answerCaption(QStringLiteral("복사"));
            QCOMPARE(prompt::failed(spec), 0);
        } else {
            prompt::failed(nullptr, QStringLiteral("Save 실패"), failure,
                form == 0 ? prompt::FailureText::Message : prompt::FailureText::Details);
        }
        QCOMPARE(p.messages.size(), 1);
        const MessageSpec& box = p.lastMessage().spec;
        QCOMPARE(box.icon, QMessageBox::Critical);
        // Exact equality: the short form carries neither the type name nor a trace.
        if (form == 0)
            QCOMPARE(box.text, QStringLiteral("디스크가 가득 찼습니다"));
        if (form == 1) {
            QVERIFY2(box.text.startsWith(QStringLiteral("tolvane::WriteError: 디스크가 가득 찼습니다\n\n")),
                qPrintable(box.text));
            // The prefix check would also pass with an empty trace; the greater length shows that
            // something follows the blank line.
            QVERIFY(box.text.size() > QStringLiteral("tolvane::WriteError: 디스크가 가득 찼습니다\n\n").size());
        }
    }
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
