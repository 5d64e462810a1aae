/*
 * Builds a modal prompt whose OK button carries the validity state: each edit of the field
 * recomputes whether the button is enabled, and accepting consults the button, not the text. The
 * caller reads the password from the dialog object, so it must do so before destroying it.
 */
#include "files/password_dialog.h"

#include "i18n/i18n.h"
#include "shell/guard.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane {

PasswordDialog::PasswordDialog(QWidget* parent, const QString& title, const QString& hint)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(360);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    if (!hint.isEmpty()) {
        auto* hintLabel = new QLabel(hint, this);
        hintLabel->setObjectName(QStringLiteral("password_hint"));
        hintLabel->setWordWrap(true);
        form->addRow(hintLabel);
    }

    auto* passwordLabel = new QLabel(this);
    i18n_register(passwordLabel, QString::fromUtf8(u8"암호"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("password_edit"));
    m_edit->setEchoMode(QLineEdit::Password);
    form->addRow(passwordLabel, m_edit);

    m_show = new QCheckBox(this);
    m_show->setObjectName(QStringLiteral("show_password"));
    i18n_register(m_show, QString::fromUtf8(u8"암호 보이기"));
    // The empty label fills the label column, so the check box lines up under the password field.
    form->addRow(new QLabel(this), m_show);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = m_buttons->button(QDialogButtonBox::Ok);
    // Return reaches _on_accept through the default button; a disabled default
    // button makes Return do nothing.
    m_ok->setDefault(true);
    layout->addWidget(m_buttons);

    connect(m_show, &QCheckBox::toggled, this, guarded([this](bool on) { _toggle_echo(on); }));
    connect(m_edit, &QLineEdit::textChanged, this, guarded([this] { _validate(); }));
    connect(m_buttons, &QDialogButtonBox::accepted, this, guarded([this] { _on_accept(); }));
    connect(m_buttons, &QDialogButtonBox::rejected, this, guarded([this] { reject(); }));

    // No textChanged has fired yet for the empty field, so this first call is what makes OK start
    // out disabled.
    _validate();
}

QString PasswordDialog::password() const
{
    return m_edit->text();
}

void PasswordDialog::_toggle_echo(bool shown)
{
    m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

void PasswordDialog::_validate()
{
    // Trimming serves the test only: three spaces keep OK disabled, while " a " enables it and
    // password() returns it with both spaces.
    m_ok->setEnabled(!m_edit->text().trimmed().isEmpty());
}

void PasswordDialog::_on_accept()
{
    // Checked again here so that an accepted signal cannot close the dialog while the field is
    // blank.
    if (m_ok->isEnabled())
        accept();
}

} // namespace tolvane
