#include "core/editing/text_limits.h"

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

LimitCut cutInsertion(const QString& before, const QString& after, int cursor, int limit)
{
    LimitCut cut;
    cut.cursor = cursor;
    if (codePointCount(after) <= limit)
        return cut;

    // after = head + inserted + tail, where before = head + removed + tail.
    int start = 0;
    int end = after.size();
    const int tail = after.size() - cursor;
    if (cursor >= 0 && tail >= 0 && tail <= before.size()
        && QStringView(after).mid(cursor) == QStringView(before).mid(before.size() - tail)) {
        const int head = qMin(cursor, before.size() - tail);
        while (start < head && before.at(start) == after.at(start))
            ++start;
        if (pairAt(after, start - 1))
            --start; // the edit began inside a pair
        end = cursor;
        if (pairAt(after, end - 1))
            ++end;
    }
    int outside = codePointCount(after.left(start)) + codePointCount(after.mid(end));
    if (outside > limit) {
        // The text was over the limit before this edit: keep its first code points.
        start = 0;
        end = after.size();
        outside = 0;
    }
    cut.from = start + prefixUnits(after.mid(start, end - start), limit - outside);
    cut.to = end;
    cut.cursor = qMin(cursor, cut.from);
    return cut;
}

} // namespace tolvane
