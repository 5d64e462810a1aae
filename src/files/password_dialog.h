#pragma once
// The modal password prompt of Save and Open: one masked field, a box that
// shows the password plainly, OK only while the trimmed text is not empty.
#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace tolvane {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // title and hint arrive already translated; an empty hint shows no row.
    PasswordDialog(QWidget* parent, const QString& title, const QString& hint);

    // The field's text as typed, untrimmed.
    QString password() const;

private slots:
    void _toggle_echo(bool shown);
    void _validate();
    void _on_accept();

private:
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_show = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace tolvane
