#include "core/files/issue_identity.h"

#include <QHash>

namespace tolvane::files {

namespace {
struct Slot {
    int hunk;
    int record;
};
} // namespace

std::vector<std::vector<std::pair<int, int>>> continued_records(const IssuePatch& patch)
{
    const int hunks = int(patch.hunks.size());
    std::vector<std::vector<std::pair<int, int>>> result;
    std::vector<std::vector<char>> taken;
    result.resize(size_t(hunks));
    taken.resize(size_t(hunks));
    // The records taken out, by name: a change keeps the name far more often than not.
    QHash<QString, std::vector<Slot>> byName;
    for (int h = 0; h < hunks; ++h) {
        const IssuePatch::Hunk& hunk = patch.hunks[size_t(h)];
        result[size_t(h)].assign(hunk.inserted.size(), { -1, -1 });
        taken[size_t(h)].assign(hunk.removed.size(), 0);
        for (int r = 0; r < int(hunk.removed.size()); ++r)
            byName[doc::issueName(hunk.removed[size_t(r)])].push_back({ h, r });
    }
    const auto take = [&](int h, int i, Slot s) {
        result[size_t(h)][size_t(i)] = { s.hunk, s.record };
        taken[size_t(s.hunk)][size_t(s.record)] = 1;
    };
    const auto isFree = [&](Slot s) { return !taken[size_t(s.hunk)][size_t(s.record)]; };
    const auto open = [&](int h, int i) { return result[size_t(h)][size_t(i)].first < 0; };
    const auto removedAt
        = [&](Slot s) -> const json::Value& { return patch.hunks[size_t(s.hunk)].removed[size_t(s.record)]; };

    // Equal records: the same issue, moved or untouched.
    for (int h = 0; h < hunks; ++h) {
        const Document& in = patch.hunks[size_t(h)].inserted;
        for (int i = 0; i < int(in.size()); ++i) {
            const auto it = byName.constFind(doc::issueName(in[size_t(i)]));
            if (it == byName.cend())
                continue;
            for (const Slot& s : *it)
                if (isFree(s) && removedAt(s) == in[size_t(i)]) {
                    take(h, i, s);
                    break;
                }
        }
    }
    // The same name: changed, in its own stretch first.
    for (int h = 0; h < hunks; ++h) {
        const Document& in = patch.hunks[size_t(h)].inserted;
        for (int i = 0; i < int(in.size()); ++i) {
            if (!open(h, i))
                continue;
            const auto it = byName.constFind(doc::issueName(in[size_t(i)]));
            if (it == byName.cend())
                continue;
            const Slot* pick = nullptr;
            for (const Slot& s : *it)
                if (isFree(s) && (!pick || (s.hunk == h && pick->hunk != h)))
                    pick = &s;
            if (pick)
                take(h, i, *pick);
        }
    }
    for (int h = 0; h < hunks; ++h) {
        const IssuePatch::Hunk& hunk = patch.hunks[size_t(h)];
        // Renamed, with its description kept.
        for (int i = 0; i < int(hunk.inserted.size()); ++i) {
            const QString desc = doc::issueDesc(hunk.inserted[size_t(i)]);
            if (!open(h, i) || desc.isEmpty())
                continue;
            for (int r = 0; r < int(hunk.removed.size()); ++r)
                if (isFree({ h, r }) && doc::issueDesc(hunk.removed[size_t(r)]) == desc) {
                    take(h, i, { h, r });
                    break;
                }
        }
        // Edited in place: as many left over on each side.
        std::vector<int> ins;
        std::vector<int> outs;
        for (int i = 0; i < int(hunk.inserted.size()); ++i)
            if (open(h, i))
                ins.push_back(i);
        for (int r = 0; r < int(hunk.removed.size()); ++r)
            if (isFree({ h, r }))
                outs.push_back(r);
        if (ins.size() == outs.size())
            for (size_t k = 0; k < ins.size(); ++k)
                take(h, ins[k], { h, outs[k] });
    }
    return result;
}

} // namespace tolvane::files
