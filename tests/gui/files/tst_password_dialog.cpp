// The password prompt: OK only while the trimmed text is not empty, Return
// doing nothing until then, the show-password box, the optional hint row, and
// captions that follow the language and leave the registry with the dialog.
#include "gui/i18n/i18n.h"
#include "gui/shell/password_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace tolvane;

namespace {

// Drives the password dialog on its own, without a main window, through child widgets that the
// helpers below look up by object name or type; a renamed child makes such a lookup return null.
// Each test builds its own dialog on the stack, puts text in with setText() and reads back the OK
// button, the mismatch label and password(), while signal spies count accepts and rejects. Tests
// that send keys show the dialog first and wait until it is exposed. The language and the caption
// registry are global state, so cleanup() resets them between tests.
QLineEdit* edit(QDialog& d)
{
    return d.findChild<QLineEdit*>(QStringLiteral("password_edit"));
}
QLineEdit* confirmEdit(QDialog& d)
{
    return d.findChild<QLineEdit*>(QStringLiteral("password_confirm"));
}
QLabel* mismatch(QDialog& d)
{
    return d.findChild<QLabel*>(QStringLiteral("password_mismatch"));
}
QCheckBox* showBox(QDialog& d)
{
    return d.findChild<QCheckBox*>(QStringLiteral("show_password"));
}
// Looks OK up by its role in the button box, so the lookup does not depend on a caption that may
// be translated. The box has to exist, as its pointer is used without a check.
QPushButton* okButton(QDialog& d)
{
    return d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}
QFormLayout* form(QDialog& d)
{
    return d.findChild<QFormLayout*>();
}

// The caller supplies the title and the hint as finished text. They add no entry to the caption
// registry, which the counts in the caption test rely on.
const QString kTitle = QString::fromUtf16(u"암호 입력");
const QString kHint = QString::fromUtf16(u"암호화된 문서입니다. 열기 암호를 입력하세요.");

} // namespace

class TestPasswordDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also when a failed check has
    // returned early, so the English map set by the caption test cannot reach the next test.
    void cleanup() { i18n::resetState(); }

    void builds_titleWidthFieldAndButtons();
    void hintRow_onlyWhenHintNotEmpty();
    void okEnabled_onlyWhileTrimmedTextNotEmpty_data();
    void okEnabled_onlyWhileTrimmedTextNotEmpty();
    void returnKey_ignoredWhileOkDisabled_acceptsOnceWhenEnabled();
    void acceptSlot_refusesWhileOkDisabled();
    void escape_rejects();
    void showPassword_togglesEcho_data();
    void showPassword_togglesEcho();
    void captions_followLanguage_andLeaveRegistryWithDialog_data();
    void captions_followLanguage_andLeaveRegistryWithDialog();
    void confirm_secondMaskedFieldOnlyWhenAsked();
    void confirm_okOnlyWhileBothAgree_data();
    void confirm_okOnlyWhileBothAgree();
    void confirm_returnIgnoredUntilBothAgree();
};

void TestPasswordDialog::builds_titleWidthFieldAndButtons()
{
    PasswordDialog d(nullptr, kTitle, kHint);
    QCOMPARE(d.windowTitle(), kTitle);
    // Equal minimum and maximum pin the width at 360. The check after show() makes sure that
    // laying out the wrapped hint leaves it there.
    QCOMPARE(d.minimumWidth(), 360);
    QCOMPARE(d.maximumWidth(), 360);
    QVERIFY(edit(d));
    QCOMPARE(edit(d)->echoMode(), QLineEdit::Password);
    QVERIFY(edit(d)->text().isEmpty());
    QVERIFY(showBox(d) && !showBox(d)->isChecked());
    const auto* box = d.findChild<QDialogButtonBox*>();
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QVERIFY(!okButton(d)->isEnabled());
    d.show();
    QCOMPARE(d.width(), 360);
}

