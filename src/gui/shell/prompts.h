#pragma once
// The one seam through which every message box, file dialog and password
// prompt is shown. Production code never calls QMessageBox, QFileDialog or
// PasswordDialog::exec directly, so tests can script the answers and read
// back exactly what was asked.
#include <QMessageBox>
#include <QString>
#include <QVector>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QWidget;

namespace tolvane {

struct PromptButton {
    QString text; // custom caption; empty for a standard button
    QMessageBox::ButtonRole role = QMessageBox::InvalidRole;
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
};

struct MessageSpec {
    QWidget* parent = nullptr; // nullptr: application-modal box without owner
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informative;
    QString detailed;
    QVector<PromptButton> buttons; // empty: the box's default single OK button
    int defaultButton = -1; // index into buttons, -1 for the toolkit's choice
    int escapeButton = -1; // index into buttons, -1 for the toolkit's choice
};

enum class FileDialogKind { OpenFile, SaveFile, ExistingDirectory };

struct FileDialogSpec {
    FileDialogKind kind = FileDialogKind::OpenFile;
    QWidget* parent = nullptr;
    QString caption;
    QString directory; // start folder or initial selection
    QString filter;
    // Save dialogs: the suffix (without its dot) the dialog itself adds to a
    // name typed without one, so that its overwrite question is about the
    // file that is really written.
    QString defaultSuffix;
};

struct PasswordSpec {
    QWidget* parent = nullptr;
    QString title;
    QString hint;
    // A password to encrypt with: typed twice, OK only while both agree.
    bool confirm = false;
};

struct ProgressSpec {
    QWidget* parent = nullptr;
    QString title;
    QString text; // what runs, e.g. which file opens
    QString cancelText; // the caption of the button that stops it
    // Called on the window's thread when the user stops the work: the
    // button, Escape or the window's close button.
    std::function<void()> cancel;
};

// A progress window while it is shown (it closes when destroyed). The work
// tells it how far it got; a cancel reaches the work through spec.cancel.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    // done of total; total <= 0 when the amount is not known (a busy bar).
    // stage says what runs now, e.g. "읽는 중: 12 / 500 MB".
    virtual void setProgress(qint64 done, qint64 total, const QString& stage) = 0;
};

// The real progress window: not modal to the work, which runs on while it
// is shown, but to the user, who can only cancel.
std::unique_ptr<ProgressWindow> makeProgressWindow(const ProgressSpec& spec);

class Prompter {
public:
    virtual ~Prompter() = default;
    // Index of the button that closed the box; -1 when closed without one.
    virtual int message(const MessageSpec& spec) = 0;
    // The chosen path, or empty when cancelled.
    virtual QString file(const FileDialogSpec& spec) = 0;
    // The password as typed (untrimmed), or nothing when cancelled.
    virtual std::optional<QString> password(const PasswordSpec& spec) = 0;
    // A progress window, shown at once; the real one unless overridden.
    virtual std::unique_ptr<ProgressWindow> progress(const ProgressSpec& spec) { return makeProgressWindow(spec); }
};

// The box the real prompter shows for a message, not yet shown; `buttons`
// receives its buttons in the message's order. Standard buttons carry the
// toolkit's captions in the interface language.
std::unique_ptr<QMessageBox> makeMessageBox(const MessageSpec& spec, QVector<QAbstractButton*>* buttons = nullptr);

// The button that Escape, Alt+F4 and the title bar's close button press: the
// one the message names; else the one button that declines (reject or no role);
// else, in a box that only reports (its buttons accept or are actions such as
// Copy), its accepting button, so that such a box closes like any window.
// -1 otherwise (a box whose other buttons act, as a destructive one does,
// must name its own) and for a message without buttons, whose single OK the real
// box makes and closes the same way.
int escapeButtonOf(const MessageSpec& spec);

// The prompter in force; the real dialogs unless a test installed another.
Prompter& prompts();
// Installs a prompter (not owned); nullptr restores the real dialogs.
void setPrompter(Prompter* prompter);

namespace prompt {
// Information and warning boxes with a single OK button: a notice, and a
// command that could not go as asked (a refused input, a wrong password).
void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
// A command failed: the one way the window says so, a critical box. Message
// shows the failure's own message (a failure the command foresees: a write,
// an export); Details its type, message and stack trace (one it does not).
enum class FailureText { Message, Details };
void failed(
    QWidget* parent, const QString& title, const std::exception_ptr& failure, FailureText text = FailureText::Message);
// The same for a box a command words itself (Open's reason, hint and
// details); made critical. The index of the button that closed it.
int failed(MessageSpec spec);
// The toolkit's standard question box with Yes and No; true for Yes.
// Escape and the close button count as No.
bool question(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// The same question with an informative text under it (what it will act on).
bool question(QWidget* parent, const QString& title, const QString& text, const QString& informative);
// folder: where the dialog starts (empty: the toolkit's choice).
QString openFile(QWidget* parent, const QString& caption, const QString& filter, const QString& folder = QString());
// A save dialog's initial selection: name in folder ("folder/" without a
// name), or name alone without a folder.
QString startIn(const QString& folder, const QString& name = QString());
QString saveFile(QWidget* parent, const QString& caption, const QString& filter, const QString& initial = QString(),
    const QString& defaultSuffix = QString());
// A save dialog answered `chosen`, and `target` is the name that will be
// written. When they differ, the dialog asked about the wrong file: ask about
// `target` if it exists. True when `target` may be written; the default,
// Escape and No keep the file.
bool mayReplace(QWidget* parent, const QString& chosen, const QString& target);
QString existingDirectory(QWidget* parent, const QString& caption);
} // namespace prompt

} // namespace tolvane
