// The JSON reader: exact numbers and member order, every kind of syntax error
// with its position, strict UTF-8 and the nesting bound.
#include "core/files/file_errors.h"
#include "core/files/json_fast_reader.h"
#include "core/files/json_reader.h"
#include "core/files/utf8.h"

#include <QtTest>

#include <cstring>
#include <vector>

using namespace tolvane;
using tolvane::json::parseJson;
using tolvane::json::Value;

// Covers one format through several entries: parseJson, which callers use, parseJsonExact, which
// reports errors by throwing, and the fast and streamed readers, which return false for text they
// don't take. The first tests pin down what parseJson accepts and throws; the last two pairs hold
// the other readers to the exact one. Qt Test runs a slot once per row of its _data partner.
class TestJsonReader : public QObject {
    Q_OBJECT

private slots:
    void numbers_keepTheirExactText_data();
    void numbers_keepTheirExactText();
    void strings_decodeEscapesAndSurrogatePairs();
    void objects_keepFileOrder_laterDuplicateWinsAtFirstPlace();
    void syntaxError_reportsCharacterPositionLineAndColumn_data();
    void syntaxError_reportsCharacterPositionLineAndColumn();
    void nonStandardJson_isSyntaxError_data();
    void nonStandardJson_isSyntaxError();
    void byteOrderMark_inTextOverload_failsAtZero();
    void invalidUtf8_isEncodingErrorWithReason_data();
    void invalidUtf8_isEncodingErrorWithReason();
    void validUtf8Boundaries_areAccepted();
    void nesting_upToBoundIsRead_deeperIsRefused();
    void nesting_hundredThousandLevels_refusedWithoutCrash_data();
    void nesting_hundredThousandLevels_refusedWithoutCrash();
    void fastReader_takesValidText_sameValueAsExactReader_data();
    void fastReader_takesValidText_sameValueAsExactReader();
    void fastReader_declinesBadText_exactReaderReportsIt_data();
    void fastReader_declinesBadText_exactReaderReportsIt();
};

