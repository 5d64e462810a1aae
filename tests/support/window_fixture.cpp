/*
 * Gives window tests direct access to the document and controllers inside a main window, found as
 * its QObject descendants by type and object name. Loading helpers build a LoadedProject and hand
 * it to the document's resetTo, bypassing the file session; openPath goes through that session and
 * runs the event loop until the result arrives. Clicks, triggers and row lookups are passed to a
 * temporary WindowDriver. A failed lookup ends the test process, so callers get references and
 * need no null checks.
 */
#include "support/window_fixture.h"

#include "core/document/issue_schema.h"

#include <QFile>
#include <QWindow>
#include <QtTest>

namespace tolvane::test {

namespace {
template <class T> T& found(const QWidget& window, const char* name)
{
    T* t = window.findChild<T*>(QString::fromLatin1(name));
    if (!t)
        qFatal("window has no %s named %s", T::staticMetaObject.className(), name);
    return *t;
}
} // namespace

ProjectDocument& documentOf(const QWidget& window)
{
    return found<ProjectDocument>(window, "document");
}
FileSession& filesOf(const QWidget& window)
{
    return found<FileSession>(window, "file_session");
}
EditingController& editingOf(const QWidget& window)
{
    return found<EditingController>(window, "editing");
}
SearchController& searchOf(const QWidget& window)
{
    return found<SearchController>(window, "search");
}
ViewController& viewOf(const QWidget& window)
{
    return found<ViewController>(window, "view");
}
IssueForm& formOf(const QWidget& window)
{
    return found<IssueForm>(window, "form_wrap");
}

void load(QWidget& window, Document issues, std::optional<QString> path, bool modified)
{
    files::LoadedProject project;
    project.issues = std::move(issues);
    documentOf(window).resetTo(std::move(project), std::move(path), modified);
}

void replaceIssues(QWidget& window, Document issues, bool modified)
{
    ProjectDocument& doc = documentOf(window);
    files::LoadedProject project;
    project.issues = std::move(issues);
    // A new LoadedProject knows nothing of the current document, so its encryption state, key and
    // dropped-members flag are copied before resetTo replaces them.
    project.encrypted = doc.encryptsOnSave();
    project.key = doc.sessionKey();
    project.dropsMembers = doc.foreignMembersPath().has_value();
    doc.resetTo(std::move(project), doc.path(), modified);
}

void loadWithAnother(QWidget& window, json::Value issue)
{
    // This local copy lets the issue be appended without touching the live document before the
    // reset.
    Document issues = documentOf(window).issues();
    issues.push_back(std::move(issue));
    replaceIssues(window, std::move(issues), documentOf(window).isModified());
}

void markModified(QWidget& window)
{
    documentOf(window).setModified(true);
}

json::Value withoutStamps(json::Value issue)
{
    schema::removeMember(issue, schema::Field::Created);
    schema::removeMember(issue, schema::Field::Modified);
    return issue;
}

Document withoutStamps(Document issues)
{
    for (json::Value& issue : issues)
        issue = withoutStamps(std::move(issue));
    return issues;
}

QString shownTitle(const QWidget& window)
{
    // The window system's window carries the title as shown; a window never
    // shown gets one made for it (offscreen, nothing appears).
    auto& w = const_cast<QWidget&>(window);
    // windowHandle is null until a native window exists; winId forces its creation, so the title
    // can be read below.
    if (!w.windowHandle())
        w.winId();
    return w.windowHandle()->title();
}

int rowOf(const QWidget& window, int position)
{
    return WindowDriver(const_cast<QWidget&>(window)).table()->issueModel()->firstRowOfPosition(position);
}

bool openPath(QWidget& window, const QString& path)
{
    // Empty means still running, so a finished but failed Open (false) also ends the wait. The
    // callback writes to this local by reference; on a timeout qFatal aborts instead of returning
    // while it could still be called.
    std::optional<bool> opened;
    if (!filesOf(window).open_path(path, [&opened](bool done) { opened = done; }))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!opened && clock.elapsed() < 60000)
        QTest::qWait(2);
    if (!opened)
        qFatal("openPath: the Open did not end within a minute");
    return *opened;
}

void trigger(QWidget& window, const ObjectName& action)
{
    WindowDriver(window).trigger(action);
}

void click(QWidget& window, const ObjectName& button)
{
    WindowDriver(window).click(button);
}

} // namespace tolvane::test
