#pragma once
// Whole-document encryption: "ENCv1:" and the Base64 of salt | nonce | tag |
// ciphertext, with a PBKDF2-HMAC-SHA256 key and AES-256-GCM (16-byte nonce as
// IV, 16-byte tag, no associated data). Every failure to decrypt is a
// DecryptError, whatever its cause; library failures on encrypting are
// CryptoError.
//
// Secrets: the password's bytes, keys and intermediate plaintext buffers made
// here are wiped before returning. What a function returns belongs to the
// caller, who wipes it with wipe() when the command ends.
#include "core/document/document.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tolvane::crypto {

constexpr QLatin1String ENC_PREFIX("ENCv1:", 6);
constexpr int PBKDF2_ITERATIONS = 200000;
constexpr int SALT_SIZE = 16;
constexpr int NONCE_SIZE = 16;
constexpr int TAG_SIZE = 16;
constexpr int KEY_SIZE = 32;
constexpr int HEADER_SIZE = SALT_SIZE + NONCE_SIZE + TAG_SIZE;

// PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes: the 32-byte key.
QByteArray _derive_key(const QString& password, const QByteArray& salt, int iterations = PBKDF2_ITERATIONS);

// Sealed blob with a new random salt and nonce.
QByteArray encrypt_bytes(const QByteArray& plaintext, const QString& password);
// Plaintext of a sealed blob; DecryptError when shorter than 48 bytes or the
// tag does not verify.
QByteArray decrypt_bytes(const QByteArray& blob, const QString& password);

// "ENCv1:" + Base64 of the sealed blob of the text's UTF-8 bytes.
QString encrypt_text_to_b64(const QString& text, const QString& password);
// The text of an encrypted text; DecryptError for a missing prefix, bad
// Base64, a short or altered blob, a wrong password or non-UTF-8 plaintext.
QString decrypt_b64_to_text(const QString& encrypted, const QString& password);
// The same text as its UTF-8 bytes, checked as above, from the bytes of an
// encrypted file: a whole document is not turned into a string and back.
QByteArray decryptB64ToUtf8(const QByteArray& encrypted, const QString& password);
// The sealed blob of an encrypted file's bytes; DecryptError for a missing
// prefix or bad Base64.
QByteArray sealedBlob(const QByteArray& encrypted);
// Its salt alone, read from the first Base64 groups; DecryptError as above
// or when the text is too short for one.
QByteArray sealedSalt(const QByteArray& encrypted);

// True when a text an older file may hold encrypted (the fields marked sealable)
// begins with "ENCv1:".
bool project_any_encrypted(const Document& issues);

// Whether a JSON text, seen piece by piece as it is read, may hold a string
// that begins with "ENCv1:": only when those characters stand in it as they
// are, or when a \u00XX escape may spell one of them. Without either, no
// text of the document is encrypted and project_any_encrypted need not run.
class EncryptedTextScan {
public:
    void add(const char* data, qint64 size);
    bool mayHold() const { return m_found; }

private:
    QByteArray m_tail; // the last bytes of the pieces so far, for a match across two
    bool m_found = false;
};

// Fixed salt and nonce, for test vectors; never for real saves.
QByteArray encryptBytesWith(
    const QByteArray& plaintext, const QString& password, const QByteArray& salt, const QByteArray& nonce);
QString encryptTextWith(const QString& text, const QString& password, const QByteArray& salt, const QByteArray& nonce);

// The steps of decryption after the key derivation, so that a fuzzer can run
// them with a fixed key at full speed.
// Base64 reading: characters outside the alphabet are skipped; "=" may only
// end the last group ("xx==" or "xxx="); the rest must form whole groups.
QByteArray _decode_base64(QStringView b64);
// The same reading of bytes (bytes outside ASCII are outside the alphabet).
QByteArray _decode_base64(const char* data, qsizetype size);
QByteArray decryptBlobWithKey(const QByteArray& blob, const QByteArray& key);
QString decryptB64ToTextWithKey(const QString& encrypted, const QByteArray& key);

