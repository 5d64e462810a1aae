#include "core/export/issue_fields.h"

#include "core/document/issue_schema.h"

#include <algorithm>

namespace tolvane {

FieldCaptions::FieldCaptions()
    : FieldCaptions([](const QString& s) { return s; })
{
}

FieldCaptions::FieldCaptions(const std::function<QString(const QString&)>& tr)
{
    state = tr(QStringLiteral(u"상태"));
    done = tr(QStringLiteral(u"완료"));
    tags = tr(QStringLiteral(u"태그"));
    due = tr(QStringLiteral(u"기한"));
}

IssueFields issue_fields(const json::Value& issue)
{
    IssueFields f;
    f.done = schema::isDone(issue);
    f.tags = schema::tags(issue);
    // An empty tag would be a caption with nothing after it.
    f.tags.removeAll(QString());
    f.due = schema::date(issue, schema::Field::Due);
    return f;
}

bool document_has_issue_fields(const Document& issues)
{
    return std::any_of(
        issues.begin(), issues.end(), [](const json::Value& issue) { return !issue_fields(issue).empty(); });
}

QString due_text(const QDate& due)
{
    return schema::dateText(due);
}

QString tags_text(const QStringList& tags)
{
    return tags.join(QStringLiteral(", "));
}

} // namespace tolvane
