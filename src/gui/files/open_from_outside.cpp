// Documents that reach the window from outside: the file named on the command
// line (a file manager's "Open with") and a project file dropped onto it.
#include "gui/shell/mainwindow.h"

#include "core/files/recovery.h"
#include "gui/shell/guard.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace tolvane {

namespace {

// The first argument after the program's name that is no option (Qt has
// taken its own already); "--" ends the options. A file URL counts as its path.
QString documentArgument(const QStringList& arguments)
{
    bool options = true;
    for (const QString& a : arguments.mid(1)) {
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (!(options && a.startsWith(QLatin1Char('-'))) && !a.isEmpty()) {
            const QUrl url(a);
            return QFileInfo(url.isLocalFile() ? url.toLocalFile() : a).absoluteFilePath();
        }
    }
    return QString();
}

// The one project file a drag carries, or empty.
QString droppedProject(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    const QString path = urls.first().toLocalFile();
    return path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) ? path : QString();
}

} // namespace

void MainWindow::start_up(const QStringList& arguments)
{
    enable_recovery(recovery::default_folder());
    offer_recovery();
    const QString path = documentArgument(arguments);
    if (!path.isEmpty())
        open_outside_file(path);
}

void MainWindow::open_outside_file(const QString& path)
{
    if (_maybe_save_changes() && !open_path(path))
        document_changed(); // an unsaved document stays, and so does its copy
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    runGuarded([&] {
        if (!droppedProject(event->mimeData()).isEmpty())
            event->acceptProposedAction();
        else
            QMainWindow::dragEnterEvent(event);
    });
}

void MainWindow::dropEvent(QDropEvent* event)
{
    runGuarded([&] {
        const QString path = droppedProject(event->mimeData());
        if (path.isEmpty()) {
            QMainWindow::dropEvent(event);
            return;
        }
        event->acceptProposedAction();
        // After the drop has ended: a modal box inside it would hold up the
        // file manager the file came from.
        QTimer::singleShot(0, this, guarded([this, path] { open_outside_file(path); }));
    });
}

} // namespace tolvane
