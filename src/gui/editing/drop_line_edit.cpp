/*
 * Turns a drop onto the line edit into a replacement of its whole text. Data with URLs or text is
 * accepted as it enters; on the drop, droppedText picks one string and replaceText puts it in
 * through the validator, while an empty result goes to QLineEdit's own handling.
 */
#include "gui/editing/drop_line_edit.h"

#include "gui/shell/guard.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace tolvane {

DropLineEdit::DropLineEdit(QWidget* parent, bool use_file_uri)
    : QLineEdit(parent)
    , use_file_uri(use_file_uri)
{
    setAcceptDrops(true);
}

void DropLineEdit::replaceText(const QString& text)
{
    // setText() would bypass the validator; an insertion over a selection of
    // everything goes through it.
    selectAll();
    insert(text);
}

QString DropLineEdit::droppedText(const QMimeData* data) const
{
    if (!data)
        return QString();
    // URLs are asked for before text, because a link dragged from a browser usually brings both.
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (urls.isEmpty())
            return QString();
        // Several files dropped at once: the field holds one link, the first.
        const QUrl& url = urls.first();
        if (!url.isLocalFile())
            return url.toString();
        const QString path = url.toLocalFile();
        return use_file_uri ? QUrl::fromLocalFile(path).toString() : path;
    }
    return data->text().trimmed();
}

void DropLineEdit::dragEnterEvent(QDragEnterEvent* event)
{
    runGuarded([&] {
        const QMimeData* data = event->mimeData();
        if (data && (data->hasUrls() || data->hasText()))
            event->acceptProposedAction();
        else
            QLineEdit::dragEnterEvent(event);
    });
}

void DropLineEdit::dropEvent(QDropEvent* event)
{
    runGuarded([&] {
        const QString text = droppedText(event->mimeData());
        if (text.isEmpty()) {
            QLineEdit::dropEvent(event);
            return;
        }
        replaceText(text);
        event->acceptProposedAction();
    });
}

} // namespace tolvane
