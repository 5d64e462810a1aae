// The encrypted-text reader with a fixed key, so no key derivation slows the
// search down. Three properties per input:
//  1. the input as text: only a DecryptError may come out, and when it does
//     decrypt (a seed made under the fixed key, mutated), sealing the text
//     again with the blob's nonce gives the blob back;
//  2. the input as plaintext: sealed with the fixed key, written as "ENCv1:"
//     and Base64 with blanks and line breaks scattered in, it decrypts to
//     exactly its text (or fails when it is not UTF-8), and one flipped bit
//     anywhere in the blob makes it fail;
//  3. the input as Base64: what decodes, encoded again, decodes the same,
//     and its UTF-8 bytes, as Open reads a file, decode alike (or fail alike).
#include "core/files/crypto.h"
#include "core/files/file_errors.h"
#include "core/files/utf8.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>

#include <memory>
#include <optional>

using namespace tolvane;
using fuzz::require;

namespace {

const QByteArray& fixedKey()
{
    // Bytes 0x00..0x1F; the seeds in fuzz/corpus/encrypted_text use it too.
    static const QByteArray key = [] {
        QByteArray k(crypto::KEY_SIZE, '\0');
        for (int i = 0; i < k.size(); ++i)
            k[i] = char(i);
        return k;
    }();
    return key;
}

// An independent AES-256-GCM sealing with a 16-byte IV, as the file format
// defines it: salt | nonce | tag | ciphertext.
QByteArray seal(const QByteArray& plain, const QByteArray& salt, const QByteArray& nonce)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray cipher(plain.size() + 16, '\0');
    unsigned char tag[16];
    int len = 0;
    int tail = 0;
    const auto* key = reinterpret_cast<const unsigned char*>(fixedKey().constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 16, nullptr) == 1
        && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, iv) == 1
        && (plain.isEmpty()
            || EVP_EncryptUpdate(
                   ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(plain.constData()), plain.size())
                == 1)
        && EVP_EncryptFinal_ex(ctx.get(), out + len, &tail) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
    require(ok, "the reference sealing works");
    cipher.truncate(len + tail);
    return salt + nonce + QByteArray(reinterpret_cast<const char*>(tag), 16) + cipher;
}

void textAsEncrypted(const QString& text)
{
    QString plain;
    try {
        plain = crypto::decryptB64ToTextWithKey(text, fixedKey());
    } catch (const DecryptError&) {
        return;
    }
    const QByteArray blob = crypto::_decode_base64(text.mid(crypto::ENC_PREFIX.size()));
    require(blob.size() >= crypto::HEADER_SIZE, "a decrypted blob holds salt, nonce and tag");
    require(seal(plain.toUtf8(), blob.left(16), blob.mid(16, 16)) == blob,
        "a decrypted text sealed again gives the same blob", plain);
}

void plaintextRoundTrip(FuzzedDataProvider& in)
{
    const std::string salt = in.ConsumeBytesAsString(16);
    const std::string nonce = in.ConsumeBytesAsString(16);
    const std::vector<uint8_t> noise = in.ConsumeBytes<uint8_t>(2 * in.ConsumeIntegralInRange<size_t>(0, 8));
    const size_t flipAt = in.ConsumeIntegral<size_t>();
    const uint8_t flipBit = in.ConsumeIntegral<uint8_t>() & 7;
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray plain(rest.data(), int(rest.size()));

    const QByteArray blob = seal(plain, QByteArray(salt.data(), int(salt.size())).leftJustified(16, '\0', true),
        QByteArray(nonce.data(), int(nonce.size())).leftJustified(16, '\0', true));
    QString b64 = QString::fromLatin1(blob.toBase64());
    // Characters outside the alphabet are skipped wherever they stand.
    static const QString outside = QStringLiteral(u" \r\n\t-_.!é한");
    for (size_t i = 0; i + 1 < noise.size(); i += 2)
        b64.insert(int(noise[i] % (b64.size() + 1)), outside[noise[i + 1] % outside.size()]);
    const QString encrypted = crypto::ENC_PREFIX + b64;

    const bool isText = utf8::is_valid(plain);
    try {
        const QString text = crypto::decryptB64ToTextWithKey(encrypted, fixedKey());
        require(isText, "a plaintext that is not UTF-8 is refused");
        require(text == utf8::decodeStrict(plain), "the sealed text decrypts to itself", text);
    } catch (const DecryptError& e) {
        require(!isText, "a sealed UTF-8 text decrypts", e.message());
    }

    QByteArray altered = blob;
    const int at = int(flipAt % size_t(altered.size()));
    altered[at] = char(altered.at(at) ^ (1 << flipBit));
    try {
        crypto::decryptB64ToTextWithKey(crypto::ENC_PREFIX + QString::fromLatin1(altered.toBase64()), fixedKey());
        // A flipped salt bit is not covered by the tag: the salt only feeds
        // the key derivation, which the fixed key skips.
        require(at < crypto::SALT_SIZE, "an altered blob is refused");
    } catch (const DecryptError&) {
    }
}

// The bytes' reading, or nothing when it refuses them.
std::optional<QByteArray> bytesDecoded(const QByteArray& utf8)
{
    try {
        return crypto::_decode_base64(utf8.constData(), utf8.size());
    } catch (const DecryptError&) {
        return std::nullopt;
    }
}

void base64RoundTrip(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::optional<QByteArray> fromBytes = bytesDecoded(utf8);
    const QByteArray file = crypto::ENC_PREFIX.latin1() + utf8;
    std::optional<QByteArray> sealed;
    try {
        sealed = crypto::sealedBlob(file);
    } catch (const DecryptError&) {
    }
    require(sealed == fromBytes, "an encrypted file's bytes decode as their Base64 does", text);
    // A blob that can be opened holds whole groups past its salt.
    if (fromBytes && fromBytes->size() >= crypto::HEADER_SIZE)
        require(crypto::sealedSalt(file) == fromBytes->left(crypto::SALT_SIZE),
            "the salt read from the start is the blob's", text);
    QByteArray decoded;
    try {
        decoded = crypto::_decode_base64(text);
    } catch (const DecryptError&) {
        require(!fromBytes, "the bytes of a refused text are refused", text);
        return;
    }
    require(fromBytes == decoded, "a text and its UTF-8 bytes decode alike", text);
    require(crypto::_decode_base64(QString::fromLatin1(decoded.toBase64())) == decoded,
        "decoded Base64 encodes and decodes to the same bytes", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::textOf(data, size);
    textAsEncrypted(text);
    base64RoundTrip(text);
    FuzzedDataProvider in(data, size);
    plaintextRoundTrip(in);
    return 0;
}
