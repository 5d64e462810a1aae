#pragma once
// Open and Save as one pipeline each, run alike by the program, the tests and
// the fuzzers: bytes in, document out (asking for a password when the text is
// encrypted), and document out to the bytes Save writes.
#include "core/document/document.h"
#include "core/files/crypto.h"
#include "core/files/file_identity.h"
#include "core/files/regular_file.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane::files {

// A regular file's whole content (see readRegularFile). Throws
// FileNotFoundError, IsFolderError, NotRegularFileError, FileAccessError or
// TracedError.
QByteArray read_file(const QString& path);

// How the pipeline asks for the password of an encrypted text.
struct PasswordPrompt {
    // The password as typed, or nothing when the user cancelled.
    std::function<std::optional<QString>()> ask;
    // Told after each wrong password, before the next question.
    std::function<void()> wrong;
    int tries = 3;
    // Tried before asking: the key of the document's own password (a reload
    // of a file sealed under it asks nothing).
    std::shared_ptr<crypto::SessionKey> known;
};

// The member of a recovery copy's text that describes its base.
inline constexpr char kRecordedBase[] = "base";
// A recovery copy's member with what the entry form held (see RecoverySession).
inline constexpr char kRecordedDraft[] = "draft";

struct LoadedProject {
    Document issues;
    bool encrypted = false;
    // The file's top level held members besides "issues", which Save drops.
    bool dropsMembers = false;
    // What encrypts later copies under the password that opened the text.
    std::shared_ptr<crypto::SessionKey> key;
    // Known to hold no text beginning with "ENCv1:" (Open saw it in the
    // bytes), so the document need not look through every issue for one.
    bool plainTexts = false;
    // A recovery copy's description of its base (see describeVersion), when
    // the text held one; null otherwise.
    json::Value recordedBase;
    // A recovery copy's draft of the entry form, when the text held one; null otherwise.
    json::Value recordedDraft;

    // Save encrypts it: it was encrypted, or a text in it is.
    bool encryptsOnSave() const;
};

// Project file bytes -> document: strict UTF-8, decryption of an encrypted
// text, standard JSON, the structure check. Nothing when the user gave up at
// the password; throws EncodingError, JsonSyntaxError, NestingTooDeepError or
// StructureError for a damaged file.
std::optional<LoadedProject> loadProject(const QByteArray& bytes, const PasswordPrompt& password);

// Open's read: the file at path, read in pieces and parsed as they come so
// that its bytes are never held whole beside the document (an encrypted
// text, and a damaged one for its precise error, are read whole), with the
// identity of what was read. Throws what read_file and loadProject throw.
// step is told after each piece (it may throw to stop, see ReadStep).
std::optional<LoadedProject> loadProjectFile(
    const QString& path, FileIdentity* identity, const PasswordPrompt& password, const ReadStep& step = {});

// The bytes Save writes: the plain form with the platform's line endings, or,
// with a password, the encrypted text on one line. Throws CryptoError.
QByteArray encodeProject(const Document& issues, const std::optional<QString>& password = std::nullopt);
// Save: the bytes encodeProject gives, written through writeFileAtomically;
// the plain form goes to the file as it is made, never held whole. Throws
// WriteError or CryptoError.
void saveProject(const QString& path, const Document& issues, const std::optional<QString>& password = std::nullopt);
// The same, sealed under a derived key when one is given (its salt, a new
// nonce), recording the identity of what it wrote.
FileIdentity saveProjectRecorded(const QString& path, const Document& issues, crypto::SessionKey* key);
// The same, replacing only what expected says is at path: FileChangedError
// (nothing written) when the file there changed after the caller looked.
FileIdentity saveProjectRecorded(
    const QString& path, const Document& issues, crypto::SessionKey* key, const Expected& expected);
// Encrypted under a key already derived (its salt, a new nonce), so that a
// later reload of the file opens with the same key without asking.
QByteArray encodeProject(const Document& issues, crypto::SessionKey& key);

} // namespace tolvane::files
