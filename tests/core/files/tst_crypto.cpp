// Document encryption: vectors made by an independent implementation (Node's
// crypto, scripts/make_crypto_vectors.js), every way decryption must fail,
// the Base64 reading rules and the sizes of the encrypted text.
#include "core/files/crypto.h"
#include "core/files/file_errors.h"
#include "core/files/project_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <cstring>
#include <stdexcept>

using namespace tolvane;
using namespace tolvane::crypto;

namespace {

// One entry of the vector file. Salt, nonce and key are raw bytes, already decoded from hex;
// encrypted is the whole text with its prefix.
struct Vector {
    QString password;
    QByteArray salt, nonce, key;
    QString plaintext, encrypted;
};

// Reads the file anew on each call. A file that opens but does not parse gives an empty list,
// which the table of the first test catches by its check on the size.
QVector<Vector> loadVectors()
{
    QFile f(QStringLiteral(TOLVANE_TEST_DATA "/crypto_vectors.json"));
    // Ends the program, since QVERIFY cannot be used in a function that returns a value.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("crypto_vectors.json missing");
    QVector<Vector> out;
    const QJsonArray list = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("vectors")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const auto hex
            = [&o](const char* k) { return QByteArray::fromHex(o.value(QLatin1String(k)).toString().toLatin1()); };
        out.append({ o.value(QStringLiteral("password")).toString(), hex("salt"), hex("nonce"), hex("key"),
            o.value(QStringLiteral("plaintext")).toString(), o.value(QStringLiteral("encrypted")).toString() });
    }
    return out;
}

// A fixed key and blob for the failure cases, which need no key derivation.
const QByteArray kKey = QByteArray(32, '\x42');

// Packs any bytes as an encrypted text without encrypting them, so that damaged and short blobs
// get past the prefix and the Base64 reading and fail for their own reason.
QString sealed(const QByteArray& blob)
{
    return ENC_PREFIX + QString::fromLatin1(blob.toBase64());
}

} // namespace

class TestCrypto : public QObject {
    Q_OBJECT

private slots:
    void vectors_decryptAndEncryptLikeNode_data();
    void vectors_decryptAndEncryptLikeNode();
    void wrongPassword_fails();
    void decryptWithKey_refusesDamage_data();
    void decryptWithKey_refusesDamage();
    void shortBlob_failsBeforeAnyKeyDerivation();
    void nonUtf8Plaintext_fails();
    void base64_readingRules_data();
    void base64_readingRules();
    void base64_lineBreaksAndBlanksInserted_stillDecrypts();
    void twoEncryptions_differ_bothDecrypt();
    void emptyDocument_encryptsTo94AsciiCharacters_decryptsToLfJson();
    void projectAnyEncrypted_data();
    void projectAnyEncrypted();
    void wipe_clearsOwnedBuffer();
    void sealedInPieces_isOneText_data();
    void sealedInPieces_isOneText();
    void sealedInPieces_refusedOutput_stops();
};

void TestCrypto::vectors_decryptAndEncryptLikeNode_data()
{
    // The rows carry the index alone, and the test loads the vector again by it.
    QTest::addColumn<int>("index");
    const QVector<Vector> vs = loadVectors();
    // Other tests take vectors 1 and 3 by index, so fewer than four would leave them without data.
    QVERIFY(vs.size() >= 4);
    for (int i = 0; i < vs.size(); ++i)
        QTest::addRow("vector %d (%d chars)", i, vs[i].plaintext.size()) << i;
}

