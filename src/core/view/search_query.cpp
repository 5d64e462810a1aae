/*
 * Turns the search field's text into a list of terms and runs that list over the document's
 * issues. Parser cuts the text into tokens; each becomes a term, is dropped because it asks for
 * nothing, or ends the parse with a problem. searchIssues hands out Matchers, which test the field
 * terms first and read texts only when words are asked for. It does not look at the problem, and a
 * query that has one carries no terms and so passes every issue: check ok() before searching.
 * marked() supplies the needles for markedSpans, which maps hits in the lowered text back to the
 * text as written.
 */
#include "core/view/search_query.h"

#include "core/document/issue_schema.h"
#include "core/view/lower_case.h"
#include "core/view/search.h"

#include <QStringMatcher>

#include <algorithm>
#include <memory>

namespace tolvane::query {

namespace {

// One word of the search text, its quotes taken out.
struct Token {
    QString value;
    int at = 0; // where it starts in the search text (the minus included)
    int length = 0;
    bool excluded = false;
    // In value: where the first quoted part begins (-1: none), and for each
    // unit of value its index in the search text.
    int firstQuoted = -1;
    std::vector<int> origin;
};

bool isSpace(QChar c)
{
    return c.isSpace();
}

bool sameWord(const QString& a, const char* ascii)
{
    return a.compare(QLatin1String(ascii), Qt::CaseInsensitive) == 0;
}

// An ISO date of exactly the form 2027-01-31 that exists.
QDate isoDate(const QString& s)
{
    if (s.size() != 10 || s.at(4) != u'-' || s.at(7) != u'-')
        return {};
    // Digits are checked one by one because toInt also takes a sign, so "+1" could otherwise pass
    // as a month. Whether the day exists is left to QDate: 2027-02-30 comes back invalid.
    for (int i : { 0, 1, 2, 3, 5, 6, 8, 9 })
        if (s.at(i) < u'0' || s.at(i) > u'9')
            return {};
    return QDate(s.left(4).toInt(), s.mid(5, 2).toInt(), s.mid(8, 2).toInt());
}

// Keeps a reference to the text, so it must not outlive the string it was made from.
class Parser {
public:
    explicit Parser(const QString& text)
        : m_text(text)
    {
    }

    Query run()
    {
        Query q;
        const int n = int(m_text.size());
        int i = 0;
        while (i < n) {
            while (i < n && isSpace(m_text.at(i)))
                ++i;
            if (i >= n)
                break;
            Token t;
            if (!readToken(i, t)) {
                // The terms read so far are dropped, so that half a query cannot pass for the
                // whole one.
                q.problem = m_problem;
                q.terms.clear();
                return q;
            }
            if (!addTerm(t, q.terms)) {
                q.problem = m_problem;
                q.terms.clear();
                return q;
            }
        }
        return q;
    }

private:
    // Records the problem and returns false, so that a caller can report and leave in one
    // statement.
    bool fail(Problem p, int at, int length, const QString& subject)
    {
        m_problem = ParseProblem { p, at, length, subject };
        return false;
    }

    // Reads one token. i must stand on a character that is not white space, and on success it ends
    // up just behind the token, where run looks for the next one.
    bool readToken(int& i, Token& t)
    {
        const int n = int(m_text.size());
        t.at = i;
        // A minus excludes what follows it; alone (or doubled, "--") it is text.
        if (m_text.at(i) == u'-' && i + 1 < n && !isSpace(m_text.at(i + 1)) && m_text.at(i + 1) != u'-') {
            t.excluded = true;
            ++i;
        }
        while (i < n && !isSpace(m_text.at(i))) {
            if (m_text.at(i) == u'"') {
                if (t.firstQuoted < 0)
                    t.firstQuoted = int(t.value.size());
                // Inside quotes, two quotes in a row stand for one ("say ""hi""").
                int k = i + 1;
                // For """q" the scan starts at index 1, sees a quote with another behind it, moves
                // to index 2 and keeps that one, takes q at 3 and stops at the quote at 4, which
                // has none behind it. White space is kept like any other character.
                for (;; ++k) {
                    if (k >= n)
                        return fail(Problem::UnclosedQuote, i, n - i, m_text.mid(i));
                    if (m_text.at(k) == u'"') {
                        if (k + 1 >= n || m_text.at(k + 1) != u'"')
                            break;
                        ++k;
                    }
                    t.value += m_text.at(k);
                    t.origin.push_back(k);
                }
                i = k + 1;
                continue;
            }
            t.value += m_text.at(i);
            t.origin.push_back(i);
            ++i;
        }
        t.length = i - t.at;
        return true;
    }

