#include "core/files/crypto.h"

#include "core/document/issue_schema.h"
#include "core/files/file_errors.h"
#include "core/files/utf8.h"
#include "core/shell/parallel.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tolvane::crypto {

namespace {

// Wipes a buffer of this function's own when the scope ends, however it ends.
class Wiper {
public:
    explicit Wiper(QByteArray& b)
        : m_b(b)
    {
    }
    ~Wiper() { wipe(m_b); }
    Wiper(const Wiper&) = delete;
    Wiper& operator=(const Wiper&) = delete;

private:
    QByteArray& m_b;
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newCtx()
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw CryptoError(QStringLiteral("Cannot create a cipher context"));
    return ctx;
}

const auto* uc(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}
auto* uc(QByteArray& b)
{
    return reinterpret_cast<unsigned char*>(b.data());
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    if (RAND_bytes(uc(out), n) != 1)
        throw CryptoError(QStringLiteral("The random source failed"));
    return out;
}

// GCM with a 16-byte IV: OpenSSL then derives the first counter block through
// GHASH, as SP 800-38D prescribes for IVs that are not 96 bits long.
bool initGcm(EVP_CIPHER_CTX* ctx, bool encrypt, const QByteArray& key, const QByteArray& nonce)
{
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    return init(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, NONCE_SIZE, nullptr) == 1
        && init(ctx, nullptr, nullptr, uc(key), uc(nonce)) == 1;
}

QByteArray sealWithKey(
    const QByteArray& plaintext, const QByteArray& key, const QByteArray& salt, const QByteArray& nonce)
{
    if (key.size() != KEY_SIZE || salt.size() != SALT_SIZE || nonce.size() != NONCE_SIZE)
        throw CryptoError(QStringLiteral("Wrong key, salt or nonce size"));
    QByteArray blob(HEADER_SIZE + plaintext.size(), '\0');
    std::copy(salt.begin(), salt.end(), blob.begin());
    std::copy(nonce.begin(), nonce.end(), blob.begin() + SALT_SIZE);

    CipherCtx ctx = newCtx();
    int len = 0;
    int tail = 0;
    unsigned char* out = uc(blob) + HEADER_SIZE;
    const bool ok = initGcm(ctx.get(), true, key, nonce)
        && (plaintext.isEmpty() || EVP_EncryptUpdate(ctx.get(), out, &len, uc(plaintext), plaintext.size()) == 1)
        && EVP_EncryptFinal_ex(ctx.get(), out + len, &tail) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_SIZE, uc(blob) + SALT_SIZE + NONCE_SIZE) == 1;
    if (!ok || len + tail != plaintext.size())
        throw CryptoError(QStringLiteral("AES-256-GCM encryption failed"));
    return blob;
}

int base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// Base64 of whole groups of three bytes, two characters per table look-up:
// several times QByteArray::toBase64's speed, which a sealed document of tens
// of megabytes spends most of its sealing in. The tail of one or two bytes is
// completed with "=". Gives the characters written, 4 * ceil(n / 3).
qsizetype encodeBase64(const unsigned char* in, qsizetype n, char* out)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const auto pairs = [] {
        std::array<std::array<char, 2>, 4096> t {};
        for (size_t v = 0; v < t.size(); ++v)
            t[v] = { kAlphabet[v >> 6], kAlphabet[v & 63] };
        return t;
    }();
    char* o = out;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 g = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | quint32(in[i + 2]);
        std::memcpy(o, pairs[g >> 12].data(), 2);
        std::memcpy(o + 2, pairs[g & 0xfff].data(), 2);
        o += 4;
    }
    if (i < n) {
        const quint32 g = quint32(in[i]) << 16 | (i + 1 < n ? quint32(in[i + 1]) << 8 : 0);
        o[0] = kAlphabet[g >> 18];
        o[1] = kAlphabet[(g >> 12) & 63];
        o[2] = i + 1 < n ? kAlphabet[(g >> 6) & 63] : '=';
        o[3] = '=';
        o += 4;
    }
    return o - out;
}

QByteArray base64Of(const char* data, qsizetype n)
{
    QByteArray out((n + 2) / 3 * 4, Qt::Uninitialized);
    encodeBase64(reinterpret_cast<const unsigned char*>(data), n, out.data());
    return out;
}

