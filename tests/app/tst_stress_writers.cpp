// Two real instances of the program and a sync-style writer (a temporary
// file renamed over the document) working one file at the same time, on a
// plain and on a password document: each instance adds issues and saves,
// merging whatever the other two wrote, the writer adds its own between
// and during their Saves. At the end every issue any of them made is in the
// file. Each instance is the test build of the program worked through its
// standard input (selftest_hooks.cpp: stdin-driver).
//
// Opt-in: TOLVANE_STRESS_SECONDS sets the time per document (60 for the full
// run; TOLVANE_STRESS_VERBOSE=1 prints every question answered). The figures
// are printed: made, in the file, lost.
#include "core/files/file_errors.h"
#include "core/files/project_io.h"
#include "support/file_bytes.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tolvane;

namespace {

const QString kPassword = QStringLiteral("함께 쓰는 비밀");

int stretch()
{
    const int m = qEnvironmentVariableIntValue("TOLVANE_TEST_TIMEOUT_MULTIPLIER");
    return m > 0 ? m : 1;
}

// One instance, driven without waiting for its Save: each turn looks at the
// box it shows and answers it as a user who wants everyone's issues kept.
class Instance {
public:
    Instance(const QString& name, const QTemporaryDir& dir, const QString& file)
        : m_name(name)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("TOLVANE_SELFTEST"), QStringLiteral("stdin-driver"));
        e.insert(QStringLiteral("TOLVANE_LOG_PATH"), dir.filePath(name + QStringLiteral(".log")));
        e.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(name + QStringLiteral("-state")));
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TOLVANE_SELFTEST_BINARY), { file });
    }
    ~Instance()
    {
        m_process.closeWriteChannel();
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    QString send(const QString& command, const QString& expect, int ms = 10'000)
    {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(1000);
        return waitFor(expect, ms);
    }
    void post(const QString& command)
    {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(1000);
    }
    QString waitFor(const QString& expect, int ms)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (int i = 0; i < m_lines.size(); ++i)
                if (m_lines[i].startsWith(expect))
                    return m_lines.takeAt(i);
            if (t.elapsed() >= ms * stretch() || !running())
                return QString();
            m_process.waitForReadyRead(50);
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
        }
    }
    bool take(const QString& line)
    {
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
        return m_lines.removeOne(line);
    }

    // Answers whatever box is open; true while a Save is still running.
    // Anything but the known questions fails the run (unknown set).
    bool stepSave(QString* unknown)
    {
        if (take(QStringLiteral("ok save")))
            return false;
        // The window was busy (a reload's read, a password's key): it took
        // no Save, as it takes no click then; the user presses it again.
        if (take(QStringLiteral("ok save refused"))) {
            post(QStringLiteral("save"));
            return true;
        }
        const QString box = send(QStringLiteral("box"), QStringLiteral("box "));
        lastBox = box;
        if (box.isEmpty() || box == QLatin1String("box none"))
            return !take(QStringLiteral("ok save"));
        if (box.startsWith(QLatin1String("box dialog "))) {
            const QString title = box.mid(11);
            if (title == QStringLiteral("비밀번호") || title == QStringLiteral("암호 입력")) {
                ++passwordPrompts;
                if (qEnvironmentVariableIsSet("TOLVANE_STRESS_VERBOSE"))
                    qInfo("%s: %s", qPrintable(m_name), qPrintable(box));
                send(QStringLiteral("password ") + kPassword, QStringLiteral("ok password"));
                awaitGone(box);
            }
            return true; // a progress window: the read goes on
        }
        const QStringList parts = box.mid(4).split(QLatin1Char('|'));
        const QString title = parts.value(0);
        const QStringList buttons = parts.value(2).split(QLatin1Char(','));
        QString answer;
        if (title == QStringLiteral("파일이 바뀌었습니다"))
            answer = buttons.contains(QStringLiteral("병합")) ? QStringLiteral("병합") : QStringLiteral("저장");
        else if (title == QStringLiteral("Save") || title == QStringLiteral("병합"))
            answer = buttons.value(0);
        if (answer.isEmpty()) {
            *unknown = m_name + QStringLiteral(": ") + box;
            return false;
        }
        questions += title == QStringLiteral("파일이 바뀌었습니다");
        if (qEnvironmentVariableIsSet("TOLVANE_STRESS_VERBOSE"))
            qInfo("%s: %s -> %s", qPrintable(m_name), qPrintable(box), qPrintable(answer));
        send(QStringLiteral("answer ") + answer, QStringLiteral("ok answer"));
        awaitGone(box);
        return true;
    }

    // The driver answers before the click lands: the box answered is still
    // open for a moment, and must not be answered twice.
    void awaitGone(const QString& box)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 * stretch() && send(QStringLiteral("box"), QStringLiteral("box ")) == box)
            QTest::qWait(20);
    }

    QString m_name;
    QString lastBox; // what the last look found open
    int passwordPrompts = 0;
    int questions = 0;

