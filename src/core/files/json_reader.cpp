#include "core/files/json_reader.h"

#include "core/files/file_errors.h"
#include "core/files/json_fast_reader.h"
#include "core/files/utf8.h"

#include <QHash>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <cstring>
#include <vector>

namespace tolvane::json {

namespace {

bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the longest start of s[0..n) that is a JSON number,
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, taken greedily part by part
// as standard parsers do: "1.5.3" gives 3, "007" 1, "1e+" 1, "-x" 0.
qsizetype jsonNumberPrefix(const char* s, qsizetype n)
{
    qsizetype i = 0;
    if (i < n && s[i] == '-')
        ++i;
    if (i >= n || !isDigit(s[i]))
        return 0;
    if (s[i] == '0') {
        ++i;
    } else {
        while (i < n && isDigit(s[i]))
            ++i;
    }
    if (i + 1 < n && s[i] == '.' && isDigit(s[i + 1])) {
        i += 2;
        while (i < n && isDigit(s[i]))
            ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        qsizetype k = i + 1;
        if (k < n && (s[k] == '+' || s[k] == '-'))
            ++k;
        if (k < n && isDigit(s[k])) {
            while (k < n && isDigit(s[k]))
                ++k;
            i = k;
        }
    }
    return i;
}

// nlohmann gives integers without their text and refuses numbers that
// overflow a double (1e400). So every number is taken out of the text first,
// in order, and replaced by a harmless number of the same length; offsets,
// and with them error positions, stay as they were.
//
// A run of number characters that is not one number (007, 2024-01-05, 1.5.3)
// is read as far as it is a number, and the text stops being JSON at the
// character after that: a '#' there makes the parser fail at that place, as
// standard parsers do, instead of passing it a number with no text recorded.
struct NumberTexts {
    std::string patched;
    std::vector<QString> texts;
    struct Malformed {
        qsizetype stop; // byte offset of the '#'
        QString run;
        int numberLength; // of the number it begins with, 0 for a lone '-'
    };
    std::vector<Malformed> malformed;
};

NumberTexts extractNumbers(const QByteArray& in)
{
    NumberTexts out;
    out.patched.assign(in.constData(), size_t(in.size()));
    std::string& s = out.patched;
    const qsizetype n = qsizetype(s.size());
    qsizetype i = 0;
    while (i < n) {
        const char c = s[size_t(i)];
        if (c == '"') {
            for (++i; i < n; ++i) {
                if (s[size_t(i)] == '\\')
                    ++i;
                else if (s[size_t(i)] == '"')
                    break;
            }
            ++i;
        } else if (c == '-' || isDigit(c)) {
            qsizetype j = i;
            while (j < n && isNumberByte(s[size_t(j)]))
                ++j;
            const qsizetype len = jsonNumberPrefix(s.data() + i, j - i);
            if (len < j - i) {
                out.malformed.push_back({ i + len, QString::fromLatin1(s.data() + i, int(j - i)), int(len) });
                s[size_t(i + len)] = '#';
            }
            if (len > 0) {
                out.texts.push_back(QString::fromLatin1(s.data() + i, int(len)));
                // 0, 10, 0.0, 0.00, ...: valid, finite, same length.
                std::string stand = len == 1 ? "0" : len == 2 ? "10" : "0." + std::string(size_t(len - 2), '0');
                s.replace(size_t(i), size_t(len), stand);
            }
            i = j;
        } else {
            // nlohmann takes a NUL byte for the end of the text and would
            // accept "{}\0anything"; '#' fails at the same place instead.
            if (c == '\0')
                s[size_t(i)] = '#';
            ++i;
        }
    }
    return out;
}

class Builder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit Builder(std::vector<QString> numbers)
        : m_numbers(std::move(numbers))
    {
    }

    bool null() override { return put(Value()); }
    bool boolean(bool val) override { return put(Value(val)); }
    bool number_integer(number_integer_t) override { return putNumber(); }
    bool number_unsigned(number_unsigned_t) override { return putNumber(); }
    bool number_float(number_float_t, const string_t&) override { return putNumber(); }
    bool string(string_t& val) override { return put(Value(fromStd(val))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Value(Object())); }
    bool key(string_t& val) override
    {
        m_stack.back().key = fromStd(val);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array())); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override
    {
        m_errorMessage = QString::fromUtf8(ex.what());
        m_errorPosition = position;
        return false;
    }

