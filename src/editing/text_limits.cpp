#include "editing/text_limits.h"

#include "shell/guard.h"

#include <QLineEdit>

namespace tolvane {

namespace {

bool pairAt(const QString& s, int i)
{
    return i >= 0 && i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate();
}

// UTF-16 length of the first n code points.
int prefixUnits(const QString& s, int n)
{
    int units = 0;
    for (int count = 0; units < s.size() && count < n; ++count)
        units += pairAt(s, units) ? 2 : 1;
    return units;
}

} // namespace

int codePointCount(const QString& text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++count)
        i += pairAt(text, i) ? 2 : 1;
    return count;
}

QString leftCodePoints(const QString& text, int n)
{
    return text.left(prefixUnits(text, qMax(0, n)));
}

CodePointLimiter::CodePointLimiter(QLineEdit* edit, int limit)
    : QValidator(edit)
    , m_edit(edit)
    , m_limit(limit)
    , m_last(edit->text())
{
    edit->setValidator(this);
    connect(edit, &QLineEdit::textChanged, this, guarded([this](const QString& t) { onEditTextChanged(t); }));
}

QValidator::State CodePointLimiter::validate(QString& input, int& pos) const
{
    int excess = codePointCount(input) - m_limit;
    if (excess <= 0)
        return Acceptable;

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

void CodePointLimiter::onEditTextChanged(const QString& text)
{
    // Only a program's setText can get past validate(): a refused set stays in
    // the field, so it is cut here and the cut text comes back through here.
    if (codePointCount(text) > m_limit) {
        m_edit->setText(leftCodePoints(text, m_limit));
        return;
    }
    if (text == m_last)
        return;
    m_last = text;
    emit textChanged(text);
}

} // namespace tolvane
