/*
 * Tells the user what a reload changed and offers to take it back. showReload must run once the
 * reload's command is on the history: it remembers that command in m_step and puts counts and a
 * few names on the bar. From then on every index change of the history goes through followHistory,
 * which switches the undo button or closes the bar. m_step is only compared with commands on the
 * stack, and null means there is no reload left to follow.
 */
#include "gui/files/reload_notice.h"

#include "core/files/issue_changes.h"
#include "core/files/project_document.h"
#include "gui/editing/document_history.h"
#include "gui/files/notice_bar.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"

#include <QPushButton>
#include <QStringList>

namespace tolvane {

namespace {

constexpr int kNamed = 3; // issues named per kind of change; the rest are counted
constexpr int kNameChars = 40;

struct Named {
    QStringList labels;
    int more = 0;
};

// The positions index into issues, so each list must come with the document it was made for.
Named named(const Document& issues, const std::vector<int>& positions)
{
    Named out;
    for (int p : positions) {
        // With 5 positions, the fourth pass finds 3 labels, sets more to 2 and stops.
        if (out.labels.size() == kNamed) {
            out.more = int(positions.size()) - kNamed;
            break;
        }
        QString name = doc::issueName(issues[size_t(p)]).simplified();
        // A name of 41 characters becomes 39 and an ellipsis, 40 in all; one of exactly 40 stays
        // whole.
        if (name.size() > kNameChars)
            name = name.left(kNameChars - 1) + QChar(0x2026);
        // The name goes in last, so a "%1" inside it is not taken for a placeholder.
        out.labels << QStringLiteral("%1. %2").arg(p + 1).arg(name);
    }
    return out;
}

QString listed(const QString& key, const Named& n)
{
    if (n.labels.isEmpty())
        return QString();
    QString list = n.labels.join(QStringLiteral(", "));
    if (n.more > 0)
        list += QLatin1Char(' ')
            + i18nFill(QStringLiteral("외 {count}건"), { { QStringLiteral("{count}"), QString::number(n.more) } });
    // The leading space parts this sentence from the one before; an empty group adds neither.
    return QLatin1Char(' ') + i18nFill(key, { { QStringLiteral("{list}"), list } });
}

} // namespace

ReloadNotice::ReloadNotice(ProjectDocument* document, DocumentHistory* history, QWidget* parent)
    : QObject(parent)
    , m_doc(document)
    , m_history(history)
    , m_bar(new NoticeBar(QStringLiteral("reload_notice"), parent))
{
    setObjectName(QStringLiteral("reload_notice_controller"));
    m_undo = m_bar->addCaptionedButton(QStringLiteral("bt_reload_undo"), QStringLiteral("실행 취소"));
    connect(m_undo, &QPushButton::clicked, this, guarded([this] { undo(); }));
    connect(m_bar->addCaptionedButton(QStringLiteral("bt_reload_close"), QStringLiteral("닫기")), &QPushButton::clicked,
        this, guarded([this] {
            m_step = nullptr;
            m_bar->hide();
        }));
    connect(m_history, &QUndoStack::indexChanged, this, guarded([this] { followHistory(); }));
    // Another document took this one's place.
    connect(m_doc, &ProjectDocument::replaced, this, guarded([this] {
        m_step = nullptr;
        m_bar->hide();
    }));
}

void ReloadNotice::showReload(const QString& fileName, const Document& before, const Document& after)
{
    // index() counts the applied commands, so the newest one sits just below it; at 0 there is
    // none and the button is disabled.
    m_step = m_history->index() > 0 ? m_history->command(m_history->index() - 1) : nullptr;
    m_undo->setEnabled(m_step != nullptr);
    const files::IssueChanges changes = files::compareIssues(before, after);
    const Named added = named(after, changes.added);
    // Removed issues exist only in the old document, so their names and numbers come from before.
    const Named removed = named(before, changes.removed);
    const Named changed = named(after, changes.changed);
    const QString counts[] = { QString::number(changes.added.size()), QString::number(changes.removed.size()),
        QString::number(changes.changed.size()) };
    m_bar->showMessage([fileName, added, removed, changed, a = counts[0], r = counts[1], c = counts[2]]() -> QString {
        return i18nFill(QStringLiteral("{filename} 파일이 다른 프로그램에서 바뀌어 다시 불러왔습니다: 새 이슈 "
                                       "{added}건, 지운 이슈 {removed}건, 바뀐 이슈 {changed}건."),
                   { { QStringLiteral("{filename}"), fileName }, { QStringLiteral("{added}"), a },
                       { QStringLiteral("{removed}"), r }, { QStringLiteral("{changed}"), c } })
            + listed(QStringLiteral("새 이슈: {list}."), added) + listed(QStringLiteral("지운 이슈: {list}."), removed)
            + listed(QStringLiteral("바뀐 이슈: {list}."), changed);
    });
}

void ReloadNotice::undo()
{
    // Checked again at the click, since undo() takes back whatever is newest, which could be a
    // later edit.
    if (m_step && m_history->index() > 0 && m_history->command(m_history->index() - 1) == m_step)
        m_history->undo();
    m_step = nullptr;
    m_bar->hide();
}

void ReloadNotice::followHistory()
{
    if (!m_step || m_bar->isHidden())
        return;
    // Stays -1 when the command is no longer on the stack; the button is then disabled.
    int at = -1;
    for (int i = 0; i < m_history->count(); ++i)
        if (m_history->command(i) == m_step)
            at = i;
    // Commands from index() upwards are undone. With the reload at position 2, index 3 leaves the
    // button enabled, index 4 disables it, and index 2 closes the notice.
    if (at >= m_history->index()) {
        // The reload was undone by other means: the notice has done its work.
        m_step = nullptr;
        m_bar->hide();
        return;
    }
    // Undo takes back the newest step only: with edits after the reload, the
    // notice no longer offers it.
    m_undo->setEnabled(at >= 0 && at == m_history->index() - 1);
}

} // namespace tolvane
