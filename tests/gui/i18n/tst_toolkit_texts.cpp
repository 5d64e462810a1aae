// The toolkit's own texts (standard buttons, "Show Details...", the file
// dialog and its overwrite question) follow the interface language.
#include "gui/i18n/i18n.h"
#include "gui/i18n/toolkit_texts.h"
#include "gui/shell/prompts.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tolvane;

namespace {

// Builds message boxes and file dialogs and compares their captions with the texts expected for a
// language. The helpers up front each produce one box or dialog and return its texts as plain
// strings; the data-driven slots of the test class supply language codes and expected values. The
// language is state shared by the whole process, so setup and teardown around each data row reset
// it, and a test must switch the language before it builds the widget it reads.
QStringList captions(const QVector<QAbstractButton*>& buttons)
{
    QStringList out;
    for (QAbstractButton* b : buttons)
        out << b->text();
    return out;
}

// The box the program shows for a question, as the real prompter builds it.
QStringList questionCaptions()
{
    // The question call is not handed this prompter, yet its message is read back from it, so the
    // prompter has to exist before the call.
    test::ScriptedPrompter prompter;
    prompt::question(nullptr, QStringLiteral("t"), QStringLiteral("q"));
    QVector<QAbstractButton*> made;
    // The captions are read while box is still in scope, because made holds bare pointers to its
    // buttons.
    const auto box = makeMessageBox(prompter.lastMessage().spec, &made);
    return captions(made);
}

QString detailsCaption()
{
    MessageSpec spec;
    spec.text = QStringLiteral("failure");
    spec.detailed = QStringLiteral("trace");
    // The empty caption leaves the wording to the box, so the test compares a text it did not
    // supply itself.
    spec.buttons = { PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
    QVector<QAbstractButton*> made;
    const auto box = makeMessageBox(spec, &made);
    // The details button is found by elimination: made lists the buttons the spec asked for, and
    // the detailed text adds one more to the box. Without such a button the result is empty and
    // the caller's comparison fails.
    for (QAbstractButton* b : box->buttons())
        if (!made.contains(b))
            return b->text();
    return QString();
}

// The save dialog's question about an existing file, answered No.
QString overwriteQuestion(const QString& folder)
{
    QFileDialog dialog(nullptr, QStringLiteral("Save"), folder);
    // The toolkit's own dialog is needed here: a native one would not take its texts from the Qt
    // catalogues, nor ask through a QMessageBox.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(QStringLiteral("plan.json"));
    QString asked;
    // Queued before accept(), which blocks in the question's own event loop; the timer fires
    // inside that loop. If no message box is up by then, asked stays empty.
    QTimer::singleShot(0, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = box->text();
            // Answering ends the nested loop so that accept() can return; No leaves the file
            // dialog unaccepted.
            box->button(QMessageBox::No)->click();
        }
    });
    // QFileDialog::accept() is protected, but the same virtual is public in QDialog, so the call
    // goes through the base and still reaches the override.
    static_cast<QDialog&>(dialog).accept(); // the file dialog's own accept, as its Save button does
    return asked;
}

// Positions in this list appear in the failure text of the pair test: "10 and 13" means Ignore and
// Discard.
const QVector<QMessageBox::StandardButton> kStandardButtons { QMessageBox::Ok, QMessageBox::Save, QMessageBox::SaveAll,
    QMessageBox::Open, QMessageBox::Yes, QMessageBox::YesToAll, QMessageBox::No, QMessageBox::NoToAll,
    QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore, QMessageBox::Close, QMessageBox::Cancel,
    QMessageBox::Discard, QMessageBox::Help, QMessageBox::Apply, QMessageBox::Reset, QMessageBox::RestoreDefaults };

} // namespace