private:
    QProcess m_process;
    QStringList m_lines;
};

Document named(const QStringList& names)
{
    Document out;
    for (const QString& n : names)
        out.push_back(doc::makeIssue(n, QString(), {}));
    return out;
}

files::PasswordPrompt withPassword()
{
    files::PasswordPrompt p;
    p.ask = [] { return std::optional<QString>(kPassword); };
    return p;
}

QStringList namesIn(const QString& path)
{
    QStringList out;
    try {
        const std::optional<files::LoadedProject> p = files::loadProject(test::readFile(path), withPassword());
        for (const json::Value& v : p ? p->issues : Document())
            out << doc::issueName(v);
    } catch (...) {
        out << QStringLiteral("<unreadable>");
    }
    return out;
}

// As a sync tool puts another device's version in place: the file read,
// one issue added, written beside it and renamed over it, unless the file
// changed since it was read (as a sync tool that checks before it renames;
// one that does not would itself drop what an instance saved meanwhile).
// key seals the password document quickly: one derivation per salt.
bool syncAdds(const QString& path, const QString& name, std::shared_ptr<crypto::SessionKey>& key)
{
    files::FileIdentity read;
    const QByteArray bytes = files::readFileRecorded(path, &read);
    files::PasswordPrompt pw = withPassword();
    pw.known = key;
    std::optional<files::LoadedProject> p = files::loadProject(bytes, pw);
    if (!p)
        return false;
    if (p->key)
        key = p->key;
    Document issues = std::move(p->issues);
    issues.push_back(doc::makeIssue(name, QString(), {}));
    try {
        files::saveProjectRecorded(path, issues, key.get(), files::Expected::same(read));
    } catch (const FileChangedError&) {
        return false; // another writer came first: this one tries again later
    }
    return true;
}

} // namespace

class TestStressWriters : public QObject {
    Q_OBJECT
private slots:
    void twoInstancesAndASyncWriter_loseNothing_data()
    {
        QTest::addColumn<bool>("sealed");
        QTest::newRow("plain document") << false;
        QTest::newRow("password document") << true;
    }
    void twoInstancesAndASyncWriter_loseNothing()
    {
        QFETCH(bool, sealed);
        const int seconds = qEnvironmentVariableIntValue("TOLVANE_STRESS_SECONDS");
        if (seconds <= 0)
            QSKIP("opt-in: TOLVANE_STRESS_SECONDS=60 runs each document for a minute");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("doc.json"));
        const Document seed = named({ QStringLiteral("seed") });
        QVERIFY(test::writeFile(file, sealed ? files::encodeProject(seed, kPassword) : files::encodeProject(seed)));

