// The test switches of tolvane_selftest, the program built from the same main
// for the process-level tests. TOLVANE_SELFTEST holds a comma-separated list:
//   print-lang-file    prints the path of the English language file and ends with 0;
//   print-high-dpi     prints the high-DPI attributes in force and the window icon's sizes, ends with 0;
//   dark-palette       a dark desktop palette, as a dark desktop theme gives one;
//   lang-en, lang-jp   the window switches to English or Japanese once it shows;
//   font-8 ... font-14 the window's font buttons are pressed until the text has that size;
//   form               the entry form opens;
//   min-size           the window takes its minimum size;
//   close-boxes        accepts the open modal box every 200 ms;
//   answer-boxes       prints each modal box ("BOX <title>: <text>", line breaks as " / ") and
//                      clicks the button captioned with the next of the comma-separated
//                      TOLVANE_SELFTEST_ANSWERS (the default button once they run out), and
//                      the main window's title whenever it changes ("TITLE <title>");
//   private-preview    writes a print preview page that must not outlive the run and
//                      prints "PREVIEW <path>";
//   fail-construction  the main window's construction fails;
//   terminate          a failure escapes every handler once the event loop runs.
//   stdin-driver       takes commands on standard input, one a line, and answers
//                      each on standard output, so that a test can work two
//                      real instances at once as a user would:
//     add NAME         creates an issue of that name through the entry form
//                      (add, save and press answer "ok COMMAND refused" and do nothing
//                      while an Open or a reload runs or a modal box is open, as the
//                      window takes no input then)
//     save             triggers File > Save (answers "ok save" once it returns)
//     box              "box TITLE|TEXT|BUTTON,BUTTON..." for the open modal box, or "box none"
//     answer BUTTON    presses that button of the open modal box
//     password TEXT    types TEXT into the open password dialog and confirms it
//     state            "state TITLE|STATUS|BAR": window title, status bar message and
//                      the text of the bar above the table ("-" when hidden)
//     press NAME       clicks the button of that object name
//     issues           "issues [*]NAME;NAME...": the document's issue names, "*" first
//                      while it has unsaved changes
//     conflicts        "conflicts TEXT": the text of the conflict-copy bar, "-" when hidden
//     trigger NAME     triggers the action of that object name (a sort key, say)
//     filter N TAGS    the table's state filter (0 all, 1 open, 2 done, 3 overdue) and
//                      the tags it wants, comma separated (none when left out)
#include "core/files/project_document.h"
#include "core/shell/failure.h"
#include "gui/export/preview_files.h"
#include "gui/files/open_runner.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/password_dialog.h"
#include "gui/shell/progress_dialog.h"
#include "gui/shell/prompts.h"
#include "gui/shell/startup_hooks.h"
#include "gui/view/listing_controller.h"
#include "support/palettes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace tolvane::startup_hooks {

namespace {

// The title as the window system shows it, the unsaved mark resolved.
QString shownTitle(QWidget* window)
{
    return window->windowHandle() ? window->windowHandle()->title() : window->windowTitle();
}

bool selftest(const char* what)
{
    return qEnvironmentVariable("TOLVANE_SELFTEST").split(QLatin1Char(',')).contains(QLatin1String(what));
}

[[noreturn]] void raiseFailure()
{
    throw TracedError(QStringLiteral("escaped every handler (self-test)"));
}

// A failure that reaches a noexcept boundary goes to std::terminate.
void escapeEverything() noexcept
{
    void (*volatile raise)() = raiseFailure;
    raise();
}

QMainWindow* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w))
            return m;
    return nullptr;
}

void reply(const QString& line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
    std::fflush(stdout); // a pipe is fully buffered
}

QString describeBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            return QStringLiteral("box dialog ") + dialog->windowTitle();
        return QStringLiteral("box none");
    }
    QStringList buttons;
    for (QAbstractButton* b : box->buttons())
        buttons << b->text();
    return QStringLiteral("box ") + box->windowTitle() + QLatin1Char('|')
        + box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('|') + buttons.join(QLatin1Char(','));
}

