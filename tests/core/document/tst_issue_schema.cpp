// How an issue's members read, the same for every reader, and the table's
// columns as the fields place them.
#include "core/document/issue_schema.h"
#include "core/files/json_reader.h"

#include <QtTest>
#include <algorithm>

using namespace tolvane;
using schema::Field;

class TestIssueSchema : public QObject {
    Q_OBJECT

private slots:
    void members_readByTheirKind_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("links");
        QTest::addColumn<bool>("active");
        QTest::newRow("all present") << R"({"name":"a","links":[{},{}],"active":true})"
                                     << "a" << 2 << true;
        QTest::newRow("absent") << "{}"
                                << "" << 0 << true;
        QTest::newRow("null") << R"({"name":null,"links":null,"active":null})"
                              << "" << 0 << false;
        QTest::newRow("other types") << R"({"name":5,"links":{"x":1},"active":0})"
                                     << "" << 0 << false;
        QTest::newRow("empty texts and arrays are false") << R"({"active":""})"
                                                          << "" << 0 << false;
        QTest::newRow("a non-empty text is true") << R"({"active":"no"})"
                                                  << "" << 0 << true;
        QTest::newRow("a repeated name: the last, as the reader keeps it") << R"({"name":"one","name":"two"})"
                                                                           << "two" << 0 << true;
        QTest::newRow("a key only like the name") << R"({"Name":"x","names":"y","nam":"z"})"
                                                  << "" << 0 << true;
        QTest::newRow("not an object") << R"(["name","a"])"
                                       << "" << 0 << true;
        QTest::newRow("a text") << R"("name")"
                                << "" << 0 << true;
    }
    void members_readByTheirKind()
    {
        QFETCH(QString, record);
        QFETCH(QString, name);
        QFETCH(int, links);
        QFETCH(bool, active);
        const json::Value r = json::parse_json(record.toUtf8());
        QCOMPARE(schema::text(r, Field::Name), name);
        QCOMPARE(int(schema::links(r).size()), links);
        QCOMPARE(schema::flag(r, Field::Active), active);
    }

    void setMember_keepsTheOtherMembersInPlace()
    {
        json::Value r = json::parse_json(QByteArrayLiteral(R"({"x":1,"name":"a","y":[2]})"));
        schema::setMember(r, Field::Name, QStringLiteral("b"));
        schema::setMember(r, Field::Desc, QStringLiteral("d"));
        QCOMPARE(r, json::parse_json(QByteArrayLiteral(R"({"x":1,"name":"b","y":[2],"desc":"d"})")));
    }

    // A reader that shares one text per member name gets the field's own.
    void knownKey_findsEachFieldAndNothingElse()
    {
        const auto isKey = [](const QByteArray& bytes) {
            return std::any_of(schema::kFields.begin(), schema::kFields.end(),
                [&](const schema::FieldSpec& f) { return bytes == f.key; });
        };
        for (const schema::FieldSpec& f : schema::kFields) {
            const QByteArray k(f.key);
            const QString* found = schema::knownKey(k.constData(), k.size());
            QVERIFY(found);
            QVERIFY(found->isSharedWith(schema::key(f.field)));
            // Near misses find nothing, unless they are another field's key.
            for (const QByteArray& near : QList<QByteArray> { k.left(k.size() - 1), k + "s", k.toUpper() }) {
                const QString* other = schema::knownKey(near.constData(), near.size());
                QCOMPARE(other != nullptr, isKey(near));
                if (other)
                    QCOMPARE(*other, QString::fromLatin1(near));
            }
        }
        QVERIFY(!schema::knownKey("issues", 6));
    }

    // Every column is one field's, its header a text, and it spans the
    // issue's rows exactly when the field is the issue's own.
    void columns_eachShowsOneField()
    {
        for (int c = 0; c < schema::kColumnCount; ++c) {
            int fields = 0;
            for (const schema::FieldSpec& f : schema::kFields)
                fields += int(f.column) == c;
            QCOMPARE(fields, 1);
            const schema::FieldSpec* f = schema::specOfColumn(c);
            QVERIFY(f && f->header && *f->header);
            QCOMPARE(schema::columnSpansIssue(c), f->level == schema::Level::Issue);
        }
        QVERIFY(!schema::specOfColumn(-1) && !schema::specOfColumn(schema::kColumnCount));
        QVERIFY(!schema::columnSpansIssue(schema::kColumnCount));
    }
};

QTEST_GUILESS_MAIN(TestIssueSchema)
#include "tst_issue_schema.moc"
