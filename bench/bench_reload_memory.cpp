// Memory over automatic reloads and bar merges at 100,000 issues: a window
// opens the file through File > Open; another writer (this process) puts a
// new version in its place, a few hundred issues changed, added and removed
// each time; the window reloads it (clean) or merges it (with an unsaved
// issue), one undoable step each; after the merges the window saves. Each
// count runs in a child process of its own, which reports its peak resident
// size (VmHWM) and its resident size at the end (VmRSS). The reference is one
// reload (one merge and its Save) from the same run: thirty reloads (five
// merges and their Save) should peak within 10 % of it, since each step keeps
// only the records that differ. BENCH_TRACE=1 prints each step's figures and
// the allocator's (in use, held from the system) to stderr.
#include "app/main_window.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "core/shell/platform.h"
#include "gui/files/disk_sync.h"
#include "gui/files/file_session.h"
#include "support/window_fixture.h"
#include "support_bench.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <iostream>
#include <string>

using namespace tolvane;

namespace {

qint64 statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Version k of the other writer: spread-out changes that move with k.
Document version(const Document& base, int k)
{
    Document d = base;
    const int every = 997;
    for (int i = int(d.size()) - 1 - k; i >= 0; i -= every) {
        switch ((i / every + k) % 3) {
        case 0:
            d[size_t(i)] = doc::makeIssue(doc::issueName(d[size_t(i)]), QStringLiteral("v%1 %2").arg(k).arg(i), {});
            break;
        case 1:
            d.insert(d.begin() + i, doc::makeIssue(QStringLiteral("v%1 새 %2").arg(k).arg(i), QString(), {}));
            break;
        default:
            d.erase(d.begin() + i);
            break;
        }
    }
    return d;
}

class PathPrompter : public bench::YesPrompter {
public:
    QString path;
    QString file(const FileDialogSpec&) override { return path; }
};

void trace(const std::string& step)
{
    if (!qEnvironmentVariableIsSet("BENCH_TRACE"))
        return;
#if defined(__GLIBC__)
    const struct mallinfo2 mi = mallinfo2();
    std::fprintf(stderr, "%s: allocated %zu KB (mmap %zu KB), held %zu KB; VmRSS %lld KB, VmHWM %lld KB\n",
        step.c_str(), (mi.uordblks + mi.hblkhd) / 1024, mi.hblkhd / 1024, (mi.arena + mi.hblkhd) / 1024,
        static_cast<long long>(statusKb("VmRSS:")), static_cast<long long>(statusKb("VmHWM:")));
#else
    std::fprintf(stderr, "%s: VmRSS %lld KB, VmHWM %lld KB\n", step.c_str(), static_cast<long long>(statusKb("VmRSS:")),
        static_cast<long long>(statusKb("VmHWM:")));
#endif
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The child: opens the file, then for every line on stdin ("reload" or
// "merge") takes the version the parent wrote, for "save" saves, and answers
// "ok", the number of issues and the peak so far.
int child(const QString& path, bool unsaved)
{
    PathPrompter prompter;
    prompter.path = path;
    MainWindow w;
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    w.findChild<QAction*>(QStringLiteral("act_open"))->trigger();
    settle();
    if (unsaved) {
        w.findChild<QAction*>(QStringLiteral("act_toggle_form"))->trigger();
        w.findChild<QLineEdit*>(QStringLiteral("name_edit"))->setText(QStringLiteral("내 것"));
        w.findChild<QAbstractButton*>(QStringLiteral("bt_new"))->click();
        settle();
    }
    std::printf("opened %lld\n", static_cast<long long>(statusKb("VmHWM:")));
    std::fflush(stdout);
    DiskSync* disk = test::filesOf(w).disk();
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "reload")
            disk->windowActivated(); // the automatic reload of a clean document
        else if (line == "merge")
            disk->merge();
        else if (line == "save")
            w.findChild<QAction*>(QStringLiteral("act_save"))->trigger();
        settle();
        trace(line);
        std::printf("ok %d %lld\n", w.findChild<ProjectDocument*>(QStringLiteral("document"))->size(),
            static_cast<long long>(statusKb("VmHWM:")));
        std::fflush(stdout);
    }
    std::printf("VmHWM %lld VmRSS %lld\n", static_cast<long long>(statusKb("VmHWM:")),
        static_cast<long long>(statusKb("VmRSS:")));
    return 0;
}

struct Peak {
    qint64 opened = -1;
    qint64 beforeSave = -1; // the peak over the merges alone
    qint64 hwm = -1;
    qint64 rss = -1;
};

QByteArray readLine(QProcess& p)
{
    while (!p.canReadLine())
        if (!p.waitForReadyRead(600000))
            return QByteArray();
    return p.readLine().trimmed();
}

Peak run(const QString& self, const QString& path, const Document& base, int steps, bool merge)
{
    files::writeFileAtomically(path, files::encodeProject(base));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BENCH_CHILD"), merge ? QStringLiteral("unsaved") : QStringLiteral("clean"));
    env.insert(QStringLiteral("BENCH_FILE"), path);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // BENCH_HEAPTRACK=<prefix>: each child runs under heaptrack, its data in <prefix>.<steps>.<kind>.
    const QString heaptrack = qEnvironmentVariable("BENCH_HEAPTRACK");
    if (heaptrack.isEmpty())
        p.start(self, QStringList());
    else
        p.start(QStringLiteral("heaptrack"),
            { QStringLiteral("-o"),
                QStringLiteral("%1.%2.%3")
                    .arg(heaptrack)
                    .arg(steps)
                    .arg(merge ? QStringLiteral("merge") : QStringLiteral("reload")),
                self });
    Peak peak;
    QByteArray opened = readLine(p);
    while (!opened.isEmpty() && !opened.startsWith("opened "))
        opened = readLine(p); // heaptrack's own lines
    if (opened.isEmpty())
        return peak;
    peak.opened = opened.mid(7).toLongLong();
    for (int k = 1; k <= steps; ++k) {
        files::writeFileAtomically(path, files::encodeProject(version(base, k)));
        p.write(merge ? "merge\n" : "reload\n");
        p.waitForBytesWritten();
        const QByteArray ok = readLine(p);
        if (!ok.startsWith("ok "))
            return peak;
        peak.beforeSave = ok.split(' ').value(2).toLongLong();
    }
    if (merge) {
        p.write("save\n");
        p.waitForBytesWritten();
        if (!readLine(p).startsWith("ok "))
            return peak;
    }
    p.closeWriteChannel();
    QByteArray last = readLine(p);
    while (!last.isEmpty() && !last.startsWith("VmHWM "))
        last = readLine(p);
    p.waitForFinished(600000);
    const QList<QByteArray> parts = last.split(' ');
    if (parts.size() == 4) {
        peak.hwm = parts[1].toLongLong();
        peak.rss = parts[3].toLongLong();
    }
    return peak;
}

QString mb(qint64 kb)
{
    return QString::number(double(kb) / 1024, 'f', 0) + QStringLiteral(" MB");
}

} // namespace