    // Where the operand after an operator's colon starts in the search text.
    int operandAt(const Token& t, int colon) const
    {
        // For -tag:"two words" the colon is unit 3 of value, and origin[4] is 6, the first letter
        // behind the opening quote. With nothing after the colon the end of the token is returned.
        return colon + 1 < int(t.origin.size()) ? t.origin[size_t(colon + 1)] : t.at + t.length;
    }

    // Appends the term a token stands for. False means that m_problem is set; a token that asks
    // for nothing adds no term and still returns true.
    bool addTerm(const Token& t, std::vector<Term>& terms)
    {
        Term term;
        term.excluded = t.excluded;
        const int colon = int(t.value.indexOf(u':'));
        // An operator's name is typed bare: "tag:x" in quotes is a phrase.
        const bool bareHead = colon > 0 && (t.firstQuoted < 0 || colon < t.firstQuoted);
        const QString head = bareHead ? t.value.left(colon) : QString();
        const QString operand = bareHead ? t.value.mid(colon + 1) : QString();
        const int at = bareHead ? operandAt(t, colon) : 0;
        const int atLength = t.at + t.length - at;
        if (bareHead && sameWord(head, "tag")) {
            term.kind = TermKind::Tag;
            // Normalised before the test for emptiness, so tag:" " counts as a tag without a name.
            term.text = _norm(operand);
            if (term.text.isEmpty())
                return fail(Problem::EmptyTag, t.at, t.length, t.value);
        } else if (bareHead && sameWord(head, "is")) {
            // A missing operand has no extent of its own, so the problem then covers the whole
            // token instead of the operand.
            if (sameWord(operand, "open"))
                term.kind = TermKind::Open;
            else if (sameWord(operand, "done"))
                term.kind = TermKind::Done;
            else if (sameWord(operand, "overdue"))
                term.kind = TermKind::Overdue;
            else
                return fail(Problem::UnknownState, operand.isEmpty() ? t.at : at,
                    operand.isEmpty() ? t.length : atLength, operand);
        } else if (bareHead && sameWord(head, "due")) {
            term.kind = TermKind::Due;
            QString date = operand;
            // The two-character signs must come first: were "<" tried before "<=",
            // due:<=2027-01-31 would leave "=2027-01-31", which is no date.
            static const std::pair<const char*, Compare> ops[]
                = { { "<=", Compare::LessOrEqual }, { ">=", Compare::GreaterOrEqual }, { "<", Compare::Less },
                      { ">", Compare::Greater }, { "=", Compare::Equal } };
            for (const auto& [sign, compare] : ops)
                if (date.startsWith(QLatin1String(sign))) {
                    term.compare = compare;
                    date = date.mid(int(qstrlen(sign)));
                    break;
                }
            // The sign is already off date here. For due:<2027-13-01 the problem's subject is
            // 2027-13-01, while its extent still includes the sign.
            term.date = isoDate(date);
            if (!term.date.isValid())
                return fail(
                    Problem::BadDate, operand.isEmpty() ? t.at : at, operand.isEmpty() ? t.length : atLength, date);
        } else {
            // Any other head stays in the text together with its colon. _norm trims the ends, so
            // the quoted phrase " red " looks for red.
            term.text = _norm(t.value);
            if (term.text.isEmpty())
                return true; // "" asks for nothing
        }
        terms.push_back(std::move(term));
        return true;
    }

