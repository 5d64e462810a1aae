#pragma once
// Open's reading and parsing on a worker thread (and the making of a
// restored recovery copy's document, and other commands' work), while the
// window's thread goes on: the window keeps painting, and work that runs
// longer than half a second shows a progress window that can cancel it. A
// cancelled Open changes nothing; the worker's late result is thrown away.
// The password prompt and its "wrong password" box still come on the
// window's thread, the worker waiting for the answer.
//
// While work runs for a window, the window takes no input: for the first
// half second its input is not delivered, then the progress window blocks
// the others. Other ways in (a reload noticed by the file watch, a dropped
// file's open) wait until openRunning() is false. One piece of work runs
// for a window at a time; it ends with the window, and with the application.
//
// startOpen and startWork hand the outcome to a function called from the
// window's event loop; runOpen and run_load are the waiting form for the
// commands that still go on from where they asked (the window's thread waits
// in an event loop of its own meanwhile).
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

// Reads the file at path and makes the document of it, as files::loadProject
// does, asking through password (on the window's thread) when it is
// encrypted, and returns at once: done gets the outcome on the window's
// thread, unless the window went first. False, and nothing is read, while
// other work runs for window.
bool startOpen(
    QWidget* window, const QString& path, const files::PasswordPrompt& password, std::function<void(OpenOutcome)> done);

// The same, waiting for the outcome. Refuses (Cancelled, and nothing is
// read) while other work runs for window.
OpenOutcome runOpen(QWidget* window, const QString& path, const files::PasswordPrompt& password);

// The same for bytes already in memory (a recovery copy's payload), as
// files::loadProject makes the document of them; name is the document's,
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

// Runs body on a worker as startOpen runs an Open, and returns at once; done
// gets the outcome on the window's thread. body owns all it uses (a
// cancelled worker runs on to its end, unseen); a failure it throws comes
// back as Failed. False, and done never runs, while other work runs for window.
bool startWork(QWidget* window, const WorkTexts& texts, std::function<void(const WorkSteps&)> body,
    std::function<void(WorkOutcome)> done);

// Whether an Open or other work runs for window; for any window of the application.
bool openRunning(const QWidget* window);
bool openRunning();
// Stops what runs for window, as its cancel button does (the window closes).
void cancelRunningOpen(QWidget* window);

// For tests and benchmarks: a worker step after each piece read (a slow
// disk; for bytes in memory, once before the document is made), and how
// long an Open runs before its progress window shows.
struct OpenRunnerHooks {
    std::function<void(qint64 done, qint64 total)> afterPiece;
    int showProgressAfterMs = 500;
};
OpenRunnerHooks& openRunnerHooks();

} // namespace tolvane
