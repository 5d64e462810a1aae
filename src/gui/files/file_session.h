#pragma once
// The file session: New, Open, Save and Save As, the unsaved-changes prompt,
// documents that come from outside (the command line, a drop) and the
// recovery copies. It moves the document between memory and disk; the window
// title follows the document's file.
#include "core/files/project_document.h"
#include "core/files/project_io.h"

#include <QObject>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QMainWindow;
class QMimeData;

namespace tolvane {

class DiskChangeBar;
class DiskSync;
class DocumentHistory;
class RecoverySession;
struct OpenOutcome;
namespace recovery {
class Scheduler;
}

class FileSession : public QObject {
    Q_OBJECT

public:
    // The history takes a reload or a merge of the file as one command.
    FileSession(ProjectDocument* document, DocumentHistory* history, QMainWindow* window);
    ~FileSession() override;

    void new_file();
    void open_file();
    void save_file();
    void save_file_as();
    bool _maybe_save_changes();
    void _show_open_error(const QString& path, const std::exception_ptr& failure, const QString& detail);
    // The same box for a failure caught while opening path, its trace as the detail.
    void _show_open_failure(const QString& path, const std::exception_ptr& failure);
    // Open's steps after the file dialog: read, password, parse (on a worker,
    // with a progress window after half a second), replace the document.
    // Returns once the work is started, false (and then is never called)
    // while other work runs for the window; then hears whether the document
    // is the file's now: not when it failed (reported), the user gave up at
    // the password or cancelled.
    bool open_path(const QString& path, std::function<void(bool opened)> then = {});

    // After the window is shown: offers the recovery copies left behind, then
    // opens the document named on the command line, if any.
    void start_up(const QStringList& arguments);
    // The unsaved-changes prompt, then open_path.
    void openOutsideFile(const QString& path);
    // Whether a drag carries one project file, and opening it once the drop is over.
    bool acceptsDrop(const QMimeData* data) const;
    bool drop(const QMimeData* data);

    // Recovery copies into this folder from now on.
    void enableRecovery(const QString& folder);
    // Offers the copies left behind, one after another, those of the
    // document being opened first. True when the window now holds the
    // restored copy of opening.
    bool offerRecovery(const QString& opening = QString());
    // The copy writer, none until enableRecovery.
    recovery::Scheduler* recovery() const;
    // Whether a key for encrypted copies is held (an encrypted document is open).
    bool holdsRecoveryKey() const;
    // What the entry form holds goes into the recovery copy and comes back
    // with a restore; draft_changed says that it changed.
    void setDraftSource(
        std::function<std::optional<json::Value>()> draft, std::function<void(const json::Value& draft)> restoreDraft);
    void draft_changed();
    // The window is asked to close: the latest changes go into the copy.
    // False when no copy can hold them and the user chose not to lose them.
    bool windowClosing();

    // Where the file dialogs start: the document's folder, else that of the
    // latest document of an earlier run (setRecentFolder), else anywhere.
    QString dialogFolder() const;
    void setRecentFolder(const QString& latestDocument);

    // How Open and a restore ask for the password of an encrypted text.
    // With a hint of its own (another program changed the file), or Open's.
    files::PasswordPrompt openPasswordPrompt(const QString& hint = QString());

    QList<QAction*> fileActions() const; // New, Open
    QList<QAction*> saveActions() const; // Save, Save as
    QAction* exitAction() const { return act_exit; }
    QCheckBox* secretBox() const { return chk_secret; }
    // The document's file on disk: the bar above the table, the watch, reload and merge.
    DiskSync* disk() const { return m_disk; }

signals:
    // New replaced the document: the search field empties.
    void newDocumentStarted();

private:
    void saveTo(std::optional<QString> target);
    // True, after saying so (and offering Save As), when target is not a
    // regular file or no file: a link, a folder, a device.
    bool refusesTarget(const QString& target);
    void updateTitle();
    void updateMark();

    ProjectDocument* m_doc;
    // What an Open's outcome does to the window; true when the file is the document now.
    bool _opened(const QString& path, OpenOutcome&& opened);

    QMainWindow* m_window;
    std::unique_ptr<RecoverySession> m_recovery;
    DiskSync* m_disk;
    QAction* act_new;
    QAction* act_open;
    QAction* act_save;
    QAction* act_save_as;
    QAction* act_exit;
    QCheckBox* chk_secret;
    QString m_recentFolder;
};

} // namespace tolvane