    bool tooDeep() const { return m_tooDeep; }
    std::size_t errorPosition() const { return m_errorPosition; }
    const QString& errorMessage() const { return m_errorMessage; }
    Value takeResult() { return std::move(m_result); }

private:
    struct Frame {
        Value container;
        QString key;
        QHash<QString, std::size_t> index; // member name -> place, for objects
    };

    // Not QString::fromUtf8: it would drop a U+FEFF that begins a string or a name.
    static QString fromStd(const std::string& s) { return utf8::decode(s.data(), qsizetype(s.size())); }

    bool putNumber()
    {
        if (m_next >= m_numbers.size())
            return false; // cannot happen for text that parses; stop rather than guess
        return put(Value::number(m_numbers[m_next++]));
    }

    bool open(Value container)
    {
        if (int(m_stack.size()) >= MAX_NESTING) {
            m_tooDeep = true;
            return false;
        }
        m_stack.push_back(Frame { std::move(container), QString(), {} });
        return true;
    }

    bool close()
    {
        Value done = std::move(m_stack.back().container);
        m_stack.pop_back();
        return put(std::move(done));
    }

    bool put(Value v)
    {
        if (m_stack.empty()) {
            m_result = std::move(v);
            return true;
        }
        Frame& f = m_stack.back();
        if (f.container.isArray()) {
            f.container.array().push_back(std::move(v));
            return true;
        }
        // A repeated member name: the later value takes the first one's place.
        Object& members = f.container.object();
        const auto it = f.index.constFind(f.key);
        if (it != f.index.constEnd()) {
            members[*it].second = std::move(v);
        } else {
            f.index.insert(f.key, members.size());
            members.emplace_back(f.key, std::move(v));
        }
        return true;
    }

    std::vector<QString> m_numbers;
    std::size_t m_next = 0;
    std::vector<Frame> m_stack;
    Value m_result;
    bool m_tooDeep = false;
    std::size_t m_errorPosition = 0;
    QString m_errorMessage;
};

// Start of the token that ends just before byte `end`, found by walking the
// tokens from the start as the parser's lexer cut them: a literal is its
// word and a number as far as it is one, so in null2e5 or 9true each is a
// token of its own. -1 when none ends there.
qsizetype tokenEndingAt(const std::string& s, qsizetype end)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto literalAt = [&s, end](qsizetype i) -> qsizetype {
        for (const char* word : { "true", "false", "null" }) {
            const qsizetype len = qsizetype(std::strlen(word));
            if (i + len <= end && s.compare(size_t(i), size_t(len), word) == 0)
                return len;
        }
        return 1;
    };
    qsizetype i = 0;
    while (i < end) {
        if (isBlank(s[size_t(i)])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        if (s[size_t(i)] == '"') {
            for (++i; i < end && s[size_t(i)] != '"'; ++i)
                if (s[size_t(i)] == '\\')
                    ++i;
            ++i;
        } else if (s[size_t(i)] == '-' || isDigit(s[size_t(i)])) {
            i += qMax<qsizetype>(1, jsonNumberPrefix(s.data() + i, end - i));
        } else if (s[size_t(i)] == 't' || s[size_t(i)] == 'f' || s[size_t(i)] == 'n') {
            i += literalAt(i);
        } else {
            ++i;
        }
        if (i == end)
            return start;
    }
    return -1;
}

// Where the text stops being JSON, in bytes. nlohmann counts the bytes read,
// the last one included; a complete token in the wrong place is reported at
// its first byte, a token that broke off at the byte that broke it.
qsizetype errorOffset(const std::string& patched, std::size_t position, const QString& message)
{
    const qsizetype read = qsizetype(position);
    const bool wholeToken = message.contains(QLatin1String(" - unexpected "))
        && !message.contains(QLatin1String(" - unexpected end of input"));
    if (wholeToken) {
        const qsizetype start = tokenEndingAt(patched, read);
        if (start >= 0)
            return start;
    }
    return read > 0 ? read - 1 : 0;
}