// Salt and nonce come from the vector, which makes the encryption repeatable: the result can be
// compared character by character with the other implementation's, not just decrypted again.
void TestCrypto::vectors_decryptAndEncryptLikeNode()
{
    QFETCH(int, index);
    const Vector v = loadVectors().at(index);
    // The key is compared first, so a fault in the derivation shows here and not as a failed
    // decryption further down. Hex makes a difference readable.
    QCOMPARE(_derive_key(v.password, v.salt).toHex(), v.key.toHex());
    QCOMPARE(decrypt_b64_to_text(v.encrypted, v.password), v.plaintext);
    QCOMPARE(decryptB64ToUtf8(v.encrypted.toUtf8(), v.password), v.plaintext.toUtf8()); // as Open reads a file
    // Uses the vector's key directly, which tests the cipher without the password.
    QCOMPARE(decryptB64ToTextWithKey(v.encrypted, v.key), v.plaintext);
    QCOMPARE(encryptTextWith(v.plaintext, v.password, v.salt, v.nonce), v.encrypted);
}

void TestCrypto::wrongPassword_fails()
{
    const Vector v = loadVectors().at(1);
    // A trailing blank is enough to make another password; trimming it somewhere on the way would
    // let this decrypt.
    QVERIFY_EXCEPTION_THROWN(decrypt_b64_to_text(v.encrypted, v.password + QLatin1Char(' ')), DecryptError);
}

