// Writes the HTML export and print preview pages and has headless Chromium
// check them (tests/gui/export/browser/check_pages.mjs). A missing browser,
// node or driver fails the test: it never passes without a browser.
#include "core/document/document.h"
#include "core/export/export_set.h"
#include "core/export/html_export.h"
#include "core/export/issue_fields.h"

#include <QtTest>

using namespace tolvane;

namespace {
// The path is built from TOLVANE_SOURCE_DIR, so the script and its node_modules are found in the
// source tree whatever directory the test runs from.
const QString kBrowserDir = QStringLiteral(TOLVANE_SOURCE_DIR "/tests/gui/export/browser");
const QString kSetup
    = QStringLiteral("apt-get install -y nodejs npm chromium && npm ci --prefix tests/gui/export/browser");
// Shared between fixtureMap, where it is the key of the multi-line message, and the manifest's
// "fallback" entry, so the page and the checker start from the same lookup.
const QString kFallbackKey = QStringLiteral(u"PDF 모듈이 없어 프린트 대화상자를 엽니다.\n'PDF로 저장'을 선택하세요.");

// A small language map: a multi-line, non-ASCII fallback message with the
// characters a script literal must survive.
const QHash<QString, QString>& fixtureMap()
{
    // One caption here is itself markup ("<b>Done</b>"). expectedRows copies it as plain text, so
    // translated captions are expected to show their tags literally, just like document text.
    static const QHash<QString, QString> map {
        { kFallbackKey,
            QStringLiteral(u"PDF 모듈 없음 — \"print\" 대화상자를 엽니다.\n'PDF로 저장' \\ <b>선택</b> </script> é ")
                + QString::fromUcs4(U"\U0001F600") },
        { QStringLiteral(u"인쇄"), QStringLiteral(u"Print · 인쇄") },
        { QStringLiteral(u"PDF 저장"), QStringLiteral("Save PDF") },
        { QStringLiteral("TOLVANE"), QStringLiteral("Tolvane issues") },
        { QStringLiteral(u"완료"), QStringLiteral("<b>Done</b>") },
        { QStringLiteral(u"태그"), QStringLiteral("Tags") },
    };
    return map;
}
QString fixtureTr(const QString& key)
{
    // A key missing from the map comes back unchanged, so an untranslated caption still has a
    // defined expected text.
    return fixtureMap().value(key, key);
}

QJsonObject cell(const QString& text, int rowspan = 0, const QString& href = QString())
{
    // A null href becomes JSON null, meaning no anchor is expected, while an empty but non-null
    // string would stay a string. The test is therefore isNull and not isEmpty. A rowspan of 0 is
    // what the link and note cells carry, as they span nothing.
    return QJsonObject { { QStringLiteral("text"), text }, { QStringLiteral("rowspan"), rowspan },
        { QStringLiteral("href"), href.isNull() ? QJsonValue() : QJsonValue(href) } };
}

// Links that are files beside the document: their text and the file URL
// their anchor must hold.
using Hrefs = QHash<QString, QString>;

QJsonObject linkCell(const QString& link, const Hrefs& hrefs)
{
    static const QRegularExpression scheme(
        QStringLiteral("^(https?|ftp|file)://"), QRegularExpression::CaseInsensitiveOption);
    // A link with one of these schemes must keep its text unchanged as its href. Any other link is
    // looked up in hrefs, and a miss yields a null string, which cell() turns into "no anchor".
    return cell(link, 0, scheme.match(link).hasMatch() ? link : hrefs.value(link));
}

// What a reader must see: one row per link (one for an issue without links),
// the issue's cells spanning them all.
QJsonArray expectedRows(const Document& d, const std::vector<int>& set, const Hrefs& hrefs)
{
    // An issue's first row has five cells and its further rows only two, because number, name and
    // description span down. The issue with five links gives a span of 5, one row of five cells
    // and four rows of two.
    QJsonArray rows;
    for (const int pos : set) {
        const json::Value& issue = d[static_cast<size_t>(pos)];
        // The empty object pushed for an issue without links keeps links[0] valid below and makes
        // the span 1 rather than 0.
        json::Array links = doc::issueLinks(issue);
        if (links.empty())
            links.push_back(json::Object {});
        const int span = static_cast<int>(links.size());
        QJsonObject name = cell(doc::issueName(issue), span);
        // The lines under the name, as a reader sees them.
        const IssueFields fields = issue_fields(issue);
        // These captions use the same translation function that is passed to htmlPageBytes, so a
        // changed map entry moves the page and the expectation together.
        const FieldCaptions captions(fixtureTr);
        QJsonArray lines;
        if (fields.done)
            lines.append(QString(captions.state + QStringLiteral(": ") + captions.done));
        // The order of the lines is fixed: state, tags, due. The tags share one line, joined by
        // single spaces. The QString(...) wrapper yields a real string even in builds where + on
        // strings returns a QStringBuilder expression.
        if (!fields.tags.isEmpty())
            lines.append(QString(captions.tags + QStringLiteral(": ") + fields.tags.join(QLatin1Char(0x20))));
        if (!fields.due.isEmpty())
            lines.append(QString(captions.due + QStringLiteral(": ") + fields.due));
        // An issue with none of these values gets no "fields" key at all, rather than an empty
        // array.
        if (!lines.isEmpty())
            name.insert(QStringLiteral("fields"), lines);
        // The number shown is the issue's position in the document plus one, not its place in the
        // exported set, so filtering does not renumber issues.
        rows.append(QJsonArray { cell(QString::number(pos + 1), span), name, cell(doc::issueDesc(issue), span),
            linkCell(doc::linkText(links[0]), hrefs), cell(doc::linkNote(links[0])) });
        for (size_t i = 1; i < links.size(); ++i)
            rows.append(QJsonArray { linkCell(doc::linkText(links[i]), hrefs), cell(doc::linkNote(links[i])) });
    }
    return rows;
}

json::Value issue(const QString& name, const QString& desc, json::Array links)
{
    return doc::makeIssue(name, desc, std::move(links));
}
json::Value link(const QString& text, const QString& note, bool active = true)
{
    return doc::makeLink(text, note, active);
}

// Cases are filled by position in pageCases, so the order of the fields matters. The last three
// have defaults, which lets cases without relative links stop after the filter.
struct PageCase {
    QString file;
    HtmlPage kind;
    // The code handed to the page writer. The next field is the language the checker is told to
    // expect, and the two can differ: "jp" goes with "ja", and "custom" with "ko".
    QString langCode;
    QString lang;
    Document doc;
    // An empty {} in a case means no filter was given, which differs from a filter holding an
    // empty list.
    std::optional<std::vector<int>> filtered;
    // The document's folder, for relative links; the files there a click on
    // an anchor of the given text must open, with what they hold.
    QString linkFolder = {};
    // Expectation only: it feeds expectedRows and is not passed to htmlPageBytes, which gets just
    // the folder.
    Hrefs hrefs = {};
    QJsonArray follow = {};
};

// A document's folder apart from the pages, with files its links name.
struct DocumentFolder {
    QTemporaryDir root;
    // Must stay declared after root, since members are initialised in that order and this one
    // calls root. The space and the '#' in the name force percent-encoding in every URL below it.
    QString path = root.filePath(QStringLiteral("project #1"));
    DocumentFolder()
    {
        // Creates the project folder and its notes subfolder in one call. It has to come before
        // the loop, because opening a file for writing does not create missing folders.
        QDir().mkpath(path + QStringLiteral("/notes"));
        for (const auto& [name, text] : files()) {
            QFile f(path + QLatin1Char('/') + name);
            if (f.open(QIODevice::WriteOnly))
                f.write(text.toUtf8());
        }
    }
    // pageCases refers to these entries by index for both URL and content, so their order matters:
    // 0 is the plain name, 1 the one with non-ASCII letters, spaces, '#' and '%'.
    static QList<QPair<QString, QString>> files()
    {
        return { { QStringLiteral("notes/spec.txt"), QStringLiteral("notes kept beside the document") },
            { QStringLiteral(u"notes/보고서 #1 50%.txt"), QStringLiteral(u"보고서 본문") } };
    }
    QString url(const QString& name) const
    {
        // fromLocalFile takes '#' and '%' as ordinary path characters, and FullyEncoded then
        // escapes them: "project #1" becomes "project%20%231" and "50%" becomes "50%25".
        return QUrl::fromLocalFile(path + QLatin1Char('/') + name).toString(QUrl::FullyEncoded);
    }
};

const DocumentFolder& documentFolder()
{
    // Static, so the temporary folder outlives pageCases and its files still exist when the
    // browser follows the links. It is removed when the program ends.
    static const DocumentFolder folder;
    return folder;
}

std::vector<PageCase> pageCases()
{
    // Each hostile string in these documents would set window.__injected to its own number if it
    // ran, so the value tells which one got through: 1 and 2 here, 3 in a link, 4 and 5 in tags.
    // The second name already contains "&amp;", which must show as those five characters.
    const Document withoutLinks {
        json::Object { { QStringLiteral("name"), QStringLiteral("<img src=x onerror=\"window.__injected=1\">") },
            { QStringLiteral("desc"), QStringLiteral("<script>window.__injected=2</script>\nsecond line") } },
        issue(QStringLiteral("plain & simple &amp;"), QString(), {}),
    };
    // The case using this document filters to positions 0 and 1, so the third issue must not
    // appear on the page.
    const Document withLinks {
        issue(QStringLiteral("site"), QString(),
            { link(QStringLiteral("https://example.org/a?b=1&c=\"d\"'"), QStringLiteral("<b>note</b>")) }),
        issue(QStringLiteral("path"), QStringLiteral("desc"),
            { link(QStringLiteral("C:\\temp\\a.txt"), QStringLiteral("local")) }),
        issue(QStringLiteral("not exported"), QString(), {}),
    };
    const Document severalLinks {
        issue(QStringLiteral("many <i>links</i>"), QStringLiteral("line1\nline2"),
            { link(QStringLiteral("HTTP://EXAMPLE.org/"), QStringLiteral("upper")),
                link(QStringLiteral("FiLe:///tmp/x.txt"), QStringLiteral("inactive"), false),
                link(QStringLiteral("ftp://h/f"), QStringLiteral("it's")),
                link(QStringLiteral("javascript:window.__injected=3"), QString()),
                link(QStringLiteral("/home/me/notes.txt"), QStringLiteral("<a href=\"http://x\">x</a>")) }),
        issue(QStringLiteral("none"), QString(), {}),
    };
    // State, tags and due date, with tags that are markup and script.
    json::Value done
        = issue(QStringLiteral("done & tagged"), QString(), { link(QStringLiteral("https://x/"), QString()) });
    done.set(QStringLiteral("state"), json::Value(QStringLiteral("done")));
    done.set(QStringLiteral("tags"),
        json::Value(json::Array { json::Value(QStringLiteral("<img src=x onerror=\"window.__injected=4\">")),
            json::Value(QStringLiteral("<script>window.__injected=5</script>")),
            json::Value(QStringLiteral(u"긴급 '따옴표'")), json::Value(QString::fromUcs4(U"\U0001F41B")) }));
    done.set(QStringLiteral("due"), json::Value(QStringLiteral("2027-01-31")));
    json::Value due = issue(QStringLiteral("due only"), QStringLiteral("d"), {});
    due.set(QStringLiteral("due"), json::Value(QStringLiteral("2026-12-24")));
    const Document withFields { done, due, issue(QStringLiteral("nothing"), QString(), {}) };
    std::vector<PageCase> cases {
        { QStringLiteral("fields.html"), HtmlPage::Export, QStringLiteral("en"), QStringLiteral("en"), withFields, {} },
        { QStringLiteral("fields_preview.html"), HtmlPage::PrintPreview, QStringLiteral("ko"), QStringLiteral("ko"),
            withFields, {} },
        { QStringLiteral("without_links.html"), HtmlPage::Export, QStringLiteral("custom"), QStringLiteral("ko"),
            withoutLinks, {} },
        { QStringLiteral("with_links.html"), HtmlPage::Export, QStringLiteral("en"), QStringLiteral("en"), withLinks,
            std::vector<int> { 0, 1 } },
        { QStringLiteral("several_links.html"), HtmlPage::Export, QStringLiteral("ko"), QStringLiteral("ko"),
            severalLinks, {} },
        { QStringLiteral("preview.html"), HtmlPage::PrintPreview, QStringLiteral("jp"), QStringLiteral("ja"),
            severalLinks, {} },
    };
    // Relative links, in both pages, written away from the document's folder.
    const DocumentFolder& folder = documentFolder();
    // The single quotes belong to the link text. The hrefs key therefore includes them, while the
    // URL names the file without them.
    const QString quoted = QStringLiteral(u"'notes/보고서 #1 50%.txt'");
    // The third link names a file that DocumentFolder does not create and hrefs does not list, so
    // its expected href is null.
    const Document relative { issue(QStringLiteral("relative"), QString(),
        { link(QStringLiteral("notes/spec.txt"), QStringLiteral("beside")), link(quoted, QStringLiteral("quoted")),
            link(QStringLiteral("notes/none.txt"), QStringLiteral("missing")) }) };
    const Hrefs hrefs { { QStringLiteral("notes/spec.txt"), folder.url(DocumentFolder::files()[0].first) },
        { quoted, folder.url(DocumentFolder::files()[1].first) } };
    const QJsonArray follow {
        QJsonObject { { QStringLiteral("text"), QStringLiteral("notes/spec.txt") },
            { QStringLiteral("url"), hrefs[QStringLiteral("notes/spec.txt")] },
            { QStringLiteral("content"), DocumentFolder::files()[0].second } },
        QJsonObject { { QStringLiteral("text"), quoted }, { QStringLiteral("url"), hrefs[quoted] },
            { QStringLiteral("content"), DocumentFolder::files()[1].second } },
    };
    for (const HtmlPage kind : { HtmlPage::Export, HtmlPage::PrintPreview })
        cases.push_back(
            { kind == HtmlPage::Export ? QStringLiteral("relative.html") : QStringLiteral("relative_preview.html"),
                kind, QStringLiteral("ko"), QStringLiteral("ko"), relative, {}, folder.path, hrefs, follow });
    return cases;
}

// Returns an empty string when neither place has an executable. The caller tests only for that and
// does not pass the path on to the checker.
QString chromiumPath()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (!onPath.isEmpty())
        return onPath;
    return QFileInfo(QStringLiteral("/usr/bin/chromium")).isExecutable() ? QStringLiteral("/usr/bin/chromium")
                                                                         : QString();
}
} // namespace

