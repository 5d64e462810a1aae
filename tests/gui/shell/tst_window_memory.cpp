// What the window keeps from one run to the next (its place, the column
// widths, the form's split, the recent documents) and the layout it starts
// with: columns by share of the width, the form above a movable split.
#include "core/files/window_state.h"
#include "gui/files/recent_files.h"
#include "gui/i18n/i18n.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

QStringList entries(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->objectName();
    return out;
}

} // namespace

class UrlSink : public QObject {
    Q_OBJECT

public:
    QList<QUrl> received;

public slots:
    void open(const QUrl& url) { received.append(url); }
};

class TestWindowMemory : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString file(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        test::writeFile(path, "{\"issues\":[]}");
        return path;
    }

private slots:
    void init() { i18n::resetState(); }

    // Closed and started again: the same place, widths, split and recent list.
    void closeAndStartAgain_roundTrip()
    {
        QTemporaryDir state;
        const QString a = file(QStringLiteral("a.json"));
        const QString b = file(QStringLiteral("b.json"));
        std::vector<int> widths;
        QRect geometry;
        int formHeight = 0;
        {
            test::WindowFixture f;
            f.window.keepStateIn(state.path());
            f.window.resize(900, 640);
            f.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f.window));
            geometry = f.window.geometry();
            f.prompter.fileAnswers.enqueue(a);
            f.ui.trigger("act_open");
            f.prompter.fileAnswers.enqueue(b);
            f.ui.trigger("act_open");
            // The user drags a column and the split.
            f.ui.table()->horizontalHeader()->resizeSection(0, 250);
            f.ui.trigger("act_toggle_form");
            auto* split = f.window.findChild<QSplitter*>(QStringLiteral("form_split"));
            QVERIFY(split);
            formHeight = split->sizes()[0] - 30;
            split->setSizes({ formHeight, split->height() - formHeight });
            emit split->splitterMoved(formHeight, 1);
            widths = test::viewOf(f.window).column_widths();
            QCOMPARE(int(widths.size()), 4);
            QCOMPARE(widths[0], 250);
            f.window.close();
        }
        const window_state::State saved = window_state::read(window_state::fileIn(state.path()));
        QCOMPARE(saved.recent, (QStringList { b, a }));
        QCOMPARE(saved.columnWidths, widths);
        QCOMPARE(saved.splitSizes.at(0), formHeight);

        test::WindowFixture f;
        f.window.keepStateIn(state.path());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.window.size(), geometry.size());
        QCOMPARE(f.ui.table()->columnWidth(test::col::Name), 250);
        QCOMPARE(entries(f.ui.menu("recent_menu")),
            (QStringList {
                QStringLiteral("recent_1"), QStringLiteral("recent_2"), QStringLiteral("act_recent_clear") }));
        f.ui.trigger("act_toggle_form");
        QCOMPARE(f.window.findChild<QSplitter*>(QStringLiteral("form_split"))->sizes()[0], formHeight);
        // Open's dialog starts where the last document was.
        f.ui.trigger("act_open");
        QCOMPARE(f.prompter.fileDialogs.last().directory, m_dir.path());
    }

    // A damaged or unwritable state file costs the remembering only: the
    // window starts as new, nothing is said, and the next close writes a good one.
    void damagedOrUnwritableState_startsAsNew_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: a folder in the file's place
        QTest::newRow("garbage") << QByteArray("{\"geometry\": 12, \"columns\": [1,");
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff", 4);
        QTest::newRow("a folder in its place") << QByteArray();
    }
    void damagedOrUnwritableState_startsAsNew()
    {
        QFETCH(QByteArray, bytes);
        QSize plainSize; // the size a window without any state opens at
        {
            test::WindowFixture plain;
            plain.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
            plainSize = plain.window.size();
        }
        QTemporaryDir state;
        const QString path = window_state::fileIn(state.path());
        if (bytes.isEmpty())
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(test::writeFile(path, bytes));
        test::WindowFixture f;
        f.window.keepStateIn(state.path());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.window.size(), plainSize);
        QVERIFY(test::viewOf(f.window).column_widths().empty()); // by share
        QCOMPARE(entries(f.ui.menu("recent_menu")), QStringList { QStringLiteral("act_recent_clear") });
        f.prompter.fileAnswers.enqueue(file(QStringLiteral("c.json")));
        f.ui.trigger("act_open");
        f.window.close();
        QVERIFY(f.prompter.messages.isEmpty());
        QCOMPARE(window_state::read(path).recent.size(), bytes.isEmpty() ? 0 : 1);
    }

    // Missing documents stay listed, disabled; the clear entry empties the list.
    void recentMenu_missingDisabled_clearEmpties()
    {
        QTemporaryDir state;
        const QString kept = file(QStringLiteral("kept.json"));
        const QString gone = file(QStringLiteral("gone.json"));
        window_state::State s;
        s.recent = QStringList { gone, kept };
        window_state::write(window_state::fileIn(state.path()), s);
        QVERIFY(QFile::remove(gone));
        test::WindowFixture f;
        f.window.keepStateIn(state.path());
        QMenu* menu = f.ui.menu("recent_menu");
        emit menu->aboutToShow();
        QVERIFY(!f.ui.action("recent_1")->isEnabled());
        QVERIFY(f.ui.action("recent_2")->isEnabled());
        QVERIFY(f.ui.action("recent_1")->text().contains(QStringLiteral("gone.json")));
        f.ui.trigger("recent_2");
        QCOMPARE(*f.document().path(), kept);
        QCOMPARE(f.ui.action("recent_1")->data().toString(), kept); // opened: first now
        f.ui.trigger("act_recent_clear");
        QCOMPARE(entries(menu), QStringList { QStringLiteral("act_recent_clear") });
        QVERIFY(!f.ui.action("act_recent_clear")->isEnabled());
        QVERIFY(window_state::read(window_state::fileIn(state.path())).recent.isEmpty());
    }

    // The columns share the window's width: the description and the link
    // get the most, the note the least, at the smallest and a large window.
    void columnWidths_byShare_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800 x 500") << QSize(800, 500);
        QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    }
    void columnWidths_byShare()
    {
        QFETCH(QSize, size);
        test::WindowFixture f;
        f.window.resize(size);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTRY_COMPARE(f.window.size(), size);
        IssueTableView* t = f.ui.table();
        const int w = t->viewport()->width();
        int sum = 0;
        for (int c = 0; c < 4; ++c)
            sum += t->columnWidth(c);
        QVERIFY2(std::abs(sum - w) <= 4, qPrintable(QStringLiteral("%1 of %2").arg(sum).arg(w)));
        QVERIFY(t->columnWidth(test::col::Desc) > t->columnWidth(test::col::Name)
            && t->columnWidth(test::col::Link) > t->columnWidth(test::col::Note));
        QVERIFY(t->columnWidth(test::col::Desc) >= w * 30 / 100 && t->columnWidth(test::col::Link) >= w * 26 / 100);
        QVERIFY(t->columnWidth(test::col::Note) >= 60);
        f.ui.trigger("act_compact");
        QVERIFY(t->columnWidth(test::col::Desc) > t->columnWidth(test::col::Name));
        QVERIFY(std::abs(t->columnWidth(test::col::Name) + t->columnWidth(test::col::Desc) - w) <= 4);
    }

    // The first document longer than the view brings the vertical scroll bar:
    // only the last column, which stretches, gives up its width, so the long
    // texts in view are not measured and laid out again at other widths.
    void columnWidths_keptWhenTheScrollBarComes()
    {
        test::WindowFixture f;
        f.window.resize(QSize(1040, 700));
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        IssueTableView* t = f.ui.table();
        QVERIFY(!t->verticalScrollBar()->isVisible());
        const int last = IssueTableView::COLS.size() - 1;
        std::vector<int> before;
        for (int c = 0; c < last; ++c)
            before.push_back(t->columnWidth(c));
        Document issues;
        for (int i = 0; i < 40; ++i)
            issues.push_back(
                doc::makeIssue(QStringLiteral("이슈 %1").arg(i), QStringLiteral("긴 설명 ").repeated(400), {}));
        test::load(f.window, std::move(issues));
        QTRY_VERIFY(t->verticalScrollBar()->isVisible());
        QCoreApplication::processEvents();
        for (int c = 0; c < last; ++c)
            QCOMPARE(t->columnWidth(c), before[size_t(c)]);
        int sum = 0;
        for (int c = 0; c <= last; ++c)
            sum += t->columnWidth(c);
        QVERIFY2(std::abs(sum - t->viewport()->width()) <= 4,
            qPrintable(QStringLiteral("%1 of %2").arg(sum).arg(t->viewport()->width())));
    }

    // The open form gets the height it asks for, the table keeps the rest
    // (at least its header and three rows), also in the smallest window.
    void formSplit_formItsHeight_tableTheRest_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800 x 500") << QSize(800, 500);
        QTest::newRow("1040 x 720") << QSize(1040, 720);
    }
    void formSplit_formItsHeight_tableTheRest()
    {
        QFETCH(QSize, size);
        test::WindowFixture f;
        f.window.resize(size);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.ui.trigger("act_toggle_form");
        auto* split = f.window.findChild<QSplitter*>(QStringLiteral("form_split"));
        QVERIFY(split && !split->childrenCollapsible());
        const QList<int> sizes = split->sizes();
        QVERIFY(sizes[1] >= f.ui.table()->minimumHeight());
        QVERIFY(sizes[0] > 0);
        QVERIFY(sizes[0] <= f.ui.form()->sizeHint().height());
        f.ui.trigger("act_toggle_form");
        QTRY_COMPARE(f.ui.table()->height(), split->height());
    }

    // 열기 on a file or folder that is gone says so, and hands nothing over.
    void openButton_onAMissingFile_saysSo_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("missing");
        QTest::newRow("missing file") << QStringLiteral("/no/such/place/plan.pdf") << true;
        QTest::newRow("missing, from home") << QStringLiteral("~/no-such-file.txt") << true;
        QTest::newRow("existing folder") << QDir::tempPath() << false;
        QTest::newRow("web address") << QStringLiteral("https://example.org/a?b=1") << false;
    }
    void openButton_onAMissingFile_saysSo()
    {
        QFETCH(QString, link);
        QFETCH(bool, missing);
        UrlSink sink;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
        test::WindowFixture f;
        test::load(
            f.window, { doc::makeIssue(QStringLiteral("a"), QString(), { doc::makeLink(link, QString(), true) }) });
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QWidget* cell = f.ui.table()->cellWidget(0, test::col::Link);
        QVERIFY(cell);
        auto* open = cell->findChild<QPushButton*>(QStringLiteral("open_button"));
        QVERIFY(open);
        open->click();
        const QString said = f.window.statusBar()->currentMessage();
        QCOMPARE(said.startsWith(QStringLiteral("파일이나 폴더를 찾을 수 없습니다: ")), missing);
        if (missing)
            QVERIFY(sink.received.isEmpty());
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }
};

QTEST_MAIN(TestWindowMemory)
#include "tst_window_memory.moc"