// The offsets follow the layout of the blob: salt, nonce, tag, then ciphertext. Each row spoils
// one thing and leaves the rest as it was, so that no part can go unchecked behind another
// failure.
void TestCrypto::decryptWithKey_refusesDamage_data()
{
    const Vector v = loadVectors().at(1);
    // Drops the six characters of "ENCv1:" to get at the Base64.
    const QByteArray blob = QByteArray::fromBase64(v.encrypted.mid(6).toLatin1());
    // Without a byte past the header, the last byte of the blob would belong to the tag and not to
    // the ciphertext, as the row that alters it expects.
    QVERIFY(blob.size() > HEADER_SIZE);
    // Flips one bit in a copy, the smallest damage there can be, and leaves blob itself intact for
    // the next row.
    const auto flipped = [&blob](int at) {
        QByteArray b = blob;
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    QTest::addColumn<QString>("encrypted");
    QTest::addColumn<QByteArray>("key");
    // The one row with an undamaged text: the key alone is wrong.
    QTest::newRow("wrong key") << v.encrypted << kKey;
    QTest::newRow("ciphertext altered") << sealed(flipped(HEADER_SIZE + 3)) << v.key;
    QTest::newRow("last ciphertext byte altered") << sealed(flipped(blob.size() - 1)) << v.key;
    // The first byte after salt and nonce is where the tag starts.
    QTest::newRow("tag altered") << sealed(flipped(SALT_SIZE + NONCE_SIZE)) << v.key;
    QTest::newRow("nonce altered") << sealed(flipped(SALT_SIZE)) << v.key;
    // One byte less or one zero byte more must both be noticed, so the length of the ciphertext is
    // covered as well as its content.
    QTest::newRow("ciphertext cut") << sealed(blob.left(blob.size() - 1)) << v.key;
    QTest::newRow("ciphertext extended") << sealed(blob + QByteArray(1, '\0')) << v.key;
    QTest::newRow("47 bytes") << sealed(blob.left(47)) << v.key;
    // The bare prefix counts as encrypted for project_any_encrypted(), yet holds nothing to
    // decrypt. Adding the empty QString gives the column the type it was declared with.
    QTest::newRow("nothing after prefix") << ENC_PREFIX + QString() << v.key;
    // The Base64 is intact here; the text is refused because it does not say that it is encrypted,
    // and the next row shows that the case of the prefix matters.
    QTest::newRow("no prefix") << v.encrypted.mid(6) << v.key;
    QTest::newRow("lower-case prefix") << QStringLiteral("encv1:") + v.encrypted.mid(6) << v.key;
    // One character less leaves a last group of three, and groups must be whole.
    QTest::newRow("incomplete group") << v.encrypted.left(v.encrypted.size() - 1) << v.key;
}

// Whatever the damage, the caller sees the same exception type, so one handler is enough.
void TestCrypto::decryptWithKey_refusesDamage()
{
    QFETCH(QString, encrypted);
    QFETCH(QByteArray, key);
    QVERIFY_EXCEPTION_THROWN(decryptB64ToTextWithKey(encrypted, key), DecryptError);
}

void TestCrypto::shortBlob_failsBeforeAnyKeyDerivation()
{
    // No bytes, one byte, and 47, the longest length tried that is too short to hold salt, nonce
    // and tag. The same bytes go in directly and as text, as each way has its own entry point.
    for (int n : { 0, 1, 47 }) {
        QVERIFY_EXCEPTION_THROWN(decrypt_bytes(QByteArray(n, 'a'), QStringLiteral("pw")), DecryptError);
        QVERIFY_EXCEPTION_THROWN(decrypt_b64_to_text(sealed(QByteArray(n, 'a')), QStringLiteral("pw")), DecryptError);
    }
}

void TestCrypto::nonUtf8Plaintext_fails()
{
    const QByteArray salt(16, '\1'), nonce(16, '\2');
    const QString pw = QStringLiteral("pw");
    // ED A0 80 would be the surrogate U+D800, which UTF-8 does not allow. It is encrypted as
    // bytes, because a text could not carry it in.
    const QByteArray blob = encryptBytesWith(QByteArray("ok \xED\xA0\x80"), pw, salt, nonce);
    QCOMPARE(decrypt_bytes(blob, pw), QByteArray("ok \xED\xA0\x80")); // the bytes themselves verify
    // Password and tag were just shown to be right, so this failure comes from the conversion to
    // text: a damaged character must not be replaced silently.
    QVERIFY_EXCEPTION_THROWN(decrypt_b64_to_text(sealed(blob), pw), DecryptError);
}

// Where ok is false, the expected bytes are left empty and not compared.
void TestCrypto::base64_readingRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << true << QByteArray();
    // Q stands for 16, 010000 in bits. Two of them give 01000001, the letter A, and four zero bits
    // left over, which the two = account for.
    QTest::newRow("one byte") << QStringLiteral("QQ==") << true << QByteArray("A");
    QTest::newRow("two bytes") << QStringLiteral("QUI=") << true << QByteArray("AB");
    QTest::newRow("three bytes") << QStringLiteral("QUJD") << true << QByteArray("ABC");
    // The 64 symbols make 16 groups and so 48 bytes; Qt's own decoder supplies them for
    // comparison.
    QTest::newRow("all 64 symbols") << QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
                                    << true
                                    << QByteArray::fromBase64(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    // Blanks may fall inside a group and even between the two =. Without them the text is
    // QUJDQQ==, so ABC and then A.
    QTest::newRow("breaks and blanks skipped") << QStringLiteral(" QU\r\nJD\tQQ\n=\n= ") << true << QByteArray("ABCA");
    // The sign is one unit in the QString but three bytes in the file, and both readings must skip
    // all of it.
    QTest::newRow("non-ASCII skipped") << QString::fromUtf16(u"QU한JD") << true << QByteArray("ABC");
    // Six groups with an accent and an emoji between them; a reader that takes several groups at a
    // time must notice these and carry on with the next group.
    QTest::newRow("non-ASCII inside whole groups")
        << QString::fromUtf16(u"QUJDQUJDéQUJDQUJDQUJD🚀QUJD") << true << QByteArray("ABCABCABCABCABCABC");
    QTest::newRow("long run then padding")
        << QStringLiteral("QUJDQUJDQUJDQUJDQQ==") << true << QByteArray("ABCABCABCABCA");
    // Dropping the = would leave twelve good symbols, so this shows that = is not skipped as a
    // blank is.
    QTest::newRow("= after whole groups of four") << QStringLiteral("QUJDQUJD=QUJD") << false << QByteArray();
    // - and _ are not read as + and / but skipped like any foreign character, which leaves QUJD.
    QTest::newRow("URL-safe symbols skipped") << QStringLiteral("QU-_JD") << true << QByteArray("ABC");
    // The two symbols hold a whole byte, but the padding is required, not made up.
    QTest::newRow("missing padding") << QStringLiteral("QQ") << false << QByteArray();
    QTest::newRow("half padding") << QStringLiteral("QQ=") << false << QByteArray();
    QTest::newRow("single symbol") << QStringLiteral("Q") << false << QByteArray();
    // Nothing may follow the padding, not even a group that is valid by itself.
    QTest::newRow("= inside the text") << QStringLiteral("QQ==QUJD") << false << QByteArray();
    QTest::newRow("= inside a group") << QStringLiteral("Q=JD") << false << QByteArray();
    QTest::newRow("= at the start") << QStringLiteral("=QUJD") << false << QByteArray();
    // A single symbol has six bits, too few for a byte, so no amount of padding completes it.
    QTest::newRow("three =") << QStringLiteral("Q===") << false << QByteArray();
    // Three bytes fill their group, and a = after that is an error rather than something to
    // ignore.
    QTest::newRow("= after a whole group") << QStringLiteral("QUJD=") << false << QByteArray();
}

void TestCrypto::base64_readingRules()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    // A text, and its UTF-8 bytes as an encrypted file holds them, read alike.
    const QByteArray utf8 = text.toUtf8();
    // sealedBlob() takes the file's bytes with the prefix, the other two the Base64 alone.
    const QByteArray file = ENC_PREFIX.latin1() + utf8;
    if (ok) {
        QCOMPARE(_decode_base64(text), bytes);
        QCOMPARE(_decode_base64(utf8.constData(), utf8.size()), bytes);
        QCOMPARE(sealedBlob(file), bytes);
    } else {
        QVERIFY_EXCEPTION_THROWN(_decode_base64(text), DecryptError);
        QVERIFY_EXCEPTION_THROWN(_decode_base64(utf8.constData(), utf8.size()), DecryptError);
        QVERIFY_EXCEPTION_THROWN(sealedBlob(file), DecryptError);
    }
}

