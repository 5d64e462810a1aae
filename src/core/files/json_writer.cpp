/*
 * Turns a document value into JSON text in one byte buffer. value() walks the tree recursively,
 * and text goes in by two steps: room() provides space for the most bytes a piece can need, then
 * put() records where writing really ended. When space runs short, grow() enlarges the buffer or,
 * with a sink set, may empty it into the sink first. After the last value a streaming caller needs
 * finish() for the rest; without a sink, take() gives the text.
 */
#include "core/files/json_writer.h"

#include "core/files/utf8.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TOLVANE_SSE2 1
#endif

namespace tolvane::json {

namespace {

const char kHex[] = "0123456789abcdef";

// The escape of an ASCII character, or 0 when it stands as itself; 'u' for \u00XX.
constexpr char escapeOf(char16_t c)
{
    switch (c) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    default:
        return c < 0x20 ? 'u' : 0;
    }
}

char* escaped(char* o, char16_t c)
{
    const char e = escapeOf(c);
    *o++ = '\\';
    *o++ = e;
    if (e == 'u') {
        *o++ = '0';
        *o++ = '0';
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 0xF];
    }
    return o;
}

} // namespace

// Only the pointer to newline is kept, so that text must outlive the Writer.
Writer::Writer(bool compact, const char* newline)
    : m_compact(compact)
    , m_newline(newline)
    , m_newlineSize(int(std::strlen(newline)))
{
    m_buf.resize(1 << 16);
    m_base = m_buf.data();
}

// The pointer a sink receives is good only during the call, as the same buffer is then filled
// again.
void Writer::streamTo(std::function<bool(const char*, qsizetype)> sink)
{
    m_sink = std::move(sink);
}

// Without a sink this just drops the buffered text and returns true, so it must not come before
// take().
bool Writer::finish()
{
    if (m_sink && !m_sinkFailed && m_used > 0)
        m_sinkFailed = !m_sink(m_base, m_used);
    m_used = 0;
    return !m_sinkFailed;
}

void Writer::grow(qsizetype n)
{
    constexpr qsizetype piece = 1 << 20;
    // Emptying is enough when n fits the present buffer; a larger single request still has to
    // enlarge it below.
    if (m_sink && m_used + n > piece && finish() && n <= qsizetype(m_buf.size()))
        return;
    {
        // A QByteArray holds less than 2 GiB.
        const qsizetype limit = std::numeric_limits<int>::max() - 64;
        // n is the worst case asked for, not the bytes finally written: a string of 400 million
        // units asks for 2.4 billion bytes and throws whatever it holds.
        if (m_used + n > limit)
            throw std::length_error("the JSON text would exceed 2 GiB");
        m_buf.resize(int(qMin(limit, qMax(qsizetype(m_buf.size()) * 2, m_used + n))));
        // resize() may move the bytes, so pointers from an earlier room() are void from here.
        m_base = m_buf.data();
    }
}

QByteArray Writer::take()
{
    m_buf.resize(int(m_used));
    m_used = 0;
    m_base = nullptr;
    return std::move(m_buf);
}

void Writer::lineBreak(int level)
{
    if (m_compact)
        return;
    char* o = room(m_newlineSize + 2 * level);
    std::memcpy(o, m_newline, size_t(m_newlineSize));
    o += m_newlineSize;
    std::memset(o, ' ', size_t(2 * level));
    put(o + 2 * level);
}

void Writer::string(const QString& s)
{
    const auto* u = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    // At most six bytes a unit (\u001f); three for any other unit.
    char* o = room(6 * n + 2);
    *o++ = '"';
    qsizetype i = 0;
    while (i < n) {
#ifdef TOLVANE_SSE2
        if (n - i >= 8) {
            // Eight units that are ASCII and need no escape go as eight bytes.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            const __m128i wide = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
            const __m128i special = _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)),
                _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'))));
            // Each unit gives two bits of the mask, so 0xFFFF means all eight are plain. The
            // signed comparison also marks units from 0x8000 up as special, which changes nothing,
            // as they fail the ASCII test anyway.
            const int plain
                = _mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) & ~_mm_movemask_epi8(special) & 0xFFFF;
            if (plain == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
                o += 8;
                i += 8;
                continue;
            }
        }
#endif
        // When one of eight units is not plain, only the character at i goes this way; the next
        // round tries eight again from the new i.
        const char16_t c = u[i];
        if (c < 0x80 && escapeOf(c)) {
            o = escaped(o, c);
            ++i;
        } else {
            o = utf8::encodeOne(o, u, i, n);
        }
    }
    *o++ = '"';
    put(o);
}

void Writer::value(const Value& v, int level)
{
    switch (v.type()) {
    case Value::Type::Null:
        text("null");
        return;
    case Value::Type::Bool:
        if (v.boolValue())
            text("true");
        else
            text("false");
        return;
    case Value::Type::Number: {
        const QString& t = v.numberText();
        char* o = room(t.size());
        for (const QChar c : t)
            *o++ = char(c.unicode()); // the text of a JSON number is ASCII
        put(o);
        return;
    }
    case Value::Type::String:
        string(v.string());
        return;
    case Value::Type::Array: {
        const Array& a = v.array();
        if (a.empty()) {
            text("[]");
            return;
        }
        text("[");
        for (size_t i = 0; i < a.size(); ++i) {
            if (i)
                text(",");
            lineBreak(level + 1);
            value(a[i], level + 1);
        }
        // The closing bracket returns to the level of the line the array began on: at level 1 the
        // elements have four blanks before them, the bracket two.
        lineBreak(level);
        text("]");
        return;
    }
    case Value::Type::Object: {
        const Object& o = v.object();
        if (o.empty()) {
            text("{}");
            return;
        }
        text("{");
        for (size_t i = 0; i < o.size(); ++i) {
            if (i)
                text(",");
            lineBreak(level + 1);
            string(o[i].first);
            if (m_compact)
                text(":");
            else
                text(": ");
            value(o[i].second, level + 1);
        }
        lineBreak(level);
        text("}");
        return;
    }
    }
}

} // namespace tolvane::json
