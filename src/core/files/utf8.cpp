/*
 * Checks UTF-8 and turns it into UTF-16, as two separate passes. The validate functions lead to
 * walk, which stops at the first bad sequence and describes it in a Check; decode converts through
 * decode_one and never reports an error. decodeStrict joins them, throwing on a failed check
 * before it converts anything.
 */
#include "core/files/utf8.h"

#include "core/files/file_errors.h"

namespace tolvane::utf8 {

namespace {

inline bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

QString hexBytes(const unsigned char* p, qsizetype n)
{
    QString out;
    for (qsizetype i = 0; i < n; ++i) {
        if (i)
            out += QLatin1Char(' ');
        out += QStringLiteral("%1").arg(p[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// offset counts from start, the beginning of the whole input; the caller must keep offset + len
// inside it, as those bytes are quoted in the reason.
Check problem(const unsigned char* start, qsizetype offset, qsizetype len, const char* what)
{
    Check c;
    c.valid = false;
    c.offset = offset;
    c.reason = QStringLiteral("invalid UTF-8 at byte %1 (%2): %3")
                   .arg(offset)
                   .arg(hexBytes(start + offset, len), QString::fromLatin1(what));
    return c;
}

// The first byte gives the length and, for E0, ED, F0 and F4, a narrower range for the second
// byte. That range alone rules out overlong forms, surrogates and values above U+10FFFF, so no
// code point is computed. For ED A0 80, hi is 9F and A0 exceeds it: "encoded surrogate". Empty
// input is valid.
Check walk(const char* data, qsizetype size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else if (isContinuation(b)) {
            return problem(p, i, 1, "unexpected continuation byte");
        } else if (b == 0xC0 || b == 0xC1) {
            // The second byte is quoted only if there is one; C0 may be the last byte.
            return problem(p, i, qMin<qsizetype>(2, size - i), "overlong encoding");
        } else if (b >= 0xF5 && b <= 0xF7) {
            return problem(p, i, 1, "code point above U+10FFFF");
        } else {
            // Only F8 to FF are left here.
            return problem(p, i, 1, "byte that never occurs in UTF-8");
        }
        for (int k = 1; k < len; ++k) {
            if (i + k >= size)
                return problem(p, i, size - i, "truncated sequence at the end");
            const unsigned char c = p[i + k];
            // Tested before the range, so E0 41 is called truncated, not overlong. The quoted
            // bytes include the one that broke the sequence.
            if (!isContinuation(c))
                return problem(p, i, k + 1, "truncated sequence");
            if (k == 1 && (c < lo || c > hi)) {
                // Only the four narrowed first bytes can get here, so the last case is F4.
                const char* what = b == 0xE0 || b == 0xF0 ? "overlong encoding"
                    : b == 0xED                           ? "encoded surrogate"
                                                          : "code point above U+10FFFF";
                return problem(p, i, 2, what);
            }
        }
        i += len;
    }
    return Check {};
}

} // namespace

Check validate(const char* data, qsizetype size)
{
    return walk(data, size);
}

Check validate(const QByteArray& bytes)
{
    return validate(bytes.constData(), bytes.size());
}

QString decodeStrict(const QByteArray& bytes)
{
    const Check c = validate(bytes);
    if (!c.valid)
        throw EncodingError(c.reason, c.offset);
    // Keeps a leading byte-order mark in the text: it must fail later as JSON.
    return decode(bytes);
}

// One unit per byte is always enough room: one to three bytes give one unit, four give two, and a
// bad byte gives one. The two bytes C3 A9 fill one unit of two, and truncate drops the other. size
// must fit in an int.
QString decode(const char* data, qsizetype size)
{
    // Not QString::fromUtf8, which drops a byte-order mark at the start.
    QString out(int(size), Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    const auto* const e = s + size;
    while (s < e) {
        // Bytes that are not UTF-8 after all read as U+FFFD, one a byte.
        if (!decode_one(s, e, o)) {
            *o++ = 0xFFFD;
            ++s;
        }
    }
    out.truncate(int(o - reinterpret_cast<char16_t*>(out.data())));
    return out;
}

} // namespace tolvane::utf8
