// The longest stall of the window's event loop while each command runs on a
// window holding 100,000 issues (BENCH_ISSUES=<n> for another size): a
// precise 1 ms timer ticks throughout, and the largest time between two of
// its ticks is what the window could not paint or take input. Printed beside
// the same work done on the window's thread in the same run (what the
// command did before it ran on a worker), with the ratio.
#include "core/export/export_set.h"
#include "core/export/html_export.h"
#include "core/export/text_export.h"
#include "core/files/project_file.h"
#include "core/files/project_io.h"
#include "gui/export/preview_files.h"
#include "support/window_fixture.h"
#include "support_bench.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

using namespace tolvane;
using bench::ms;
using bench::say;

namespace {

// Opening a page is not part of the command's stall; the browser is never started.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl&) { }
};

// The longest gap between ticks while run() and what it started go on,
// until done() says the command is over.
double longestGap(const std::function<void()>& run, const std::function<bool()>& done)
{
    QElapsedTimer since;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    bool started = false;
    // Started from the event loop, as a click starts it.
    QTimer::singleShot(5, [&] {
        run();
        started = true;
    });
    since.start();
    tick.start();
    QElapsedTimer guard;
    guard.start();
    while ((!started || !done()) && guard.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more tick: a stall at the very end counts too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    return longest;
}

struct Command {
    QString name;
    std::function<void()> onWindowThread; // the work as it was done on the window's thread
    std::function<void()> command; // the command as the user starts it
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count
        = qEnvironmentVariableIntValue("BENCH_ISSUES") > 0 ? qEnvironmentVariableIntValue("BENCH_ISSUES") : 100000;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QTemporaryDir dir;
    test::WindowFixture f;
    f.window.resize(1200, 800);
    f.window.show();
    const Document d = bench::realisticDocument(count);
    const QString docPath = dir.filePath(QStringLiteral("doc.json"));
    files::saveProject(docPath, d);
    test::load(f.window, d, docPath);
    QCoreApplication::processEvents();

    std::vector<int> set;
    for (int pos = count - 1; pos >= 0; --pos)
        set.push_back(pos);
    const auto same = [](const QString& s) { return s; };
    const QDateTime now = QDateTime::currentDateTime();
    const QString out = dir.filePath(QStringLiteral("out"));
    auto exportTo = [&](const char* action, const QString& path) {
        return [&f, action, path] {
            f.prompter.fileAnswers.enqueue(path);
            test::trigger(f.window, action);
        };
    };
    const std::vector<Command> commands {
        { QStringLiteral("TXT"),
            [&] { files::writeFileAtomically(out + QStringLiteral(".txt"), formatTxt(f.document().issues(), set)); },
            exportTo("act_export_txt", out + QStringLiteral(".txt")) },
        { QStringLiteral("CSV"),
            [&] { files::writeFileAtomically(out + QStringLiteral(".csv"), formatCsv(f.document().issues(), set)); },
            exportTo("act_export_csv", out + QStringLiteral(".csv")) },
        { QStringLiteral("HTML export"),
            [&] {
                files::writeFileAtomically(out + QStringLiteral(".html"),
                    htmlPageBytes(
                        HtmlPage::Export, f.document().issues(), set, same, QStringLiteral("ko"), now, dir.path()));
            },
            exportTo("act_export_html", out + QStringLiteral(".html")) },
        { QStringLiteral("print preview"),
            [&] {
                writePreviewFile(QStringLiteral("bench_preview.html"),
                    htmlPageBytes(HtmlPage::PrintPreview, f.document().issues(), set, same, QStringLiteral("ko"), now,
                        dir.path()),
                    true);
            },
            [&f] { test::trigger(f.window, "act_print"); } },
    };
    say(QStringLiteral("%1 issues: the longest stall of the window's event loop per command").arg(count));
    for (const Command& c : commands) {
        std::vector<double> before, after;
        for (int round = 0; round < 3; ++round) {
            f.prompter.clear();
            before.push_back(longestGap(c.onWindowThread, [] { return true; }));
            after.push_back(longestGap(c.command, [] { return true; }));
            if (f.prompter.messages.size() > 1)
                say(QStringLiteral("  (a box: %1)").arg(f.prompter.lastMessage().spec.text));
        }
        const double b = bench::median(before), a = bench::median(after);
        say(QStringLiteral("  %1: longest stall %2, on the window's thread %3, ratio %4")
                .arg(c.name, ms(a), ms(b))
                .arg(a / b, 0, 'f', 2));
    }
    removePrivatePreviews();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    return 0;
}

#include "bench_frame_gaps.moc"
