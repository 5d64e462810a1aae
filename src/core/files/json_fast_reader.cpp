#include "core/files/json_fast_reader.h"

#include "core/document/issue_schema.h"
#include "core/files/json_reader.h"
#include "core/files/utf8.h"
#include "core/shell/parallel.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <tmmintrin.h>
#define TOLVANE_SSE2 1
#endif

namespace tolvane::json {

namespace {

using uchar8 = unsigned char;

// Member names that every issue and link repeats: one shared text each
// instead of one allocation per member.
const QString& internedKey(const uchar8* s, qsizetype n)
{
    static const QString none;
    static const QString issues = QStringLiteral("issues");
    if (const QString* known = schema::knownKey(reinterpret_cast<const char*>(s), n))
        return *known;
    if (n == issues.size() && std::memcmp("issues", s, size_t(n)) == 0)
        return issues;
    return none;
}

inline bool isDigit(uchar8 c)
{
    return c >= '0' && c <= '9';
}

inline int hexDigit(uchar8 c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An upper bound of the UTF-16 units that UTF-8 bytes give (exact for valid
// text without escapes): one per byte that does not continue a sequence, one
// more per four-byte lead.
qsizetype utf16Bound(const uchar8* s, qsizetype n)
{
    qsizetype units = 0;
    qsizetype i = 0;
#ifdef TOLVANE_SSE2
    const __m128i notCont = _mm_set1_epi8(char(0xBF)); // signed: byte > 0xBF or ASCII
    const __m128i fourLead = _mm_set1_epi8(char(0xEF));
    while (n - i >= 16) {
        // Byte counters (each compare adds 0 or 1 per lane), summed before they can overflow.
        __m128i counts = _mm_setzero_si128();
        for (int k = 0; k < 127 && n - i >= 16; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            counts = _mm_sub_epi8(counts, _mm_cmpgt_epi8(v, notCont));
            counts = _mm_sub_epi8(counts, _mm_cmpgt_epi8(v, fourLead));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        units += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<signed char>(s[i]);
        units += (c > -65) + (c > -17);
    }
    return units;
}

#ifdef TOLVANE_SSE2
// Sixteen ASCII bytes as sixteen UTF-16 units.
inline void widen16(__m128i v, char16_t*& o)
{
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
    o += 16;
}

// Up to four characters of one to three bytes at once, from the first twelve
// of sixteen bytes: the places where characters end select a byte shuffle
// that puts each character in a 32-bit lane, where its code point is put
// together and checked (lead byte of the right kind, no overlong form, no
// surrogate). Needs SSSE3, looked up at run time.
namespace utf8_block {

struct Tables {
    alignas(16) uchar8 shuffle[4096][16];
    uchar8 consumed[4096];
    uchar8 lengths[4096]; // two bits per lane: 1..3, 0 for an unused lane
    // Per lengths: what each lane keeps of its bytes, the lead byte's kind, and the least code point.
    alignas(16) uchar8 keep[256][16];
    alignas(16) uchar8 checkMask[256][16];
    alignas(16) uchar8 checkValue[256][16];
    alignas(16) quint32 least[256][4];

    Tables()
    {
        std::memset(this, 0, sizeof(*this));
        for (int ends = 0; ends < 4096; ++ends) {
            std::memset(shuffle[ends], 0x80, 16);
            int pos = 0;
            int lanes = 0;
            int lens = 0;
            for (int i = 0; i < 12 && lanes < 4; ++i) {
                if (!(ends & (1 << i)))
                    continue;
                const int len = i + 1 - pos;
                if (len > 3)
                    break;
                for (int k = 0; k < len; ++k)
                    shuffle[ends][lanes * 4 + k] = uchar8(pos + len - 1 - k);
                lens |= len << (2 * lanes);
                ++lanes;
                pos = i + 1;
            }
            consumed[ends] = uchar8(pos);
            lengths[ends] = uchar8(lens);
        }
        for (int lens = 0; lens < 256; ++lens)
            for (int lane = 0; lane < 4; ++lane) {
                uchar8* k = keep[lens] + lane * 4;
                uchar8* m = checkMask[lens] + lane * 4;
                uchar8* v = checkValue[lens] + lane * 4;
                switch ((lens >> (2 * lane)) & 3) {
                case 1:
                    k[0] = 0x7F;
                    m[0] = 0x80;
                    break;
                case 2:
                    k[0] = 0x3F;
                    k[1] = 0x1F;
                    m[1] = 0xE0;
                    v[1] = 0xC0;
                    least[lens][lane] = 0x80;
                    break;
                case 3:
                    k[0] = 0x3F;
                    k[1] = 0x3F;
                    k[2] = 0x0F;
                    m[2] = 0xF0;
                    v[2] = 0xE0;
                    least[lens][lane] = 0x800;
                    break;
                default:
                    break;
                }
            }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

bool available()
{
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}

// Bytes used (0: not a case for this step), the characters written to o.
__attribute__((target("ssse3"), always_inline)) inline int decode4(__m128i v, char16_t*& o)
{
    const unsigned leads = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(0xBF)))));
    if (!(leads & 1))
        return 0;
    const unsigned ends = (leads >> 1) & 0xFFF;
    const Tables& t = tables();
    const int used = t.consumed[ends];
    if (!used)
        return 0;
    const int lens = t.lengths[ends];
    const __m128i lanes = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(t.shuffle[ends])));
    const __m128i kind = _mm_and_si128(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(t.checkMask[lens])));
    const __m128i kept = _mm_and_si128(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(t.keep[lens])));
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i cp = _mm_or_si128(_mm_or_si128(_mm_and_si128(kept, byteMask),
                                        _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(kept, 8), byteMask), 6)),
        _mm_slli_epi32(_mm_srli_epi32(kept, 16), 12));
    const __m128i wrongKind
        = _mm_xor_si128(_mm_cmpeq_epi8(kind, _mm_load_si128(reinterpret_cast<const __m128i*>(t.checkValue[lens]))),
            _mm_set1_epi8(char(0xFF)));
    const __m128i overlong = _mm_cmplt_epi32(cp, _mm_load_si128(reinterpret_cast<const __m128i*>(t.least[lens])));
    const __m128i surrogate = _mm_cmpeq_epi32(_mm_and_si128(cp, _mm_set1_epi32(0xF800)), _mm_set1_epi32(0xD800));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(wrongKind, overlong), surrogate)))
        return 0; // the character by character step says what is wrong
    const __m128i units = _mm_shuffle_epi8(cp, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), units);
    o += (lens & 3 ? 1 : 0) + ((lens >> 2) & 3 ? 1 : 0) + ((lens >> 4) & 3 ? 1 : 0) + ((lens >> 6) & 3 ? 1 : 0);
    return used;
}

