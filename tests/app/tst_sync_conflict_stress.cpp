// Two real instances of the program on one file while a sync tool keeps
// conflicts the way Syncthing keeps them: the file as this machine has it is
// renamed to NAME.sync-conflict-DATE-TIME-DEVICE.EXT and the other machine's
// version, which lacks what was saved here since, is moved into its place.
// The instances add issues and save; whenever the conflict-copy bar shows
// they press 병합 and save, answering every question as a user would. At the
// end no issue made anywhere is missing from the file, and none exists only
// in a conflict copy. Plain and with a password.
//
// Opt-in: TOLVANE_STRESS_SECONDS=60 runs the minute (6 runs a short round).
// The figures go to the test's output, and on a loss the events that led to it.
#include "core/files/conflict_copies.h"
#include "core/files/project_io.h"
#include "support/app_instance.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace tolvane;
using tolvane::test::Instance;

namespace {

const QString kPassword = QStringLiteral("동기화 비밀");

Document named(const QStringList& names)
{
    Document out;
    for (const QString& n : names)
        out.push_back(doc::makeIssue(n, QString(), {}));
    return out;
}

QByteArray encoded(const Document& issues, bool password)
{
    return password ? files::encodeProject(issues, kPassword) : files::encodeProject(issues);
}

// The issues of a project file; nothing when it cannot be read now.
std::optional<Document> issuesIn(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    files::PasswordPrompt p;
    p.ask = [] { return std::optional<QString>(kPassword); };
    p.tries = 1;
    try {
        std::optional<files::LoadedProject> loaded = files::loadProject(f.readAll(), p);
        if (loaded)
            return std::move(loaded->issues);
    } catch (...) {
    }
    return std::nullopt;
}

QSet<QString> namesOf(const Document& issues)
{
    QSet<QString> out;
    for (const json::Value& v : issues)
        out.insert(doc::issueName(v));
    return out;
}

// What happened, in order, for telling where a lost issue went.
QStringList& events()
{
    static QStringList list;
    return list;
}

struct Figures {
    int made = 0; // by the instances
    int written = 0; // by the sync tool
    int conflicts = 0; // conflict copies the sync tool left
    int merges = 0; // 병합 pressed on the conflict-copy bar
    int trashed = 0; // copies moved to the trash from the offer
    int saves = 0;
};

// One instance worked as a user: it answers what asks, merges what the bars
// offer, and otherwise adds an issue and saves.
class User {
public:
    User(const QString& name, QTemporaryDir& dir, const QString& file, Figures* figures)
        : m_name(name)
        , m_instance(std::make_unique<Instance>(name, dir, file))
        , m_figures(figures)
    {
    }

    // One thing a user would do now; false when there was nothing to do.
    bool step(bool edit)
    {
        const QString box = m_instance->send(QStringLiteral("box"), QStringLiteral("box "));
        if (box.isEmpty())
            return false;
        if (box != QLatin1String("box none")) {
            answer(box);
            return true;
        }
        if (m_instance->send(QStringLiteral("conflicts"), QStringLiteral("conflicts "))
            != QLatin1String("conflicts -")) {
            events() << m_name + QStringLiteral(" ")
                    + m_instance->send(QStringLiteral("press bt_conflict_merge"), QStringLiteral("ok press"));
            ++m_figures->merges;
            return true;
        }
        const QString state = m_instance->send(QStringLiteral("state"), QStringLiteral("state "));
        if (!state.endsWith(QLatin1String("|-"))) { // the file changed under unsaved changes
            events() << m_name + QStringLiteral(" ")
                    + m_instance->send(QStringLiteral("press bt_disk_merge"), QStringLiteral("ok press"));
            return true;
        }
        const bool unsaved = m_instance->send(QStringLiteral("issues"), QStringLiteral("issues "))
                                 .startsWith(QLatin1String("issues *"));
        if (edit) {
            const QString issue = m_name + QString::number(++m_made);
            if (m_instance->send(QStringLiteral("add ") + issue, QStringLiteral("ok add")) != QLatin1String("ok add"))
                return true; // the window was busy: it took nothing
            m_madeNames << issue;
            ++m_figures->made;
        } else if (!unsaved) {
            return false;
        }
        m_instance->post(QStringLiteral("save"));
        events() << m_name + QStringLiteral(" save after ") + QString::number(m_made);
        ++m_figures->saves;
        return true;
    }

