#include "gui/view/cell_widgets.h"

#include "core/document/issue_schema.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"
#include "gui/shell/palette_styles.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

namespace tolvane {

const bool HIDE_INACTIVE = true;

namespace {
constexpr auto kWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
constexpr int kCacheLimit = 200000;
constexpr qsizetype kCopiedCharLimit = 16 * 1024 * 1024;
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
    case QEvent::ApplicationPaletteChange:
        m_marksApplied = m_marks.empty() && !m_anyMarked; // the marks' colours follow the palette
        break;
    default:
        break;
    }
    return QLabel::event(e);
}

void CellLabel::paintEvent(QPaintEvent* e)
{
    applyWrapMode();
    applyMarks();
    QLabel::paintEvent(e);
}

namespace {
// Tells the marks' formats from the text's own (a title's bold number).
constexpr int kMarkProperty = QTextFormat::UserProperty + 1;
} // namespace

void CellLabel::setMarks(std::vector<query::TextSpan> marks)
{
    if (marks == m_marks)
        return;
    m_marks = std::move(marks);
    m_marksApplied = false;
    update();
}

void CellLabel::applyMarks()
{
    if (m_marksApplied)
        return;
    (void)QLabel::heightForWidth(width()); // lets the label set up its document first
    QTextDocument* doc = findChild<QTextDocument*>();
    if (!doc)
        return;
    m_marksApplied = true;
    if (m_anyMarked) {
        // The earlier marks out, each fragment keeping the rest of its format.
        std::vector<std::pair<QTextCharFormat, std::pair<int, int>>> marked;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().hasProperty(kMarkProperty))
                    marked.push_back({ f.charFormat(), { f.position(), f.length() } });
            }
        for (auto& [format, at] : marked) {
            format.clearProperty(kMarkProperty);
            format.clearBackground();
            format.clearForeground();
            QTextCursor c(doc);
            c.setPosition(at.first);
            c.setPosition(at.first + at.second, QTextCursor::KeepAnchor);
            c.setCharFormat(format);
        }
        m_anyMarked = false;
    }
    if (m_marks.empty())
        return;
    const MarkColours colours = searchMark(QGuiApplication::palette());
    QTextCharFormat mark;
    mark.setBackground(colours.ground);
    mark.setForeground(colours.text);
    mark.setProperty(kMarkProperty, true);
    const int end = doc->characterCount() - 1; // the last is the paragraph's end
    for (const query::TextSpan& m : m_marks) {
        const int from = std::clamp(m.start, 0, end);
        const int to = std::clamp(m.start + m.length, 0, end);
        if (from >= to)
            continue;
        QTextCursor c(doc);
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        c.mergeCharFormat(mark);
        m_anyMarked = true;
    }
}

QString CellLabel::copyableSelection() const
{
    if (!hasSelectedText())
        return QString();
    if (m_breaks.empty())
        return selectedText();
    const int start = selectionStart();
    const int end = start + int(selectedText().size());
    const QString shown = text();
    QString out;
    out.reserve(end - start);
    auto next = std::lower_bound(m_breaks.begin(), m_breaks.end(), start);
    for (int i = start; i < end && i < shown.size(); ++i) {
        if (next != m_breaks.end() && *next == i) {
            ++next;
            continue;
        }
        out += shown.at(i);
    }
    return out;
}

void CellLabel::cleanCopy(int mode) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto m = QClipboard::Mode(mode);
    if (m_breaks.empty() || !hasSelectedText() || (m == QClipboard::Selection && !clipboard->supportsSelection()))
        return;
    // Only the label's own copy of its selection is replaced.
    const int start = selectionStart();
    if (clipboard->text(m) == text().mid(start, selectedText().size()))
        clipboard->setText(copyableSelection(), m);
}

void CellLabel::contextMenuEvent(QContextMenuEvent* e)
{
    QLabel::contextMenuEvent(e); // the menu runs its own loop; its Copy has happened when it returns
    cleanCopy(QClipboard::Clipboard);
}

void CellLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    cleanCopy(QClipboard::Selection);
}

QString withUrlBreaks(const QString& text, std::vector<int>* inserted)
{
    if (inserted)
        inserted->clear();
    auto after = [](QChar c) { return c == u'/' || c == u'\\' || c == u'='; };
    auto before = [](QChar c) {
        return c == u'.' || c == u'?' || c == u'#' || c == u'&' || c == u'-' || c == u'_' || c == u'~' || c == u'%'
            || c == u',' || c == u';' || c == u'+' || c == u'@';
    };
    const int n = int(text.size());
    QString out;
    out.reserve(n + n / 4);
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const QChar prev = i > 0 ? text.at(i - 1) : QChar();
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        // Before a mark that has text on both sides, not inside a run of it
        // ("..", "--") and not where a break comes anyway.
        const bool breakBefore
            = before(c) && i > 0 && !prev.isSpace() && prev != c && !after(prev) && !next.isNull() && !next.isSpace();
        if (breakBefore) {
            if (inserted)
                inserted->push_back(int(out.size()));
            out += QChar(0x200B);
        }
        out += c;
        // After the last of a run ("//"), when text follows.
        if (after(c) && !next.isNull() && next != c && !next.isSpace()) {
            if (inserted)
                inserted->push_back(int(out.size()));
            out += QChar(0x200B);
        }
    }
    return out;
}