void TestCrypto::base64_lineBreaksAndBlanksInserted_stillDecrypts()
{
    const Vector v = loadVectors().at(3);
    // The prefix is kept in one piece; breaks and blanks are allowed just after it.
    QString wrapped = v.encrypted.left(6);
    const QString b64 = v.encrypted.mid(6);
    // Lines of 76 characters, as mail programs wrap Base64, with a line break after the last one
    // too.
    for (int i = 0; i < b64.size(); i += 76)
        wrapped += b64.mid(i, 76) + QStringLiteral("\r\n");
    // Position 20 is 14 characters into the Base64: within the 22 that hold the 16 bytes of salt,
    // and in the middle of a group of four.
    wrapped.insert(20, QStringLiteral(" \t "));
    QCOMPARE(decryptB64ToTextWithKey(wrapped, v.key), v.plaintext);
    QCOMPARE(decrypt_b64_to_text(wrapped, v.password), v.plaintext);
    // The key of a password that opened the text takes its salt from the
    // start of it, blanks in the salt's characters notwithstanding.
    SessionKey opened(v.password, wrapped);
    // decrypt() gives an optional, so a failure turns into an empty text here and shows up as a
    // difference.
    QCOMPARE(opened.decrypt(wrapped).value_or(QString()), v.plaintext);
}

