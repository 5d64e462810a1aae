#pragma once
// Strict UTF-8: the one decoder used for project files and language files.
// Overlong forms, encoded surrogates, code points above U+10FFFF and
// truncated sequences are all refused; a byte-order mark is kept as U+FEFF.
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
QString decode_strict(const QByteArray& bytes);

// The text of bytes already known to be valid UTF-8, every code point kept.
// QString::fromUtf8 drops a byte-order mark at the start of what it is given,
// so a string or name that begins with U+FEFF would lose it; use this for text
// from outside instead.
QString decode(const char* data, qsizetype size);
inline QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

} // namespace tolvane::utf8
