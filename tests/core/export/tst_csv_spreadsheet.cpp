// The CSV export as a spreadsheet reads it: LibreOffice, headless, imports
// the file the way its dialog offers it (UTF-8, comma, double quote) and
// writes its flat document, whose cells are compared with what the issues
// hold. Hangul, emoji, line breaks inside a cell, doubled quotes and the
// columns of the state, tags and due date must land in their own cells.
#include "core/document/document.h"
#include "core/export/text_export.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

using namespace tolvane;

namespace {

struct Cell {
    QString text;
    QString type; // office:value-type: "string", "float", "date", ...
};
using Sheet = QVector<QVector<Cell>>;

// The first table of a flat OpenDocument spreadsheet, repeated cells spelled out.
Sheet readSheet(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    Sheet sheet;
    QXmlStreamReader xml(&f);
    Cell cell;
    int repeat = 1;
    int paragraphs = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.qualifiedName() == QLatin1String("table:table-row")) {
                sheet.append(QVector<Cell>());
            } else if (xml.qualifiedName() == QLatin1String("table:table-cell")
                || xml.qualifiedName() == QLatin1String("table:covered-table-cell")) {
                cell = Cell { QString(), xml.attributes().value(QLatin1String("office:value-type")).toString() };
                repeat = qMax(1, xml.attributes().value(QLatin1String("table:number-columns-repeated")).toInt());
                paragraphs = 0;
            } else if (xml.qualifiedName() == QLatin1String("text:p")) {
                if (paragraphs++ > 0)
                    cell.text += QLatin1Char('\n');
                cell.text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement()) {
            if (xml.qualifiedName() == QLatin1String("table:table-cell")
                || xml.qualifiedName() == QLatin1String("table:covered-table-cell")) {
                // A row's trailing empty cells are one repeated cell to the sheet's edge.
                if (!sheet.isEmpty() && (repeat < 100 || !cell.text.isEmpty()))
                    for (int i = 0; i < repeat; ++i)
                        sheet.last().append(cell);
            } else if (xml.qualifiedName() == QLatin1String("table:table")) {
                break;
            }
        }
    }
    // Empty rows and empty cells at the end carry nothing.
    for (auto& row : sheet)
        while (!row.isEmpty() && row.last().text.isEmpty())
            row.removeLast();
    while (!sheet.isEmpty() && sheet.last().isEmpty())
        sheet.removeLast();
    return sheet;
}

QStringList texts(const QVector<Cell>& row)
{
    QStringList out;
    for (const Cell& c : row)
        out << c.text;
    return out;
}

json::Value withFields(json::Value issue, bool done, const QStringList& tags, const QString& due)
{
    if (done)
        issue.set(QStringLiteral("state"), json::Value(QStringLiteral("done")));
    json::Array list;
    for (const QString& t : tags)
        list.push_back(json::Value(t));
    if (!list.empty())
        issue.set(QStringLiteral("tags"), json::Value(std::move(list)));
    if (!due.isEmpty())
        issue.set(QStringLiteral("due"), json::Value(due));
    return issue;
}

} // namespace

class TestCsvSpreadsheet : public QObject {
    Q_OBJECT

private slots:
    void csv_cellsAsTheSpreadsheetReadsThem()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice is not installed (scripts/dev.sh test installs libreoffice-calc-nogui)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString emoji = QString::fromUcs4(U"\U0001F41B");
        const Document issues {
            doc::makeIssue(QStringLiteral("plain"), QString(), {}),
            withFields(doc::makeIssue(QStringLiteral(u"한글 ") + emoji, QStringLiteral("line 1\nline \"2\""),
                           { doc::makeLink(QStringLiteral("https://x/?a=1,b=2"), QStringLiteral(u"주석"), true),
                               doc::makeLink(QStringLiteral("C:\\x"), QString(), false) }),
                true, { QStringLiteral(u"긴급"), QStringLiteral("ui") }, QStringLiteral("2027-01-31")),
            withFields(doc::makeIssue(QStringLiteral("B, \"q\""), QString(), {}), false,
                { QStringLiteral("say \"hi\""), emoji }, QString()),
        };
        const QString csv = dir.filePath(QStringLiteral("issues.csv"));
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(formatCsv(issues, { 2, 1, 0 }));
        }
        QProcess office;
        office.setProcessChannelMode(QProcess::MergedChannels);
        office.start(soffice,
            { QStringLiteral("-env:UserInstallation=")
                    + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                QStringLiteral("--headless"), QStringLiteral("--norestore"),
                // Comma, double quote, UTF-8, from the first line: the import dialog's choice for this file.
                QStringLiteral("--infilter=CSV:44,34,76,1"), QStringLiteral("--convert-to"), QStringLiteral("fods"),
                QStringLiteral("--outdir"), dir.path(), csv });
        QVERIFY(office.waitForStarted());
        QVERIFY2(office.waitForFinished(240000), office.readAll().constData());
        const QString fods = dir.filePath(QStringLiteral("issues.fods"));
        QVERIFY2(QFile::exists(fods), office.readAll().constData());

        const Sheet sheet = readSheet(fods);
        QCOMPARE(sheet.size(), 5);
        QCOMPARE(texts(sheet[0]),
            QStringList({ QStringLiteral(u"번호"), QStringLiteral(u"이슈명"), QStringLiteral(u"이슈 설명"),
                QStringLiteral(u"링크"), QStringLiteral(u"주석"), QStringLiteral(u"상태"), QStringLiteral(u"태그"),
                QStringLiteral(u"기한") }));
        QCOMPARE(texts(sheet[1]),
            QStringList({ QStringLiteral("3"), QStringLiteral("B, \"q\""), QString(), QString(), QString(), QString(),
                QStringLiteral("say \"hi\", ") + emoji }));
        QCOMPARE(texts(sheet[2]).mid(0, 7),
            QStringList({ QStringLiteral("2"), QStringLiteral(u"한글 ") + emoji, QStringLiteral("line 1\nline \"2\""),
                QStringLiteral("https://x/?a=1,b=2"), QStringLiteral(u"주석"), QStringLiteral(u"완료"),
                QStringLiteral(u"긴급, ui") }));
        // The due date is a date to the sheet, so it sorts and filters as one.
        QCOMPARE(sheet[2].size(), 8);
        QCOMPARE(sheet[2][7].type, QStringLiteral("date"));
        QCOMPARE(texts(sheet[3]), QStringList({ QString(), QString(), QString(), QStringLiteral("C:\\x") }));
        QCOMPARE(texts(sheet[4]), QStringList({ QStringLiteral("1"), QStringLiteral("plain") }));
    }
};

QTEST_GUILESS_MAIN(TestCsvSpreadsheet)
#include "tst_csv_spreadsheet.moc"
