/*
 * Turns the program's questions, messages and file choices into dialogs behind one replaceable
 * interface. The functions in namespace prompt fill a spec and pass it to prompts(), which is the
 * prompter set with setPrompter or else the real one, built on Qt's dialogs. Message boxes answer
 * with the index of the pressed button in the spec's list, so the order of that list carries
 * meaning. makeMessageBox and escapeButtonOf turn a spec into a box and can be used without
 * showing it. Progress windows do not go through the prompter.
 */
#include "gui/shell/prompts.h"

#include "core/shell/failure.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/progress_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <memory>

namespace tolvane {

namespace {

class RealPrompter final : public Prompter {
public:
    int message(const MessageSpec& spec) override
    {
        QVector<QAbstractButton*> made;
        const std::unique_ptr<QMessageBox> box = makeMessageBox(spec, &made);
        box->exec();
        // Buttons are matched by pointer while the box, which owns them, is alive. The result is
        // -1 when the pressed button is not one of the spec's, as with the OK added to a box
        // without buttons.
        return made.indexOf(box->clickedButton());
    }

    QString file(const FileDialogSpec& spec) override
    {
        switch (spec.kind) {
        case FileDialogKind::OpenFile:
            return QFileDialog::getOpenFileName(spec.parent, spec.caption, spec.directory, spec.filter);
        case FileDialogKind::SaveFile: {
            // What getSaveFileName builds, plus the default suffix it has no parameter for.
            QFileDialog dialog(spec.parent, spec.caption, spec.directory, spec.filter);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix(spec.defaultSuffix);
            if (dialog.exec() != QDialog::Accepted)
                return QString();
            // An empty string means that nothing was chosen, the same answer as for a cancelled
            // dialog.
            return dialog.selectedFiles().value(0);
        }
        case FileDialogKind::ExistingDirectory:
            return QFileDialog::getExistingDirectory(spec.parent, spec.caption, spec.directory);
        }
        return QString();
    }

