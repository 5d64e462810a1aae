/*
 * Supplies two ready-wired menu actions, one opening the home page in the browser and one showing
 * the version box. Both are created through makeAction, which registers their Korean captions for
 * translation, and wire, which runs their handlers inside the guard. The AboutActions object owns
 * them, so they last only as long as it does.
 */
#include "gui/shell/about.h"

#include "core/build_config.h"
#include "gui/shell/actions.h"
#include "gui/shell/error_report.h"
#include "gui/shell/prompts.h"

#include <QDesktopServices>
#include <QUrl>

namespace tolvane {

AboutActions::AboutActions(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("about"));
    act_homepage = wire(makeAction(this, QStringLiteral("톨베인"), QStringLiteral("act_homepage")), this,
        [] { QDesktopServices::openUrl(QUrl(QStringLiteral(TOLVANE_HOMEPAGE_URL))); });
    act_copyright = wire(makeAction(this, QStringLiteral("저작권"), QStringLiteral("act_copyright")), this,
        [this] { show_copyright(); });
}

QList<QAction*> AboutActions::actions() const
{
    return { act_homepage, act_copyright };
}

void AboutActions::show_copyright()
{
    MessageSpec spec;
    // The box belongs to the window given to the constructor, since this object is no widget and
    // cannot be its parent.
    spec.parent = m_window;
    spec.icon = QMessageBox::Information;
    spec.title = QStringLiteral("버전");
    spec.text = QStringLiteral("• Tolvane ver ") + APP_VERSION + QStringLiteral("\n• ")
        + QStringLiteral(TOLVANE_MAKER_SITE) + QStringLiteral("\n• ") + QStringLiteral(TOLVANE_MAKER_EMAIL);
    spec.buttons = { PromptButton { QString(), QMessageBox::AcceptRole, QMessageBox::Ok } };
    prompts().message(spec);
}

} // namespace tolvane
