#pragma once
// The modal password prompt of Save and Open: a masked field (two for a
// password to encrypt with, so that a typo cannot lock the document), a box
// that shows the password plainly, OK only while the trimmed text is not
// empty and, when typed twice, both fields agree.
#include "gui/shell/accessibility.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvane {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // title and hint arrive already translated; an empty hint shows no row.
    // confirm adds the second field that must repeat the password.
    PasswordDialog(QWidget* parent, const QString& title, const QString& hint, bool confirm = false);

    // The field's text as typed, untrimmed.
    QString password() const;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void _toggle_echo(bool shown);
    void _validate();
    void _on_accept();

private:
    a11y::SecretTyping m_secret; // from before the fields exist to after they are gone
    QLineEdit* m_edit = nullptr;
    QLineEdit* m_confirm = nullptr; // only when the password is typed twice
    QLabel* m_mismatch = nullptr;
    QCheckBox* m_show = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace tolvane
