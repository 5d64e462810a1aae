// Documents that reach the window from outside: the file named on the command
// line (a file manager's "Open with") and a project file dropped onto it.
#include "gui/files/file_session.h"

#include "core/files/recovery.h"
#include "core/shell/command_line.h"
#include "gui/files/open_runner.h"
#include "gui/files/recovery_session.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"
#include "gui/shell/prompts.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace tolvane {

namespace {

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

void FileSession::start_up(const QStringList& arguments)
{
    enableRecovery(recovery::defaultFolder());
    const QStringList documents = command_line::documents(arguments);
    const QString path = documents.value(0);
    if (documents.size() > 1)
        prompt::information(m_window, i18n_t(QStringLiteral("톨베인")),
            i18nFill(QStringLiteral("한 번에 한 파일만 열 수 있습니다.\n첫 파일을 엽니다: {filename}"),
                { { QStringLiteral("{filename}"), path } }));
    // A restored copy of the document named is its open: reading the file
    // again would throw the restored work away.
    if (offerRecovery(path))
        return;
    if (!path.isEmpty())
        openOutsideFile(path);
}

void FileSession::openOutsideFile(const QString& path)
{
    // A file dropped while an Open runs waits for it.
    if (openRunning(m_window)) {
        QTimer::singleShot(200, this, guarded([this, path] { openOutsideFile(path); }));
        return;
    }
    if (!_maybe_save_changes())
        return;
    // An unsaved document stays unless the file opens, and so does its copy.
    if (!open_path(path, [this](bool opened) {
            if (!opened)
                m_recovery->keep();
        }))
        m_recovery->keep();
}

bool FileSession::acceptsDrop(const QMimeData* data) const
{
    return !droppedProject(data).isEmpty();
}

bool FileSession::drop(const QMimeData* data)
{
    const QString path = droppedProject(data);
    if (path.isEmpty())
        return false;
    // After the drop has ended: a modal box inside it would hold up the
    // file manager the file came from.
    QTimer::singleShot(0, this, guarded([this, path] { openOutsideFile(path); }));
    return true;
}

} // namespace tolvane
