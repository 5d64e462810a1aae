// How an issue's members read, the same for every reader, and the table's
// columns as the fields place them.
#include "core/document/issue_schema.h"
#include "core/files/json_reader.h"

#include <QtTest>
#include <algorithm>

using namespace tolvane;
using schema::Field;

// A list of texts given as "a|b|c"; "" for none.
QStringList words(const char* joined)
{
    // The bytes are taken as UTF-8, since the rows pass Hangul in plain literals.
    const QString s = QString::fromUtf8(joined);
    // Splitting an empty string would give one empty text, not an empty list, hence the check.
    // Empty parts between bars are kept: "a||c" gives three texts, the middle one empty.
    return s.isEmpty() ? QStringList() : s.split(QLatin1Char('|'));
}

// Reading is tested by tables: QtTest runs a slot once for each row its _data partner adds. The
// other slots check writing, key lookup and the column layout. Each builds its own record, so no
// slot depends on another having run.
class TestIssueSchema : public QObject {
    Q_OBJECT

private slots:
    // The rows separate a missing member from one that holds something unusable. Only a missing
    // "active" reads as true; a present one is judged by its value.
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
        // Null counts as present, so "active" is false here although it is true when absent.
        QTest::newRow("null") << R"({"name":null,"links":null,"active":null})"
                              << "" << 0 << false;
        // Nothing is converted: the number 5 does not become the text "5", and an object with one
        // member still counts as no links.
        QTest::newRow("other types") << R"({"name":5,"links":{"x":1},"active":0})"
                                     << "" << 0 << false;
        QTest::newRow("empty texts and arrays are false") << R"({"active":""})"
                                                          << "" << 0 << false;
        // Only emptiness decides for a text; the word "no" has no meaning of its own.
        QTest::newRow("a non-empty text is true") << R"({"active":"no"})"
                                                  << "" << 0 << true;
        QTest::newRow("a repeated name: the last, as the reader keeps it") << R"({"name":"one","name":"two"})"
                                                                           << "two" << 0 << true;
        // Keys match whole and by case. The three differ by a capital, one letter more and one
        // letter less, so all fields read as absent.
        QTest::newRow("a key only like the name") << R"({"Name":"x","names":"y","nam":"z"})"
                                                  << "" << 0 << true;
        // An array that merely contains a key's text has no members, so "active" falls back to
        // true as for an empty object.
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
        const json::Value r = json::parseJson(record.toUtf8());
        QCOMPARE(schema::text(r, Field::Name), name);
        // QCOMPARE needs one type on both sides, hence the cast.
        QCOMPARE(int(schema::links(r).size()), links);
        QCOMPARE(schema::flag(r, Field::Active), active);
    }

    // State, tags, due and the stamps read leniently: what is not in their
    // form reads as none, never as a failure.
    void issueFields_readByTheirKind_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QString>("created"); // as UTC, ISO; empty for unknown
        QTest::addColumn<bool>("overdue"); // on 2027-01-15
        // A default QDate is invalid, and two such dates compare equal, so this one value stands
        // for every due date that is absent or unreadable.
        const QDate none;
        QTest::newRow("absent") << "{}" << false << QStringList() << none << "" << false;
        // 09:30 at +09:00 is 00:30 UTC on the same day, which is what the expected text holds.
        QTest::newRow("all set") << R"({"state":"done","tags":["ui","긴급"],"due":"2027-01-31",)"
                                    R"("created":"2027-01-01T09:30:00+09:00"})"
                                 << true << words("ui|긴급") << QDate(2027, 1, 31) << "2027-01-01T00:30:00Z" << false;
        QTest::newRow("null members") << R"({"state":null,"tags":null,"due":null,"created":null})" << false
                                      << QStringList() << none << "" << false;
        QTest::newRow("wrong types") << R"({"state":true,"tags":"ui","due":20270101,"created":5})" << false
                                     << QStringList() << none << "" << false;
        // The state is matched by case, so "Done" leaves the issue open.
        QTest::newRow("state spelled otherwise")
            << R"({"state":"Done"})" << false << QStringList() << none << "" << false;
        // Due on the 14th with the check made on the 15th: one day past is enough.
        QTest::newRow("open state text") << R"({"state":"open","due":"2027-01-14"})" << false << QStringList()
                                         << QDate(2027, 1, 14) << "" << true;
        QTest::newRow("done is never overdue")
            << R"({"state":"done","due":"2020-01-01"})" << true << QStringList() << QDate(2020, 1, 1) << "" << false;
        QTest::newRow("due today is not overdue")
            << R"({"due":"2027-01-15"})" << false << QStringList() << QDate(2027, 1, 15) << "" << false;
        // Of seven entries three are texts, and the empty one counts among them, so the expected
        // list has an empty second tag. Reading keeps what parseTags would drop from typed input.
        QTest::newRow("tags: non-texts skipped, Hangul and spaces kept")
            << R"({"tags":[1,"한글 태그",null,["x"],"",{"a":"b"},"ui"]})" << false << words("한글 태그||ui") << none
            << "" << false;
        QTest::newRow("tags an object") << R"({"tags":{"a":"b"}})" << false << QStringList() << none << "" << false;
        // The form is right but February has no 30th, so the calendar is checked as well as the
        // pattern.
        QTest::newRow("no such day") << R"({"due":"2027-02-30"})" << false << QStringList() << none << "" << false;
        QTest::newRow("date with a time")
            << R"({"due":"2027-01-01T00:00:00"})" << false << QStringList() << none << "" << false;
        QTest::newRow("date other forms") << R"({"due":"2027-1-1"})" << false << QStringList() << none << "" << false;
        // Ten characters with hyphens in the right places; only a check of each year character for
        // being a digit turns this away.
        QTest::newRow("date signed year") << R"({"due":"+027-01-01"})" << false << QStringList() << none << "" << false;
        // These full-width digits are digits to Unicode too, so a test such as QChar::isDigit
        // would let them through; only ASCII digits count.
        QTest::newRow("date with letters")
            << R"({"due":"２０２７-01-01"})" << false << QStringList() << none << "" << false;
        QTest::newRow("stamp a date alone")
            << R"({"created":"2027-01-01"})" << false << QStringList() << none << "" << false;
        QTest::newRow("stamp nonsense") << R"({"created":"2027-01-01Tnoon"})" << false << QStringList() << none << ""
                                        << false;
        QTest::newRow("stamp in UTC") << R"({"created":"2027-01-01T23:59:59Z"})" << false << QStringList() << none
                                      << "2027-01-01T23:59:59Z" << false;
        // 20:00 plus 5:30 is 25:30, hence 01:30 on the next day.
        QTest::newRow("stamp west of UTC") << R"({"created":"2027-01-01T20:00:00-05:30"})" << false << QStringList()
                                           << none << "2027-01-02T01:30:00Z" << false;
        QTest::newRow("not an object") << R"(["state","done"])" << false << QStringList() << none << "" << false;
    }
    void issueFields_readByTheirKind()
    {
        QFETCH(QString, record);
        QFETCH(bool, done);
        QFETCH(QStringList, tags);
        QFETCH(QDate, due);
        QFETCH(QString, created);
        QFETCH(bool, overdue);
        const json::Value r = json::parseJson(record.toUtf8());
        QCOMPARE(schema::isDone(r), done);
        QCOMPARE(schema::tags(r), tags);
        QCOMPARE(schema::date(r, Field::Due), due);
        const QDateTime c = schema::stamp(r, Field::Created);
        // Comparing in UTC makes the expected text independent of the offset in the record; an
        // invalid stamp becomes the empty text used in the table.
        QCOMPARE(c.isValid() ? c.toUTC().toString(Qt::ISODate) : QString(), created);
        // No row has a "modified" member, so a valid result would mean that another member was
        // read in its place.
        QVERIFY(!schema::stamp(r, Field::Modified).isValid());
        // A fixed day is passed in, so the result does not change with the date of the run.
        QCOMPARE(schema::isOverdue(r, QDate(2027, 1, 15)), overdue);
    }

    // What the writers write is what the readers read, and "none" leaves no member.
    void issueFields_writtenAsRead()
    {
        // The state and tags start with values that read as none, so the setters must replace
        // existing members and not only add new ones.
        json::Value r = json::parseJson(QByteArrayLiteral(R"({"name":"a","state":"x","tags":[1]})"));
        const QDateTime seoul(QDate(2027, 1, 1), QTime(9, 30, 5), Qt::OffsetFromUTC, 9 * 3600);
        // The offset is in seconds and the minus covers hours and minutes together: -12600.
        // Negating the hours alone would give -02:30.
        const QDateTime west(QDate(2026, 12, 31), QTime(23, 0), Qt::OffsetFromUTC, -(3 * 3600 + 30 * 60));
        schema::setDone(r, true);
        schema::setTags(r, { QStringLiteral("긴급"), QStringLiteral("ui") });
        schema::setDate(r, Field::Due, QDate(2027, 1, 31));
        schema::setStamp(r, Field::Created, seoul);
        schema::setStamp(r, Field::Modified, west);
        QCOMPARE(r,
            json::parseJson(QByteArrayLiteral(R"({"name":"a","state":"done","tags":["긴급","ui"],)"
                                              R"("due":"2027-01-31","created":"2027-01-01T09:30:05+09:00",)"
                                              R"("modified":"2026-12-31T23:00:00-03:30"})")));
        // QDateTime equality compares the moment, not the offset; that the offsets survive is
        // proved by the texts in the comparison above.
        QCOMPARE(schema::stamp(r, Field::Created), seoul);
        QCOMPARE(schema::stamp(r, Field::Modified), west);
        // UTC is written as +00:00, not as Z, though the reader accepts both.
        QCOMPARE(schema::stampText(QDateTime(QDate(2027, 6, 1), QTime(0, 0), Qt::UTC)),
            QStringLiteral("2027-06-01T00:00:00+00:00"));
        // A local time carries the offset of its place.
        const QDateTime local = QDateTime::currentDateTime();
        // Compared in whole seconds, because the current time has milliseconds and the written
        // text has none.
        QCOMPARE(
            schema::stamp(json::Object { { schema::key(Field::Created), schema::stampText(local) } }, Field::Created)
                .toSecsSinceEpoch(),
            local.toSecsSinceEpoch());

        // Clearing removes the member: no "state":"open", empty array or null stays behind, so the
        // record ends as just its name.
        schema::setDone(r, false);
        schema::setTags(r, {});
        schema::setDate(r, Field::Due, QDate());
        schema::setStamp(r, Field::Created, QDateTime());
        schema::removeMember(r, Field::Modified);
        QCOMPARE(r, json::parseJson(QByteArrayLiteral(R"({"name":"a"})")));
        schema::removeMember(r, Field::Modified); // absent: nothing
        QCOMPARE(r, json::parseJson(QByteArrayLiteral(R"({"name":"a"})")));
    }

    void parseTags_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("empty") << "" << QStringList();
        // Empty parts are dropped after trimming, so stray commas make no tags.
        QTest::newRow("commas and spaces only") << " , ,," << QStringList();
        QTest::newRow("trimmed, inner spaces kept") << "  ui , 긴급 작업,x" << words("ui|긴급 작업|x");
        // Repeats are found without regard to case, and the first one typed decides the spelling.
        QTest::newRow("repeats dropped, first spelling kept") << "UI, ui, Ui,b" << words("UI|b");
        QTest::newRow("Hangul repeated") << "긴급,긴급" << words("긴급");
    }
    void parseTags()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, tags);
        QCOMPARE(schema::parseTags(typed), tags);
    }

    void setMember_keepsTheOtherMembersInPlace()
    {
        json::Value r = json::parseJson(QByteArrayLiteral(R"({"x":1,"name":"a","y":[2]})"));
        schema::setMember(r, Field::Name, QStringLiteral("b"));
        schema::setMember(r, Field::Desc, QStringLiteral("d"));
        // The name changes where it stands, between two members the schema does not know, and the
        // new description goes to the end.
        QCOMPARE(r, json::parseJson(QByteArrayLiteral(R"({"x":1,"name":"b","y":[2],"desc":"d"})")));
    }

    // A reader that shares one text per member name gets the field's own.
    void knownKey_findsEachFieldAndNothingElse()
    {
        // Tells whether a near miss happens to be a real key, so the loop below stays right when a
        // field is added whose key is, say, another's plus "s".
        const auto isKey = [](const QByteArray& bytes) {
            return std::any_of(schema::kFields.begin(), schema::kFields.end(),
                [&](const schema::FieldSpec& f) { return bytes == f.key; });
        };
        for (const schema::FieldSpec& f : schema::kFields) {
            const QByteArray k(f.key);
            const QString* found = schema::knownKey(k.constData(), k.size());
            QVERIFY(found);
            // Equal text is not enough: isSharedWith holds only when both strings use the same
            // data, so returning a fresh copy would fail here.
            QVERIFY(found->isSharedWith(schema::key(f.field)));
            // Near misses find nothing, unless they are another field's key.
            for (const QByteArray& near : QList<QByteArray> { k.left(k.size() - 1), k + "s", k.toUpper() }) {
                const QString* other = schema::knownKey(near.constData(), near.size());
                QCOMPARE(other != nullptr, isKey(near));
                if (other)
                    QCOMPARE(*other, QString::fromLatin1(near));
            }
        }
        // The key of the document's issue list is not a field of an issue.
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
            // Catches both a column that no field claims and one claimed by two.
            QCOMPARE(fields, 1);
            const schema::FieldSpec* f = schema::specOfColumn(c);
            // The pointer is tested before it is followed, and a failed QVERIFY leaves the slot,
            // so the next line can use it.
            QVERIFY(f && f->header && *f->header);
            QCOMPARE(schema::columnSpansIssue(c), f->level == schema::Level::Issue);
        }
        // One step outside either end must give null, not a neighbouring entry.
        QVERIFY(!schema::specOfColumn(-1) && !schema::specOfColumn(schema::kColumnCount));
        QVERIFY(!schema::columnSpansIssue(schema::kColumnCount));
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestIssueSchema)
#include "tst_issue_schema.moc"
