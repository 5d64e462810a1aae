#pragma once
// The notice that a reload brought in another program's version of the
// file: what changed (new, removed and changed issues, the first few by
// number and name), with 실행 취소 (the reload undone) and 닫기. It stays
// until dismissed, so a change made while the user looked away is not
// missed, and a screen reader hears it as an alert.
#include "core/document/document.h"

#include <QObject>
#include <QString>

class QPushButton;
class QUndoCommand;

namespace tolvane {

class DocumentHistory;
class NoticeBar;
class ProjectDocument;

class ReloadNotice : public QObject {
    Q_OBJECT
public:
    ReloadNotice(ProjectDocument* document, DocumentHistory* history, QWidget* parent);

    NoticeBar* bar() const { return m_bar; }

    // The reload that just replaced before with after (the history's newest step).
    void showReload(const QString& fileName, const Document& before, const Document& after);

private:
    void undo();
    void followHistory();

    ProjectDocument* m_doc;
    DocumentHistory* m_history;
    NoticeBar* m_bar;
    QPushButton* m_undo;
    const QUndoCommand* m_step = nullptr; // the reload's step on the history
};

} // namespace tolvane
