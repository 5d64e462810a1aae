#include "core/files/issue_changes.h"

#include "core/document/issue_schema.h"
#include "core/files/merge.h"

#include <QHash>
#include <algorithm>
#include <optional>

namespace tolvane::files {

namespace {

// The text of a member, or nothing where it is absent, empty or not text
// (two issues without a description are not alike for it).
std::optional<QString> textOf(const json::Value& issue, schema::Field member)
{
    const json::Value* v = schema::member(issue, member);
    if (!v || v->type() != json::Value::Type::String || v->string().isEmpty())
        return std::nullopt;
    return v->string();
}

// The records before [s, e) and after [u, v) that differ, between two that
// match: each gone record is paired with the first record of the stretch
// not yet paired that has its name, else its description.
void compareStretch(const Document& before, const Document& after, int s, int e, int u, int v, IssueChanges* out)
{
    std::vector<bool> paired(size_t(v - u), false);
    const schema::Field members[] = { schema::Field::Name, schema::Field::Desc };
    QHash<QString, std::vector<int>> by[2]; // text -> positions in after, last first
    for (int m = 0; m < 2; ++m)
        for (int j = v - 1; j >= u; --j)
            if (const std::optional<QString> t = textOf(after[size_t(j)], members[m]))
                by[m][*t].push_back(j);
    for (int i = s; i < e; ++i) {
        int partner = -1;
        for (int m = 0; m < 2 && partner < 0; ++m) {
            const std::optional<QString> t = textOf(before[size_t(i)], members[m]);
            if (!t)
                continue;
            const auto found = by[m].find(*t);
            if (found == by[m].end())
                continue;
            std::vector<int>& candidates = *found;
            while (!candidates.empty() && paired[size_t(candidates.back() - u)])
                candidates.pop_back();
            if (!candidates.empty()) {
                partner = candidates.back();
                candidates.pop_back();
            }
        }
        if (partner < 0) {
            out->removed.push_back(i);
            continue;
        }
        paired[size_t(partner - u)] = true;
        out->changed.push_back(partner);
    }
    for (int j = u; j < v; ++j)
        if (!paired[size_t(j - u)])
            out->added.push_back(j);
}

} // namespace

IssueChanges compareIssues(const Document& before, const Document& after)
{
    IssueChanges out;
    std::vector<std::pair<int, int>> matches = commonIssues(before, after);
    matches.emplace_back(int(before.size()), int(after.size())); // closes the last stretch
    int s = 0;
    int u = 0;
    for (const auto& [b, a] : matches) {
        compareStretch(before, after, s, b, u, a, &out);
        s = b + 1;
        u = a + 1;
    }
    std::sort(out.changed.begin(), out.changed.end());
    return out;
}

} // namespace tolvane::files