void run(const QString& line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString arg = line.section(QLatin1Char(' '), 1);
    QMainWindow* window = mainWindow();
    if (!window) {
        reply(QStringLiteral("error no window"));
        return;
    }
    const auto find = [window](const QString& name) { return window->findChild<QObject*>(name); };
    // A user's typing and clicks in the window wait while an Open or a
    // reload runs or a box is open; a command that would act then is refused.
    if ((command == QLatin1String("add") || command == QLatin1String("save") || command == QLatin1String("press"))
        && (openRunning() || QApplication::activeModalWidget())) {
        reply(QStringLiteral("ok ") + command + QStringLiteral(" refused"));
        return;
    }
    if (command == QLatin1String("add")) {
        auto* form = qobject_cast<QWidget*>(find(QStringLiteral("form_wrap")));
        auto* toggle = qobject_cast<QAction*>(find(QStringLiteral("act_toggle_form")));
        if (form && !form->isVisible() && toggle)
            toggle->trigger();
        auto* name = qobject_cast<QLineEdit*>(find(QStringLiteral("name_edit")));
        auto* create = qobject_cast<QAbstractButton*>(find(QStringLiteral("bt_new")));
        if (!name || !create) {
            reply(QStringLiteral("error no form"));
            return;
        }
        name->setText(arg);
        create->click();
    } else if (command == QLatin1String("save")) {
        auto* save = qobject_cast<QAction*>(find(QStringLiteral("act_save")));
        if (save)
            save->trigger();
    } else if (command == QLatin1String("box")) {
        reply(describeBox());
        return;
    } else if (command == QLatin1String("answer")) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : box ? box->buttons() : QList<QAbstractButton*>())
            if (b->text() == arg)
                chosen = b;
        if (!chosen) {
            reply(QStringLiteral("error no button ") + arg + QStringLiteral(" in ") + describeBox());
            return;
        }
        reply(QStringLiteral("ok answer ") + arg); // before the click: the box's caller may run on for long
        QTimer::singleShot(0, chosen, &QAbstractButton::click);
        return;
    } else if (command == QLatin1String("password")) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            reply(QStringLiteral("error no dialog"));
            return;
        }
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            edit->setText(arg);
        reply(QStringLiteral("ok password"));
        QTimer::singleShot(0, dialog, &QDialog::accept);
        return;
    } else if (command == QLatin1String("state")) {
        auto* bar = qobject_cast<QWidget*>(find(QStringLiteral("disk_change_bar")));
        auto* barText = qobject_cast<QLabel*>(find(QStringLiteral("disk_change_text")));
        const QString barState = bar && bar->isVisible() && barText ? barText->text() : QStringLiteral("-");
        reply(QStringLiteral("state ") + shownTitle(window) + QLatin1Char('|') + window->statusBar()->currentMessage()
            + QLatin1Char('|') + QString(barState).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return;
    } else if (command == QLatin1String("issues")) {
        auto* document = window->findChild<ProjectDocument*>(QStringLiteral("document"));
        if (!document) {
            reply(QStringLiteral("error no document"));
            return;
        }
        QStringList names;
        for (const json::Value& issue : document->issues())
            names << doc::issueName(issue);
        reply(QStringLiteral("issues ") + (document->isModified() ? QStringLiteral("*") : QString())
            + names.join(QLatin1Char(';')));
        return;
    } else if (command == QLatin1String("conflicts")) {
        auto* bar = qobject_cast<QWidget*>(find(QStringLiteral("conflict_copies_bar")));
        auto* text = qobject_cast<QLabel*>(find(QStringLiteral("conflict_copies_bar_text")));
        reply(QStringLiteral("conflicts ")
            + (bar && bar->isVisible() && text ? text->text().replace(QLatin1Char('\n'), QLatin1Char(' '))
                                               : QStringLiteral("-")));
        return;
    } else if (command == QLatin1String("trigger")) {
        auto* action = qobject_cast<QAction*>(find(arg));
        if (!action) {
            reply(QStringLiteral("error no action ") + arg);
            return;
        }
        action->trigger();
    } else if (command == QLatin1String("filter")) {
        auto* listing = window->findChild<ListingController*>(QStringLiteral("listing"));
        if (!listing) {
            reply(QStringLiteral("error no listing"));
            return;
        }
        listing->setStateFilter(StateFilter(arg.section(QLatin1Char(' '), 0, 0).toInt()));
        listing->setTagFilter(arg.section(QLatin1Char(' '), 1).split(QLatin1Char(','), Qt::SkipEmptyParts));
    } else if (command == QLatin1String("press")) {
        auto* button = qobject_cast<QAbstractButton*>(find(arg));
        if (!button) {
            reply(QStringLiteral("error no button ") + arg);
            return;
        }
        reply(QStringLiteral("ok press ") + arg);
        // Still as a user's click: not while a box or an Open came up meanwhile.
        QTimer::singleShot(0, button, [button] {
            if (!openRunning() && !QApplication::activeModalWidget())
                button->click();
        });
        return;
    } else {
        reply(QStringLiteral("error unknown ") + command);
        return;
    }
    reply(QStringLiteral("ok ") + command);
}