QString cellShownText(const QString& text, bool* cut)
{
    if (cut)
        *cut = false;
    if (text.size() <= LIMIT_SHOWN_TEXT) // UTF-16 units: never fewer than code points
        return text;
    int end = 0;
    for (int n = 0; n < LIMIT_SHOWN_TEXT && end < text.size(); ++n)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
    if (end >= text.size())
        return text;
    // Back to where a character (a grapheme) ends, looking at the text around
    // the cut only; a run of combining marks longer than that is cut between
    // code points.
    constexpr int kLookAround = 64;
    const int window = std::min(int(text.size()), end + kLookAround);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData(), window);
    graphemes.setPosition(end);
    if (!graphemes.isAtBoundary()) {
        const int previous = graphemes.toPreviousBoundary();
        if (previous > 0 && previous >= end - kLookAround)
            end = previous;
    }
    if (cut)
        *cut = true;
    return text.left(end) + QChar(0x2026);
}

namespace {

void noteCut(QLabel* label, bool cut)
{
    if (cut)
        label->setToolTip(Qt::convertFromPlainText(
            QStringLiteral("처음 %1자만 표시합니다. 검색과 보내기(TXT, CSV, HTML)에는 전체 내용이 쓰입니다.")
                .arg(LIMIT_SHOWN_TEXT)));
}

CellLabel* makeLabel(bool wrap, QWidget* parent)
{
    auto* l = new CellLabel(parent);
    l->setTextFormat(Qt::PlainText);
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

} // namespace

QLabel* makePlainLabel(const QString& text, bool wrap, QWidget* parent)
{
    bool cut = false;
    const QString shown = cellShownText(text, &cut);
    CellLabel* l = makeLabel(wrap, parent);
    l->setText(shown);
    l->setShownText(shown);
    noteCut(l, cut);
    return l;
}

QLabel* makeLinkLabel(const QString& link, QWidget* parent)
{
    bool cut = false;
    std::vector<int> breaks;
    const QString shown = withUrlBreaks(cellShownText(link, &cut), &breaks);
    CellLabel* l = makeLabel(true, parent);
    l->setText(shown);
    l->setShownText(shown);
    l->setInsertedBreaks(std::move(breaks));
    // Read as the link, without the breaks.
    l->setAccessibleName(link.left(LIMIT_SHOWN_TEXT));
    noteCut(l, cut);
    return l;
}

TitleMarks titleMarksOf(const json::Value& issue, QDate today)
{
    TitleMarks m;
    m.done = schema::isDone(issue);
    m.due = schema::date(issue, schema::Field::Due);
    m.overdue = !m.done && m.due.isValid() && m.due < today;
    m.tags = schema::tags(issue);
    m.tags.removeAll(QString());
    return m;
}

QString spokenTitleMarks(const TitleMarks& marks)
{
    QString out;
    if (marks.done)
        out += QStringLiteral(", ") + i18n_t(QStringLiteral("완료"));
    if (marks.due.isValid())
        out += QStringLiteral(", ")
            + i18nFill(marks.overdue ? QStringLiteral("기한 지남 {date}") : QStringLiteral("기한 {date}"),
                { { QStringLiteral("{date}"), schema::dateText(marks.due) } });
    if (!marks.tags.isEmpty())
        out += QStringLiteral(", ")
            + i18nFill(
                QStringLiteral("태그 {tags}"), { { QStringLiteral("{tags}"), marks.tags.join(QStringLiteral(", ")) } });
    return out;
}

QString titleMarkup(int number, const QString& name, const TitleMarks& marks)
{
    // The name is text: escaped, its spaces and line breaks kept.
    QString out = QStringLiteral("<span style=\"font-weight:700; font-size:110%\">") + QString::number(number)
        + QStringLiteral(".</span> <span style=\"white-space:pre-wrap")
        + (marks.done ? QStringLiteral("; text-decoration:line-through") : QString()) + QStringLiteral("\">")
        + cellShownText(name).toHtmlEscaped() + QStringLiteral("</span>");
    if (!marks.any())
        return out;
    // After the name, so the search's marks keep their places in the text.
    QStringList parts;
    if (marks.done)
        parts << QStringLiteral("\u2713");
    if (marks.due.isValid()) {
        // Overdue is said by a sign and a word in bold, not by a colour.
        const QString due = i18nFill(marks.overdue ? QStringLiteral("기한 지남 {date}") : QStringLiteral("기한 {date}"),
            { { QStringLiteral("{date}"), schema::dateText(marks.due) } })
                                .toHtmlEscaped();
        parts << (marks.overdue ? QStringLiteral("<b>\u26A0 ") + due + QStringLiteral("</b>") : due);
    }
    if (!marks.tags.isEmpty()) {
        QStringList tags;
        for (const QString& t : marks.tags)
            tags << QLatin1Char('#') + cellShownText(t).toHtmlEscaped();
        parts << QStringLiteral("<span style=\"white-space:pre-wrap\">") + tags.join(QLatin1Char(' '))
                + QStringLiteral("</span>");
    }
    return out + QStringLiteral("<br><span style=\"font-size:90%\">") + parts.join(QStringLiteral(" \u00B7 "))
        + QStringLiteral("</span>");
}

QLabel* makeTitleLabel(int number, const QString& name, QWidget* parent, const TitleMarks& marks)
{
    // Wrapped like the other cells only when the title is wider than its
    // column: a title that fits stays on one line, a longer one is not cut.
    bool cut = false;
    const QString shown = cellShownText(name, &cut);
    CellLabel* l = makeLabel(true, parent);
    l->setTextFormat(Qt::RichText);
    l->setText(titleMarkup(number, name, marks));
    l->setShownText(QString::number(number) + QStringLiteral(". ") + shown
        + (marks.tags.isEmpty() ? QString() : QLatin1Char(' ') + marks.tags.join(QLatin1Char(' '))));
    noteCut(l, cut);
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
    i18nComposeName(button, [link] {
        return i18nFill(QStringLiteral("열기: {link}"), { { QStringLiteral("{link}"), link } });
    });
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
    lay->addWidget(makeLinkLabel(link, cell), 1);
    return cell;
}

namespace {

// Spans of the field's text moved to where the label shows them: after a
// prefix, within the shown length, past the breaks inserted before them.
std::vector<query::TextSpan> shownSpans(
    std::vector<query::TextSpan> spans, int prefix, int shownLength, const std::vector<int>& breaks)
{
    auto shownAt = [&breaks](int p) {
        size_t k = 0;
        while (k < breaks.size() && breaks[k] <= p + int(k))
            ++k;
        return p + int(k);
    };
    std::vector<query::TextSpan> out;
    for (query::TextSpan s : spans) {
        const int end = std::min(s.start + s.length, shownLength);
        if (s.start >= end)
            continue;
        const int from = shownAt(s.start);
        const int to = shownAt(end - 1) + 1;
        out.push_back({ prefix + from, to - from });
    }
    return out;
}

} // namespace

void markCell(QWidget* cell, const QString& fieldText, const std::vector<QString>& words, int titleNumber)
{
    auto* label = qobject_cast<CellLabel*>(cell);
    const bool link = !label;
    if (link)
        label = cell->findChild<CellLabel*>();
    if (!label)
        return;
    if (words.empty()) {
        label->setMarks({});
        return;
    }
    bool cut = false;
    const QString shown = cellShownText(fieldText, &cut);
    // A cut text ends in "…", which is not the field's.
    const int shownLength = int(shown.size()) - (cut ? 1 : 0);
    std::vector<int> breaks;
    if (link)
        withUrlBreaks(shown, &breaks);
    const int prefix = titleNumber > 0 ? int(QString::number(titleNumber).size()) + 2 : 0; // "12. "
    label->setMarks(shownSpans(query::markedSpans(fieldText.left(shownLength), words), prefix, shownLength, breaks));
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
    // A title comes bounded already (titleMarkup); a plain text is bounded
    // here as the label bounds it.
    bool cut = false;
    QString shown = kind == Kind::Title ? text : cellShownText(text, &cut);
    if (kind == Kind::Link) {
        const qsizetype before = shown.size();
        shown = withUrlBreaks(shown);
        cut = cut || shown.size() != before; // a copy of its own, as a cut text is
    }
    Key key { shown, wraps ? width : -1, quint8(kind), m_fontId };
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return it.value();

    // An empty label lays nothing out; its size hint is one line.
    if (shown.isEmpty() && kind != Kind::Title) {
        const int h = QFontMetrics(m_font).lineSpacing();
        m_cache.insert(key, h);
        return h;
    }
    // As the label does: left aligned, breaking as CellLabel breaks, a title
    // as rich text, without margins.
    QTextOption opt = m_doc->defaultTextOption();
    opt.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    opt.setWrapMode(wraps ? kWrap : QTextOption::ManualWrap);
    m_doc->setDefaultTextOption(opt);
    if (kind == Kind::Title)
        m_doc->setHtml(text);
    else
        m_doc->setPlainText(shown);
    m_doc->setTextWidth(wraps ? width : -1);
    const int h = qCeil(m_doc->size().height());
    if (shown.size() > 4096)
        m_doc->setPlainText(QString()); // do not hold on to a long text's layout

    // A cut text is a copy of its own, not shared with the document: those
    // copies are held to a bound as well.
    if (kind == Kind::Title || cut)
        m_copiedChars += shown.size();
    if (m_cache.size() > kCacheLimit || m_copiedChars > kCopiedCharLimit) {
        m_cache.clear();
        m_copiedChars = kind == Kind::Title || cut ? shown.size() : 0;
    }
    m_cache.insert(key, h);
    return h;
}

} // namespace tolvane