QByteArray base64Of(const QByteArray& bytes)
{
    return base64Of(bytes.constData(), bytes.size());
}

[[noreturn]] void refuse(const char* why)
{
    throw DecryptError(QStringLiteral("Cannot decrypt: %1").arg(QLatin1String(why)));
}

// The plaintext as it is, once it is known to be UTF-8; wiped otherwise.
QByteArray utf8Of(QByteArray& plaintext)
{
    if (!utf8::is_valid(plaintext)) {
        wipe(plaintext);
        refuse("the plaintext is not UTF-8");
    }
    return std::move(plaintext);
}

QString textOf(QByteArray& plaintext)
{
    Wiper w(plaintext);
    try {
        return utf8::decodeStrict(plaintext);
    } catch (const EncodingError&) {
        refuse("the plaintext is not UTF-8");
    }
}

// A view into encrypted: a whole document is not copied for it.
QStringView payloadOf(const QString& encrypted)
{
    if (!encrypted.startsWith(ENC_PREFIX))
        refuse("the text does not begin with ENCv1:");
    return QStringView(encrypted).mid(ENC_PREFIX.size());
}

// One reading for a string and for the bytes of a file: characters outside
// ASCII are never in the alphabet. Whole groups of four alphabet characters
// go four at a time; anything else (padding, line breaks, blanks) one by one.
template <class C> QByteArray decodeBase64(const C* p, qsizetype n)
{
    static const auto values = [] {
        std::array<qint8, 256> t {};
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = qint8(c < 128 ? base64Value(char16_t(c)) : -1);
        return t;
    }();
    using U = std::make_unsigned_t<C>;
    const auto value = [](C c) -> int {
        const U u = U(c);
        return u < 256 ? values[u] : -1;
    };
    QByteArray out(n / 4 * 3 + 3, Qt::Uninitialized);
    char* o = out.data();
    quint32 group = 0;
    int inGroup = 0; // alphabet characters in the current group
    int pad = 0; // "=" seen in the current group
    for (qsizetype i = 0; i < n;) {
        if (inGroup == 0 && pad == 0) {
            for (; i + 4 <= n; i += 4) {
                const int a = value(p[i]), b = value(p[i + 1]), c = value(p[i + 2]), d = value(p[i + 3]);
                if ((a | b | c | d) < 0)
                    break;
                const quint32 g = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
                o[0] = char(g >> 16);
                o[1] = char(g >> 8);
                o[2] = char(g);
                o += 3;
            }
            if (i == n)
                break;
        }
        const U c = U(p[i++]);
        if (c == U('=')) {
            // Padding only after two or three characters of a group.
            if (inGroup < 2 || inGroup + pad >= 4)
                refuse("misplaced \"=\" in the Base64 text");
            ++pad;
            continue;
        }
        const int v = value(C(c));
        if (v < 0)
            continue; // line breaks, blanks and the like
        if (pad > 0)
            refuse("Base64 text after \"=\"");
        group = (group << 6) | quint32(v);
        if (++inGroup == 4) {
            *o++ = char(group >> 16);
            *o++ = char(group >> 8);
            *o++ = char(group);
            group = 0;
            inGroup = 0;
        }
    }
    if (pad > 0) {
        if (inGroup + pad != 4)
            refuse("incomplete Base64 group");
        if (inGroup == 2) {
            *o++ = char(group >> 4);
        } else {
            *o++ = char(group >> 10);
            *o++ = char(group >> 2);
        }
    } else if (inGroup != 0) {
        refuse("incomplete Base64 group");
    }
    out.truncate(int(o - out.constData()));
    return out;
}

// The salt at the start of an encrypted text: the first whole Base64 groups
// that hold it, not the whole document decoded.
template <class C> QByteArray saltOfPayload(const C* p, qsizetype n)
{
    constexpr int kChars = (SALT_SIZE + 2) / 3 * 4;
    std::array<C, kChars> head {};
    int got = 0;
    for (qsizetype i = 0; i < n && got < kChars; ++i) {
        const auto c = std::make_unsigned_t<C>(p[i]);
        if (c == u'=')
            break;
        if (c < 128 && base64Value(char16_t(c)) >= 0)
            head[size_t(got++)] = p[i];
    }
    const QByteArray bytes = decodeBase64(head.data(), got);
    if (bytes.size() < SALT_SIZE)
        refuse("the data is shorter than 48 bytes");
    return bytes.left(SALT_SIZE);
}