// Bytes kept in memory that is locked against paging out and left out of
// core dumps where the system allows it, and wiped when freed.
class LockedSecret {
public:
    explicit LockedSecret(const QByteArray& bytes);
    ~LockedSecret();
    LockedSecret(const LockedSecret&) = delete;
    LockedSecret& operator=(const LockedSecret&) = delete;
    const char* data() const { return m_data; }
    qsizetype size() const { return m_size; }
    bool locked() const { return m_locked; } // mlock succeeded

private:
    char* m_data = nullptr;
    qsizetype m_size = 0;
    size_t m_mapped = 0;
    bool m_locked = false;
};

// A key derived once from a password, for texts encrypted again and again
// (the recovery copies of an encrypted document): one salt, a new nonce for
// every text, each result an ordinary encrypted text that opens with
// decrypt_b64_to_text and the same password. The password's UTF-8 bytes are
// kept in a LockedSecret for as long as the key lives (the document's
// session), so that another writer's version, sealed under the same
// password with a salt of its own, opens without asking (rekeyed); they and
// the key are wiped with the last key that shares them. Safe to share
// between threads (the recovery writer encrypts while the window may
// decrypt a reloaded file).
class SessionKey {
public:
    explicit SessionKey(const QString& password);
    // The key of an encrypted text that this password opened: its salt, so
    // that the same text, or one sealed again under this key, opens without
    // asking.
    SessionKey(const QString& password, const QString& openedText);
    ~SessionKey();
    SessionKey(const SessionKey&) = delete;
    SessionKey& operator=(const SessionKey&) = delete;

    // Derives the key now, if not done yet (PBKDF2: a noticeable moment).
    void derive();
    // "ENCv1:" + Base64 of the sealed plaintext, as ASCII bytes.
    QByteArray encrypt(const QByteArray& plaintext);
    // The same text for a plaintext that payload hands to its sink in
    // pieces, handed to out in pieces: the plaintext never stands whole in
    // memory, and the sealed text is never built whole. False once payload
    // or out refused; throws CryptoError when the cipher fails.
    // With placeHead, for an output that can go back to where the text
    // began (a file): out first gets a place of the header's size, then the
    // ciphertext as it is sealed, so it is never held whole either; once the
    // tag is known, placeHead is handed the header's text for that place.
    using Sink = std::function<bool(const char*, qsizetype)>;
    bool encryptTo(const std::function<bool(const Sink&)>& payload, const Sink& out, const Sink& placeHead = {});
    // The text of an encrypted text sealed under this key (the same salt);
    // nothing for any other, without deriving anything new.
    std::optional<QString> decrypt(const QString& encrypted);
    // The same text as its UTF-8 bytes.
    std::optional<QByteArray> decryptUtf8(const QString& encrypted);
    // The plaintext of a sealed blob under this key, not yet checked as
    // UTF-8 (a reader that checks it as it reads need not check it twice);
    // nothing for a blob of another salt or one that does not verify.
    std::optional<QByteArray> decryptBlob(const QByteArray& blob);
    // The key of a password for a salt (see sealedSalt), not derived yet.
    static std::shared_ptr<SessionKey> withSalt(const QString& password, const QByteArray& salt);
    // rekeyed() for a sealed blob (derives).
    std::shared_ptr<SessionKey> rekeyedFor(const QByteArray& blob) const;
    // A key of the same password for the salt of another encrypted text
    // (derives: a noticeable moment); null when the text has no salt.
    std::shared_ptr<SessionKey> rekeyed(const QString& encrypted) const;
    // The salt this key seals under (empty until derived or given).
    QByteArray salt() const;

private:
    SessionKey(std::shared_ptr<const LockedSecret> password, QByteArray salt);
    void deriveLocked();

    mutable std::mutex m_mutex;
    std::shared_ptr<const LockedSecret> m_password;
    QByteArray m_salt;
    std::unique_ptr<LockedSecret> m_keyStore;
    QByteArray m_key; // a view of m_keyStore
};

// Overwrites a secret in place and empties it.
// The SHA-256 digest of bytes (32 bytes), through OpenSSL: several times
// QCryptographicHash's speed where the processor has SHA instructions.
QByteArray sha256(const QByteArray& bytes);

void wipe(QByteArray& secret);
void wipe(QString& secret);

} // namespace tolvane::crypto