// m_dir lives as long as the test object, so the file created once in initTestCase is there for
// every row that asks the overwrite question.
class TestToolkitTexts : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        const QString folder = i18n::toolkitCatalogueFolder();
        // A failure in initTestCase keeps QtTest from running the other tests, so a missing
        // catalogue gives one clear message instead of many caption mismatches.
        for (const char* file : { "qtbase_ko.qm", "qtbase_ja.qm" })
            QVERIFY2(QFile::exists(folder + QLatin1Char('/') + QLatin1String(file)),
                qPrintable(QStringLiteral(
                    "%1 is missing from %2 (Debian: qt6-translations-l10n, or qttranslations5-l10n for Qt 5)")
                               .arg(QLatin1String(file), folder)));
        // An empty file is enough, since the overwrite question depends only on the name being
        // taken.
        QFile existing(m_dir.filePath(QStringLiteral("plan.json")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
    }
    void init()
    {
        i18n::resetState();
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR);
    }
    void cleanup() { i18n::applyToolkitLanguage(QStringLiteral("en")); }

    void toolkitTexts_followTheInterfaceLanguage_data()
    {
        QTest::addColumn<QStringList>("switches"); // language switches after the window is made
        QTest::addColumn<QStringList>("yesNo");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("saveButton");
        QTest::addColumn<QString>("exists");
        const QStringList korean { QStringLiteral("예(&Y)"), QStringLiteral("아니요(&N)") };
        const QStringList japanese { QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)") };
        const QStringList english { QStringLiteral("&Yes"), QStringLiteral("&No") };
        const QString koDetails = QStringLiteral("자세한 정보 표시...");
        const QString jaDetails = QStringLiteral("詳細を表示...");
        const QString enDetails = QStringLiteral("Show Details...");
        const QString koExists = QStringLiteral("plan.json이(가) 이미 존재합니다.\n바꾸시겠습니까?");
        const QString jaExists = QStringLiteral("plan.json は既に存在します。\n置き換えますか?");
        const QString enExists = QStringLiteral("plan.json already exists.\nDo you want to replace it?");
        // No switch is made, so the Korean texts must already be in place once the window exists.
        QTest::newRow("at start: Korean")
            << QStringList() << korean << QStringLiteral("확인") << koDetails << QStringLiteral("저장(&S)") << koExists;
        // The OK caption is the same as in English; the other columns tell the two languages
        // apart.
        QTest::newRow("Japanese") << QStringList { QStringLiteral("jp") } << japanese << QStringLiteral("OK")
                                  << jaDetails << QStringLiteral("保存(&S)") << jaExists;
        QTest::newRow("English after Japanese")
            << QStringList { QStringLiteral("jp"), QStringLiteral("en") } << english << QStringLiteral("OK")
            << enDetails << QStringLiteral("&Save") << enExists;
        // "custom" has no toolkit catalogue, so English is expected; coming from Korean shows that
        // the earlier catalogue no longer applies.
        QTest::newRow("custom after Korean")
            << QStringList { QStringLiteral("ko"), QStringLiteral("custom") } << english << QStringLiteral("OK")
            << enDetails << QStringLiteral("&Save") << enExists;
        // Leaving Korean and returning checks that a catalogue can be applied again after it was
        // dropped.
        QTest::newRow("Korean again after English")
            << QStringList { QStringLiteral("en"), QStringLiteral("ko") } << korean << QStringLiteral("확인")
            << koDetails << QStringLiteral("저장(&S)") << koExists;
    }
    void toolkitTexts_followTheInterfaceLanguage()
    {
        QFETCH(QStringList, switches);
        QFETCH(QStringList, yesNo);
        QFETCH(QString, ok);
        QFETCH(QString, details);
        QFETCH(QString, saveButton);
        QFETCH(QString, exists);
        test::ScriptedPrompter prompter;
        MainWindow w;
        // Switches run in list order through the window's own actions, for example "jp" triggers
        // "lang_jp".
        for (const QString& code : switches)
            test::trigger(w, QString(QStringLiteral("lang_") + code));

        QCOMPARE(questionCaptions(), yesNo);
        MessageSpec plain;
        plain.buttons = { PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
        QVector<QAbstractButton*> made;
        const auto box = makeMessageBox(plain, &made);
        QCOMPARE(captions(made), QStringList { ok });
        QCOMPARE(detailsCaption(), details);

        // Created after the switches, so its captions are made in the final language.
        QFileDialog dialog(&w, QStringLiteral("Save"), m_dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Save));
        QCOMPARE(buttons->button(QDialogButtonBox::Save)->text(), saveButton);
        QCOMPARE(overwriteQuestion(m_dir.path()), exists);
    }

    void catalogues_areQtbaseItself_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("catalogue");
        QTest::newRow("ko") << QStringLiteral("ko") << QStringLiteral("qtbase_ko");
        // The program's code "jp" differs from the "ja" in the Qt catalogue's name, so the code
        // cannot simply be appended to "qtbase_".
        QTest::newRow("jp") << QStringLiteral("jp") << QStringLiteral("qtbase_ja");
        QTest::newRow("en") << QStringLiteral("en") << QString();
        QTest::newRow("custom") << QStringLiteral("custom") << QString();
        QTest::newRow("unknown") << QStringLiteral("xx") << QString();
    }
    void catalogues_areQtbaseItself()
    {
        QFETCH(QString, code);
        QFETCH(QString, catalogue);
        QCOMPARE(i18n::toolkitCatalogue(code), catalogue);
        // Having no catalogue counts as success: "xx" maps to an empty name and applying it must
        // still return true.
        QVERIFY(i18n::applyToolkitLanguage(code));
    }

    // Korean gives Discard and Ignore the same caption: one of them gets the
    // program's own, in every language and for every pair of buttons.
    void twoButtonsOfOneBox_neverReadAlike_data()
    {
        QTest::addColumn<QString>("code");
        for (const char* code : { "ko", "jp", "en" })
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void twoButtonsOfOneBox_neverReadAlike()
    {
        QFETCH(QString, code);
        // No window is there to switch the language, so the program's current language and the
        // toolkit's are both set by hand.
        i18n::CURRENT_LANG = code;
        QVERIFY(i18n::applyToolkitLanguage(code));
        // Clashes are gathered and checked after the loops, so one run reports them all.
        QStringList alike;
        for (int i = 0; i < kStandardButtons.size(); ++i)
            for (int j = i + 1; j < kStandardButtons.size(); ++j) {
                MessageSpec spec;
                spec.buttons = { PromptButton { QString(), QMessageBox::InvalidRole, kStandardButtons[i] },
                    PromptButton { QString(), QMessageBox::InvalidRole, kStandardButtons[j] } };
                QVector<QAbstractButton*> made;
                const auto box = makeMessageBox(spec, &made);
                if (made[0]->text() == made[1]->text())
                    alike << QStringLiteral("%1 and %2: \"%3\"").arg(i).arg(j).arg(made[0]->text());
            }
        QVERIFY2(alike.isEmpty(), qPrintable(alike.join(QStringLiteral(", "))));
        // The loops only prove that captions differ; this pins the Korean wording of the pair that
        // would clash. The expected list relies on made keeping the order of spec.buttons.
        if (code == QLatin1String("ko")) {
            MessageSpec spec;
            spec.buttons = { PromptButton { QString(), QMessageBox::InvalidRole, QMessageBox::Discard },
                PromptButton { QString(), QMessageBox::InvalidRole, QMessageBox::Ignore } };
            QVector<QAbstractButton*> made;
            const auto box = makeMessageBox(spec, &made);
            QCOMPARE(captions(made), (QStringList { QStringLiteral("버리기"), QStringLiteral("무시") }));
        }
    }
};

QTEST_MAIN(TestToolkitTexts)
#include "tst_toolkit_texts.moc"
