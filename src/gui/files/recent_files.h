#pragma once
// 파일 › 최근 파일: the documents opened or saved last, the latest first, and
// an entry that clears the list. A document no longer on disk stays listed
// but disabled, so a drive that comes back brings it back.
#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;

namespace tolvane {

class RecentFiles : public QObject {
    Q_OBJECT

public:
    explicit RecentFiles(QWidget* parent);

    QMenu* menu() const { return m_menu; }
    const QStringList& paths() const { return m_paths; }
    // The list as remembered from an earlier run (no changed signal).
    void set(const QStringList& paths);
    // A document was opened or saved under path: it goes first.
    void add(const QString& path);
    void clear();

signals:
    void openRequested(const QString& path);
    void changed();

private:
    void rebuild();

    QMenu* m_menu;
    QAction* m_clear;
    QStringList m_paths;
};

} // namespace tolvane
