/*
 * Gives the main window its editing operations, which change the issues list directly and then
 * bring the table in line. Create, update and delete share one path: change issues, report the
 * kind of change and the position to _update_issue_table_after, clear the form, then set dirty and
 * call document_changed(). Edit mode is held in is_editing and editing_record, set by
 * on_select_row and ended by cancel_edit. The short methods in between pass their calls on to the
 * form.
 */
#include "gui/shell/mainwindow.h"

#include "core/editing/text_limits.h"
#include "core/shell/failure.h"
#include "core/view/search.h"
#include "gui/editing/issue_form.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/prompts.h"
#include "gui/view/issue_table_view.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>

namespace tolvane {

namespace {
const QString kNotice = QStringLiteral("안내");
const QString kNameRequired = QStringLiteral("이슈명은 필수입니다.");

// "3. 서버 점검": the issue a confirmation will act on, so the user can still say No.
QString issueLabel(const Document& issues, std::optional<int> pos)
{
    // The position is checked against the list before use, so a missing, negative or too large one
    // gives an empty label. Position 2 in a list of 3 gives the number 3; position 3 gives
    // nothing.
    if (!pos || *pos < 0 || size_t(*pos) >= issues.size())
        return QString();
    return QString::number(*pos + 1) + QStringLiteral(". ") + doc::issueName(issues.at(size_t(*pos)));
}
} // namespace

// The result is an index into issues, not a table row; nullopt means that no cell of the row
// carries one.
std::optional<int> MainWindow::_get_issue_index_from_row(int row) const
{
    // Column 0 first, then the others left to right: a further link row of an
    // issue answers from its link column.
    for (int c = 0; c < COLS.size(); ++c) {
        const QVariant v = table->cellData(row, c, Qt::UserRole);
        if (v.isValid())
            return v.toInt();
    }
    return std::nullopt;
}

int MainWindow::_get_row_from_issue_index(int issue_index) const
{
    return table->issueModel()->firstRowOfPosition(issue_index);
}

// The form's operations, under the names the rest of the window uses.
void MainWindow::_limit_title(const QString& text)
{
    form_wrap->_limit_title(text);
}
void MainWindow::_limit_link(const QString& text)
{
    form_wrap->_limit_link(text);
}
void MainWindow::_limit_textedit(QTextEdit* te, int limit, const QString& label)
{
    form_wrap->_limit_textedit(te, limit, label);
}
void MainWindow::choose_file()
{
    form_wrap->choose_file();
}
void MainWindow::choose_dir()
{
    form_wrap->choose_dir();
}
void MainWindow::add_link_row()
{
    form_wrap->add_link_row();
}
void MainWindow::del_link_row()
{
    form_wrap->del_link_row();
}
QTableWidgetItem* MainWindow::_make_active_checkbox_item(bool checked)
{
    return form_wrap->_make_active_checkbox_item(checked);
}
void MainWindow::_apply_link_row_style(int row)
{
    form_wrap->_apply_link_row_style(row);
}
void MainWindow::_on_link_item_changed(QTableWidgetItem* item)
{
    form_wrap->_on_link_item_changed(item);
}
void MainWindow::_adjust_link_table_height()
{
    form_wrap->_adjust_link_table_height();
}
json::Array MainWindow::_links_dump() const
{
    return form_wrap->_links_dump();
}
void MainWindow::_links_load(const json::Value* data)
{
    form_wrap->_links_load(data);
}
void MainWindow::clear_form()
{
    form_wrap->clear_form();
}

// Returns early while there is no form to show the label in. The target is found by comparing
// records from the front, so it follows the issue when its position moves; if no record matches,
// the label is empty.
void MainWindow::_refresh_edit_target()
{
    if (!form_wrap)
        return;
    std::optional<int> pos;
    if (is_editing && editing_record)
        for (size_t i = 0; i < issues.size(); ++i)
            if (issues[i] == *editing_record) {
                pos = int(i);
                break;
            }
    form_wrap->show_edit_target(issueLabel(issues, pos));
}

// Closing the form also empties it. The action's checked state is left to the caller.
void MainWindow::toggle_form(bool checked)
{
    form_wrap->setVisible(checked);
    act_toggle_form->setText(i18n_t(checked ? QStringLiteral("닫기") : QStringLiteral("등록")));
    if (checked)
        form_wrap->focus_name(); // the opened form is ready for typing
    else
        clear_form();
}

void MainWindow::on_select_row()
{
    const int row = table->currentRow();
    if (row < 0) {
        prompt::information(this, kNotice, QStringLiteral("먼저 목록에서 편집할 이슈를 선택하세요."));
        return;
    }
    const std::optional<int> pos = _get_issue_index_from_row(row);
    if (!pos)
        return;
    const json::Value& issue = issues.at(size_t(*pos));
    // The record is kept instead of its position, which a later deletion could shift. It must be
    // set before update_edit_mode_controls(true), which looks it up to show the label.
    editing_record = issue;
    form_wrap->load_issue(issue);
    if (!form_wrap->isVisible()) {
        // setChecked() does not emit triggered, so the form is opened by the explicit call that
        // follows.
        act_toggle_form->setChecked(true);
        toggle_form(true);
    }
    update_edit_mode_controls(true);
    form_wrap->focus_name();
}

// Clears the form, the selection and the current cell, then closes the form and leaves edit mode.
// Callers need to read the form and the current row before this, since neither is available
// afterwards.
void MainWindow::cancel_edit()
{
    clear_form();
    table->clearSelection();
    table->setCurrentCell(-1, -1);
    update_edit_button_enabled();
    act_toggle_form->setChecked(false);
    toggle_form(false);
    update_edit_mode_controls(false);
}

// is_editing is set first because _refresh_edit_target reads it. On leaving the mode, the edit
// button follows the table's selection again and the record is dropped before the label is
// refreshed, which empties it.
void MainWindow::update_edit_mode_controls(bool editing)
{
    is_editing = editing;
    bt_cancel_edit->setEnabled(editing);
    if (editing)
        bt_edit_selected->setEnabled(false);
    else
        update_edit_button_enabled();
    act_toggle_form->setEnabled(!editing);
    form_wrap->set_editing(editing);
    if (!editing)
        editing_record.reset();
    _refresh_edit_target();
}

void MainWindow::create_issue()
{
    try {
        const QString name = form_wrap->name_text().trimmed();
        if (name.isEmpty()) {
            prompt::information(this, kNotice, kNameRequired);
            return;
        }
        const QString desc = leftCodePoints(form_wrap->desc_text().trimmed(), LIMIT_STORED_TEXT);
        // The list grows before the table is told, so the position passed below is that of the new
        // last issue: 4 issues become 5, and 4 is passed.
        issues.push_back(doc::makeIssue(name, desc, _links_dump()));
        {
            // The table's own signals are held back while it is updated. The braces end the block
            // before the form is cleared and closed.
            const QSignalBlocker block(table);
            _update_issue_table_after(IssueTableView::Change::Appended, int(issues.size()) - 1);
        }
        clear_form();
        if (act_toggle_form->isChecked()) {
            act_toggle_form->setChecked(false);
            toggle_form(false);
        }
        dirty = true;
        document_changed();
    } catch (...) {
        prompt::failureDetails(this, QStringLiteral("생성 중 오류"), std::current_exception());
    }
}

// The question comes before the checks of position and name, so a confirmed update can still end
// without a change. In that case neither dirty nor the form is touched.
void MainWindow::update_issue()
{
    const int row = table->currentRow();
    if (row < 0)
        return;
    const std::optional<int> pos = _get_issue_index_from_row(row);
    if (!prompt::question(
            this, QStringLiteral("수정 확인"), QStringLiteral("선택한 이슈를 수정할까요?"), issueLabel(issues, pos)))
        return;
    if (!pos)
        return;
    const QString name = leftCodePoints(form_wrap->name_text().trimmed(), LIMIT_STORED_TEXT);
    if (name.isEmpty()) {
        prompt::information(this, kNotice, kNameRequired);
        return;
    }
    const QString desc = leftCodePoints(form_wrap->desc_text().trimmed(), LIMIT_STORED_TEXT);
    issues.at(size_t(*pos)) = doc::makeIssue(name, desc, _links_dump());
    {
        const QSignalBlocker block(table);
        _update_issue_table_after(IssueTableView::Change::Replaced, *pos);
    }
    // The row is looked up after the table's update, because rows and positions differ when an
    // issue takes several rows. A negative result means there is no row to select or scroll to.
    const int first = _get_row_from_issue_index(*pos);
    if (first >= 0) {
        table->selectRow(first);
        table->scrollTo(table->model()->index(first, 0));
    }
    // Comes after the form's texts and links have gone into the new record, as it clears them.
    cancel_edit();
    dirty = true;
    document_changed();
}

void MainWindow::delete_issue()
{
    const int row = table->currentRow();
    if (row < 0)
        return;
    const std::optional<int> pos = _get_issue_index_from_row(row);
    if (!prompt::question(
            this, QStringLiteral("삭제"), QStringLiteral("선택한 이슈를 삭제할까요?"), issueLabel(issues, pos)))
        return;
    if (!pos)
        return;
    // Each later issue moves down by one: with position 3 erased, the issue at 5 is now at 4.
    // Positions held elsewhere are stale from here on, which is why filtered_indices is corrected
    // before the table is updated.
    issues.erase(issues.begin() + *pos);
    // The recorded search result must keep naming the same issues.
    filtered_after_delete(filtered_indices, *pos);
    _update_issue_table_after(IssueTableView::Change::Removed, *pos);
    clear_form();
    cancel_edit();
    // Set before document_changed(), so whatever that call does already finds the document marked
    // as modified.
    dirty = true;
    document_changed();
}

} // namespace tolvane
