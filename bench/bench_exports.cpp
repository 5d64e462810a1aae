// The TXT, CSV and HTML exports and the print preview page of 20,000 and
// 100,000 issues, each timed to its bytes ready to write and printed beside
// the project Save's encoding of the same document from the same run, with
// the ratio; then each export of the document with states, tags and due
// dates beside the same export without them.
//
// BENCH_DUMP=<folder> also writes every export there (LF and CR LF line
// endings), for comparing the bytes with another build's, and each document
// as a project file, for exporting it from the program; BENCH_ISSUES=<n>
// runs one size only (for a profiler).
#include "core/document/issue_schema.h"
#include "core/export/html_export.h"
#include "core/export/text_export.h"
#include "core/files/project_io.h"
#include "core/shell/platform.h"
#include "support_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <functional>

using namespace tolvane;
using bench::ms;
using bench::say;
using bench::timed;

namespace {

// The realistic document with what the escapes and the UTF-8 encoder meet in
// real notes: emoji beyond U+FFFF, markup characters, commas and quotes.
Document exportDocument(int count)
{
    Document d = bench::realisticDocument(count);
    for (size_t i = 0; i < d.size(); ++i) {
        json::Value& issue = d[i];
        if (i % 3 == 0)
            issue.set(QStringLiteral("name"), QString(doc::issueName(issue) + QString::fromUcs4(U" \U0001F41B 긴급")));
        if (i % 5 == 0)
            issue.set(QStringLiteral("desc"),
                QString(doc::issueDesc(issue) + QStringLiteral("\n<b>값</b> & \"quoted\", it's ")
                    + QString::fromUcs4(U"\U0001F680")));
    }
    return d;
}

// The same document with a state, tags and a due date where a busy notebook
// has them: every fourth issue done, tags on every other, a due date on
// every third.
Document withFields(Document d)
{
    const QStringList words { QStringLiteral("ui"), QStringLiteral(u"긴급"), QStringLiteral("backend"),
        QStringLiteral(u"문서"), QStringLiteral("<b>") };
    for (size_t i = 0; i < d.size(); ++i) {
        json::Value& issue = d[i];
        if (i % 4 == 0)
            schema::setDone(issue, true);
        if (i % 2 == 0)
            schema::setTags(issue, { words[int(i % 5)], words[int((i / 5) % 5)] });
        if (i % 3 == 0)
            schema::setDate(issue, schema::Field::Due, QDate(2027, 1, 1).addDays(qint64(i % 400)));
    }
    return d;
}

const QDateTime kNow(QDate(2026, 12, 21), QTime(10, 30));

QString sameText(const QString& s)
{
    return s;
}

// The pages are given a folder for relative links, as the program gives
// them the document's.
const QString& linkFolder()
{
    static const QString folder = QDir::currentPath();
    return folder;
}

struct Export {
    QString name;
    std::function<QByteArray(const Document&, const std::vector<int>&)> run;
};

std::vector<Export> exports()
{
    return {
        { QStringLiteral("TXT"), [](const Document& d, const std::vector<int>& set) { return formatTxt(d, set); } },
        { QStringLiteral("CSV"), [](const Document& d, const std::vector<int>& set) { return formatCsv(d, set); } },
        { QStringLiteral("HTML export"),
            [](const Document& d, const std::vector<int>& set) {
                return htmlPageBytes(HtmlPage::Export, d, set, sameText, QStringLiteral("ko"), kNow, linkFolder());
            } },
        { QStringLiteral("print preview"),
            [](const Document& d, const std::vector<int>& set) {
                return htmlPageBytes(
                    HtmlPage::PrintPreview, d, set, sameText, QStringLiteral("ko"), kNow, linkFolder());
            } },
    };
}

void dump(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QFile f(QDir(folder).filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        say(QStringLiteral("could not write ") + f.fileName());
}

void runSize(int count)
{
    const Document d = exportDocument(count);
    std::vector<int> set;
    for (int pos = count - 1; pos >= 0; --pos)
        set.push_back(pos);
    const int runs = count > 50000 ? 5 : 9;

    std::vector<double> save;
    qsizetype saveBytes = 0;
    for (int i = 0; i < runs; ++i)
        save.push_back(timed([&] { saveBytes = files::encodeProject(d).size(); }));
    const double ref = bench::median(save);
    say(QStringLiteral("%1 issues: Save's encoding %2 (%3 MB)")
            .arg(count)
            .arg(ms(ref))
            .arg(double(saveBytes) / 1e6, 0, 'f', 1));

    for (const Export& e : exports()) {
        std::vector<double> ours;
        qsizetype bytes = 0;
        for (int i = 0; i < runs; ++i)
            ours.push_back(timed([&] { bytes = e.run(d, set).size(); }));
        const double o = bench::median(ours);
        say(QStringLiteral("  %1 of %2 issues: ours %3 (%4 MB), reference %5 Save's encoding, ratio %6")
                .arg(e.name)
                .arg(count)
                .arg(ms(o))
                .arg(double(bytes) / 1e6, 0, 'f', 1)
                .arg(ms(ref))
                .arg(o / ref, 0, 'f', 2));
    }

    // With the fields, beside the same export of the document without them.
    const Document fields = withFields(d);
    for (const Export& e : exports()) {
        std::vector<double> plain, ours;
        qsizetype bytes = 0;
        for (int i = 0; i < runs; ++i) {
            plain.push_back(timed([&] { e.run(d, set); }));
            ours.push_back(timed([&] { bytes = e.run(fields, set).size(); }));
        }
        const double p = bench::median(plain), o = bench::median(ours);
        say(QStringLiteral("  %1 of %2 issues with state, tags and due: ours %3 (%4 MB), reference %5 without them, "
                           "ratio %6")
                .arg(e.name)
                .arg(count)
                .arg(ms(o))
                .arg(double(bytes) / 1e6, 0, 'f', 1)
                .arg(ms(p))
                .arg(o / p, 0, 'f', 2));
    }

    const QString folder = qEnvironmentVariable("BENCH_DUMP");
    if (folder.isEmpty())
        return;
    files::saveProject(QDir(folder).filePath(QStringLiteral("%1-document.json").arg(count)), d);
    for (const auto ending : { platform::LineEnding::LF, platform::LineEnding::CRLF }) {
        platform::setTextLineEnding(ending);
        const QString suffix = ending == platform::LineEnding::LF ? QStringLiteral("lf") : QStringLiteral("crlf");
        for (const Export& e : exports())
            dump(folder,
                QStringLiteral("%1-%2-%3")
                    .arg(count)
                    .arg(QString(e.name).replace(QLatin1Char(' '), QLatin1Char('_')), suffix),
                e.run(d, set));
    }
    platform::setTextLineEnding(platform::LineEnding::LF);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int only = qEnvironmentVariableIntValue("BENCH_ISSUES");
    for (const int count : { 20000, 100000 })
        if (!only || only == count)
            runSize(count);
    if (only && only != 20000 && only != 100000)
        runSize(only);
    return 0;
}
