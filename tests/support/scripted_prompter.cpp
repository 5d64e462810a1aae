#include "support/scripted_prompter.h"

namespace tolvane::test {

QStringList RecordedMessage::buttonCaptions() const
{
    QStringList out;
    for (const PromptButton& b : spec.buttons) {
        switch (b.standard) {
        case QMessageBox::NoButton:
            out << b.text;
            break;
        case QMessageBox::Ok:
            out << QStringLiteral("Ok");
            break;
        case QMessageBox::Yes:
            out << QStringLiteral("Yes");
            break;
        case QMessageBox::No:
            out << QStringLiteral("No");
            break;
        case QMessageBox::Cancel:
            out << QStringLiteral("Cancel");
            break;
        default:
            out << QString::number(int(b.standard));
            break;
        }
    }
    return out;
}

void ScriptedPrompter::clear()
{
    messages.clear();
    fileDialogs.clear();
    passwordPrompts.clear();
}

int ScriptedPrompter::message(const MessageSpec& spec)
{
    if (onMessage)
        onMessage(spec);
    int answer = spec.defaultButton;
    if (!pendingStandard.isEmpty()) {
        const auto want = pendingStandard.dequeue();
        answer = -1;
        for (int i = 0; i < spec.buttons.size(); ++i)
            if (spec.buttons[i].standard == want)
                answer = i;
    } else if (!pendingCaption.isEmpty()) {
        const QString want = pendingCaption.dequeue();
        answer = -1;
        for (int i = 0; i < spec.buttons.size(); ++i)
            if (spec.buttons[i].text == want)
                answer = i;
    } else if (!messageAnswers.isEmpty()) {
        answer = messageAnswers.dequeue();
    } else if (answer < 0 && spec.buttons.size() == 1) {
        answer = 0; // a single OK box is simply closed with OK
    }
    messages.append({ spec, answer });
    return answer;
}

QString ScriptedPrompter::file(const FileDialogSpec& spec)
{
    fileDialogs.append(spec);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

std::optional<QString> ScriptedPrompter::password(const PasswordSpec& spec)
{
    passwordPrompts.append(spec);
    return passwordAnswers.isEmpty() ? std::nullopt : passwordAnswers.dequeue();
}

} // namespace tolvane::test
