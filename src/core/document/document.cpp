#include "core/document/document.h"

#include "core/document/issue_schema.h"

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

} // namespace tolvane::doc
