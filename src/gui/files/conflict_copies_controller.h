#pragma once
// The conflict copies that sync tools leave beside the document's file,
// found at Open and whenever its folder changes: a bar names them and offers
// to merge them into the document (oldest first, one step to undo), to show
// what they hold that the document lacks, or to leave them. Once a Save has
// put every issue of a merged copy into the file, it offers to move the
// copies to the desktop's trash; nothing is ever deleted without asking.
#include "core/document/document.h"
#include "core/files/conflict_copies.h"
#include "core/files/file_identity.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QMainWindow;

namespace tolvane {

class DocumentHistory;
class NoticeBar;
class ProjectDocument;

class ConflictCopiesController : public QObject {
    Q_OBJECT
public:
    // fileIsBase says whether the file on disk now is the one the document's
    // base was read from or written to (not replaced since): only then does
    // what the base holds stand in the file.
    ConflictCopiesController(
        ProjectDocument* document, DocumentHistory* history, QMainWindow* window, std::function<bool()> fileIsBase);

    // The bar above the table; the window lays it out.
    NoticeBar* bar() const { return m_bar; }
    files::ConflictCopyWatcher& watcher() { return m_watcher; }

    // 병합: every copy shown merged into the document, oldest first, as one
    // step on the history. False when nothing was merged.
    bool mergeCopies();
    // 보기: what each copy holds that the document lacks.
    void viewCopies();
    // 무시: the bar goes until another copy comes.
    void ignoreCopies();

private:
    // A copy as last read.
    struct Known {
        files::FileStamp stamp;
        Document issues;
        bool merged = false; // into this document
        bool offered = false; // for the trash
    };
    struct Read {
        files::ConflictCopy copy;
        files::FileStamp stamp;
        Document issues;
    };

    void follow();
    void update();
    // The copies the bar names: not left by the user, and not read with
    // every issue already in the document.
    std::vector<files::ConflictCopy> shown() const;
    // The copy is as it was read, and every issue of it is in issues.
    bool holdsAll(const Known& known, const QString& path, const Document& issues) const;
    // The copies' documents; false when the user stopped reading (cancelled
    // the progress window or a password).
    bool readAll(std::vector<Read>* read, QStringList* unreadable);
    void saved();
    void offerTrash();
    // The copies of paths whose every issue the file on disk holds now.
    QStringList heldByFile(const QStringList& paths);

    ProjectDocument* m_doc;
    DocumentHistory* m_history;
    QMainWindow* m_window;
    std::function<bool()> m_fileIsBase;
    NoticeBar* m_bar;
    files::ConflictCopyWatcher m_watcher;
    QSet<QString> m_ignored; // paths the user chose to leave
    QHash<QString, Known> m_known; // by path
    QStringList m_toOffer;
    bool m_offerPending = false;
};

} // namespace tolvane
