#pragma once
// The entry form above the issue table: name, description, the link editor
// and the create, update and delete buttons. It edits only itself; what the
// buttons ask for reaches the main window as signals.
#include "core/document/document.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;
class QToolButton;

namespace tolvane {

class DropLineEdit;

class IssueForm : public QWidget {
    Q_OBJECT

public:
    // linkHeaders: the Korean captions of the link table's columns.
    IssueForm(const QStringList& linkHeaders, QWidget* parent);
    ~IssueForm() override;

    // The field limits' boxes; each shows only when the limit was reached.
    void _limit_title(const QString& text);
    void _limit_link(const QString& text);
    void _limit_textedit(QTextEdit* te, int limit, const QString& label);
    void choose_file();
    void choose_dir();
    void add_link_row();
    void del_link_row();
    QTableWidgetItem* _make_active_checkbox_item(bool checked = true);
    void _apply_link_row_style(int row);
    void _on_link_item_changed(QTableWidgetItem* item);
    void announceChecked(int row); // the active box's new state, to a screen reader
    void _adjust_link_table_height();
    json::Array _links_dump() const;
    void _links_load(const json::Value* data);
    void clear_form();

    // An issue's name, description, state, tags, due date and links into the
    // fields; its stamps into the line that shows them.
    void loadIssue(const json::Value& issue);
    // The state, tags and due date as the form holds them, written into the
    // record (each removed when none), its other members kept.
    void writeMarks(json::Value& record) const;
    // Where the tags' completion comes from, asked each time the tags field
    // takes the keyboard: the document's tags.
    void setTagSource(std::function<QStringList()> source);
    bool doneChecked() const;
    void setDoneChecked(bool done);
    // What the form holds, as a record: the name, description and links as
    // they would be written, and the link and note fields' texts.
    json::Value draft() const;
    // Fills the form from a draft (a recovery copy's), its text as typed.
    void restore_draft(const json::Value& draft);
    // Whether the user changed the form since it was emptied or filled.
    bool hasChanges() const { return draft() != m_baseline; }
    QString nameText() const;
    QString descText() const;
    // Create is offered only outside the edit mode.
    void setEditing(bool editing);
    // The issue being edited, "3. 서버 점검", beside the buttons; empty hides it.
    void showEditTarget(const QString& label);
    // A line above the buttons saying what became of the issue being edited
    // since it was loaded (changed, removed); empty hides it. A screen reader
    // hears it as an alert when it appears or changes.
    void showTargetNotice(const QString& text);
    QString targetNotice() const;
    void setLinkHeaders(const QStringList& labels);
    // The keyboard goes to the name, so typing and Escape act on the form.
    void focus_name();
    // The fields and buttons in the order Tab visits them, as they read on screen.
    QList<QWidget*> tabStops() const;

signals:
    void createRequested();
    void updateRequested();
    void deleteRequested();
    void escapePressed();
    // A field or the link table changed (typing, a link added, the form
    // emptied or filled).
    void contentEdited();

private:
    void loadMarks(const json::Value& record);
    // The issue's stamps (or, given no record, those last shown) as a read-only line.
    void showStamps(const json::Value& issue);
    void refreshTagCompletion();

    QLineEdit* name_edit = nullptr;
    QTextEdit* desc_edit = nullptr;
    QCheckBox* done_check = nullptr;
    QLineEdit* tags_edit = nullptr;
    QCheckBox* due_check = nullptr;
    QDateEdit* due_edit = nullptr;
    QLabel* stamps_line = nullptr;
    std::function<QStringList()> m_tagSource;
    // The loaded issue's stamps, for the line that shows them.
    QDateTime m_created;
    QDateTime m_modified;
    DropLineEdit* link_in = nullptr;
    QToolButton* btn_browse = nullptr;
    QTextEdit* note_in = nullptr;
    QPushButton* bt_add_link = nullptr;
    QPushButton* bt_del_link = nullptr;
    QTableWidget* link_table = nullptr;
    QPushButton* bt_new = nullptr;
    QPushButton* bt_edit = nullptr;
    QPushButton* bt_del2 = nullptr;
    QLabel* edit_target = nullptr;
    QLabel* target_notice_line = nullptr;
    json::Value m_baseline; // the draft when the form was last emptied or filled
    // The link records last loaded; a row made from one carries its index, so
    // the members the form does not show stay with it.
    json::Array m_loadedLinks;
};

} // namespace tolvane
