// The delivered language files against the keys the program really looks up.
// The keys are read from the sources, so a caption added or reworded in the
// code shows up here as a missing or stale key instead of staying Korean.
#include "core/document/issue_schema.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/caption_fit.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

#include <array>
#include <cctype>
#include <climits>
#include <nlohmann/json.hpp>

using namespace tolvane;

namespace {

// ------------------------------------------------------------ source model

struct Literal {
    // Offsets into Source::text, half-open: end is one past the closing quote. For u8"ab" starting
    // at 10, begin is 10 and end is 16.
    int begin, end; // the whole token, prefix and quotes included
    QString value; // escapes decoded
};

// text and code have the same length, because blanking overwrites characters in place. An offset
// found in code can therefore be used in text, which is how error messages quote the original
// wording and how lineOf finds a line.
struct Source {
    QString path; // relative to src/
    QString text; // the file as written
    QString code; // comments and literals blanked, offsets kept
    QVector<Literal> literals;
};

bool isIdent(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Takes the characters between the quotes of an ordinary literal; raw strings skip this step. A
// single backslash at the very end has nothing to escape and is copied as it stands.
QString decodeEscapes(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar e = s[++i];
        // Reads up to maxDigits hex digits and leaves i on the last one consumed, so the loop's
        // own ++i moves on to the next character. For \x41 the value runs 4, then 4 * 16 + 1 = 65,
        // which is 'A'. It stops early at the first character that is no hex digit.
        auto hexRun = [&](int maxDigits) {
            int n = 0;
            uint v = 0;
            while (n < maxDigits && i + 1 < s.size() && isxdigit(s[i + 1].toLatin1())) {
                v = v * 16 + uint(QString(s[++i]).toUInt(nullptr, 16));
                ++n;
            }
            return v;
        };
        switch (e.unicode()) {
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'a':
            out += QChar(0x07);
            break;
        case 'b':
            out += QChar(0x08);
            break;
        case 'f':
            out += QChar(0x0c);
            break;
        case 'v':
            out += QChar(0x0b);
            break;
        case 'x':
            out += QChar(char16_t(hexRun(4)));
            break;
        // A code point goes through fromUcs4 because one above 0xFFFF needs two QChars. The
        // temporary array lives until the end of the statement, so the pointer from data() is good
        // for the whole call.
        case 'u':
            out += QString::fromUcs4(std::array<char32_t, 1> { char32_t(hexRun(4)) }.data(), 1);
            break;
        case 'U':
            out += QString::fromUcs4(std::array<char32_t, 1> { char32_t(hexRun(8)) }.data(), 1);
            break;
        default:
            // Octal escapes have one to three digits; the first is already in e, so the loop takes
            // at most two more. \101 gives 1, then 1 * 8 + 0 = 8, then 8 * 8 + 1 = 65, again 'A'.
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
                uint v = uint(e.unicode() - '0');
                for (int n = 0;
                     n < 2 && i + 1 < s.size() && s[i + 1] >= QLatin1Char('0') && s[i + 1] <= QLatin1Char('7'); ++n)
                    v = v * 8 + uint(s[++i].unicode() - '0');
                out += QChar(char16_t(v));
            } else {
                out += e; // \\ \" \' \?
            }
        }
    }
    return out;
}

// Goes through the text once, and each branch moves i to the last character of what it recognised.
// That keeps a quote inside a comment, or a // inside a string, from being taken for the start of
// something new. A file that cannot be opened yields an empty Source, which has no functions,
// calls or literals.
Source readSource(const QString& path, const QString& relative)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    Source s { relative, QString::fromUtf8(f.readAll()), QString(), {} };
    QString& code = s.code;
    code = s.text;
    const QString& t = s.text;
    // Line breaks survive, so the code text keeps the line structure of the file. The upper bound
    // is clamped because a character literal cut off by the end of the file asks for positions
    // past it.
    auto blank = [&code](int from, int to) {
        for (int k = from; k < std::min(to, int(code.size())); ++k)
            if (code[k] != QLatin1Char('\n'))
                code[k] = QLatin1Char(' ');
    };
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        const QChar n = i + 1 < t.size() ? t[i + 1] : QChar();
        if (c == QLatin1Char('/') && n == QLatin1Char('/')) {
            int end = t.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? t.size() : end;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
            int end = t.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? t.size() : end + 2;
            blank(i, end);
            i = end - 1;
        } else if (c == QLatin1Char('\'') && !(i > 0 && t[i - 1].isDigit() && n.isLetterOrNumber())) {
            int k = i + 1; // character literal; a digit separator (1'000) stays code
            while (k < t.size() && t[k] != QLatin1Char('\''))
                k += t[k] == QLatin1Char('\\') ? 2 : 1;
            blank(i, k + 1);
            i = k;
        } else if (c == QLatin1Char('"')) {
            // The prefix belongs to the token, so the start is searched backwards from the quote.
            // When the word before the quote is not a known encoding prefix, it is ordinary code
            // and the token starts at the quote itself.
            int begin = i;
            while (begin > 0 && isIdent(t[begin - 1]))
                --begin;
            const QString prefix = t.mid(begin, i - begin);
            static const QStringList prefixes { QString(), QStringLiteral("u8"), QStringLiteral("u"),
                QStringLiteral("U"), QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("u8R"),
                QStringLiteral("uR"), QStringLiteral("UR"), QStringLiteral("LR") };
            if (!prefixes.contains(prefix) || (begin > 0 && isIdent(t[begin - 1])))
                begin = i;
            QString value;
            int end;
            // A raw string ends at its own delimiter, not at the next quote. For R"x(a"b)x" the
            // closing sequence is built as )x", so the inner quote is part of the value.
            // Backslashes stay as they are, since a raw string has no escapes.
            if (prefix.endsWith(QLatin1Char('R'))) {
                const int open = t.indexOf(QLatin1Char('('), i);
                const QString close = QLatin1Char(')') + t.mid(i + 1, open - i - 1) + QLatin1Char('"');
                const int stop = open < 0 ? -1 : t.indexOf(close, open);
                if (stop < 0) // unterminated: the rest of the file
                    return s;
                value = t.mid(open + 1, stop - open - 1);
                end = stop + close.size();
            } else {
                int k = i + 1;
                while (k < t.size() && t[k] != QLatin1Char('"'))
                    k += t[k] == QLatin1Char('\\') ? 2 : 1;
                if (k >= t.size())
                    return s;
                value = decodeEscapes(t.mid(i + 1, k - i - 1));
                end = k + 1;
            }
            // The token is blanked with its prefix, then a quote is put back at each end: u8"ab"
            // becomes a quote, four spaces and a quote. Brackets, commas and names inside a text
            // can no longer mislead the bracket matching, while resolve can still see from the
            // code where the next literal starts.
            blank(begin, end);
            code[begin] = QLatin1Char('"');
            code[end - 1] = QLatin1Char('"');
            s.literals.append({ begin, end, value });
            i = end - 1;
        }
    }
    return s;
}

int lineOf(const Source& s, int pos)
{
    return s.text.left(pos).count(QLatin1Char('\n')) + 1;
}