// Commands are taken one at a time; one that opens a modal box runs the
// next ones from inside the box's loop, as a user's clicks would. Each line
// runs from a turn of the event loop of its own, so that lines that came in
// one read do not wait behind a box that the first of them opened.
QByteArray& pendingInput()
{
    static QByteArray pending;
    return pending;
}

void runNextLine()
{
    QByteArray& pending = pendingInput();
    const int end = pending.indexOf('\n');
    if (end < 0)
        return;
    const QString line = QString::fromUtf8(pending.left(end));
    pending.remove(0, end + 1);
    if (pending.contains('\n'))
        QTimer::singleShot(0, qApp, runNextLine);
    run(line);
}

void startStdinDriver(QApplication& app)
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false); // the test is gone
            return;
        }
        const bool idle = !pendingInput().contains('\n');
        pendingInput().append(buffer, int(n));
        if (idle)
            QTimer::singleShot(0, qApp, runNextLine);
    });
}

// The switches that act on the shown window, as a user would, by the
// controls' object names.
// The screen, the window and three dialogs as they open, in the toolkit's
// pixels, one line each.
void printScreenFit(QWidget* window)
{
    auto rect = [](const QRect& r) {
        return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    auto settle = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    QTextStream out(stdout);
    out << "screen " << window->devicePixelRatioF() << ' ' << rect(window->screen()->availableGeometry()) << '\n';
    const QSize needs = window->minimumSizeHint();
    out << "window " << rect(window->frameGeometry()) << " min " << window->minimumWidth() << ' '
        << window->minimumHeight() << " needs " << needs.width() << ' ' << needs.height() << '\n';
    const QString longText = QString::fromUtf8(u8"이 문서는 암호로 보호되어 있습니다. ").repeated(6);
    {
        PasswordDialog password(window, QStringLiteral("암호"), longText, true);
        password.show();
        settle();
        out << "dialog password " << rect(password.frameGeometry()) << '\n';
    }
    {
        ProgressSpec spec;
        spec.parent = window;
        spec.title = QStringLiteral("열기");
        spec.text = longText;
        spec.cancelText = QStringLiteral("취소");
        ProgressDialog progress(spec);
        settle();
        out << "dialog progress " << rect(progress.frameGeometry()) << '\n';
    }
    {
        MessageSpec spec;
        spec.parent = window;
        spec.icon = QMessageBox::Warning;
        spec.title = QStringLiteral("저장");
        spec.text = longText;
        const std::unique_ptr<QMessageBox> box = makeMessageBox(spec);
        box->show();
        settle();
        out << "dialog message " << rect(box->frameGeometry()) << '\n';
    }
    out.flush();
}

void driveWindow()
{
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->findChild<QWidget*>(QStringLiteral("toolbar")))
            window = w;
    if (!window)
        return;
    for (const char* code : { "en", "jp" })
        if (selftest(QByteArray("lang-").append(code).constData()))
            if (auto* a = window->findChild<QAction*>(QStringLiteral("lang_") + QLatin1String(code)))
                a->trigger();
    for (int size = 8; size <= 14; ++size)
        if (selftest(QByteArray("font-").append(QByteArray::number(size)).constData()))
            for (int i = 0; i < 8 && QApplication::font().pointSize() != size; ++i)
                if (auto* b = window->findChild<QPushButton*>(QApplication::font().pointSize() < size
                            ? QStringLiteral("btn_font_up")
                            : QStringLiteral("btn_font_down")))
                    b->click();
    if (selftest("form"))
        if (auto* a = window->findChild<QAction*>(QStringLiteral("act_toggle_form")))
            a->trigger();
    if (selftest("min-size"))
        window->resize(window->minimumSize());
    if (selftest("print-screen-fit")) {
        printScreenFit(window);
        QCoreApplication::exit(0);
    }
}

} // namespace

