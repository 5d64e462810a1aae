/*
 * Builds the password prompt and keeps its OK button in step with what is typed. Every edit of a
 * field leads to _validate, which alone decides whether OK is enabled and whether the mismatch
 * line shows; _on_accept relies on that button state instead of checking the text again. The
 * confirm field and the mismatch line are created together or not at all, so the other methods
 * test the pointers before use. The caller runs the dialog and reads password() after it was
 * accepted, while the dialog still exists.
 */
#include "gui/shell/password_dialog.h"

#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane {

namespace {
QLineEdit* maskedField(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}
} // namespace

PasswordDialog::PasswordDialog(QWidget* parent, const QString& title, const QString& hint, bool confirm)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(360);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    if (!hint.isEmpty()) {
        auto* hintLabel = new QLabel(this);
        hintLabel->setTextFormat(Qt::PlainText); // a language file's text, shown as text
        hintLabel->setText(hint);
        hintLabel->setObjectName(QStringLiteral("password_hint"));
        hintLabel->setWordWrap(true);
        form->addRow(hintLabel);
    }

    auto* passwordLabel = new QLabel(this);
    i18n_register(passwordLabel, QString::fromUtf8(u8"암호"));
    // Fields are created in the order in which Tab should visit them: password, confirmation, then
    // the check box.
    m_edit = maskedField(this, QStringLiteral("password_edit"));
    passwordLabel->setBuddy(m_edit); // the field's name for a screen reader
    form->addRow(passwordLabel, m_edit);

    if (confirm) {
        auto* confirmLabel = new QLabel(this);
        i18n_register(confirmLabel, QString::fromUtf8(u8"암호 확인"));
        m_confirm = maskedField(this, QStringLiteral("password_confirm"));
        confirmLabel->setBuddy(m_confirm);
        form->addRow(confirmLabel, m_confirm);
        m_mismatch = new QLabel(this);
        m_mismatch->setObjectName(QStringLiteral("password_mismatch"));
        m_mismatch->setWordWrap(true);
        a11y::markAlert(m_mismatch); // announced when it appears
        i18n_register(m_mismatch, QString::fromUtf8(u8"두 암호가 서로 다릅니다."));
        i18nComposeName(m_mismatch, [label = m_mismatch] { return label->text(); });
        m_mismatch->setVisible(false);
        form->addRow(m_mismatch);
    }

    m_show = new QCheckBox(this);
    m_show->setObjectName(QStringLiteral("show_password"));
    i18n_register(m_show, QString::fromUtf8(u8"암호 보이기"));
    // The empty label fills the label column, so the box lines up under the fields.
    form->addRow(new QLabel(this), m_show);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = m_buttons->button(QDialogButtonBox::Ok);
    // Return reaches _on_accept through the default button; a disabled default
    // button makes Return do nothing.
    m_ok->setDefault(true);
    layout->addWidget(m_buttons);

    connect(m_show, &QCheckBox::toggled, this, guarded([this](bool on) { _toggle_echo(on); }));
    // textChanged passes the new text, which this lambda does not take; guarded() drops it, and
    // _validate reads both fields itself.
    connect(m_edit, &QLineEdit::textChanged, this, guarded([this] { _validate(); }));
    if (m_confirm)
        connect(m_confirm, &QLineEdit::textChanged, this, guarded([this] { _validate(); }));
    // Connected to _on_accept and not to accept(), so that the check of the OK button stands
    // between the signal and closing.
    connect(m_buttons, &QDialogButtonBox::accepted, this, guarded([this] { _on_accept(); }));
    connect(m_buttons, &QDialogButtonBox::rejected, this, guarded([this] { reject(); }));

    // Sets the starting state: the fields are empty, so OK begins disabled.
    _validate();
}

void PasswordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    a11y::SecretTyping::refresh();
}

QString PasswordDialog::password() const
{
    // Validation trims only its own copies. A password typed with a blank at each end enables OK
    // and comes back with both blanks, so trimming is up to the caller.
    return m_edit->text();
}

void PasswordDialog::_toggle_echo(bool shown)
{
    m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    // The second field copies the mode of the first, so the two are masked or shown together.
    if (m_confirm)
        m_confirm->setEchoMode(m_edit->echoMode());
}

void PasswordDialog::_validate()
{
    const QString typed = m_edit->text().trimmed();
    // Both steps trim what was typed, so blanks around either copy do not count.
    const bool differs = m_confirm && m_confirm->text().trimmed() != typed;
    // With "abc" and an empty confirmation OK is disabled but no message shows, as the user has
    // not started repeating it. With "abc" and "abd" OK is disabled and the message appears.
    // Without a confirm field, differs is false and only emptiness counts.
    m_ok->setEnabled(!typed.isEmpty() && !differs);
    if (m_mismatch)
        m_mismatch->setVisible(differs && !m_confirm->text().isEmpty());
}

void PasswordDialog::_on_accept()
{
    // Keeps the rule of _validate for any path that calls this slot without a click on OK.
    if (m_ok->isEnabled())
        accept();
}

} // namespace tolvane