// Same text and same password, so any difference has to come from a fresh salt and nonce;
// repeating them would show that two files are equal.
void TestCrypto::twoEncryptions_differ_bothDecrypt()
{
    const QString text = QString::fromUtf16(u"같은 문서");
    const QString pw = QStringLiteral("pw");
    const QString a = encrypt_text_to_b64(text, pw);
    const QString b = encrypt_text_to_b64(text, pw);
    QVERIFY(a != b);
    // 16 bytes of salt are 128 bits, which end within the 22nd Base64 character.
    QVERIFY(a.left(6 + 22) != b.left(6 + 22)); // the salt differs
    // Decoded first, as the nonce does not start at the border of a Base64 character and cannot be
    // cut out of the text.
    const QByteArray blobA = _decode_base64(a.mid(6)), blobB = _decode_base64(b.mid(6));
    QVERIFY(blobA.mid(SALT_SIZE, NONCE_SIZE) != blobB.mid(SALT_SIZE, NONCE_SIZE)); // the nonce too
    QCOMPARE(decrypt_b64_to_text(a, pw), text);
    QCOMPARE(decrypt_b64_to_text(b, pw), text);
    // The ciphertext is as long as the plaintext: 7 bytes in, header plus 7 out, with nothing
    // filled up to a block.
    QCOMPARE(encrypt_bytes(QByteArray(7, 'x'), pw).size(), HEADER_SIZE + 7);
}

void TestCrypto::emptyDocument_encryptsTo94AsciiCharacters_decryptsToLfJson()
{
    const QByteArray json = files::writeProjectJson(Document());
    const QString encrypted = encrypt_text_to_b64(QString::fromUtf8(json), QStringLiteral("pw"));
    // Less the six of the prefix, 88 characters remain, which are 22 groups of four. A change of
    // the header or of how an empty document is written alters this number.
    QCOMPARE(encrypted.size(), 94);
    QVERIFY(encrypted.startsWith(ENC_PREFIX));
    // Leaves out the blank at 0x20 as well, so the text is one unbroken line.
    for (const QChar c : encrypted)
        QVERIFY(c.unicode() > 0x20 && c.unicode() < 0x7f);

    // A real document: the plaintext is exactly the plain form, LF and all.
    QFile f(QStringLiteral(TOLVANE_TEST_DATA "/layout_rich.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Read and written again, so rich is the form the writer produces, whatever the layout of the
    // data file.
    const QByteArray rich = files::writeProjectJson(files::readProjectText(f.readAll()));
    const QString sealedRich = encrypt_text_to_b64(QString::fromUtf8(rich), QStringLiteral("pw"));
    QCOMPARE(decrypt_b64_to_text(sealedRich, QStringLiteral("pw")).toUtf8(), rich);
    QVERIFY(!rich.contains("\r\n"));
}

void TestCrypto::projectAnyEncrypted_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty document") << QByteArray("[]") << false;
    QTest::newRow("plain texts") << QByteArray(R"([{"name": "a", "desc": "b", "links": [{"note": "c"}]}])") << false;
    QTest::newRow("desc encrypted") << QByteArray(R"([{"desc": "ENCv1:abc"}])") << true;
    // The prefix sits in the second link of the second issue, so stopping at the first of either
    // would miss it. The empty issue before it must do no harm.
    QTest::newRow("bare prefix in a note")
        << QByteArray(R"([{}, {"links": [{"note": "x"}, {"note": "ENCv1:"}]}])") << true;
    // The prefix has to be at the very start, in the same case; decryption is as strict about it.
    QTest::newRow("blank before prefix") << QByteArray(R"([{"desc": " ENCv1:abc"}])") << false;
    QTest::newRow("lower case") << QByteArray(R"([{"desc": "encv1:abc"}])") << false;
    // Descriptions and notes are the places searched. The same words in a name, a link or an
    // unknown member are ordinary text.
    QTest::newRow("name is not looked at") << QByteArray(R"([{"name": "ENCv1:abc"}])") << false;
    QTest::newRow("link is not looked at") << QByteArray(R"([{"links": [{"link": "ENCv1:abc"}]}])") << false;
    QTest::newRow("unknown member is not looked at") << QByteArray(R"([{"x": "ENCv1:abc"}])") << false;
    // A null where a text is expected reads as not encrypted and raises no error.
    QTest::newRow("nulls") << QByteArray(R"([{"desc": null, "links": [{"note": null}]}])") << false;
}

void TestCrypto::projectAnyEncrypted()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, expected);
    QCOMPARE(project_any_encrypted(files::readProjectText(document)), expected);
}