// As far as blocks of sixteen bytes go: ASCII widened, the rest four
// characters at a time. Stops before a backslash, near the end, or at a
// block it does not take, for the character by character step.
__attribute__((target("ssse3"))) void run(const uchar8*& s, const uchar8* e, char16_t*& o, char16_t* oEnd)
{
    const __m128i backslash = _mm_set1_epi8('\\');
    while (e - s >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        const unsigned slash = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash)));
        if (!(high | slash)) {
            widen16(v, o);
            s += 16;
            continue;
        }
        if ((slash & 0x1FFF) || oEnd - o < 4)
            return;
        const int used = decode4(v, o);
        if (!used)
            return;
        s += used;
    }
}

} // namespace utf8_block
#endif

class Parser {
public:
    Parser(const char* data, qsizetype size)
        : p(reinterpret_cast<const uchar8*>(data))
        , end(p + size)
        , arrays(size_t(MAX_NESTING) + 2)
        , objects(size_t(MAX_NESTING) + 2)
    {
    }

    // A text that read() hands over piece by piece, about chunk bytes at a time.
    Parser(const ReadMore& read, qsizetype chunk)
        : p(nullptr)
        , end(nullptr)
        , m_read(&read)
        , m_chunk(qMax<qsizetype>(chunk, 1))
        , m_eof(false)
    {
    }

