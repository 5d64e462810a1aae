#pragma once
// Open's reading and parsing on a worker thread (and the making of a
// restored recovery copy's document), while the window's thread waits in an
// event loop of its own: the window keeps painting, and an Open
// that runs longer than half a second shows a progress window that can
// cancel it. A cancelled Open changes nothing; the worker's late result is
// thrown away. The password prompt and its "wrong password" box still come
// on the window's thread, the worker waiting for the answer.
//
// While an Open runs, the window takes no input: for the first half second
// the input waits (and is delivered when the Open is over), then the
// progress window blocks the others. Other ways in (a reload noticed by the
// file watch, a dropped file's open) wait until running() is false.
#include "core/files/file_identity.h"
#include "core/files/project_io.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvane {

struct OpenOutcome {
    enum class Kind {
        Opened, // project and identity hold the file
        GaveUp, // the user cancelled the password prompt
        Cancelled, // the user cancelled the Open in the progress window
        Failed, // failure holds why (reported by the caller)
    };
    Kind kind = Kind::Failed;
    std::optional<files::LoadedProject> project;
    files::FileIdentity identity;
    std::exception_ptr failure;
};

// Reads the file at path and makes the document of it, as files::load_project
// does, asking through password (on the window's thread) when it is
// encrypted. Refuses (Cancelled, and nothing is read) while another Open runs.
OpenOutcome run_open(QWidget* window, const QString& path, const files::PasswordPrompt& password);

// The same for bytes already in memory (a recovery copy's payload), as
// files::load_project makes the document of them; name is the document's,
// for the progress window. The identity stays null.
OpenOutcome run_load(
    QWidget* window, const QByteArray& bytes, const QString& name, const files::PasswordPrompt& password);

// Any other command's work that must not hold up the window (an export),
// run on a worker as an Open is: the same wait, progress window and cancel.
struct WorkOutcome {
    enum class Kind {
        Done,
        Cancelled, // the user cancelled it in the progress window, or another Open or work runs
        Failed, // failure holds why (reported by the caller)
    };
    Kind kind = Kind::Failed;
    std::exception_ptr failure;
};

// What the progress window says: its title, what runs, the cancel button's
// caption, and the stage shown under the busy bar.
struct WorkTexts {
    QString title, text, cancelText, stage;
};

struct WorkJob;

// Given to the work on the worker: it stops there (by throwing) once the user
// cancelled.
class WorkSteps {
public:
    explicit WorkSteps(std::shared_ptr<WorkJob> job)
        : m_job(std::move(job))
    {
    }
    // Stops the work when it was cancelled.
    void stopIfCancelled() const;
    // Right before the work's result is put in place (a file renamed over
    // its target): stops it when it was cancelled; after this no cancel does.
    void finishing() const;

private:
    std::shared_ptr<WorkJob> m_job;
};

// Runs body on a worker while the window's thread waits as in run_open. body
// owns all it uses (a cancelled worker runs on to its end, unseen); a
// failure it throws comes back as Failed.
WorkOutcome run_work(QWidget* window, const WorkTexts& texts, std::function<void(const WorkSteps&)> body);

// Whether an Open runs (the window's thread is inside run_open or run_load).
bool open_running();
// Stops the running Open, as its cancel button does (the window closes).
void cancel_running_open();

// For tests and benchmarks: a worker step after each piece read (a slow
// disk; for bytes in memory, once before the document is made), and how
// long an Open runs before its progress window shows.
struct OpenRunnerHooks {
    std::function<void(qint64 done, qint64 total)> afterPiece;
    int showProgressAfterMs = 500;
};
OpenRunnerHooks& open_runner_hooks();

} // namespace tolvane
