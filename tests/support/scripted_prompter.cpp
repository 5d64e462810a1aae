/*
 * Turns the program's prompts into plain function calls: a prompt runs its callback, if it has
 * one, takes an answer from a queue and is logged for the test. Since the callback runs before the
 * answer is taken, it may queue the reply for the very prompt it is looking at. A progress window
 * instead shares its record with the test, which can still read it after the window is gone.
 */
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
            // Other standard buttons appear as their enum number, so QMessageBox::Save (0x800)
            // reads "2048".
            out << QString::number(int(b.standard));
            break;
        }
    }
    return out;
}

namespace {

class ScriptedProgress : public ProgressWindow {
public:
    ScriptedProgress(std::shared_ptr<RecordedProgress> record, std::function<void(const RecordedProgress&)> look)
        : m_record(std::move(record))
        , m_look(std::move(look))
    {
        // The record is already in progressWindows here, so the callback can find it there before
        // the first update.
        if (m_look)
            m_look(*m_record);
    }
    ~ScriptedProgress() override { m_record->closed = true; }
    void setProgress(qint64 done, qint64 total, const QString& stage) override
    {
        m_record->done.append(done);
        m_record->total.append(total);
        m_record->stages.append(stage);
        if (m_look && !m_record->closed)
            m_look(*m_record);
    }

private:
    std::shared_ptr<RecordedProgress> m_record;
    std::function<void(const RecordedProgress&)> m_look;
};

} // namespace

std::unique_ptr<ProgressWindow> ScriptedPrompter::progress(const ProgressSpec& spec)
{
    auto record = std::make_shared<RecordedProgress>();
    record->spec = spec;
    progressWindows.append(record);
    return std::make_unique<ScriptedProgress>(record, onProgress);
}

// Drops the records but leaves queued answers and callbacks in place, so unused answers carry over
// to later prompts.
void ScriptedPrompter::clear()
{
    messages.clear();
    progressWindows.clear();
    fileDialogs.clear();
    passwordPrompts.clear();
}

int ScriptedPrompter::message(const MessageSpec& spec)
{
    if (onMessage)
        onMessage(spec);
    int answer = spec.defaultButton;
    if (!pendingStandard.isEmpty()) {
        // A queued standard button goes before a queued caption, and that before a queued index.
        // The entry is spent even when no button matches, which gives -1; with two matches the
        // last index wins.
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
    // Logged after onMessage, so a box opened from inside the callback stands before this one.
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
    if (onPassword)
        onPassword(spec);
    return passwordAnswers.isEmpty() ? std::nullopt : passwordAnswers.dequeue();
}

} // namespace tolvane::test
