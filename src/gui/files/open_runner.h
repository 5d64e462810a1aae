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