std::optional<int> afterApplication(QApplication& app)
{
    if (selftest("print-lang-file")) {
        QTextStream(stdout) << i18n::_lang_file(QStringLiteral("en")) << '\n';
        return 0;
    }
    if (selftest("print-high-dpi")) {
        QTextStream out(stdout);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        const bool scaling = true, pixmaps = true; // always, in Qt 6
#else
        const bool scaling = QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling);
        const bool pixmaps = QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
        const bool passThrough
            = QGuiApplication::highDpiScaleFactorRoundingPolicy() == Qt::HighDpiScaleFactorRoundingPolicy::PassThrough;
        out << "scaling " << scaling << " pixmaps " << pixmaps << " fractional " << passThrough << " icon";
        for (const QSize& s : QApplication::windowIcon().availableSizes())
            out << ' ' << s.width();
        out << '\n';
        return 0;
    }
    if (selftest("dark-palette"))
        QApplication::setPalette(test::darkPalette());
    QTimer::singleShot(300, &app, [] { driveWindow(); });
    if (selftest("close-boxes")) {
        auto* closer = new QTimer(&app);
        QObject::connect(closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        closer->start(200);
    }
    if (selftest("stdin-driver"))
        startStdinDriver(app);
    if (selftest("answer-boxes")) {
        auto* answerer = new QTimer(&app);
        QObject::connect(answerer, &QTimer::timeout, [] {
            static QStringList answers
                = qEnvironmentVariable("TOLVANE_SELFTEST_ANSWERS").split(QLatin1Char(','), Qt::SkipEmptyParts);
            static QPointer<QMessageBox> answered;
            static QString title;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->inherits("QMainWindow") && shownTitle(w) != title) {
                    title = shownTitle(w);
                    QTextStream(stdout) << "TITLE " << title << '\n' << Qt::flush;
                }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == answered)
                return;
            answered = box;
            QTextStream(stdout) << "BOX " << box->windowTitle() << ": "
                                << QString(box->text()).replace(QLatin1Char('\n'), QStringLiteral(" / ")) << '\n'
                                << Qt::flush;
            QAbstractButton* button = box->defaultButton();
            if (!answers.isEmpty()) {
                const QString caption = answers.takeFirst();
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == caption)
                        button = b;
            }
            if (button)
                button->click();
            else
                box->accept();
        });
        answerer->start(100);
    }
    if (selftest("private-preview"))
        QTimer::singleShot(0, &app, [] {
            const QString path = writePreviewFile(QStringLiteral("issues_20260101_000000.html"), "secret", true);
            QTextStream(stdout) << "PREVIEW " << path << '\n' << Qt::flush;
        });
    if (selftest("terminate"))
        QTimer::singleShot(0, &app, [] { escapeEverything(); });
    return std::nullopt;
}

void beforeWindow()
{
    if (selftest("fail-construction"))
        throw TracedError(QStringLiteral("window construction failed (self-test)"));
}

} // namespace tolvane::startup_hooks