QByteArray saltOf(const QString& encrypted)
{
    const QStringView payload = payloadOf(encrypted);
    return saltOfPayload(payload.utf16(), payload.size());
}

// Pieces handed from the thread that makes them to one that seals and
// writes them, in order, at most a few waiting. Every copy of a piece is
// wiped once sealed, or when the pipe ends without it.
class SealingPipe {
public:
    explicit SealingPipe(std::function<bool(const QByteArray&)> sealOut)
        : m_sealOut(std::move(sealOut))
        , m_thread([this] { run(); })
    {
    }
    ~SealingPipe() { stop(); }
    SealingPipe(const SealingPipe&) = delete;
    SealingPipe& operator=(const SealingPipe&) = delete;

    // False once the sealing side refused or failed: nothing more is taken.
    bool give(const char* data, qsizetype size)
    {
        if (size <= 0)
            return true;
        QByteArray piece;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_waiting.size() < kDepth || m_stopped; });
            if (m_stopped)
                return false;
            if (!m_spare.empty()) {
                piece = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        piece.resize(int(size));
        std::memcpy(piece.data(), data, size_t(size));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_waiting.push_back(std::move(piece));
        }
        m_wake.notify_all();
        return true;
    }
    // Waits for every piece given to be sealed; rethrows a failure of the
    // sealing side. False when it refused a piece.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_given = true;
        }
        m_wake.notify_all();
        m_thread.join();
        if (m_failed)
            std::rethrow_exception(m_failed);
        return !m_stopped;
    }

private:
    static constexpr size_t kDepth = 4;

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (QByteArray& piece : m_waiting)
            wipe(piece);
        m_waiting.clear();
    }
    void run()
    {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_waiting.empty() || m_given || m_stopped; });
                if (m_stopped || m_waiting.empty())
                    return;
                piece = std::move(m_waiting.front());
                m_waiting.pop_front();
            }
            m_wake.notify_all();
            bool ok = false;
            try {
                ok = m_sealOut(piece);
            } catch (...) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failed = std::current_exception();
            }
            OPENSSL_cleanse(piece.data(), size_t(piece.size()));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_spare.push_back(std::move(piece));
                if (!ok)
                    m_stopped = true;
            }
            m_wake.notify_all();
            if (!ok)
                return;
        }
    }

    std::function<bool(const QByteArray&)> m_sealOut;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_waiting;
    std::vector<QByteArray> m_spare;
    bool m_given = false;
    bool m_stopped = false;
    std::exception_ptr m_failed;
    std::thread m_thread; // last: it starts once the rest is there
};

} // namespace

QByteArray sha256(const QByteArray& bytes)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), reinterpret_cast<unsigned char*>(digest.data()), &size,
            EVP_sha256(), nullptr)
            != 1
        || size != 32)
        throw CryptoError(QStringLiteral("SHA-256 failed"));
    return digest;
}

void wipe(QByteArray& secret)
{
    // A buffer shared with another QByteArray is left to its other holder:
    // data() would copy it first and wipe only the copy.
    if (!secret.isEmpty() && secret.isDetached())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    secret.clear();
}

void wipe(QString& secret)
{
    if (!secret.isEmpty() && secret.isDetached())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()) * sizeof(QChar));
    secret.clear();
}

QByteArray _derive_key(const QString& password, const QByteArray& salt, int iterations)
{
    QByteArray pass = password.toUtf8();
    Wiper w(pass);
    QByteArray key(KEY_SIZE, '\0');
    if (PKCS5_PBKDF2_HMAC(
            pass.constData(), pass.size(), uc(salt), salt.size(), iterations, EVP_sha256(), KEY_SIZE, uc(key))
        != 1) {
        wipe(key);
        throw CryptoError(QStringLiteral("PBKDF2 key derivation failed"));
    }
    return key;
}

