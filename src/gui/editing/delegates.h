#pragma once
// Delegates of the link table: cell texts wrap instead of being elided, rows
// are as tall as their wrapped text, and the cell editors hold the field limits.
#include <QStyledItemDelegate>

class QTableView;

namespace tolvane {

class WrapDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit WrapDelegate(QTableView* view, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QTableView* view; // whose column widths the size hint reads
};

// Column 1 holds links (LIMIT_LINK code points), column 2 notes (LIMIT_NOTE).
class LinkNoteDelegate : public WrapDelegate {
    Q_OBJECT

public:
    using WrapDelegate::WrapDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A link longer than the limit (from a file) comes into the editor whole.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
};

} // namespace tolvane
