#pragma once
// The bar above the table that says the document's file was changed by
// another program while this window holds unsaved changes, and offers what
// can be done: merge the two, reload (dropping mine) or carry on (Save will
// ask before writing).
#include <QFrame>
#include <QString>

class QLabel;

namespace tolvane {

class DiskChangeBar : public QFrame {
    Q_OBJECT
public:
    explicit DiskChangeBar(QWidget* parent = nullptr);

    // Shows the bar for this file (its name is in the text). lockedOut:
    // the new version is sealed under a password this window does not
    // hold, and 다시 불러오기 asks for it.
    void showFor(const QString& path, bool lockedOut = false);
    bool lockedOut() const { return m_lockedOut; }

signals:
    void mergeRequested();
    void reloadRequested();
    void ignoreRequested();

private:
    void updateText();

    QLabel* m_text;
    QString m_path;
    bool m_lockedOut = false;
};

} // namespace tolvane
