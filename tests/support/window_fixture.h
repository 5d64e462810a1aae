#pragma once
// What window tests share: the window with a scripted prompter, its document
// and controllers found by object name, a document loaded the way Open loads
// one, and whole-file reads and writes.
#include "app/main_window.h"
#include "core/document/document.h"
#include "core/files/project_document.h"
#include "gui/editing/editing_controller.h"
#include "gui/editing/issue_form.h"
#include "gui/files/file_session.h"
#include "gui/view/issue_table_view.h"
#include "gui/view/search_controller.h"
#include "gui/view/view_controller.h"
#include "support/file_bytes.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tolvane::test {

// The window's document and controllers.
ProjectDocument& documentOf(const QWidget& window);
FileSession& filesOf(const QWidget& window);
EditingController& editingOf(const QWidget& window);
SearchController& searchOf(const QWidget& window);
ViewController& viewOf(const QWidget& window);
IssueForm& formOf(const QWidget& window);

// Replaces the document as Open does (with a path) or New does (without one),
// optionally with unsaved changes, as a restored recovery copy has them.
void load(QWidget& window, Document issues, std::optional<QString> path = std::nullopt, bool modified = false);
// Other issues in the same document (its file, password and key kept), as
// if it had been loaded so; with unsaved changes unless told otherwise.
void replaceIssues(QWidget& window, Document issues, bool modified = true);
// The same document with one more issue at the end, as if it had been loaded so.
void loadWithAnother(QWidget& window, json::Value issue);
// The document as it is, now with unsaved changes.
void markModified(QWidget& window);

// The records without the moments the program stamps on an issue it makes or
// updates (created, modified), for comparing with records a test builds.
json::Value withoutStamps(json::Value issue);
Document withoutStamps(Document issues);

// Opens the file at path as Open does after its file dialog, and waits for
// the end: true when the document is the file's now; false when it failed,
// was given up or cancelled, or was refused since other work runs.
bool openPath(QWidget& window, const QString& path);

// The title as the window system shows it: Qt's "[*]" placeholder becomes
// "*" while the document has unsaved changes and is gone otherwise.
QString shownTitle(const QWidget& window);

// The first table row of the issue at a document position, or -1.
int rowOf(const QWidget& window, int position);
void trigger(QWidget& window, const ObjectName& action);
void click(QWidget& window, const ObjectName& button);

// The window every window test drives: a scripted prompter is in force for
// its whole life.
struct WindowFixture {
    ScriptedPrompter prompter;
    MainWindow window;
    WindowDriver ui { window };

    ProjectDocument& document() { return documentOf(window); }
};

} // namespace tolvane::test
