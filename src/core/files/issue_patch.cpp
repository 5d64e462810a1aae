/*
 * Works out the difference between two versions of the issues as hunks, and uses it to get from
 * either version to the other or to write one down in terms of the other. diffSharing makes the
 * hunks from the record pairs that commonIssues finds. patchForward and patchBackward walk those
 * hunks in order and copy what lies between them from the version they are given. describeVersion
 * puts such a difference into JSON, and rebuildVersion reads it back against the same issues in
 * the same order. IssuePatch::bytes and ownRecords tell records apart by the address of their
 * payload, not by content.
 */
#include "core/files/issue_patch.h"

#include "core/files/merge.h"
#include "core/files/project_file.h"

namespace tolvane::files {

// A record changed in place counts twice, once as removed and once as inserted.
int IssuePatch::edits() const
{
    int n = 0;
    for (const Hunk& h : hunks)
        n += int(h.removed.size() + h.inserted.size());
    return n;
}

qint64 IssuePatch::bytes(std::unordered_set<const void*>* seen) const
{
    std::unordered_set<const void*> own;
    if (!seen)
        seen = &own;
    qint64 n = 0;
    const auto count = [&](const Document& records) {
        for (const json::Value& v : records) {
            // A value without a payload has no address to recognise it by, so it is counted each
            // time it occurs.
            const void* p = v.sharedPayload();
            if (!p || seen->insert(p).second)
                n += recordBytes(v);
        }
    };
    for (const Hunk& h : hunks) {
        n += qint64(sizeof(Hunk));
        count(h.removed);
        count(h.inserted);
    }
    return n;
}

qint64 recordBytes(const json::Value& v)
{
    // The value itself, plus what its text and its members hold on the heap.
    constexpr qint64 kValue = qint64(sizeof(json::Value));
    constexpr qint64 kText = 24; // a QString's header
    using T = json::Value::Type;
    switch (v.type()) {
    case T::Null:
    case T::Bool:
        return kValue;
    case T::Number:
        // Two bytes per UTF-16 unit: a number written 12.5 adds 8 to the fixed part.
        return kValue + kText + 2 * v.numberText().size();
    case T::String:
        return kValue + kText + 2 * v.string().size();
    case T::Array: {
        qint64 n = kValue + 32;
        for (const json::Value& e : v.array())
            n += recordBytes(e);
        return n;
    }
    case T::Object: {
        qint64 n = kValue + 32;
        for (const json::Member& m : v.object())
            n += kText + 2 * m.first.size() + recordBytes(m.second);
        return n;
    }
    }
    return kValue;
}

// a and b are the first records of each version not yet dealt with. From A B C to A X C the pairs
// are (0,0) and (2,2), which leaves one hunk: at 1, B removed, X inserted.
IssuePatch diffSharing(const Document& from, Document* to)
{
    IssuePatch patch;
    const std::vector<std::pair<int, int>> common = commonIssues(from, *to);
    int a = 0;
    int b = 0;
    const auto gap = [&](int ea, int eb) {
        // Nothing lies between two neighbouring matches; without this return, equal versions would
        // give empty hunks and empty() would be false.
        if (ea == a && eb == b)
            return;
        IssuePatch::Hunk h;
        h.at = a;
        h.removed.assign(from.begin() + a, from.begin() + ea);
        h.inserted.assign(to->begin() + b, to->begin() + eb);
        patch.hunks.push_back(std::move(h));
    };
    for (const auto& [i, j] : common) {
        gap(i, j);
        (*to)[size_t(j)] = from[size_t(i)];
        a = i + 1;
        b = j + 1;
    }
    gap(int(from.size()), int(to->size()));
    return patch;
}

namespace {

QString ownText(const QString& s)
{
    // Building from pointer and length allocates new text; a plain QString copy would go on
    // sharing the parse's block.
    return QString(s.constData(), s.size());
}

json::Value ownCopy(const json::Value& v)
{
    using T = json::Value::Type;
    switch (v.type()) {
    case T::Null:
        return json::Value();
    case T::Bool:
        return json::Value(v.boolValue());
    case T::Number:
        return json::Value::number(ownText(v.numberText()));
    case T::String:
        return json::Value(ownText(v.string()));
    case T::Array: {
        json::Array a;
        a.reserve(v.array().size());
        for (const json::Value& e : v.array())
            a.push_back(ownCopy(e));
        return json::Value(std::move(a));
    }
    case T::Object: {
        json::Object o;
        o.reserve(v.object().size());
        for (const json::Member& m : v.object())
            o.emplace_back(ownText(m.first), ownCopy(m.second));
        return json::Value(std::move(o));
    }
    }
    return json::Value();
}

} // namespace

// Needs diffSharing to have run first: an equal record still in a block of its own is not
// recognised here and gets copied.
void ownRecords(Document* fresh, const Document& keep, const Document& keepToo)
{
    std::unordered_set<const void*> kept;
    kept.reserve(keep.size() + keepToo.size());
    for (const Document* d : { &keep, &keepToo })
        for (const json::Value& v : *d)
            kept.insert(v.sharedPayload());
    for (json::Value& v : *fresh)
        if (!kept.count(v.sharedPayload()))
            v = ownCopy(v);
}

// Hunk positions are used unchecked, so from must be the version the patch was made from.
Document patchForward(const Document& from, const IssuePatch& patch)
{
    Document out;
    out.reserve(from.size());
    size_t a = 0;
    for (const IssuePatch::Hunk& h : patch.hunks) {
        out.insert(out.end(), from.begin() + qsizetype(a), from.begin() + h.at);
        out.insert(out.end(), h.inserted.begin(), h.inserted.end());
        a = size_t(h.at) + h.removed.size();
    }
    out.insert(out.end(), from.begin() + qsizetype(a), from.end());
    return out;
}

Document patchBackward(const Document& to, const IssuePatch& patch)
{
    Document out;
    out.reserve(to.size());
    size_t b = 0;
    qsizetype shift = 0; // new position minus old position before the hunk
    for (const IssuePatch::Hunk& h : patch.hunks) {
        // h.at counts in the old version. If an earlier hunk took out 1 record and put in 3, shift
        // is 2, and a hunk at 5 starts at 7 in to.
        const size_t at = size_t(h.at + shift);
        out.insert(out.end(), to.begin() + qsizetype(b), to.begin() + qsizetype(at));
        out.insert(out.end(), h.removed.begin(), h.removed.end());
        b = at + h.inserted.size();
        shift += qsizetype(h.inserted.size()) - qsizetype(h.removed.size());
    }
    out.insert(out.end(), to.begin() + qsizetype(b), to.end());
    return out;
}

json::Value describeVersion(const Document& issues, const Document& base)
{
    json::Array out;
    // A copy, because diffSharing replaces records in the document it is given.
    Document shared = base;
    const IssuePatch patch = diffSharing(issues, &shared);
    // The patch turns issues into base: what lies between its stretches is common.
    int a = 0;
    const auto keep = [&out](int first, int end) {
        // Issues A B C D with base A X C D give [0,1], X, [2,2]. Empty stretches are left out, as
        // rebuildVersion refuses a count of 0.
        if (end > first)
            out.push_back(json::Array { json::Value::number(first), json::Value::number(end - first) });
    };
    for (const IssuePatch::Hunk& h : patch.hunks) {
        keep(a, h.at);
        for (const json::Value& v : h.inserted)
            out.push_back(v);
        a = h.at + int(h.removed.size());
    }
    keep(a, int(issues.size()));
    return json::Value(std::move(out));
}

std::optional<Document> rebuildVersion(const json::Value& description, const Document& issues)
{
    if (!description.isArray())
        return std::nullopt;
    Document out;
    json::Array own;
    for (const json::Value& part : description.array()) {
        if (part.isObject()) {
            out.push_back(part);
            own.push_back(part);
            continue;
        }
        const json::Array& range = part.array();
        if (!part.isArray() || range.size() != 2 || !range[0].isNumber() || !range[1].isNumber())
            return std::nullopt;
        bool ok1 = false;
        bool ok2 = false;
        const qlonglong first = range[0].numberText().toLongLong(&ok1);
        const qlonglong count = range[1].numberText().toLongLong(&ok2);
        // Subtracting avoids the overflow that first + count could have, and first is checked
        // before it. With 10 issues and first 8, count may be 2 at most.
        if (!ok1 || !ok2 || first < 0 || count <= 0 || first > qlonglong(issues.size())
            || count > qlonglong(issues.size()) - first)
            return std::nullopt;
        out.insert(out.end(), issues.begin() + qsizetype(first), issues.begin() + qsizetype(first + count));
    }
    // Records of its own are held to the rules of a file's.
    try {
        // Only records spelled out in the description are checked; those taken from issues are
        // not. A throw here becomes an empty result, as for a bad range.
        checkStructure(json::Value(std::move(own)));
    } catch (...) {
        return std::nullopt;
    }
    return out;
}

} // namespace tolvane::files
