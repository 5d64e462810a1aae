#pragma once
// UTF-8, the one encoder and the one decoder of the program. The decoder is
// strict: overlong forms, encoded surrogates, code points above U+10FFFF and
// truncated sequences are all refused; a byte-order mark is kept as U+FEFF.
// The encoder writes a lone surrogate as "?", as QString::toUtf8 does. The
// readers and writers with a fast path of their own for ASCII hand every
// other character to encodeOne and decode_one.
#include <QByteArray>
#include <QString>

namespace tolvane::utf8 {

struct Check {
    bool valid = true;
    qsizetype offset = -1; // byte offset of the first bad sequence
    QString reason; // empty when valid
};

Check validate(const char* data, qsizetype size);
Check validate(const QByteArray& bytes);
inline bool is_valid(const QByteArray& bytes)
{
    return validate(bytes).valid;
}

// The text of valid UTF-8 bytes; throws EncodingError with the reason otherwise.
QString decodeStrict(const QByteArray& bytes);

// The text of bytes already known to be valid UTF-8, every code point kept.
// QString::fromUtf8 drops a byte-order mark at the start of what it is given,
// so a string or name that begins with U+FEFF would lose it; use this for text
// from outside instead.
QString decode(const char* data, qsizetype size);
inline QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

// The character at u[i] (i < n) as UTF-8 at o: one unit, or a pair of
// surrogates as four bytes; i moves past what was read. Returns the end of
// the bytes written, at most four (three a unit).
inline char* encodeOne(char* o, const char16_t* u, qsizetype& i, qsizetype n)
{
    const char16_t c = u[i++];
    if (c < 0x80) {
        *o++ = char(c);
    } else if (c < 0x800) {
        *o++ = char(0xC0 | (c >> 6));
        *o++ = char(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c > 0xDFFF) {
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    } else if (c <= 0xDBFF && i < n && u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
        const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (u[i++] - 0xDC00);
        *o++ = char(0xF0 | (cp >> 18));
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    } else {
        *o++ = '?';
    }
    return o;
}

// One character of the bytes s..e (s < e) as UTF-16 at o, strictly: false,
// with s and o untouched, for anything but well-formed UTF-8.
inline bool decode_one(const unsigned char*& s, const unsigned char* e, char16_t*& o)
{
    const unsigned char c = *s;
    if (c < 0x80) {
        *o++ = c;
        ++s;
    } else if (c >= 0xE0 && c <= 0xEF) {
        if (e - s < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80)
            return false;
        const char16_t u = char16_t(((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
        if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))
            return false; // overlong, or an encoded surrogate
        *o++ = u;
        s += 3;
    } else if (c >= 0xC2 && c <= 0xDF) {
        if (e - s < 2 || (s[1] & 0xC0) != 0x80)
            return false;
        *o++ = char16_t(((c & 0x1F) << 6) | (s[1] & 0x3F));
        s += 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
        if (e - s < 4 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80)
            return false;
        const char32_t cp = (char32_t(c & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6)
            | char32_t(s[3] & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF)
            return false;
        *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
        *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        s += 4;
    } else {
        return false;
    }
    return true;
}

} // namespace tolvane::utf8