int main(int argc, char** argv)
{
    platform::keepLargeBlocksApart(); // as the program does at start
    QApplication app(argc, argv);
    const QString kind = qEnvironmentVariable("BENCH_CHILD");
    if (!kind.isEmpty())
        return child(qEnvironmentVariable("BENCH_FILE"), kind == QLatin1String("unsaved"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.json"));
    const QString self = QCoreApplication::applicationFilePath();
    const int count = qEnvironmentVariableIsSet("BENCH_ISSUES") ? qEnvironmentVariableIntValue("BENCH_ISSUES") : 100000;
    const int many = qEnvironmentVariableIsSet("BENCH_STEPS") ? qEnvironmentVariableIntValue("BENCH_STEPS") : 30;
    const Document base = bench::realisticDocument(count);
    bench::say(QStringLiteral("%1 issues, %2 MB file; each version changes, adds or removes about %3 issues")
                   .arg(count)
                   .arg(double(files::encodeProject(base).size()) / 1024 / 1024, 0, 'f', 1)
                   .arg(count / 997));

    bench::say(QStringLiteral("\n| case | peak (VmHWM) | at the end (VmRSS) | reference | ratio of peaks | target |"));
    bench::say(QStringLiteral("|---|---|---|---|---|---|"));
    const QString only = qEnvironmentVariable("BENCH_ONLY"); // "reload" or "merge"
    for (const bool merge : { false, true }) {
        if (!only.isEmpty() && only != (merge ? QLatin1String("merge") : QLatin1String("reload")))
            continue;
        const QString what = merge ? QStringLiteral("merges") : QStringLiteral("reloads");
        const Peak one = run(self, path, base, 1, merge);
        const Peak lots = run(self, path, base, merge ? 5 : many, merge);
        const int lotsCount = merge ? 5 : many;
        bench::say(QStringLiteral("| Open only | %1 | | | | |").arg(mb(one.opened)));
        const auto row
            = [&](const QString& label, qint64 hwm, qint64 rss, qint64 reference, const QString& referenceLabel) {
                  const double ratio = reference > 0 ? double(hwm) / double(reference) : 0;
                  bench::say(QStringLiteral("| %1 | %2 | %3 | %4: %5 | %6 | <= 1.10 %7 |")
                                 .arg(label, mb(hwm), rss > 0 ? mb(rss) : QString(), referenceLabel, mb(reference))
                                 .arg(ratio, 0, 'f', 3)
                                 .arg(ratio <= 1.10 ? QStringLiteral("ok") : QStringLiteral("MISSED")));
              };
        if (!merge) {
            bench::say(QStringLiteral("| 1 %1 | %2 | %3 | | | |").arg(what, mb(one.hwm), mb(one.rss)));
            row(QStringLiteral("%1 %2").arg(lotsCount).arg(what), lots.hwm, lots.rss, one.hwm,
                QStringLiteral("1 %1").arg(what));
            continue;
        }
        bench::say(QStringLiteral("| 1 %1 | %2 | | | | |").arg(what, mb(one.beforeSave)));
        row(QStringLiteral("%1 %2").arg(lotsCount).arg(what), lots.beforeSave, -1, one.beforeSave,
            QStringLiteral("1 %1").arg(what));
        bench::say(QStringLiteral("| 1 %1, then Save | %2 | %3 | | | |").arg(what, mb(one.hwm), mb(one.rss)));
        row(QStringLiteral("%1 %2, then Save").arg(lotsCount).arg(what), lots.hwm, lots.rss, one.hwm,
            QStringLiteral("1 %1, then Save").arg(what));
    }
    return 0;
}
