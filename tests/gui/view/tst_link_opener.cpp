/*
 * Checks that text typed as a link reaches the desktop as exactly one expected URL, or as none. A
 * recording QObject is registered with QDesktopServices for the schemes involved, so
 * _open_path_or_url and the button in the link column run for real while the URLs end up in a
 * list. The folders, files and environment variables that give the rows their meaning are set up
 * once, before any row is built. Handlers and the list are reset before each row, which lets a
 * test swap in a failing handler without harming the next one.
 */
#include "gui/view/link_opener.h"
#include "support/columns.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace tolvane;

namespace {

// Stands in for the browser and the file manager: records what arrives.
class UrlSink : public QObject {
    Q_OBJECT

public:
    // Kept in order of arrival with duplicates, so comparing the whole list also catches a second
    // hand-over.
    QList<QUrl> received;

public slots:
    // Called by name through the meta-object system. Renaming it still compiles, but then the
    // handlers fail at run time.
    void open(const QUrl& url) { received.append(url); }
};

// Every scheme a case can produce, and the empty one for anything schemeless,
// so that no real application is ever started.
const QStringList kSchemes
    = { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"), QStringLiteral("file"), QString() };

} // namespace

class TestLinkOpener : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void openLink_handsOverExactUrl_data();
    void openLink_handsOverExactUrl();
    void refusedWebAddress_givesFalseAndTriesNothingElse();
    void refusedLocalPath_givesFalse();
    void openButton_relativeLinkTakenFromTheDocumentsFolder_data();
    void openButton_relativeLinkTakenFromTheDocumentsFolder();

private:
    void installSink(const QString& scheme, const char* slot);

    UrlSink m_sink;
    QTemporaryDir m_root;
    QString m_folder; // a folder name with blanks, Hangul, "#" and "%"
};

// The slot is a bare method name, without the SLOT() macro. Installing again for the same scheme
// replaces the earlier handler.
void TestLinkOpener::installSink(const QString& scheme, const char* slot)
{
    QDesktopServices::setUrlHandler(scheme, &m_sink, slot);
}

// Runs before the data functions, which read m_folder, HOME and the folders made here. If a check
// fails here, QtTest skips the test functions.
void TestLinkOpener::initTestCase()
{
    QVERIFY(m_root.isValid());
    // QDir::homePath reads HOME, so "~" is this folder for the whole test.
    const QString home = m_root.path() + QStringLiteral("/me");
    qputenv("HOME", QFile::encodeName(home));
    QCOMPARE(QDir::homePath(), home);

    m_folder = m_root.path() + QStringLiteral("/내 폴더 #1 100%");
    // mkpath creates missing parents, so "/sub" also creates m_folder, and "me/문서 #2" also creates
    // the home folder. An absolute argument ignores the folder that root stands for.
    const QDir root(m_root.path());
    QVERIFY(root.mkpath(m_folder + QStringLiteral("/sub")));
    // Folders literally named like references, to show unset ones stay as written.
    QVERIFY(root.mkpath(QStringLiteral("%TOLVANE_UNSET%")));
    QVERIFY(root.mkpath(QStringLiteral("$TOLVANE_UNSET")));
    QVERIFY(root.mkpath(QStringLiteral("${TOLVANE_UNSET}")));
    QVERIFY(root.mkpath(QStringLiteral("me/문서 #2")));
    // What "~nobody" would name if any "~" were taken for the home folder.
    QVERIFY(root.mkpath(QStringLiteral("menobody")));

    const QStringList files
        = { m_folder + QStringLiteral("/보고서 #3 50%.txt"), home + QStringLiteral("/문서 #2/a b.txt") };
    // Opening for writing creates an empty file, but not its folder, so this has to follow the
    // mkpath calls.
    for (const QString& file : files) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    qputenv("TOLVANE_T_ROOT", QFile::encodeName(m_root.path()));
    qputenv("TOLVANE_T_SUB", "sub");
    // The variable could be inherited from the calling environment, which would turn the "unset"
    // rows into "set" ones.
    qunsetenv("TOLVANE_UNSET");
}

// QtTest calls this before each data row, so a "refuse" handler or a recorded URL never carries
// over.
void TestLinkOpener::init()
{
    for (const QString& scheme : kSchemes)
        installSink(scheme, "open");
    m_sink.received.clear();
}