void TestPasswordDialog::hintRow_onlyWhenHintNotEmpty()
{
    PasswordDialog with(nullptr, kTitle, kHint);
    // The hint takes a row of its own at index 0 across both columns, hence three rows with it and
    // two without. An empty hint adds no row at all, not a row with an empty label.
    QCOMPARE(form(with)->rowCount(), 3);
    auto* hint = qobject_cast<QLabel*>(form(with)->itemAt(0, QFormLayout::SpanningRole)->widget());
    QVERIFY(hint);
    QCOMPARE(hint->text(), kHint);
    QVERIFY(hint->wordWrap());

    PasswordDialog without(nullptr, kTitle, QString());
    QCOMPARE(form(without)->rowCount(), 2);
    // labelForField() returns a plain QWidget, so the caption is read as a property and needs no
    // cast to QLabel.
    QCOMPARE(form(without)->labelForField(edit(without))->property("text").toString(), QString::fromUtf16(u"암호"));
    QVERIFY(!without.findChild<QLabel*>(QStringLiteral("password_hint")));
}

void TestPasswordDialog::okEnabled_onlyWhileTrimmedTextNotEmpty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("one blank") << QStringLiteral(" ") << false;
    // U+3000 is the wide blank of East Asian text. QString::trimmed() takes it and the tab for
    // white space, so these four characters trim to nothing.
    QTest::newRow("blanks, tab, ideographic space") << QString::fromUtf16(u" \t\u3000 ") << false;
    QTest::newRow("letter") << QStringLiteral("a") << true;
    QTest::newRow("letter within blanks") << QStringLiteral("  a ") << true;
    QTest::newRow("Hangul") << QString::fromUtf16(u"비밀") << true;
}

void TestPasswordDialog::okEnabled_onlyWhileTrimmedTextNotEmpty()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    PasswordDialog d(nullptr, kTitle, kHint);
    // A new line edit is empty already, and setText() with an unchanged text emits no textChanged,
    // so the "empty" row would otherwise look at nothing but the initial state.
    edit(d)->setText(QStringLiteral("x")); // from enabled, so that disabling is seen too
    edit(d)->setText(text);
    QCOMPARE(okButton(d)->isEnabled(), enabled);
    QCOMPARE(d.password(), text); // untrimmed
}

void TestPasswordDialog::returnKey_ignoredWhileOkDisabled_acceptsOnceWhenEnabled()
{
    PasswordDialog d(nullptr, kTitle, kHint);
    QSignalSpy accepted(&d, &QDialog::accepted);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    edit(d)->setFocus();
    edit(d)->setText(QStringLiteral("   "));
    // Three blanks trim to nothing, so OK is disabled. No accept and a dialog still on screen
    // together show that Return neither accepted nor closed it.
    QTest::keyClick(edit(d), Qt::Key_Return);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(d.isVisible());

    edit(d)->setText(QStringLiteral(" pw "));
    QTest::keyClick(edit(d), Qt::Key_Return);
    // Exactly one: if Return reached the accept both through the line edit and through the default
    // button, the spy would count two.
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.password(), QStringLiteral(" pw "));
}

void TestPasswordDialog::acceptSlot_refusesWhileOkDisabled()
{
    PasswordDialog d(nullptr, kTitle, kHint);
    QSignalSpy accepted(&d, &QDialog::accepted);
    // Calls the slot by name and so passes by the disabled button; the slot has to check the text
    // itself. A true result says merely that the slot was found and called, so the spy decides
    // whether it accepted.
    QVERIFY(QMetaObject::invokeMethod(&d, "_on_accept"));
    QCOMPARE(accepted.count(), 0);
    edit(d)->setText(QStringLiteral("pw"));
    okButton(d)->click();
    QCOMPARE(accepted.count(), 1);
}

void TestPasswordDialog::escape_rejects()
{
    PasswordDialog d(nullptr, kTitle, kHint);
    QSignalSpy rejected(&d, &QDialog::rejected);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    edit(d)->setText(QStringLiteral("pw"));
    QTest::keyClick(edit(d), Qt::Key_Escape);
    // The spy is the real proof here, as result() is Rejected (0) on a dialog that has not been
    // closed yet, too.
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

// Rows: the single field of Open, the two fields of a password to encrypt with.
void TestPasswordDialog::showPassword_togglesEcho_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("once") << false;
    QTest::newRow("twice") << true;
}

