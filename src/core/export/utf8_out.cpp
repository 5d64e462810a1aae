/*
 * Keeps the array's size as capacity and m_o as the end of the written bytes, so the inline
 * writers call grow() only when too little room is left before m_end, and take() ends the writing.
 */
#include "core/export/utf8_out.h"

#include "core/shell/platform.h"

#include <limits>
#include <stdexcept>

namespace tolvane::exporting {

const char* newlineBytes()
{
    return platform::textLineEnding() == platform::LineEnding::CRLF ? "\r\n" : "\n";
}

Utf8Out::Utf8Out(qsizetype expected)
{
    m_buf.resize(int(qBound(qsizetype(256), expected, qsizetype(std::numeric_limits<int>::max() / 2))));
    m_o = m_buf.data();
    m_end = m_o + m_buf.size();
}

char* Utf8Out::grow(qsizetype n)
{
    // A QByteArray holds less than 2 GiB.
    const qsizetype limit = std::numeric_limits<int>::max() - 64;
    const qsizetype used = m_o - m_buf.data();
    if (used + n > limit)
        throw std::length_error("the export would exceed 2 GiB");
    // Doubling keeps repeated copying cheap; a full buffer of 256 bytes asked for 300 more becomes
    // 556, not 512.
    m_buf.resize(int(qMin(limit, qMax(qsizetype(m_buf.size()) * 2, used + n))));
    m_o = m_buf.data() + used;
    m_end = m_buf.data() + m_buf.size();
    return m_o;
}

void Utf8Out::number(int n)
{
    char digits[16];
    char* d = digits + sizeof digits;
    // Negated as unsigned, since -n would overflow for INT_MIN.
    unsigned v = n < 0 ? 0u - unsigned(n) : unsigned(n);
    do {
        *--d = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (n < 0)
        *--d = '-';
    ascii(d, digits + sizeof digits - d);
}

QByteArray Utf8Out::take()
{
    // Cuts off the unwritten tail, which the array's size has included until now.
    m_buf.resize(int(m_o - m_buf.data()));
    m_o = m_end = nullptr;
    return std::move(m_buf);
}

} // namespace tolvane::exporting
