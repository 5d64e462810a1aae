/*
 * Puts a message label and three buttons in a frame that starts hidden. A click only sends a
 * signal: the bar neither hides itself nor touches the file, so whoever is connected does both.
 * showFor keeps the path and the locked-out flag as fields, and updateText builds the message from
 * them, so a language switch can rebuild it without the caller.
 */
#include "gui/files/disk_change_bar.h"

#include "gui/i18n/i18n.h"
#include "gui/shell/accessibility.h"

#include <QAccessible>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tolvane {

DiskChangeBar::DiskChangeBar(QWidget* parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("disk_change_bar"));
    // A screen reader announces the bar when it appears, its message as its name.
    a11y::markAlert(this);
    setFrameShape(QFrame::StyledPanel);
    // A child widget does not fill its own background by default; the Window colour set below
    // needs this to show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xce)); // a notice, not an error
    p.setColor(QPalette::WindowText, QColor(0x33, 0x2b, 0x00));
    setPalette(p);

    // The message holds the file's name: made again at every language switch.
    i18nRelabel(this, [this] { updateText(); });
    m_text->setObjectName(QStringLiteral("disk_change_text"));
    m_text->setWordWrap(true);
    // A file name may hold characters such as < and >, which the label's default format detection
    // could take for markup.
    m_text->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_text, 1);
    auto* merge = new QPushButton(this);
    merge->setObjectName(QStringLiteral("bt_disk_merge"));
    i18n_register(merge, QStringLiteral("병합"));
    merge->setDefault(true);
    connect(merge, &QPushButton::clicked, this, &DiskChangeBar::mergeRequested);
    auto* reload = new QPushButton(this);
    reload->setObjectName(QStringLiteral("bt_disk_reload"));
    i18n_register(reload, QStringLiteral("다시 불러오기"));
    connect(reload, &QPushButton::clicked, this, &DiskChangeBar::reloadRequested);
    auto* ignore = new QPushButton(this);
    ignore->setObjectName(QStringLiteral("bt_disk_ignore"));
    i18n_register(ignore, QStringLiteral("무시"));
    connect(ignore, &QPushButton::clicked, this, &DiskChangeBar::ignoreRequested);
    for (QPushButton* b : { merge, reload, ignore })
        layout->addWidget(b);
    hide();
}

void DiskChangeBar::showFor(const QString& path, bool lockedOut)
{
    m_path = path;
    m_lockedOut = lockedOut;
    // Both fields must be set before this, and the text made before the alert, which would
    // otherwise announce the previous message.
    updateText();
    show();
    // Also when it stood already for an earlier change.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void DiskChangeBar::updateText()
{
    const QString text = m_lockedOut
        ? QStringLiteral("{filename} 파일이 다른 프로그램에서 바뀌었습니다. 이 창이 아는 암호로는 열리지 않으므로, "
                         "'다시 불러오기'를 누르면 암호를 묻습니다.")
        : QStringLiteral(
            "{filename} 파일이 다른 프로그램에서 바뀌었습니다. 이 창에는 저장하지 않은 변경 내용이 있습니다.");
    // Only the last part of the path is shown: /a/b/plan.txt gives plan.txt.
    const QString message = i18nFill(text, { { QStringLiteral("{filename}"), QFileInfo(m_path).fileName() } });
    m_text->setText(message);
    setAccessibleName(message);
}

} // namespace tolvane