void TestPasswordDialog::showPassword_togglesEcho()
{
    QFETCH(bool, confirm);
    PasswordDialog d(nullptr, kTitle, kHint, confirm);
    // Checked before the loop uses the pointers: the second field exists exactly when the fourth
    // constructor argument is true.
    QCOMPARE(bool(confirmEdit(d)), confirm);
    QList<QLineEdit*> fields { edit(d) };
    if (confirm)
        fields << confirmEdit(d);
    // One box governs both fields. The way back to masked is checked as well, so a toggle that
    // works in one direction does not pass.
    showBox(d)->setChecked(true);
    for (QLineEdit* f : fields)
        QCOMPARE(f->echoMode(), QLineEdit::Normal);
    showBox(d)->setChecked(false);
    for (QLineEdit* f : fields)
        QCOMPARE(f->echoMode(), QLineEdit::Password);
}

void TestPasswordDialog::captions_followLanguage_andLeaveRegistryWithDialog_data()
{
    // The same two rows, one field and two, serve here, as the number of registered captions
    // depends on the same flag.
    showPassword_togglesEcho_data();
}

void TestPasswordDialog::captions_followLanguage_andLeaveRegistryWithDialog()
{
    QFETCH(bool, confirm);
    // The map and the language have to be in place before the dialog is built, because the
    // captions are compared right after construction with no language switch in between.
    i18n::LANG_MAPS.insert(QStringLiteral("en"),
        { { QString::fromUtf16(u"암호"), QStringLiteral("Password") },
            { QString::fromUtf16(u"암호 보이기"), QStringLiteral("Show password") },
            { QString::fromUtf16(u"암호 확인"), QStringLiteral("Confirm password") },
            { QString::fromUtf16(u"두 암호가 서로 다릅니다."), QStringLiteral("The passwords differ.") } });
    i18n::CURRENT_LANG = QStringLiteral("en");
    // Counted before the dialog exists, so the checks below measure what this dialog adds and do
    // not depend on entries that were there already.
    const int before = i18n::ORIGINAL_TEXTS.entries().size();
    {
        PasswordDialog d(nullptr, kTitle, kHint, confirm);
        QCOMPARE(showBox(d)->text(), QStringLiteral("Show password"));
        QCOMPARE(form(d)->labelForField(edit(d))->property("text").toString(), QStringLiteral("Password"));
        const QVector<i18n::RegistryEntry> entries = i18n::ORIGINAL_TEXTS.entries();
        // Two entries for the field label and the show box; the second field adds its label and
        // the mismatch text, which makes four. The entries hold the Korean source text, not the
        // translation shown.
        QCOMPARE(entries.size(), before + (confirm ? 4 : 2));
        QStringList korean;
        for (const i18n::RegistryEntry& e : entries)
            korean << e.korean;
        QVERIFY(korean.contains(QString::fromUtf16(u"암호")));
        QVERIFY(korean.contains(QString::fromUtf16(u"암호 보이기")));
        if (confirm) {
            QVERIFY(confirmEdit(d) && mismatch(d));
            QCOMPARE(form(d)->labelForField(confirmEdit(d))->property("text").toString(),
                QStringLiteral("Confirm password"));
            // The warning is translated from the start, although it stays hidden until the fields
            // differ.
            QCOMPARE(mismatch(d)->text(), QStringLiteral("The passwords differ."));
        }
    }
    // The dialog is gone at the end of the inner block. Both the listed entries and the registry's
    // own size have to be back at the old count.
    QCOMPARE(i18n::ORIGINAL_TEXTS.entries().size(), before);
    QCOMPARE(i18n::ORIGINAL_TEXTS.size(), before);
}