        std::vector<std::unique_ptr<Instance>> instances;
        for (const char* name : { "A", "B" }) {
            instances.push_back(std::make_unique<Instance>(QString::fromLatin1(name), dir, file));
            Instance& in = *instances.back();
            if (sealed) {
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 10'000 * stretch()
                    && in.send(QStringLiteral("box"), QStringLiteral("box ")) != QStringLiteral("box dialog 암호 입력"))
                    QTest::qWait(100);
                QVERIFY(!in.send(QStringLiteral("password ") + kPassword, QStringLiteral("ok password")).isEmpty());
            }
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 10'000 * stretch()
                && !in.send(QStringLiteral("state"), QStringLiteral("state ")).contains(QStringLiteral("doc.json")))
                QTest::qWait(100);
        }

        QSet<QString> made { QStringLiteral("seed") };
        int counter[3] = {};
        bool saving[2] = {};
        QString unknown;
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer sinceSync;
        sinceSync.start();
        int syncWrites = 0;
        std::shared_ptr<crypto::SessionKey> syncKey; // the first read of a password document sets it
        while (clock.elapsed() < seconds * 1000 && unknown.isEmpty()) {
            for (int i = 0; i < 2; ++i) {
                Instance& in = *instances[size_t(i)];
                QVERIFY2(in.running(), qPrintable(in.m_name + QStringLiteral(" ended")));
                if (saving[i]) {
                    saving[i] = in.stepSave(&unknown);
                    continue;
                }
                const QString name = in.m_name + QString::number(++counter[i]);
                const QString added = in.send(QStringLiteral("add ") + name, QStringLiteral("ok add"));
                QVERIFY(!added.isEmpty());
                if (added != QLatin1String("ok add"))
                    continue; // refused while the window was busy: no issue was made
                made << name;
                if (QRandomGenerator::global()->bounded(2) == 0) {
                    in.post(QStringLiteral("save"));
                    saving[i] = true;
                }
            }
            if (sinceSync.elapsed() > 120) {
                const QString name = QStringLiteral("S") + QString::number(counter[2] + 1);
                if (syncAdds(file, name, syncKey)) {
                    made << name;
                    ++counter[2];
                    ++syncWrites;
                }
                sinceSync.restart();
            }
        }
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown));

        // The writer stops; each instance saves until a Save asks nothing
        // and its document holds no unsaved change.
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 2; ++i) {
                Instance& in = *instances[size_t(i)];
                QElapsedTimer t;
                t.start();
                if (!saving[i]) {
                    in.post(QStringLiteral("save"));
                    saving[i] = true;
                }
                while (saving[i] && t.elapsed() < 30'000 * stretch())
                    saving[i] = in.stepSave(&unknown);
                QVERIFY2(unknown.isEmpty(), qPrintable(unknown));
                QVERIFY2(!saving[i],
                    qPrintable(in.m_name + QStringLiteral(": the Save never ended; last seen: ") + in.lastBox
                        + QStringLiteral("; ") + in.send(QStringLiteral("state"), QStringLiteral("state "))
                        + QStringLiteral("; ") + in.send(QStringLiteral("conflicts"), QStringLiteral("conflicts "))));
            }
        }

        for (const auto& in : instances)
            if (qEnvironmentVariableIsSet("TOLVANE_STRESS_VERBOSE"))
                qInfo("%s: %s / %s", qPrintable(in->m_name),
                    qPrintable(in->send(QStringLiteral("issues"), QStringLiteral("issues "))),
                    qPrintable(in->send(QStringLiteral("state"), QStringLiteral("state "))));
        const QStringList inFile = namesIn(file);
        QStringList lost;
        for (const QString& n : made)
            if (!inFile.contains(n))
                lost << n;
        lost.sort();
        const QSet<QString> distinct(inFile.begin(), inFile.end());
        qInfo("%s, %d s: issues made %d (A %d, B %d, sync writer %d in %d writes), in the file %d (%d distinct), lost "
              "%d; questions A %d, B %d; password prompts A %d, B %d",
            sealed ? "password" : "plain", seconds, int(made.size()), counter[0], counter[1], counter[2], syncWrites,
            int(inFile.size()), int(distinct.size()), int(lost.size()), instances[0]->questions,
            instances[1]->questions, instances[0]->passwordPrompts, instances[1]->passwordPrompts);
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("lost: ") + lost.join(QLatin1Char(' '))));
    }
};

QTEST_GUILESS_MAIN(TestStressWriters)
#include "tst_stress_writers.moc"
