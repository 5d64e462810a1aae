#include "core/view/lower_case.h"

#include <unicode/ustring.h>

namespace tolvane {

QString lowerFull(const QString& text)
{
    // QString::toLower maps code point by code point and so misses the
    // context-dependent final sigma; ICU's root locale gives the default full
    // mapping whatever the process locale is (no Turkish dotless i).
    static_assert(sizeof(UChar) == sizeof(QChar), "UTF-16 code units must match");
    const auto* src = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t srcLength = int32_t(text.size());
    QString out(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed
        = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), src, srcLength, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // Some letters lower to more code units than they take (U+0130 gives two).
        out.resize(needed);
        status = U_ZERO_ERROR;
        needed = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), src, srcLength, "", &status);
    }
    if (U_FAILURE(status))
        return text.toLower(); // not expected for valid arguments; a near mapping beats none
    out.resize(needed);
    return out;
}

bool LoweredBuffer::load(const QString& text)
{
    const int n = int(text.size());
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    if (m_buffer.size() < n)
        m_buffer.resize(n);
    auto* out = reinterpret_cast<char16_t*>(m_buffer.data());
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= u'A' && c <= u'Z')
            out[i] = char16_t(c + 0x20);
        else if (lowersToItself(c))
            out[i] = c;
        else
            return false;
    }
    m_full = false;
    m_size = n;
    return true;
}

void LoweredBuffer::loadFull(const QString& text)
{
    m_fullText = lowerFull(text);
    m_full = true;
    m_size = int(m_fullText.size());
}

LoweredWithOrigins lowerWithOrigins(const QString& text)
{
    LoweredWithOrigins out;
    out.text = lowerFull(text);
    if (out.text.size() == text.size())
        return out; // only U+0130 lowers to a different length: none here
    // Code point by code point, each lowered alone for its length; the final
    // sigma, the one mapping that looks around, keeps its length.
    QString pieces;
    for (int i = 0; i < text.size();) {
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString piece = lowerFull(text.mid(i, len));
        pieces += piece;
        out.origin.insert(out.origin.end(), size_t(piece.size()), i);
        i += len;
    }
    if (pieces.size() != out.text.size())
        out.text = pieces; // the map must fit the text it describes
    return out;
}

} // namespace tolvane
