// The exporters write UTF-8 straight from the document's texts, escaping as
// they go. These cases put that writing where it can slip: escapes and line
// breaks beside multi-byte characters and surrogate pairs, CR LF and CR at
// the end of a line in both line-ending modes, lone surrogates, and texts
// long enough, or escaping enough, to outgrow the first buffer. Each export
// is compared with the format spelled out on strings: the text composed,
// then encoded whole.
#include "core/document/document.h"
#include "core/export/export_set.h"
#include "core/export/html_export.h"
#include "core/export/text_export.h"
#include "core/shell/platform.h"

#include <QRegularExpression>
#include <QtTest>

using namespace tolvane;

namespace {
using Ending = platform::LineEnding;

// The line-ending mode is process-wide state, so this result depends on the last setTextLineEnding
// call. A model and the export it is compared with must run under the same mode.
QByteArray encoded(const QString& lfText)
{
    return platform::toPlatformLineEndings(lfText).toUtf8();
}

// TXT: the lines joined by LF, a CR LF pair read as one line break.
QByteArray txtModel(const QString& name, const QString& desc, const QString& link, const QString& note)
{
    // The number is fixed at 1 because the models describe a document of one issue with one link.
    // A case with more issues or links would need the numbering and the link lines repeated here.
    QString text = QStringLiteral("1. ") + name + QLatin1Char('\n');
    // Only the description is trimmed, and it is left out when nothing but blanks remain. Link and
    // note are tested and written untrimmed. The text "\nmiddle\n" arrives here as "\nmiddle\nd"
    // and gives the line "   - middle", then "d".
    if (!desc.trimmed().isEmpty())
        text += QStringLiteral("   - ") + desc.trimmed() + QLatin1Char('\n');
    if (!link.isEmpty())
        text += QStringLiteral("   * ") + link + QLatin1Char('\n');
    if (!note.isEmpty())
        text += QStringLiteral("     (") + note + QStringLiteral(")\n");
    // This runs on the composed text, not on each field, because a CR that ends a name or link
    // meets the LF appended above. The name "n끝\r" therefore ends in a single LF. Of CR CR LF only
    // the last two characters merge, so one CR stays.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return encoded(text);
}

QString csvModelField(const QString& text)
{
    // Without the multiline option ^ matches at the very start only, so a formula character after
    // an inner line break gets no apostrophe. The name has "n" in front and the link a scheme, so
    // the description and the note are the fields that reach this rule.
    static const QRegularExpression formula(QStringLiteral("^[=+\\-@\t\r]"));
    const QString f = formula.match(text).hasMatch() ? QLatin1Char('\'') + text : text;
    // The test looks at the text with its apostrophe already added. The note "\r=끝" needs both
    // steps: the leading CR earns the apostrophe, and the same CR then forces quotes around the
    // whole field.
    if (!f.contains(QRegularExpression(QStringLiteral("[,\"\r\n]"))))
        return f;
    // replace() changes the string it is called on, hence the copy of the const f. The note "both"
    // with its own quotes becomes """both""": one quote opens the field and two stand for the
    // quote inside.
    return QLatin1Char('"') + QString(f).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QByteArray csvModelRow(const QString& name, const QString& desc, const QString& link, const QString& note)
{
    // The row ends in CR LF in both modes and does not pass through encoded(), so line breaks
    // inside a field also stay exactly as the issue holds them.
    return (QStringList { QStringLiteral("1"), csvModelField(name), csvModelField(desc), csvModelField(link),
                csvModelField(note) }
                .join(QLatin1Char(','))
        + QStringLiteral("\r\n"))
        .toUtf8();
}

QString htmlModelEscape(const QString& t, bool lineBreaks)
{
    QString out = t;
    // The ampersand has to go first. Were it replaced after the others, the "&lt;" made from "<"
    // would turn into "&amp;lt;".
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"))
        .replace(QLatin1Char('\''), QLatin1String("&#x27;"));
    // Only the LF becomes a tag, so the CR of a CR LF pair stays in front of it: "한\r\n글" gives
    // "한\r<br>글".
    return lineBreaks ? out.replace(QLatin1Char('\n'), QLatin1String("<br>")) : out;
}

// An anchor when the expression finds the scheme (it finds nothing in
// ill-formed UTF-16).
QString htmlModelLink(const QString& link)
{
    static const QRegularExpression scheme(
        QStringLiteral("^(https?|ftp|file)://"), QRegularExpression::CaseInsensitiveOption);
    if (!scheme.match(link).hasMatch())
        return htmlModelEscape(link, true);
    // The link is escaped twice in different ways. The href keeps a line feed as it is, since a
    // tag cannot stand inside an attribute, while the visible text shows it as <br>.
    return QStringLiteral("<a href=\"") + htmlModelEscape(link, false) + QStringLiteral("\" target=\"_blank\">")
        + htmlModelEscape(link, true) + QStringLiteral("</a>");
}

QByteArray htmlModelBody(const QString& name, const QString& desc, const QString& link, const QString& note)
{
    return encoded(QStringLiteral("<tr><td rowspan=\"1\">1</td><td rowspan=\"1\">") + htmlModelEscape(name, true)
        + QStringLiteral("</td><td rowspan=\"1\">") + htmlModelEscape(desc, true) + QStringLiteral("</td><td>")
        + htmlModelLink(link) + QStringLiteral("</td><td>") + htmlModelEscape(note, true)
        + QStringLiteral("</td></tr>"));
}

QByteArray tbodyOf(const QByteArray& page)
{
    const int from = page.indexOf("<tbody>");
    const int to = page.lastIndexOf("</tbody>");
    // The 7 is the length of "<tbody>". When a tag is missing, the marker text is returned so that
    // the comparison fails instead of two empty strings passing as equal.
    return from < 0 || to < from ? QByteArray("<no tbody>") : page.mid(from + 7, to - from - 7);
}

QString sameText(const QString& s)
{
    return s;
}
} // namespace

class TestExportBytes : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after every data row. The loops below end in CR LF mode, which would
    // otherwise carry over into the next row.
    void cleanup() { platform::setTextLineEnding(Ending::LF); }