namespace {

// Text long enough for the 16-byte steps: Hangul, Latin, two- and
// four-byte characters, blanks, cut at every offset by what comes next.
QByteArray mixedText(int length)
{
    // The pieces are 7, 8, 6, 4 and 9 bytes long, 34 together. That is no multiple of 16, so on
    // each round the characters fall at other offsets within a 16-byte step.
    const QByteArray pieces[]
        = { QByteArray("\xEC\x84\x9C\xEB\xB2\x84 "), QByteArray("timeout "), QByteArray("\xC3\xA9t\xC3\xA9 "),
              QByteArray("\xF0\x9F\x98\x80"), QByteArray("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88") };
    QByteArray out;
    // Whole pieces are added until the length is reached, so the result may be longer than asked
    // but never ends inside a character: a length of 15 gives 7 + 6 + 9 = 22 bytes.
    for (int i = 0; out.size() < length; ++i)
        out += pieces[(i * 7) % 5];
    // Callers that need an exact length cut the text themselves, at a place checked with boundary.
    return out;
}

// A project file of some 6 MB, large enough to be read in pieces by several
// threads; bad, when given, goes into the description of an issue in the middle.
QByteArray largeIssues(const QByteArray& bad)
{
    QByteArray out = "{\"issues\": [";
    for (int i = 0; i < 20000; ++i) {
        if (i)
            out += ",\n";
        // The link and the note hold a comma, a closing bracket and an opening brace inside
        // strings. Code that splits the text between issues goes wrong on them unless it keeps
        // track of quotes. The bad bytes go just before the quote that ends the description, so
        // they can also close the string and alter the structure after it.
        out += "{\"name\": \"\xEC\x9D\xB4\xEC\x8A\x88 " + QByteArray::number(i) + "\", \"desc\": \"" + mixedText(200)
            + (i == 10007 ? bad : QByteArray()) + "\", \"links\": [{\"link\": \"a, b]\", \"note\": \"{\", \"active\": "
            + (i % 2 ? "true" : "false") + "}], \"n\": [" + QByteArray::number(i) + ", {\"x\": null}]}";
    }
    return out + "]}";
}

// The text handed to the streamed reader in pieces: for a short text at
// every size from one byte (so that each place is once a piece's end), for a
// large one in pieces of 4 KB, 64 KB and 4 MB (the last reads by threads).
std::vector<qsizetype> pieceSizes(const QByteArray& text)
{
    // The last size is larger than the text, so a short text is also read in a single piece.
    if (text.size() < 4096)
        return { 1, 2, 3, 5, 16, 4096 };
    return { 4096, 1 << 16, 4 << 20 };
}

// Returns what the streamed reader returns. The position lives here and is captured by reference,
// so successive calls of the callback continue where the last one stopped.
bool readStreamed(const QByteArray& text, qsizetype chunk, Value* out)
{
    qsizetype at = 0;
    // The callback gives 0 bytes only once the text is used up. With 10 bytes and a max of 4 it
    // gives 4, then 2 (position 4 leaves 1 when divided by 3, so the amount is halved), then 4,
    // then 0. The test for max above 1 matters: half of 1 is 0 and would look like the end of the
    // text.
    const json::ReadMore read = [&](char* into, qsizetype max) {
        // Fewer bytes than asked, now and then, as a pipe or a network drive may give.
        const qsizetype n = qMin(qMin(max, text.size() - at), at % 3 == 1 && max > 1 ? max / 2 : max);
        std::memcpy(into, text.constData() + at, size_t(n));
        at += n;
        return n;
    };
    return json::parseJsonFastStreamed(read, out, chunk);
}

// The greatest character boundary in text at or before n.
int boundary(const QByteArray& text, int n)
{
    // Bytes of the form 10xxxxxx continue a character, so the loop steps back over them to its
    // first byte. For C3 A9 and n = 1 the result is 0. An n at the end of the text is returned as
    // it is, since there is no byte there to look at.
    while (n > 0 && n < text.size() && (uchar(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

void TestJsonReader::numbers_keepTheirExactText_data()
{
    QTest::addColumn<QString>("number");
    // This is 2 to the 64th, the first integer an unsigned 64-bit type can't hold.
    QTest::newRow("above uint64") << QStringLiteral("18446744073709551616");
    QTest::newRow("uint64 max") << QStringLiteral("18446744073709551615");
    QTest::newRow("below int64") << QStringLiteral("-9223372036854775809");
    // A double would turn this into infinity and the text would be lost, which is why the value
    // keeps the characters themselves.
    QTest::newRow("overflows double") << QStringLiteral("1e400");
    QTest::newRow("overflows negative") << QStringLiteral("-1E+400");
    QTest::newRow("underflows") << QStringLiteral("1e-400");
    QTest::newRow("tenth") << QStringLiteral("0.1");
    // An integer type has no negative zero, so the sign would vanish in a conversion.
    QTest::newRow("negative zero") << QStringLiteral("-0");
    QTest::newRow("negative zero float") << QStringLiteral("-0.0e-0");
    // Formatting a parsed double again would usually drop the .0, so this row shows that the text
    // isn't rebuilt from a value.
    QTest::newRow("trailing zero") << QStringLiteral("1000000000000000.0");
    QTest::newRow("exponent sign") << QStringLiteral("1E+2");
    QTest::newRow("single digit") << QStringLiteral("7");
    QTest::newRow("two chars") << QStringLiteral("-7");
    QTest::newRow("400 digits") << QString(400, QLatin1Char('9'));
}

void TestJsonReader::numbers_keepTheirExactText()
{
    QFETCH(QString, number);
    // As an element, as a member value and as the whole text.
    const Value array
        = parseJson(QString(QStringLiteral("[") + number + QStringLiteral(", ") + number + QStringLiteral("]")));
    QCOMPARE(array.array().size(), size_t(2));
    QCOMPARE(array.array()[0].numberText(), number);
    QCOMPARE(array.array()[1].numberText(), number);
    const Value object = parseJson(QString(QStringLiteral("{\"n\":") + number + QStringLiteral("}")));
    QCOMPARE(object.find(QStringLiteral("n"))->numberText(), number);
    // As the whole text, the number is ended by the end of the input and not by a comma or
    // bracket.
    QCOMPARE(parseJson(number).numberText(), number);
}

void TestJsonReader::strings_decodeEscapesAndSurrogatePairs()
{
    // The DEL byte stands in an ordinary literal because a raw string would keep the backslash as
    // text. JSON forbids unescaped control characters only below U+0020, so DEL must be accepted
    // as it is.
    const Value v = parseJson(QByteArray(R"(["\u00e9\ud83d\ude42\n\r\t\b\f\"\\\/\u0000x", "한글 🙂 )"
                                         "\x7f"
                                         R"(", "ENCv1:"])"));
    const json::Array& a = v.array();
    QCOMPARE(a.size(), size_t(3));
    // The NUL is appended separately because fromUtf16 without a length stops at the first NUL of
    // its literal. The expected string therefore proves that text after an escaped NUL is kept.
    QCOMPARE(a[0].string(), QString::fromUtf16(u"é🙂\n\r\t\b\f\"\\/") + QChar(0) + QStringLiteral("x"));
    QCOMPARE(a[1].string(), QString::fromUtf16(u"한글 🙂 \u007f"));
    QCOMPARE(a[2].string(), QStringLiteral("ENCv1:"));
}

void TestJsonReader::objects_keepFileOrder_laterDuplicateWinsAtFirstPlace()
{
    const Value v = parseJson(QByteArray(R"({"z": 1, "a": {"y": null, "b": true}, "z": [false], "m": "t"})"));
    const json::Object& o = v.object();
    // Four members are written but three remain, because z occurs twice.
    QCOMPARE(o.size(), size_t(3));
    QCOMPARE(o[0].first, QStringLiteral("z"));
    // The second z supplies the value [false], while the member keeps the place of the first one,
    // ahead of a.
    QCOMPARE(o[0].second, Value(json::Array { Value(false) }));
    QCOMPARE(o[1].first, QStringLiteral("a"));
    QCOMPARE(o[1].second.object()[0].first, QStringLiteral("y"));
    QVERIFY(o[1].second.object()[0].second.isNull());
    QCOMPARE(o[1].second.object()[1].first, QStringLiteral("b"));
    QCOMPARE(o[2].first, QStringLiteral("m"));
}

// Positions count characters from 0, lines and columns count from 1. An error at the end of the
// text has the text's length as its position.
void TestJsonReader::syntaxError_reportsCharacterPositionLineAndColumn_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::newRow("empty") << QByteArray() << 0 << 1 << 1;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"issues\": []}") << 0 << 1 << 1;
    QTest::newRow("cannot begin a value") << QByteArray("x") << 0 << 1 << 1;
    QTest::newRow("closing bracket first") << QByteArray("]") << 0 << 1 << 1;
    QTest::newRow("Hangul first") << QByteArray("한") << 0 << 1 << 1;
    QTest::newRow("U+F000 first (BOM-like lead byte)") << QByteArray("\xEF\x80\x80") << 0 << 1 << 1;
    QTest::newRow("blanks only") << QByteArray("   ") << 3 << 1 << 4;
    QTest::newRow("line breaks only") << QByteArray("\r\n\n ") << 4 << 3 << 2;
    QTest::newRow("missing value after comma") << QByteArray("[1,]") << 3 << 1 << 4;
    QTest::newRow("unterminated") << QByteArray("[1,") << 3 << 1 << 4;
    // The literal itself is well formed and only stands in the wrong place, so its first letter is
    // reported. In the row "broken literal" below, the n at 4 is a proper start and the error lies
    // at the bracket at 7.
    QTest::newRow("misplaced literal, at its start") << QByteArray("[1 true]") << 3 << 1 << 4;
    QTest::newRow("misplaced string, at its start") << QByteArray("[\"ab\" \"cd\"]") << 6 << 1 << 7;
    QTest::newRow("broken literal, where it breaks") << QByteArray("[1, nul]") << 7 << 1 << 8;
    QTest::newRow("counts code points, not bytes") << QByteArray("[\"한글\", x]") << 7 << 1 << 8;
    // The smiley is four bytes in UTF-8 and two units in a QString but counts as one, so x is at
    // 6. Counting QString units would give 7.
    QTest::newRow("astral is one character") << QByteArray("[\"🙂\", x]") << 6 << 1 << 7;
    // The first line has 3 characters and the second 15, each including CR and LF, and four blanks
    // precede x: 3 + 15 + 4 = 22. The pair CR LF counts as two characters but begins just one new
    // line.
    QTest::newRow("CRLF, error on line 3") << QByteArray("{\r\n  \"issues\": [\r\n    x\r\n  ]\r\n}") << 22 << 3 << 5;
    QTest::newRow("LF with Hangul lines") << QByteArray("{\n\"가\": 1,\n\"나\" 2}") << 14 << 3 << 5;
    // Numbers that do not end where their characters do: the places Python's
    // json module reports (json.JSONDecodeError pos, lineno, colno).
    QTest::newRow("date as a value") << QByteArray(R"({"issues":[{"name":"a","due":2024-01-05}]})") << 33 << 1 << 34;
    // A number can't go on after a leading zero, so the value ends after the first 0 at position 6
    // and the second 0 at 7 is what doesn't belong.
    QTest::newRow("leading zeros") << QByteArray(R"({"n": 007})") << 7 << 1 << 8;
    QTest::newRow("leading zeros, whole text") << QByteArray("007") << 1 << 1 << 2;
    QTest::newRow("negative leading zero, whole text") << QByteArray("-01") << 2 << 1 << 3;
    QTest::newRow("negative leading zero") << QByteArray("[-01]") << 3 << 1 << 4;
    QTest::newRow("two fractions") << QByteArray(R"({"a": 1.5.3})") << 9 << 1 << 10;
    QTest::newRow("two exponents") << QByteArray("[2e5e5]") << 4 << 1 << 5;
    QTest::newRow("two exponents, upper case") << QByteArray("[1e5E5]") << 4 << 1 << 5;
    // A dot without a digit after it isn't part of the number. The 1 is read as complete and the
    // dot at 2 is the unexpected character, not the bracket behind it.
    QTest::newRow("dot without digits") << QByteArray("[1.]") << 2 << 1 << 3;
    QTest::newRow("dot before exponent") << QByteArray("[1.e5]") << 2 << 1 << 3;
    QTest::newRow("exponent without digits") << QByteArray("[1e+]") << 2 << 1 << 3;
    // The same rule applies to exponents: 1.5 is complete, and the e at 4 is reported although a
    // sign follows it.
    QTest::newRow("exponent sign without digits") << QByteArray("[1.5e-]") << 4 << 1 << 5;
    QTest::newRow("fraction after exponent") << QByteArray("[1E5.5]") << 4 << 1 << 5;
    // A minus without a digit begins no value, so the error is at the minus itself and not after
    // it.
    QTest::newRow("minus alone") << QByteArray("[-]") << 1 << 1 << 2;
    QTest::newRow("minus at the end") << QByteArray("[-") << 1 << 1 << 2;
    QTest::newRow("minus before a dot") << QByteArray("[-.5]") << 1 << 1 << 2;
    QTest::newRow("two minus signs") << QByteArray("[--1]") << 1 << 1 << 2;
    QTest::newRow("minus as a member value") << QByteArray(R"({"가":1,"나":-})") << 11 << 1 << 12;
    QTest::newRow("negative zero minus zero") << QByteArray(R"({"a": -0-0})") << 8 << 1 << 9;
    QTest::newRow("hexadecimal after Hangul") << QByteArray(R"(["한", 0x1F])") << 7 << 1 << 8;
    QTest::newRow("later element") << QByteArray("[1, 2, 00]") << 8 << 1 << 9;
    QTest::newRow("on line 2") << QByteArray("{\"a\":\n  12.3.4}") << 12 << 2 << 7;
    // The column counts from the character after the LF: the line begins at 3 and the second
    // minus... the first minus is at 8, which gives column 6.
    QTest::newRow("after CRLF") << QByteArray("[\r\n 2024-01-05]") << 8 << 2 << 6;
    QTest::newRow("as a member name") << QByteArray("{007: 1}") << 1 << 1 << 2;
    // After a complete value the rest is reported where it begins. The leading zeros inside it
    // don't matter, unlike in the row with 007 as the whole text.
    QTest::newRow("after a complete value") << QByteArray("1 007") << 2 << 1 << 3;
    // The literal null ends at 8 whatever follows it, so the digit at 9 is the misplaced
    // character.
    QTest::newRow("number glued to a literal") << QByteArray(R"({"k":null2e5})") << 9 << 1 << 10;
    QTest::newRow("literal glued to a number") << QByteArray("[1,9true]") << 4 << 1 << 5;
    QTest::newRow("negative number glued to a literal") << QByteArray(R"({"k":true-1})") << 9 << 1 << 10;
    QTest::newRow("literal glued to negative zero") << QByteArray("[-0true]") << 3 << 1 << 4;
    QTest::newRow("fraction without its digit after a literal") << QByteArray("[false.5]") << 6 << 1 << 7;
    QTest::newRow("two literals glued") << QByteArray("truetrue") << 4 << 1 << 5;
}

void TestJsonReader::syntaxError_reportsCharacterPositionLineAndColumn()
{
    QFETCH(QByteArray, text);
    QFETCH(int, position);
    QFETCH(int, line);
    QFETCH(int, column);
    try {
        parseJson(text);
        QFAIL("parsed");
    } catch (const JsonSyntaxError& e) {
        QCOMPARE(int(e.position()), position);
        QCOMPARE(int(e.line()), line);
        QCOMPARE(int(e.column()), column);
        // The place must also appear in the words of the message, as it does in the error's
        // fields.
        QVERIFY2(
            e.message().contains(QStringLiteral("line %1, column %2").arg(line).arg(column)), qPrintable(e.message()));
    }
}

void TestJsonReader::nonStandardJson_isSyntaxError_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("NaN") << QByteArray("[NaN]");
    QTest::newRow("Infinity") << QByteArray("[Infinity]");
    QTest::newRow("-Infinity") << QByteArray("[-Infinity]");
    QTest::newRow("raw tab in string") << QByteArray("[\"a\tb\"]");
    QTest::newRow("raw LF in string") << QByteArray("[\"a\nb\"]");
    // The explicit length is needed because the constructor would otherwise stop at the NUL and
    // give a shorter text that fails for another reason.
    QTest::newRow("raw NUL in string") << QByteArray("[\"a\0b\"]", 7);
    QTest::newRow("lone high surrogate") << QByteArray(R"(["\ud800"])");
    QTest::newRow("lone low surrogate") << QByteArray(R"(["\udc00x"])");
    // A high surrogate must be followed by an escaped low one. The escape after it is valid by
    // itself, so the reader has to check its range and not merely its presence.
    QTest::newRow("high then non-low") << QByteArray(R"(["\ud83d\u0041"])");
    QTest::newRow("bad escape") << QByteArray(R"(["\x41"])");
    QTest::newRow("single quotes") << QByteArray("['a']");
    QTest::newRow("comment") << QByteArray("[1 /* c */]");
    QTest::newRow("trailing comma in object") << QByteArray("{\"a\": 1,}");
    QTest::newRow("leading zero") << QByteArray("[01]");
    QTest::newRow("bare fraction") << QByteArray("[.5]");
    QTest::newRow("plus sign") << QByteArray("[+1]");
    QTest::newRow("dot without digits") << QByteArray("[1.]");
    QTest::newRow("exponent without digits") << QByteArray("[1e]");
    QTest::newRow("two numbers glued") << QByteArray("[1-2]");
    QTest::newRow("literal then digit") << QByteArray("[true1]");
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}");
    QTest::newRow("key not a string") << QByteArray("{1: 2}");
    QTest::newRow("text after value") << QByteArray("{} x");
    QTest::newRow("two values") << QByteArray("1 2");
    QTest::newRow("NUL after value") << QByteArray("{}\0", 3);
    // The byte-order mark isn't one of JSON's four blank characters, so it is refused between
    // values as well.
    QTest::newRow("BOM in the middle") << QByteArray("[1,\xEF\xBB\xBF 2]");
}

void TestJsonReader::nonStandardJson_isSyntaxError()
{
    QFETCH(QByteArray, text);
    QVERIFY_EXCEPTION_THROWN(parseJson(text), JsonSyntaxError);
}

void TestJsonReader::byteOrderMark_inTextOverload_failsAtZero()
{
    try {
        // Text that is already decoded carries the mark as the single character U+FEFF. It must be
        // refused at the same position as the three bytes are in the byte overload.
        parseJson(QString(QChar(0xFEFF) + QStringLiteral("{}")));
        QFAIL("parsed");
    } catch (const JsonSyntaxError& e) {
        QCOMPARE(int(e.position()), 0);
    }
}

// The reason is a fragment looked for in the message, so the rest of the wording may change
// without breaking these rows.
void TestJsonReader::invalidUtf8_isEncodingErrorWithReason_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Decoded loosely, these two bytes would give 2F, a slash, which has a one-byte form. UTF-8
    // allows only the shortest form.
    QTest::newRow("overlong 2-byte slash") << QByteArray("\xC0\xAF") << QStringLiteral("overlong");
    QTest::newRow("overlong C1") << QByteArray("\xC1\xBF") << QStringLiteral("overlong");
    QTest::newRow("overlong 3-byte") << QByteArray("\xE0\x80\xAF") << QStringLiteral("overlong");
    QTest::newRow("overlong 4-byte") << QByteArray("\xF0\x80\x80\xAF") << QStringLiteral("overlong");
    QTest::newRow("encoded high surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("surrogate");
    QTest::newRow("encoded low surrogate") << QByteArray("\xED\xBF\xBF") << QStringLiteral("surrogate");
    // The sequence would decode to U+110000, one above the last code point.
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("U+10FFFF");
    QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80") << QStringLiteral("U+10FFFF");
    QTest::newRow("truncated inside") << QByteArray("\xE3\x81") << QStringLiteral("truncated");
    QTest::newRow("lone continuation") << QByteArray("\x80") << QStringLiteral("continuation");
    QTest::newRow("FF") << QByteArray("\xFF") << QStringLiteral("never occurs");
}

void TestJsonReader::invalidUtf8_isEncodingErrorWithReason()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // Inside a string, so that nothing but the encoding is wrong; and at the
    // very end, where a truncated sequence has nothing after it.
    const QByteArray inString = QByteArray("[\"ab") + bytes + QByteArray("\"]");
    // This text also lacks its closing quote and bracket, so the row requires the encoding error
    // to take precedence over the syntax error.
    const QByteArray atEnd = QByteArray("[\"ab") + bytes;
    for (const QByteArray& text : { inString, atEnd }) {
        try {
            parseJson(text);
            QFAIL("parsed");
        } catch (const EncodingError& e) {
            // Four bytes precede the bad sequence, so the offset names its first byte and not the
            // byte at which the decoder gave up.
            QCOMPARE(int(e.byteOffset()), 4);
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
        QVERIFY_EXCEPTION_THROWN(utf8::decodeStrict(text), EncodingError);
    }
}

void TestJsonReader::validUtf8Boundaries_areAccepted()
{
    // The characters sit on the edges of the encoded lengths: 7F and 80, 7FF and 800, FFFF and
    // 10000. D7FF and E000 are the neighbours of the surrogate range, and 10FFFF is the last code
    // point. Noncharacters such as U+FFFF are valid UTF-8 and must pass.
    const QString text = QString::fromUtf16(u"\u007f\u0080\u07ff\u0800\ud7ff\ue000\ufffd\uffff\ufeff")
        + QString::fromUcs4(U"\U00010000\U0010FFFF");
    const QByteArray bytes = text.toUtf8();
    QVERIFY(utf8::validate(bytes).valid);
    QCOMPARE(utf8::decodeStrict(bytes), text);
    QCOMPARE(utf8::decodeStrict(QByteArray("\xEF\xBB\xBFx")),
        QString(QChar(0xFEFF) + QStringLiteral("x"))); // the mark is kept
    const Value v = parseJson(QByteArray("[\"") + bytes + QByteArray("\"]"));
    QCOMPARE(v.array()[0].string(), text);
}

void TestJsonReader::nesting_upToBoundIsRead_deeperIsRefused()
{
    const int bound = json::MAX_NESTING;
    const QByteArray ok = QByteArray(bound, '[') + QByteArray(bound, ']');
    Value v = parseJson(ok);
    int depth = 0;
    // Walks down the first elements and counts the levels, the empty innermost array included. For
    // three nested arrays the count is 3.
    for (const Value* p = &v; p->isArray(); p = p->array().empty() ? nullptr : &p->array()[0]) {
        ++depth;
        // This must stop the loop before its step runs: for an empty array the step yields a null
        // pointer, which the loop condition would then dereference.
        if (p->array().empty())
            break;
    }
    QCOMPARE(depth, bound);
    // One level more than the bound, and correctly closed, so depth is the only thing wrong with
    // it.
    const QByteArray deep = QByteArray(bound + 1, '[') + QByteArray(bound + 1, ']');
    QVERIFY_EXCEPTION_THROWN(parseJson(deep), NestingTooDeepError);
}

void TestJsonReader::nesting_hundredThousandLevels_refusedWithoutCrash_data()
{
    QTest::addColumn<QByteArray>("text");
    const int n = 100000;
    QTest::newRow("arrays, closed") << QByteArray(n, '[') + QByteArray(n, ']');
    // Nothing is closed here, so the depth must be refused on the way down, before the missing end
    // is noticed.
    QTest::newRow("arrays, unclosed") << QByteArray(n, '[');
    QTest::newRow("objects") << QByteArray("{\"a\":").repeated(n) + QByteArray("1") + QByteArray(n, '}');
    // Puts the depth below a member of an issue, so that a reader with its own path for issue
    // records must keep the bound there too.
    QTest::newRow("in issue records") << QByteArray("{\"issues\": [{\"x\": ") + QByteArray(n, '[') + QByteArray(n, ']')
            + QByteArray("}]}");
}

void TestJsonReader::nesting_hundredThousandLevels_refusedWithoutCrash()
{
    QFETCH(QByteArray, text);
    try {
        parseJson(text);
        QFAIL("parsed");
    } catch (const NestingTooDeepError& e) {
        // The message must name the bound, so raising MAX_NESTING changes the expected text along
        // with it.
        QVERIFY(e.message().contains(QString::number(json::MAX_NESTING)));
    }
}

void TestJsonReader::fastReader_takesValidText_sameValueAsExactReader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("escapes") << QByteArray(R"(["a\"b\\c\/d\b\f\n\r\t", "\u0000\u00e9\uAC00\ud83d\ude00"])");
    QTest::newRow("numbers") << QByteArray("[0, -0, 1.5e+10, 1E-3, 123456789012345678901234567890, 1e400]");
    QTest::newRow("literals and blanks") << QByteArray(" \r\n\t[true ,false,\tnull ] \n");
    QTest::newRow("scalar top level") << QByteArray("\"x\"");
    QTest::newRow("duplicates, small") << QByteArray(R"({"a": 1, "b": 2, "a": 3})");
    // Forty distinct names are followed by repeats of k3 and k39 and a name given twice: 44
    // members written, 41 kept. The repeats must replace the values at their first places however
    // many members lie between.
    QByteArray big = "{";
    for (int i = 0; i < 40; ++i)
        big += "\"k" + QByteArray::number(i) + "\": " + QByteArray::number(i) + ", ";
    big += R"("k3": "again", "k39": "last", "name": 1, "name": 2})";
    QTest::newRow("duplicates, large object") << big;
    QTest::newRow("byte-order marks inside strings") << QByteArray("[\"\xEF\xBB\xBFx\", {\"\xEF\xBB\xBF\": 1}]");
    // The member nam is only the beginning of name and must stay separate. The escaped spelling
    // decodes to name, so it is a duplicate of the first member and its value 2 wins.
    QTest::newRow("known and unknown names") << QByteArray(
        R"({"issues": [{"name": "n", "desc": "d", "links": [{"link": "l", "note": "", "active": false, "extra": {}}], "nam": 1, "n\u0061me": 2}]})");
    // Lengths just below, at and just above 16 and its multiples leave different remainders after
    // the 16-byte steps.
    for (int length : { 15, 16, 17, 31, 48, 100, 1000 }) {
        const QByteArray t = mixedText(length);
        // Tries the last nine cut places up to the length and keeps those on a character boundary,
        // since a cut inside a character would make the text invalid. The second string repeats
        // the cut after two escapes, so the same bytes are also met at another offset.
        for (int c = length - 8; c <= length; ++c)
            if (const int cut = boundary(t, c); cut == c)
                QTest::addRow("mixed text %d bytes, cut at %d", length, cut) << QByteArray("[\"") + t.left(cut)
                        + QByteArray("\", \"") + t.left(cut) + QByteArray("\\n\\u00e9") + t.left(cut)
                        + QByteArray("\"]");
    }
    QTest::newRow("deepest nesting") << QByteArray(json::MAX_NESTING, '[') + QByteArray(json::MAX_NESTING, ']');
    // Here issues occurs twice at the top, so the later array must replace the earlier one in its
    // place. The strings hold brackets, commas and colons that a search for the end of a member
    // must pass over.
    QTest::newRow("top-level members around the issues")
        << QByteArray(R"( { "a" : {"x": [1, {"y": "]}"}]}, "issues": [ {"name": "n, [\"]"}, "s,]", 3, [], {} ],)"
                      R"( "b": "x:y", "c": [], "d": -1.5e3 , "issues": [[1], "again"], "e": null } )");
    QTest::newRow("empty containers at the top") << QByteArray(R"({"a": [], "b": {}, "c": [[]]})");
    QTest::newRow("empty top-level object") << QByteArray(" {\n} ");
    QTest::newRow("empty top-level array") << QByteArray("[ ]");
    QTest::newRow("escaped quotes and backslashes at the top")
        << QByteArray(R"({"k\"\\": ["\\", "\"", "\\\"", "a\\\\"], "\\": "\\\""})");
    QTest::newRow("issues of a large file, read in pieces") << largeIssues(QByteArray());
    // The first 11 bytes are the opening brace, the name issues, the colon and a blank. Without
    // them and the final brace, the bare array remains.
    QTest::newRow("a large top-level array, read in pieces") << largeIssues(QByteArray()).mid(11).chopped(1);
}

