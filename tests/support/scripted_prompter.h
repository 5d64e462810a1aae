#pragma once
// Test prompter: records every box, file dialog and password prompt with its
// properties and answers from queues, so no test ever waits on a modal window.
#include "gui/shell/prompts.h"

#include <QQueue>
#include <QStringList>
#include <functional>
#include <memory>

namespace tolvane::test {

struct RecordedMessage {
    MessageSpec spec;
    int answer = -1;
    // Captions of the buttons in order (standard buttons by their enum name).
    QStringList buttonCaptions() const;
};

// A progress window as it was shown: every update in order, and whether it is closed.
struct RecordedProgress {
    ProgressSpec spec;
    QVector<qint64> done, total;
    QStringList stages;
    bool closed = false;
    // Presses its cancel button.
    void cancel() const { spec.cancel(); }
};

class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter() { setPrompter(this); }
    ~ScriptedPrompter() override { setPrompter(nullptr); }

    // Answers are consumed in order. A message without a queued answer takes
    // its default button (or -1), a file dialog without one is cancelled, a
    // password prompt without one is cancelled.
    QQueue<int> messageAnswers;
    QQueue<QString> fileAnswers;
    QQueue<std::optional<QString>> passwordAnswers;
    // Runs while a message is "shown", for tests that act from inside a box.
    std::function<void(const MessageSpec&)> onMessage;
    // The same while a password prompt is "shown".
    std::function<void(const PasswordSpec&)> onPassword;

    // Runs after each update of a shown progress window (and once when it
    // shows), for tests that cancel or look from inside the work.
    std::function<void(const RecordedProgress&)> onProgress;

    QVector<RecordedMessage> messages;
    QVector<std::shared_ptr<RecordedProgress>> progressWindows;
    QVector<FileDialogSpec> fileDialogs;
    QVector<PasswordSpec> passwordPrompts;

    // Answers a message with the button whose standard value or caption matches.
    void answerStandard(QMessageBox::StandardButton b) { pendingStandard.enqueue(b); }
    void answerCaption(const QString& caption) { pendingCaption.enqueue(caption); }

    void clear();
    const RecordedMessage& lastMessage() const { return messages.last(); }

    int message(const MessageSpec& spec) override;
    QString file(const FileDialogSpec& spec) override;
    std::optional<QString> password(const PasswordSpec& spec) override;
    std::unique_ptr<ProgressWindow> progress(const ProgressSpec& spec) override;

private:
    QQueue<QMessageBox::StandardButton> pendingStandard;
    QQueue<QString> pendingCaption;
};

} // namespace tolvane::test
