#include "core/document/document.h"

namespace tolvane::doc {

QString textMember(const json::Value& record, const QString& key)
{
    const json::Value* v = record.find(key);
    return v ? v->string() : QString();
}

QString issueName(const json::Value& issue)
{
    return textMember(issue, QStringLiteral("name"));
}
QString issueDesc(const json::Value& issue)
{
    return textMember(issue, QStringLiteral("desc"));
}

const json::Array& issueLinks(const json::Value& issue)
{
    static const json::Array none;
    const json::Value* v = issue.find(QStringLiteral("links"));
    return v ? v->array() : none;
}

QString linkText(const json::Value& link)
{
    return textMember(link, QStringLiteral("link"));
}
QString linkNote(const json::Value& link)
{
    return textMember(link, QStringLiteral("note"));
}

bool linkActive(const json::Value& link)
{
    const json::Value* v = link.find(QStringLiteral("active"));
    return v ? v->truthy() : true;
}

json::Value makeLink(const QString& link, const QString& note, bool active)
{
    return json::Object { { QStringLiteral("link"), link }, { QStringLiteral("note"), note },
        { QStringLiteral("active"), active } };
}

json::Value makeIssue(const QString& name, const QString& desc, json::Array links)
{
    return json::Object { { QStringLiteral("name"), name }, { QStringLiteral("desc"), desc },
        { QStringLiteral("links"), std::move(links) } };
}

} // namespace tolvane::doc
