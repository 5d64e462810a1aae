// Save and the TXT, CSV and HTML exports against targets that fail while
// writing: a folder that is a regular file, a folder that is a device, a disk
// on which nothing fits and a write that breaks off part-way (the last two
// through the file size limit, which holds for root too). Each shows its
// failure box, leaves the previous file byte for byte, leaves the window's
// state alone, and the next command works.
//
// /dev/full itself cannot serve as a full disk: Save writes a temporary file
// beside the target and renames it over the target, so the device would never
// be written to (as root it would even be replaced by a regular file).
#include "core/files/project_file.h"
#include "gui/i18n/i18n.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tolvane;

namespace {
using test::readFile;
using test::writeFile;

enum class Command { Save, SaveAs, Txt, Csv, Html };
enum class Fault { FolderIsAFile, FolderIsADevice, NothingFits, BreaksOffPartWay };

// A large document is written straight through to the file; a small one
// (under the 16 KiB that Qt buffers) only when the file is committed, which is
// where a full disk shows.
Document document(bool large)
{
    Document issues;
    for (int i = 0; i < (large ? 200 : 3); ++i)
        issues.push_back(doc::makeIssue(QStringLiteral(u"이슈 %1, \"따옴표\"").arg(i),
            QStringLiteral(u"설명 <b>%1</b>\n둘째 줄").arg(i),
            { doc::makeLink(QStringLiteral("https://example.org/%1").arg(i), QStringLiteral(u"주석"), true) }));
    return issues;
}

// Lowers the file size limit for one command; SIGXFSZ would end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};

QString suffixOf(Command c)
{
    switch (c) {
    case Command::Txt:
        return QStringLiteral(".txt");
    case Command::Csv:
        return QStringLiteral(".csv");
    case Command::Html:
        return QStringLiteral(".html");
    default:
        return QStringLiteral(".json");
    }
}

} // namespace

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Fault)

class TestFaultInjection : public QObject {
    Q_OBJECT
    UrlCatcher m_catcher;

    // Runs the command; the file dialog, when there is one, answers `chosen`.
    void run(MainWindow& w, test::ScriptedPrompter& p, Command c, const QString& chosen)
    {
        if (c != Command::Save)
            p.fileAnswers.enqueue(chosen);
        switch (c) {
        case Command::Save:
            test::trigger(w, "act_save");
            break;
        case Command::SaveAs:
            test::trigger(w, "act_save_as");
            break;
        case Command::Txt:
            test::trigger(w, "act_export_txt");
            break;
        case Command::Csv:
            test::trigger(w, "act_export_csv");
            break;
        case Command::Html:
            test::trigger(w, "act_export_html");
            break;
        }
    }

private slots:
    void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open"); }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init()
    {
        i18n::resetState();
        m_catcher.urls.clear();
    }

