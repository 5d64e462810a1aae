// Child process of tst_recovery_kill: edits a large document through the
// window for ever, one new issue at a time, with its recovery copy kept as
// the program keeps it, until it is killed.
// Usage: recovery_edit_helper <state folder>. Prints "ready" before the first
// change, then after each completed write of the copy the number of added
// issues that the copy on disk holds.
#include "core/files/project_file.h"
#include "core/files/recovery.h"
#include "crash_safety_documents.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

using namespace tolvane;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: recovery_edit_helper <state folder>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::ScriptedPrompter prompter;
    MainWindow window;
    test::filesOf(window).enableRecovery(QString::fromLocal8Bit(argv[1]));
    // As fast as the writer goes, so that kills land in every part of a write.
    test::filesOf(window).recovery()->setTiming(0, 0);
    const size_t base = test::crashSafetyDocument(0).size();
    test::load(window, test::crashSafetyDocument(0));
    test::filesOf(window).recovery()->on_written = [&](const recovery::WriteOutcome& outcome) {
        if (outcome.kind != recovery::WriteOutcome::Kind::Written) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(outcome.reason));
            std::exit(1);
        }
        QFile f(test::filesOf(window).recovery()->path());
        QByteArray payload;
        try {
            if (!f.open(QIODevice::ReadOnly))
                throw TracedError(f.errorString());
            payload = recovery::decode(f.readAll()).payload;
        } catch (const TracedError& e) {
            std::fprintf(stderr, "unreadable copy: %s\n", qPrintable(e.message()));
            std::exit(1);
        }
        std::printf("%zu\n", files::readProjectText(payload).size() - base);
        std::fflush(stdout);
    };
    std::printf("ready\n");
    std::fflush(stdout);

    int n = 0;
    QTimer editor;
    QObject::connect(&editor, &QTimer::timeout, [&] {
        ++n;
        test::loadWithAnother(window, test::recoveryEdit(n));
        test::markModified(window);
    });
    editor.start(2);
    return app.exec();
}