// Whatever the fast reader takes, the exact reader reads the same.
void TestJsonReader::fastReader_takesValidText_sameValueAsExactReader()
{
    QFETCH(QByteArray, text);
    Value fast;
    // The fast reader has to accept the text itself. Checking parseJson alone would not show it if
    // the text were declined.
    QVERIFY(json::parseJsonFast(text.constData(), text.size(), &fast));
    // The exact reader's value is the reference for the fast, the general and the streamed results
    // below.
    const Value exact = json::parseJsonExact(text);
    QVERIFY(fast == exact);
    QCOMPARE(parseJson(text) == exact, true);
    // A fresh value per size keeps the result of one pass from standing in for the next.
    for (const qsizetype chunk : pieceSizes(text)) {
        Value streamed;
        QVERIFY2(readStreamed(text, chunk, &streamed), qPrintable(QStringLiteral("in pieces of %1").arg(chunk)));
        QVERIFY2(streamed == exact, qPrintable(QStringLiteral("in pieces of %1").arg(chunk)));
    }
    // Strings the 16-byte steps decoded agree with Qt's own decoder, character for character.
    if (text.startsWith("[\"") && fast.array().size() == 3)
        QCOMPARE(fast.array()[0].string(), QString::fromUtf8(text.mid(2, text.indexOf('"', 2) - 2)));
}

