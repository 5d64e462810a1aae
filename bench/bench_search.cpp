// How long one search takes over a large notebook: every search scans the
// whole document, so this is what a user waits for after pressing Enter.
#include "core/view/search.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace tolvane;

namespace {

// The query "서버" is in this list and "없는말" is not, nor is it in the link targets, so the no-match
// rows really find nothing.
const QStringList kWords = {
    QStringLiteral("서버"),
    QStringLiteral("점검"),
    QStringLiteral("배포"),
    QStringLiteral("회의록"),
    QStringLiteral("오류"),
    QStringLiteral("데이터베이스"),
    QStringLiteral("백업"),
    QStringLiteral("사용자"),
    QStringLiteral("요청"),
    QStringLiteral("Release"),
    QStringLiteral("timeout"),
    QStringLiteral("Login"),
    QStringLiteral("API"),
    QStringLiteral("cache"),
    QStringLiteral("CSV"),
    QStringLiteral("설정"),
    QStringLiteral("네트워크"),
    QStringLiteral("Build"),
};

// Draws with replacement, so a word can repeat. Each draw advances the caller's generator, so
// changing a word count changes everything generated after it.
QString sentence(QRandomGenerator& rng, int words)
{
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << kWords.at(rng.bounded(kWords.size()));
    return out.join(QLatin1Char(' '));
}

Document makeDocument(int count)
{
    QRandomGenerator rng(20240501); // fixed seed: the same notebook every run
    Document d;
    d.reserve(count);
    for (int i = 0; i < count; ++i) {
        json::Array links;
        // The upper bound is exclusive: an issue gets 0 to 3 links.
        const int linkCount = rng.bounded(4);
        for (int k = 0; k < linkCount; ++k) {
            // An even split between web addresses and file paths; i = 7, k = 1 gives a target
            // ending in "wiki/7/문서_1" for the former.
            const QString target = rng.bounded(2)
                ? QStringLiteral("https://intra.example.org/wiki/%1/문서_%2").arg(i).arg(k)
                : QStringLiteral("C:/Users/user/문서/프로젝트 %1/보고서_%2.xlsx").arg(i).arg(k);
            // The flag is false for one draw in five.
            links.push_back(doc::makeLink(target, sentence(rng, 4), rng.bounded(5) != 0));
        }
        d.push_back(
            doc::makeIssue(QStringLiteral("#%1 ").arg(i) + sentence(rng, 5), sentence(rng, 25), std::move(links)));
    }
    return d;
}

} // namespace

class BenchSearch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the test functions, which keeps building the 5000 issues out
    // of the timings.
    void initTestCase() { m_doc = makeDocument(5000); }

    void filterIssues_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("includeLinks");
        // A common word hits early in most issues; a missing one reads every text.
        QTest::newRow("common word, names and descriptions") << QStringLiteral("서버") << false;
        QTest::newRow("common word, with links") << QStringLiteral("서버") << true;
        QTest::newRow("no match, names and descriptions") << QStringLiteral("없는말") << false;
        QTest::newRow("no match, with links") << QStringLiteral("없는말") << true;
        // The word list has only "timeout", so this row finds something only if case is ignored.
        QTest::newRow("Latin capitals, with links") << QStringLiteral("TIMEOUT") << true;
    }

    void filterIssues()
    {
        QFETCH(QString, query);
        QFETCH(bool, includeLinks);
        std::vector<int> hits;
        // The block may run many times per row; hits keeps the last result for the check below.
        QBENCHMARK
        {
            hits = filter_issues(m_doc, query, includeLinks);
        }
        QVERIFY(hits.size() <= m_doc.size());
    }

private:
    Document m_doc;
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(BenchSearch)
#include "bench_search.moc"
