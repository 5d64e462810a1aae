// A document made from the input bytes (a few issues with names,
// descriptions, links and notes, members sometimes absent or null) through the
// HTML, CSV and TXT exporters.
//  - HTML: inside the table body there is no markup but the rows' own tags;
//    no "<", ">", "\"" or "'" of an issue text stands raw, every "&" begins
//    one of the five entities, and each cell reads back as its text. The
//    page written under CR LF line endings is the LF page with every LF as
//    CR LF.
//  - CSV: an RFC 4180 reader gives back exactly the fields written.
//  - TXT: under either line ending, the bytes are the lines composed as text
//    (a CR LF pair one line break) and encoded whole.
#include "core/export/export_set.h"
#include "core/export/html_export.h"
#include "core/export/text_export.h"
#include "core/shell/platform.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

using namespace tolvane;
using fuzz::fail;
using fuzz::require;

namespace {

// ----------------------------------------------------------------- document

// A text member, now and then absent or null.
void addText(FuzzedDataProvider& in, const QString& key, json::Object& record)
{
    // One byte picks the shape: remainder 0 leaves the key out, 1 stores an explicit null, and 2
    // to 7 store text made from at most 64 input bytes. A byte of 9 gives 1, so null.
    const uint8_t how = in.ConsumeIntegral<uint8_t>() % 8;
    if (how == 0)
        return;
    record.emplace_back(key, how == 1 ? json::Value() : json::Value(fuzz::textOf(in.ConsumeRandomLengthString(64))));
}

// The order of the consuming calls fixes which input bytes become which member, so reordering them
// changes what a saved input means. When the input runs out the provider gives the lowest value,
// so empty input still makes one issue, with no members at all.
Document makeDocument(FuzzedDataProvider& in)
{
    // Two of the eight entries are empty, so a quarter of the picks leave the link text bare. The
    // index is taken % 8 below and has to follow the length of this table.
    static const char* const schemes[] = { "", "", "http://", "HTTPS://", "ftp://", "File://", "mailto:", "C:\\" };
    Document issues;
    const int count = in.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < count; ++i) {
        json::Object issue;
        addText(in, QStringLiteral("name"), issue);
        addText(in, QStringLiteral("desc"), issue);
        // 0 leaves out the "links" member, 1 gives an empty array, and n above that gives n - 1
        // links. A byte of 9 gives 4, so three links.
        const uint8_t linkCount = in.ConsumeIntegral<uint8_t>() % 5;
        if (linkCount > 0) {
            json::Array links;
            for (int k = 1; k < linkCount; ++k) {
                json::Object link;
                const char* scheme = schemes[in.ConsumeIntegral<uint8_t>() % 8];
                // The member is either absent or a string, never null, unlike the note, which goes
                // through addText.
                if (in.ConsumeBool())
                    link.emplace_back(QStringLiteral("link"),
                        QString::fromLatin1(scheme) + fuzz::textOf(in.ConsumeRandomLengthString(64)));
                addText(in, QStringLiteral("note"), link);
                link.emplace_back(QStringLiteral("active"), in.ConsumeBool());
                links.emplace_back(std::move(link));
            }
            issue.emplace_back(QStringLiteral("links"), std::move(links)); // linkCount 1: an empty array
        }
        issues.emplace_back(std::move(issue));
    }
    return issues;
}

// Gives no value, or the positions that hit, which is not the same as a value with no hits.
// Positions come out ascending, without duplicates and below count: for count 3 and the draws
// true, false, true the result is 0 and 2.
std::optional<std::vector<int>> makeSearch(FuzzedDataProvider& in, int count)
{
    if (in.ConsumeBool())
        return std::nullopt;
    std::vector<int> hits;
    for (int pos = 0; pos < count; ++pos)
        if (in.ConsumeBool())
            hits.push_back(pos);
    return hits;
}

// --------------------------------------------------------------------- HTML

// Reads the table body back. Text may hold only entities; tags may only be
// those the rows are made of.
class RowReader {
public:
    explicit RowReader(const QString& body)
        : m_s(body)
    {
    }

    bool atEnd() const { return m_i >= m_s.size(); }

    void expect(const QString& tag)
    {
        // Matches exactly at the current offset, so even a blank between two tags fails. The
        // offset moves only after a match.
        if (!QStringView(m_s).mid(m_i).startsWith(tag))
            fail("the rows have the expected tags",
                QStringLiteral("expected %1 at %2 in\n%3").arg(tag).arg(m_i).arg(m_s));
        m_i += tag.size();
    }