    const QStringList& made() const { return m_madeNames; }
    QString title() { return m_instance->send(QStringLiteral("state"), QStringLiteral("state ")); }

private:
    void answer(const QString& box)
    {
        events() << m_name + QStringLiteral(" box ") + box.left(60);
        if (box.startsWith(QLatin1String("box dialog "))) {
            if (box.contains(QStringLiteral("암호")) || box.contains(QStringLiteral("비밀번호")))
                m_instance->send(QStringLiteral("password ") + kPassword, QStringLiteral("ok password"));
            return; // a progress window goes by itself
        }
        const QStringList buttons = box.section(QLatin1Char('|'), 2).split(QLatin1Char(','));
        QString choice = buttons.value(0);
        for (const QString& wanted :
            { QStringLiteral("병합"), QStringLiteral("휴지통으로 옮기기"), QStringLiteral("저장") })
            if (buttons.contains(wanted)) {
                choice = wanted;
                break;
            }
        if (choice == QStringLiteral("휴지통으로 옮기기"))
            ++m_figures->trashed;
        m_instance->send(QStringLiteral("answer ") + choice, QStringLiteral("ok answer"));
    }

    QString m_name;
    std::unique_ptr<Instance> m_instance;
    Figures* m_figures;
    int m_made = 0;
    QStringList m_madeNames;
};

// The other machine: it keeps the version it last had, adds its own issue,
// and either takes the file as it is (a plain sync) or wins a conflict.
class SyncTool {
public:
    SyncTool(const QString& file, bool password, Figures* figures)
        : m_file(file)
        , m_password(password)
        , m_figures(figures)
    {
        m_version = issuesIn(file).value_or(Document());
    }

    void step(QRandomGenerator& rng)
    {
        if (rng.bounded(2) == 0) {
            if (std::optional<Document> now = issuesIn(m_file))
                m_version = std::move(*now);
            events() << QStringLiteral("sync takes the file");
            return;
        }
        const QString issue = QStringLiteral("S") + QString::number(++m_written);
        m_version.push_back(doc::makeIssue(issue, QString(), {}));
        m_madeNames << issue;
        ++m_figures->written;
        const QFileInfo info(m_file);
        const QString copy = info.dir().filePath(info.completeBaseName()
            + QStringLiteral(".sync-conflict-20270101-%1-REMOTE1.").arg(100000 + m_written) + info.suffix());
        const QString temp
            = info.dir().filePath(QStringLiteral(".syncthing.") + info.fileName() + QStringLiteral(".tmp"));
        QFile out(temp);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(encoded(m_version, m_password));
        out.close();
        // As Syncthing does it: the local version aside, the remote one in.
        QVERIFY(::rename(QFile::encodeName(m_file).constData(), QFile::encodeName(copy).constData()) == 0);
        QVERIFY(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_file).constData()) == 0);
        ++m_figures->conflicts;
        events() << QStringLiteral("sync conflict ") + issue;
    }

    const QStringList& made() const { return m_madeNames; }

private:
    QString m_file;
    bool m_password;
    Figures* m_figures;
    Document m_version;
    int m_written = 0;
    QStringList m_madeNames;
};

// Notes in the events each issue that leaves the file.
void track(const QString& file, const QString& label = QString())
{
    static QHash<QString, QSet<QString>> seen;
    QSet<QString>& before = seen[file];
    const std::optional<Document> now = issuesIn(file);
    if (!now)
        return;
    const QSet<QString> names = namesOf(*now);
    for (const QString& n : std::as_const(before))
        if (!names.contains(n))
            events() << QStringLiteral("  file %1lost ").arg(label) + n;
    before = names;
}

int seconds()
{
    const int s = qEnvironmentVariableIntValue("TOLVANE_STRESS_SECONDS");
    return s > 0 ? s : 6;
}

} // namespace