    bool run(Value* out)
    {
        skipBlanks();
        if (!value(*out, 0))
            return false;
        skipBlanks();
        return p == end;
    }

    // The streamed text: an array or object at the top is read as it comes
    // (the elements of its arrays batch by batch, see streamArray); any other
    // value is read whole first.
    bool runStreamed(Value* out)
    {
        if (!blanksThenByte())
            return false;
        bool ok = false;
        if (*p == '[') {
            ok = streamArray(*out, 1);
        } else if (*p == '{') {
            ok = streamObject(*out, 1);
        } else {
            while (!m_eof)
                readMore();
            Parser whole(reinterpret_cast<const char*>(p), end - p);
            return whole.run(out);
        }
        if (!ok)
            return false;
        for (;;) { // nothing but blanks up to the end
            skipBlanks();
            if (p < end)
                return false;
            if (m_eof)
                return true;
            readMore();
        }
    }

private:
    void skipBlanks()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }

    bool value(Value& out, int depth)
    {
        if (p >= end)
            return false;
        switch (*p) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            QString s;
            if (!string(s, false))
                return false;
            out = Value(std::move(s));
            return true;
        }
        case 't':
            return literal("true", 4, Value(true), out);
        case 'f':
            return literal("false", 5, Value(false), out);
        case 'n':
            return literal("null", 4, Value(), out);
        default:
            return number(out);
        }
    }

    bool literal(const char* word, qsizetype n, Value v, Value& out)
    {
        if (end - p < n || std::memcmp(p, word, size_t(n)) != 0)
            return false;
        p += n;
        out = std::move(v);
        return true;
    }

    bool number(Value& out)
    {
        const uchar8* s = p;
        if (p < end && *p == '-')
            ++p;
        if (p >= end || !isDigit(*p))
            return false;
        if (*p == '0')
            ++p;
        else
            while (p < end && isDigit(*p))
                ++p;
        if (p < end && *p == '.') {
            ++p;
            if (p >= end || !isDigit(*p))
                return false;
            while (p < end && isDigit(*p))
                ++p;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (p >= end || !isDigit(*p))
                return false;
            while (p < end && isDigit(*p))
                ++p;
        }
        out = Value::number(QString::fromLatin1(reinterpret_cast<const char*>(s), int(p - s)));
        return true;
    }

    // After the '[' or '{' and blanks: the separator or the end of the container.
    bool next(uchar8 close, bool* done)
    {
        skipBlanks();
        if (p >= end)
            return false;
        if (*p == ',') {
            ++p;
            skipBlanks();
            *done = false;
            return true;
        }
        if (*p == close) {
            ++p;
            *done = true;
            return true;
        }
        return false;
    }

    // p at the '[' or '{': past it and the blanks after it; false when too deep.
    bool open(int depth, uchar8 close, bool* empty)
    {
        if (depth > MAX_NESTING)
            return false;
        ++p;
        skipBlanks();
        *empty = p < end && *p == close;
        if (*empty)
            ++p;
        return true;
    }

    bool array(Value& out, int depth)
    {
        bool empty = false;
        if (!open(depth, ']', &empty))
            return false;
        if (empty) {
            out = Value(Array());
            return true;
        }
        if (depth <= 2 && end - p >= kParallelBytes)
            if (const int threads = parallelThreads(); threads > 1)
                return parallelArray(out, depth, threads);
        return serialArray(out, depth);
    }

    // A large array near the top (the issues of a big file) is cut at its
    // commas into pieces of about equal size that threads read at once; the
    // elements join in order. Found by a scan that knows strings and nesting
    // only: whatever it or a piece finds wrong fails the whole text, which the
    // exact reader then reads.
    static constexpr qsizetype kParallelBytes = 4 << 20;

    static int parallelThreads() { return int(parallelWidth()); }

    // p just inside the '[' (blanks skipped, not empty): the place after each
    // element, where its ',' or the closing ']' stands; nullptr-free, false when unbalanced.
    bool elementEnds(std::vector<const uchar8*>& ends) const
    {
        int nesting = 0;
        for (const uchar8* q = p; q < end; ++q) {
            switch (*q) {
            case '"':
                for (++q;; ++q) {
                    if (q >= end)
                        return false;
                    if (*q == '\\')
                        ++q;
                    else if (*q == '"')
                        break;
                }
                break;
            case '[':
            case '{':
                ++nesting;
                break;
            case '}':
            case ']':
                if (nesting == 0) {
                    if (*q != ']')
                        return false;
                    ends.push_back(q);
                    return true;
                }
                --nesting;
                break;
            case ',':
                if (nesting == 0)
                    ends.push_back(q);
                break;
            default:
                break;
            }
        }
        return false;
    }

    // Elements separated by commas from p up to stop, into items.
    bool elements(const uchar8* stop, int depth, Array& items)
    {
        const uchar8* const realEnd = end;
        end = stop; // a piece reads nothing of the next
        for (;;) {
            skipBlanks();
            items.emplace_back();
            if (!value(items.back(), depth))
                break;
            skipBlanks();
            if (p == stop) {
                end = realEnd;
                return true;
            }
            if (*p != ',')
                break;
            ++p;
        }
        end = realEnd;
        return false;
    }

    bool parallelArray(Value& out, int depth, int threads)
    {
        std::vector<const uchar8*> ends;
        if (!elementEnds(ends) || ends.size() < size_t(threads) * 16)
            return serialArray(out, depth);
        Array items;
        if (!readPieces(p, ends, end, depth, threads, items))
            return false;
        out = Value(std::move(items));
        p = ends.back() + 1;
        return true;
    }

    // The elements from first up to ends.back() (the place after each
    // element) appended to items, read in about equal pieces by that many
    // threads: piece k ends at the element end nearest to k/threads of the
    // bytes. The elements join in order.
    static bool readPieces(const uchar8* first, const std::vector<const uchar8*>& ends, const uchar8* textEnd,
        int depth, int threads, Array& items)
    {
        const qsizetype total = ends.back() - first;
        std::vector<const uchar8*> cuts { first };
        size_t e = 0;
        for (int k = 1; k < threads; ++k) {
            const uchar8* target = first + total * k / threads;
            while (e < ends.size() - 1 && ends[e] < target)
                ++e;
            if (ends[e] + 1 > cuts.back() && e < ends.size() - 1)
                cuts.push_back(ends[e] + 1); // just after a comma
        }
        const size_t pieces = cuts.size();
        cuts.push_back(ends.back() + 1);
        std::vector<Array> parts(pieces);
        std::vector<char> ok(pieces, 0);
        parallelFor(pieces, [&](size_t k) {
            Parser piece(reinterpret_cast<const char*>(cuts[k]), textEnd - cuts[k]);
            ok[k] = piece.elements(cuts[k + 1] - 1, depth, parts[k]);
        });
        size_t count = items.size();
        for (size_t k = 0; k < pieces; ++k) {
            if (!ok[k])
                return false;
            count += parts[k].size();
        }
        if (count > items.capacity()) // doubling: a streamed array comes in many batches
            items.reserve(std::max(count, 2 * items.capacity()));
        for (Array& part : parts)
            std::move(part.begin(), part.end(), std::back_inserter(items));
        return true;
    }

    bool serialArray(Value& out, int depth)
    {
        Array& items = arrays[size_t(depth)];
        items.clear();
        for (bool done = false; !done;) {
            items.emplace_back();
            if (!value(items.back(), depth) || !next(']', &done))
                return false;
        }
        // Moved into a vector of its own size: the scratch keeps its capacity for the next array here.
        out = Value(Array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
        items.clear();
        return true;
    }

    bool object(Value& out, int depth)
    {
        bool empty = false;
        if (!open(depth, '}', &empty))
            return false;
        if (empty) {
            out = Value(Object());
            return true;
        }
        Object& members = objects[size_t(depth)];
        members.clear();
        QHash<QString, size_t> index; // filled only for large objects
        for (bool done = false; !done;) {
            QString key;
            if (p >= end || *p != '"' || !string(key, true))
                return false;
            skipBlanks();
            if (p >= end || *p != ':')
                return false;
            ++p;
            skipBlanks();
            Value v;
            if (!value(v, depth))
                return false;
            addMember(members, index, std::move(key), std::move(v));
            if (!next('}', &done))
                return false;
        }
        out = Value(Object(std::make_move_iterator(members.begin()), std::make_move_iterator(members.end())));
        members.clear();
        return true;
    }

    // A repeated name: the later value takes the first one's place. index
    // is filled only once an object is large.
    static void addMember(Object& members, QHash<QString, size_t>& index, QString&& key, Value&& v)
    {
        size_t at = members.size();
        if (members.size() <= 16) {
            for (size_t i = 0; i < members.size(); ++i)
                if (members[i].first == key) {
                    at = i;
                    break;
                }
        } else {
            if (index.isEmpty())
                for (size_t i = 0; i < members.size(); ++i)
                    index.insert(members[i].first, i);
            at = index.value(key, members.size());
            if (at == members.size())
                index.insert(key, at);
        }
        if (at < members.size())
            members[at].second = std::move(v);
        else
            members.emplace_back(std::move(key), std::move(v));
    }

    // ---- a text read as it comes --------------------------------------------
    //
    // Only the main parser reads more, and only between values of the
    // containers at the top, where no frame holds a place in the buffer;
    // everything inside is read by a parser of its own over bytes that are
    // all there. Places that outlive a read are offsets in the text.

    qint64 offsetOf(const uchar8* q) const { return m_base + (q - m_buffers[m_current].bytes.get()); }
    const uchar8* placeOf(qint64 offset) const { return m_buffers[m_current].bytes.get() + (offset - m_base); }

    // Keeps [p, end), drops what is before it, and fills the room after it.
    // The room is a chunk; it doubles only while one value outgrows it. The
    // bytes go to the other of two buffers in turn, so that the threads of
    // the batch before may still read this one (see streamArray).
    void readMore()
    {
        const qsizetype keep = end - p;
        const qint64 base = offsetOf(p);
        const qsizetype now = m_buffers[m_current].capacity;
        const qsizetype capacity = keep >= now / 2 || now == 0 ? qMax(m_chunk, 2 * now) : now;
        Buffer& next = m_buffers[1 - m_current];
        if (next.capacity < capacity) {
            next.bytes.reset(new uchar8[size_t(capacity)]);
            next.capacity = capacity;
        }
        if (keep)
            std::memcpy(next.bytes.get(), p, size_t(keep));
        // One grown for a large value goes as soon as no thread reads it.
        if (m_buffers[m_current].capacity > m_chunk && m_busyBuffer != m_current)
            m_buffers[m_current] = Buffer();
        m_current = 1 - m_current;
        m_base = base;
        qsizetype got = 0;
        while (keep + got < next.capacity) {
            const qsizetype n
                = (*m_read)(reinterpret_cast<char*>(next.bytes.get() + keep + got), next.capacity - keep - got);
            if (n <= 0) {
                m_eof = true;
                break;
            }
            got += n;
        }
        p = next.bytes.get();
        end = p + keep + got;
    }

    // Past blanks to the next byte, reading as needed; false at the end of the text.
    bool blanksThenByte()
    {
        for (;;) {
            skipBlanks();
            if (p < end)
                return true;
            if (m_eof)
                return false;
            readMore();
        }
    }

    // How far a scan of the structure got: the offset it reached, how deep
    // below where it began, inside a string or not.
    struct Scan {
        qint64 at = 0;
        int nesting = 0;
        bool inString = false;
        bool escaped = false;
    };

    // Scans what is read from s.at on. At the level where it began, outside
    // strings, it stops at a ']' or '}', at a ',' unless commas collects
    // them, and at a ':' when colon says so: the byte it stopped at (s.at its
    // place), or 0 at the end of what is read. It knows strings and nesting
    // only; the parsers check the rest.
    int scan(Scan& s, std::vector<qint64>* commas, bool colon) const
    {
        const uchar8* q = placeOf(s.at);
        int stop = 0;
        while (q < end && !stop) {
            if (s.inString) {
                if (s.escaped) {
                    s.escaped = false;
                    ++q;
                    continue;
                }
                q = toQuoteOrBackslash(q, end);
                if (q < end) {
                    s.escaped = *q == '\\';
                    s.inString = *q != '"';
                    ++q;
                }
                continue;
            }
            q = toStructural(q, end);
            if (q >= end)
                break;
            switch (*q) {
            case '"':
                s.inString = true;
                break;
            case '[':
            case '{':
                ++s.nesting;
                break;
            case ']':
            case '}':
                if (s.nesting == 0)
                    stop = *q;
                else
                    --s.nesting;
                break;
            case ',':
                if (s.nesting == 0) {
                    if (commas)
                        commas->push_back(offsetOf(q));
                    else
                        stop = ',';
                }
                break;
            case ':':
                if (s.nesting == 0 && colon)
                    stop = ':';
                break;
            default:
                break;
            }
            if (!stop)
                ++q;
        }
        s.at = offsetOf(q);
        return stop;
    }

    // The same, reading until it stops; 0 at the end of the text.
    int scanReading(Scan& s, bool colon)
    {
        for (;;) {
            if (const int stop = scan(s, nullptr, colon))
                return stop;
            if (m_eof)
                return 0;
            readMore();
        }
    }

    // The next byte outside a string that a scan looks at: a quote, a bracket, a comma or a colon.
    static const uchar8* toStructural(const uchar8* q, const uchar8* e)
    {
        const auto structural
            = [](uchar8 c) { return c == '"' || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}'; };
#ifdef TOLVANE_SSE2
        while (e - q >= 16) {
            if (structural(*q))
                return q;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            // '[' ']' and '{' '}' differ from each other in one bit: folded, two compares find both.
            const __m128i folded = _mm_and_si128(v, _mm_set1_epi8(char(0xDF)));
            const __m128i hits = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8(','))),
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')),
                    _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('[' & 0xDF)),
                        _mm_cmpeq_epi8(folded, _mm_set1_epi8(']' & 0xDF)))));
            if (const unsigned hit = unsigned(_mm_movemask_epi8(hits)))
                return q + __builtin_ctz(hit);
            q += 16;
        }