QByteArray encryptBytesWith(
    const QByteArray& plaintext, const QString& password, const QByteArray& salt, const QByteArray& nonce)
{
    QByteArray key = _derive_key(password, salt);
    Wiper w(key);
    return sealWithKey(plaintext, key, salt, nonce);
}

QByteArray encrypt_bytes(const QByteArray& plaintext, const QString& password)
{
    return encryptBytesWith(plaintext, password, randomBytes(SALT_SIZE), randomBytes(NONCE_SIZE));
}

QByteArray decryptBlobWithKey(const QByteArray& blob, const QByteArray& key)
{
    if (blob.size() < HEADER_SIZE)
        refuse("the data is shorter than 48 bytes");
    if (key.size() != KEY_SIZE)
        refuse("wrong key size");
    const QByteArray nonce = blob.mid(SALT_SIZE, NONCE_SIZE);
    QByteArray tag = blob.mid(SALT_SIZE + NONCE_SIZE, TAG_SIZE);
    const int n = blob.size() - HEADER_SIZE;
    QByteArray plain(n, Qt::Uninitialized); // wiped unless it verifies

    CipherCtx ctx = newCtx();
    int len = 0;
    int tail = 0;
    unsigned char* out = uc(plain);
    const bool ok = initGcm(ctx.get(), false, key, nonce)
        && (n == 0 || EVP_DecryptUpdate(ctx.get(), out, &len, uc(blob) + HEADER_SIZE, n) == 1)
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_SIZE, uc(tag)) == 1
        && EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) == 1;
    if (!ok || len + tail != n) {
        // Nothing of an unverified plaintext leaves this function.
        wipe(plain);
        refuse("wrong password or damaged data");
    }
    return plain;
}

QByteArray decrypt_bytes(const QByteArray& blob, const QString& password)
{
    if (blob.size() < HEADER_SIZE)
        refuse("the data is shorter than 48 bytes");
    QByteArray key = _derive_key(password, blob.left(SALT_SIZE));
    Wiper w(key);
    return decryptBlobWithKey(blob, key);
}

QByteArray _decode_base64(QStringView b64)
{
    return decodeBase64(b64.utf16(), b64.size());
}

QByteArray _decode_base64(const char* data, qsizetype size)
{
    return decodeBase64(data, size);
}

QByteArray sealedBlob(const QByteArray& encrypted)
{
    if (!encrypted.startsWith(ENC_PREFIX.latin1()))
        refuse("the text does not begin with ENCv1:");
    return decodeBase64(encrypted.constData() + ENC_PREFIX.size(), encrypted.size() - ENC_PREFIX.size());
}

QByteArray sealedSalt(const QByteArray& encrypted)
{
    if (!encrypted.startsWith(ENC_PREFIX.latin1()))
        refuse("the text does not begin with ENCv1:");
    return saltOfPayload(encrypted.constData() + ENC_PREFIX.size(), encrypted.size() - ENC_PREFIX.size());
}

QString decryptB64ToTextWithKey(const QString& encrypted, const QByteArray& key)
{
    QByteArray plain = decryptBlobWithKey(_decode_base64(payloadOf(encrypted)), key);
    return textOf(plain);
}

QString decrypt_b64_to_text(const QString& encrypted, const QString& password)
{
    QByteArray plain = decrypt_bytes(_decode_base64(payloadOf(encrypted)), password);
    return textOf(plain);
}

QByteArray decryptB64ToUtf8(const QByteArray& encrypted, const QString& password)
{
    QByteArray plain = decrypt_bytes(sealedBlob(encrypted), password);
    return utf8Of(plain);
}

QString encryptTextWith(const QString& text, const QString& password, const QByteArray& salt, const QByteArray& nonce)
{
    QByteArray plain = text.toUtf8();
    Wiper w(plain);
    return ENC_PREFIX + QString::fromLatin1(base64Of(encryptBytesWith(plain, password, salt, nonce)));
}

QString encrypt_text_to_b64(const QString& text, const QString& password)
{
    return encryptTextWith(text, password, randomBytes(SALT_SIZE), randomBytes(NONCE_SIZE));
}

