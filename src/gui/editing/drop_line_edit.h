#pragma once
// The link field: a dropped file, folder or web address replaces its text.
#include <QLineEdit>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;

namespace tolvane {

class DropLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit DropLineEdit(QWidget* parent = nullptr, bool use_file_uri = true);

    // A dropped local file arrives as a file URL when true, as its path otherwise.
    bool use_file_uri;

    // Replaces the whole text as one edit that the field's validator checks,
    // as it checks a paste: a text it refuses leaves the field as it was.
    void replaceText(const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What a drop of this data puts into the field; empty when it gives nothing.
    QString droppedText(const QMimeData* data) const;
};

} // namespace tolvane
