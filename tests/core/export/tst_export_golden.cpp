// Exports of a document whose issues carry none of the state, tag and due
// members are the bytes they were before those fields existed: the files
// under tests/data/export_golden/ were written by that version. Members that
// read as nothing (a state other than done, no tags, a date that does not
// parse) and the stamps, which no export shows, change no byte either.
//
// TOLVANE_WRITE_GOLDEN=1 writes the files anew instead of comparing; only
// for a change of format that is meant.
#include "core/document/document.h"
#include "core/document/issue_schema.h"
#include "core/export/export_set.h"
#include "core/export/html_export.h"
#include "core/export/text_export.h"
#include "core/files/json_reader.h"
#include "core/files/project_file.h"
#include "core/shell/platform.h"

#include <QFile>
#include <QtTest>
#include <functional>

using namespace tolvane;

namespace {
using Ending = platform::LineEnding;

const QString kFolder = QStringLiteral(TOLVANE_TEST_DATA "/export_golden/");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read ") + path.toUtf8() + '>';
    return f.readAll();
}

Document goldenDocument()
{
    return files::readProjectText(readAll(kFolder + QStringLiteral("document.json")));
}

QDateTime exportTime()
{
    return QDateTime(QDate(2027, 1, 1), QTime(9, 30, 5));
}

QString sameText(const QString& s)
{
    return s;
}

// A member set on every issue of the document, through the record's own
// JSON so that no accessor of the program is needed to write it.
Document withMember(Document d, const char* key, const QByteArray& valueJson)
{
    const json::Value value = json::parseJson(valueJson);
    for (json::Value& issue : d)
        issue.set(QString::fromLatin1(key), value);
    return d;
}

struct Format {
    const char* file;
    std::function<QByteArray(const Document&, const std::vector<int>&)> make;
};

const std::vector<Format>& formats()
{
    static const std::vector<Format> all {
        { "txt", [](const Document& d, const std::vector<int>& s) { return formatTxt(d, s); } },
        { "csv", [](const Document& d, const std::vector<int>& s) { return formatCsv(d, s); } },
        { "html",
            [](const Document& d, const std::vector<int>& s) {
                return htmlPageBytes(HtmlPage::Export, d, s, sameText, QStringLiteral("ko"), exportTime());
            } },
        { "preview.html",
            [](const Document& d, const std::vector<int>& s) {
                return htmlPageBytes(HtmlPage::PrintPreview, d, s, sameText, QStringLiteral("ko"), exportTime());
            } },
    };
    return all;
}
} // namespace

Q_DECLARE_METATYPE(Document)

class TestExportGolden : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { platform::setTextLineEnding(Ending::LF); }

    void withoutTheNewFields_bytesAsBefore_data()
    {
        QTest::addColumn<Document>("document");
        const Document plain = goldenDocument();
        QVERIFY(plain.size() > 5);
        QTest::newRow("as read") << plain;
        QTest::newRow("created and modified stamps") << withMember(
            withMember(plain, "created", "\"2027-01-01T09:30:00+09:00\""), "modified", "\"2027-01-02T18:00:00+09:00\"");
        QTest::newRow("state other than done") << withMember(plain, "state", "\"open\"");
        QTest::newRow("state not a string") << withMember(plain, "state", "true");
        QTest::newRow("no tags") << withMember(plain, "tags", "[]");
        QTest::newRow("tags not strings") << withMember(plain, "tags", "[1, null, {}]");
        QTest::newRow("tags not an array") << withMember(plain, "tags", "\"ui\"");
        QTest::newRow("due not a date") << withMember(plain, "due", "\"tomorrow\"");
        QTest::newRow("due an impossible date") << withMember(plain, "due", "\"2027-02-30\"");
        QTest::newRow("due not a string") << withMember(plain, "due", "20270131");
    }
    void withoutTheNewFields_bytesAsBefore()
    {
        QFETCH(Document, document);
        const bool write
            = qEnvironmentVariableIsSet("TOLVANE_WRITE_GOLDEN") && qstrcmp(QTest::currentDataTag(), "as read") == 0;
        const std::vector<int> set = exportSet(document, std::nullopt);
        for (const Ending ending : { Ending::LF, Ending::CRLF }) {
            platform::setTextLineEnding(ending);
            for (const Format& f : formats()) {
                const QString name = QStringLiteral("%1.%2").arg(
                    QLatin1String(ending == Ending::LF ? "lf" : "crlf"), QLatin1String(f.file));
                const QByteArray bytes = f.make(document, set);
                if (write) {
                    QFile out(kFolder + name);
                    QVERIFY(out.open(QIODevice::WriteOnly));
                    out.write(bytes);
                    continue;
                }
                QVERIFY2(bytes == readAll(kFolder + name), qPrintable(name));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestExportGolden)
#include "tst_export_golden.moc"