#endif
        while (q < e && !structural(*q))
            ++q;
        return q;
    }

    static const uchar8* toQuoteOrBackslash(const uchar8* q, const uchar8* e)
    {
#ifdef TOLVANE_SSE2
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        while (e - q >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const unsigned hit
                = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
            if (hit)
                return q + __builtin_ctz(hit);
            q += 16;
        }
#endif
        while (q < e && *q != '"' && *q != '\\')
            ++q;
        return q;
    }

    // p at the '[' of an array at the top. Whatever complete elements the
    // bytes read so far hold are read at once (by threads when they are
    // many), then their bytes make room for the next ones.
    bool streamArray(Value& out, int depth)
    {
        ++p;
        if (!blanksThenByte())
            return false;
        Array items;
        if (*p == ']') {
            ++p;
            out = Value(std::move(items));
            return true;
        }
        Scan s;
        s.at = offsetOf(p);
        std::vector<qint64> commas;
        std::vector<const uchar8*> ends;
        // The batch before is read by threads while this one is scanned for.
        Array batch;
        bool batchOk = true;
        std::thread reading;
        struct Join {
            std::thread& t;
            ~Join()
            {
                if (t.joinable())
                    t.join();
            }
        } join { reading };
        const auto settle = [&] {
            if (!reading.joinable())
                return true;
            reading.join();
            m_busyBuffer = -1;
            if (!batchOk)
                return false;
            std::move(batch.begin(), batch.end(), std::back_inserter(items));
            batch.clear();
            return true;
        };
        for (;;) {
            const int stop = scan(s, &commas, false);
            if (stop == '}')
                return false;
            if (stop == ']')
                commas.push_back(s.at);
            if (!commas.empty()) {
                if (!settle())
                    return false;
                ends.clear();
                for (qint64 c : commas)
                    ends.push_back(placeOf(c));
                const int threads = ends.back() - p >= kParallelBytes / 4 && ends.size() >= 16 ? parallelThreads() : 1;
                if (stop == ']') {
                    if (!readPieces(p, ends, end, depth, threads, items))
                        return false;
                } else {
                    m_busyBuffer = m_current;
                    reading = std::thread([&batch, &batchOk, first = p, ends, textEnd = end, depth, threads] {
                        batchOk = readPieces(first, ends, textEnd, depth, threads, batch);
                    });
                }
                p = ends.back() + 1; // past the ',' or the ']'
                commas.clear();
                if (stop == ']')
                    break;
            }
            if (m_eof)
                return false;
            // The next read goes to the other buffer: it must be free.
            if (m_busyBuffer == 1 - m_current && !settle())
                return false;
            readMore();
        }
        out = Value(std::move(items));
        return true;
    }

    // p at the '{' of the object at the top: each name is read with its
    // ':', a value that is an array is streamed, any other is read whole.
    bool streamObject(Value& out, int depth)
    {
        ++p;
        if (!blanksThenByte())
            return false;
        Object members;
        QHash<QString, size_t> index;
        if (*p == '}') {
            ++p;
            out = Value(std::move(members));
            return true;
        }
        for (;;) {
            Scan name;
            name.at = offsetOf(p);
            QString key;
            if (*p != '"' || scanReading(name, true) != ':' || !string(key, true))
                return false;
            skipBlanks();
            if (p >= end || *p != ':')
                return false;
            ++p;
            if (!blanksThenByte())
                return false;
            Value v;
            if (*p == '[') {
                if (!streamArray(v, depth + 1))
                    return false;
            } else {
                Scan rest;
                rest.at = offsetOf(p);
                if (!scanReading(rest, false))
                    return false;
                const uchar8* stop = placeOf(rest.at);
                Parser whole(reinterpret_cast<const char*>(p), stop - p);
                if (!whole.value(v, depth))
                    return false;
                whole.skipBlanks();
                if (whole.p != stop)
                    return false;
                p = stop;
            }
            addMember(members, index, std::move(key), std::move(v));
            if (!blanksThenByte())
                return false;
            if (*p == '}') {
                ++p;
                break;
            }
            if (*p != ',')
                return false;
            ++p;
            if (!blanksThenByte())
                return false;
        }
        out = Value(std::move(members));
        return true;
    }

    // p at the opening quote. Finds the closing quote, then turns the bytes
    // between into UTF-16: ASCII by widening, the rest strictly decoded.
    bool string(QString& out, bool isKey)
    {
        const uchar8* s = p + 1;
        const uchar8* q = s;
        bool ascii = true;
        bool escapes = false;
        for (;;) {
#ifdef TOLVANE_SSE2
            const __m128i quote = _mm_set1_epi8('"');
            const __m128i backslash = _mm_set1_epi8('\\');
            const __m128i control = _mm_set1_epi8(0x1F);
            while (end - q >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, control), control);
                const unsigned special = unsigned(_mm_movemask_epi8(
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), low)));
                const unsigned high = unsigned(_mm_movemask_epi8(v));
                if (special) {
                    const int i = __builtin_ctz(special);
                    if (high & ((1u << i) - 1))
                        ascii = false;
                    q += i;
                    break;
                }
                if (high)
                    ascii = false;
                q += 16;
            }
