#include "core/files/issue_identity.h"

#include <QHash>

namespace tolvane::files {

namespace {

struct Slot {
    int hunk;
    int record;
};

// The records taken out that share a key, in order, and the first one that
// may still be free: each lookup skips the taken ones once, and looks at a
// bounded number of free ones, so that thousands of issues of one name cost
// no more than as many of different names.
struct Candidates {
    std::vector<Slot> list;
    size_t next = 0;
};
using Index = QHash<QString, Candidates>;
constexpr int kLookAhead = 64;

class Matcher {
public:
    explicit Matcher(const IssuePatch& patch)
        : m_patch(patch)
    {
        const size_t hunks = patch.hunks.size();
        result.resize(hunks);
        m_taken.resize(hunks);
        for (size_t h = 0; h < hunks; ++h) {
            const IssuePatch::Hunk& hunk = patch.hunks[h];
            result[h].assign(hunk.inserted.size(), { -1, -1 });
            m_taken[h].assign(hunk.removed.size(), 0);
            for (int r = 0; r < int(hunk.removed.size()); ++r)
                m_byName[doc::issueName(hunk.removed[size_t(r)])].list.push_back({ int(h), r });
        }
    }

    void run()
    {
        const int hunks = int(m_patch.hunks.size());
        // Equal records: the same issue, moved or untouched.
        eachOpen([&](int, const json::Value& in) {
            return lookUp(m_byName, doc::issueName(in), [&](Slot s) { return removedAt(s) == in; });
        });
        // The same name: changed, in its own stretch first.
        eachOpen([&](int h, const json::Value& in) {
            const QString name = doc::issueName(in);
            const Slot* s = lookUp(m_byName, name, [h](Slot c) { return c.hunk == h; });
            return s ? s : lookUp(m_byName, name, [](Slot) { return true; });
        });
        for (int h = 0; h < hunks; ++h) {
            const IssuePatch::Hunk& hunk = m_patch.hunks[size_t(h)];
            // Renamed, with its description kept.
            Index byDesc;
            for (int r = 0; r < int(hunk.removed.size()); ++r) {
                const QString desc = doc::issueDesc(hunk.removed[size_t(r)]);
                if (isFree({ h, r }) && !desc.isEmpty())
                    byDesc[desc].list.push_back({ h, r });
            }
            for (int i = 0; i < int(hunk.inserted.size()); ++i) {
                const QString desc = doc::issueDesc(hunk.inserted[size_t(i)]);
                if (!isOpen(h, i) || desc.isEmpty())
                    continue;
                if (const Slot* s = lookUp(byDesc, desc, [](Slot) { return true; }))
                    take(h, i, *s);
            }
            // Edited in place: as many left over on each side.
            std::vector<int> ins;
            std::vector<int> outs;
            for (int i = 0; i < int(hunk.inserted.size()); ++i)
                if (isOpen(h, i))
                    ins.push_back(i);
            for (int r = 0; r < int(hunk.removed.size()); ++r)
                if (isFree({ h, r }))
                    outs.push_back(r);
            if (ins.size() == outs.size())
                for (size_t k = 0; k < ins.size(); ++k)
                    take(h, ins[k], { h, outs[k] });
        }
    }

    std::vector<std::vector<std::pair<int, int>>> result;

private:
    bool isFree(Slot s) const { return !m_taken[size_t(s.hunk)][size_t(s.record)]; }
    bool isOpen(int h, int i) const { return result[size_t(h)][size_t(i)].first < 0; }
    const json::Value& removedAt(Slot s) const { return m_patch.hunks[size_t(s.hunk)].removed[size_t(s.record)]; }
    void take(int h, int i, Slot s)
    {
        result[size_t(h)][size_t(i)] = { s.hunk, s.record };
        m_taken[size_t(s.hunk)][size_t(s.record)] = 1;
    }

    // Each record put in that is still open, given the slot it continues (or none).
    template <class Find> void eachOpen(Find find)
    {
        for (int h = 0; h < int(m_patch.hunks.size()); ++h) {
            const Document& in = m_patch.hunks[size_t(h)].inserted;
            for (int i = 0; i < int(in.size()); ++i)
                if (isOpen(h, i))
                    if (const Slot* s = find(h, in[size_t(i)]))
                        take(h, i, *s);
        }
    }

    template <class Accept> const Slot* lookUp(Index& index, const QString& key, Accept accept)
    {
        const auto it = index.find(key);
        if (it == index.end())
            return nullptr;
        Candidates& c = *it;
        while (c.next < c.list.size() && !isFree(c.list[c.next]))
            ++c.next;
        int looked = 0;
        for (size_t k = c.next; k < c.list.size() && looked < kLookAhead; ++k) {
            if (!isFree(c.list[k]))
                continue;
            ++looked;
            if (accept(c.list[k]))
                return &c.list[k];
        }
        return nullptr;
    }

    const IssuePatch& m_patch;
    std::vector<std::vector<char>> m_taken;
    Index m_byName;
};

} // namespace

std::vector<std::vector<std::pair<int, int>>> continuedRecords(const IssuePatch& patch)
{
    Matcher m(patch);
    m.run();
    return std::move(m.result);
}

} // namespace tolvane::files
