#include "gui/view/cell_widgets.h"

#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QtMath>

namespace tolvane {

const bool HIDE_INACTIVE = true;

namespace {
constexpr auto kWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
constexpr int kCacheLimit = 200000;
} // namespace

CellLabel::CellLabel(QWidget* parent)
    : QLabel(parent)
{
}

// QLabel sets its text document to break at word boundaries only whenever it
// lays the text out again (after a resize, a new text or font). Once it has,
// the document is told to break anywhere as a last resort.
void CellLabel::applyWrapMode() const
{
    if (!m_wrapDirty || !wordWrap())
        return;
    m_wrapDirty = false;
    // When every word fits, breaking at word boundaries is all that happens
    // either way; the label is left to lay its text out once.
    // (With room to spare: part of a title is bold and larger.)
    if (m_plain && fontMetrics().horizontalAdvance(m_longestWord) * 5 / 4 + 2 <= contentsRect().width())
        return;
    (void)QLabel::heightForWidth(width()); // lets the label set up its document first
    if (auto* doc = findChild<QTextDocument*>()) {
        QTextOption opt = doc->defaultTextOption();
        if (opt.wrapMode() != kWrap) {
            opt.setWrapMode(kWrap);
            doc->setDefaultTextOption(opt);
        }
    }
}

void CellLabel::setShownText(const QString& text)
{
    m_plain = true;
    m_longestWord.clear();
    int start = -1;
    int longest = 0;
    for (int i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (!space && start < 0)
            start = i;
        if (space && start >= 0) {
            if (i - start > longest) {
                longest = i - start;
                m_longestWord = text.mid(start, i - start);
            }
            start = -1;
        }
    }
    m_wrapDirty = true;
}

int CellLabel::heightForWidth(int w) const
{
    applyWrapMode();
    return QLabel::heightForWidth(w);
}

bool CellLabel::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::Polish:
        m_wrapDirty = true;
        break;
    default:
        break;
    }
    return QLabel::event(e);
}

void CellLabel::paintEvent(QPaintEvent* e)
{
    applyWrapMode();
    QLabel::paintEvent(e);
}

QLabel* makePlainLabel(const QString& text, bool wrap, QWidget* parent)
{
    auto* l = new CellLabel(parent);
    l->setTextFormat(Qt::AutoText);
    l->setText(text);
    if (!Qt::mightBeRichText(text))
        l->setShownText(text);
    l->setWordWrap(wrap);
    // Text is selected with the mouse; the label takes no focus, so the keys
    // stay with the table and move between issues.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setFocusPolicy(Qt::NoFocus);
    l->setStyleSheet(QStringLiteral("border:0; background:transparent; padding:0px;"));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    l->setMargin(0);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

QString titleMarkup(int number, const QString& name)
{
    // The name goes in as it is: markup in a name is shown as rich text.
    return QStringLiteral("<span style=\"font-weight:700; font-size:110%\">") + QString::number(number)
        + QStringLiteral(".</span> ") + name;
}

QLabel* makeTitleLabel(int number, const QString& name, QWidget* parent)
{
    // Wrapped like the other cells only when the title is wider than its
    // column: a title that fits stays on one line, a longer one is not cut.
    auto* l = static_cast<CellLabel*>(makePlainLabel(QString(), true, parent));
    l->setTextFormat(Qt::RichText);
    l->setText(titleMarkup(number, name));
    if (Qt::mightBeRichText(name))
        l->clearShownText();
    else
        l->setShownText(QString::number(number) + QStringLiteral(". ") + name);
    return l;
}

QWidget* makeLinkCell(const QString& link, bool enabled, QWidget* parent, std::function<void(const QString&)> open)
{
    auto* cell = new QWidget(parent);
    auto* lay = new QHBoxLayout(cell);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(kLinkCellSpacing);
    auto* button = new QPushButton(cell);
    button->setObjectName(QStringLiteral("open_button"));
    i18n_register(button, QStringLiteral("열기"));
    button->setMinimumWidth(kOpenButtonWidth);
    button->setMaximumWidth(kOpenButtonWidth);
    button->setFixedHeight(kOpenButtonHeight);
    // Not a Tab stop: Tab would visit every row's button before leaving the
    // table; Space on the row presses it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setEnabled(!link.trimmed().isEmpty() && enabled);
    if (HIDE_INACTIVE && !enabled)
        button->setVisible(false);
    QObject::connect(button, &QPushButton::clicked, cell, guarded([link, open] { open(link); }));
    lay->addWidget(button, 0);
    lay->addWidget(makePlainLabel(link, true, cell), 1);
    return cell;
}

CellMeasurer::CellMeasurer()
    : m_doc(std::make_unique<QTextDocument>())
{
    m_doc->setUndoRedoEnabled(false);
    // Kept by every root frame the document makes for a new text.
    m_doc->setDocumentMargin(0);
}

CellMeasurer::~CellMeasurer() = default;

void CellMeasurer::setFont(const QFont& font)
{
    if (font == m_font && m_fontId)
        return;
    m_font = font;
    const QString key = font.key();
    auto it = m_fontIds.find(key);
    if (it == m_fontIds.end())
        it = m_fontIds.insert(key, quint32(m_fontIds.size() + 1));
    m_fontId = it.value();
    m_doc->setDefaultFont(font);
}

int CellMeasurer::height(Kind kind, const QString& text, int width)
{
    const bool wraps = kind != Kind::PlainNoWrap;
    Key key { text, wraps ? width : -1, quint8(kind), m_fontId };
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return it.value();

    // An empty label lays nothing out; its size hint is one line.
    if (text.isEmpty() && kind != Kind::Title) {
        const int h = QFontMetrics(m_font).lineSpacing();
        m_cache.insert(key, h);
        return h;
    }
    // As the label does: left aligned, breaking as CellLabel breaks, the text
    // as rich text when it is marked up (or is a title), without margins.
    QTextOption opt = m_doc->defaultTextOption();
    opt.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    opt.setWrapMode(wraps ? kWrap : QTextOption::ManualWrap);
    m_doc->setDefaultTextOption(opt);
    if (kind == Kind::Title || Qt::mightBeRichText(text))
        m_doc->setHtml(text);
    else
        m_doc->setPlainText(text);
    m_doc->setTextWidth(wraps ? width : -1);
    const int h = qCeil(m_doc->size().height());
    if (text.size() > 4096)
        m_doc->setPlainText(QString()); // do not hold on to a long text's layout

    if (m_cache.size() > kCacheLimit)
        m_cache.clear();
    m_cache.insert(key, h);
    return h;
}

} // namespace tolvane
