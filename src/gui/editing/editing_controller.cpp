/*
 * Connects the issue form, the table and the undo history: what the user types or picks becomes a
 * command pushed on the history, and the command changes the document. Loading an issue keeps a
 * copy of its record and its identity; refreshEditTarget compares these with the document, so the
 * form can say that its issue changed or went. Entering and leaving edit mode both go through
 * update_edit_mode_controls, which sets the shared flag and then the buttons and actions. Leaving
 * it clears the table's current cell, so a result is shown only afterwards.
 */
#include "gui/editing/editing_controller.h"

#include "core/document/issue_schema.h"
#include "core/editing/text_limits.h"
#include "gui/editing/document_history.h"
#include "gui/editing/issue_form.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/actions.h"
#include "gui/shell/prompts.h"
#include "gui/view/issue_table_view.h"

#include <QApplication>
#include <QDateTime>
#include <QMainWindow>
#include <QPushButton>
#include <algorithm>

namespace tolvane {

const QStringList EditingController::LINK_COLS { QStringLiteral("열기"), QStringLiteral("링크"),
    QStringLiteral("주석") };

namespace {
const QString kNotice = QStringLiteral("안내");
const QString kNameRequired = QStringLiteral("이슈명은 필수입니다.");

// The issue a confirmation will act on, so the user can still say No.
QString issueLabel(const ProjectDocument& doc, std::optional<int> pos)
{
    return pos ? tolvane::issueLabel(doc, *pos) : QString();
}

} // namespace

// The controller is a child of the window and is destroyed with it. Buttons, menu actions and the
// form's own signals lead to the same methods, so a rule put into create_issue or update_issue
// holds for each route.
EditingController::EditingController(
    ProjectDocument* document, DocumentHistory* history, IssueTableView* table, QMainWindow* window)
    : QObject(window)
    , m_doc(document)
    , m_history(history)
    , m_table(table)
    , m_window(window)
{
    setObjectName(QStringLiteral("editing"));
    i18nRelabel(this, [this] { applyLanguage(i18n::CURRENT_LANG); });
    form_wrap = new IssueForm(LINK_COLS, window);
    connect(form_wrap, &IssueForm::createRequested, this, guarded([this] { create_issue(); }));
    connect(form_wrap, &IssueForm::updateRequested, this, guarded([this] { update_issue(); }));
    connect(form_wrap, &IssueForm::deleteRequested, this, guarded([this] { delete_issue(); }));
    connect(form_wrap, &IssueForm::contentEdited, this, &EditingController::draftChanged);
    form_wrap->setTagSource([this] { return doc::allTags(m_doc->issues()); });
    // Escape cancels the edit or, outside edit mode, closes the form.
    connect(form_wrap, &IssueForm::escapePressed, this, guarded([this] {
        if (!mayDiscardDraft())
            return;
        if (is_editing)
            cancel_edit();
        else
            closeForm();
    }));

    act_toggle_form = makeAction(this, QStringLiteral("등록"), QStringLiteral("act_toggle_form"));
    act_toggle_form->setCheckable(true);
    // triggered is not emitted by setChecked(), so code that opens or closes the form calls both
    // setChecked() and toggle_form(). When this runs the action has already flipped, which is why
    // a refused close checks it again.
    connect(act_toggle_form, &QAction::triggered, this, guarded([this](bool checked) {
        if (!checked && !mayDiscardDraft()) {
            act_toggle_form->setChecked(true); // the form stays open, as typed
            return;
        }
        toggle_form(checked);
    }));
    bt_edit_selected = new QPushButton(window);
    bt_edit_selected->setObjectName(QStringLiteral("bt_edit_selected"));
    i18n_register(bt_edit_selected, QStringLiteral("선택 편집"));
    bt_edit_selected->setEnabled(false);
    bt_cancel_edit = new QPushButton(window);
    bt_cancel_edit->setObjectName(QStringLiteral("bt_cancel_edit"));
    i18n_register(bt_cancel_edit, QStringLiteral("편집 취소"));
    bt_cancel_edit->setEnabled(false);
    connect(bt_edit_selected, &QPushButton::clicked, this, guarded([this] { on_select_row(); }));
    connect(bt_cancel_edit, &QPushButton::clicked, this, guarded([this] {
        if (mayDiscardDraft())
            cancel_edit();
    }));

    // Undo and redo, with captions that say what they act on. Window-wide
    // keys; a text field with the keyboard takes them first (Qt's text
    // widgets claim their own undo keys), so Ctrl+Z there undoes typing.
    act_undo = wire(new QAction(this), this, [this] { stepHistory(true); });
    act_undo->setObjectName(QStringLiteral("act_undo"));
    act_undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    act_redo = wire(new QAction(this), this, [this] { stepHistory(false); });
    act_redo->setObjectName(QStringLiteral("act_redo"));
    act_redo->setShortcuts({ QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y")) });
    connect(history, &QUndoStack::indexChanged, this, guarded([this] { updateUndoCaptions(); }));
    connect(history, &QUndoStack::cleanChanged, this, guarded([this] { updateUndoCaptions(); }));
    updateUndoCaptions();
    for (QAction* a : historyActions())
        window->addAction(a);

    // The same commands from the keyboard. Ctrl+N is New document; Ctrl+Return
    // is create while composing and update while editing, never both at once.
    act_new_issue = wire(
        makeAction(this, QStringLiteral("새 이슈"), QStringLiteral("act_new_issue"), QStringLiteral("Ctrl+Shift+N")),
        this, [this] { newIssue(); });
    act_edit_issue
        = wire(makeAction(this, QStringLiteral("선택 편집"), QStringLiteral("act_edit_issue"), QStringLiteral("F2")),
            this, [this] { on_select_row(); });
    const QList<QKeySequence> submit { QKeySequence(QStringLiteral("Ctrl+Return")),
        QKeySequence(QStringLiteral("Ctrl+Enter")) };
    act_create_issue = wire(
        makeAction(this, QStringLiteral("생성"), QStringLiteral("act_create_issue")), this, [this] { create_issue(); });
    act_create_issue->setShortcuts(submit);
    act_update_issue = wire(
        makeAction(this, QStringLiteral("수정"), QStringLiteral("act_update_issue")), this, [this] { update_issue(); });
    act_update_issue->setShortcuts(submit);
    // Delete only in the table: in the fields it deletes text.
    act_delete_issue
        = wire(makeAction(this, QStringLiteral("삭제"), QStringLiteral("act_delete_issue"), QStringLiteral("Delete")),
            this, [this] { delete_issue(); });
    act_delete_issue->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(act_delete_issue);
    // Ctrl+D: no other command of the window, nor Qt's own, has it (the
    // text fields' keys go first where a field claims a key).
    act_toggle_done = wire(
        makeAction(this, QStringLiteral("완료 표시"), QStringLiteral("act_toggle_done"), QStringLiteral("Ctrl+D")),
        this, [this] { toggleDone(); });
    for (QAction* a : editActions())
        window->addAction(a); // their keys work while the menu is closed
    updateActions();

    // The loaded issue is looked up once a reload or a merge is over, not at each of its edits.
    connect(document, &ProjectDocument::aboutToReplaceIssues, this, guarded([this] { m_replacing = true; }));
    // Lifts the block set by aboutToReplaceIssues and does the one lookup that was held back. The
    // flag has to be cleared first, because refreshEditTarget returns at once while it is set.
    connect(document, &ProjectDocument::issuesReplaced, this, guarded([this] {
        m_replacing = false;
        refreshEditTarget();
    }));
    connect(document, &ProjectDocument::replaced, this, guarded([this] { m_replacing = false; }));
    // Every rebuild of the table clears its selection and says so.
    connect(table, &IssueTableView::issueSelectionChanged, this, guarded([this] { update_edit_button_enabled(); }));
    connect(table, &IssueTableView::editRequested, this, guarded([this] { on_select_row(); }));
}

QList<QAction*> EditingController::historyActions() const
{
    return { act_undo, act_redo };
}

QList<QAction*> EditingController::editActions() const
{
    return { act_new_issue, act_edit_issue, act_create_issue, act_update_issue, act_delete_issue, act_toggle_done };
}

// Derives the enabled states from the form, the table's current cell, is_editing and
// bt_edit_selected, so it has to run after these are set. isHidden() is the form's own state: it
// is false for an opened form even while the window itself is not on screen.
void EditingController::updateActions()
{
    const bool shown = !form_wrap->isHidden();
    const bool current = m_table->currentIndex().isValid();
    act_new_issue->setEnabled(!is_editing);
    act_edit_issue->setEnabled(bt_edit_selected->isEnabled() && current);
    // Create and update share Ctrl+Return, and Qt triggers neither of two enabled actions with the
    // same key; is_editing keeps one of them off.
    act_create_issue->setEnabled(shown && !is_editing);
    act_update_issue->setEnabled(shown && is_editing);
    act_delete_issue->setEnabled(current);
    act_toggle_done->setEnabled(current || shown);
}

void EditingController::newIssue()
{
    if (is_editing)
        return;
    if (form_wrap->isHidden()) {
        act_toggle_form->setChecked(true);
        toggle_form(true);
    }
    form_wrap->focus_name();
}

void EditingController::showResult(int position)
{
    if (m_table->makeIssueCurrent(position))
        m_table->setFocus(Qt::OtherFocusReason);
}

// Maps a table row to a position in the document. The two differ, since an issue can take several
// rows; the position is read from the cells' UserRole, and a row whose cells carry none gives
// nullopt.
std::optional<int> EditingController::_get_issue_index_from_row(int row) const
{
    // Column 0 first, then the others left to right: a further link row of an
    // issue answers from its link column.
    for (int c = 0; c < IssueTableView::COLS.size(); ++c) {
        const QVariant v = m_table->cellData(row, c, Qt::UserRole);
        if (v.isValid())
            return v.toInt();
    }
    return std::nullopt;
}

int EditingController::_get_row_from_issue_index(int issue_index) const
{
    return m_table->issueModel()->firstRowOfPosition(issue_index);
}

// Asks only when there is something to lose: a hidden or unchanged form passes at once. A true
// result clears nothing, that is left to the caller; on false the form has the keyboard again and
// the caller must stop.
bool EditingController::mayDiscardDraft()
{
    if (form_wrap->isHidden() || !form_wrap->hasChanges())
        return true;
    MessageSpec spec;
    spec.parent = m_window;
    spec.icon = QMessageBox::Question;
    spec.title = i18n_t(QStringLiteral("입력 내용 버리기"));
    spec.text = i18n_t(QStringLiteral("양식에 입력한 내용이 아직 문서에 없습니다. 버릴까요?"));
    spec.buttons = { PromptButton { i18n_t(QStringLiteral("계속 편집")), QMessageBox::RejectRole },
        PromptButton { i18n_t(QStringLiteral("버리기")), QMessageBox::DestructiveRole } };
    // Enter and Escape both keep the typing: only a deliberate choice throws it away.
    spec.defaultButton = 0;
    spec.escapeButton = 0;
    if (prompts().message(spec) == 1)
        return true;
    form_wrap->focus_name();
    return false;
}

// Packs input that is not yet in the document for restore_draft: the form's fields and, in edit
// mode, the issue's present position. When the loaded issue has been removed, "editing" is left
// out, so the draft comes back as a new issue.
std::optional<json::Value> EditingController::draft()
{
    if (form_wrap->isHidden() || !form_wrap->hasChanges())
        return std::nullopt;
    json::Value d = json::Object {};
    d.set(QStringLiteral("form"), form_wrap->draft());
    if (is_editing && editing_record) {
        const int at = m_doc->positionOf(m_target);
        if (at >= 0)
            d.set(QStringLiteral("editing"), json::Value::number(at));
    }
    return d;
}

// Order matters: edit mode is left first, then the form gets its starting state (the issue's
// fields, or empty), and the draft goes in last, because loading and clearing would both overwrite
// it. Without a "form" object nothing is touched.
void EditingController::restore_draft(const json::Value& draft)
{
    const json::Value* fields = draft.find(QStringLiteral("form"));
    if (!fields || !fields->isObject())
        return;
    const json::Value* editing = draft.find(QStringLiteral("editing"));
    bool ok = false;
    const int pos = editing && editing->isNumber() ? editing->numberText().toInt(&ok) : -1;
    if (is_editing)
        cancel_edit();
    // makeIssueCurrent stands last so that the table moves only for a position the document has;
    // on_select_row then loads the row that is current.
    if (ok && pos >= 0 && pos < m_doc->size() && m_table->makeIssueCurrent(pos)) {
        on_select_row(); // edit mode on that issue: its fields are what the draft changed
    } else {
        form_wrap->clear_form();
        if (form_wrap->isHidden()) {
            act_toggle_form->setChecked(true);
            toggle_form(true);
        }
    }
    form_wrap->restore_draft(*fields);
    form_wrap->focus_name();
}

void EditingController::stepHistory(bool back)
{
    // The step's own command, before it runs: a reload or a merge keeps its
    // place itself (the window follows the replaced issues).
    const QUndoCommand* step = m_history->command(back ? m_history->index() - 1 : m_history->index());
    const quint64 before = m_doc->revision();
    if (back)
        m_history->undo();
    else
        m_history->redo();
    // Only a step that made exactly one change to the document is followed, since lastChange()
    // describes just one. If undo did nothing because it stands at the oldest step kept, the
    // revision is unchanged and the table stays put.
    if (!step || dynamic_cast<const WholeDocumentCommand*>(step) || m_doc->revision() != before + 1)
        return;
    // The issue the step acted on is current and in view; after a removal,
    // the one that now stands in its place.
    const DocumentChange& change = m_doc->lastChange();
    if (change.kind == DocumentChange::Kind::Removed)
        showNearest(change.position);
    else if (change.kind != DocumentChange::Kind::Reset)
        m_table->makeIssueCurrent(change.position);
}

// removed is the position the issue had before it went. With position 3 removed from six issues,
// the search tries 2, 1, 0, then 3 and 4, where 3 now holds the issue that was at 4.
void EditingController::showNearest(int removed)
{
    // The next one down the list (the list runs newest first), else the one
    // above; only issues the table shows count.
    for (int p = removed - 1; p >= 0; --p)
        if (m_table->makeIssueCurrent(p))
            return;
    for (int p = removed; p < m_doc->size(); ++p)
        if (m_table->makeIssueCurrent(p))
            return;
}

// Runs on selection changes, including those a rebuilt table reports, so the form's notice is
// checked again after such a rebuild. updateActions comes last because it reads the button set
// here.
void EditingController::update_edit_button_enabled()
{
    bt_edit_selected->setEnabled(m_table->selectionModel() && m_table->selectionModel()->hasSelection());
    refreshEditTarget();
    updateActions();
}

// Looks the loaded issue up by identity and compares its content with the copy taken at loading.
// An issue that only moved is Unchanged, and one changed and then undone is Unchanged again, as
// nothing is remembered between calls.
EditingController::TargetState EditingController::targetState() const
{
    if (!is_editing || !editing_record)
        return TargetState::None;
    const int at = m_doc->positionOf(m_target);
    if (at < 0)
        return TargetState::Removed;
    return m_doc->at(at) == *editing_record ? TargetState::Unchanged : TargetState::Changed;
}

void EditingController::refreshEditTarget()
{
    if (m_replacing)
        return;
    const TargetState state = targetState();
    // The label gives the issue's present position, not the one at loading, and is empty with no
    // target or a removed one. The notice is handed over even when empty, so that it replaces an
    // earlier warning.
    const int at = state == TargetState::None ? -1 : m_doc->positionOf(m_target);
    form_wrap->showEditTarget(at >= 0 ? tolvane::issueLabel(*m_doc, at) : QString());
    QString notice;
    if (state == TargetState::Changed)
        notice = i18nFill(QStringLiteral("양식에 불러온 뒤 이 이슈가 바뀌었습니다 (지금: {issue}). 수정하기 전에 "
                                         "확인합니다."),
            { { QStringLiteral("{issue}"), tolvane::issueLabel(*m_doc, at) } });
    else if (state == TargetState::Removed)
        notice = i18nFill(QStringLiteral("양식에 불러온 이슈 {name}은(는) 그 뒤에 지워졌습니다. 수정을 누르면 새 "
                                         "이슈로 추가할지 묻습니다."),
            { { QStringLiteral("{name}"), doc::issueName(*editing_record) } });
    form_wrap->showTargetNotice(notice);
}

// Closing empties the form without asking; the question belongs before the call. The check state
// of act_toggle_form is the caller's to set. updateActions comes last because it reads whether the
// form is hidden.
void EditingController::toggle_form(bool checked)
{
    form_wrap->setVisible(checked);
    act_toggle_form->setText(i18n_t(checked ? QStringLiteral("닫기") : QStringLiteral("등록")));
    if (checked)
        form_wrap->focus_name(); // the opened form is ready for typing
    else
        form_wrap->clear_form();
    updateActions();
}

void EditingController::closeForm()
{
    act_toggle_form->setChecked(false);
    toggle_form(false);
}

void EditingController::updateUndoCaptions()
{
    const QString undo = m_history->undoCaption();
    const QString redo = m_history->redoCaption();
    // The dropped case is tested first: undo has then stopped at the oldest step kept, and the
    // text says why instead of showing the plain caption.
    act_undo->setText(m_history->undoDropped()
            ? i18n_t(QStringLiteral("실행 취소: 이전 단계는 메모리를 아끼려고 지웠습니다"))
            : undo.isEmpty()
            ? i18n_t(QStringLiteral("실행 취소"))
            : i18nFill(QStringLiteral("실행 취소: {command}"), { { QStringLiteral("{command}"), undo } }));
    act_redo->setText(redo.isEmpty()
            ? i18n_t(QStringLiteral("다시 실행"))
            : i18nFill(QStringLiteral("다시 실행: {command}"), { { QStringLiteral("{command}"), redo } }));
    act_undo->setEnabled(m_history->canUndo());
    act_redo->setEnabled(m_history->canRedo());
}

void EditingController::applyLanguage(const QString& code)
{
    updateUndoCaptions();
    const i18n::LangMap& map = i18n::load_lang_map(code);
    QStringList labels;
    for (const QString& c : LINK_COLS)
        labels << map.value(c, c);
    form_wrap->setLinkHeaders(labels);
    act_toggle_form->setText(i18n_t(act_toggle_form->isChecked() ? QStringLiteral("닫기") : QStringLiteral("등록")));
}

void EditingController::on_select_row()
{
    const int row = m_table->currentRow();
    if (row < 0) {
        prompt::information(m_window, kNotice, QStringLiteral("먼저 목록에서 편집할 이슈를 선택하세요."));
        return;
    }
    const std::optional<int> pos = _get_issue_index_from_row(row);
    if (!pos)
        return;
    const json::Value& issue = m_doc->at(*pos);
    // The copy and the identity are taken before edit mode starts, because
    // update_edit_mode_controls already compares them with the document. editing_record has to be
    // a copy: it is the state at loading, against which later changes are noticed.
    editing_record = issue;
    m_target = m_doc->idAt(*pos);
    form_wrap->loadIssue(issue);
    if (!form_wrap->isVisible()) {
        act_toggle_form->setChecked(true);
        toggle_form(true);
    }
    update_edit_mode_controls(true);
    // The issue being edited is in view; the table keeps it there as the
    // form takes its room.
    m_table->scrollCurrentIntoView();
    form_wrap->focus_name();
}

// Also ends an update or a deletion, not only a cancelled edit. It drops the fields and the
// table's current cell without asking, so a question comes before the call and a row is made
// current after it.
void EditingController::cancel_edit()
{
    form_wrap->clear_form();
    m_table->clearSelection();
    m_table->setCurrentCell(-1, -1);
    update_edit_button_enabled();
    closeForm();
    update_edit_mode_controls(false);
}

// is_editing is set first, since targetState and updateActions read it. In edit mode the toggle is
// disabled for the user; closeForm() can still uncheck it, as setChecked() works on a disabled
// action.
void EditingController::update_edit_mode_controls(bool editing)
{
    is_editing = editing;
    bt_cancel_edit->setEnabled(editing);
    if (editing)
        bt_edit_selected->setEnabled(false);
    else
        update_edit_button_enabled();
    act_toggle_form->setEnabled(!editing);
    form_wrap->setEditing(editing);
    if (!editing) {
        editing_record.reset();
        m_target = 0;
    }
    refreshEditTarget();
    updateActions();
}

void EditingController::create_issue()
{
    try {
        // false means the name was missing and the user has been told; the form stays as typed. An
        // exception from the push leaves it too, since it is cleared only after the step went
        // through.
        if (!appendForm())
            return;
        form_wrap->clear_form();
        if (act_toggle_form->isChecked())
            closeForm();
        // The new issue went in at the end: with four issues it took position 4, and size() - 1 is
        // now 4.
        showResult(m_doc->size() - 1);
    } catch (...) {
        prompt::failed(
            m_window, QStringLiteral("생성 중 오류"), std::current_exception(), prompt::FailureText::Details);
    }
}

// Shared by create_issue and offerAsNewIssue. It neither clears the form nor changes the mode, so
// both can keep the input on failure. A name of spaces alone is trimmed to nothing and refused.
bool EditingController::appendForm()
{
    const QString name = form_wrap->nameText().trimmed();
    if (name.isEmpty()) {
        prompt::information(m_window, kNotice, kNameRequired);
        return false;
    }
    const QString desc = leftCodePoints(form_wrap->descText().trimmed(), LIMIT_STORED_TEXT);
    json::Value record = doc::makeIssue(name, desc, form_wrap->_links_dump());
    form_wrap->writeMarks(record);
    const QDateTime now = QDateTime::currentDateTime();
    schema::setStamp(record, schema::Field::Created, now);
    schema::setStamp(record, schema::Field::Modified, now);
    m_history->push(new InsertIssueCommand(m_doc, m_doc->size(), std::move(record)));
    return true;
}

// Cancel is the default and the Escape answer, and leaves edit mode and the fields as they are.
// editing_record can be read here because the Removed state exists only while it is set.
void EditingController::offerAsNewIssue()
{
    // The issue is gone: writing the form at its old place would put it over another one.
    MessageSpec spec;
    spec.parent = m_window;
    spec.icon = QMessageBox::Question;
    spec.title = i18n_t(QStringLiteral("수정 확인"));
    spec.text = i18nFill(QStringLiteral("양식에 불러온 이슈 {name}은(는) 그 뒤에 지워졌습니다. 양식의 내용을 새 "
                                        "이슈로 추가할까요?"),
        { { QStringLiteral("{name}"), doc::issueName(*editing_record) } });
    spec.buttons = { PromptButton { i18n_t(QStringLiteral("새 이슈로 추가")), QMessageBox::AcceptRole },
        PromptButton { i18n_t(QStringLiteral("취소")), QMessageBox::RejectRole } };
    spec.defaultButton = 1;
    spec.escapeButton = 1;
    if (prompts().message(spec) != 0)
        return;
    try {
        if (!appendForm())
            return;
    } catch (...) {
        prompt::failed(
            m_window, QStringLiteral("생성 중 오류"), std::current_exception(), prompt::FailureText::Details);
        return;
    }
    cancel_edit();
    showResult(m_doc->size() - 1);
}

void EditingController::update_issue()
{
    const int row = m_table->currentRow();
    const TargetState state = targetState();
    // Tested before the row, because a removed issue may leave the table with no current row, and
    // the offer would then never be made.
    if (state == TargetState::Removed) {
        offerAsNewIssue();
        return;
    }
    if (row < 0)
        return;
    const std::optional<int> pos = _get_issue_index_from_row(row);
    if (state == TargetState::Changed) {
        // Both named: what the form was loaded from, and what it would be written over.
        const QString text = i18nFill(QStringLiteral("양식에 불러온 이슈 {name}은(는) 그 뒤에 바뀌었습니다. "
                                                     "{issue}에 양식의 내용을 쓸까요?"),
            { { QStringLiteral("{name}"), doc::issueName(*editing_record) },
                { QStringLiteral("{issue}"), issueLabel(*m_doc, pos) } });
        if (!prompt::question(m_window, i18n_t(QStringLiteral("수정 확인")), text, QMessageBox::No))
            return;
    } else if (!prompt::question(m_window, QStringLiteral("수정 확인"), QStringLiteral("선택한 이슈를 수정할까요?"),
                   issueLabel(*m_doc, pos)))
        return;
    if (!pos)
        return;
    const QString name = leftCodePoints(form_wrap->nameText().trimmed(), LIMIT_STORED_TEXT);
    if (name.isEmpty()) {
        prompt::information(m_window, kNotice, kNameRequired);
        return;
    }
    const QString desc = leftCodePoints(form_wrap->descText().trimmed(), LIMIT_STORED_TEXT);
    // The record keeps the members the form does not show, in their places.
    const json::Value& before = m_doc->at(*pos);
    json::Value record = before;
    schema::setMember(record, schema::Field::Name, name);
    schema::setMember(record, schema::Field::Desc, desc);
    schema::setMember(record, schema::Field::Links, form_wrap->_links_dump());
    form_wrap->writeMarks(record);
    // An update that changes nothing leaves the moment of the last change.
    if (record != before)
        schema::setStamp(record, schema::Field::Modified, QDateTime::currentDateTime());
    m_history->push(new ReplaceIssueCommand(m_doc, *pos, std::move(record)));
    // cancel_edit clears the current cell, so the result is shown after it; a replacement keeps
    // its position, so *pos still fits.
    cancel_edit();
    showResult(*pos);
}

// With the keyboard in the form, the key flips only the form's box, which reaches the document on
// create or update. Otherwise the current issue is changed at once, without a question, as one
// step that can be undone.
void EditingController::toggleDone()
{
    const QWidget* focus = QApplication::focusWidget();
    if (!form_wrap->isHidden() && focus && form_wrap->isAncestorOf(focus)) {
        form_wrap->setDoneChecked(!form_wrap->doneChecked());
        return;
    }
    const int row = m_table->currentRow();
    const std::optional<int> pos = row < 0 ? std::nullopt : _get_issue_index_from_row(row);
    if (!pos)
        return;
    json::Value record = m_doc->at(*pos);
    schema::setDone(record, !schema::isDone(record));
    schema::setStamp(record, schema::Field::Modified, QDateTime::currentDateTime());
    // If this issue is also the one loaded in the form, it now differs from the copy kept at
    // loading, and targetState gives Changed.
    m_history->push(new ReplaceIssueCommand(m_doc, *pos, std::move(record)));
    // The issue stays current, so the key can be pressed again on it.
    m_table->makeIssueCurrent(*pos);
}

void EditingController::delete_issue()
{
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    const std::optional<int> pos = _get_issue_index_from_row(row);
    if (!prompt::question(
            m_window, QStringLiteral("삭제"), QStringLiteral("선택한 이슈를 삭제할까요?"), issueLabel(*m_doc, pos)))
        return;
    if (!pos)
        return;
    m_history->push(new RemoveIssueCommand(m_doc, *pos));
    form_wrap->clear_form();
    cancel_edit();
    // *pos is the place the issue had. cancel_edit has cleared the current cell, so the neighbour
    // is chosen after it.
    showNearest(*pos);
    m_table->setFocus(Qt::OtherFocusReason); // Down goes on from there
}

} // namespace tolvane