// Index of the bracket that closes the one at `open` (code text, literals blanked).
int matchClose(const QString& code, int open)
{
    // The bracket at open raises the depth to 1, and the match is where it falls back to 0. The
    // three bracket kinds share one counter. The result is -1 when the text ends first, and
    // callers have to check for that before using it as an offset.
    int depth = 0;
    for (int i = open; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']'))
            if (--depth == 0)
                return i;
    }
    return -1;
}

// Half-open offsets into the code of one file; which file is not stored here and has to travel
// along with the span, as in Call::file or the file argument of resolve.
struct Span {
    int begin, end;
};

// The comma-separated pieces between begin and end at bracket depth 0;
// angles count as brackets only in declarations (parameter lists, fields).
QVector<Span> splitTopLevel(const QString& code, int begin, int end, bool angles = false)
{
    // For "a, f(b, c)" the comma inside the call is at depth 1, so the result is two pieces, not
    // three. With angles set, "QMap<int, int> m, int n" also gives two. In expressions angles must
    // stay off, because there < and > can be comparisons or part of -> and would upset the depth.
    QVector<Span> out;
    int depth = 0, start = begin;
    for (int i = begin; i < end; ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')
            || (angles && c == QLatin1Char('<')))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')
            || (angles && c == QLatin1Char('>')))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            out.append({ start, i });
            start = i + 1;
        }
    }
    // An empty argument list gives no pieces, so f() has zero arguments instead of one blank one.
    // Once a comma was seen, the last piece is added even if blank, so the number of pieces
    // matches the commas.
    if (!code.mid(start, end - start).trimmed().isEmpty() || !out.isEmpty())
        out.append({ start, end });
    return out;
}

// The type keeps its const, reference and namespace as written; bareType strips them when the
// struct has to be looked up.
struct Param {
    QString name, type;
};

// file is an index into KeyScanner::m_files, so that list must not be reordered once functions are
// recorded. bodyBegin and bodyEnd are the positions of the braces themselves.
struct Function {
    int file;
    QString name; // without its class
    QVector<Param> params;
    int bodyBegin, bodyEnd;
};

// One kind of lookup: every call of `callee` inside [begin, end) of `file`
// (or of every file, file < 0) hands argument `arg` to the language map.
struct Sink {
    QString callee;
    int arg;
    // Negative means all files. A sink is narrowed to one file when the function's name is not
    // unique, and to one body when the callee is a parameter that exists just there.
    int file = -1;
    int begin = 0, end = INT_MAX;
    // Identifies a sink for the duplicate check, for example i18n_register/1/-1/0. The end can be
    // left out: whole-file sinks share the default, and for a sink confined to a body the file and
    // the opening brace already fix the closing one.
    QString id() const { return QStringLiteral("%1/%2/%3/%4").arg(callee).arg(arg).arg(file).arg(begin); }
};

// name is the offset of the callee's first character, used to report the place. args is empty for
// a call without arguments, so an index must be checked against its size.
struct Call {
    int file;
    int name;
    QVector<Span> args;
};

// These words can stand before a bracket without naming a function. Without the list, "if (x) {"
// would look like the definition of a function called if, and enclosing would return it instead of
// the real one.
const QStringList kKeywords { QStringLiteral("if"), QStringLiteral("for"), QStringLiteral("while"),
    QStringLiteral("switch"), QStringLiteral("catch"), QStringLiteral("return"), QStringLiteral("sizeof"),
    QStringLiteral("decltype"), QStringLiteral("static_assert"), QStringLiteral("alignof"), QStringLiteral("noexcept"),
    QStringLiteral("defined") };

// Punctuation after the name is skipped, so both "const QString& c" and "page " give the last
// word. Returns an empty string if no identifier ends the text.
QString lastIdentifier(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("([A-Za-z_]\\w*)\\W*$"));
    const auto m = re.match(s);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Splits one declaration into name and type: "const QString& c = {}" loses its default value first
// and then gives c and "const QString&". Cutting the default first matters, since otherwise the
// last identifier could come from the default value.
Param parseParam(QString decl)
{
    decl = decl.trimmed();
    const int eq = decl.indexOf(QLatin1Char('='));
    if (eq >= 0)
        decl = decl.left(eq).trimmed();
    // Tested before the general rule because in "QString (*tr)(const QString& key)" the last
    // identifier is key, while the parameter is called tr. The whole declaration is kept as the
    // type, brackets included, and fieldIndex relies on that to recognise such a field.
    static const QRegularExpression pointerToFunction(QStringLiteral("\\(\\s*\\*\\s*(\\w+)\\s*\\)"));
    const auto m = pointerToFunction.match(decl);
    if (m.hasMatch())
        return { m.captured(1), decl };
    const QString name = lastIdentifier(decl);
    return { name, decl.left(decl.lastIndexOf(name)).trimmed() };
}

// The class name a declared type names: const, references, pointers and namespaces dropped.
QString bareType(QString type)
{
    type.remove(QRegularExpression(QStringLiteral("\\b(const|struct|class|volatile)\\b|[&*]")));
    type = type.trimmed();
    const int colons = type.lastIndexOf(QStringLiteral("::"));
    return colons >= 0 ? type.mid(colons + 2).trimmed() : type;
}