void TestPasswordDialog::confirm_secondMaskedFieldOnlyWhenAsked()
{
    PasswordDialog single(nullptr, kTitle, kHint);
    QVERIFY(!confirmEdit(single));
    QVERIFY(!mismatch(single));

    PasswordDialog twice(nullptr, kTitle, kHint, true);
    QVERIFY(confirmEdit(twice));
    QCOMPARE(confirmEdit(twice)->echoMode(), QLineEdit::Password);
    QVERIFY(confirmEdit(twice)->text().isEmpty());
    QCOMPARE(
        form(twice)->labelForField(confirmEdit(twice))->property("text").toString(), QString::fromUtf16(u"암호 확인"));
    QVERIFY(!okButton(twice)->isEnabled());
    // isVisible() is false for a child of a dialog that was not shown, whatever its own state.
    // isHidden() tells whether the label itself is hidden.
    QVERIFY(mismatch(twice)->isHidden());
}

void TestPasswordDialog::confirm_okOnlyWhileBothAgree_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("mismatchShown");
    // Nothing typed in the second field yet: OK stays disabled, but there is no warning.
    QTest::newRow("second empty") << QStringLiteral("pw") << QString() << false << false;
    QTest::newRow("typo") << QStringLiteral("secret") << QStringLiteral("secrte") << false << true;
    // A second field that is merely not finished is treated as a mismatch, so the warning shows
    // while the user is still typing.
    QTest::newRow("prefix only") << QStringLiteral("secret") << QStringLiteral("secre") << false << true;
    QTest::newRow("case differs") << QStringLiteral("pw") << QStringLiteral("PW") << false << true;
    QTest::newRow("equal") << QStringLiteral("secret") << QStringLiteral("secret") << true << false;
    // Both sides trim to "pw" and agree, yet password() still returns the first field as typed, "
    // pw".
    QTest::newRow("equal once trimmed") << QStringLiteral(" pw") << QStringLiteral("pw  ") << true << false;
    // Equal once trimmed, but equal to nothing: no warning and no OK.
    QTest::newRow("both blank") << QStringLiteral("  ") << QStringLiteral("  ") << false << false;
    QTest::newRow("only second typed") << QString() << QStringLiteral("pw") << false << true;
}

void TestPasswordDialog::confirm_okOnlyWhileBothAgree()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, enabled);
    QFETCH(bool, mismatchShown);
    PasswordDialog d(nullptr, kTitle, kHint, true);
    QVERIFY(confirmEdit(d) && mismatch(d));
    edit(d)->setText(QStringLiteral("x"));
    confirmEdit(d)->setText(QStringLiteral("x")); // from enabled, so that disabling is seen too
    QVERIFY(okButton(d)->isEnabled());
    edit(d)->setText(first);
    confirmEdit(d)->setText(second);
    QCOMPARE(okButton(d)->isEnabled(), enabled);
    QCOMPARE(!mismatch(d)->isHidden(), mismatchShown);
    QCOMPARE(d.password(), first); // untrimmed

    // The order of typing plays no part.
    PasswordDialog reversed(nullptr, kTitle, kHint, true);
    confirmEdit(reversed)->setText(second);
    edit(reversed)->setText(first);
    QCOMPARE(okButton(reversed)->isEnabled(), enabled);
}

void TestPasswordDialog::confirm_returnIgnoredUntilBothAgree()
{
    PasswordDialog d(nullptr, kTitle, kHint, true);
    QVERIFY(confirmEdit(d) && mismatch(d));
    QSignalSpy accepted(&d, &QDialog::accepted);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    edit(d)->setText(QStringLiteral("secret"));
    confirmEdit(d)->setFocus();
    confirmEdit(d)->setText(QStringLiteral("secrte"));
    // Tries both ways in, the key and the slot called directly. The one count of zero after them
    // covers the two.
    QTest::keyClick(confirmEdit(d), Qt::Key_Return);
    QVERIFY(QMetaObject::invokeMethod(&d, "_on_accept"));
    QCOMPARE(accepted.count(), 0);
    QVERIFY(d.isVisible());
    // The dialog is on screen in this test, so isVisible() is meaningful and shows what the user
    // would see.
    QVERIFY(mismatch(d)->isVisible());

    confirmEdit(d)->setText(QStringLiteral("secret"));
    QVERIFY(!mismatch(d)->isVisible());
    QTest::keyClick(confirmEdit(d), Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(d.password(), QStringLiteral("secret"));
}

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included at the end,
// after the class is defined.
QTEST_MAIN(TestPasswordDialog)
#include "tst_password_dialog.moc"