#endif
            while (q < end && *q != '"' && *q != '\\' && *q >= 0x20) {
                if (*q >= 0x80)
                    ascii = false;
                ++q;
            }
            if (q >= end || *q < 0x20)
                return false;
            if (*q == '"')
                break;
            // A backslash: skip what it escapes (checked when decoding).
            escapes = true;
            q += 2;
            if (q > end)
                return false;
        }
        const qsizetype n = q - s;
        p = q + 1;
        if (isKey && ascii && !escapes) {
            const QString& known = internedKey(s, n);
            if (!known.isNull()) {
                out = known;
                return true;
            }
        }
        if (ascii && !escapes) {
            out = QString::fromLatin1(reinterpret_cast<const char*>(s), int(n));
            return true;
        }
        const qsizetype bound = ascii ? n : utf16Bound(s, n);
        out = QString(int(bound), Qt::Uninitialized);
        auto* o = reinterpret_cast<char16_t*>(out.data());
        char16_t* const start = o;
        if (!decode(s, q, o, start + bound))
            return false;
        if (o - start != bound)
            out.resize(int(o - start));
        return true;
    }

    // Strict UTF-8 and the JSON escapes, from [s, e) into o.
    static bool decode(const uchar8* s, const uchar8* e, char16_t*& o, char16_t* oEnd)
    {
#ifdef TOLVANE_SSE2
        const bool blocks = utf8_block::available();
#endif
        while (s < e) {
#ifdef TOLVANE_SSE2
            if (blocks) {
                utf8_block::run(s, e, o, oEnd);
                if (s >= e)
                    break;
            } else if (e - s >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                const unsigned stop
                    = unsigned(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
                if (!stop) {
                    widen16(v, o);
                    s += 16;
                    continue;
                }
            }
#endif
            if (!decodeOne(s, e, o))
                return false;
        }
        return true;
    }

    // One character, or one escape, strictly.
    static bool decodeOne(const uchar8*& s, const uchar8* e, char16_t*& o)
    {
        if (*s == '\\')
            return escape(s, e, o);
        return utf8::decode_one(s, e, o);
    }

    static bool hex4(const uchar8* s, const uchar8* e, char16_t* u)
    {
        if (e - s < 4)
            return false;
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = hexDigit(s[k]);
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        *u = char16_t(v);
        return true;
    }

    // s at a backslash.
    static bool escape(const uchar8*& s, const uchar8* e, char16_t*& o)
    {
        if (e - s < 2)
            return false;
        switch (s[1]) {
        case '"':
        case '\\':
        case '/':
            *o++ = s[1];
            break;
        case 'b':
            *o++ = u'\b';
            break;
        case 'f':
            *o++ = u'\f';
            break;
        case 'n':
            *o++ = u'\n';
            break;
        case 'r':
            *o++ = u'\r';
            break;
        case 't':
            *o++ = u'\t';
            break;
        case 'u': {
            char16_t u;
            if (!hex4(s + 2, e, &u))
                return false;
            if (u >= 0xDC00 && u <= 0xDFFF)
                return false; // a low surrogate alone
            if (u >= 0xD800 && u <= 0xDBFF) {
                char16_t lo;
                if (e - s < 12 || s[6] != '\\' || s[7] != 'u' || !hex4(s + 8, e, &lo) || lo < 0xDC00 || lo > 0xDFFF)
                    return false; // a high surrogate without its low half
                *o++ = u;
                *o++ = lo;
                s += 12;
                return true;
            }
            *o++ = u;
            s += 6;
            return true;
        }
        default:
            return false;
        }
        s += 2;
        return true;
    }

    const uchar8* p;
    const uchar8* end;
    // Per depth, the elements of the container being read there.
    std::vector<Array> arrays;
    std::vector<Object> objects;
    // A text read as it comes: where more comes from, the bytes held (their
    // first at offset m_base of the text), how much to read at a time.
    const ReadMore* m_read = nullptr;
    struct Buffer {
        std::unique_ptr<uchar8[]> bytes;
        qsizetype capacity = 0;
    };
    Buffer m_buffers[2];
    int m_current = 0;
    int m_busyBuffer = -1; // the one the threads of a batch read, if any
    qint64 m_base = 0;
    qsizetype m_chunk = 0;
    bool m_eof = true;
};

} // namespace

bool parseJsonFast(const char* data, qsizetype size, Value* out)
{
    Parser parser(data, size);
    return parser.run(out);
}

bool parseJsonFastStreamed(const ReadMore& read, Value* out, qsizetype chunk)
{
    Parser parser(read, chunk);
    return parser.runStreamed(out);
}

} // namespace tolvane::json