class TestSyncConflictStress : public QObject {
    Q_OBJECT

private slots:
    void conflictCopies_nothingLost_data()
    {
        QTest::addColumn<bool>("password");
        QTest::newRow("plain") << false;
        QTest::newRow("password") << true;
    }
    void conflictCopies_nothingLost()
    {
        QFETCH(bool, password);
        if (qEnvironmentVariableIntValue("TOLVANE_STRESS_SECONDS") <= 0)
            QSKIP("opt-in: TOLVANE_STRESS_SECONDS=60 runs it for a minute");
        // Under the home folder, so that the copies can go to the home's trash.
        QTemporaryDir dir(QDir::homePath() + QStringLiteral("/stress-XXXXXX"));
        const QString trash = QDir::homePath() + QStringLiteral("/.local/share/Trash");
        QDir(trash).removeRecursively();
        const QString file = dir.filePath(QStringLiteral("plan.json"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(encoded(named({ QStringLiteral("seed") }), password));
        }
        Figures figures;
        User a(QStringLiteral("A"), dir, file, &figures);
        User b(QStringLiteral("B"), dir, file, &figures);
        SyncTool sync(file, password, &figures);
        QRandomGenerator rng(27);

        // Both windows up with the document (a password document asks first).
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20'000 * test::stretch()
            && !(a.title().contains(QStringLiteral("plan.json")) && b.title().contains(QStringLiteral("plan.json")))) {
            a.step(false);
            b.step(false);
            QTest::qWait(100);
        }

        // The run: edits and saves on both sides, the sync tool between them.
        t.restart();
        qint64 nextSync = 700;
        while (t.elapsed() < seconds() * 1000) {
            a.step(rng.bounded(3) == 0);
            b.step(rng.bounded(3) == 0);
            track(file);
            if (t.elapsed() >= nextSync) {
                sync.step(rng);
                nextSync = t.elapsed() + 400 + rng.bounded(800);
            }
            QTest::qWait(30);
        }

        // The sync tool stops; the users see to what is left until nothing is.
        t.restart();
        int quiet = 0;
        while (t.elapsed() < 60'000 * test::stretch() && quiet < 8) {
            const bool acted = a.step(false) | b.step(false);
            quiet = acted ? 0 : quiet + 1;
            track(file);
            QTest::qWait(250);
        }

        const std::optional<Document> final = issuesIn(file);
        QVERIFY(final);
        const QSet<QString> inFile = namesOf(*final);
        QStringList made = a.made() + b.made() + sync.made();
        made << QStringLiteral("seed");
        QStringList lost;
        for (const QString& n : made)
            if (!inFile.contains(n))
                lost << n;
        // Whatever copy is still there holds nothing the file lacks.
        QStringList onlyInCopies;
        for (const files::ConflictCopy& c : files::findConflictCopies(file))
            if (const std::optional<Document> copy = issuesIn(c.path))
                for (const QString& n : namesOf(*copy))
                    if (!inFile.contains(n))
                        onlyInCopies << n;
        const int left = int(files::findConflictCopies(file).size());
        const int inTrash = int(QDir(trash + QStringLiteral("/files")).entryList(QDir::Files).size());
        std::printf("%s, %d s: made %d (A %d, B %d) + sync tool %d + seed; conflict copies %d, merge presses %d, "
                    "trash offers taken %d (copies in the trash %d), copies left %d, saves %d; in the file %d (%d "
                    "distinct); lost %d; only in a "
                    "copy %d\n",
            password ? "password" : "plain", seconds(), figures.made, int(a.made().size()), int(b.made().size()),
            figures.written, figures.conflicts, figures.merges, figures.trashed, inTrash, left, figures.saves,
            int(final->size()), int(inFile.size()), int(lost.size()), int(onlyInCopies.size()));
        std::fflush(stdout);
        // Where a lost issue can still be found: a copy moved to the trash;
        // else it never reached the file or left it (see the events).
        for (const QString& n : std::as_const(lost))
            for (const QFileInfo& t : QDir(trash + QStringLiteral("/files")).entryInfoList(QDir::Files))
                if (const std::optional<Document> copy = issuesIn(t.absoluteFilePath()))
                    if (namesOf(*copy).contains(n))
                        std::printf("  %s is in the trash: %s\n", qPrintable(n), qPrintable(t.fileName()));
        if (!lost.isEmpty())
            for (const QString& e : std::as_const(events()))
                std::printf("  %s\n", qPrintable(e));
        std::fflush(stdout);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char(' '))));
        QVERIFY2(onlyInCopies.isEmpty(), qPrintable(onlyInCopies.join(QLatin1Char(' '))));
        QVERIFY(figures.conflicts > 0);
    }

    // The same with a real sync engine: TOLVANE_STRESS_SYNCTHING names two
    // folders ("A;B") that two Syncthing instances keep in step; one window
    // works on each side's plan.json. At the end, once the two files agree,
    // every issue made is in them and none only in a conflict copy.
    void realSyncthing_nothingLost()
    {
        const QStringList folders = qEnvironmentVariable("TOLVANE_STRESS_SYNCTHING").split(QLatin1Char(';'));
        if (folders.size() != 2)
            QSKIP("opt-in: TOLVANE_STRESS_SYNCTHING=folderA;folderB, shared by two Syncthing instances");
        const QString fileA = QDir(folders[0]).filePath(QStringLiteral("plan.json"));
        const QString fileB = QDir(folders[1]).filePath(QStringLiteral("plan.json"));
        QTemporaryDir logs;
        Figures figures;
        User a(QStringLiteral("A"), logs, fileA, &figures);
        User b(QStringLiteral("B"), logs, fileB, &figures);
        QRandomGenerator rng(27);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds() * 1000) {
            a.step(rng.bounded(4) == 0);
            b.step(rng.bounded(4) == 0);
            track(fileA, QStringLiteral("A "));
            track(fileB, QStringLiteral("B "));
            QTest::qWait(60);
        }
        // Until both sides hold the same and nothing is left to do.
        t.restart();
        int quiet = 0;
        while (t.elapsed() < 120'000 && quiet < 12) {
            const bool acted = a.step(false) | b.step(false);
            const std::optional<Document> da = issuesIn(fileA);
            const std::optional<Document> db = issuesIn(fileB);
            const bool same = da && db && *da == *db;
            quiet = acted || !same ? 0 : quiet + 1;
            QTest::qWait(500);
        }
        const std::optional<Document> final = issuesIn(fileA);
        QVERIFY(final);
        const QSet<QString> inFile = namesOf(*final);
        QStringList lost;
        for (const QString& n : a.made() + b.made())
            if (!inFile.contains(n))
                lost << n;
        QStringList onlyInCopies;
        int copies = 0;
        for (const QString& file : { fileA, fileB })
            for (const files::ConflictCopy& c : files::findConflictCopies(file)) {
                ++copies;
                if (const std::optional<Document> copy = issuesIn(c.path))
                    for (const QString& n : namesOf(*copy))
                        if (!inFile.contains(n))
                            onlyInCopies << n;
            }
        std::printf("syncthing, %d s: made %d (A %d, B %d); merge presses %d, trash offers taken %d, copies left %d, "
                    "saves %d; in the file %d (%d distinct); lost %d; only in a copy %d; the two files agree: %s\n",
            seconds(), figures.made, int(a.made().size()), int(b.made().size()), figures.merges, figures.trashed,
            copies, figures.saves, int(final->size()), int(inFile.size()), int(lost.size()), int(onlyInCopies.size()),
            issuesIn(fileB) == final ? "yes" : "no");
        // On a loss every event, else those of the conflicts.
        for (const QString& e : std::as_const(events()))
            if (!lost.isEmpty() || e.contains(QStringLiteral("충돌")) || e.contains(QStringLiteral("conflict")))
                std::printf("  %s\n", qPrintable(e));
        std::fflush(stdout);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char(' '))));
        QVERIFY2(onlyInCopies.isEmpty(), qPrintable(onlyInCopies.join(QLatin1Char(' '))));
    }
};

QTEST_GUILESS_MAIN(TestSyncConflictStress)
#include "tst_sync_conflict_stress.moc"
