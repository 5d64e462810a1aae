// Child process of tst_crash_safety: saves the two large documents in turn,
// for ever, through the window's real Save command, until it is killed.
// Usage: save_loop_helper <target file>. Prints "ready" before the first save
// and the number of each completed save after it.
#include "crash_safety_documents.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <cstdio>

using namespace tolvane;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_loop_helper <target file>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::ScriptedPrompter prompter;
    MainWindow window;
    const QString target = QString::fromLocal8Bit(argv[1]);
    const Document documents[2] = { test::crashSafetyDocument(0), test::crashSafetyDocument(1) };
    test::load(window, documents[0], target);
    std::printf("ready\n");
    std::fflush(stdout);
    for (unsigned long n = 1;; ++n) {
        test::load(window, documents[n % 2], target, true);
        test::trigger(window, "act_save");
        if (test::documentOf(window).isModified() || prompter.messages.size() != 1
            || prompter.lastMessage().spec.title != QLatin1String("Save")) {
            std::fprintf(stderr, "save %lu failed: %s\n", n,
                prompter.messages.isEmpty() ? "no box" : qPrintable(prompter.lastMessage().spec.text));
            return 1;
        }
        prompter.clear();
        std::printf("%lu\n", n);
        std::fflush(stdout);
    }
}