// Works backwards from the lookup functions to the texts. A sink names a function and the argument
// that ends up in the language map; processSink examines its calls. If "i18n_register(w, c)"
// stands in a helper caption(w, c), then c is parameter 1, so caption/1 becomes a new sink and the
// literals its callers pass become keys. The constructor does the whole scan; afterwards keys and
// errors are just read.
class KeyScanner {
public:
    explicit KeyScanner(const QString& srcDir)
    {
        QDirIterator it(
            srcDir, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            m_files.append(readSource(path, QDir(srcDir).relativeFilePath(path)));
        }
        // The directory iterator promises no order, so sorting makes the recorded first places and
        // the order of errors repeatable. It has to happen before findFunctions, which stores
        // indexes into this list.
        std::sort(m_files.begin(), m_files.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
        for (int f = 0; f < m_files.size(); ++f)
            findFunctions(f);

        // The two starting points: i18n_t has its key as the first argument, i18n_register as the
        // second. Further sinks are derived from these by following parameters and passed
        // functions.
        addSink({ QStringLiteral("i18n_t"), 0 });
        addSink({ QStringLiteral("i18n_register"), 1 });
        // processSink may append to m_work while it runs, so the sink is taken out of the list
        // before it is handled. The loop ends because addSink refuses a sink it has queued before
        // and the sources hold a finite number of functions and parameters, even when helpers call
        // each other recursively.
        while (!m_work.isEmpty())
            processSink(m_work.takeFirst());
        addTableHeaders();
    }

    QMap<QString, QString> keys; // key -> where it was first seen
    // A lookup that cannot be followed is recorded here instead of being passed over, because an
    // unnoticed one would leave its key out of the comparison with the language files.
    QStringList errors;

private:
    QVector<Source> m_files;
    QVector<Function> m_functions;
    // Ids of the sinks ever queued, not just of those still waiting. Entries are never taken out,
    // so a sink that was already processed does not come back.
    QSet<QString> m_seen;
    QVector<Sink> m_work;

    QString where(int file, int pos) const
    {
        return QStringLiteral("%1:%2").arg(m_files[file].path).arg(lineOf(m_files[file], pos));
    }

    // Treats a name with a bracketed list as a definition if, after qualifiers and constructor
    // initialisers, an opening brace follows; a call or a declaration ends in something else and
    // is dropped. A lambda has no name before its bracket, so its code counts as part of the named
    // function around it.
    void findFunctions(int f)
    {
        const QString& code = m_files[f].code;
        static const QRegularExpression head(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\("));
        QSet<int> bodies;
        for (auto it = head.globalMatch(code); it.hasNext();) {
            const auto m = it.next();
            if (kKeywords.contains(m.captured(1)))
                continue;
            const int open = m.capturedEnd() - 1;
            const int close = matchClose(code, open);
            if (close < 0)
                continue;
            int k = skipQualifiers(code, close + 1);
            // A single colon after the parameters starts a constructor's initialisers. In "Foo(int
            // a) : m_a(a) {" both Foo and m_a lead to the same brace; the scan runs from left to
            // right, so Foo claims the body first and m_a is turned away by the bodies check.
            if (k < code.size() && code[k] == QLatin1Char(':') && code.mid(k, 2) != QStringLiteral("::"))
                k = skipInitialisers(code, k + 1);
            if (k < 0 || k >= code.size() || code[k] != QLatin1Char('{') || bodies.contains(k))
                continue;
            const int end = matchClose(code, k);
            if (end < 0)
                continue;
            bodies.insert(k); // an initialiser before the body is not a second function
            Function fn { f, m.captured(1), {}, k, end };
            // Angles count as brackets here, otherwise a parameter such as "const QMap<int, int>&
            // m" would be split in two and shift the index of those after it.
            for (const Span& p : splitTopLevel(code, open + 1, close, true))
                fn.params.append(parseParam(code.mid(p.begin, p.end - p.begin)));
            m_functions.append(fn);
        }
    }

    // Returns the first position after k that is neither space nor one of the words, in whatever
    // order and number they appear. The check for a following identifier character keeps a longer
    // name that begins with const or final from being cut apart.
    static int skipQualifiers(const QString& code, int k)
    {
        static const QStringList words { QStringLiteral("const"), QStringLiteral("noexcept"),
            QStringLiteral("override"), QStringLiteral("final"), QStringLiteral("&&"), QStringLiteral("&") };
        for (bool again = true; again;) {
            while (k < code.size() && code[k].isSpace())
                ++k;
            again = false;
            for (const QString& w : words)
                if (code.mid(k, w.size()) == w && (k + w.size() >= code.size() || !isIdent(code[k + w.size()]))) {
                    k += w.size();
                    again = true;
                    break;
                }
        }
        return k;
    }

    // Starts behind the colon and jumps from one initialiser's brackets to the next as long as
    // commas follow. For ": a(1), b{2} {" it passes (1), sees the comma, passes {2}, and returns
    // the position of the last brace, the start of the body. Returns -1 if the brackets do not
    // close.
    static int skipInitialisers(const QString& code, int k)
    {
        for (;;) {
            while (k < code.size() && code[k] != QLatin1Char('(') && code[k] != QLatin1Char('{'))
                ++k;
            if (k >= code.size())
                return -1;
            k = matchClose(code, k);
            if (k < 0)
                return -1;
            ++k;
            while (k < code.size() && code[k].isSpace())
                ++k;
            if (k >= code.size() || code[k] != QLatin1Char(','))
                return k;
            ++k;
        }
    }

    // Among the bodies that contain pos, the one that starts last is the innermost, for example a
    // member function inside a local class. Null means namespace or class scope, and resolve then
    // has no parameters to match against.
    const Function* enclosing(int file, int pos) const
    {
        const Function* best = nullptr;
        for (const Function& fn : m_functions)
            if (fn.file == file && fn.bodyBegin < pos && pos < fn.bodyEnd && (!best || fn.bodyBegin > best->bodyBegin))
                best = &fn;
        return best;
    }

    // Matches by bare name, so functions of different classes and overloads are returned together.
    // The pointers stay valid because m_functions stops growing before the constructor queues its
    // first sink.
    QVector<const Function*> definitions(const QString& name) const
    {
        QVector<const Function*> out;
        for (const Function& fn : m_functions)
            if (fn.name == name)
                out.append(&fn);
        return out;
    }

    // A name followed by "(" is a call unless a type stands before it (a declaration).
    static bool isCall(const QString& code, int name)
    {
        // Decides by what stands before the name once its qualifiers are stepped over. In "QString
        // i18n_t(const QString& key);" that is the word QString, so it is a declaration. In
        // "return i18n_t(k)" it is return, one of the few words that can stand directly before a
        // call. After punctuation such as a bracket, comma or semicolon it is taken as a call.
        int k = name;
        for (;;) { // step over "Class::" and "ns::" qualifiers
            int j = k;
            while (j > 0 && code[j - 1].isSpace())
                --j;
            if (j >= 2 && code.mid(j - 2, 2) == QStringLiteral("::")) {
                j -= 2;
                while (j > 0 && code[j - 1].isSpace())
                    --j;
                while (j > 0 && isIdent(code[j - 1]))
                    --j;
                k = j;
                continue;
            }
            k = j;
            break;
        }
        if (k == 0)
            return false;
        const QChar c = code[k - 1];
        if (isIdent(c)) {
            int j = k - 1;
            while (j > 0 && isIdent(code[j - 1]))
                --j;
            static const QStringList callers { QStringLiteral("return"), QStringLiteral("else"), QStringLiteral("case"),
                QStringLiteral("throw") };
            return callers.contains(code.mid(j, k - j));
        }
        // These characters can end a type, as in "QString* f(" or "QList<int> f(", so they mean a
        // declaration. The exceptions are the two-character operators && and ->, after which a
        // call follows.
        if (c == QLatin1Char('*') || c == QLatin1Char('&') || c == QLatin1Char('>')) {
            const QString two = code.mid(k - 2, 2);
            return two == QStringLiteral("&&") || two == QStringLiteral("->");
        }
        return true;
    }

    // Calls are found by name alone, whatever object or class they are made on. Declarations and
    // definitions are sorted out by isCall, and the begin and end of the sink keep a parameter's
    // name from matching in other functions.
    QVector<Call> callsOf(const Sink& s) const
    {
        QVector<Call> out;
        const QRegularExpression re(QStringLiteral("\\b%1\\s*\\(").arg(QRegularExpression::escape(s.callee)));
        for (int f = 0; f < m_files.size(); ++f) {
            if (s.file >= 0 && f != s.file)
                continue;
            const QString& code = m_files[f].code;
            for (auto it = re.globalMatch(code); it.hasNext();) {
                const auto m = it.next();
                if (m.capturedStart() < s.begin || m.capturedStart() >= s.end || !isCall(code, m.capturedStart()))
                    continue;
                const int open = m.capturedEnd() - 1;
                const int close = matchClose(code, open);
                if (close > 0)
                    out.append({ f, int(m.capturedStart()), splitTopLevel(code, open + 1, close) });
            }
        }
        return out;
    }

    void addSink(const Sink& s)
    {
        if (m_seen.contains(s.id()))
            return;
        m_seen.insert(s.id());
        m_work.append(s);
    }

    void processSink(const Sink& s)
    {
        for (const Call& call : callsOf(s)) {
            // A call too short to have the argument is reported, not ignored: it may rely on a
            // default value, and then no text is visible at the call.
            if (call.args.size() <= s.arg) {
                errors << QStringLiteral("%1: %2 without a text").arg(where(call.file, call.name), s.callee);
                continue;
            }
            const Span a = call.args[s.arg];
            if (!resolve(call.file, a, 0))
                errors << QStringLiteral("%1: cannot tell which text reaches %2: %3")
                              .arg(where(call.file, a.begin), s.callee,
                                  m_files[call.file].text.mid(a.begin, a.end - a.begin).simplified());
        }
        followFunctionValues(s);
    }

    // A lookup passed on as a function value: the receiving parameter looks texts up in its body.
    void followFunctionValues(const Sink& s)
    {
        const QRegularExpression re(QStringLiteral("\\b%1\\b(?!\\s*\\()").arg(QRegularExpression::escape(s.callee)));
        for (int f = 0; f < m_files.size(); ++f) {
            if (s.file >= 0 && f != s.file)
                continue;
            const QString& code = m_files[f].code;
            for (auto it = re.globalMatch(code); it.hasNext();) {
                const auto m = it.next();
                if (m.capturedStart() < s.begin || m.capturedStart() >= s.end)
                    continue;
                // Walks left from the name to the bracket that opens the argument list and counts
                // the commas on the way. In "page(out, count(a, b), i18n_t)" the comma between a
                // and b lies at depth 1, so commas ends at 2 and the third parameter receives the
                // lookup. A semicolon, or an opening brace or square bracket at depth 0, means the
                // name is not a plain call argument.
                int depth = 0, commas = 0, k = m.capturedStart() - 1;
                for (; k >= 0; --k) {
                    const QChar c = code[k];
                    if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
                        ++depth;
                    else if (c == QLatin1Char('(') && depth == 0)
                        break;
                    else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
                        if (depth-- == 0)
                            break;
                    } else if (c == QLatin1Char(';') && depth == 0) {
                        k = -1;
                        break;
                    } else if (c == QLatin1Char(',') && depth == 0)
                        ++commas;
                }
                if (k < 0 || code[k] != QLatin1Char('('))
                    continue;
                // The new sink has the parameter's name as callee and is limited to that
                // function's body. The argument index is carried over unchanged: if i18n_t takes
                // its key first, then so does the tr that stands for it.
                const QString callee = lastIdentifier(code.left(k));
                for (const Function* fn : definitions(callee))
                    if (commas < fn->params.size())
                        addSink({ fn->params[commas].name, s.arg, fn->file, fn->bodyBegin, fn->bodyEnd });
            }
        }
    }

    // Collects the texts an argument can carry; false when it cannot be followed.
    bool resolve(int file, Span a, int depth)
    {
        // The depth grows with each variable or struct member followed. The limit ends chains that
        // lead back to themselves, such as "s = s.trimmed()", where the initialiser of s again
        // names s.
        if (depth > 8)
            return false;
        const Source& src = m_files[file];
        bool found = false;
        QString pending;
        for (const Literal& l : src.literals) {
            if (l.begin < a.begin || l.begin >= a.end)
                continue;
            pending += l.value;
            // Adjacent literals are one text.
            int k = l.end;
            while (k < a.end && src.code[k].isSpace())
                ++k;
            if (k < a.end && src.code[k] == QLatin1Char('"'))
                continue;
            // The value already stored wins over the new place, so a key used repeatedly keeps the
            // place where it was first seen. Both arms of a choice such as "open ? a : b" pass
            // through here as separate keys if they are literals, since the colon between them
            // ends the first text.
            keys.insert(pending, keys.value(pending, where(file, l.begin)));
            pending.clear();
            found = true;
        }
        // Literals settle the argument. Names in it are followed just when it contains no literal
        // of its own.
        if (found)
            return true;

        const Function* fn = enclosing(file, a.begin);
        const QString expr = src.code.mid(a.begin, a.end - a.begin);
        // Picks out plain names and "name.member" pairs. Names after a dot, arrow or :: are
        // skipped, as are names followed by a bracket, so "makeTitle()" yields nothing and is
        // reported. For "title.arg(n)" the method name cannot be taken as a member, so title is
        // followed by itself, and n after it.
        static const QRegularExpression ident(
            QStringLiteral("(?<![\\w.>:])([A-Za-z_]\\w*)\\s*(?:(?:\\.|->)\\s*([A-Za-z_]\\w*))?(?!\\s*[\\w(])"));
        for (auto it = ident.globalMatch(expr); it.hasNext();) {
            const auto m = it.next();
            const int p = fn ? paramIndex(*fn, m.captured(1)) : -1;
            if (p >= 0 && m.captured(2).isEmpty()) {
                // With one definition of the name, calls in all files belong to it. With several,
                // a call elsewhere could mean another function, so the search stays in the file of
                // this definition. Found is set at once; whether the callers pass usable texts is
                // checked when the new sink is processed.
                const bool unique = definitions(fn->name).size() == 1;
                addSink({ fn->name, p, unique ? -1 : fn->file });
                found = true;
            } else if (p >= 0) {
                found |= resolveMember(*fn, p, m.captured(2), depth);
            } else if (m.captured(2).isEmpty()) {
                found |= resolveVariable(file, fn, m.captured(1), a.begin, depth);
            }
        }
        return found;
    }

    static int paramIndex(const Function& fn, const QString& name)
    {
        for (int i = 0; i < fn.params.size(); ++i)
            if (fn.params[i].name == name)
                return i;
        return -1;
    }

    // `param.member` of an aggregate: the member's place in the braced list each caller passes.
    bool resolveMember(const Function& fn, int param, const QString& member, int depth)
    {
        // With "struct Kind { QString ext; QString done; };" the member done is field 1, so for
        // "save({ u"csv", u"Ready" })" element 1 of the braces is the text. This relies on callers
        // writing the elements in the order of the declaration.
        const int field = fieldIndex(bareType(fn.params[param].type), member);
        if (field < 0)
            return false;
        bool found = false;
        for (const Call& call : callsOf({ fn.name, param })) {
            if (call.args.size() <= param)
                continue;
            const QString& code = m_files[call.file].code;
            Span a = call.args[param];
            while (a.begin < a.end && code[a.begin].isSpace())
                ++a.begin;
            // A named variable or the result of a function does not show its elements at the call,
            // so it is reported and the other callers are still examined.
            if (a.begin >= a.end || code[a.begin] != QLatin1Char('{')) {
                errors << QStringLiteral("%1: %2.%3 comes from a value that is not a braced list")
                              .arg(where(call.file, a.begin), fn.params[param].name, member);
                continue;
            }
            const QVector<Span> elements = splitTopLevel(code, a.begin + 1, matchClose(code, a.begin));
            if (field < elements.size() && resolve(call.file, elements[field], depth + 1))
                found = true;
            else
                errors << QStringLiteral("%1: no text for %2.%3")
                              .arg(where(call.file, a.begin), fn.params[param].name, member);
        }
        return found;
    }

    int fieldIndex(const QString& type, const QString& member) const
    {
        // Excluding semicolons before the brace skips forward declarations but allows a base class
        // list. The first file in path order with a matching definition decides, and a member it
        // does not have gives -1.
        const QRegularExpression head(QStringLiteral("\\b(?:struct|class)\\s+%1\\b[^;{]*\\{").arg(type));
        for (const Source& src : m_files) {
            const auto m = head.match(src.code);
            if (!m.hasMatch())
                continue;
            const int open = m.capturedEnd() - 1;
            const QString body = src.code.mid(open + 1, matchClose(src.code, open) - open - 1);
            QStringList fields;
            for (QString stmt : body.split(QLatin1Char(';'))) {
                stmt.remove(QRegularExpression(QStringLiteral("\\b(public|private|protected)\\s*:")));
                stmt = stmt.trimmed();
                // Static members take no place in a braced initialiser list, so counting them
                // would shift the fields behind them.
                if (stmt.isEmpty() || stmt.startsWith(QStringLiteral("static")))
                    continue;
                // For "int size()" the type is just int, without a bracket, so it is left out as a
                // function. A field like "QString (*tr)(int)" keeps its brackets in the type and
                // stays.
                const Param first = parseParam(stmt.section(QLatin1Char(','), 0, 0));
                if (stmt.contains(QLatin1Char('(')) && !first.type.contains(QStringLiteral("(")))
                    continue; // a member function
                // One statement can declare several fields: "int begin, end" adds begin and end as
                // two places. The later pieces have no type of their own, so just their name is
                // taken.
                const QVector<Span> parts = splitTopLevel(stmt, 0, stmt.size(), true);
                for (int i = 0; i < parts.size(); ++i)
                    fields << (i == 0 ? parseParam(stmt.mid(parts[0].begin, parts[0].end - parts[0].begin)).name
                                      : lastIdentifier(stmt.mid(parts[i].begin, parts[i].end - parts[i].begin)));
            }
            return int(fields.indexOf(member));
        }
        return -1;
    }

    // A named constant or local: the texts of its initialiser.
    bool resolveVariable(int file, const Function* fn, const QString& name, int before, int depth)
    {
        // Looks in the same file for "name =" between the start of the enclosing body and the use,
        // or outside functions altogether. The last match in the file wins. The pattern excludes
        // ==, so a comparison is not mistaken for an initialiser.
        const QString& code = m_files[file].code;
        const QRegularExpression init(QStringLiteral("\\b%1\\s*=(?!=)").arg(name));
        const int from = fn ? fn->bodyBegin : 0;
        int at = -1;
        for (auto it = init.globalMatch(code); it.hasNext();) {
            const auto m = it.next();
            const bool inScope
                = (m.capturedStart() >= from && m.capturedStart() < before) || !enclosing(file, m.capturedStart());
            if (inScope)
                at = m.capturedEnd();
        }
        if (at < 0)
            return false;
        // Runs to the semicolon at bracket level 0, so semicolons inside a lambda or a braced
        // block do not cut the initialiser short. Without one, the span goes to the end of the
        // file.
        int end = at, level = 0;
        while (end < code.size() && !(level == 0 && code[end] == QLatin1Char(';'))) {
            if (code[end] == QLatin1Char('(') || code[end] == QLatin1Char('{'))
                ++level;
            else if (code[end] == QLatin1Char(')') || code[end] == QLatin1Char('}'))
                --level;
            ++end;
        }
        return resolve(file, { at, end }, depth + 1);
    }

    // These captions stand in a static list and not in a lookup call, so following sinks would not
    // lead to them. Each element of the list's definition is resolved as a key instead.
    void addTableHeaders()
    {
        static const QRegularExpression def(QStringLiteral("\\bEditingController::(LINK_COLS)\\s*\\{"));
        QSet<QString> seen;
        for (int f = 0; f < m_files.size(); ++f)
            for (auto it = def.globalMatch(m_files[f].code); it.hasNext();) {
                const auto m = it.next();
                const int open = m.capturedEnd() - 1;
                for (const Span& e : splitTopLevel(m_files[f].code, open + 1, matchClose(m_files[f].code, open)))
                    if (!resolve(f, e, 0))
                        errors << QStringLiteral("%1: a header caption that is not a text").arg(where(f, e.begin));
                seen.insert(m.captured(1));
            }
        // If the list is renamed or written in another form than "LINK_COLS {", nothing matches
        // above. Reporting that keeps its captions from dropping out of the comparison unnoticed.
        for (const QString& name : { QStringLiteral("LINK_COLS") })
            if (!seen.contains(name))
                errors << QStringLiteral("no definition of the table headers %1 found").arg(name);
    }
};

// ------------------------------------------------------------ helpers

QString langDir()
{
    return QStringLiteral(TOLVANE_SOURCE_DIR "/lang");
}

// A written list instead of a directory listing, so a file that disappears makes its test fail. A
// new language file has to be added here to be checked.
QStringList deliveredFiles()
{
    return { QStringLiteral("en.json"), QStringLiteral("jp.json"), QStringLiteral("custom.json"),
        QStringLiteral("custom_Deutsch.json"), QStringLiteral("custom_French.json"),
        QStringLiteral("custom_Polski.json"), QStringLiteral("custom_hindi.json"),
        QStringLiteral("custom_italian.json"), QStringLiteral("custom_portuguese.json"),
        QStringLiteral("custom_spanish.json"), QStringLiteral("custom_turkish.json") };
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A key as it is written in the sources, line breaks as \\n.
QString shown(const QString& key)
{
    return QString(key).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// Sorted, because a translation may put the placeholders in another order. Repeats are kept, so
// "{n} {n}" does not equal "{n}".
QStringList placeholders(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("\\{[^{}]*\\}"));
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured();
    out.sort();
    return out;
}

QStringList headerLabels(const QAbstractItemView* t)
{
    QStringList out;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        out << t->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// A caption without a translation is expected to stay as it is, so the key itself is the fallback.
QStringList translated(const QStringList& korean, const i18n::LangMap& map)
{
    QStringList out;
    for (const QString& k : korean)
        out << map.value(k, k);
    return out;
}

// A script's name in the report, and the Debian package (in scripts/dev.sh) with a font for it.
QPair<QString, QString> scriptAndPackage(QChar::Script script)
{
    struct Known {
        QChar::Script script;
        const char* name;
        const char* package;
    };
    // Han, Hiragana and Katakana share one name, as do the common and inherited characters.
    // missingFonts groups by this name, so a Japanese text gives one line in the report instead of
    // three.
    static const Known known[] = { { QChar::Script_Latin, "Latin", "fonts-dejavu-core" },
        { QChar::Script_Greek, "Greek", "fonts-dejavu-core" },
        { QChar::Script_Cyrillic, "Cyrillic", "fonts-dejavu-core" },
        { QChar::Script_Hangul, "Hangul", "fonts-noto-cjk" }, { QChar::Script_Han, "Japanese", "fonts-noto-cjk" },
        { QChar::Script_Hiragana, "Japanese", "fonts-noto-cjk" },
        { QChar::Script_Katakana, "Japanese", "fonts-noto-cjk" },
        { QChar::Script_Devanagari, "Devanagari", "fonts-noto-core" },
        { QChar::Script_Thai, "Thai", "fonts-noto-core" }, { QChar::Script_Arabic, "Arabic", "fonts-noto-core" },
        { QChar::Script_Common, "symbols", "fonts-noto-core" },
        { QChar::Script_Inherited, "symbols", "fonts-noto-core" } };
    for (const Known& k : known)
        if (k.script == script)
            return { QString::fromLatin1(k.name), QString::fromLatin1(k.package) };
    return { QStringLiteral("script %1").arg(int(script)), QStringLiteral("fonts-noto-core") };
}

// One line for every script of `texts` with characters that no installed font
// draws: measured widths of such texts are those of boxes, not of letters.
QStringList missingFonts(const QStringList& texts)
{
    // Loaded on the first call and kept, together with the verdict per character below. The
    // caption test calls this for 12 languages at 7 sizes, 84 times, and opening the installed
    // fonts each time would be slow. The first call needs a running application object, which a
    // test method has.
    static const QVector<QRawFont> fonts = [] {
        QVector<QRawFont> out;
        for (const QString& family : QFontDatabase().families()) {
            const QRawFont raw = QRawFont::fromFont(QFont(family));
            if (raw.isValid())
                out << raw;
        }
        return out;
    }();
    static QHash<uint, bool> drawable;
    QMap<QString, QPair<QString, QString>> missing; // script -> characters, package
    for (const QString& text : texts)
        for (const uint c : text.toUcs4()) {
            // Spaces and control characters, such as the line breaks within keys, have no glyph to
            // look for and would be reported for nothing.
            if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control)
                continue;
            auto known = drawable.find(c);
            if (known == drawable.end())
                known = drawable.insert(c, std::any_of(fonts.cbegin(), fonts.cend(), [c](const QRawFont& f) {
                    return f.supportsCharacter(c);
                }));
            if (*known)
                continue;
            const auto [script, package] = scriptAndPackage(QChar::script(c));
            QString& chars = missing[script].first;
            missing[script].second = package;
            const char32_t point = c;
            // Each character is listed once, and the list stops growing at 24 UTF-16 units to keep
            // the message readable for scripts with many characters.
            if (!chars.contains(QString::fromUcs4(&point, 1)) && chars.size() < 24)
                chars += QString::fromUcs4(&point, 1);
        }
    QStringList out;
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        out << QStringLiteral("no font for %1 (install %2): %3").arg(it.key(), it->second, it->first);
    return out;
}

// One issue with one link is enough to give row 0 a button in its link column, which the caption
// test measures and the language test reads.
Document documentWithLinks()
{
    return { doc::makeIssue(QStringLiteral("첫 이슈"), QStringLiteral("설명"),
        { doc::makeLink(QStringLiteral("https://example.org"), QStringLiteral("메모"), true) }) };
}

} // namespace

// The sources are scanned once in initTestCase, and m_keys then serves the other tests as the list
// of what the files must hold. One pair of tests checks the scanner itself, the next the files,
// and the last two the window in the delivered languages.
class TestLangFiles : public QObject {
    Q_OBJECT

    QMap<QString, QString> m_keys;

private slots:
    void initTestCase()
    {
        const KeyScanner scan(QStringLiteral(TOLVANE_SOURCE_DIR "/src"));
        // Unfollowed lookups stop the run here, since with an incomplete key list the file tests
        // would call valid entries stale. A failure in initTestCase keeps the remaining test
        // functions from running.
        QVERIFY2(scan.errors.isEmpty(), qPrintable(scan.errors.join(QLatin1Char('\n'))));
        m_keys = scan.keys;
        // The issue table's headers are the texts its fields name.
        for (const schema::FieldSpec& f : schema::kFields)
            if (f.header)
                m_keys.insert(QString::fromUtf8(f.header), QStringLiteral("core/document/issue_schema.h"));
        // A rough lower bound, not a count to be kept up to date. It catches a scanner that loses
        // most calls without reporting an error.
        QVERIFY(m_keys.size() > 40);
    }
    // Runs before each data row, and cleanup after it. The tests below write to the i18n globals
    // APP_ROOT, BUNDLE_ROOT and LANG_MAPS, and a row must not start with the language or paths of
    // the one before.
    void init() { i18n::resetState(); }
    void cleanup() { i18n::resetState(); }

    void scanner_findsKeysBehindHelpers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("lookedUp");
        QTest::newRow("registered directly") << QStringLiteral("검색") << true;
        QTest::newRow("menu action through its helper") << QStringLiteral("새로만들기") << true;
        QTest::newRow("form button through its helper") << QStringLiteral("생성") << true;
        QTest::newRow("u8 literal") << QStringLiteral("암호 보이기") << true;
        QTest::newRow("both arms of a choice") << QStringLiteral("닫기") << true;
        QTest::newRow("template with an escaped line break")
            << QStringLiteral("암호가 올바르지 않거나 파일이 손상되었습니다.\n다시 시도해 주세요.") << true;
        QTest::newRow("member of the braced export kind") << QStringLiteral("CSV 내보내기 완료:\n{filename}") << true;
        QTest::newRow("status template through a filling helper")
            << QStringLiteral("TXT 내보내기 완료: {count}건") << true;
        QTest::newRow("HTML page text through the passed lookup") << QStringLiteral("PDF 저장") << true;
        QTest::newRow("issue table header") << QStringLiteral("이슈명") << true;
        QTest::newRow("link table header") << QStringLiteral("열기") << true;
        // From here on the rows expect the text not to be a key. They guard against collecting too
        // much: a scanner that took each literal for a key would pass the rows above and fail
        // these.
        QTest::newRow("tooltip") << QStringLiteral("파일/폴더 선택") << false;
        QTest::newRow("untranslated box title") << QStringLiteral("입력 제한") << false;
        QTest::newRow("unregistered placeholder") << QStringLiteral("ex) Titel") << false;
        QTest::newRow("file dialog caption") << QStringLiteral("Export TXT") << false;
    }
    void scanner_findsKeysBehindHelpers()
    {
        QFETCH(QString, key);
        QFETCH(bool, lookedUp);
        QCOMPARE(m_keys.contains(key), lookedUp);
    }

    void scanner_followsOrReportsEveryLookup_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("reported");
        QTest::newRow("helper parameter")
            << QStringLiteral("void caption(QWidget* w, const QString& c) { i18n_register(w, c); }\n"
                              "void build() { caption(this, QStringLiteral(\"가\")); }")
            << QStringList { QStringLiteral("가") } << false;
        QTest::newRow("named constant") << QStringLiteral(
            "const QString kTitle = QStringLiteral(\"나\");\nvoid show() { i18n_t(kTitle); }")
                                        << QStringList { QStringLiteral("나") } << false;
        QTest::newRow("declaration and comment are no lookups") << QStringLiteral(
            "QString i18n_t(const QString& key);\n// i18n_t(QStringLiteral(\"다\"))\n/* i18n_t(u\"라\") */")
                                                                << QStringList {} << false;
        // The argument is the result of a call, with neither a literal nor a plain name to follow.
        // The scanner must then report it and not guess.
        QTest::newRow("computed text") << QStringLiteral("void show() { i18n_t(makeTitle()); }") << QStringList {}
                                       << true;
    }
    void scanner_followsOrReportsEveryLookup()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, keys);
        QFETCH(bool, reported);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("a.cpp")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The scanner reports an error if LINK_COLS has no definition, which would spoil the rows
        // that expect none. The line is therefore appended to each source, and its caption is
        // added to the expected keys below.
        f.write((source + QStringLiteral("\nconst QStringList EditingController::LINK_COLS{QStringLiteral(\"열\")};\n"))
                    .toUtf8());
        // Closing writes the buffered text to disk; the scanner opens the file on its own and
        // would otherwise find it empty or cut short.
        f.close();
        const KeyScanner scan(dir.path());
        keys << QStringLiteral("열");
        // keys() of a QMap comes in ascending order, so the expected list has to be sorted the
        // same way.
        keys.sort();
        QCOMPARE(scan.keys.keys(), keys);
        QCOMPARE(!scan.errors.isEmpty(), reported);
    }

    void deliveredFile_holdsExactlyTheLookedUpKeys_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString& f : deliveredFiles())
            QTest::newRow(qPrintable(f)) << f;
    }
    void deliveredFile_holdsExactlyTheLookedUpKeys()
    {
        QFETCH(QString, file);
        const QByteArray bytes = readBytes(QDir(langDir()).filePath(file));
        QVERIFY2(!bytes.isEmpty(), qPrintable(file + QStringLiteral(": missing or empty")));
        QVERIFY2(
            !bytes.startsWith("\xEF\xBB\xBF"), qPrintable(file + QStringLiteral(": starts with a byte-order mark")));

        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        } catch (const std::exception& e) {
            QFAIL(qPrintable(file + QStringLiteral(": not JSON: ") + QString::fromUtf8(e.what())));
        }
        QVERIFY2(doc.is_object(), qPrintable(file + QStringLiteral(": not one JSON object")));

        // Problems are gathered and reported together, so one run shows what a translator has to
        // mend in a file instead of just the first item.
        QStringList problems;
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
            const QString& key = it.key();
            const auto member = doc.find(key.toStdString());
            if (member == doc.end()) {
                problems << QStringLiteral("lacks \"%1\" (%2)").arg(shown(key), it.value());
                continue;
            }
            if (!member->is_string()) {
                problems << QStringLiteral("\"%1\" is not a string").arg(shown(key));
                continue;
            }
            const QString value = QString::fromStdString(member->get<std::string>());
            // Compares what the text can be filled with: a translation that drops or misspells
            // {filename} would show the wrong message, while one that moves it is fine.
            if (placeholders(value) != placeholders(key))
                problems << QStringLiteral("\"%1\": placeholders %2 instead of %3")
                                .arg(shown(key), placeholders(value).join(QLatin1Char(' ')),
                                    placeholders(key).join(QLatin1Char(' ')));
            if (value.count(QLatin1Char('\n')) != key.count(QLatin1Char('\n')))
                problems << QStringLiteral("\"%1\": line breaks not kept").arg(shown(key));
            if (value.trimmed().isEmpty())
                problems << QStringLiteral("\"%1\": empty translation").arg(shown(key));
        }
        // The opposite direction: entries in the file without a lookup. They are usually left
        // behind when a caption is reworded, in which case the loop above also reports the new
        // wording as lacking.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (!m_keys.contains(QString::fromStdString(it.key())))
                problems << QStringLiteral("holds \"%1\", which the program never looks up")
                                .arg(shown(QString::fromStdString(it.key())));
        QVERIFY2(
            problems.isEmpty(), qPrintable(file + QStringLiteral(":\n  ") + problems.join(QStringLiteral("\n  "))));

        // Reads the same bytes through the program's own parser. The loops above have matched the
        // entries with m_keys in both directions, so a different size here means that the parser
        // drops or merges some of them.
        const i18n::LangMap map = i18n::parseLangMap(bytes);
        QVERIFY2(!map.isEmpty(), qPrintable(file + QStringLiteral(": the program reads it as empty")));
        QCOMPARE(map.size(), m_keys.size());
    }

    // Every delivered language (and Korean, the texts as written) at every
    // font size, in the smallest window. Measured in DejaVu Sans, wider than
    // the usual desktop fonts: what fits here fits elsewhere too.
    void captions_showWholeInTheWindow_data()
    {
        QTest::addColumn<QString>("file"); // empty: Korean
        QTest::addColumn<int>("points");
        QStringList files = deliveredFiles();
        // The empty name stands for Korean and comes on top of the 11 files, so with the sizes 8
        // to 14 there are 12 * 7 = 84 rows.
        files.prepend(QString());
        for (const QString& f : files)
            for (int points = 8; points <= 14; ++points)
                QTest::addRow("%s %d pt", f.isEmpty() ? "Korean" : qPrintable(f), points) << f << points;
    }
    void captions_showWholeInTheWindow()
    {
        QFETCH(QString, file);
        QFETCH(int, points);
        // Restores the application font on each way out, including the early return of a failed
        // check. It is declared before the window, so the window is gone when the font is set
        // back.
        struct FontBack {
            QFont font = QApplication::font();
            ~FontBack() { QApplication::setFont(font); }
        } fontBack;
        // Set before the window is built, so its first layout already uses this font. The size of
        // 9 is also where the loop over the font buttons starts counting.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        // With roots that do not exist, no language file can be read from there. The map under
        // test is put directly into LANG_MAPS as the custom language, which lets one menu entry
        // serve for each of the files.
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral("/nonexistent");
        const i18n::LangMap map
            = file.isEmpty() ? i18n::LangMap() : i18n::parseLangMap(readBytes(QDir(langDir()).filePath(file)));
        i18n::LANG_MAPS.insert(QStringLiteral("custom"), map);
        // The Korean texts stay wherever a text is not translated (message boxes, titles).
        const QStringList noFont = missingFonts(map.values() + m_keys.keys());
        QVERIFY2(noFont.isEmpty(), qPrintable(file + QStringLiteral(":\n  ") + noFont.join(QStringLiteral("\n  "))));

        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w, documentWithLinks());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (!file.isEmpty())
            test::trigger(w, "lang_custom");
        // Changes the size through the window's own buttons, so the relayout a user would cause is
        // what gets measured. For 12 points it clicks up three times, for 8 points down once, and
        // for 9 not at all. The comparison below confirms one point per click.
        for (int p = 9; p != points; p += points > p ? 1 : -1)
            ui.click(points > p ? "btn_font_up" : "btn_font_down");
        QCOMPARE(QApplication::font().pointSize(), points);
        w.resize(w.minimumSize());
        QCoreApplication::sendPostedEvents();
        // Captions that raise the minimum size would make the window larger than this, so the
        // check fails before single widgets are measured.
        QCOMPARE(w.size(), QSize(800, 500));

        QStringList cut;
        int fixed = 0;
        // Buttons of a capped width (a font change lowers their minimum, not their maximum).
        for (QPushButton* b : w.findChildren<QPushButton*>()) {
            if (b->maximumWidth() == QWIDGETSIZE_MAX)
                continue;
            ++fixed;
            // The style is asked how much room is left inside the frame if the button has its full
            // permitted width. With a cap of 60 px and a frame taking 12, a caption of 50 px is
            // reported against the 48 that remain.
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.rect = QRect(0, 0, b->maximumWidth(), b->height());
            const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            const int needed = b->fontMetrics().horizontalAdvance(b->text());
            if (needed > contents.width())
                cut << QStringLiteral("\"%1\" needs %2 px, the %3 px wide %4 has %5")
                           .arg(b->text())
                           .arg(needed)
                           .arg(b->maximumWidth())
                           .arg(b->objectName())
                           .arg(contents.width());
        }
        QVERIFY(fixed >= 5); // search, create, update, delete, one open button

        // The toolbar puts what does not fit behind its extension button; what
        // it shows stands whole, side by side. The form toggle is measured with
        // both its captions.
        QToolBar* toolbar = ui.widget<QToolBar>("toolbar");
        for (const bool formOpen : { false, true }) {
            if (formOpen)
                ui.trigger("act_toggle_form");
            for (int round = 0; round < 4; ++round)
                QCoreApplication::sendPostedEvents(); // the relayouts that follow the new captions, item by item
            QWidget* more = toolbar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
            // The first x coordinate that items may not reach. QRect::right() is the last pixel
            // inside, hence the + 1: for a contents rectangle from 0 to 799 the end is 800, and an
            // item whose right edge is 799 still fits.
            const int end = more->isVisible() ? more->geometry().left() : toolbar->contentsRect().right() + 1;
            if (more->isVisible() && !toolbar->rect().contains(more->geometry()))
                cut << QStringLiteral("the extension button lies outside the toolbar");
            QVector<QPair<QRect, QString>> shown;
            for (QWidget* item : toolbar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!item->isVisible() || item == more || qobject_cast<QLayout*>(item->parent()) || item->isWindow()
                    || item->objectName() == QLatin1String("qt_toolbar_ext_button"))
                    continue;
                const QRect r = item->geometry();
                // A container without a name is judged by the first widget inside it, since that
                // one has the caption and the useful name. Position and overlap are still taken
                // from the container, which is what the toolbar lays out.
                const QWidget* named
                    = item->objectName().isEmpty() && item->findChild<QWidget*>() ? item->findChild<QWidget*>() : item;
                const QString name = named->objectName().isEmpty()
                    ? QString::fromLatin1(named->metaObject()->className()) + QLatin1Char(' ')
                        + named->property("text").toString()
                    : named->objectName();
                const auto* push = qobject_cast<const QPushButton*>(named);
                const int needed = push ? captionWidth(push, push->text()) : named->sizeHint().width();
                if (named->maximumWidth() == QWIDGETSIZE_MAX && named->width() < needed)
                    cut << QStringLiteral("toolbar: %1 is squeezed to %2 of %3 px")
                               .arg(name)
                               .arg(named->width())
                               .arg(needed);
                if (r.right() >= end)
                    cut << QStringLiteral("toolbar: %1 reaches %2, past the room that ends at %3")
                               .arg(name)
                               .arg(r.right())
                               .arg(end);
                // Compares with the items already accepted into the list, so each pair is checked
                // once.
                for (const auto& [other, otherName] : shown)
                    if (other.intersects(r))
                        cut << QStringLiteral("toolbar: %1 overlaps %2").arg(name, otherName);
                shown.append({ r, name });
            }
            // Everywhere: a caption wider than its button. A push button's size
            // hint holds a least width of the style's, which the caption need not fill.
            for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
                if (!b->isVisible() || b->text().isEmpty())
                    continue;
                auto* push = qobject_cast<QPushButton*>(b);
                const int needed = push ? captionWidth(push, push->text()) : b->sizeHint().width();
                if (b->width() < needed)
                    cut << QStringLiteral("\"%1\" is squeezed to %2 of %3 px")
                               .arg(b->text())
                               .arg(b->width())
                               .arg(needed);
            }
        }
        // Confirms that the second pass really measured the open form; had the toggle started in
        // the other state, the passes would have been swapped and the form would now be hidden.
        QVERIFY(ui.form()->isVisible());
        // The second pass finds again what the first one found if a widget did not change when the
        // form opened.
        cut.removeDuplicates();
        QVERIFY2(cut.isEmpty(), qPrintable(file + QStringLiteral(":\n  ") + cut.join(QStringLiteral("\n  "))));
    }

    void switchingLanguage_relabelsTheWindow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("file");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("en.json");
        QTest::newRow("Japanese") << QStringLiteral("jp") << QStringLiteral("jp.json");
        QTest::newRow("Custom") << QStringLiteral("custom") << QStringLiteral("custom.json");
    }
    void switchingLanguage_relabelsTheWindow()
    {
        QFETCH(QString, code);
        QFETCH(QString, file);
        // Unlike the caption test, this one points the roots at the source tree, so the program
        // has to find and read its file by itself. The expected texts come from the same file,
        // parsed separately.
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR);
        const i18n::LangMap map = i18n::parseLangMap(readBytes(QDir(langDir()).filePath(file)));
        QVERIFY(!map.isEmpty());
        // Without a fallback, a key missing from the file gives an empty text, which then differs
        // from the label and fails the comparison.
        auto tr = [&map](const char16_t* korean) { return map.value(QString::fromUtf16(korean)); };

        test::ScriptedPrompter prompter;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w, documentWithLinks());
        ui.trigger(QString(QStringLiteral("lang_") + code));

        QVERIFY(ui.button("search_btn")->text() != QStringLiteral("검색")); // the file was found and read
        // The translation, with the menu's Alt key marked on it or after it.
        QCOMPARE(
            w.menuBar()->actions().at(0)->text().remove(QLatin1Char('&')).remove(QStringLiteral("(F)")), tr(u"파일"));
        QCOMPARE(ui.button("search_btn")->text(), tr(u"검색"));
        QCOMPARE(ui.checkBox("cb_include")->text(), tr(u"링크·주석 포함"));
        QCOMPARE(ui.button("bt_new")->text(), tr(u"생성"));
        QCOMPARE(ui.button("btn_font_up")->text(), tr(u"▲크게"));
        QCOMPARE(ui.textEdit("desc_edit")->placeholderText(), tr(u"이슈 설명"));
        QCOMPARE(ui.action("act_toggle_form")->text(), tr(u"등록"));
        QCOMPARE(ui.table()->cellWidget(0, test::col::Link)->findChild<QPushButton*>()->text(), tr(u"열기"));
        QCOMPARE(headerLabels(ui.table()), translated(IssueTableView::COLS, map));
        QCOMPARE(headerLabels(ui.linkTable()), translated(EditingController::LINK_COLS, map));

        // One letter between spaces is three characters long, yet the message for fewer than two
        // is expected. The row thus also needs the spaces not to count.
        ui.lineEdit("search_edit")->setText(QStringLiteral(" a "));
        test::click(w, "search_btn");
        // The box is opened after the language was switched, so title and text show that messages
        // are translated too, not just the captions already in the window. The prompter records
        // the message in place of a user answering it.
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.lastMessage().spec.title, tr(u"검색어 부족"));
        QCOMPARE(prompter.lastMessage().spec.text, tr(u"검색어는 최소 2자 이상 입력하세요."));
    }
};

QTEST_MAIN(TestLangFiles)
#include "tst_lang_files.moc"
