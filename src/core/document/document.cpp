/*
 * Gives issue and link records plain accessors and builders on top of the schema's field table, so
 * callers need no key names. The readers hand the record to the schema, which supplies the
 * fallback for an absent member; the builders fix the order in which members are written.
 * Collecting the tags of a whole document is the one step with work of its own: it gathers, drops
 * repeats, then sorts.
 */
#include "core/document/document.h"

#include "core/document/issue_schema.h"

#include <QHash>
#include <algorithm>

namespace tolvane::doc {

using schema::Field;

QString issueName(const json::Value& issue)
{
    return schema::text(issue, Field::Name);
}
QString issueDesc(const json::Value& issue)
{
    return schema::text(issue, Field::Desc);
}

const json::Array& issueLinks(const json::Value& issue)
{
    return schema::links(issue);
}

QString linkText(const json::Value& link)
{
    return schema::text(link, Field::Link);
}
QString linkNote(const json::Value& link)
{
    return schema::text(link, Field::Note);
}

bool linkActive(const json::Value& link)
{
    return schema::flag(link, Field::Active);
}

json::Value makeLink(const QString& link, const QString& note, bool active)
{
    return json::Object { { schema::key(Field::Link), link }, { schema::key(Field::Note), note },
        { schema::key(Field::Active), active } };
}

json::Value makeIssue(const QString& name, const QString& desc, json::Array links)
{
    return json::Object { { schema::key(Field::Name), name }, { schema::key(Field::Desc), desc },
        { schema::key(Field::Links), std::move(links) } };
}

// Tags are keyed by their case-folded form while the value keeps the spelling met first: "Bug" in
// one issue and "bug" in a later one give the single entry "Bug".
QStringList allTags(const Document& issues)
{
    QHash<QString, QString> byFolded;
    for (const json::Value& issue : issues) {
        const json::Value* tags = schema::member(issue, Field::Tags);
        if (!tags)
            continue; // most issues: nothing to make
        for (const json::Value& t : tags->array()) {
            if (!t.isString() || t.string().isEmpty())
                continue;
            const QString folded = t.string().toCaseFolded();
            if (!byFolded.contains(folded))
                byFolded.insert(folded, t.string());
        }
    }
    QStringList out;
    out.reserve(byFolded.size());
    for (auto it = byFolded.cbegin(); it != byFolded.cend(); ++it)
        out.append(it.value());
    // The hash yields its values in no fixed order, so the list must be sorted before it is shown.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    return out;
}

} // namespace tolvane::doc
