#pragma once
// An issue's state, tags and due date as the exports write them. A document
// in which no issue has one of them exports as it did before they existed.
#include "core/document/document.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tolvane {

// The texts around the values, in the export's language (Korean keys).
struct FieldCaptions {
    QString state, done, tags, due;
    // The Korean texts as they are.
    FieldCaptions();
    explicit FieldCaptions(const std::function<QString(const QString&)>& tr);
};

struct IssueFields {
    bool done = false;
    QStringList tags;
    QString due; // a valid date as the file holds it, yyyy-MM-dd; empty: none
    bool empty() const { return !done && tags.isEmpty() && due.isEmpty(); }
};

IssueFields issue_fields(const json::Value& issue);

// Whether any issue of the document has a state, a tag or a due date to
// show. The CSV's columns for them follow the document, not the issues
// exported, so every export of one document has the same columns.
bool documentHasIssueFields(const Document& issues);

// The tags in their order, ", " between them, as the form takes them.
QString tagsText(const QStringList& tags);

} // namespace tolvane