LockedSecret::LockedSecret(const QByteArray& bytes)
    : m_size(bytes.size())
{
#ifdef Q_OS_UNIX
    const long page = ::sysconf(_SC_PAGESIZE);
    m_mapped = size_t(std::max<qsizetype>(m_size, 1) + page - 1) / size_t(page) * size_t(page);
    void* at = ::mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at != MAP_FAILED) {
        m_data = static_cast<char*>(at);
        m_locked = ::mlock(at, m_mapped) == 0;
#ifdef MADV_DONTDUMP
        ::madvise(at, m_mapped, MADV_DONTDUMP);
#endif
    } else {
        m_mapped = 0;
    }
#endif
    if (!m_data)
        m_data = new char[size_t(std::max<qsizetype>(m_size, 1))];
    std::copy(bytes.constData(), bytes.constData() + m_size, m_data);
}

LockedSecret::~LockedSecret()
{
    OPENSSL_cleanse(m_data, size_t(m_size));
#ifdef Q_OS_UNIX
    if (m_mapped) {
        if (m_locked)
            ::munlock(m_data, m_mapped);
        ::munmap(m_data, m_mapped);
        return;
    }
#endif
    delete[] m_data;
}

namespace {

std::shared_ptr<const LockedSecret> lockedUtf8(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    auto locked = std::make_shared<const LockedSecret>(utf8);
    wipe(utf8);
    return locked;
}

} // namespace

SessionKey::SessionKey(const QString& password)
    : m_password(lockedUtf8(password))
{
}

SessionKey::SessionKey(std::shared_ptr<const LockedSecret> password, QByteArray salt)
    : m_password(std::move(password))
    , m_salt(std::move(salt))
{
}

SessionKey::~SessionKey() = default; // the secrets wipe themselves

SessionKey::SessionKey(const QString& password, const QString& openedText)
    : SessionKey(password)
{
    try {
        m_salt = saltOf(openedText);
    } catch (...) {
        // Not a text this key can open: it gets a salt of its own.
    }
}

std::shared_ptr<SessionKey> SessionKey::rekeyed(const QString& encrypted) const
{
    QByteArray salt;
    try {
        salt = saltOf(encrypted);
    } catch (...) {
        return nullptr;
    }
    if (salt.size() != SALT_SIZE)
        return nullptr;
    std::shared_ptr<SessionKey> key(new SessionKey(m_password, std::move(salt)));
    key->derive();
    return key;
}

QByteArray SessionKey::salt() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_salt;
}

void SessionKey::derive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    deriveLocked();
}

void SessionKey::deriveLocked()
{
    if (m_keyStore)
        return;
    if (m_salt.isEmpty())
        m_salt = randomBytes(SALT_SIZE);
    QByteArray key(KEY_SIZE, '\0');
    if (PKCS5_PBKDF2_HMAC(m_password->data(), int(m_password->size()), uc(m_salt), m_salt.size(), PBKDF2_ITERATIONS,
            EVP_sha256(), KEY_SIZE, uc(key))
        != 1) {
        wipe(key);
        throw CryptoError(QStringLiteral("PBKDF2 key derivation failed"));
    }
    m_keyStore = std::make_unique<LockedSecret>(key);
    wipe(key);
    m_key = QByteArray::fromRawData(m_keyStore->data(), int(m_keyStore->size()));
}

QByteArray SessionKey::encrypt(const QByteArray& plaintext)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    deriveLocked();
    return ENC_PREFIX.latin1() + base64Of(sealWithKey(plaintext, m_key, m_salt, randomBytes(NONCE_SIZE)));
}

