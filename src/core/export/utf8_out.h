#pragma once
// What the exporters write into: UTF-8 straight into one growing QByteArray.
// A text goes in one pass from its UTF-16: the few ASCII characters a format
// treats specially are handed to the format, everything else is encoded as
// QString::toUtf8 would (a lone surrogate included, as "?"), so no text is
// copied, escaped or converted whole on its way to the file.
#include "core/files/utf8.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TOLVANE_EXPORT_SSE2 1
#endif

namespace tolvane::exporting {

// The ASCII characters a format writes otherwise than as themselves.
struct Specials {
    std::array<bool, 128> table {};
    // The printable ones among them, for the test of eight units at once.
    std::array<char16_t, 8> printable {};
    int printableCount = 0;
};
constexpr Specials specials(const char* chars)
{
    Specials s {};
    for (; *chars; ++chars) {
        s.table[size_t(*chars)] = true;
        if (*chars >= 0x20)
            s.printable[size_t(s.printableCount++)] = char16_t(*chars);
    }
    return s;
}

// "\n" or "\r\n": the platform's text line ending, chosen once per export.
const char* newlineBytes();

class Utf8Out {
public:
    explicit Utf8Out(qsizetype expected);

    // Room for n more bytes at the pointer returned; put() takes the end of what was written.
    char* room(qsizetype n) { return m_end - m_o < n ? grow(n) : m_o; }
    void put(char* end) { m_o = end; }
    const char* begin() const { return m_buf.constData(); }
    // Bytes written so far; an offset stays good when the buffer grows, a pointer does not.
    qsizetype size() const { return m_o - m_buf.constData(); }
    char* at(qsizetype offset) { return m_buf.data() + offset; }

    void ascii(const char* s, qsizetype n)
    {
        char* o = room(n);
        std::memcpy(o, s, size_t(n));
        m_o = o + n;
    }
    template <size_t N> void literal(const char (&s)[N]) { ascii(s, qsizetype(N - 1)); }
    void ascii(const QByteArray& bytes) { ascii(bytes.constData(), bytes.size()); }
    void number(int n);

    // s as UTF-8. A unit below 0x80 marked in special goes to escape(o, unit),
    // which writes at most maxEscape bytes at o and returns the end of them.
    template <class Escape> void text(const QString& s, const Specials& special, int maxEscape, Escape escape);

    QByteArray take();

private:
    char* grow(qsizetype n);

    QByteArray m_buf;
    char* m_o = nullptr;
    char* m_end = nullptr;
};

template <class Escape> void Utf8Out::text(const QString& s, const Specials& special, int maxEscape, Escape escape)
{
    const auto* u = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    // Three bytes a unit at most, a pair of surrogates giving four for two.
    char* o = room(qsizetype(maxEscape > 3 ? maxEscape : 3) * n);
    qsizetype i = 0;
    while (i < n) {
        qsizetype stop = n;
#ifdef TOLVANE_EXPORT_SSE2
        if (n - i >= 8) {
            // Eight printable ASCII units that are not special go as eight bytes.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            __m128i plain
                = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x1F)), _mm_cmplt_epi16(v, _mm_set1_epi16(0x7F)));
            for (int k = 0; k < special.printableCount; ++k)
                plain
                    = _mm_andnot_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(short(special.printable[size_t(k)]))), plain);
            if (_mm_movemask_epi8(plain) == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
                o += 8;
                i += 8;
                continue;
            }
            stop = i + 8; // one by one, then look again
        }
#endif
        while (i < stop) {
            const char16_t c = u[i];
            if (c >= 0x80) {
                o = utf8::encodeOne(o, u, i, n);
                continue;
            }
            ++i;
            if (special.table[c])
                o = escape(o, c);
            else
                *o++ = char(c);
        }
    }
    m_o = o;
}

} // namespace tolvane::exporting