class TestHtmlBrowser : public QObject {
    Q_OBJECT

private slots:
    void pages_behaveInHeadlessChromium()
    {
        // The three prerequisites are checked before any page is written, and each failure message
        // ends with the setup command.
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            QFAIL(qPrintable(QStringLiteral("node is not on PATH; install it with: ") + kSetup));
        if (!QFileInfo::exists(kBrowserDir + QStringLiteral("/node_modules/playwright-core/package.json")))
            QFAIL(qPrintable(
                QStringLiteral("playwright-core is not installed in tests/gui/export/browser; run: ") + kSetup));
        if (chromiumPath().isEmpty())
            QFAIL(qPrintable(
                QStringLiteral("chromium is not installed (not on PATH, no /usr/bin/chromium); run: ") + kSetup));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A fixed time instead of the current one keeps the generated pages from varying between
        // runs.
        const QDateTime now(QDate(2024, 1, 31), QTime(9, 5, 12));
        QJsonArray pages;
        for (const PageCase& c : pageCases()) {
            // The same set goes to the page writer and to expectedRows, so both cover the same
            // issues in the same order.
            const std::vector<int> set = exportSet(c.doc, c.filtered);
            QFile file(dir.filePath(c.file));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(htmlPageBytes(c.kind, c.doc, set, fixtureTr, c.langCode, now, c.linkFolder));
            file.close();
            pages.append(QJsonObject {
                { QStringLiteral("file"), c.file },
                { QStringLiteral("kind"),
                    c.kind == HtmlPage::PrintPreview ? QStringLiteral("preview") : QStringLiteral("export") },
                { QStringLiteral("lang"), c.lang },
                { QStringLiteral("rows"), expectedRows(c.doc, set, c.hrefs) },
                { QStringLiteral("follow"), c.follow },
            });
        }
        const QJsonObject manifest {
            { QStringLiteral("pages"), pages },
            { QStringLiteral("fallback"), fixtureTr(kFallbackKey) },
            { QStringLiteral("printCaption"), fixtureTr(QStringLiteral(u"인쇄")) },
            { QStringLiteral("pdfCaption"), fixtureTr(QStringLiteral(u"PDF 저장")) },
        };
        QFile manifestFile(dir.filePath(QStringLiteral("manifest.json")));
        QVERIFY(manifestFile.open(QIODevice::WriteOnly));
        manifestFile.write(QJsonDocument(manifest).toJson());
        // Closing flushes the buffered data, so the manifest is complete on disk before the
        // checker starts. The pages are closed in the loop for the same reason.
        manifestFile.close();

        QProcess checker;
        // Merging puts the script's error output into readAll(), so failure messages carry it too.
        checker.setProcessChannelMode(QProcess::MergedChannels);
        checker.start(node, { kBrowserDir + QStringLiteral("/check_pages.mjs"), dir.path() });
        QVERIFY2(checker.waitForStarted(), qPrintable(checker.errorString()));
        // A guard against a hung browser, well inside the test's own limit.
        if (!checker.waitForFinished(240000)) {
            checker.kill();
            // Waits for the killed process to end before QFAIL returns from the function, which
            // destroys the QProcess and deletes the temporary folder.
            checker.waitForFinished();
            QFAIL(qPrintable(
                QStringLiteral("the browser checks did not finish:\n") + QString::fromUtf8(checker.readAll())));
        }
        const QString output = QString::fromUtf8(checker.readAll());
        // The exit code means something only after a normal exit, so a crash is tested for first.
        // The checker's whole output becomes the failure message.
        QVERIFY2(checker.exitStatus() == QProcess::NormalExit && checker.exitCode() == 0, qPrintable(output));
    }
};

// Runs on a QCoreApplication, so the test program itself needs no display.
QTEST_GUILESS_MAIN(TestHtmlBrowser)
#include "tst_html_browser.moc"
