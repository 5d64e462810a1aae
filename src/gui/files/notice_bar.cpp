/*
 * Builds a frame, hidden at first, with a wrapping label and any buttons after it. The message is
 * kept as a function, not a string: showMessage and a language switch both go through refresh,
 * which composes the text anew for the label and the accessible name. Only showMessage also
 * announces it.
 */
#include "gui/files/notice_bar.h"

#include "gui/i18n/i18n.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tolvane {

namespace {

// The bar is an alert for assistive technology, named by its message.
QAccessibleInterface* noticeAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("tolvane::NoticeBar") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    // Null passes other classes on to the remaining factories and Qt's own.
    return nullptr;
}

} // namespace

NoticeBar::NoticeBar(const QString& objectName, QWidget* parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
{
    // Factories serve the whole process, so the static installs this one with the first bar only.
    static const bool installed = [] {
        QAccessible::installFactory(noticeAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(objectName);
    // A message in the new language after a switch, not read out again.
    i18nRelabel(this, [this] {
        // A hidden bar fails isVisibleTo and so stays hidden, since refresh ends in show();
        // m_compose is empty until the first showMessage.
        if (m_compose && isVisibleTo(parentWidget()))
            refresh(false);
    });
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xce)); // a notice, not an error
    p.setColor(QPalette::WindowText, QColor(0x33, 0x2b, 0x00));
    setPalette(p);
    m_text->setObjectName(objectName + QStringLiteral("_text"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_text, 1);
    hide();
}

QPushButton* NoticeBar::addCaptionedButton(const QString& objectName, const QString& koCaption)
{
    auto* button = new QPushButton(this);
    button->setObjectName(objectName);
    i18n_register(button, koCaption);
    layout()->addWidget(button);
    return button;
}

void NoticeBar::showMessage(std::function<QString()> compose)
{
    m_compose = std::move(compose);
    refresh(true);
}

QString NoticeBar::message() const
{
    return m_text->text();
}

void NoticeBar::refresh(bool announce)
{
    const QString text = m_compose();
    m_text->setText(text);
    setAccessibleName(text);
    show();
    if (announce) {
        // Sent last, so a screen reader answering the alert finds the new name on a bar already
        // shown.
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

} // namespace tolvane