bool SessionKey::encryptTo(const std::function<bool(const Sink&)>& payload, const Sink& out, const Sink& placeHead)
{
    const QByteArray nonce = randomBytes(NONCE_SIZE);
    CipherCtx ctx = newCtx();
    QByteArray salt;
    {
        // The cipher keeps its own schedule of the key once set up.
        std::lock_guard<std::mutex> lock(m_mutex);
        deriveLocked();
        if (!initGcm(ctx.get(), true, m_key, nonce))
            throw CryptoError(QStringLiteral("AES-256-GCM encryption failed"));
        salt = m_salt;
    }
    const auto seal = [&ctx](const char* data, qsizetype size, char* into) {
        int len = 0;
        if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(into), &len,
                reinterpret_cast<const unsigned char*>(data), int(size))
                != 1
            || len != size)
            throw CryptoError(QStringLiteral("AES-256-GCM encryption failed"));
    };
    // The header is 48 bytes, a whole number of Base64 groups: the Base64 of
    // the ciphertext that follows it joins to the whole's, and the header's
    // own is always 64 characters.
    static_assert(HEADER_SIZE % 3 == 0, "the header must end a Base64 group");
    constexpr qsizetype kHeadSize = 6 + HEADER_SIZE / 3 * 4;
    const auto head = [&]() {
        QByteArray header(HEADER_SIZE, '\0');
        std::copy(salt.begin(), salt.end(), header.begin());
        std::copy(nonce.begin(), nonce.end(), header.begin() + SALT_SIZE);
        int tail = 0;
        unsigned char end[16];
        if (EVP_EncryptFinal_ex(ctx.get(), end, &tail) != 1 || tail != 0
            || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_SIZE, uc(header) + SALT_SIZE + NONCE_SIZE) != 1)
            throw CryptoError(QStringLiteral("AES-256-GCM encryption failed"));
        const QByteArray text = ENC_PREFIX.latin1() + base64Of(header);
        Q_ASSERT(text.size() == kHeadSize);
        return text;
    };

    // Base64 of the ciphertext in groups of whole bytes, the last one or two
    // bytes of a piece waiting for the next one's.
    QByteArray cipher;
    QByteArray b64;
    qsizetype carried = 0; // ciphertext bytes at cipher's start not yet in Base64
    const auto encodeOut = [&](const char* sealed, qsizetype size) {
        if (cipher.size() < carried + size)
            cipher.resize(int(carried + size));
        std::memcpy(cipher.data() + carried, sealed, size_t(size));
        const qsizetype all = carried + size;
        const qsizetype whole = all / 3 * 3;
        if (b64.size() < whole / 3 * 4)
            b64.resize(int(whole / 3 * 4));
        const qsizetype n = encodeBase64(uc(cipher), whole, b64.data());
        carried = all - whole;
        std::memmove(cipher.data(), cipher.constData() + whole, size_t(carried));
        return out(b64.constData(), n);
    };
    const auto encodeTail = [&]() {
        char last[4];
        return carried == 0 || out(last, encodeBase64(uc(cipher), carried, last));
    };

    // The tag is known only at the end but stands before the ciphertext.
    // Where the output can go back, a place of the header's size is kept, the
    // ciphertext goes out as it is sealed and the header fills its place at
    // the end; otherwise the ciphertext waits, in the pieces it was sealed in.
    if (placeHead) {
        const QByteArray kept = ENC_PREFIX.latin1() + QByteArray(kHeadSize - ENC_PREFIX.size(), 'A');
        if (!out(kept.constData(), kept.size()))
            return false;
    }
    std::vector<QByteArray> held;
    QByteArray sealedPiece;
    const auto sealOut = [&](const QByteArray& piece) {
        if (!placeHead) {
            held.emplace_back(int(piece.size()), Qt::Uninitialized);
            seal(piece.constData(), piece.size(), held.back().data());
            return true;
        }
        if (sealedPiece.size() < piece.size())
            sealedPiece.resize(int(piece.size()));
        seal(piece.constData(), piece.size(), sealedPiece.data());
        return encodeOut(sealedPiece.constData(), piece.size());
    };
    {
        // Sealing (and writing) run on a thread of their own while payload
        // makes the next pieces: a few copies of the plaintext's pieces wait
        // between them, each wiped once sealed.
        SealingPipe pipe(sealOut);
        const bool given = payload([&pipe](const char* data, qsizetype size) { return pipe.give(data, size); });
        if (!pipe.finish() || !given)
            return false;
    }
    const QByteArray text = head();
    if (placeHead)
        return encodeTail() && placeHead(text.constData(), text.size());
    if (!out(text.constData(), text.size()))
        return false;
    for (QByteArray& piece : held) {
        if (!encodeOut(piece.constData(), piece.size()))
            return false;
        piece = QByteArray(); // given back as it goes
    }
    return encodeTail();
}

