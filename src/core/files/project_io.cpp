#include "core/files/project_io.h"

#include "core/files/file_errors.h"
#include "core/files/json_fast_reader.h"
#include "core/files/json_reader.h"
#include "core/files/project_file.h"
#include "core/files/regular_file.h"
#include "core/files/utf8.h"
#include "core/shell/platform.h"

#include <QFile>

#include <cstring>
#include <future>

namespace tolvane::files {

namespace {

// Save writes the single member "issues"; anything else at the top level of
// the opened file would be lost by a Save over it.
bool hasMembersSaveDrops(const json::Value& root)
{
    // A top-level array has no room for other members. Any other shape is refused afterwards by
    // check_structure.
    if (!root.isObject())
        return false;
    const bool hasIssues = root.find(QStringLiteral("issues")) != nullptr;
    // An object holding "issues" and one more member gives 2 > 1, true; one holding a single other
    // member gives 1 > 0, also true; an empty object gives 0 > 0, false.
    return root.object().size() > (hasIssues ? 1u : 0u);
}

LoadedProject fromRoot(json::Value&& root)
{
    LoadedProject loaded;
    loaded.dropsMembers = hasMembersSaveDrops(root);
    if (root.isObject()) {
        if (json::Value* base = root.find(QString::fromLatin1(kRecordedBase)))
            loaded.recordedBase = std::move(*base);
        if (json::Value* draft = root.find(QString::fromLatin1(kRecordedDraft)))
            loaded.recordedDraft = std::move(*draft);
    }
    loaded.issues = checkStructure(std::move(root));
    return loaded;
}

// The decrypted JSON text, wiped whatever the parse does. The reader checks
// every string as strict UTF-8 and takes nothing else outside ASCII, so a
// text it takes is UTF-8; one it refuses is looked at once more. Nothing
// when the plaintext is not UTF-8: that key does not open the file.
std::optional<LoadedProject> fromDecrypted(QByteArray& plain, std::shared_ptr<crypto::SessionKey> key)
{
    json::Value root;
    try {
        if (!json::parseJsonFast(plain.constData(), plain.size(), &root)) {
            if (!utf8::is_valid(plain)) {
                crypto::wipe(plain);
                return std::nullopt;
            }
            root = json::parseJsonExact(plain); // throws the precise error
        }
    } catch (...) {
        crypto::wipe(plain);
        throw;
    }
    crypto::wipe(plain);
    LoadedProject loaded = fromRoot(std::move(root));
    loaded.encrypted = true;
    loaded.key = std::move(key);
    return loaded;
}

bool isAscii(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        high |= w;
    }
    for (; i < n; ++i)
        high |= quint8(p[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

// An encrypted file's bytes: read as Base64 on a thread of its own while
// the password is asked for and its key derived, then unsealed.
std::optional<LoadedProject> loadEncrypted(const QByteArray& bytes, const PasswordPrompt& password)
{
    // The file is text first: bytes that are not UTF-8 are a damaged file.
    if (!isAscii(bytes)) {
        const utf8::Check check = utf8::validate(bytes);
        if (!check.valid)
            throw EncodingError(check.reason, check.offset);
    }
    std::optional<QByteArray> salt;
    try {
        salt = crypto::sealedSalt(bytes);
    } catch (const DecryptError&) {
        // Too short for a salt: no password opens it.
    }
    std::future<QByteArray> decoding = std::async(std::launch::async, [&bytes] { return crypto::sealedBlob(bytes); });
    std::optional<QByteArray> blob; // nothing when the Base64 is damaged
    bool decoded = false;
    const auto sealed = [&]() -> const std::optional<QByteArray>& {
        if (!decoded) {
            decoded = true;
            try {
                blob = decoding.get();
            } catch (const DecryptError&) {
            }
        }
        return blob;
    };
    if (password.known && sealed()) {
        if (std::optional<QByteArray> plain = password.known->decryptBlob(*blob))
            if (std::optional<LoadedProject> loaded = fromDecrypted(*plain, password.known))
                return loaded;
        // Another writer's Save under the same password draws a salt of its
        // own: the kept password opens it without asking.
        if (std::shared_ptr<crypto::SessionKey> again = password.known->rekeyedFor(*blob))
            if (std::optional<QByteArray> plain = again->decryptBlob(*blob))
                if (std::optional<LoadedProject> loaded = fromDecrypted(*plain, std::move(again)))
                    return loaded;
    }
    for (int attempt = 0; attempt < password.tries; ++attempt) {
        std::optional<QString> typed = password.ask ? password.ask() : std::nullopt;
        if (!typed)
            return std::nullopt;
        QString pw = typed->trimmed();
        crypto::wipe(*typed);
        std::shared_ptr<crypto::SessionKey> key;
        // Wrong password and damaged text look alike on purpose.
        if (salt && (!decoded || blob)) {
            key = crypto::SessionKey::withSalt(pw, *salt);
            try {
                key->derive(); // while the Base64 is read
            } catch (...) {
                key.reset();
            }
        }
        crypto::wipe(pw);
        if (key && sealed())
            if (std::optional<QByteArray> plain = key->decryptBlob(*blob))
                if (std::optional<LoadedProject> loaded = fromDecrypted(*plain, std::move(key)))
                    return loaded;
        if (password.wrong)
            password.wrong();
    }
    return std::nullopt;
}

} // namespace

QByteArray read_file(const QString& path)
{
    return readRegularFile(path);
}

std::optional<LoadedProject> loadProject(const QByteArray& bytes, const PasswordPrompt& password)
{
    if (!bytes.startsWith(crypto::ENC_PREFIX.latin1()))
        return fromRoot(json::parseJson(bytes));

    return loadEncrypted(bytes, password);
}

std::optional<LoadedProject> loadProjectFile(
    const QString& path, FileIdentity* identity, const PasswordPrompt& password, const ReadStep& step)
{
    const FileStamp stamp = stampOf(path); // before the bytes, see FileIdentity::of
    const std::unique_ptr<QFile> file = openRegularFile(path);
    const qint64 size = file->size();
    checkFitsInMemory(size, path); // at once, rather than after reading what cannot be held
    qint64 done = 0;
    ContentHasher hasher;
    crypto::EncryptedTextScan encryptedTexts;
    const auto readPiece = [&](char* into, qint64 max) {
        const qint64 n = read_piece(*file, path, into, max);
        hasher.add(into, n);
        encryptedTexts.add(into, n);
        done += n;
        if (step && n > 0)
            step(done, qMax(size, done));
        return n;
    };
    if (step)
        step(0, size);
    // The first bytes tell an encrypted text, which is read whole.
    const QByteArray prefix = crypto::ENC_PREFIX.latin1();
    QByteArray head(prefix.size(), Qt::Uninitialized);
    qint64 got = 0;
    while (got < head.size())
        if (const qint64 n = readPiece(head.data() + got, head.size() - got))
            got += n;
        else
            break;
    head.truncate(int(got));
    if (head == prefix) {
        // Read straight into one buffer of the file's size: a buffer grown
        // piece by piece copies itself and fills fresh pages again and again.
        QByteArray bytes(qMax<qint64>(size, got), Qt::Uninitialized);
        std::memcpy(bytes.data(), head.constData(), size_t(got));
        qint64 filled = got;
        for (;;) {
            if (filled == bytes.size()) {
                // Past the size taken at the start: the file grew meanwhile.
                char more[4096];
                const qint64 n = readPiece(more, sizeof more);
                if (n == 0)
                    break;
                bytes.append(more, int(n));
                filled += n;
                continue;
            }
            const qint64 n = readPiece(bytes.data() + filled, qMin<qint64>(bytes.size() - filled, 1 << 20));
            if (n == 0)
                break;
            filled += n;
        }
        bytes.truncate(int(filled));
        *identity = FileIdentity::ofHash(stamp, hasher.digest());
        return loadProject(bytes, password);
    }
    qint64 headLeft = head.size();
    const json::ReadMore read = [&](char* into, qsizetype max) -> qsizetype {
        if (headLeft > 0) {
            const qint64 n = qMin<qint64>(headLeft, max);
            std::memcpy(into, head.constData() + head.size() - headLeft, size_t(n));
            headLeft -= n;
            return qsizetype(n);
        }
        return qsizetype(readPiece(into, max));
    };
    json::Value root;
    if (!json::parseJsonFastStreamed(read, &root)) {
        // Not a JSON text: read whole again, for the exact reader's error
        // (or the file changed meanwhile, and this is what it is now); the
        // step still tells the progress and may stop the read.
        root = json::Value();
        const FileStamp again = stampOf(path);
        const QByteArray bytes = readRegularFile(path, step);
        *identity = FileIdentity::of(again, bytes);
        return loadProject(bytes, password);
    }
    *identity = FileIdentity::ofHash(stamp, hasher.digest());
    LoadedProject loaded = fromRoot(std::move(root));
    loaded.plainTexts = !encryptedTexts.mayHold();
    return loaded;
}

bool LoadedProject::encryptsOnSave() const
{
    return encrypted || (!plainTexts && crypto::project_any_encrypted(issues));
}

QByteArray encodeProject(const Document& issues, const std::optional<QString>& password)
{
    if (!password)
        return writeProjectJson(issues, platform::textLineEnding() == platform::LineEnding::CRLF);
    QByteArray json = writeProjectJson(issues);
    QString plain = QString::fromUtf8(json);
    crypto::wipe(json);
    QString sealed;
    try {
        sealed = crypto::encrypt_text_to_b64(plain, *password);
    } catch (...) {
        crypto::wipe(plain);
        throw;
    }
    crypto::wipe(plain);
    return sealed.toLatin1();
}

void saveProject(const QString& path, const Document& issues, const std::optional<QString>& password)
{
    if (password) {
        writeFileAtomically(path, encodeProject(issues, password));
        return;
    }
    const bool crlf = platform::textLineEnding() == platform::LineEnding::CRLF;
    writeFileAtomically(path, [&issues, crlf](QIODevice* device) { writeProjectJson(device, issues, crlf); });
}

FileIdentity saveProjectRecorded(const QString& path, const Document& issues, crypto::SessionKey* key)
{
    return saveProjectRecorded(path, issues, key, Expected());
}

FileIdentity saveProjectRecorded(
    const QString& path, const Document& issues, crypto::SessionKey* key, const Expected& expected)
{
    if (key) {
        // Sealed as it is made, so neither the text nor the sealed file stands whole in memory.
        return writeFileRecorded(
            path,
            [&issues, key](QIODevice* device) {
                // The sealing stops at a piece the device refused and wipes
                // what it holds; why it was refused is thrown after.
                std::exception_ptr refused;
                const bool sealed = key->encryptTo(
                    [&issues](const crypto::SessionKey::Sink& sink) { return writeProjectJson(sink, issues); },
                    [device, &refused](const char* data, qsizetype size) {
                        try {
                            writeToDevice(device, QByteArray::fromRawData(data, int(size)));
                            return true;
                        } catch (const WriteError&) {
                            refused = std::current_exception();
                            return false;
                        }
                    });
                if (refused)
                    std::rethrow_exception(refused);
                if (!sealed)
                    throw WriteError(QStringLiteral("the sealed text could not be written"));
            },
            expected);
    }
    const bool crlf = platform::textLineEnding() == platform::LineEnding::CRLF;
    return writeFileRecorded(
        path, [&issues, crlf](QIODevice* device) { writeProjectJson(device, issues, crlf); }, expected);
}

QByteArray encodeProject(const Document& issues, crypto::SessionKey& key)
{
    QByteArray sealed;
    key.encryptTo([&issues](const crypto::SessionKey::Sink& sink) { return writeProjectJson(sink, issues); },
        [&sealed](const char* data, qsizetype size) {
            sealed.append(data, int(size));
            return true;
        },
        [&sealed](const char* data, qsizetype size) {
            std::memcpy(sealed.data(), data, size_t(size));
            return true;
        });
    return sealed;
}

} // namespace tolvane::files