    // Only looks ahead; the caller moves the offset itself, through expect() or by adding the
    // tag's length.
    bool next(const QString& tag) const { return QStringView(m_s).mid(m_i).startsWith(tag); }

    // "<td>" or "<td rowspan="n">"; gives n or 0.
    int cellStart()
    {
        // A bare cell gives 0 while an explicit rowspan="1" gives 1, so callers can tell the two
        // apart.
        if (next(QStringLiteral("<td>"))) {
            m_i += 4;
            return 0;
        }
        expect(QStringLiteral("<td rowspan=\""));
        const int close = m_s.indexOf(QLatin1Char('"'), m_i);
        bool ok = false;
        // Without a closing quote ok stays false, so the check below fails before close + 1 is
        // used as an offset.
        const int n = close < 0 ? 0 : m_s.mid(m_i, close - m_i).toInt(&ok);
        require(ok && n >= 1, "rowspan is a positive number", m_s.mid(m_i, 20));
        m_i = close + 1;
        expect(QStringLiteral(">"));
        return n;
    }

    // Escaped text up to the next tag, read back; "<br>" is a line feed when allowed.
    QString text(bool lineBreaks)
    {
        // Stops in front of a tag without consuming it; the caller's expect() then decides whether
        // that tag may stand there. With lineBreaks false a "<br>" also ends the text, and so
        // fails in the caller.
        QString out;
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            if (c == QLatin1Char('<')) {
                if (lineBreaks && next(QStringLiteral("<br>"))) {
                    out += QLatin1Char('\n');
                    m_i += 4;
                    continue;
                }
                break;
            }
            if (c == QLatin1Char('&')) {
                // The decoded character goes straight to the output and is not scanned again.
                // "&amp;lt;" therefore reads back as the four characters "&lt;", and an issue text
                // holding a literal "<br>" must arrive as "&lt;br&gt;" to stay distinct from a
                // line break.
                out += entity();
                continue;
            }
            require(c != QLatin1Char('>') && c != QLatin1Char('"') && c != QLatin1Char('\''),
                "no raw > \" or ' from an issue text", m_s.mid(qMax(0, m_i - 20), 40));
            out += c;
            ++m_i;
        }
        return out;
    }

    // An attribute value in double quotes, read back (no "<br>" inside).
    QString attribute()
    {
        QString out;
        // Leaves the closing quote for the caller, whose next expected tag begins with it. A value
        // that never closes runs to the end of the body and fails there.
        while (m_i < m_s.size() && m_s[m_i] != QLatin1Char('"')) {
            const QChar c = m_s[m_i];
            require(c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char('\''),
                "no raw < > or ' inside href", m_s.mid(qMax(0, m_i - 20), 40));
            if (c == QLatin1Char('&')) {
                out += entity();
                continue;
            }
            out += c;
            ++m_i;
        }
        return out;
    }

private:
    QChar entity()
    {
        // The spelling counts: an apostrophe written "&#39;" is refused. Each name ends in a
        // semicolon, so none is a prefix of another and the order of the table does not matter.
        static const std::pair<const char*, char> entities[]
            = { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&#x27;", '\'' } };
        for (const auto& [name, c] : entities) {
            if (QStringView(m_s).mid(m_i).startsWith(QLatin1String(name))) {
                m_i += int(qstrlen(name));
                return QLatin1Char(c);
            }
        }
        // fail must not return, since no character is given back after it.
        fail("every & begins one of the five entities", m_s.mid(m_i, 12));
    }

    QString m_s;
    int m_i = 0;
};

// Accepts a plain cell or an anchor and leaves open which links become anchors; in both forms the
// caller compares the returned text with the link. Inside an anchor a line feed stands raw in href
// but may be "<br>" in the shown text, and both read back as a line feed.
QString readLinkCell(RowReader& r)
{
    if (!r.next(QStringLiteral("<a href=\"")))
        return r.text(true);
    r.expect(QStringLiteral("<a href=\""));
    const QString href = r.attribute();
    r.expect(QStringLiteral("\" target=\"_blank\">"));
    const QString shown = r.text(true);
    r.expect(QStringLiteral("</a>"));
    require(href == shown, "a link's href and text are the same link", href);
    return shown;
}