    std::optional<QString> password(const PasswordSpec& spec) override
    {
        PasswordDialog dialog(spec.parent, spec.title, spec.hint, spec.confirm);
        // Giving up is nullopt, kept apart from any text the dialog could return.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.password();
    }
};

// A caption of the program's own for a standard button whose translation can
// equal another button's: Korean gives Discard and Ignore the same text.
QString ownCaption(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Discard:
        return i18n_t(QStringLiteral("버리기"));
    default:
        return QString();
    }
}

// Two buttons of one box must never read alike.
void separateLikeCaptions(const QVector<PromptButton>& buttons, const QVector<QAbstractButton*>& made)
{
    // Compares each pair once. Both lists must run in parallel, because the index of a button in
    // one is used to look it up in the other.
    for (int i = 0; i < made.size(); ++i)
        for (int j = 0; j < i; ++j) {
            if (made[i]->text() != made[j]->text())
                continue;
            // The later button is tried first, then the earlier one. With Discard at 0 and Ignore
            // at 1 sharing a text, Ignore has no caption of its own, so Discard is renamed. The
            // new caption must also differ from the other button's text; if neither can change,
            // both stay as they are.
            for (const auto& [k, other] : { std::pair { i, j }, std::pair { j, i } })
                if (const QString own = ownCaption(buttons[k].standard); !own.isEmpty() && own != made[other]->text()) {
                    made[k]->setText(own);
                    break;
                }
        }
}

RealPrompter g_real;
// Not owned: whoever sets a prompter must keep it alive until another, or null, is set.
Prompter* g_current = nullptr;

// Goes through prompts() and not straight to QMessageBox, so a replaced prompter receives these
// boxes too.
int simpleBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    MessageSpec spec;
    spec.parent = parent;
    spec.icon = icon;
    spec.title = title;
    spec.text = text;
    spec.buttons = { PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
    return prompts().message(spec);
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const MessageSpec& spec, QVector<QAbstractButton*>* buttons)
{
    auto box = std::make_unique<QMessageBox>(spec.icon, spec.title, spec.text, QMessageBox::NoButton, spec.parent);
    // Without a parent there is no window to be modal to, so the box blocks the whole application.
    if (!spec.parent)
        box->setWindowModality(Qt::ApplicationModal);
    // Texts are shown as text: names and paths come from files, and as
    // markup they could load images from local paths.
    box->setTextFormat(Qt::PlainText);
    if (!spec.informative.isEmpty()) {
        box->setInformativeText(spec.informative);
        // This label belongs to Qt and is created by setInformativeText, so it can be looked up
        // only afterwards. setTextFormat on the box covers the main text, hence the separate call.
        if (auto* l = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            l->setTextFormat(Qt::PlainText);
    }
    if (!spec.detailed.isEmpty())
        box->setDetailedText(spec.detailed);
    QVector<QAbstractButton*> made;
    for (const PromptButton& b : spec.buttons) {
        // A standard button takes its text and role from Qt; text and role of the spec shape the
        // button only when no standard one is named.
        if (b.standard != QMessageBox::NoButton)
            made.append(box->addButton(b.standard));
        else
            made.append(box->addButton(b.text, b.role));
    }
    // Runs once all buttons are in place, since captions are compared with each other.
    separateLikeCaptions(spec.buttons, made);
    // An index outside the list is ignored, which leaves the choice of default to Qt.
    if (spec.defaultButton >= 0 && spec.defaultButton < made.size())
        box->setDefaultButton(qobject_cast<QPushButton*>(made[spec.defaultButton]));
    const int escape = escapeButtonOf(spec);
    // A box without buttons gets an OK that closes it but is not added to `made`. With buttons but
    // no clear escape, nothing is set and Qt's own detection applies.
    if (escape >= 0 && escape < made.size())
        box->setEscapeButton(made[escape]);
    else if (made.isEmpty())
        box->setEscapeButton(box->addButton(QMessageBox::Ok));
    if (buttons)
        *buttons = made;
    return box;
}

// Finds the button that Escape and the close button stand for, or -1 if none is clear. An explicit
// choice wins, then a single declining button, then the first accepting one in a box that merely
// reports. Roles are read from the spec, so a standard button needs its matching role there as
// well.
int escapeButtonOf(const MessageSpec& spec)
{
    if (spec.escapeButton >= 0)
        return spec.escapeButton;
    int declining = -1;
    int declines = 0;
    int accepting = -1;
    bool onlyReports = true; // OK beside actions such as Copy, nothing that acts on the document
    for (int i = 0; i < spec.buttons.size(); ++i) {
        switch (spec.buttons[i].role) {
        case QMessageBox::RejectRole:
        case QMessageBox::NoRole:
            declining = i;
            ++declines;
            break;
        case QMessageBox::AcceptRole:
            if (accepting < 0)
                accepting = i;
            break;
        case QMessageBox::ActionRole:
        case QMessageBox::HelpRole:
            break;
        // Yes, destructive and the remaining roles may act on something, so Escape must not fall
        // back to accepting.
        default:
            onlyReports = false;
            break;
        }
    }
    if (declines == 1)
        return declining;
    // OK beside an action button gives OK. Accept beside a destructive button gives -1, and so do
    // two declining buttons, as neither is the obvious one.
    return declines == 0 && onlyReports ? accepting : -1;
}

std::unique_ptr<ProgressWindow> makeProgressWindow(const ProgressSpec& spec)
{
    // The window is already visible when it is returned, because the dialog's constructor shows
    // it.
    return std::make_unique<ProgressDialog>(spec);
}

Prompter& prompts()
{
    return g_current ? *g_current : g_real;
}
void setPrompter(Prompter* prompter)
{
    g_current = prompter;
}

namespace prompt {

void information(QWidget* parent, const QString& title, const QString& text)
{
    simpleBox(parent, QMessageBox::Information, title, text);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    simpleBox(parent, QMessageBox::Warning, title, text);
}

// FailureText::Message shows the bare message; any other value puts the type name before it and
// the trace after a blank line.
void failed(QWidget* parent, const QString& title, const std::exception_ptr& failure, FailureText text)
{
    const FailureInfo f = describe(failure);
    simpleBox(parent, QMessageBox::Critical, title,
        text == FailureText::Message
            ? f.message
            : f.typeName + QStringLiteral(": ") + f.message + QStringLiteral("\n\n") + f.trace);
}

// The spec is taken by value, so setting the icon leaves the caller's copy alone. The result is
// the index of the pressed button.
int failed(MessageSpec spec)
{
    spec.icon = QMessageBox::Critical;
    return prompts().message(spec);
}

bool question(QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButton defaultButton)
{
    MessageSpec spec;
    spec.parent = parent;
    spec.icon = QMessageBox::Question;
    spec.title = title;
    spec.text = text;
    spec.buttons = { PromptButton { QString(), QMessageBox::YesRole, QMessageBox::Yes },
        PromptButton { QString(), QMessageBox::NoRole, QMessageBox::No } };
    // Any value other than Yes or No leaves spec.defaultButton untouched.
    if (defaultButton == QMessageBox::Yes)
        spec.defaultButton = 0;
    else if (defaultButton == QMessageBox::No)
        spec.defaultButton = 1;
    spec.escapeButton = 1;
    // Only index 0, Yes, counts as consent; No, Escape and -1 all give false.
    return prompts().message(spec) == 0;
}

bool question(QWidget* parent, const QString& title, const QString& text, const QString& informative)
{
    MessageSpec spec;
    spec.parent = parent;
    spec.icon = QMessageBox::Question;
    spec.title = title;
    spec.text = text;
    spec.informative = informative;
    spec.buttons = { PromptButton { QString(), QMessageBox::YesRole, QMessageBox::Yes },
        PromptButton { QString(), QMessageBox::NoRole, QMessageBox::No } };
    // Escape means No here too. No default button is chosen in this overload, unlike in the one
    // above.
    spec.escapeButton = 1;
    return prompts().message(spec) == 0;
}

QString openFile(QWidget* parent, const QString& caption, const QString& filter, const QString& folder)
{
    return prompts().file({ FileDialogKind::OpenFile, parent, caption, folder, filter, QString() });
}

QString startIn(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    // "/data/in" with "a.txt" gives "/data/in/a.txt". Without a name it gives "/data/in/", where
    // the trailing slash marks a folder and not a file called "in". An empty folder leaves the
    // name alone.
    return name.isEmpty() ? QDir::cleanPath(folder) + QLatin1Char('/') : QDir(folder).filePath(name);
}

QString saveFile(QWidget* parent, const QString& caption, const QString& filter, const QString& initial,
    const QString& defaultSuffix)
{
    return prompts().file({ FileDialogKind::SaveFile, parent, caption, initial, filter, defaultSuffix });
}

bool mayReplace(QWidget* parent, const QString& chosen, const QString& target)
{
    const QFileInfo file(target);
    // The save dialog has already asked about the path the user chose, so only a different target,
    // such as one with a changed suffix, needs a question. A link whose destination is gone
    // reports exists() as false, hence the extra isSymLink test.
    if (target == chosen || (!file.exists() && !file.isSymLink()))
        return true;
    // No is the default, so a quick Return keeps the existing file.
    return question(parent, i18n_t(QStringLiteral("덮어쓰기 확인")),
        i18nFill(QStringLiteral("{filename} 파일이 이미 있습니다.\n바꿀까요?"),
            { { QStringLiteral("{filename}"), file.fileName() } }),
        QMessageBox::No);
}

QString existingDirectory(QWidget* parent, const QString& caption)
{
    return prompts().file({ FileDialogKind::ExistingDirectory, parent, caption, QString(), QString(), QString() });
}

} // namespace prompt

} // namespace tolvane
