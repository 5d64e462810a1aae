#pragma once
// The JSON text of a document value in the layout Save writes (two blanks of
// indentation per level, ": " after a name, [] and {} for empty ones) or in
// one line, straight into one growing buffer: characters outside ASCII as
// UTF-8, escaped only the quote, the backslash and the control characters.
#include "core/document/json_value.h"

#include <QByteArray>

#include <cstring>
#include <functional>

namespace tolvane::json {

class Writer {
public:
    // compact: one line, "," and ":" without blanks. newline: the line break of the pretty layout.
    explicit Writer(bool compact, const char* newline = "\n");
    // Hands the text to sink in pieces of about a megabyte instead of keeping
    // it whole; once the sink says false, nothing more is handed over.
    void streamTo(std::function<bool(const char*, qsizetype)> sink);
    // Hands over what is left; false when the sink refused a piece.
    bool finish();

    // A value whose first line is indented by level (its later lines deeper).
    void value(const Value& v, int level);
    // A literal as it is.
    template <size_t N> void text(const char (&s)[N]) { raw(s, qsizetype(N - 1)); }
    void raw(const char* s, qsizetype n)
    {
        char* o = room(n);
        std::memcpy(o, s, size_t(n));
        put(o + n);
    }
    void lineBreak(int level); // nothing in the compact layout
    QByteArray take(); // the whole text, when not streamed

private:
    void string(const QString& s);
    // Where n more bytes may be written.
    char* room(qsizetype n)
    {
        if (qsizetype(m_buf.size()) - m_used < n)
            grow(n);
        return m_base + m_used;
    }
    void grow(qsizetype n);
    void put(char* end) { m_used = end - m_base; }

    QByteArray m_buf; // the bytes written are its first m_used
    char* m_base = nullptr; // m_buf's bytes
    std::function<bool(const char*, qsizetype)> m_sink;
    bool m_sinkFailed = false;
    qsizetype m_used = 0;
    bool m_compact;
    const char* m_newline;
    int m_newlineSize;
};

} // namespace tolvane::json
