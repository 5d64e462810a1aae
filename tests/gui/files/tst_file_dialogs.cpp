// The file dialogs as the toolkit runs them: every filter the commands give
// lists the files it names, and a save dialog adds the default suffix itself,
// so that its overwrite question is about the file that is written.
#include "gui/shell/prompts.h"
#include "support/scripted_prompter.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tolvane;

namespace {

// The name patterns Qt's own dialog takes from a filter string.
QStringList patternsOf(const QString& filter)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filter);
    auto* model = dialog.findChild<QFileSystemModel*>();
    return model ? model->nameFilters() : QStringList();
}

// Acts on the modal file dialog at every tick while one is open, until the
// driver goes out of scope: the dialog's folder loads in the background and
// may reset a typed name, so a refused accept is simply tried again.
class DialogDriver {
public:
    explicit DialogDriver(std::function<void(QFileDialog*)> act)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [act] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                act(dialog);
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

private slots:
    void everyFilter_listsItsFiles_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("file");
        QTest::newRow("open") << 0 << "x.json";
        QTest::newRow("save") << 1 << "x.json";
        QTest::newRow("txt") << 2 << "x.txt";
        QTest::newRow("csv") << 3 << "x.csv";
        QTest::newRow("html") << 4 << "x.html";
    }
    void everyFilter_listsItsFiles()
    {
        QFETCH(int, command);
        QFETCH(QString, file);
        test::ScriptedPrompter p;
        MainWindow w;
        test::load(w, { doc::makeIssue(QStringLiteral("a"), QString(), {}) }); // something to export
        const char* const actions[] = { "act_open", "act_save", "act_export_txt", "act_export_csv", "act_export_html" };
        test::trigger(w, actions[command]); // the dialog is cancelled
        QCOMPARE(p.fileDialogs.size(), 1);
        const QStringList patterns = patternsOf(p.fileDialogs[0].filter);
        QVERIFY2(QDir::match(patterns, file),
            qPrintable(p.fileDialogs[0].filter + QStringLiteral(" -> ") + patterns.join(QLatin1Char('|'))));
        QVERIFY(!QDir::match(patterns, QStringLiteral("x.bin")));
    }

    // Every dialog starts beside the document; Save As offers its own name.
    void everyDialog_startsInTheDocumentsFolder_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("start"); // relative to the document's folder; "*" ends with anything
        QTest::newRow("open") << 0 << QString();
        QTest::newRow("save as") << 1 << QStringLiteral("plan.json");
        QTest::newRow("txt") << 2 << QStringLiteral("/");
        QTest::newRow("csv") << 3 << QStringLiteral("/");
        QTest::newRow("html") << 4 << QStringLiteral("issues_*");
    }
    void everyDialog_startsInTheDocumentsFolder()
    {
        QFETCH(int, command);
        QFETCH(QString, start);
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("docs"));
        QVERIFY(QDir().mkpath(folder));
        test::ScriptedPrompter p;
        MainWindow w;
        test::load(w, { doc::makeIssue(QStringLiteral("a"), QString(), {}) },
            QDir(folder).filePath(QStringLiteral("plan.json")));
        const char* const actions[]
            = { "act_open", "act_save_as", "act_export_txt", "act_export_csv", "act_export_html" };
        test::trigger(w, actions[command]);
        QCOMPARE(p.fileDialogs.size(), 1);
        const QString got = p.fileDialogs[0].directory;
        if (start.endsWith(QLatin1Char('*')))
            QVERIFY2(got.startsWith(QDir(folder).filePath(start.chopped(1))), qPrintable(got));
        else if (start == QLatin1String("/"))
            QCOMPARE(got, folder + start);
        else
            QCOMPARE(got, start.isEmpty() ? folder : QDir(folder).filePath(start));
    }

    void realSaveDialog_addsDefaultSuffixItself()
    {
        QTemporaryDir dir;
        DialogDriver driver([&dir](QFileDialog* dialog) {
            // Typed, as a user would: selectFile() leaves a focused name field alone.
            dialog->setDirectory(dir.path());
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("plan"));
            QMetaObject::invokeMethod(dialog, "accept"); // a protected slot
        });
        const QString chosen = prompt::saveFile(nullptr, QStringLiteral("Save File"),
            QStringLiteral("JSON Files (*.json)"), QString(), QStringLiteral("json"));
        QCOMPARE(chosen, dir.filePath(QStringLiteral("plan.json")));
    }

    void realSaveDialog_keepsInitialSelectionAndCaption()
    {
        QString caption, selection;
        DialogDriver driver([&](QFileDialog* dialog) {
            caption = dialog->windowTitle();
            selection = dialog->selectedFiles().value(0);
            dialog->reject();
        });
        const QString chosen = prompt::saveFile(nullptr, QStringLiteral("Export HTML"),
            QStringLiteral("HTML Files (*.html)"), QStringLiteral("issues_20240131_0905.html"), QStringLiteral("html"));
        QVERIFY(chosen.isEmpty());
        QCOMPARE(caption, QStringLiteral("Export HTML"));
        QCOMPARE(QFileInfo(selection).fileName(), QStringLiteral("issues_20240131_0905.html"));
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_file_dialogs.moc"
