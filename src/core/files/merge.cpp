#include "core/files/merge.h"

#include "core/document/issue_schema.h"
#include "core/shell/parallel.h"
#include <algorithm>
#include <optional>
#include <utility>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tolvane::files {

namespace {

// --- Records as numbers -------------------------------------------------------
// Matching compares hashes first and whole records only when they agree.

quint64 mix(quint64 h, quint64 v)
{
    // The result depends on the order of the calls, so arrays with the same elements in another
    // order as a rule hash differently.
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

quint64 hashText(const QString& s)
{
    return XXH3_64bits(s.constData(), size_t(s.size()) * sizeof(QChar));
}

// Numbers are hashed by their text, so 1 and 1.0 as a rule differ, and objects by their members in
// stored order. Since eq() asks for equal hashes first, such records do not match.
quint64 hashValue(const json::Value& v)
{
    using T = json::Value::Type;
    // Starting from the type keeps an empty array, an empty object and null apart, which add
    // nothing else to the hash.
    quint64 h = quint64(v.type()) + 1;
    switch (v.type()) {
    case T::Null:
        break;
    case T::Bool:
        h = mix(h, v.boolValue() ? 2 : 1);
        break;
    case T::Number:
        h = mix(h, hashText(v.numberText()));
        break;
    case T::String:
        h = mix(h, hashText(v.string()));
        break;
    case T::Array:
        for (const json::Value& e : v.array())
            h = mix(h, hashValue(e));
        break;
    case T::Object:
        for (const json::Member& m : v.object())
            h = mix(mix(h, hashText(m.first)), hashValue(m.second));
        break;
    }
    return h;
}

struct Seq {
    const Document& d;
    std::vector<quint64> h;

    explicit Seq(const Document& doc)
        : d(doc)
    {
        // Hashing every record is most of a large document's matching; the
        // records are only read, so the parts share nothing they write.
        h.resize(doc.size());
        const size_t parts = parallelParts(doc.size(), 20000);
        parallelFor(parts, [&](size_t k) {
            const size_t end = doc.size() * (k + 1) / parts;
            for (size_t i = doc.size() * k / parts; i < end; ++i)
                h[i] = hashValue(doc[i]);
        });
    }
    int size() const { return int(d.size()); }
};

// --- Two-way matching -----------------------------------------------------------

// How often each record hash occurs on each side, and where it last did: an
// open-addressing table over at least twice as many slots as keys.
class RecordCounts {
public:
    struct Count {
        int inA = 0, inB = 0, posA = -1, posB = -1;
    };

    explicit RecordCounts(size_t keys)
    {
        size_t width = 16;
        while (width < 2 * keys)
            width *= 2;
        m_mask = width - 1;
        m_shift = 64;
        for (size_t s = width; s > 1; s /= 2)
            --m_shift;
        m_keys.resize(width);
        m_used.assign(width, 0);
        m_counts.resize(width);
    }

    // The count of a hash; a new one when `insert`, else nullptr when absent.
    Count* find(quint64 h) { return slot(h, false); }
    Count& at(quint64 h, bool insert) { return *slot(h, insert); }

private:
    Count* slot(quint64 h, bool insert)
    {
        // The hashes' own bits are mixed weakly; a multiply spreads them.
        size_t i = m_shift >= 64 ? 0 : size_t((h * 0x9e3779b97f4a7c15ULL) >> m_shift);
        while (m_used[i]) {
            if (m_keys[i] == h)
                return &m_counts[i];
            i = (i + 1) & m_mask;
        }
        if (!insert)
            return nullptr;
        m_used[i] = 1;
        m_keys[i] = h;
        return &m_counts[i];
    }

    size_t m_mask = 0;
    int m_shift = 64;
    std::vector<quint64> m_keys;
    std::vector<unsigned char> m_used;
    std::vector<Count> m_counts;
};

using Matches = std::vector<std::pair<int, int>>; // (index in a, index in b), both increasing

class Differ {
public:
    Differ(const Seq& a, const Seq& b)
        : m_a(a)
        , m_b(b)
    {
    }

    Matches run()
    {
        Matches out;
        diff(0, m_a.size(), 0, m_b.size(), out);
        return out;
    }

private:
    // Beyond this many differences in one stretch, the exact search gives way
    // to anchors of records that occur once on each side (patience matching),
    // which keeps a document rewritten wholesale from taking quadratic time.
    static constexpr int kMaxEdits = 1000;
    // Each round of the exact search may follow every diagonal to its end, so
    // over a long stretch the rounds are bounded by the records they would
    // walk: a million records with a thousand changes spread out took seconds
    // there before the anchors found the same changes in a fraction of that.
    static constexpr qint64 kMaxWalked = 50'000'000;
    static constexpr int kMinEdits = 16;

    // The hash test rejects most unequal pairs cheaply; the full comparison keeps a hash collision
    // from passing as a match.
    bool eq(int i, int j) const { return m_a.h[size_t(i)] == m_b.h[size_t(j)] && m_a.d[size_t(i)] == m_b.d[size_t(j)]; }

    // Works on the half-open ranges [a0, a1) and [b0, b1) and appends to out.
    void diff(int a0, int a1, int b0, int b1, Matches& out)
    {
        while (a0 < a1 && b0 < b1 && eq(a0, b0))
            out.emplace_back(a0++, b0++);
        // The equal tail is only counted here and appended last, because out has to stay in
        // increasing order.
        int common = 0;
        while (a1 - common > a0 && b1 - common > b0 && eq(a1 - common - 1, b1 - common - 1))
            ++common;
        a1 -= common;
        b1 -= common;
        if (a0 < a1 && b0 < b1 && !myers(a0, a1, b0, b1, out))
            patience(a0, a1, b0, b1, out);
        for (int i = 0; i < common; ++i)
            out.emplace_back(a1 + i, b1 + i);
    }

    // Myers' O(ND) search for a shortest edit script; false when it needs
    // more than kMaxEdits edits.
    bool myers(int a0, int a1, int b0, int b1, Matches& out)
    {
        const int n = a1 - a0;
        const int m = b1 - b0;
        const int limit = std::min({ n + m, kMaxEdits, int(std::max<qint64>(kMinEdits, kMaxWalked / (n + m))) });
        std::vector<std::vector<int>> trace; // trace[d][k + d]: furthest x on diagonal k after d edits
        for (int d = 0; d <= limit; ++d) {
            std::vector<int> cur(size_t(2 * d + 1), 0);
            const std::vector<int>* prev = d > 0 ? &trace.back() : nullptr;
            for (int k = -d; k <= d; k += 2) {
                int x = 0;
                if (d > 0) {
                    const auto at = [&](int kk) { return (*prev)[size_t(kk + d - 1)]; };
                    x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
                }
                int y = x - k;
                while (x < n && y < m && eq(a0 + x, b0 + y)) {
                    ++x;
                    ++y;
                }
                cur[size_t(k + d)] = x;
                if (x >= n && y >= m) {
                    trace.push_back(std::move(cur));
                    backtrack(trace, a0, b0, n, m, out);
                    return true;
                }
            }
            trace.push_back(std::move(cur));
        }
        return false;
    }

    // Walks from the end back to the start, undoing in each round first the run of matches and
    // then the edit before it. Nothing is written to out before myers() has succeeded, so
    // patience() starts from a clean stretch.
    static void backtrack(const std::vector<std::vector<int>>& trace, int a0, int b0, int n, int m, Matches& out)
    {
        Matches rev;
        int x = n;
        int y = m;
        for (int d = int(trace.size()) - 1; d > 0; --d) {
            const std::vector<int>& prev = trace[size_t(d - 1)];
            const auto at = [&](int kk) { return prev[size_t(kk + d - 1)]; };
            const int k = x - y;
            // Must stay the same test as in myers(), ties included, or the walk leaves the path
            // that was found.
            const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
            const int pk = down ? k + 1 : k - 1;
            const int px = at(pk);
            const int py = px - pk;
            const int sx = down ? px : px + 1; // where the edit ended and the snake began
            const int sy = down ? py + 1 : py;
            while (x > sx && y > sy)
                rev.emplace_back(a0 + --x, b0 + --y);
            x = px;
            y = py;
        }
        while (x > 0 && y > 0)
            rev.emplace_back(a0 + --x, b0 + --y);
        out.insert(out.end(), rev.rbegin(), rev.rend());
    }

    void patience(int a0, int a1, int b0, int b1, Matches& out)
    {
        // Counted in a table of its own, open and in one block: a node per
        // record (std::unordered_map) made a million allocations per match
        // and a division per lookup.
        RecordCounts counts(size_t(a1 - a0));
        for (int i = a0; i < a1; ++i) {
            RecordCounts::Count& c = counts.at(m_a.h[size_t(i)], true);
            ++c.inA;
            c.posA = i;
        }
        for (int j = b0; j < b1; ++j) {
            RecordCounts::Count* c = counts.find(m_b.h[size_t(j)]);
            if (!c)
                continue;
            ++c->inB;
            c->posB = j;
        }
        std::vector<std::pair<int, int>> unique; // ordered by position in a
        for (int i = a0; i < a1; ++i) {
            const RecordCounts::Count& c = *counts.find(m_a.h[size_t(i)]);
            if (c.inA == 1 && c.inB == 1 && eq(c.posA, c.posB))
                unique.emplace_back(c.posA, c.posB);
        }
        // The longest run increasing in b as well.
        std::vector<int> tails; // indices into unique
        std::vector<int> before(unique.size(), -1);
        for (int u = 0; u < int(unique.size()); ++u) {
            const auto pos = std::lower_bound(tails.begin(), tails.end(), unique[size_t(u)].second,
                [&](int t, int value) { return unique[size_t(t)].second < value; });
            if (pos != tails.begin())
                before[size_t(u)] = *(pos - 1);
            if (pos == tails.end())
                tails.push_back(u);
            else
                *pos = u;
        }
        if (tails.empty())
            return; // nothing in common that can anchor: the whole stretch differs
        std::vector<std::pair<int, int>> anchors;
        for (int u = tails.back(); u >= 0; u = before[size_t(u)])
            anchors.push_back(unique[size_t(u)]);
        std::reverse(anchors.begin(), anchors.end());
        int pa = a0;
        int pb = b0;
        for (const auto& [ia, ib] : anchors) {
            diff(pa, ia, pb, ib, out);
            out.emplace_back(ia, ib);
            pa = ia + 1;
            pb = ib + 1;
        }
        diff(pa, a1, pb, b1, out);
    }

    const Seq& m_a;
    const Seq& m_b;
};

// --- What one side did to each base record ----------------------------------------

enum class Fate { Kept, Changed, Removed, Moved };

// What one side made of the base, in indexes only. A moved record is listed in adds as well, at
// its new place; movedFrom is what tells it from a new one.
struct SideView {
    std::vector<Fate> fate; // per base record
    std::vector<int> to; // per base record: the side's record (Kept, Changed, Moved), else -1
    std::vector<std::vector<int>> adds; // per gap before base record g (g = n: the end): side records placed there
    std::vector<int> movedFrom; // per side record: the base record it is, moved; else -1
};

int likeness(const json::Value& a, const json::Value& b)
{
    const json::Value* na = schema::member(a, schema::Field::Name);
    const json::Value* nb = schema::member(b, schema::Field::Name);
    const json::Value* da = schema::member(a, schema::Field::Desc);
    const json::Value* db = schema::member(b, schema::Field::Desc);
    int score = 0;
    if (na && nb && *na == *nb)
        score += 2;
    if (da && db && *da == *db)
        score += 1;
    return score;
}

// Pairs the base records [s, e) that a side no longer has with the records
// [u, v) it has instead: (base, side) in order.
std::vector<std::pair<int, int>> pairReplaced(const Document& base, const Document& side, int s, int e, int u, int v)
{
    std::vector<std::pair<int, int>> pairs;
    const int k = e - s;
    const int l = v - u;
    if (k == 0 || l == 0)
        return pairs;
    // Pairs from the front and leaves the surplus of the longer range unpaired.
    const auto positional = [&](int bs, int be, int ss, int se) {
        for (int i = 0; i < std::min(be - bs, se - ss); ++i)
            pairs.emplace_back(bs + i, ss + i);
    };
    // Equal counts are paired by position without looking at names. The product limit bounds the
    // table below: 400 against 700 records is 280,000 and goes by position too. The product is
    // taken in 64 bits so that it can't overflow.
    if (k == l || qint64(k) * l > 250'000) {
        positional(s, e, u, v);
        return pairs;
    }
    // The order-keeping pairing with the most alike pairs, then the rest
    // between them by position.
    std::vector<std::vector<int>> best(size_t(k + 1), std::vector<int>(size_t(l + 1), 0));
    // best[i][j] is the highest total score for base records from i on and side records from j on.
    // It is filled from the end, and the extra row and column stay 0.
    for (int i = k - 1; i >= 0; --i)
        for (int j = l - 1; j >= 0; --j) {
            const int score = likeness(base[size_t(s + i)], side[size_t(u + j)]);
            int b = std::max(best[size_t(i + 1)][size_t(j)], best[size_t(i)][size_t(j + 1)]);
            if (score > 0)
                b = std::max(b, score + best[size_t(i + 1)][size_t(j + 1)]);
            best[size_t(i)][size_t(j)] = b;
        }
    int i = 0;
    int j = 0;
    int gi = 0; // start of the stretch not yet paired
    int gj = 0;
    while (i < k && j < l) {
        const int score = likeness(base[size_t(s + i)], side[size_t(u + j)]);
        // Takes the pair only if it is part of a best pairing. With base A, B and one side record
        // named like B, best is 2 from A and also from B, so A is passed over and B is paired; A
        // then counts as removed.
        if (score > 0 && best[size_t(i)][size_t(j)] == score + best[size_t(i + 1)][size_t(j + 1)]) {
            // The records passed over since the last pair are matched by position, so unlike
            // records can be paired too.
            positional(s + gi, s + i, u + gj, u + j);
            pairs.emplace_back(s + i, u + j);
            gi = ++i;
            gj = ++j;
        } else if (best[size_t(i + 1)][size_t(j)] >= best[size_t(i)][size_t(j + 1)]) {
            ++i;
        } else {
            ++j;
        }
    }
    positional(s + gi, e, u + gj, v);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Goes through the stretches between matches, sorts their records into changed, removed and added,
// and only then looks for moves, which needs the removals and additions of the whole document.
SideView view(const Seq& base, const Seq& side)
{
    const int n = base.size();
    SideView sv;
    sv.fate.assign(size_t(n), Fate::Removed);
    sv.to.assign(size_t(n), -1);
    sv.adds.resize(size_t(n + 1));
    sv.movedFrom.assign(size_t(side.size()), -1);

    Matches matches = Differ(base, side).run();
    matches.emplace_back(n, side.size()); // a sentinel closes the last stretch
    int s = 0;
    int u = 0;
    for (const auto& [bi, si] : matches) {
        // Base [s, bi) and side [u, si) differ.
        const std::vector<std::pair<int, int>> pairs = pairReplaced(base.d, side.d, s, bi, u, si);
        size_t p = 0;
        for (int j = u; j < si; ++j) {
            // Pairs increase on both sides, so p only moves forward as j does.
            while (p < pairs.size() && pairs[p].second < j)
                ++p;
            if (p < pairs.size() && pairs[p].second == j) {
                sv.fate[size_t(pairs[p].first)] = Fate::Changed;
                sv.to[size_t(pairs[p].first)] = j;
                continue;
            }
            // Added before the next base record that this side kept or changed.
            int gap = bi;
            for (size_t q = p; q < pairs.size(); ++q)
                if (pairs[q].second > j) {
                    gap = pairs[q].first;
                    break;
                }
            sv.adds[size_t(gap)].push_back(j);
        }
        // The sentinel has bi == n and stands for no record.
        if (bi < n) {
            sv.fate[size_t(bi)] = Fate::Kept;
            sv.to[size_t(bi)] = si;
        }
        s = bi + 1;
        u = si + 1;
    }

    // A removed record added unchanged elsewhere was moved.
    std::unordered_multimap<quint64, int> removed;
    for (int i = 0; i < n; ++i)
        if (sv.fate[size_t(i)] == Fate::Removed)
            removed.emplace(base.h[size_t(i)], i);
    if (removed.empty())
        return sv;
    for (auto& gapAdds : sv.adds)
        for (int j : gapAdds) {
            auto [first, last] = removed.equal_range(side.h[size_t(j)]);
            for (auto it = first; it != last; ++it)
                if (base.d[size_t(it->second)] == side.d[size_t(j)]) {
                    sv.fate[size_t(it->second)] = Fate::Moved;
                    sv.to[size_t(it->second)] = j;
                    sv.movedFrom[size_t(j)] = it->second;
                    // The erase invalidates the iterator, so the loop has to stop right after it.
                    removed.erase(it);
                    break;
                }
        }
    return sv;
}

// --- The merge ------------------------------------------------------------------

// One issue changed on both sides, merged member by member: a member one side
// left as it was takes the other side's value (a member removed stays
// removed), and one both changed alike is kept. Both changing one member
// differently is a conflict, except the moment of the last change, where the
// later one stands. The members come in my order, then those only theirs has.
// Whether a side's record continues the base record by more than its place:
// the same name, or the same description that is not empty. A record paired
// with another only by where it stands (one removed, another moved there) is
// no part of it to merge into.
bool sameIssue(const json::Value& base, const json::Value& side)
{
    const json::Value* nb = schema::member(base, schema::Field::Name);
    const json::Value* ns = schema::member(side, schema::Field::Name);
    if (nb && ns && *nb == *ns)
        return true;
    const json::Value* db = schema::member(base, schema::Field::Desc);
    const json::Value* ds = schema::member(side, schema::Field::Desc);
    return db && ds && *db == *ds && !db->string().isEmpty();
}

std::optional<json::Value> mergeFields(const json::Value& base, const json::Value& mine, const json::Value& theirs)
{
    if (!base.isObject() || !mine.isObject() || !theirs.isObject())
        return std::nullopt;
    const QString& modified = schema::key(schema::Field::Modified);
    json::Object out;
    const auto settle = [&](const QString& key) -> bool {
        const json::Value* b = base.find(key);
        const json::Value* m = mine.find(key);
        const json::Value* t = theirs.find(key);
        const auto same = [](const json::Value* x, const json::Value* y) { return x ? y && *x == *y : !y; };
        const json::Value* take = nullptr;
        if (same(m, t) || same(b, t))
            take = m;
        else if (same(b, m))
            take = t;
        else if (key == modified && m && t)
            take
                = schema::stamp(theirs, schema::Field::Modified) > schema::stamp(mine, schema::Field::Modified) ? t : m;
        else
            return false;
        if (take)
            out.emplace_back(key, *take);
        return true;
    };
    for (const json::Member& m : mine.object())
        if (std::none_of(out.begin(), out.end(), [&](const json::Member& o) { return o.first == m.first; })
            && !settle(m.first))
            return std::nullopt;
    for (const json::Member& t : theirs.object())
        if (!mine.find(t.first) && !settle(t.first))
            return std::nullopt;
    // A member only base has was removed on both sides: it stays gone.
    return json::Value(std::move(out));
}

class Merger {
public:
    Merger(const Document& base, const Document& mine, const Document& theirs)
        : m_base(base)
        , m_mine(mine)
        , m_theirs(theirs)
    {
    }

    MergeResult run()
    {
        const Seq base(m_base);
        // The temporary Seq lives only until view() returns; that is enough, as a SideView keeps
        // indexes and no references.
        const SideView mine = view(base, Seq(m_mine));
        const SideView theirs = view(base, Seq(m_theirs));
        m_out.issues.reserve(std::max(m_mine.size(), m_theirs.size()));
        const int n = base.size();
        // Runs to n inclusive, because gap n holds what was added after the last base record.
        for (int g = 0; g <= n; ++g) {
            // Their additions first: the file keeps its order, and mine
            // follow as if made after theirs.
            std::vector<int> theirsPlain;
            for (int j : theirs.adds[size_t(g)]) {
                const int from = theirs.movedFrom[size_t(j)];
                if (from >= 0) {
                    if (mine.fate[size_t(from)] != Fate::Moved) // where I moved it wins
                        settle(from, mine, theirs);
                    continue;
                }
                theirsPlain.push_back(j);
                m_out.issues.push_back(m_theirs[size_t(j)]);
            }
            for (int j : mine.adds[size_t(g)]) {
                if (mine.movedFrom[size_t(j)] >= 0) {
                    settle(mine.movedFrom[size_t(j)], mine, theirs);
                    continue;
                }
                // The same issue added on both sides comes once.
                auto same = std::find_if(theirsPlain.begin(), theirsPlain.end(),
                    [&](int tj) { return m_theirs[size_t(tj)] == m_mine[size_t(j)]; });
                if (same != theirsPlain.end())
                    theirsPlain.erase(same);
                else
                    m_out.issues.push_back(m_mine[size_t(j)]);
            }
            // A record moved by either side is settled from the additions, and doing it here as
            // well would double it.
            if (g < n && mine.fate[size_t(g)] != Fate::Moved && theirs.fate[size_t(g)] != Fate::Moved)
                settle(g, mine, theirs);
        }
        return std::move(m_out);
    }

private:
    // Puts base record i where it goes now, as the two sides left it.
    void settle(int i, const SideView& mine, const SideView& theirs)
    {
        const auto changed = [](Fate f) { return f == Fate::Changed; };
        const auto removed = [](Fate f) { return f == Fate::Removed; };
        const Fate fm = mine.fate[size_t(i)];
        const Fate ft = theirs.fate[size_t(i)];
        const json::Value* my = changed(fm) ? &m_mine[size_t(mine.to[size_t(i)])] : nullptr;
        const json::Value* their = changed(ft) ? &m_theirs[size_t(theirs.to[size_t(i)])] : nullptr;
        if (removed(fm) || removed(ft)) {
            if (my)
                conflict(MergeConflict::Kind::ChangedMineRemovedTheirs, my, nullptr);
            else if (their)
                conflict(MergeConflict::Kind::RemovedMineChangedTheirs, nullptr, their);
            return;
        }
        if (my && their && *my != *their) {
            // Changes to different fields of one issue both stand, where both
            // sides' records are that issue beyond doubt.
            const json::Value& was = m_base[size_t(i)];
            std::optional<json::Value> both;
            if (sameIssue(was, *my) && sameIssue(was, *their))
                both = mergeFields(was, *my, *their);
            if (both) {
                m_out.issues.push_back(std::move(*both));
                return;
            }
            conflict(MergeConflict::Kind::ChangedBoth, my, their);
            return;
        }
        m_out.issues.push_back(my ? *my : their ? *their : m_base[size_t(i)]);
    }

    void conflict(MergeConflict::Kind kind, const json::Value* my, const json::Value* their)
    {
        MergeConflict c;
        c.kind = kind;
        if (my) {
            // Read before the push, so the size is the index the record is about to get: with four
            // issues out, mine is 4 and theirs 5.
            c.mine = int(m_out.issues.size());
            m_out.issues.push_back(*my);
        }
        if (their) {
            c.theirs = int(m_out.issues.size());
            m_out.issues.push_back(*their);
        }
        m_out.conflicts.push_back(c);
    }

    const Document& m_base;
    const Document& m_mine;
    const Document& m_theirs;
    MergeResult m_out;
};

} // namespace

MergeResult mergeIssues(const Document& base, const Document& mine, const Document& theirs)
{
    return Merger(base, mine, theirs).run();
}

std::vector<std::pair<int, int>> commonIssues(const Document& a, const Document& b)
{
    const Seq sa(a);
    const Seq sb(b);
    return Differ(sa, sb).run();
}

quint64 issueHash(const json::Value& issue)
{
    return hashValue(issue);
}

} // namespace tolvane::files