std::optional<QString> SessionKey::decrypt(const QString& encrypted)
{
    std::optional<QByteArray> plain = decryptUtf8(encrypted);
    if (!plain)
        return std::nullopt;
    return textOf(*plain);
}

std::optional<QByteArray> SessionKey::decryptUtf8(const QString& encrypted)
{
    try {
        std::optional<QByteArray> plain = decryptBlob(_decode_base64(payloadOf(encrypted)));
        if (!plain)
            return std::nullopt;
        return utf8Of(*plain);
    } catch (...) {
        return std::nullopt; // sealed under another key, or damaged: the caller asks
    }
}

std::optional<QByteArray> SessionKey::decryptBlob(const QByteArray& blob)
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        deriveLocked();
        if (blob.size() < HEADER_SIZE || blob.left(SALT_SIZE) != m_salt)
            return std::nullopt;
        return decryptBlobWithKey(blob, m_key);
    } catch (...) {
        return std::nullopt; // sealed under another key, or damaged: the caller asks
    }
}

std::shared_ptr<SessionKey> SessionKey::withSalt(const QString& password, const QByteArray& salt)
{
    return std::shared_ptr<SessionKey>(new SessionKey(lockedUtf8(password), salt));
}

std::shared_ptr<SessionKey> SessionKey::rekeyedFor(const QByteArray& blob) const
{
    if (blob.size() < HEADER_SIZE)
        return nullptr;
    std::shared_ptr<SessionKey> key(new SessionKey(m_password, blob.left(SALT_SIZE)));
    key->derive();
    return key;
}

namespace {

bool anyEncrypted(Document::const_iterator from, Document::const_iterator to)
{
    static const std::vector<schema::Field> ofIssue
        = schema::fieldsOf(schema::Level::Issue, &schema::FieldSpec::sealable);
    static const std::vector<schema::Field> ofLink
        = schema::fieldsOf(schema::Level::Link, &schema::FieldSpec::sealable);
    const auto encrypted = [](const json::Value& record, const std::vector<schema::Field>& fields) {
        for (schema::Field f : fields) {
            const json::Value* v = schema::member(record, f);
            if (v && v->isString() && v->string().startsWith(ENC_PREFIX))
                return true;
        }
        return false;
    };
    for (auto issue = from; issue != to; ++issue) {
        if (encrypted(*issue, ofIssue))
            return true;
        for (const json::Value& link : schema::links(*issue))
            if (encrypted(link, ofLink))
                return true;
    }
    return false;
}

} // namespace

bool project_any_encrypted(const Document& issues)
{
    // The scan waits on memory more than it computes (every record is its
    // own allocation): a large document is looked at by several threads.
    constexpr size_t kPerThread = 8192;
    const size_t threads = parallelParts(issues.size(), kPerThread);
    std::vector<char> found(threads, 0);
    parallelFor(threads, [&](size_t k) {
        const auto from = issues.begin() + std::ptrdiff_t(issues.size() * k / threads);
        const auto to = issues.begin() + std::ptrdiff_t(issues.size() * (k + 1) / threads);
        found[k] = anyEncrypted(from, to);
    });
    return std::find(found.begin(), found.end(), 1) != found.end();
}

void EncryptedTextScan::add(const char* data, qint64 size)
{
    if (m_found || size <= 0)
        return;
    const std::string_view prefix(ENC_PREFIX.data(), size_t(ENC_PREFIX.size()));
    const std::string_view escape("\\u00");
    const auto holds = [&](std::string_view text) {
        return text.find(prefix) != std::string_view::npos || text.find(escape) != std::string_view::npos;
    };
    const qint64 keep = qint64(prefix.size()) - 1;
    // Across the seam: the end of the earlier pieces with the start of this one.
    const QByteArray seam = m_tail + QByteArray::fromRawData(data, int(std::min(size, keep)));
    if (holds(std::string_view(seam.constData(), size_t(seam.size()))) || holds(std::string_view(data, size_t(size)))) {
        m_found = true;
        return;
    }
    m_tail = size >= keep ? QByteArray(data + size - keep, int(keep)) : seam.right(int(keep));
}

} // namespace tolvane::crypto
