#include "core/export/text_export.h"

#include "core/document/issue_schema.h"
#include "core/export/export_set.h"
#include "core/export/issue_fields.h"
#include "core/export/utf8_out.h"

#include "core/files/utf8.h"

namespace tolvane {

namespace {

using exporting::Utf8Out;

// ---- TXT --------------------------------------------------------------------

class TxtWriter {
public:
    explicit TxtWriter(qsizetype expected)
        : m_out(expected)
        , m_newline(exporting::newlineBytes())
        , m_newlineSize(qsizetype(std::strlen(m_newline)))
    {
    }

    // A line break, between the lines and inside texts alike. A CR LF pair
    // inside a text is one line break, and so is a CR that ends a line: its
    // LF is the break after it. Left alone the pair would come out as CR CR LF
    // under the Windows line ending.
    char* lineBreak(char* o)
    {
        if (o > m_out.begin() && o[-1] == '\r')
            --o;
        std::memcpy(o, m_newline, size_t(m_newlineSize));
        return o + m_newlineSize;
    }
    void lineBreak() { m_out.put(lineBreak(m_out.room(m_newlineSize))); }

    void text(const QString& s)
    {
        static constexpr exporting::Specials special = exporting::specials("\n");
        m_out.text(s, special, 2, [this](char* o, char16_t) { return lineBreak(o); });
    }
    template <size_t N> void literal(const char (&s)[N]) { m_out.literal(s); }
    void number(int n) { m_out.number(n); }
    QByteArray take() { return m_out.take(); }

private:
    Utf8Out m_out;
    const char* m_newline;
    qsizetype m_newlineSize;
};

// ---- CSV --------------------------------------------------------------------

// A field quoted only when it holds a comma, a double quote, CR or LF, with
// inner double quotes doubled. Written as it comes, and moved up for the
// opening quote when one was needed.
void csvField(Utf8Out& out, const QString& field)
{
    static constexpr exporting::Specials special = exporting::specials(",\"\r\n");
    const qsizetype start = out.size();
    bool quoted = false;
    // A spreadsheet runs a cell that begins like a formula (=HYPERLINK(...),
    // +, -, @, or a tab or CR before one); a leading apostrophe makes it text.
    if (!field.isEmpty()) {
        switch (field.at(0).unicode()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            out.literal("'");
            break;
        default:
            break;
        }
    }
    out.text(field, special, 2, [&quoted](char* o, char16_t c) {
        quoted = true;
        *o++ = char(c);
        if (c == '"')
            *o++ = '"';
        return o;
    });
    if (!quoted)
        return;
    char* end = out.room(2);
    char* const open = out.at(start);
    std::memmove(open + 1, open, size_t(end - open));
    *open = '"';
    end[1] = '"';
    out.put(end + 2);
}

void csvRow(Utf8Out& out, const QString& number, const QString& name, const QString& desc, const QString& link,
    const QString& note, const IssueFields* fields)
{
    csvField(out, number);
    out.literal(",");
    csvField(out, name);
    out.literal(",");
    csvField(out, desc);
    out.literal(",");
    csvField(out, link);
    out.literal(",");
    csvField(out, note);
    if (fields) {
        // Korean and untranslated, like the header: a sheet that filters on it works in every language.
        out.literal(",");
        if (fields->done)
            out.ascii(QStringLiteral(u"완료").toUtf8());
        out.literal(",");
        csvField(out, tagsText(fields->tags));
        out.literal(",");
        csvField(out, fields->due);
    }
    out.literal("\r\n");
}

} // namespace

QByteArray formatTxt(const Document& issues, const std::vector<int>& set, const FieldCaptions& captions)
{
    checkPositions(issues, set);
    TxtWriter out(qsizetype(set.size()) * 320);
    const bool withFields = documentHasIssueFields(issues);
    bool first = true;
    for (const int pos : set) {
        const json::Value& issue = issues[size_t(pos)];
        // A blank line between issues, and a line break after every line of the last.
        if (!first)
            out.lineBreak();
        first = false;
        out.number(pos + 1);
        out.literal(". ");
        out.text(schema::text(issue, schema::Field::Name));
        out.lineBreak();
        const IssueFields fields = withFields ? issue_fields(issue) : IssueFields();
        const auto fieldLine = [&out](const QString& caption, const QString& value) {
            out.literal("   ");
            out.text(caption);
            out.literal(": ");
            out.text(value);
            out.lineBreak();
        };
        if (fields.done)
            fieldLine(captions.state, captions.done);
        if (!fields.tags.isEmpty())
            fieldLine(captions.tags, tagsText(fields.tags));
        if (!fields.due.isEmpty())
            fieldLine(captions.due, fields.due);
        const QString trimmed = schema::text(issue, schema::Field::Desc).trimmed();
        if (!trimmed.isEmpty()) {
            out.literal("   - ");
            out.text(trimmed);
            out.lineBreak();
        }
        for (const json::Value& l : schema::links(issue)) {
            const QString& text = schema::text(l, schema::Field::Link);
            const QString& remark = schema::text(l, schema::Field::Note);
            if (!text.isEmpty()) {
                out.literal("   * ");
                out.text(text);
                out.lineBreak();
            }
            if (!remark.isEmpty()) {
                out.literal("     (");
                out.text(remark);
                out.literal(")");
                out.lineBreak();
            }
        }
    }
    return out.take();
}

QByteArray formatCsv(const Document& issues, const std::vector<int>& set)
{
    checkPositions(issues, set);
    Utf8Out out(qsizetype(set.size()) * 320 + 64);
    out.literal("\xEF\xBB\xBF");
    // The header stays Korean in every language, so spreadsheets built on it keep working.
    const bool withFields = documentHasIssueFields(issues);
    out.ascii(QStringLiteral(u"번호,이슈명,이슈 설명,링크,주석").toUtf8());
    if (withFields)
        out.ascii(QStringLiteral(u",상태,태그,기한").toUtf8());
    out.literal("\r\n");
    const QString none;
    const IssueFields noFields;
    for (const int pos : set) {
        const json::Value& issue = issues[size_t(pos)];
        const QString number = QString::number(pos + 1);
        const QString& issueName = schema::text(issue, schema::Field::Name);
        const QString& issueDesc = schema::text(issue, schema::Field::Desc);
        const json::Array& links = schema::links(issue);
        const IssueFields fields = withFields ? issue_fields(issue) : noFields;
        const IssueFields* own = withFields ? &fields : nullptr;
        if (links.empty()) {
            csvRow(out, number, issueName, issueDesc, none, none, own);
            continue;
        }
        bool first = true;
        for (const json::Value& l : links) {
            if (first)
                csvRow(out, number, issueName, issueDesc, schema::text(l, schema::Field::Link),
                    schema::text(l, schema::Field::Note), own);
            else
                csvRow(out, none, none, none, schema::text(l, schema::Field::Link),
                    schema::text(l, schema::Field::Note), withFields ? &noFields : nullptr);
            first = false;
        }
    }
    return out.take();
}

} // namespace tolvane
