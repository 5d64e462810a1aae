#pragma once
// The document: the ordered list of issue records, and how their members read.
// An absent or null "name", "desc", "link" or "note" reads as empty text.
#include "core/document/json_value.h"

#include <QString>
#include <vector>

namespace tolvane {

using Document = std::vector<json::Value>;

namespace doc {
QString textMember(const json::Value& record, const QString& key); // "" unless a string
QString issueName(const json::Value& issue);
QString issueDesc(const json::Value& issue);
// The link records of an issue; empty when "links" is absent, null or not an array.
const json::Array& issueLinks(const json::Value& issue);
QString linkText(const json::Value& link);
QString linkNote(const json::Value& link);
bool linkActive(const json::Value& link); // a missing "active" counts as true

// The records the entry form writes: exactly these members, in this order.
json::Value makeLink(const QString& link, const QString& note, bool active);
json::Value makeIssue(const QString& name, const QString& desc, json::Array links);
} // namespace doc

} // namespace tolvane