// Code points before the character that holds byte `offset`.
qsizetype charPosition(const QByteArray& utf8, qsizetype offset)
{
    const char* d = utf8.constData();
    qsizetype chars = 0;
    for (qsizetype i = 0; i < offset && i < utf8.size(); ++i)
        if ((uchar(d[i]) & 0xC0) != 0x80)
            ++chars;
    if (offset < utf8.size() && (uchar(d[offset]) & 0xC0) == 0x80)
        --chars; // inside a character: point at its start
    return chars;
}

[[noreturn]] void throwSyntax(const QByteArray& utf8, qsizetype byteOffset, const QString& detail)
{
    const qsizetype position = charPosition(utf8, byteOffset);
    qsizetype line = 1;
    qsizetype lineStart = 0; // in characters
    qsizetype chars = 0;
    const char* d = utf8.constData();
    for (qsizetype i = 0; i < utf8.size() && chars < position; ++i) {
        const uchar b = uchar(d[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        ++chars;
        if (b == '\n') {
            ++line;
            lineStart = chars;
        }
    }
    const qsizetype column = position - lineStart + 1;
    throw JsonSyntaxError(QStringLiteral("JSON syntax error at line %1, column %2 (character %3): %4")
                              .arg(line)
                              .arg(column)
                              .arg(position)
                              .arg(detail),
        position, line, column);
}

// nlohmann's message repeats its own idea of line and column, and quotes the
// text it read with numbers already replaced; keep the rest.
QString parserDetail(const QString& what)
{
    const int column = what.indexOf(QLatin1String(", column "));
    const int colon = column >= 0 ? what.indexOf(QLatin1String(": "), column) : -1;
    QString detail = colon >= 0 ? what.mid(colon + 2) : what;
    static const QRegularExpression lastRead(QStringLiteral("; last read: '.*'(?=; expected|$)"));
    detail.remove(lastRead);
    return detail;
}

} // namespace

Value parseJson(const QByteArray& utf8)
{
    Value v;
    if (parseJsonFast(utf8.constData(), utf8.size(), &v))
        return v;
    return parseJsonExact(utf8);
}

Value parseJsonExact(const QByteArray& utf8)
{
    const utf8::Check check = utf8::validate(utf8);
    if (!check.valid)
        throw EncodingError(check.reason, check.offset);
    // nlohmann skips a byte-order mark silently; standard JSON has none.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        throwSyntax(utf8, 0, QStringLiteral("the text begins with a byte-order mark (U+FEFF)"));

    NumberTexts numbers = extractNumbers(utf8);
    Builder builder(std::move(numbers.texts));
    const bool ok = nlohmann::json::sax_parse(numbers.patched, &builder, nlohmann::json::input_format_t::json,
        /*strict=*/true, /*ignore_comments=*/false);
    if (builder.tooDeep())
        throw NestingTooDeepError(
            QString::fromUtf8(u8"JSON 중첩이 너무 깊습니다: 배열과 객체는 %1단계까지만 읽을 수 있습니다.")
                .arg(MAX_NESTING));
    if (!ok) {
        const qsizetype offset = errorOffset(numbers.patched, builder.errorPosition(), builder.errorMessage());
        QString detail = parserDetail(builder.errorMessage());
        for (const NumberTexts::Malformed& m : numbers.malformed) {
            if (m.stop == offset) {
                // The parser saw the '#', not what the file has there.
                detail = m.numberLength == 0
                    ? QStringLiteral("'%1' is not a number: '-' must be followed by a digit").arg(m.run)
                    : QStringLiteral("'%1' is not a number: the number %2 cannot go on with '%3'")
                          .arg(m.run, m.run.left(m.numberLength), m.run.mid(m.numberLength, 1));
                break;
            }
        }
        throwSyntax(utf8, offset, detail);
    }
    return builder.takeResult();
}

Value parseJson(const QString& text)
{
    return parseJson(text.toUtf8());
}

} // namespace tolvane::json