// Handlers are registered for the whole process and refer to m_sink, a member of this object.
void TestLinkOpener::cleanupTestCase()
{
    for (const QString& scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestLinkOpener::openLink_handsOverExactUrl_data()
{
    // An empty expected URL means false with nothing handed over.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("expected");

    const QString root = m_root.path();
    const QString home = QDir::homePath();
    const QString file = m_folder + QStringLiteral("/보고서 #3 50%.txt");
    const auto local = [](const QString& path) { return QUrl::fromLocalFile(path); };
    const auto web = [](const char* url) { return QUrl(QString::fromUtf8(url)); };

    QTest::newRow("empty") << QString() << QUrl();
    QTest::newRow("white space only") << QStringLiteral("  \t ") << QUrl();
    // The text is cut at the line break before it is trimmed. Trimming first would drop the "\n"
    // and open the address, but here the first line is empty.
    QTest::newRow("line break first") << QStringLiteral("\nhttps://example.org/") << QUrl();

    QTest::newRow("https") << QStringLiteral("https://example.org/a?b=1#c") << web("https://example.org/a?b=1#c");
    // QUrl lowers the case of scheme and host and leaves the path alone, hence "Path" with its
    // capital.
    QTest::newRow("HTTP in capitals") << QStringLiteral("HTTP://Example.org/Path") << web("http://example.org/Path");
    QTest::newRow("mixed-case ftp") << QStringLiteral("fTp://files.example.org/pub")
                                    << web("ftp://files.example.org/pub");
    QTest::newRow("web address trimmed") << QStringLiteral("   https://example.org/x   ")
                                         << web("https://example.org/x");
    // The expected side spells out the UTF-8 escapes: 문 is EB AC B8, 서 is EC 84 9C and the blank
    // is 20.
    QTest::newRow("web address with Hangul path")
        << QStringLiteral("https://example.org/문서 1") << web("https://example.org/%EB%AC%B8%EC%84%9C%201");

    // Only the first line counts, whatever ends it.
    const QList<QPair<const char*, QString>> boundaries = {
        { "LF", QStringLiteral("\n") },
        { "CR", QStringLiteral("\r") },
        { "CR LF", QStringLiteral("\r\n") },
        { "VT", QString(QChar(0x0B)) },
        { "FF", QString(QChar(0x0C)) },
        { "U+001C", QString(QChar(0x1C)) },
        { "U+001D", QString(QChar(0x1D)) },
        { "U+001E", QString(QChar(0x1E)) },
        { "U+0085", QString(QChar(0x85)) },
        { "U+2028", QString(QChar(0x2028)) },
        { "U+2029", QString(QChar(0x2029)) },
    };
    for (const auto& b : boundaries) {
        QTest::addRow("first line before %s", b.first)
            << QStringLiteral("https://first.example/") + b.second + QStringLiteral("https://second.example/")
            << web("https://first.example/");
    }
    QTest::newRow("address on the second line only") << QStringLiteral("그냥 메모\nhttps://example.org/") << QUrl();

    QTest::newRow("existing folder, unquoted") << m_folder << local(m_folder);
    QTest::newRow("existing folder, double quotes")
        << QStringLiteral("\"") + m_folder + QStringLiteral("\"") << local(m_folder);
    QTest::newRow("existing file, single quotes") << QStringLiteral("'") + file + QStringLiteral("'") << local(file);
    // Blanks must go before the quotes are looked for, otherwise the first and last characters
    // would not be quotes.
    QTest::newRow("quoted path with spaces outside the quotes")
        << QStringLiteral("  \"") + file + QStringLiteral("\"  ") << local(file);
    // Not stripped, so not found; fromUserInput makes nothing of the leading quote.
    QTest::newRow("mismatched quotes") << QStringLiteral("\"") + m_folder + QStringLiteral("'") << QUrl();

    QTest::newRow("home alone") << QStringLiteral("~") << local(home);
    QTest::newRow("file under home") << QStringLiteral("~/문서 #2/a b.txt")
                                     << local(home + QStringLiteral("/문서 #2/a b.txt"));
    // Expanding "~" here would give a missing absolute path, which still opens as a file URL, as
    // the "missing absolute file" row below shows. The empty result proves that the text was
    // passed on as typed.
    QTest::newRow("missing file under home, not expanded for fromUserInput")
        << QStringLiteral("~/없는 파일.txt") << QUrl();
    QTest::newRow("another user's home is not ours") << QStringLiteral("~nobody") << QUrl();

    const QString tail = QStringLiteral("/내 폴더 #1 100%/보고서 #3 50%.txt");
    // Each reference plus tail spells the path in file. The tail has percent signs of its own:
    // "%/보고서 #3 50%" looks like a reference between two of them and has to stay as it is.
    for (const QString& ref : { QStringLiteral("%TOLVANE_T_ROOT%"), QStringLiteral("$TOLVANE_T_ROOT"),
             QStringLiteral("${TOLVANE_T_ROOT}") }) {
        QTest::addRow("set variable %s", qPrintable(ref)) << ref + tail << local(file);
    }
    // Replacing an unset reference with nothing would leave the root folder, which exists and
    // would open, so the exact URL matters here.
    for (const QString& ref :
        { QStringLiteral("%TOLVANE_UNSET%"), QStringLiteral("$TOLVANE_UNSET"), QStringLiteral("${TOLVANE_UNSET}") }) {
        const QString path = root + QLatin1Char('/') + ref;
        QTest::addRow("unset variable %s stays", qPrintable(ref)) << path << local(path);
    }
    // The "%" of "100%" must not swallow the reference that follows it.
    QTest::newRow("percent before a reference")
        << m_folder + QStringLiteral("/%TOLVANE_T_SUB%") << local(m_folder + QStringLiteral("/sub"));
    // The expanded path, "sub/없음.txt" under root, does not exist either. The URL therefore keeps
    // "$TOLVANE_T_SUB" literally.
    QTest::newRow("set variable in a missing path, fromUserInput gets it unexpanded") << root
            + QStringLiteral("/$TOLVANE_T_SUB/없음.txt") << local(root + QStringLiteral("/$TOLVANE_T_SUB/없음.txt"));

    QTest::newRow("missing absolute file falls through to fromUserInput")
        << root + QStringLiteral("/없는 파일 #9 10%.txt") << local(root + QStringLiteral("/없는 파일 #9 10%.txt"));
    // toString keeps "#" as %23 and "%" as %25, so this text has to be read as a URL. Taken as a
    // path it would name a different file.
    QTest::newRow("file URL as dropped files give") << local(file).toString() << local(file);
    QTest::newRow("host name without scheme") << QStringLiteral("example.org/path") << web("http://example.org/path");
    QTest::newRow("plain words") << QStringLiteral("그냥 메모") << QUrl();
}

// The sink lives in the calling thread, so its slot has run by the time openUrl returns and the
// list can be checked without waiting.
void TestLinkOpener::openLink_handsOverExactUrl()
{
    QFETCH(QString, text);
    QFETCH(QUrl, expected);

    const bool opened = _open_path_or_url(text);

    if (expected.isEmpty()) {
        QVERIFY(!opened);
        QCOMPARE(m_sink.received, QList<QUrl>());
        return;
    }
    QVERIFY(opened);
    QCOMPARE(m_sink.received, QList<QUrl> { expected });
    // Local paths arrive whole: nothing of "#" or "%" turned into a fragment or an escape.
    if (expected.isLocalFile())
        QCOMPARE(m_sink.received.first().toLocalFile(), expected.toLocalFile());
}

void TestLinkOpener::refusedWebAddress_givesFalseAndTriesNothingElse()
{
    // A folder that the address also names as a relative path: falling through
    // to the local steps would open it.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root.path()));
    // QVERIFY and QSKIP return early, so the old working folder is restored by a guard rather than
    // by a last statement.
    auto restore = qScopeGuard([&] { QDir::setCurrent(cwd); });
    if (!QDir().mkpath(QStringLiteral("https:/example.org")))
        QSKIP("this file system does not allow ':' in names");

    // A handler whose slot does not exist makes openUrl answer false, as a refusing desktop does.
    installSink(QStringLiteral("https"), "refuse");
    // Has to be set before the call. QtTest fails the test if the message never comes, so this
    // also proves that the https handler was tried.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method")));
    QVERIFY(!_open_path_or_url(QStringLiteral("https://example.org")));
    // The "file" handler still records, so opening the local folder after the refusal would show
    // up here.
    QCOMPARE(m_sink.received, QList<QUrl>());
}

void TestLinkOpener::refusedLocalPath_givesFalse()
{
    installSink(QStringLiteral("file"), "refuse");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method")));
    QVERIFY(!_open_path_or_url(m_folder));
    QCOMPARE(m_sink.received, QList<QUrl>());
}

void TestLinkOpener::openButton_relativeLinkTakenFromTheDocumentsFolder_data()
{
    // The document lives in m_folder, the program was started in "start"; a
    // file of the link's name exists in either, both or neither.
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QUrl>("expected");
    const QString start = m_root.path() + QStringLiteral("/start");
    const auto local = [](const QString& path) { return QUrl::fromLocalFile(path); };
    QTest::newRow("beside the document") << true << QStringLiteral("notes/spec.txt")
                                         << local(m_folder + QStringLiteral("/notes/spec.txt"));
    QTest::newRow("beside the document, also in the start folder")
        << true << QStringLiteral("both.txt") << local(m_folder + QStringLiteral("/both.txt"));
    // From m_folder, ".." leads to the root folder and on to "start". The expected URL has no
    // "..", so the path must arrive normalised.
    QTest::newRow("quoted, from a parent folder")
        << true << QStringLiteral("\"../start/only here.txt\"") << local(start + QStringLiteral("/only here.txt"));
    // fromUserInput without a working folder does not look in the current one, so the expected
    // value is not the file in "start".
    QTest::newRow("only in the start folder: not the document's")
        << true << QStringLiteral("only.txt") << QUrl::fromUserInput(QStringLiteral("only.txt"));
    QTest::newRow("unsaved document: the start folder")
        << false << QStringLiteral("both.txt") << local(start + QStringLiteral("/both.txt"));
    // The file does exist in m_folder, but without a saved document nothing points there.
    QTest::newRow("unsaved document, missing there")
        << false << QStringLiteral("notes/spec.txt") << QUrl::fromUserInput(QStringLiteral("notes/spec.txt"));
}

// Goes through the window instead of calling the function directly, so the document's folder has
// to come from the path given to load.
void TestLinkOpener::openButton_relativeLinkTakenFromTheDocumentsFolder()
{
    QFETCH(bool, saved);
    QFETCH(QString, link);
    QFETCH(QUrl, expected);
    const QString start = m_root.path() + QStringLiteral("/start");
    QVERIFY(QDir().mkpath(start) && QDir().mkpath(m_folder + QStringLiteral("/notes")));
    const QStringList files { m_folder + QStringLiteral("/notes/spec.txt"), m_folder + QStringLiteral("/both.txt"),
        start + QStringLiteral("/both.txt"), start + QStringLiteral("/only.txt"),
        start + QStringLiteral("/only here.txt") };
    for (const QString& file : files) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(start));
    // Declared before the fixture and so destroyed after it: the window is gone before the working
    // folder changes back.
    auto restore = qScopeGuard([&] { QDir::setCurrent(cwd); });

    test::WindowFixture f;
    // The optional path alone separates a saved document from an unsaved one. One issue is loaded,
    // so its link sits in row 0.
    test::load(f.window,
        { doc::makeIssue(QStringLiteral("링크"), QString(), { doc::makeLink(link, QString(), true) }) },
        saved ? std::optional<QString>(m_folder + QStringLiteral("/plan.json")) : std::nullopt);
    QWidget* cell = f.ui.table()->cellWidget(0, test::col::Link);
    QPushButton* open = cell ? cell->findChild<QPushButton*>() : nullptr;
    // Guards the click: a missing cell or button leaves a null pointer, and click() on a disabled
    // button does nothing.
    QVERIFY(open && open->isEnabled());
    open->click();
    QCOMPARE(m_sink.received, QList<QUrl> { expected });
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because classes with Q_OBJECT are defined in this .cpp.
QTEST_MAIN(TestLinkOpener)
#include "tst_link_opener.moc"
