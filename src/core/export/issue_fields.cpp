#include "core/export/issue_fields.h"

#include "core/document/issue_schema.h"
#include "core/shell/parallel.h"

#include <atomic>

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
    // A date reads only from yyyy-MM-dd, so a valid one is written as the
    // file holds it, without making its text again for every issue.
    if (schema::date(issue, schema::Field::Due).isValid())
        f.due = schema::member(issue, schema::Field::Due)->string();
    return f;
}

bool documentHasIssueFields(const Document& issues)
{
    // A pass over every record before the export's own: most issues of most
    // documents have none of the members, so only those that do are read,
    // and the records are spread over threads (a cold pass over 100,000
    // records costs some 40 ms on one).
    const size_t count = issues.size();
    const size_t parts = parallelParts(count, 10000);
    std::atomic<bool> found { false };
    parallelFor(parts, [&](size_t k) {
        for (size_t i = count * k / parts, end = count * (k + 1) / parts;
             i < end && !found.load(std::memory_order_relaxed); ++i) {
            const json::Value& issue = issues[i];
            if ((schema::member(issue, schema::Field::State) || schema::member(issue, schema::Field::Tags)
                    || schema::member(issue, schema::Field::Due))
                && !issue_fields(issue).empty())
                found.store(true, std::memory_order_relaxed);
        }
    });
    return found.load();
}

QString tagsText(const QStringList& tags)
{
    return tags.join(QStringLiteral(", "));
}

} // namespace tolvane