void checkHtml(const Document& issues, const std::vector<int>& set)
{
    // The label callback returns its key unchanged, and language and date are constants, so the
    // arguments vary only in the issues and the set.
    const QString page = buildHtmlPage(
        HtmlPage::PrintPreview, issues, set, [](const QString& k) { return k; }, QStringLiteral("ko"),
        QDateTime(QDate(2024, 1, 31), QTime(9, 5)));
    // The end is sought from the back, so a "</tbody>" leaking raw from an issue text stays inside
    // the body, where RowReader fails on it.
    const int start = page.indexOf(QLatin1String("<tbody>"));
    const int end = page.lastIndexOf(QLatin1String("</tbody>"));
    require(start >= 0 && end > start, "the page has one table body");
    // The texts enter the page only through the rows.
    require(page.indexOf(QLatin1String("<tbody>"), start + 1) < 0, "no second table body");
    RowReader r(page.mid(start + 7, end - start - 7));
    for (const int pos : set) {
        const json::Value& issue = issues[size_t(pos)];
        const json::Array& links = doc::issueLinks(issue);
        // An issue without links still takes one row. With three links the span is 3: the first
        // row holds number, name, description and first link, and the next two rows hold only a
        // link and a note.
        const int span = int(qMax<size_t>(1, links.size()));
        r.expect(QStringLiteral("<tr>"));
        // A span of 1 must be written out as rowspan="1", because a bare cell reads as 0.
        require(r.cellStart() == span, "rowspan counts the links");
        // The number is the position in the whole document plus one, not the place in the set: a
        // set holding only position 2 shows 3.
        require(r.text(false) == QString::number(pos + 1), "the first cell is the issue number");
        r.expect(QStringLiteral("</td>"));
        require(r.cellStart() == span, "rowspan on the name");
        require(r.text(true) == doc::issueName(issue), "the name cell reads back as the name", doc::issueName(issue));
        r.expect(QStringLiteral("</td>"));
        require(r.cellStart() == span, "rowspan on the description");
        require(r.text(true) == doc::issueDesc(issue), "the description cell reads back as the description");
        r.expect(QStringLiteral("</td>"));
        for (int k = 0; k < span; ++k) {
            // The first row's opening tag was read before the number cell.
            if (k > 0)
                r.expect(QStringLiteral("<tr>"));
            // For an issue without links the null value stands in, and the cells must read back as
            // what linkText and linkNote give for it.
            const json::Value link = links.empty() ? json::Value() : links[size_t(k)];
            require(r.cellStart() == 0, "link cells carry no rowspan");
            require(readLinkCell(r) == doc::linkText(link), "the link cell reads back as the link");
            r.expect(QStringLiteral("</td>"));
            require(r.cellStart() == 0, "note cells carry no rowspan");
            require(r.text(true) == doc::linkNote(link), "the note cell reads back as the note");
            r.expect(QStringLiteral("</td>"));
            r.expect(QStringLiteral("</tr>"));
        }
    }
    require(r.atEnd(), "nothing follows the last row");
}

// ---------------------------------------------------------------------- CSV

// RFC 4180: CR LF after every record, fields quoted only with "..." and
// inner quotes doubled; an unquoted field holds no quote, CR or LF.
QVector<QStringList> readCsv(const QString& text)
{
    // The outer loop takes one record a turn, the loop inside it one field. i always stands at the
    // first unread character.
    QVector<QStringList> records;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        QStringList record;
        for (;;) {
            QString field;
            if (i < n && text[i] == QLatin1Char('"')) {
                ++i;
                for (;;) {
                    require(i < n, "a quoted field is closed", text.mid(qMax(0, i - 40)));
                    if (text[i] == QLatin1Char('"')) {
                        // A doubled quote is one quote of the text; a single one closes the field.
                        // "a""b" reads as a"b.
                        if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
            } else {
                while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r')) {
                    require(text[i] != QLatin1Char('"') && text[i] != QLatin1Char('\n'),
                        "an unquoted field holds no quote and no line feed", text.mid(qMax(0, i - 40), 80));
                    field += text[i++];
                }
            }
            record << field;
            // Has to come before the next line, which reads text[i].
            require(i < n, "every record ends with CR LF");
            // After a comma another field always follows, so a record ending in a comma has an
            // empty last field.
            if (text[i] == QLatin1Char(',')) {
                ++i;
                continue;
            }
            // Catches a lone CR as well as anything but a comma after a closing quote, such as
            // "a"b.
            require(QStringView(text).mid(i).startsWith(QLatin1String("\r\n")), "a field ends at a comma or CR LF",
                text.mid(i, 20));
            i += 2;
            break;
        }
        records << record;
    }
    return records;
}

// A field a spreadsheet would run as a formula reads back behind an apostrophe.
QString sheetText(const QString& field)
{
    // Only the first character decides: "=1+1" becomes "'=1+1" and "-5" becomes "'-5", while "a=b"
    // stays as it is.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return !field.isEmpty() && formulaStarts.contains(field.at(0)) ? QLatin1Char('\'') + field : field;
}

