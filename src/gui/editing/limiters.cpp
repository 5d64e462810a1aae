#include "gui/editing/limiters.h"

#include "gui/shell/guard.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace tolvane {

namespace {
bool pairAt(const QString& s, int i)
{
    return i >= 0 && i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate();
}
} // namespace

CodePointLimiter::CodePointLimiter(QLineEdit* edit, int limit, Overflow overflow)
    : QValidator(edit)
    , m_edit(edit)
    , m_limit(limit)
    , m_overflow(overflow)
    , m_last(edit->text())
{
    edit->setValidator(this);
    connect(edit, &QLineEdit::textChanged, this, guarded([this](const QString& t) { onEditTextChanged(t); }));
}

QValidator::State CodePointLimiter::validate(QString& input, int& pos) const
{
    const int count = codePointCount(input);
    int excess = count - m_limit;
    if (excess <= 0)
        return Acceptable;
    if (m_overflow == Overflow::Refuse) {
        const int grows = count - codePointCount(m_last);
        if (grows <= 0)
            return Acceptable; // shortens an adopted text that is over the limit
        // One typed character past the limit stops silently, as typing does.
        if (grows > 1)
            reportRefusal();
        return Invalid;
    }

    // What was just typed, pasted or dropped ends at the cursor (a text set by
    // the program has the cursor at its end), so the excess comes off there.
    int end = qBound(0, pos, int(input.size()));
    if (pairAt(input, end - 1))
        ++end;
    int start = end;
    while (excess > 0 && start > 0) {
        --start;
        if (pairAt(input, start - 1))
            --start;
        --excess;
    }
    QString cut = input.left(start) + input.mid(end);
    if (excess > 0) {
        cut = leftCodePoints(cut, m_limit);
        start = qMin(start, int(cut.size()));
    }
    if (cut == m_last)
        return Invalid; // nothing of the insertion fits: a typed edit is undone silently
    input = cut;
    pos = start;
    return Acceptable;
}

void CodePointLimiter::adopt(const QString& text)
{
    m_last = text;
    m_edit->setText(text);
}

void CodePointLimiter::reportRefusal() const
{
    auto* self = const_cast<CodePointLimiter*>(this);
    QMetaObject::invokeMethod(
        self, [self] { emit self->refused(); }, Qt::QueuedConnection);
}

void CodePointLimiter::onEditTextChanged(const QString& text)
{
    // Only a program's setText can get past validate(): a refused set stays in
    // the field, so it is cut (or taken back) here and the text that stays
    // comes back through here.
    const int count = codePointCount(text);
    if (m_overflow == Overflow::Refuse) {
        if (count > m_limit && count > codePointCount(m_last)) {
            m_edit->setText(m_last);
            return;
        }
    } else if (count > m_limit) {
        m_edit->setText(leftCodePoints(text, m_limit));
        return;
    }
    if (text == m_last)
        return;
    m_last = text;
    emit textChanged(text);
}

TextEditLimiter::TextEditLimiter(QTextEdit* edit)
    : QObject(edit)
    , m_edit(edit)
    , m_last(edit->toPlainText())
{
}

TextEditLimiter* TextEditLimiter::of(QTextEdit* edit)
{
    if (auto* made = edit->findChild<TextEditLimiter*>(QString(), Qt::FindDirectChildrenOnly))
        return made;
    return new TextEditLimiter(edit);
}

bool TextEditLimiter::hold(int limit)
{
    const QString text = m_edit->toPlainText();
    const LimitCut cut = cutInsertion(m_last, text, m_edit->textCursor().position(), limit);
    if (cut.from >= cut.to) {
        m_last = text;
        return false;
    }
    QTextDocument* doc = m_edit->document();
    {
        // The cut raises no change notification of its own.
        const QSignalBlocker blocker(m_edit);
        QTextCursor c(doc);
        // One undo step takes back the edit and its cut together. After the
        // program set the text there is nothing to join, and an undo of the
        // cut alone would only bring back what is over the limit.
        const bool join = doc->isUndoAvailable();
        if (join)
            c.joinPreviousEditBlock();
        else
            doc->setUndoRedoEnabled(false);
        c.setPosition(cut.from);
        c.setPosition(cut.to, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        if (join)
            c.endEditBlock();
        else
            doc->setUndoRedoEnabled(true);
    }
    QTextCursor c = m_edit->textCursor();
    c.setPosition(cut.cursor);
    m_edit->setTextCursor(c);
    m_last = m_edit->toPlainText();
    return true;
}

} // namespace tolvane
