// The look for encrypted texts in a file's bytes as they are read: a match
// counts wherever the pieces are cut, and nothing else counts.
#include "core/files/crypto.h"

#include <QtTest>

using namespace tolvane;

// Checks that the scan for encrypted texts gives the same answer however a text is cut. Each row's
// text goes to a fresh scan with every piece size and every length of first piece, so a match is
// split at each possible place.
class TestEncryptedTextScan : public QObject {
    Q_OBJECT

private slots:
    void mayHold_whereverThePiecesAreCut_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("mayHold");
        // Near misses: a blank for the colon, a split prefix, a missing first letter.
        QTest::newRow("plain") << QByteArray(R"({"issues":[{"desc":"ENCv1 ENC v1: NCv1:"}]})") << false;
        QTest::newRow("prefix") << QByteArray(R"({"issues":[{"desc":"ENCv1:AAAA"}]})") << true;
        // An escaped letter can spell the prefix too, so the raw bytes alone do not rule it out.
        QTest::newRow("escape") << QByteArray(R"({"issues":[{"desc":"\u0045NCv1:"}]})") << true;
        QTest::newRow("other escape") << QByteArray(R"({"issues":[{"desc":"\uAC00\n"}]})") << false;
        QTest::newRow("at the very end") << QByteArray("xxENCv1:") << true;
    }
    void mayHold_whereverThePiecesAreCut()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, mayHold);
        for (int piece = 1; piece <= text.size(); ++piece) {
            for (int first = 0; first < piece && first < text.size(); ++first) {
                crypto::EncryptedTextScan scan;
                // first may be 0, so an empty piece must do no harm.
                scan.add(text.constData(), first);
                for (int at = first; at < text.size(); at += piece)
                    scan.add(text.constData() + at, std::min<qint64>(piece, text.size() - at));
                QVERIFY2(scan.mayHold() == mayHold,
                    qPrintable(QStringLiteral("pieces of %1 after %2").arg(piece).arg(first)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestEncryptedTextScan)
#include "tst_encrypted_text_scan.moc"