void TestCrypto::wipe_clearsOwnedBuffer()
{
    QByteArray secret("secret key bytes");
    // Qt shares buffers between copies. After detach() the bytes belong to secret, and the copy
    // below then shares them, which is the case wipe() must tell from sole ownership.
    secret.detach();
    const QByteArray shared = secret; // another holder's copy must stay intact
    wipe(secret);
    QVERIFY(secret.isEmpty());
    QCOMPARE(shared, QByteArray("secret key bytes"));
    QString text = QStringLiteral("password");
    // The literal's characters are static data that must not be written to; detach() gives text a
    // buffer of its own to clear.
    text.detach();
    wipe(text);
    QVERIFY(text.isEmpty());
}

void TestCrypto::sealedInPieces_isOneText_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece");
    QTest::addColumn<bool>("placed"); // the header put at its place at the end (a file)
    for (const bool placed : { false, true }) {
        const char* how = placed ? "header placed" : "header first";
        // With size 0 the payload never calls its sink, and still a complete text with header must
        // come out.
        QTest::addRow("%s: empty", how) << 0 << 1 << placed;
        QTest::addRow("%s: one byte", how) << 1 << 1 << placed;
        QTest::addRow("%s: two bytes", how) << 2 << 1 << placed;
        // Pieces that end inside a Base64 group, one and two bytes into it.
        QTest::addRow("%s: uneven pieces", how) << 1000 << 7 << placed;
        // 1001 bytes in twos end with a piece of one byte, so the last piece is shorter than the
        // others.
        QTest::addRow("%s: pieces of two", how) << 1001 << 2 << placed;
        // Past the size in which the sealed bytes are handed on, and not a multiple of 3.
        QTest::addRow("%s: several output pieces", how) << 3 * 256 * 1024 * 2 + 5 << 100000 << placed;
    }
}

void TestCrypto::sealedInPieces_isOneText()
{
    QFETCH(int, size);
    QFETCH(int, piece);
    QFETCH(bool, placed);
    QByteArray plain(size, '\0');
    for (int i = 0; i < size; ++i)
        plain[i] = "plain text {}\n"[i % 14]; // ASCII, so that any cut is still UTF-8
    const QString pw = QString::fromUtf16(u"조각 암호");
    // One key object serves all the calls below, as a session does that saves and opens
    // repeatedly.
    SessionKey key(pw);
    QByteArray sealedText;
    int outPieces = 0;
    // An empty function asks for the header first; a set one is handed the header at the end.
    SessionKey::Sink placeHead;
    if (placed)
        placeHead = [&](const char* data, qsizetype n) {
            // The header goes over bytes already written at the start. If their place was not
            // kept, this refuses instead of writing past the buffer, and encryptTo() reports the
            // failure.
            if (n > sealedText.size())
                return false;
            std::memcpy(sealedText.data(), data, size_t(n));
            return true;
        };
    QVERIFY(key.encryptTo(
        [&](const SessionKey::Sink& sink) {
            // The last piece is cut to what is left: for 1000 bytes in sevens, 142 full pieces and
            // one of 6.
            for (int at = 0; at < size; at += piece)
                if (!sink(plain.constData() + at, std::min(piece, size - at)))
                    return false;
            return true;
        },
        [&](const char* data, qsizetype n) {
            sealedText.append(data, int(n));
            ++outPieces;
            return true;
        },
        placeHead));
    // The same text as sealing it whole: prefix, Base64 of salt, nonce, tag and ciphertext.
    QCOMPARE(sealedText.size(), key.encrypt(plain).size());
    QVERIFY(sealedText.startsWith("ENCv1:"));
    // Decoding and encoding again must give the same characters. Padding or a gap in the middle,
    // where two output pieces meet, would show up here.
    QCOMPARE(sealedText.mid(6), sealedBlob(sealedText).toBase64());
    const QString asText = QString::fromLatin1(sealedText);
    // Once by the password as a later session would open it, once with the key that sealed it.
    QCOMPARE(decrypt_b64_to_text(asText, pw).toUtf8(), plain);
    QCOMPARE(key.decrypt(asText).value().toUtf8(), plain);
    // The large case is 1572869 bytes, over the limit of 786432, and must arrive in at least three
    // pieces. For the small ones a single piece will do.
    QVERIFY(outPieces >= 1 + (size > 3 * 256 * 1024 ? 2 : 0));
}