    void failedWrite_boxShown_previousFileAndStateKept_nextCommandWorks_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("failTitle");
        QTest::addColumn<bool>("large");
        const struct {
            const char* name;
            Command command;
            QString title;
        } commands[] = { { "save", Command::Save, QStringLiteral("Save 실패") },
            { "save as", Command::SaveAs, QStringLiteral("Save 실패") },
            { "txt", Command::Txt, QStringLiteral("Export 실패") },
            { "csv", Command::Csv, QStringLiteral("Export 실패") },
            { "html", Command::Html, QStringLiteral("Export 실패") } };
        const struct {
            const char* name;
            Fault fault;
        } faults[] = { { "folder is a file", Fault::FolderIsAFile }, { "folder is a device", Fault::FolderIsADevice },
            { "nothing fits", Fault::NothingFits }, { "breaks off part-way", Fault::BreaksOffPartWay } };
        for (const auto& c : commands) {
            for (const auto& f : faults) {
                for (const bool large : { false, true }) {
                    const bool sizeMatters = f.fault == Fault::NothingFits || f.fault == Fault::BreaksOffPartWay;
                    if (!large && !sizeMatters)
                        continue;
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2%3")
                                                 .arg(QLatin1String(c.name), QLatin1String(f.name),
                                                     !sizeMatters ? QString()
                                                         : large  ? QStringLiteral(", large")
                                                                  : QStringLiteral(", small"))))
                        << c.command << f.fault << c.title << large;
                }
            }
        }
    }

    void failedWrite_boxShown_previousFileAndStateKept_nextCommandWorks()
    {
        QFETCH(Command, command);
        QFETCH(Fault, fault);
        QFETCH(QString, failTitle);
        QFETCH(bool, large);

        QTemporaryDir dir;
        const QString suffix = suffixOf(command);
        // The document's own file, which Save As and the exports must not touch.
        const QString current = dir.filePath(QStringLiteral("current.json"));
        const QByteArray currentBytes("{\n  \"issues\": []\n}");
        QVERIFY(writeFile(current, currentBytes));

        // The target that fails, and the file that was there before.
        QString target;
        QString previous;
        QByteArray previousBytes;
        switch (fault) {
        case Fault::FolderIsAFile:
            previous = dir.filePath(QStringLiteral("blocker"));
            previousBytes = "a regular file, not a folder";
            target = previous + QStringLiteral("/out") + suffix;
            break;
        case Fault::FolderIsADevice: {
            struct stat st { };
            if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode))
                QSKIP("no /dev/full on this system");
            target = QStringLiteral("/dev/full/out") + suffix;
            break;
        }
        case Fault::NothingFits:
        case Fault::BreaksOffPartWay:
            previous = dir.filePath(QStringLiteral("out") + suffix);
            previousBytes = "the previous file, which must survive";
            target = previous;
            break;
        }
        if (!previous.isEmpty())
            QVERIFY(writeFile(previous, previousBytes));
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        test::ScriptedPrompter p;
        MainWindow w;
        test::load(w, document(large), command == Command::Save ? target : current, true);
        const QString titleBefore = test::shownTitle(w);
        const std::optional<QString> pathBefore = test::documentOf(w).path();

        const bool sizeLimited = fault == Fault::NothingFits || fault == Fault::BreaksOffPartWay;
        {
            std::optional<FileSizeLimit> limit;
            if (sizeLimited) {
                limit.emplace(fault == Fault::NothingFits ? 0 : large ? 4096 : 128);
                QVERIFY(limit->active());
            }
            run(w, p, command, target);
        }

        QVERIFY(!p.messages.isEmpty());
        const MessageSpec& box = p.lastMessage().spec;
        QCOMPARE(box.title, failTitle);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(!box.text.isEmpty());
        if (!previous.isEmpty())
            QCOMPARE(readFile(previous), previousBytes);
        QCOMPARE(readFile(current), currentBytes);
        // No temporary file or half-written file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
        if (fault == Fault::FolderIsADevice) {
            struct stat st { };
            QVERIFY(stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode));
        }
        QVERIFY(test::documentOf(w).isModified());
        QCOMPARE(test::documentOf(w).path(), pathBefore);
        QCOMPARE(test::shownTitle(w), titleBefore);
        QVERIFY(m_catcher.urls.isEmpty());
        QVERIFY(!w.statusBar()->currentMessage().contains(QStringLiteral("완료")));

        // With the fault gone the same command works: the failed one left
        // nothing in the way. A Save whose folder cannot exist goes elsewhere.
        p.clear();
        QString written = dir.filePath(QStringLiteral("good") + suffix);
        if (command == Command::Save && sizeLimited)
            written = target;
        run(w, p, command == Command::Save && !sizeLimited ? Command::SaveAs : command, written);
        QVERIFY2(p.messages.isEmpty() || p.lastMessage().spec.icon != QMessageBox::Critical,
            qPrintable(p.messages.isEmpty() ? QString() : p.lastMessage().spec.text));
        QVERIFY(readFile(written).size() > (large ? 4096 : 128));
        if (command == Command::Save || command == Command::SaveAs) {
            QVERIFY(files::readProjectText(readFile(written)) == test::documentOf(w).issues());
            QVERIFY(!test::documentOf(w).isModified());
            QCOMPARE(*test::documentOf(w).path(), written);
            QCOMPARE(test::shownTitle(w), QStringLiteral("TOLVANE — ") + QFileInfo(written).fileName());
        } else if (command == Command::Html) {
            QCOMPARE(m_catcher.urls.size(), 1);
        }
    }
};

QTEST_MAIN(TestFaultInjection)
#include "tst_fault_injection.moc"
