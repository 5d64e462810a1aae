#pragma once
// Editing: the entry form and the changes it makes to the document (create,
// update, delete), the edit mode, and the toolbar controls that load an issue
// into the form.
#include "core/files/project_document.h"

#include <QObject>
#include <QStringList>
#include <optional>

class QAction;
class QMainWindow;
class QPushButton;

namespace tolvane {

class DocumentHistory;
class IssueForm;
class IssueTableView;

class EditingController : public QObject {
    Q_OBJECT

public:
    // The link table's column headers (Korean source texts).
    static const QStringList LINK_COLS;

    // Every change goes through the history as a command.
    EditingController(ProjectDocument* document, DocumentHistory* history, IssueTableView* table, QMainWindow* window);

    void toggle_form(bool checked);
    // Opens the empty form (or, open already, puts the keyboard in its name).
    void newIssue();
    void on_select_row();
    void cancel_edit();
    void create_issue();
    void update_issue();
    void delete_issue();
    // Done becomes open and open done: in the form while it has the keyboard,
    // else on the table's current issue, as an undoable change.
    void toggleDone();
    void update_edit_mode_controls(bool editing);
    void update_edit_button_enabled();
    std::optional<int> _get_issue_index_from_row(int row) const;
    int _get_row_from_issue_index(int issue_index) const;
    // The form's link headers and the toggle's caption in another language.
    void applyLanguage(const QString& code);

    bool isEditing() const { return is_editing; }
    // What became of the issue loaded into the form since it was loaded.
    enum class TargetState { None, Unchanged, Changed, Removed };
    TargetState targetState() const;

    // What the open form holds that is in no document yet, for the recovery
    // copy: the fields ("form") and, while editing, the position of the issue
    // edited ("editing"); none while nothing is typed.
    std::optional<json::Value> draft();
    // Opens the form with such a draft, in edit mode on the issue at its
    // position when it has one (and the document has that issue).
    void restore_draft(const json::Value& draft);

    IssueForm* form() const { return form_wrap; }
    // The toolbar's controls, in this order.
    QAction* toggleFormAction() const { return act_toggle_form; }
    QPushButton* editSelectedButton() const { return bt_edit_selected; }
    QPushButton* cancelEditButton() const { return bt_cancel_edit; }
    // The commands of the Edit menu with their keys: new issue, edit, create,
    // update, delete, done.
    QList<QAction*> editActions() const;
    // Undo and redo, first in the Edit menu.
    QList<QAction*> historyActions() const;

signals:
    // The form's content changed: the recovery copy follows.
    void draftChanged();

private:
    // The issue loaded into the form, shown beside its buttons while editing,
    // and a line in the form when it was changed or removed since.
    void refreshEditTarget();
    // 수정 after the loaded issue was removed: the form as a new issue, or nothing.
    void offerAsNewIssue();
    // The form's content appended as a new issue; false when its name is empty.
    bool appendForm();
    void closeForm();
    // The menu's commands are offered when their buttons would act.
    void updateActions();
    // After a create or an update: the issue current, in view, with the keys.
    void showResult(int position);
    // After a removal at this position: the nearest issue shown, current and in view.
    void showNearest(int removed);
    // True when the form holds nothing typed, or the user chose to discard it.
    bool mayDiscardDraft();
    // Undo (back) or redo, then the place: the issue acted on is current.
    void stepHistory(bool back);
    void updateUndoCaptions();

    ProjectDocument* m_doc;
    DocumentHistory* m_history;
    IssueTableView* m_table;
    QMainWindow* m_window;
    bool is_editing = false;
    // The issue loaded into the form, as it was loaded, and which issue it is.
    std::optional<json::Value> editing_record;
    IssueId m_target = 0;
    bool m_replacing = false; // a reload or a merge is going on
    IssueForm* form_wrap;
    QAction* act_toggle_form;
    QPushButton* bt_edit_selected;
    QPushButton* bt_cancel_edit;
    QAction* act_new_issue;
    QAction* act_edit_issue;
    QAction* act_create_issue;
    QAction* act_update_issue;
    QAction* act_delete_issue;
    QAction* act_toggle_done;
    QAction* act_undo;
    QAction* act_redo;
};

} // namespace tolvane
