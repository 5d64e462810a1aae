// tolvane_lang_probe BINDIR: does a program installed as BINDIR/tolvane find
// its delivered language files in the resource folder? Looks the English file
// up the way the program does, then switches a main window to English and
// reads the File menu's title back. Exits 0 only when the file lies in
// BINDIR/../share/tolvane/lang and the title is translated.
#include "app/main_window.h"
#include "gui/i18n/i18n.h"

#include <QAction>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QTextStream>

using namespace tolvane;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        err << "usage: tolvane_lang_probe BINDIR\n";
        return 2;
    }
    const QString binDir = QFileInfo(args.at(1)).absoluteFilePath();
    i18n::initRoots(binDir);

    const QString expected = QDir::cleanPath(binDir + QStringLiteral("/../share/tolvane/lang/en.json"));
    const QString found = i18n::_lang_file(QStringLiteral("en"));
    out << "English language file: " << (found.isEmpty() ? QStringLiteral("(none)") : found) << '\n';
    if (QDir::cleanPath(QFileInfo(found).absoluteFilePath()) != expected) {
        err << "expected the English language file at " << expected << '\n';
        return 1;
    }

    const QString korean = QStringLiteral("파일");
    const QString english = i18n::load_lang_map(QStringLiteral("en")).value(korean);
    if (english.isEmpty() || english == korean) {
        err << "en.json has no English text for the File menu\n";
        return 1;
    }
    MainWindow w;
    w.findChild<QAction*>(QStringLiteral("lang_en"))->trigger();
    QString title = w.menuBar()->actions().value(0) ? w.menuBar()->actions().at(0)->text() : QString();
    // The menu title carries its Alt key ("&File"); the language file holds the plain word.
    title.remove(QLatin1Char('&'));
    out << "File menu after switching to English: " << title << '\n';
    if (title != english) {
        err << "the File menu shows \"" << title << "\", not \"" << english << "\"\n";
        return 1;
    }
    return 0;
}
