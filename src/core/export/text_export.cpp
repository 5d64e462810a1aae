#include "core/export/text_export.h"

#include "core/export/export_set.h"

#include "core/shell/failure.h"
#include "core/shell/platform.h"

#include <QStringList>

namespace tolvane {

namespace {
void appendCsvRow(QByteArray& out, const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted << csv_field(f);
    out += quoted.join(QLatin1Char(',')).toUtf8();
    out += "\r\n";
}
} // namespace

QByteArray format_txt(const Document& issues, const std::vector<int>& set)
{
    QStringList lines;
    for (const int pos : set) {
        const json::Value& issue = issue_at(issues, pos);
        lines << QString::number(pos + 1) + QStringLiteral(". ") + doc::issueName(issue);
        const QString desc = doc::issueDesc(issue).trimmed();
        if (!desc.isEmpty())
            lines << QStringLiteral("   - ") + desc;
        for (const json::Value& link : doc::issueLinks(issue)) {
            const QString text = doc::linkText(link);
            const QString note = doc::linkNote(link);
            if (!text.isEmpty())
                lines << QStringLiteral("   * ") + text;
            if (!note.isEmpty())
                lines << QStringLiteral("     (") + note + QLatin1Char(')');
        }
        lines << QString();
    }
    QString text = lines.join(QLatin1Char('\n'));
    // A CR LF pair inside a description is one line break; left alone it
    // would come out as CR CR LF under the Windows line ending.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return platform::toPlatformLineEndings(text).toUtf8();
}

QString csv_field(const QString& field)
{
    static const QString special = QStringLiteral(",\"\r\n");
    bool needsQuotes = false;
    for (const QChar c : field) {
        if (special.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return field;
    QString inner = field;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QByteArray format_csv(const Document& issues, const std::vector<int>& set)
{
    QByteArray out("\xEF\xBB\xBF");
    // The header stays Korean in every language, so spreadsheets built on it keep working.
    appendCsvRow(out,
        { QStringLiteral(u"번호"), QStringLiteral(u"이슈명"), QStringLiteral(u"이슈 설명"), QStringLiteral(u"링크"),
            QStringLiteral(u"주석") });
    for (const int pos : set) {
        const json::Value& issue = issue_at(issues, pos);
        const QString number = QString::number(pos + 1);
        const QString name = doc::issueName(issue);
        const QString desc = doc::issueDesc(issue);
        const json::Array& links = doc::issueLinks(issue);
        if (links.empty()) {
            appendCsvRow(out, { number, name, desc, QString(), QString() });
            continue;
        }
        bool first = true;
        for (const json::Value& link : links) {
            if (first)
                appendCsvRow(out, { number, name, desc, doc::linkText(link), doc::linkNote(link) });
            else
                appendCsvRow(out, { QString(), QString(), QString(), doc::linkText(link), doc::linkNote(link) });
            first = false;
        }
    }
    return out;
}

} // namespace tolvane
