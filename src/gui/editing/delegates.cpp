/*
 * Draws and measures table cells as wrapped text, and attaches length limiters to the line edits
 * opened for links and notes. A limiter is attached when the editor is created and looked up again
 * when the editor is filled, so creation must come first.
 */
#include "gui/editing/delegates.h"

#include "gui/editing/limiters.h"

#include <QLineEdit>
#include <QTableView>
#include <QTextDocument>

namespace tolvane {

WrapDelegate::WrapDelegate(QTableView* view, QObject* parent)
    : QStyledItemDelegate(parent)
    , view(view)
{
}

void WrapDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    opt.textElideMode = Qt::ElideNone;
    QStyledItemDelegate::paint(painter, opt, index);
}

QSize WrapDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int columnWidth = view ? view->columnWidth(index.column()) : 0;
    // A 200 pixel column wraps at 192. A 30 pixel one, or no view at all, falls back to 40, so the
    // text never wraps at a zero or negative width.
    const int width = qMax(40, columnWidth - 8);
    QTextDocument doc;
    doc.setDefaultFont(option.font);
    doc.setPlainText(index.data(Qt::DisplayRole).toString());
    doc.setTextWidth(width);
    return QSize(width, int(doc.size().height()) + 8);
}

QWidget* LinkNoteDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Editors that are not line edits, and other columns, pass through without a limiter.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        if (index.column() == 1)
            new CodePointLimiter(line, LIMIT_LINK, CodePointLimiter::Overflow::Refuse);
        else if (index.column() == 2)
            new CodePointLimiter(line, LIMIT_NOTE);
    }
    return editor;
}

void LinkNoteDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // The limiter is found as a child object of the line edit; if its parent were something else,
    // a link would take the default path below.
    auto* limiter = line ? line->findChild<CodePointLimiter*>() : nullptr;
    if (index.column() == 1 && limiter) {
        limiter->adopt(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

} // namespace tolvane
