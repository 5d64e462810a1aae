#pragma once
// What turns one version of the issues into another, as stretches of records
// taken out and put in their place: the difference a reload or a merge made,
// kept instead of both versions whole. An undo step holds only the records
// that differ; the rest stay in the document alone.
//
// A fresh parse of a file holds its own copy of every record, also of those
// equal to the ones in memory. diffSharing puts the records in memory in
// their place, so that the parse's copies are freed and both versions share
// every record they have in common.
#include "core/document/document.h"

#include <QtGlobal>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tolvane::files {

struct IssuePatch {
    struct Hunk {
        int at = 0; // position in the old version
        Document removed; // the old version's records from at
        Document inserted; // the new version's records in their place
    };
    std::vector<Hunk> hunks; // in increasing positions

    bool empty() const { return hunks.empty(); }
    // Records taken out plus records put in.
    int edits() const;
    // About what the patch's records take in memory, each shared record
    // once; seen gathers the records counted (across patches).
    qint64 bytes(std::unordered_set<const void*>* seen = nullptr) const;
};

// The patch from `from` to `*to`; the records of *to that match one of from
// (a longest common subsequence of whole records) become from's.
IssuePatch diffSharing(const Document& from, Document* to);

// The records of *fresh that share nothing with keep (a parse's own, after
// diffSharing) become copies made on this thread, so that every block the
// parse's threads allocated can go back to the system once the parse is gone.
void ownRecords(Document* fresh, const Document& keep, const Document& keepToo);

// The new version from the old one, and the old one from the new.
Document patchForward(const Document& from, const IssuePatch& patch);
Document patchBackward(const Document& to, const IssuePatch& patch);

// About what a record takes in memory.
qint64 recordBytes(const json::Value& record);

// Another version (base) told by the records of issues: stretches of issues
// as [first, count], and records of its own as objects. Small when the two
// differ little, as what was last loaded and the edits made since.
json::Value describeVersion(const Document& issues, const Document& base);
// The version described, or nothing when the description does not fit the
// issues (out of range, not records).
std::optional<Document> rebuildVersion(const json::Value& description, const Document& issues);

} // namespace tolvane::files