    void everyExport_matchesTheFormatComposedOnStrings_data()
    {
        QTest::addColumn<QString>("text");
        // The pair is 0xD83D followed by 0xDC1B, four bytes in UTF-8. The lone surrogates in the
        // cases below are these same two halves.
        const QString pair = QString::fromUcs4(U"\U0001F41B");
        const QString bigHangul = QString(200000, QChar(0xD55C)); // 600,000 bytes of UTF-8
        const struct {
            const char* name;
            QString text;
        } cases[] = {
            { "ascii", QStringLiteral("plain text") },
            { "escapes beside hangul", QStringLiteral(u"한&글<\"',>한") },
            { "escapes beside a surrogate pair", pair + QStringLiteral("&") + pair + QStringLiteral("\n") + pair },
            { "LF after a two-byte character", QStringLiteral(u"é\né") },
            { "CR LF inside", QStringLiteral(u"한\r\n글") },
            { "CR alone inside", QStringLiteral(u"한\r글") },
            { "CR CR LF", QStringLiteral("a\r\r\nb") },
            { "CR at the end", QStringLiteral(u"끝\r") },
            { "CR first", QStringLiteral(u"\r=끝") },
            { "formula first", QStringLiteral("=HYPERLINK(\"http://x/\",\"y\")") },
            { "LF at both ends", QStringLiteral("\nmiddle\n") },
            { "quotes at both ends", QStringLiteral("\"both\"") },
            { "lone high surrogate at the end", QStringLiteral("a") + QChar(0xD83D) },
            { "lone high surrogate before an escape", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("&b") },
            { "lone low surrogate", QChar(0xDC1B) + QStringLiteral("x") },
            { "high surrogate twice then low", QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDC1B) },
            { "byte-order mark first", QChar(0xFEFF) + QStringLiteral("bom") },
            { "long hangul", bigHangul },
            { "long run of escapes", QString(300000, QLatin1Char('&')) },
            { "long run of quotes and line breaks",
                QString(100000, QLatin1Char('"')) + QString(100000, QLatin1Char('\n')) },
            { "long mixed text",
                QString(QStringLiteral(u"줄 & <b>\r\n") + pair + QStringLiteral(", \"x\"\n")).repeated(20000) },
        };
        for (const auto& c : cases)
            QTest::newRow(c.name) << c.text;
    }
    void everyExport_matchesTheFormatComposedOnStrings()
    {
        // Because of its prefix the link becomes an anchor in the HTML, except in the cases with a
        // lone surrogate, where the model's expression finds nothing and the cell stays plain
        // text.
        QFETCH(QString, text);
        // The text in every member, each a little different, so that a member
        // written from the wrong text shows.
        const QString name = QStringLiteral("n") + text, desc = text + QStringLiteral("d"),
                      link = QStringLiteral("https://x/") + text, note = text;
        const Document d { doc::makeIssue(name, desc, { doc::makeLink(link, note, true) }) };
        const std::vector<int> set { 0 };
        for (const Ending ending : { Ending::LF, Ending::CRLF }) {
            platform::setTextLineEnding(ending);
            const char* mode = ending == Ending::LF ? "LF" : "CR LF";
            QVERIFY2(formatTxt(d, set) == txtModel(name, desc, link, note), mode);
            // mid(3) drops the three bytes of the byte-order mark, and mid(1) drops the header
            // line. Joining with LF again restores the line breaks that lie inside quoted fields.
            // The CSV row expected is the same in both modes.
            QVERIFY2(
                formatCsv(d, set).mid(3).split('\n').mid(1).join('\n') == csvModelRow(name, desc, link, note), mode);
            for (const HtmlPage kind : { HtmlPage::Export, HtmlPage::PrintPreview })
                QVERIFY2(tbodyOf(htmlPageBytes(kind, d, set, sameText, QStringLiteral("ko"), kNow()))
                        == htmlModelBody(name, desc, link, note),
                    mode);
        }
    }

    void linkCell_anchorsWhereTheExpressionFindsTheScheme_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("https") << QStringLiteral("https://a/b?c=1&d=<2>");
        QTest::newRow("upper case") << QStringLiteral("HTTP://A");
        QTest::newRow("mixed case file") << QStringLiteral("FiLe:///home/x");
        QTest::newRow("ftp") << QStringLiteral("ftp://host/x");
        QTest::newRow("scheme alone") << QStringLiteral("https://");
        QTest::newRow("one slash") << QStringLiteral("http:/x");
        QTest::newRow("other scheme") << QStringLiteral("mailto:x@y");
        QTest::newRow("shorter than a scheme") << QStringLiteral("ftp");
        QTest::newRow("blank first") << QStringLiteral(" http://x");
        // U+017F folds to s when case is ignored in Unicode matching, so the expression takes it
        // for the s of "https". A plain ASCII comparison in the exporter would differ here.
        QTest::newRow("long s for s") << QStringLiteral(u"http\u017F://x");
        QTest::newRow("hangul head") << QStringLiteral(u"http한://x");
        QTest::newRow("pair after the scheme") << QStringLiteral("http://x/") + QString::fromUcs4(U"\U0001F41B");
        QTest::newRow("lone surrogate after the scheme") << QStringLiteral("http://x/") + QChar(0xD83D);
        QTest::newRow("line break in the link") << QStringLiteral("https://x/\ny");
    }
    void linkCell_anchorsWhereTheExpressionFindsTheScheme()
    {
        QFETCH(QString, link);
        for (const Ending ending : { Ending::LF, Ending::CRLF }) {
            platform::setTextLineEnding(ending);
            const Document d { doc::makeIssue(QString(), QString(), { doc::makeLink(link, QString(), true) }) };
            QCOMPARE(tbodyOf(htmlPageBytes(HtmlPage::Export, d, { 0 }, sameText, QStringLiteral("ko"), kNow())),
                htmlModelBody(QString(), QString(), link, QString()));
        }
        // Neither side passes through encoded() here, so the line breaks are compared as they
        // stand in the string, without the conversion the page bytes get.
        QCOMPARE(htmlLink(link).toUtf8(), htmlModelLink(link).toUtf8());
    }

private:
    static QDateTime kNow() { return QDateTime(QDate(2024, 1, 31), QTime(9, 5, 12)); }
};

QTEST_GUILESS_MAIN(TestExportBytes)
#include "tst_export_bytes.moc"
