#pragma once
// The one lasting window. It holds the document and every widget; the
// operations of each subsystem are implemented in that subsystem's folder
// (editing/, view/, files/, export/), so this class stays a thin frame.
#include "core/editing/document.h"
#include "core/files/project_io.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tolvane {

class DropLineEdit;
namespace crypto {
class SessionKey;
}
namespace recovery {
class Orphan;
class Scheduler;
struct Header;
} // namespace recovery
class IssueForm;
class IssueTableView;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static const QStringList COLS; // issue table headers (Korean source texts)
    static const QStringList LINK_COLS; // link table headers

    MainWindow();
    ~MainWindow() override;

    // ---- document state
    Document issues;
    bool compact = false;
    bool is_editing = false;
    std::optional<QString> current_path;
    // The opened file held top-level members that Save does not write; a
    // Save over it asks first.
    std::optional<QString> foreign_members_path;
    bool dirty = false;
    std::optional<std::vector<int>> filtered_indices;
    QString current_lang = QStringLiteral("ko");

    // ---- frame (shell/mainwindow.cpp)
    void update_window_title();
    void show_copyright();
    void update_edit_button_enabled();
    void set_language(const QString& code = QStringLiteral("ko"));
    void _apply_headers(const QString& code);

    // ---- entry form and link editor (editing/issue_form.cpp): forwarders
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
    void _adjust_link_table_height();
    json::Array _links_dump() const;
    void _links_load(const json::Value* data);
    void clear_form();

    // ---- editing flow (editing/editing_flow.cpp)
    void toggle_form(bool checked);
    void on_select_row();
    void cancel_edit();
    void create_issue();
    void update_issue();
    void delete_issue();
    void update_edit_mode_controls(bool editing);
    std::optional<int> _get_issue_index_from_row(int row) const;
    int _get_row_from_issue_index(int issue_index) const;

    // ---- issue table (view/issue_table.cpp): forwarders to IssueTableView
    void update_issue_table(const std::optional<std::vector<int>>& only_indices = std::nullopt);
    // The same, told which issue changed (a TableChange kind), so the table
    // changes only its rows.
    void _update_issue_table_after(int kind, int position);
    void _update_row_heights();
    void _rehint_rows_on_resize();
    void set_full_view();
    void set_compact_view();
    QWidget* _make_plain_label(const QString& text, bool wrap);
    QWidget* _make_title_label(int number, const QString& name);
    QWidget* _make_link_cell_label(const QString& link, bool enabled);

    // ---- search (view/search_commands.cpp)
    void on_search();
    void on_search_reset();

    // ---- font size (view/font_size.cpp)
    void _bump_app_font(int step);

    // ---- project files (files/file_commands.cpp)
    void new_file();
    void open_file();
    void save_file();
    void save_file_as();
    bool _maybe_save_changes();
    void _show_open_error(const QString& path, const std::exception_ptr& failure, const QString& detail);
    // Open's steps after the file dialog: read, password, parse, replace the
    // document. False when it failed (reported) or the user gave up.
    bool open_path(const QString& path);

    // ---- opening from outside (files/open_from_outside.cpp)
    // After the window is shown: offers the recovery copies left behind, then
    // opens the document named on the command line, if any.
    void start_up(const QStringList& arguments);
    // The unsaved-changes prompt, then open_path.
    void open_outside_file(const QString& path);

    // ---- recovery copies (files/recovery_commands.cpp)
    // The document changed: call after every create, update and delete.
    void document_changed();
    void enable_recovery(const QString& folder);
    // Offers the copies left behind, one after another, newest first, those
    // of the document being opened (if any) before the others. True when the
    // document left in the window is the restored copy of opening.
    bool offer_recovery(const QString& opening = QString());
    // The copy writer, none until enable_recovery.
    recovery::Scheduler* recovery() const { return recovery_scheduler.get(); }
    // Whether a key for encrypted copies is held (an encrypted document is open).
    bool holds_recovery_key() const { return recovery_key != nullptr; }

    // ---- exports (export/export_commands.cpp)
    void export_txt();
    void export_csv();
    void export_html_ori();
    void export_html();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build_issue_table();
    void _build_font_buttons();
    void _show_and_clear_table(const std::optional<std::vector<int>>& only, int kind, int position);
    // The issue loaded into the form, shown beside its buttons while editing.
    void _refresh_edit_target();
    // How Open and a restore ask for the password of an encrypted text.
    files::PasswordPrompt _open_password_prompt();
    void _recovery_discard();
    // Whether the window may close: true at once while a copy holds every
    // unsaved change, else the unsaved-changes prompt decides.
    bool _recovery_allows_close();
    void _recovery_use_key(std::shared_ptr<crypto::SessionKey> key);
    bool _restore_copy(recovery::Orphan& orphan, const recovery::Header& header, const QByteArray& payload);
    void _set_aside_damaged(recovery::Orphan& orphan, const std::exception_ptr& failure);

    std::optional<json::Value> editing_record;
    std::unique_ptr<recovery::Scheduler> recovery_scheduler;
    std::shared_ptr<crypto::SessionKey> recovery_key; // while an encrypted document is open
    bool recovery_secret_noted = false;
    bool recovery_withheld = false; // the last snapshot wanted a copy that could not be made

    // Widgets; tests find them by object name.
    QVBoxLayout* outer = nullptr;
    QMenu* lang_menu = nullptr;
    QAction* act_save = nullptr;
    QAction* act_save_as = nullptr;
    QAction* act_toggle_form = nullptr;
    QPushButton* bt_edit_selected = nullptr;
    QPushButton* bt_cancel_edit = nullptr;
    QPushButton* search_reset = nullptr;
    QLineEdit* search_edit = nullptr;
    QPushButton* search_btn = nullptr;
    QCheckBox* cb_include = nullptr;
    QCheckBox* chk_secret = nullptr;
    QPushButton* btn_font_up = nullptr;
    QPushButton* btn_font_down = nullptr;
    IssueTableView* table = nullptr;
    IssueForm* form_wrap = nullptr;
};

} // namespace tolvane
