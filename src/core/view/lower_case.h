#pragma once
// The lower case search compares in: Unicode's default full mapping (the same
// in every locale, final sigma included), with a fast path for the texts most
// notebooks hold (ASCII, Hangul, CJK), which lower unit by unit.
#include <QString>
#include <vector>

namespace tolvane {

// The default full lower-case mapping of the whole text.
QString lowerFull(const QString& text);

// Whether the lower-case mapping leaves this code unit as it is, whatever
// stands around it: ASCII but A-Z, and scripts without case with their
// punctuation. Inline: it runs for every unit a search reads.
inline bool lowersToItself(char16_t c)
{
    if (c < 0x80)
        return c < u'A' || c > u'Z';
    return (c >= 0xAC00 && c <= 0xD7A3) // Hangul syllables
        || (c >= 0x1100 && c <= 0x11FF) // Hangul jamo
        || (c >= 0x2010 && c <= 0x2027) // dashes, quotes, ellipsis
        || (c >= 0x3000 && c <= 0x303F) // CJK punctuation
        || (c >= 0x3130 && c <= 0x318F) // Hangul compatibility jamo
        || (c >= 0x4E00 && c <= 0x9FFF); // CJK ideographs
}

// A text lowered into a kept buffer (no allocation once it is large enough),
// for readers that lower many texts in a row and look for several needles in
// each. load() gives false when the text needs the full mapping, which
// loadFull() then gives.
class LoweredBuffer {
public:
    bool load(const QString& text);
    void loadFull(const QString& text);
    const QChar* data() const { return m_full ? m_fullText.constData() : m_buffer.constData(); }
    int size() const { return m_size; }

private:
    QString m_buffer;
    QString m_fullText;
    int m_size = 0;
    bool m_full = false;
};

// The lower-cased text with, for each of its code units, the unit of the
// original text it came from, for marking a match found in the lowered text
// in the text as written.
struct LoweredWithOrigins {
    QString text;
    std::vector<int> origin; // empty when every unit comes from the unit at its own index
    int originOf(int loweredIndex) const { return origin.empty() ? loweredIndex : origin[size_t(loweredIndex)]; }
};
LoweredWithOrigins lowerWithOrigins(const QString& text);

} // namespace tolvane
