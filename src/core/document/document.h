#pragma once
// The document: the ordered list of issue records, and typed names for the
// members most readers want, read as the issue's fields say (issue_schema.h):
// an absent or null text reads as empty.
#include "core/document/json_value.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace tolvane {

using Document = std::vector<json::Value>;

namespace doc {
QString issueName(const json::Value& issue);
QString issueDesc(const json::Value& issue);
// The link records of an issue; none when the member is absent, null or not an array.
const json::Array& issueLinks(const json::Value& issue);
QString linkText(const json::Value& link);
QString linkNote(const json::Value& link);
bool linkActive(const json::Value& link); // a link without the flag is active

// The records the entry form writes: exactly these members, in this order.
json::Value makeLink(const QString& link, const QString& note, bool active);
json::Value makeIssue(const QString& name, const QString& desc, json::Array links);

// Every tag of the document once (the first spelling of each, compared
// without case), sorted for a person to pick from.
QStringList allTags(const Document& issues);
} // namespace doc

} // namespace tolvane
