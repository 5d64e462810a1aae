#pragma once
// A bar above the table that says something the user must see and stays
// until acted on: a message and its buttons. Screen readers take it as an
// alert whose name is the message, and hear it when it shows or its message
// changes.
#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace tolvane {

class NoticeBar : public QFrame {
    Q_OBJECT
public:
    NoticeBar(const QString& objectName, QWidget* parent);

    // A button at the end, its caption registered (follows the language).
    QPushButton* addCaptionedButton(const QString& objectName, const QString& koCaption);
    // Shows the bar with the message compose gives, made again after a
    // language switch.
    void showMessage(std::function<QString()> compose);
    QString message() const;

private:
    void refresh(bool announce);

    QLabel* m_text;
    std::function<QString()> m_compose;
};

} // namespace tolvane