void checkCsv(const Document& issues, const std::vector<int>& set)
{
    const QByteArray bytes = formatCsv(issues, set);
    require(bytes.startsWith("\xEF\xBB\xBF"), "the CSV begins with a byte-order mark");
    // Skips the three bytes of the mark, which would otherwise stick to the first heading.
    const QVector<QStringList> records = readCsv(fuzz::textOf(bytes.mid(3)));

    QVector<QStringList> expected;
    expected << QStringList { QStringLiteral(u"번호"), QStringLiteral(u"이슈명"), QStringLiteral(u"이슈 설명"),
        QStringLiteral(u"링크"), QStringLiteral(u"주석") };
    for (const int pos : set) {
        const json::Value& issue = issues[size_t(pos)];
        // The number needs no sheetText, as it begins with a digit.
        const QStringList head { QString::number(pos + 1), sheetText(doc::issueName(issue)),
            sheetText(doc::issueDesc(issue)) };
        const json::Array& links = doc::issueLinks(issue);
        // One record with empty link and note; the loop below then adds nothing. Otherwise there
        // is one record per link, and those after the first leave number, name and description
        // empty.
        if (links.empty())
            expected << head + QStringList { QString(), QString() };
        for (size_t k = 0; k < links.size(); ++k)
            expected << (k == 0 ? head : QStringList { QString(), QString(), QString() })
                    + QStringList { sheetText(doc::linkText(links[k])), sheetText(doc::linkNote(links[k])) };
    }
    require(records == expected, "the CSV reads back as exactly the fields written", fuzz::textOf(bytes.mid(3)));
}

// ---------------------------------------------------------------------- TXT

QByteArray txtComposed(const Document& issues, const std::vector<int>& set)
{
    // The description is trimmed and dropped when blank, but name, link and note go in untrimmed.
    // A note is written even when its link is empty.
    QStringList lines;
    for (const int pos : set) {
        const json::Value& issue = issues[size_t(pos)];
        lines << QString::number(pos + 1) + QStringLiteral(". ") + doc::issueName(issue);
        if (!doc::issueDesc(issue).trimmed().isEmpty())
            lines << QStringLiteral("   - ") + doc::issueDesc(issue).trimmed();
        for (const json::Value& link : doc::issueLinks(issue)) {
            if (!doc::linkText(link).isEmpty())
                lines << QStringLiteral("   * ") + doc::linkText(link);
            if (!doc::linkNote(link).isEmpty())
                lines << QStringLiteral("     (") + doc::linkNote(link) + QLatin1Char(')');
        }
        // Joined, this ends each issue with a line feed and puts a blank line between two issues:
        // "1. a", "", "2. b", "" gives one blank line between them and a single line feed at the
        // end.
        lines << QString();
    }
    // Folding comes after the join on purpose of the result: a name ending in CR meets the joining
    // line feed, and the pair counts as one break.
    return platform::toPlatformLineEndings(
        lines.join(QLatin1Char('\n')).replace(QLatin1String("\r\n"), QLatin1String("\n")))
        .toUtf8();
}

void checkTxtAndLineEndings(const Document& issues, const std::vector<int>& set)
{
    const auto page = [&] {
        return htmlPageBytes(
            HtmlPage::Export, issues, set, [](const QString& k) { return k; }, QStringLiteral("ko"),
            QDateTime(QDate(2024, 1, 31), QTime(9, 5)));
    };
    // Needs LF in force, so it is made before the loop changes the ending.
    const QByteArray lfPage = page();
    for (const auto ending : { platform::LineEnding::LF, platform::LineEnding::CRLF }) {
        // Set ahead of both formatTxt and txtComposed, so the two run under the same ending.
        platform::setTextLineEnding(ending);
        require(formatTxt(issues, set) == txtComposed(issues, set), "the TXT is its lines composed and encoded");
        if (ending == platform::LineEnding::CRLF)
            require(page() == QByteArray(lfPage).replace("\n", "\r\n"), "the CR LF page is the LF page with CR LF");
    }
    // The setting outlives this call and the fuzzer runs many inputs in one process; left at CR
    // LF, it would spoil the next input's LF page.
    platform::setTextLineEnding(platform::LineEnding::LF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const Document issues = makeDocument(in);
    // The search draws its bytes after the document and needs its issue count. The three checks
    // share this one set and index the issues with it directly, so each position must lie within
    // the document.
    const std::vector<int> set = exportSet(issues, makeSearch(in, int(issues.size())));
    checkHtml(issues, set);
    checkCsv(issues, set);
    checkTxtAndLineEndings(issues, set);
    return 0;
}
