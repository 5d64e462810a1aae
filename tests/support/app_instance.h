#pragma once
// A real instance of the program (the test build, tolvane_selftest) worked
// through its standard input as a user works the window (selftest_hooks.cpp:
// stdin-driver), for tests that run two of them on one file.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace tolvane::test {

inline int stretch()
{
    const int m = qEnvironmentVariableIntValue("TOLVANE_TEST_TIMEOUT_MULTIPLIER");
    return m > 0 ? m : 1;
}

class Instance {
public:
    Instance(const QString& name, const QTemporaryDir& dir, const QString& file)
        : m_name(name)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("TOLVANE_SELFTEST"), QStringLiteral("stdin-driver"));
        e.insert(QStringLiteral("TOLVANE_LOG_PATH"), dir.filePath(name + QStringLiteral(".log")));
        e.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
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

    // Sends a command that opens a box and answers only once the box is closed.
    void post(const QString& command)
    {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(1000);
    }
    // Sends a command and returns the first answer line starting with `expect`.
    QString send(const QString& command, const QString& expect)
    {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(1000);
        return waitFor(expect);
    }
    QString waitFor(const QString& expect, int ms = 10'000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms * stretch()) {
            for (int i = 0; i < m_lines.size(); ++i)
                if (m_lines[i].startsWith(expect))
                    return m_lines.takeAt(i);
            if (m_process.state() != QProcess::Running)
                break;
            m_process.waitForReadyRead(100);
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
        }
        qWarning("%s: no \"%s\"; had: %s", qPrintable(m_name), qPrintable(expect),
            qPrintable(m_lines.join(QStringLiteral(" / "))));
        return QString();
    }
    // Sends the command until its answer satisfies `done`; the last answer.
    QString until(
        const QString& command, const std::function<bool(const QString&)>& done, const char* what, int ms = 10'000)
    {
        QElapsedTimer t;
        t.start();
        QString last;
        while (t.elapsed() < ms * stretch()) {
            last = send(command, command + QLatin1Char(' '));
            if (done(last))
                return last;
            QTest::qWait(100);
        }
        qWarning("%s: %s never came; last: %s", qPrintable(m_name), what, qPrintable(last));
        return last;
    }
    // The window's state once `part` shows in it.
    QString stateUntil(const QString& part)
    {
        return until(
            QStringLiteral("state"), [&](const QString& s) { return s.contains(part); }, "the state");
    }
    // Once the document holds these issues ("*" first: with unsaved changes).
    QString issuesUntil(const QString& expected)
    {
        return until(
            QStringLiteral("issues"), [&](const QString& s) { return s == QStringLiteral("issues ") + expected; },
            "the issues")
            .mid(7);
    }
    // The box now open, after waiting for one with this title.
    QString boxTitled(const QString& title)
    {
        return until(
            QStringLiteral("box"), [&](const QString& s) { return s.startsWith(QStringLiteral("box ") + title); },
            "the box");
    }
    // Save, to its end: the "Saved" box is closed.
    bool saveExpectingNoQuestion()
    {
        post(QStringLiteral("save"));
        const QString box = boxTitled(QStringLiteral("Save|"));
        return box.startsWith(QStringLiteral("box Save|"))
            && !send(QStringLiteral("answer 확인"), QStringLiteral("ok answer")).isEmpty()
            && !waitFor(QStringLiteral("ok save")).isEmpty();
    }

private:
    QString m_name;
    QProcess m_process;
    QStringList m_lines;
};

} // namespace tolvane::test