void TestCrypto::sealedInPieces_refusedOutput_stops()
{
    SessionKey key(QStringLiteral("pw"));
    int calls = 0;
    const QByteArray plain(3 * 256 * 1024 * 3, 'x');
    // The plaintext comes in one call but is large enough for several pieces of output, so the
    // refusal of the second falls in the middle.
    QVERIFY(!key.encryptTo([&](const SessionKey::Sink& sink) { return sink(plain.constData(), plain.size()); },
        [&](const char*, qsizetype) { return ++calls < 2; }));
    QCOMPARE(calls, 2); // nothing more is handed on once refused
    // The payload gives up before writing. calls was not reset, so an unchanged 2 proves that the
    // output was not touched, not even by a header.
    QVERIFY(!key.encryptTo([](const SessionKey::Sink&) { return false; },
        [&](const char*, qsizetype) {
            ++calls;
            return true;
        }));
    QCOMPARE(calls, 2); // a payload that gave up writes nothing

    // Written as sealed, the header's place first: a refused piece stops the
    // payload, and the header is never put in place.
    calls = 0;
    int pieces = 0;
    bool placed = false;
    QVERIFY(!key.encryptTo(
        [&](const SessionKey::Sink& sink) {
            // pieces counts what the sink accepted: the refused call returns before the increment.
            for (int i = 0; i < 20; ++i, ++pieces)
                if (!sink(plain.constData(), 1000))
                    return false;
            return true;
        },
        [&](const char*, qsizetype) { return ++calls < 3; }, [&](const char*, qsizetype) { return placed = true; }));
    QCOMPARE(calls, 3);
    QVERIFY(pieces < 20); // a few may wait to be sealed when the refusal comes
    QVERIFY(!placed);

    // A failure on either side of the sealing thread reaches the caller.
    for (const bool place : { false, true }) {
        // Both orders of the header are tried, as each has to bring the exception back to the
        // thread that called encryptTo().
        const SessionKey::Sink toNothing = [](const char*, qsizetype) { return true; };
        const SessionKey::Sink placeHead = place ? toNothing : SessionKey::Sink();
        QVERIFY_EXCEPTION_THROWN(key.encryptTo(
                                     [&](const SessionKey::Sink& sink) {
                                         // One piece is handed over before the throw, so the
                                         // failure comes with work already begun.
                                         sink(plain.constData(), 1000);
                                         throw std::runtime_error("the text could not be made");
                                         // Never reached, but it makes the lambda return a bool,
                                         // as the payload's type requires; without it the return
                                         // type would be void.
                                         return true;
                                     },
                                     toNothing, placeHead),
            std::runtime_error);
        int written = 0;
        QVERIFY_EXCEPTION_THROWN(key.encryptTo(
                                     [&](const SessionKey::Sink& sink) {
                                         // The payload stops normally once its sink refuses. The
                                         // caller must still get the exception of the output, not
                                         // a plain false.
                                         for (int i = 0; i < 20; ++i)
                                             if (!sink(plain.constData(), 1000))
                                                 return false;
                                         return true;
                                     },
                                     [&](const char*, qsizetype) {
                                         // Thrown at the second piece, after one was written, as a
                                         // disk that fills up halfway would do.
                                         if (++written == 2)
                                             throw std::runtime_error("the disk is full");
                                         return true;
                                     },
                                     placeHead),
            std::runtime_error);
    }
}

QTEST_GUILESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