void TestJsonReader::fastReader_declinesBadText_exactReaderReportsIt_data()
{
    QTest::addColumn<QByteArray>("text");
    // The list mixes broken UTF-8, a raw control character and faulty escapes. Each is put into
    // otherwise valid text, so it alone must make the reader decline.
    const QByteArray bad[] = { QByteArray("\xC0\xAF"), QByteArray("\xE0\x80\xAF"), QByteArray("\xED\xA0\x80"),
        QByteArray("\xF4\x90\x80\x80"), QByteArray("\xE3\x81"), QByteArray("\x80"), QByteArray("\xFF"),
        QByteArray("\xC3"), QByteArray("\x01"), QByteArray("\\x"), QByteArray("\\ud800"), QByteArray("\\udc00x"),
        QByteArray("\\ud800\\u0041"), QByteArray("\\u12G4") };
    const QByteArray t = mixedText(64);
    // The place is moved back to a character boundary: 5 falls inside the second Hangul syllable
    // and becomes 3. This matters for the truncated sequences, which continuation bytes from a
    // split character could otherwise complete.
    for (int b = 0; b < int(std::size(bad)); ++b)
        for (int at : { 0, 1, 5, 11, 12, 13, 20, 40 })
            QTest::addRow("bad %d at %d", b, at)
                << QByteArray("[\"") + t.left(boundary(t, at)) + bad[b] + t.mid(boundary(t, at)) + QByteArray("\"]");
    QTest::newRow("too deep") << QByteArray(json::MAX_NESTING + 1, '[') + QByteArray(json::MAX_NESTING + 1, ']');
    QTest::newRow("leading zero") << QByteArray("[01]");
    QTest::newRow("lone minus") << QByteArray("[-]");
    QTest::newRow("dot without digits") << QByteArray("[1.]");
    QTest::newRow("exponent without digits") << QByteArray("[1e+]");
    QTest::newRow("trailing comma") << QByteArray("[1,]");
    QTest::newRow("second value") << QByteArray("{} {}");
    QTest::newRow("NUL after the value") << QByteArray("{}\0", 3);
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}");
    QTest::newRow("non-ASCII outside strings") << QByteArray("[\xEC\x84\x9C]");
    QTest::newRow("unclosed string") << QByteArray("[\"abc");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("name without colon") << QByteArray(R"({"a" 1})");
    QTest::newRow("name that is no string") << QByteArray("{a: 1}");
    QTest::newRow("trailing comma in the top object") << QByteArray(R"({"a": 1,})");
    QTest::newRow("comma missing between elements") << QByteArray("[1 2]");
    // The numbers of opening and closing signs agree here, so a reader that counts them without
    // their kinds would let it through.
    QTest::newRow("brackets crossed in a member's array") << QByteArray(R"({"a": [1}})");
    QTest::newRow("bracket closed twice") << QByteArray("[1]]");
    QTest::newRow("array of the top object unclosed") << QByteArray(R"({"issues": [1, 2)");
    QTest::newRow("object closed in the top array") << QByteArray("[1, 2}");
    QTest::newRow("member value missing") << QByteArray(R"({"a": })");
    QTest::newRow("garbage after the top object") << QByteArray(R"({"a": [1]} x)");
    QTest::newRow("large file, bad escape in a middle piece") << largeIssues("\\q");
    QTest::newRow("large file, raw control character in a middle piece") << largeIssues("\x01");
    // The bytes end the description and its object and open a new object with a string, which the
    // quote already in the text closes. Quotes and braces stay balanced, and only the comma
    // between the two objects is missing.
    QTest::newRow("large file, comma missing in a middle piece") << largeIssues("\"}{\"x\": \"");
    // Ends the issues array in the middle of the file; the last quote pairs with the one already
    // there, so the strings stay balanced and the fault lies in the structure.
    QTest::newRow("large file, bracket closed early in a middle piece") << largeIssues("\"}]\"");
}

// What the fast reader declines gets the exact reader's error, unchanged.
void TestJsonReader::fastReader_declinesBadText_exactReaderReportsIt()
{
    QFETCH(QByteArray, text);
    Value fast;
    // The fast reader signals a refusal by returning false. An exception escaping from it would
    // fail the test as well.
    QVERIFY(!json::parseJsonFast(text.constData(), text.size(), &fast));
    for (const qsizetype chunk : pieceSizes(text))
        QVERIFY2(!readStreamed(text, chunk, &fast), qPrintable(QStringLiteral("in pieces of %1").arg(chunk)));
    QString viaParse, viaExact;
    try {
        parseJson(text);
    } catch (const TracedError& e) {
        // The type's name goes in front so that errors of different classes with the same wording
        // don't compare as equal.
        viaParse = QString::fromLatin1(typeid(e).name()) + e.message();
    }
    try {
        json::parseJsonExact(text);
    } catch (const TracedError& e) {
        viaExact = QString::fromLatin1(typeid(e).name()) + e.message();
    }
    // Without this check, two readers that both accept the text would leave both strings empty,
    // and the comparison below would pass.
    QVERIFY(!viaExact.isEmpty());
    QCOMPARE(viaParse, viaExact);
}

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