    const QString& m_text;
    ParseProblem m_problem;
};

bool compares(const QDate& due, Compare c, const QDate& date)
{
    switch (c) {
    case Compare::Less:
        return due < date;
    case Compare::LessOrEqual:
        return due <= date;
    case Compare::Equal:
        return due == date;
    case Compare::GreaterOrEqual:
        return due >= date;
    case Compare::Greater:
        return due > date;
    }
    return false;
}

// The terms that need no text search, tested on one issue.
bool passesField(const Term& t, const json::Value& issue, const QDate& today)
{
    switch (t.kind) {
    case TermKind::Open:
        return !schema::isDone(issue);
    case TermKind::Done:
        return schema::isDone(issue);
    case TermKind::Overdue:
        return schema::isOverdue(issue, today);
    case TermKind::Due: {
        const QDate due = schema::date(issue, schema::Field::Due);
        // An issue without a valid due date fails every comparison. With a minus that turns round:
        // -due:<2027-01-31 also lets through issues that have no due date.
        return due.isValid() && compares(due, t.compare, t.date);
    }
    case TermKind::Tag: {
        const QStringList tags = schema::tags(issue);
        // The whole tag must be equal once normalised; unlike a word, part of a tag is not enough.
        return std::any_of(tags.begin(), tags.end(), [&t](const QString& tag) { return _norm(tag) == t.text; });
    }
    case TermKind::Text:
        break;
    }
    return true;
}

// Tests one issue against a query; one per thread, with its buffers.
class Matcher {
public:
    // Splits the terms by how they are tested. m_words, m_matchers, m_wordExcluded and m_found
    // share one index per word, so they must grow together. m_required counts the words that are
    // not excluded, a repeated word each time.
    Matcher(const Query& q, bool includeLinks, QDate today)
        : m_today(today)
        , m_includeLinks(includeLinks)
    {
        for (const Term& t : q.terms) {
            if (t.kind == TermKind::Text) {
                m_words.push_back(t.text);
                m_matchers.emplace_back(t.text);
                m_wordExcluded.push_back(t.excluded);
                m_required += t.excluded ? 0 : 1;
            } else {
                m_fieldTerms.push_back(t);
            }
        }
        m_found.resize(m_words.size());
    }

    bool operator()(const json::Value& issue)
    {
        // Passing an excluded term rejects the issue just as failing a plain one does. An issue
        // rejected here has none of its searched fields lowered.
        for (const Term& t : m_fieldTerms)
            if (passesField(t, issue, m_today) == t.excluded)
                return false;
        if (m_words.empty())
            return true;
        // The matcher goes on from issue to issue, so marks left from the last one would count for
        // this one.
        std::fill(m_found.begin(), m_found.end(), char(0));
        m_foundRequired = 0;
        static const std::vector<schema::Field> issueFields
            = schema::fieldsOf(schema::Level::Issue, &schema::FieldSpec::searched);
        static const std::vector<schema::Field> linkFields
            = schema::fieldsOf(schema::Level::Link, &schema::FieldSpec::searched);
        Outcome o = Outcome::Open;
        for (schema::Field f : issueFields)
            if ((o = look(schema::text(issue, f))) != Outcome::Open)
                return o == Outcome::Pass;
        if (m_includeLinks)
            for (const json::Value& link : schema::links(issue))
                for (schema::Field f : linkFields)
                    if ((o = look(schema::text(link, f))) != Outcome::Open)
                        return o == Outcome::Pass;
        // Only after the last field is it certain that no excluded word occurs. For -foo alone
        // m_required is 0 and the word count 1, so look never answers Pass; if foo is not found, 0
        // == 0 lets the issue through here.
        return m_foundRequired == m_required;
    }

private:
    enum class Outcome { Open, Pass, Fail };

    // Marks the words the text holds; decided once an excluded one is found,
    // or every required one when none is excluded.
    Outcome look(const QString& text)
    {
        if (text.isEmpty())
            return Outcome::Open;
        const bool fast = m_buffer.load(text);
        if (!fast)
            m_buffer.loadFull(text.trimmed()); // as _norm: the words have no spaces at their ends
        // Marks last from field to field: red in the name and box in the description together
        // satisfy red box. A quoted phrase must lie within one field, since each field is loaded
        // by itself.
        for (size_t w = 0; w < m_words.size(); ++w) {
            if (m_found[w])
                continue;
            if (m_matchers[w].indexIn(m_buffer.data(), m_buffer.size()) < 0)
                continue;
            m_found[w] = 1;
            if (m_wordExcluded[w])
                return Outcome::Fail;
            ++m_foundRequired;
        }
        if (m_foundRequired == m_required && m_required == int(m_words.size()))
            return Outcome::Pass;
        return Outcome::Open;
    }

