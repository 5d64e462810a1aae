#pragma once
// The search language: what the search field's text asks for, and the issues
// and the places in a text that answer it. Words must all occur (each a
// substring, as a plain search finds it), "a quoted phrase" occurs as typed,
// -word must not occur, tag:name names a tag the issue has, is:open, is:done
// and is:overdue test its state, due:<2027-01-31 (also >, <=, >=, = or none)
// compares its due date. A minus before any of them turns it round. Texts are
// compared in the lower case search uses (_norm); no widgets here.
#include "core/document/document.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace tolvane::query {

enum class TermKind {
    Text, // a word or a quoted phrase: occurs in a searched field
    Tag, // the issue has this tag
    Open,
    Done,
    Overdue, // open and due before today
    Due, // has a due date that compares so with the term's date
};

enum class Compare { Less, LessOrEqual, Equal, GreaterOrEqual, Greater };

struct Term {
    TermKind kind = TermKind::Text;
    bool excluded = false; // written with a minus: the issue must not pass it
    QString text; // Text and Tag: normalised, never empty
    Compare compare = Compare::Equal; // Due
    QDate date; // Due
    bool operator==(const Term& o) const
    {
        return kind == o.kind && excluded == o.excluded && text == o.text && compare == o.compare && date == o.date;
    }
};

// Why a search text asks for nothing: the GUI says it in words of its own.
enum class Problem {
    UnclosedQuote, // a quote without its closing one
    BadDate, // due: with no date of the form 2027-01-31, or none that exists
    UnknownState, // is: with a word other than open, done or overdue
    EmptyTag, // tag: with no name
};

struct ParseProblem {
    Problem problem;
    int at = 0; // where it stands in the search text, in UTF-16 units
    int length = 0; // its extent there
    QString subject; // the part of the text at fault, as typed (may be empty)
};

struct Query {
    std::vector<Term> terms; // every one must hold; none when the text asks for nothing
    std::optional<ParseProblem> problem; // with one, terms say nothing

    bool ok() const { return !problem; }
    // A query without terms passes every issue.
    bool empty() const { return terms.empty(); }
    // What the cells mark: the words and phrases that must occur.
    std::vector<QString> marked() const;
};

// Splits the search text into its terms. Words end at white space; a quote
// runs to the next quote, spaces included, inside a word too (tag:"two words"),
// and two quotes inside stand for one quote character ("""q" is "q).
// Only tag:, is: and due: are operators (in any case); any other colon is part
// of a word, so an address stays one word.
Query parseQuery(const QString& text);

// Positions, ascending, of the issues that pass every term. Words are looked
// for in the names and descriptions, and with include_links in the links and
// their notes too (inactive links alike); today is the local date overdue is
// measured against.
// With within, only the issues at those ascending positions are read (a
// narrower query needs to read only what the wider one found).
std::vector<int> searchIssues(const Document& issues, const Query& query, bool include_links, QDate today,
    const std::vector<int>* within = nullptr);

// Whether every issue that passes `narrower` passes `wider` too, as a key
// typed at the end of a word makes it: each of wider's words is part of one
// of narrower's, and its other terms (excluded words, tags, states, dates)
// stand in narrower as they are.
bool narrows(const Query& narrower, const Query& wider);

// A stretch of a text, in UTF-16 units.
struct TextSpan {
    int start = 0;
    int length = 0;
    bool operator==(const TextSpan& o) const { return start == o.start && length == o.length; }
};

// Where the normalised needles occur in the text as written, compared in the
// lower case search uses: ascending, overlapping and touching ones joined,
// each covering whole code points.
std::vector<TextSpan> markedSpans(const QString& text, const std::vector<QString>& needles);

} // namespace tolvane::query
