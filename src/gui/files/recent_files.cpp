#include "gui/files/recent_files.h"

#include "core/files/window_state.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/actions.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace tolvane {

RecentFiles::RecentFiles(QWidget* parent)
    : QObject(parent)
    , m_menu(new QMenu(parent))
{
    setObjectName(QStringLiteral("recent_files"));
    m_menu->setObjectName(QStringLiteral("recent_menu"));
    i18n_register(m_menu, QStringLiteral("최근 파일"));
    // Whether each file is still there is asked when the menu opens, not
    // at every start (a network drive may be slow to answer).
    connect(m_menu, &QMenu::aboutToShow, this, guarded([this] {
        for (QAction* a : m_menu->actions())
            if (const QString path = a->data().toString(); !path.isEmpty())
                a->setEnabled(QFileInfo(path).isFile());
    }));
    m_clear = makeAction(this, QStringLiteral("목록 지우기"), QStringLiteral("act_recent_clear"));
    wire(m_clear, this, [this] { clear(); });
    rebuild();
}

void RecentFiles::set(const QStringList& paths)
{
    m_paths = paths.mid(0, window_state::kRecentLimit);
    rebuild();
}

void RecentFiles::add(const QString& path)
{
    const QStringList before = m_paths;
    window_state::addRecent(m_paths, path);
    if (m_paths == before)
        return;
    rebuild();
    emit changed();
}

void RecentFiles::clear()
{
    if (m_paths.isEmpty())
        return;
    m_paths.clear();
    rebuild();
    emit changed();
}

void RecentFiles::rebuild()
{
    const QList<QAction*> old = m_menu->actions();
    for (QAction* a : old) {
        m_menu->removeAction(a);
        if (a != m_clear)
            a->deleteLater(); // the triggering entry may still be delivering its signal
    }
    int n = 0;
    for (const QString& path : m_paths) {
        ++n;
        // "1 plan.json — /home/u/docs": the name to find it by, the folder to tell two apart.
        const QFileInfo info(path);
        QString label = info.fileName() + QStringLiteral("  —  ") + QDir::toNativeSeparators(info.absolutePath());
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (n < 10)
            label = QLatin1Char('&') + QString::number(n) + QLatin1Char(' ') + label;
        else
            label = QStringLiteral("1&0 ") + label;
        auto* a = new QAction(label, m_menu);
        a->setObjectName(QStringLiteral("recent_%1").arg(n));
        a->setData(path);
        a->setToolTip(QDir::toNativeSeparators(path));
        m_menu->addAction(a);
        wire(a, this, [this, path] { emit openRequested(path); });
    }
    if (!m_paths.isEmpty())
        m_menu->addSeparator();
    m_clear->setEnabled(!m_paths.isEmpty());
    m_menu->addAction(m_clear);
}

} // namespace tolvane