    QDate m_today;
    bool m_includeLinks;
    std::vector<Term> m_fieldTerms;
    std::vector<QString> m_words;
    std::vector<QStringMatcher> m_matchers;
    std::vector<char> m_wordExcluded;
    std::vector<char> m_found;
    int m_required = 0;
    int m_foundRequired = 0;
    LoweredBuffer m_buffer;
};

} // namespace

std::vector<QString> Query::marked() const
{
    std::vector<QString> out;
    for (const Term& t : terms)
        if (t.kind == TermKind::Text && !t.excluded)
            out.push_back(t.text);
    return out;
}

Query parseQuery(const QString& text)
{
    return Parser(text).run();
}

std::vector<int> searchIssues(
    const Document& issues, const Query& query, bool include_links, QDate today, const std::vector<int>* within)
{
    return scanIssues(
        issues,
        [&query, include_links, today]() -> IssueTest {
            // std::function needs a target it can copy, and copies of this one share a single
            // Matcher through the pointer. They also share its buffers and marks, so one test must
            // stay on one thread.
            return [m = std::make_shared<Matcher>(query, include_links, today)](
                       const json::Value& issue) { return (*m)(issue); };
        },
        within);
}

// Compares the terms only. To reuse the wider result as within, the caller must also see that the
// document, include_links and today are unchanged. False means merely not shown: due:<2027-01-31
// does narrow due:<2027-02-28, but the terms differ, so the answer is false.
bool narrows(const Query& narrower, const Query& wider)
{
    // A query with a problem has no terms and would otherwise look like one that passes
    // everything.
    if (!narrower.ok() || !wider.ok())
        return false;
    for (const Term& w : wider.terms) {
        const bool word = w.kind == TermKind::Text && !w.excluded;
        const bool implied = std::any_of(narrower.terms.begin(), narrower.terms.end(), [&](const Term& t) {
            if (word) // a text holding the longer word holds the shorter
                return t.kind == TermKind::Text && !t.excluded && t.text.contains(w.text);
            // Excluded words work the other way round from plain ones: fox passes -foo but not
            // -fo, so the longer word does not imply the shorter and only an equal term counts.
            return t == w;
        });
        if (!implied)
            return false;
    }
    return true;
}

std::vector<TextSpan> markedSpans(const QString& text, const std::vector<QString>& needles)
{
    std::vector<TextSpan> spans;
    if (text.isEmpty() || needles.empty())
        return spans;
    const LoweredWithOrigins lowered = lowerWithOrigins(text);
    const int n = int(lowered.text.size());
    auto endOf = [&](int loweredEnd) {
        // The original code point the last lowered unit came from ends the span.
        const int last = lowered.originOf(loweredEnd - 1);
        // One character may lower to several units: İ becomes i and a combining dot, both from the
        // same place. A needle i that hits only the first of them still covers the whole İ.
        return last + (text.at(last).isHighSurrogate() && last + 1 < text.size() ? 2 : 1);
    };
    for (const QString& needle : needles) {
        // An empty needle would match without moving from forward, and the loop below would not
        // end.
        if (needle.isEmpty())
            continue;
        const QStringMatcher m(needle);
        for (int from = 0; from < n;) {
            const int at = int(m.indexIn(lowered.text, from));
            if (at < 0)
                break;
            const int start = lowered.originOf(at);
            spans.push_back({ start, endOf(at + int(needle.size())) - start });
            // Goes on behind the hit, so hits of one needle do not overlap: aa in aaa marks only
            // the first two letters.
            from = at + int(needle.size());
        }
    }
    // Spans with the same start may come in either order; the join below takes the larger end, so
    // the result is the same.
    std::sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
    std::vector<TextSpan> joined;
    for (const TextSpan& s : spans) {
        if (!joined.empty() && s.start <= joined.back().start + joined.back().length) {
            TextSpan& last = joined.back();
            // For foobar with foo and oba, the spans 0 to 3 and 2 to 5 become one of length 5. The
            // max keeps a long span from shrinking when a shorter one lies inside it.
            last.length = std::max(last.start + last.length, s.start + s.length) - last.start;
        } else {
            joined.push_back(s);
        }
    }
    return joined;
}

} // namespace tolvane::query
