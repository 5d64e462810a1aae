// Rendering the document into the issue table.
#include "core/editing/text_limits.h"
#include "core/files/json_reader.h"
#include "core/files/project_io.h"
#include "core/i18n/lang_maps.h"
#include "gui/i18n/i18n.h"
#include "gui/view/cell_widgets.h"
#include "gui/view/issue_table_view.h"
#include "support/columns.h"
#include "support/palettes.h"
#include "support/scripted_prompter.h"
#include "support/window_driver.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using namespace tolvane;

namespace {
json::Value link(const QString& text, const QString& note, std::optional<json::Value> active = std::nullopt)
{
    json::Object o { { QStringLiteral("link"), text }, { QStringLiteral("note"), note } };
    if (active)
        o.emplace_back(QStringLiteral("active"), *active);
    return o;
}
QPushButton* openButton(IssueTableView* t, int row)
{
    QWidget* cell = t->cellWidget(row, test::col::Link);
    return cell ? cell->findChild<QPushButton*>() : nullptr;
}

// More issues than the table gives widgets at once, of up to linkCycle - 1
// links and descriptions of up to descCycle words.
Document manyIssues(int n, int linkCycle = 4, int descCycle = 9)
{
    Document issues;
    // Sizes follow from the position, so each run gets the same document. With the defaults issue
    // 7 has 7 % 4 = 3 links and 1 + 7 % 9 = 8 words, and issue 8 has no links and still takes a
    // row.
    for (int i = 0; i < n; ++i) {
        json::Array links;
        for (int k = 0; k < i % linkCycle; ++k)
            links.push_back(link(QStringLiteral("https://e.org/%1/%2").arg(i).arg(k), QStringLiteral("n")));
        issues.push_back(doc::makeIssue(
            QStringLiteral("이슈 %1").arg(i), QStringLiteral("설명 ").repeated(1 + i % descCycle), std::move(links)));
    }
    return issues;
}

// The rows in the table's viewport whose cells have no widgets: the items'
// own text is invisible, so such a row is painted blank.
QStringList blankRowsInView(const IssueTableView* t)
{
    QStringList blank;
    const int first = t->rowAt(0);
    int last = t->rowAt(t->viewport()->height() - 1);
    if (last < 0)
        last = t->rowCount() - 1;
    for (int r = first; r >= 0 && r <= last; ++r)
        if (!t->cellWidget(r, test::col::Link) || !t->cellWidget(r, test::col::Link)->isVisibleTo(t))
            blank << QString::number(r);
    return blank;
}

// Looks at the rows in view each time the table's viewport is painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(IssueTableView* t)
        : m_table(t)
    {
        // An event filter runs before the viewport handles the event, so the rows are examined in
        // the state that is about to be painted.
        t->viewport()->installEventFilter(this);
    }
    int paints = 0;
    QString firstBlank;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            // Just the first blank frame is kept, with its number, since later frames may well be
            // whole again and would hide when it happened.
            const QStringList blank = blankRowsInView(m_table);
            if (!blank.isEmpty() && firstBlank.isEmpty())
                firstBlank = QStringLiteral("paint %1: rows %2 blank").arg(paints).arg(blank.join(QLatin1Char(',')));
        }
        // Returning false passes the event on; true would swallow the paint.
        return false;
    }

private:
    // Not owned. The watch has to be destroyed before the table, which holds when it is declared
    // after the window.
    IssueTableView* m_table;
};
} // namespace

class TestIssueTable : public QObject {
    Q_OBJECT

private slots:
    void init() { i18n::resetState(); }

    void rows_spans_items_andPositions()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w,
            { doc::makeIssue(QStringLiteral("첫"), QStringLiteral("설명"), {}),
                json::Object { { QStringLiteral("name"), json::Value() } },
                doc::makeIssue(QStringLiteral("셋"), QStringLiteral("d"),
                    { link(QStringLiteral("https://a"), QStringLiteral("n1")),
                        link(QStringLiteral("  "), QStringLiteral("n2")),
                        link(QStringLiteral("/tmp"), QStringLiteral("n3"), json::Value(false)) }) });
        IssueTableView* t = ui.table();
        QCOMPARE(t->rowCount(), 5); // 3 + 1 + 1, newest first
        QCOMPARE(t->rowSpan(0, test::col::Name), 3);
        QCOMPARE(t->rowSpan(0, test::col::Desc), 3);
        QCOMPARE(t->cellText(0, test::col::Name), QStringLiteral("3. 셋"));
        QCOMPARE(t->cellText(3, test::col::Name), QStringLiteral("2. ")); // null name leaves number, dot, blank
        QCOMPARE(t->cellText(4, test::col::Name), QStringLiteral("1. 첫"));
        QCOMPARE(t->cellText(1, test::col::Link), QStringLiteral("  "));
        QCOMPARE(t->cellText(2, test::col::Note), QStringLiteral("n3"));
        for (int r = 1; r < 3; ++r) {
            QVERIFY(!t->hasCell(r, test::col::Name) && !t->hasCell(r, test::col::Desc));
            QVERIFY(!t->cellWidget(r, test::col::Name) && !t->cellWidget(r, test::col::Desc));
        }
        const int expected[] = { 2, 2, 2, 1, 0 };
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c)
                if (t->hasCell(r, c)) {
                    QCOMPARE(t->cellData(r, c, Qt::UserRole).toInt(), expected[r]);
                    QCOMPARE(t->cellData(r, c, Qt::ForegroundRole).value<QColor>().alpha(), 0);
                    QVERIFY(t->cellWidget(r, c));
                } else {
                    QVERIFY(!t->cellData(r, c, Qt::UserRole).isValid());
                }
        QCOMPARE(test::editingOf(w)._get_issue_index_from_row(1), std::optional<int>(2)); // found in column 2
        QCOMPARE(test::rowOf(w, 1), 3);
        QCOMPARE(test::rowOf(w, 9), -1);

        // Open buttons: active with text enabled; blank text disabled; inactive hidden; no links: visible, disabled.
        QVERIFY(openButton(t, 0)->isEnabled() && !openButton(t, 0)->isHidden());
        QVERIFY(!openButton(t, 1)->isEnabled() && !openButton(t, 1)->isHidden());
        QVERIFY(!openButton(t, 2)->isEnabled() && openButton(t, 2)->isHidden());
        QVERIFY(!openButton(t, 3)->isEnabled() && !openButton(t, 3)->isHidden());
        QCOMPARE(openButton(t, 0)->text(), QStringLiteral("열기"));
        // The link label wraps within what the open button leaves of the cell.
        auto* linkLabel = t->cellWidget(0, test::col::Link)->findChild<QLabel*>();
        QVERIFY(linkLabel->width() + 40 + 6 <= t->columnWidth(test::col::Link));
        QCOMPARE(t->cellWidget(2, test::col::Link)->findChild<QLabel*>()->width(),
            t->columnWidth(test::col::Link) - 8); // button hidden
        QVERIFY(!t->currentIndex().isValid());
        QVERIFY(!ui.button("bt_edit_selected")->isEnabled());
    }

    // Markup in a file's texts is shown as the characters it is made of: as
    // markup it could load images from local paths or nest without bound.
    void subset_keepsDocumentNumbers_andShowsMarkupAsText()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        const QString name = QStringLiteral("<b>굵게</b>  <img src=\"/dev/zero\"> &amp;");
        const QString desc = QStringLiteral("<table><tr><td>칸</td></tr></table>");
        Document issues;
        for (int i = 0; i < 7; ++i)
            issues.push_back(doc::makeIssue(i == 6 ? name : QStringLiteral("n"), i == 6 ? desc : QString(),
                { doc::makeLink(QStringLiteral("<i>link</i>"), QStringLiteral("<u>note</u>"), true) }));
        test::load(w, issues);
        ui.table()->showIssues(std::vector<int> { 1, 6 });
        QCOMPARE(ui.table()->rowCount(), 2);
        QCOMPARE(ui.table()->cellText(0, test::col::Name), QStringLiteral("7. ") + name);
        QCOMPARE(ui.table()->cellText(1, test::col::Name), QStringLiteral("2. n"));
        auto* title = qobject_cast<QLabel*>(ui.table()->cellWidget(0, test::col::Name));
        QCOMPARE(title->textFormat(), Qt::RichText);
        QVERIFY(title->text().startsWith(QStringLiteral("<span style=\"font-weight:700; font-size:110%\">7.</span>")));
        QTextDocument shown;
        shown.setHtml(title->text());
        QCOMPARE(shown.toPlainText(), QStringLiteral("7. ") + name);
        for (int c : { 1, 3 }) {
            auto* l = qobject_cast<QLabel*>(ui.table()->cellWidget(0, c));
            QVERIFY(l);
            QCOMPARE(l->textFormat(), Qt::PlainText);
            QCOMPARE(l->text(), ui.table()->cellText(0, c));
        }
        auto* link = ui.table()->cellWidget(0, test::col::Link)->findChild<QLabel*>();
        QCOMPARE(link->textFormat(), Qt::PlainText);
        // As its characters, with the zero-width breaks a link is shown with.
        QCOMPARE(link->text().remove(QChar(0x200B)), QStringLiteral("<i>link</i>"));
    }

    // A title shows its issue's state, due date and tags under the name: a
    // done name struck through, the marks as signs and words (never a colour
    // alone), and a screen reader hears them in words. An issue without them
    // shows the title alone.
    void title_showsStateDueAndTags_inTextAndSpeech_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("shown"); // the label's text, a line break as \n
        QTest::addColumn<bool>("struck");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("none") << R"({"name":"a"})"
                              << "1. a" << false << "1. a";
        QTest::newRow("done") << R"({"name":"a","state":"done"})"
                              << "1. a\n\u2713" << true << "1. a, 완료";
        QTest::newRow("overdue open") << R"({"name":"a","due":"2000-01-31"})"
                                      << "1. a\n\u26A0 기한 지남 2000-01-31" << false << "1. a, 기한 지남 2000-01-31";
        QTest::newRow("done with a past due date is not overdue")
            << R"({"name":"a","state":"done","due":"2000-01-31"})"
            << "1. a\n\u2713 \u00B7 기한 2000-01-31" << true << "1. a, 완료, 기한 2000-01-31";
        QTest::newRow("due ahead, tags with markup")
            << R"({"name":"a","due":"2999-12-31","tags":["ui","<b>긴급</b>",""]})"
            << "1. a\n기한 2999-12-31 \u00B7 #ui #<b>긴급</b>" << false
            << "1. a, 기한 2999-12-31, 태그 ui, <b>긴급</b>";
        QTest::newRow("unreadable members read as none") << R"({"name":"a","state":1,"due":"soon","tags":"x"})"
                                                         << "1. a" << false << "1. a";
    }
    void title_showsStateDueAndTags_inTextAndSpeech()
    {
        QFETCH(QString, record);
        QFETCH(QString, shown);
        QFETCH(bool, struck);
        QFETCH(QString, spoken);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        test::load(w, { json::parseJson(record.toUtf8()) });
        auto* title = qobject_cast<QLabel*>(ui.table()->cellWidget(0, test::col::Name));
        QVERIFY(title);
        QTextDocument doc;
        doc.setHtml(title->text());
        QCOMPARE(doc.toPlainText().replace(QChar(0x2028), QLatin1Char('\n')), shown);
        QTextCursor name(&doc);
        name.setPosition(3); // "1. a": the a
        name.setPosition(4, QTextCursor::KeepAnchor);
        QCOMPARE(name.charFormat().fontStrikeOut(), struck);
        QCOMPARE(ui.table()->cellText(0, test::col::Name), QStringLiteral("1. a")); // the data stays the title
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(ui.table());
        QAccessibleInterface* cell
            = table && table->tableInterface() ? table->tableInterface()->cellAt(0, test::col::Name) : nullptr;
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), spoken);
        // Its height is the one the table measured for it.
        QVERIFY(ui.table()->rowHeight(0) >= title->heightForWidth(title->width()));
        if (shown.contains(QLatin1Char('\n')))
            QVERIFY(ui.table()->rowHeight(0) > 28);
    }

    // The marks are words of the language: a switch makes the titles in view again.
    void titleMarks_followTheLanguage()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR); // the delivered files
        test::load(w, { json::parseJson(QByteArrayLiteral(R"({"name":"a","due":"2000-01-31"})")) });
        test::viewOf(w).set_language(QStringLiteral("en"));
        QTRY_VERIFY(ui.table()->cellWidget(0, test::col::Name)
            && qobject_cast<QLabel*>(ui.table()->cellWidget(0, test::col::Name))
                   ->text()
                   .contains(QStringLiteral("Overdue 2000-01-31")));
        test::viewOf(w).set_language(QStringLiteral("ko"));
        QTRY_VERIFY(ui.table()->cellWidget(0, test::col::Name)
            && qobject_cast<QLabel*>(ui.table()->cellWidget(0, test::col::Name))
                   ->text()
                   .contains(QStringLiteral("기한 지남")));
    }

    void rowHeights_neverBelow28_andFitWrappedText()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString longDesc;
        for (int i = 0; i < 40; ++i)
            longDesc += QStringLiteral("긴 설명 문장 long words ");
        test::load(w, { doc::makeIssue(QString(), QString(), {}), doc::makeIssue(QStringLiteral("x"), longDesc, {}) });
        QVERIFY(ui.table()->rowHeight(1) >= 28);
        const int tall = ui.table()->rowHeight(0);
        auto* label = qobject_cast<QLabel*>(ui.table()->cellWidget(0, test::col::Desc));
        QVERIFY(tall >= label->heightForWidth(ui.table()->columnWidth(test::col::Desc) - 8) + 6);
        QVERIFY(tall > 60);
        // A wider column makes the wrapped text shorter after the deferred re-measurement.
        ui.table()->setColumnWidth(test::col::Desc, 600);
        QTRY_VERIFY(ui.table()->rowHeight(0) < tall);
    }

    // The height the table gives a cell is the height its label takes.
    void measurement_matchesTheLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("title");
        const QString url = QStringLiteral(
            "https://github.example.org/tolvane/issues/1234567890123456789012345#issuecomment-987654321");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("short") << QStringLiteral("서버 점검") << false;
        QTest::newRow("unbroken url") << url << false;
        QTest::newRow("hangul sentence")
            << QStringLiteral("긴 설명이 여러 줄로 감겨서 표시되는지 확인하기 위한 문장입니다. ").repeated(4) << false;
        QTest::newRow("emoji") << QStringLiteral("배포 🚀🔥 완료 ✅ 👩‍💻 ").repeated(5) << false;
        QTest::newRow("crlf") << QStringLiteral("첫 줄\r\n둘째 줄\r\n\r\n넷째") << false;
        QTest::newRow("markup") << QStringLiteral("<b>굵게</b> 그리고 <i>기울임</i> text ").repeated(3) << false;
        // Cut to the cell's bound: the label and the measurement see the same prefix.
        QTest::newRow("long text") << (QStringLiteral("word ").repeated(800)
            + QString(LIMIT_SHOWN_TEXT / 4, QLatin1Char('x')))
                                   << false;
        QTest::newRow("long hangul") << QStringLiteral("가나다라마바사 ").repeated(1000) << false;
        QTest::newRow("title plain") << QStringLiteral("출시 준비 회의") << true;
        QTest::newRow("title long") << QStringLiteral("아주 긴 이슈 이름이 열의 너비보다 길 때 잘리지 않아야 합니다")
                                    << true;
        QTest::newRow("title emoji") << QStringLiteral("🚀 출시") << true;
        QTest::newRow("title unbroken") << url << true;
        QTest::newRow("title markup") << QStringLiteral("<b>굵게</b>   <br>줄\n바꿈 &lt;") << true;
        QTest::newRow("title long hangul") << QStringLiteral("가나다라마바사 ").repeated(1000) << true;
        // With the marks line under the name (the rows so named).
        QTest::newRow("title marked") << QStringLiteral("출시 준비 회의") << true;
        QTest::newRow("title marked long") << QStringLiteral("아주 긴 이슈 이름 ").repeated(8) << true;
    }
    void measurement_matchesTheLabel()
    {
        QFETCH(QString, text);
        QFETCH(bool, title);
        TitleMarks marks;
        if (QByteArray(QTest::currentDataTag()).startsWith("title marked")) {
            marks.done = true;
            marks.due = QDate(2000, 1, 31);
            marks.tags = QStringList { QStringLiteral("ui"), QStringLiteral("긴급"), QStringLiteral("아주긴태그이름") };
        }
        QWidget parent;
        CellMeasurer m;
        for (int pt : { 8, 10, 14 }) {
            QFont f = parent.font();
            f.setPointSize(pt);
            parent.setFont(f);
            m.setFont(parent.font());
            for (int w : { 20, 72, 192, 400 }) {
                QLabel* l = title ? makeTitleLabel(12, text, &parent, marks) : makePlainLabel(text, true, &parent);
                l->setFixedWidth(w);
                // An empty label has no text layout: its size hint counts.
                const int lh = l->heightForWidth(w);
                const int expected = lh > 0 ? lh : l->sizeHint().height();
                const int got = title ? m.height(CellMeasurer::Kind::Title, titleMarkup(12, text, marks), w)
                                      : m.height(CellMeasurer::Kind::Plain, text, w);
                QVERIFY2(got == expected,
                    qPrintable(QStringLiteral("%1 pt, width %2: measured %3, label %4")
                                   .arg(pt)
                                   .arg(w)
                                   .arg(got)
                                   .arg(expected)));
                delete l;
            }
        }
    }

    // A cell shows a bounded prefix of a long text, cut where a character
    // ends; the model keeps the whole text.
    void shownText_isABoundedPrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expectedEnd"); // what the shown text ends with before "…"; empty: not cut
        const int n = LIMIT_SHOWN_TEXT;
        const QString rocket = QStringLiteral("🚀");
        const QString flag = QStringLiteral("🇰🇷");
        const QString acute = QStringLiteral("e\u0301");
        QTest::newRow("short") << QStringLiteral("짧은 글") << QString();
        QTest::newRow("at the limit") << QString(n, QLatin1Char('a')) << QString();
        QTest::newRow("limit in code points, pairs") << rocket.repeated(n) << QString();
        QTest::newRow("one over") << QString(n + 1, QLatin1Char('a')) << QStringLiteral("aa");
        QTest::newRow("pair at the cut") << (QString(n - 1, QLatin1Char('a')) + rocket.repeated(3))
                                         << (QStringLiteral("a") + rocket);
        QTest::newRow("flag across the cut")
            << (QString(n - 1, QLatin1Char('a')) + flag.repeated(2)) << QStringLiteral("aa");
        QTest::newRow("combining mark after the cut")
            << (QString(n - 1, QLatin1Char('a')) + acute + QStringLiteral("bbb")) << QStringLiteral("aa");
        QTest::newRow("endless combining marks")
            << (QStringLiteral("a") + QString(2 * n, QChar(0x0301))) << QString(QChar(0x0301));
        QTest::newRow("hangul jamo") << QString::fromUtf16(u"\u1100\u1161\u11A8").repeated(n)
                                     << QString::fromUtf16(u"\u1100\u1161\u11A8");
    }
    void shownText_isABoundedPrefix()
    {
        QFETCH(QString, text);
        QFETCH(QString, expectedEnd);
        bool cut = true;
        const QString shown = cellShownText(text, &cut);
        QCOMPARE(cut, !expectedEnd.isEmpty());
        if (!cut) {
            QCOMPARE(shown, text);
            return;
        }
        QVERIFY(shown.endsWith(QChar(0x2026)));
        const QString prefix = shown.chopped(1);
        QVERIFY(text.startsWith(prefix));
        QVERIFY(codePointCount(prefix) <= LIMIT_SHOWN_TEXT);
        QVERIFY(codePointCount(prefix) > LIMIT_SHOWN_TEXT - 8);
        QVERIFY2(prefix.endsWith(expectedEnd), qPrintable(prefix.right(8)));
        QVERIFY(!prefix.at(prefix.size() - 1).isHighSurrogate());

        // The window: the model's item holds the whole text, the label the prefix.
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::loadWithAnother(w, doc::makeIssue(text, text, { doc::makeLink(text, text, true) }));
        for (int c = 0; c < 4; ++c)
            QCOMPARE(ui.table()->cellText(0, c), c == 0 ? QStringLiteral("1. ") + text : text);
        auto* desc = qobject_cast<QLabel*>(ui.table()->cellWidget(0, test::col::Desc));
        QCOMPARE(desc->text(), shown);
        QVERIFY(!desc->toolTip().isEmpty());
        QCOMPARE(ui.table()->cellWidget(0, test::col::Link)->findChild<QLabel*>()->text(), shown);
    }

    void unbrokenText_wrapsInsteadOfBeingCut()
    {
        QWidget parent;
        const QString url = QStringLiteral(
            "https://tracker.example.org/a/very/long/path/without/any/space/12345#issuecomment-987654321");
        QLabel* l = makePlainLabel(url, true, &parent);
        l->setFixedWidth(120);
        l->resize(120, l->heightForWidth(120));
        // More than two line heights, so the address takes at least three lines even though it has
        // no blanks.
        QVERIFY(l->heightForWidth(120) > 2 * l->fontMetrics().height());
        auto* doc = l->findChild<QTextDocument*>();
        QVERIFY(doc);
        // The ideal width is that of the widest line as laid out, so no line may stick out of the
        // 120 pixels. The height alone would not show that.
        QVERIFY2(doc->idealWidth() <= 120, qPrintable(QString::number(doc->idealWidth())));
    }

    // In a narrow column a link breaks where a web address or a path reads
    // on (after "/", before ".", "?", "&", "-", after "="), not inside a word;
    // the breaks are the display's alone.
    void link_wrapsAtAddressBreaks_dataKeepsItsText_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("width");
        QTest::newRow("mail host") << QStringLiteral("https://mail.example.com/inbox/settings/filters") << 90;
        QTest::newRow("query") << QStringLiteral(
            "https://tracker.example.org/search?project=tolvane&state=open&sort=updated-desc")
                               << 110;
        QTest::newRow("path") << QStringLiteral("/home/user/projects/tolvane-notes/2024-plans/meeting.txt") << 100;
        QTest::newRow("windows path") << QStringLiteral("C:\\Users\\tolvane\\Documents\\quarterly-report.docx") << 100;
    }
    void link_wrapsAtAddressBreaks_dataKeepsItsText()
    {
        QFETCH(QString, link);
        QFETCH(int, width);
        QWidget parent;
        QLabel* l = makeLinkLabel(link, &parent);
        l->setFixedWidth(width);
        l->resize(width, l->heightForWidth(width));
        auto* doc = l->findChild<QTextDocument*>();
        QVERIFY(doc);
        const QString shown = doc->toPlainText();
        QString withoutBreaks = shown;
        withoutBreaks.remove(QChar(0x200B));
        QCOMPARE(withoutBreaks, link);
        // Every line ends where the address reads on: at a mark, never between
        // two letters or digits of one word.
        const QTextLayout* layout = doc->firstBlock().layout();
        QVERIFY(layout->lineCount() > 2);
        QStringList lines;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << shown.mid(line.textStart(), line.textLength()).remove(QChar(0x200B));
        }
        for (int i = 0; i + 1 < lines.size(); ++i)
            QVERIFY2(!lines[i].back().isLetterOrNumber() || !lines[i + 1].front().isLetterOrNumber(),
                qPrintable(lines.join(QStringLiteral(" | "))));
        // The table measures it as it shows it.
        CellMeasurer m;
        m.setFont(l->font());
        QCOMPARE(m.height(CellMeasurer::Kind::Link, link, width), l->heightForWidth(width));
        // A copy of the selection is the link as typed.
        l->setSelection(0, int(l->text().size()));
        QCOMPARE(static_cast<CellLabel*>(l)->copyableSelection(), link);
        l->setSelection(5, 30);
        QCOMPARE(static_cast<CellLabel*>(l)->copyableSelection(), shown.mid(5, 30).remove(QChar(0x200B)));
    }

    void link_inTheTable_keepsItsTextForTheDataAndTheReader()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        const QString url = QStringLiteral("https://mail.example.com/inbox/settings/filters?tab=2");
        test::load(w, { doc::makeIssue(QStringLiteral("a"), QString(), { link(url, QString()) }) });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        IssueTableView* t = ui.table();
        QCOMPARE(t->cellText(0, test::col::Link), url);
        auto* label = t->cellWidget(0, test::col::Link)->findChild<QLabel*>();
        QVERIFY(label->text().contains(QChar(0x200B)));
        QCOMPARE(label->accessibleName(), url);
        // Ctrl+C in the table copies the mouse's selection as typed.
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
        label->setSelection(0, int(label->text().size()));
        t->setFocus();
        QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
    }

    void clickInAnyCell_makesTheIssueCurrent_andHighlightsItsRows()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        test::load(w,
            { doc::makeIssue(QStringLiteral("하나"), QStringLiteral("d1"), {}),
                doc::makeIssue(QStringLiteral("둘"), QStringLiteral("d2"),
                    { link(QStringLiteral("https://a"), QStringLiteral("n1")),
                        link(QStringLiteral("https://b"), QStringLiteral("n2")) }) });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        IssueTableView* t = ui.table();
        QVERIFY(!t->currentIndex().isValid());
        // The text of issue 2's second link sits inside its cell's container.
        auto* linkLabel = t->cellWidget(1, test::col::Link)->findChild<QLabel*>();
        QTest::mouseClick(linkLabel, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(test::editingOf(w)._get_issue_index_from_row(t->currentRow()), std::optional<int>(1));
        QVERIFY(ui.button("bt_edit_selected")->isEnabled());
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                if (t->hasCell(r, c))
                    QVERIFY(t->selectionModel()->isSelected(t->model()->index(r, c)));
        QVERIFY(!t->selectionModel()->isSelected(t->model()->index(2, test::col::Name)));
        QCOMPARE(linkLabel->palette().color(QPalette::WindowText), t->palette().color(QPalette::HighlightedText));
        // Issue 1's name, then Up and Down move a whole issue at a time.
        QTest::mouseClick(t->cellWidget(2, test::col::Name), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(test::editingOf(w)._get_issue_index_from_row(t->currentRow()), std::optional<int>(0));
        QVERIFY(!t->selectionModel()->isSelected(t->model()->index(0, test::col::Link)));
        QCOMPARE(linkLabel->palette().color(QPalette::WindowText), t->palette().color(QPalette::WindowText));
        t->setFocus();
        QTest::keyClick(t, Qt::Key_Up);
        QCOMPARE(t->currentRow(), 0);
        QTest::keyClick(t, Qt::Key_Down);
        QCOMPARE(t->currentRow(), 2);
        // A rebuild leaves nothing current, and a label that keeps the focus
        // does not make its issue current again when the window comes back.
        t->showIssues(std::nullopt);
        QVERIFY(!t->currentIndex().isValid());
        QWidget* note = t->cellWidget(2, test::col::Note);
        QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(note, &back);
        QVERIFY(!t->currentIndex().isValid());
        QVERIFY(!ui.button("bt_edit_selected")->isEnabled());
    }

    void compactView_hiddenColumnsDoNotCount()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w,
            { doc::makeIssue(QStringLiteral("a"), QStringLiteral("한 줄"),
                { link(QStringLiteral("x"), QStringLiteral("아주 긴 주석 ").repeated(30)) }) });
        // The long note sets this height. Once its column is hidden, the one-line description
        // alone decides, and showing the column again must restore exactly the same height.
        const int full = ui.table()->rowHeight(0);
        test::trigger(w, "act_compact");
        QVERIFY2(ui.table()->rowHeight(0) < full && ui.table()->rowHeight(0) <= 40,
            qPrintable(QStringLiteral("%1 -> %2").arg(full).arg(ui.table()->rowHeight(0))));
        test::trigger(w, "act_full");
        QCOMPARE(ui.table()->rowHeight(0), full);
    }

    // Compact view shows no link rows of their own: an issue with several
    // links is as tall as one without, so the list shows no gaps.
    void compactView_linkRowsTakeNoRoomOfTheirOwn()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        json::Array links;
        for (int i = 0; i < 4; ++i)
            links.push_back(link(QStringLiteral("https://e.org/%1").arg(i), QStringLiteral("n")));
        test::load(w,
            { doc::makeIssue(QStringLiteral("a"), QStringLiteral("한 줄"), {}),
                doc::makeIssue(QStringLiteral("b"), QStringLiteral("한 줄"), links) });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        IssueTableView* t = ui.table();
        auto issueHeight = [t](int position) {
            const int first = t->issueModel()->firstRowOfPosition(position);
            int h = 0;
            for (int r = first; r < first + t->issueModel()->rowCountOfIssueAt(first); ++r)
                h += t->rowHeight(r);
            return h;
        };
        QVERIFY(issueHeight(1) >= 4 * 28);
        test::trigger(w, "act_compact");
        QCOMPARE(issueHeight(1), issueHeight(0));
        // The name and description still stand in view, whole.
        QWidget* desc = t->cellWidget(t->issueModel()->firstRowOfPosition(1), test::col::Desc);
        QVERIFY(desc && desc->isVisible());
        QVERIFY(desc->height() >= qobject_cast<QLabel*>(desc)->heightForWidth(desc->width()));
        test::trigger(w, "act_full");
        QVERIFY(issueHeight(1) >= 4 * 28);
    }

    // Every other issue, not every other row, has the stripe: all rows of
    // an issue share one ground, and text reads on it in any palette.
    void stripes_followIssues_readableInEveryPalette_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << test::lightPalette();
        QTest::newRow("dark") << test::darkPalette();
        // A theme that left a light palette's alternate base under a dark base.
        QPalette mixed = test::darkPalette();
        mixed.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
        QTest::newRow("dark, light alternate base") << mixed;
        QPalette flat = test::lightPalette();
        flat.setColor(QPalette::AlternateBase, flat.color(QPalette::Base));
        QTest::newRow("light, alternate base as base") << flat;
    }
    void stripes_followIssues_readableInEveryPalette()
    {
        QFETCH(QPalette, palette);
        const QPalette before = QApplication::palette();
        QApplication::setPalette(palette);
        struct Restore {
            QPalette p;
            ~Restore() { QApplication::setPalette(p); }
        } restore { before };
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        auto links = [](int n) {
            json::Array out;
            for (int i = 0; i < n; ++i)
                out.push_back(link(QString(), QString()));
            return out;
        };
        // Shown newest first: 3 links, then 1, then 2, then none.
        test::load(w,
            { doc::makeIssue(QStringLiteral("a"), QString(), {}),
                doc::makeIssue(QStringLiteral("b"), QString(), links(2)),
                doc::makeIssue(QStringLiteral("c"), QString(), links(1)),
                doc::makeIssue(QStringLiteral("d"), QString(), links(3)) });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        IssueTableView* t = ui.table();
        QCoreApplication::processEvents();
        const QImage shot = t->viewport()->grab().toImage();
        // The ground of each row, far right in the note column, where no text stands.
        auto ground = [&](int row) {
            const int x = t->columnViewportPosition(test::col::Note) + t->columnWidth(test::col::Note) - 4;
            return shot.pixelColor(x, t->rowViewportPosition(row) + t->rowHeight(row) / 2);
        };
        const QColor base = ground(0);
        QCOMPARE(base, palette.color(QPalette::Base));
        QStringList grounds;
        for (int r = 0; r < t->rowCount(); ++r)
            grounds << (ground(r) == base ? QStringLiteral("base") : QStringLiteral("stripe"));
        QCOMPARE(grounds,
            (QStringList { QStringLiteral("base"), QStringLiteral("base"), QStringLiteral("base"),
                QStringLiteral("stripe"), QStringLiteral("base"), QStringLiteral("base"), QStringLiteral("stripe") }));
        const QColor stripe = ground(3);
        QVERIFY2(test::contrast(stripe, palette.color(QPalette::Text)) >= 4.5,
            qPrintable(stripe.name() + QStringLiteral(" under ") + palette.color(QPalette::Text).name()));
        QVERIFY2(
            test::contrast(stripe, base) >= 1.04, qPrintable(stripe.name() + QStringLiteral(" beside ") + base.name()));
    }

    void largeDocument_widgetsOnlyInView_lastIssueReachable()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        // The oldest issues, at the end of the range, are much taller than a
        // row is before it is measured.
        Document issues;
        for (int i = 0; i < 3000; ++i)
            issues.push_back(doc::makeIssue(QStringLiteral("이슈 %1").arg(i),
                i < 8 ? QStringLiteral("긴 줄\n").repeated(12) : QStringLiteral("설명 ").repeated(i % 40),
                { link(QStringLiteral("https://e.org/%1").arg(i), QString()) }));
        test::load(w, issues);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        IssueTableView* t = ui.table();
        QVERIFY(t->findChildren<QPushButton*>(QStringLiteral("open_button")).size() < 200);
        t->scrollToBottom();
        QCoreApplication::processEvents();
        const int last = t->rowCount() - 1;
        QVERIFY(t->cellWidget(last, test::col::Link));
        QCOMPARE(t->cellText(last, test::col::Name), QStringLiteral("1. 이슈 0"));
        const QRect r = t->visualRect(t->model()->index(last, test::col::Desc));
        QVERIFY2(r.bottom() <= t->viewport()->height(), qPrintable(QString::number(r.bottom())));
        // Rows in view fit their texts as they come into view.
        for (int row = t->rowAt(0); row >= 0 && row <= last; ++row) {
            auto* desc = qobject_cast<QLabel*>(t->cellWidget(row, test::col::Desc));
            QVERIFY2(desc, qPrintable(QStringLiteral("row %1 of %2 has no widgets").arg(row).arg(last)));
            QVERIFY(t->rowHeight(row) >= desc->heightForWidth(desc->width()) + 6);
        }
    }

    // An issue taller than the view keeps its number, name, link and note in
    // the part of it in view; a text taller than the view and every cell of
    // an ordinary row fill their cells.
    void tallIssue_keepsItsShortCellsInView_data()
    {
        QTest::addColumn<int>("topPosition"); // the issue scrolled to the top
        QTest::newRow("the tall issue at the top") << 1;
        QTest::newRow("the tall issue below a short one") << 2;
    }
    void tallIssue_keepsItsShortCellsInView()
    {
        QFETCH(int, topPosition);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 600);
        const Document issues { doc::makeIssue(QStringLiteral("가"), QStringLiteral("짧은 설명"), {}),
            doc::makeIssue(QStringLiteral("긴 이슈"), QStringLiteral("긴 줄\n").repeated(120),
                { link(QStringLiteral("https://e.org/tall"), QStringLiteral("메모")) }),
            doc::makeIssue(QStringLiteral("다"), QStringLiteral("짧은 설명"), {}) };
        test::load(w, issues);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        IssueTableView* t = ui.table();
        const int tallRow = 1; // newest first: 다, 긴 이슈, 가
        t->scrollTo(t->model()->index(2 - topPosition, test::col::Name), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        const int visible = t->viewport()->height();
        const QRect tallCell = t->visualRect(t->model()->index(tallRow, test::col::Name));
        QVERIFY2(tallCell.height() > visible, qPrintable(QString::number(tallCell.height())));
        const int shownTop = std::max(tallCell.top(), 0);
        const int shownBottom = std::min(tallCell.top() + tallCell.height(), visible);
        for (int c : { 0, 2, 3 }) {
            QWidget* cell = t->cellWidget(tallRow, c);
            QVERIFY(cell);
            const QRect g = cell->geometry();
            QVERIFY2(g.height() < tallCell.height() && g.top() >= shownTop && g.top() + g.height() <= shownBottom,
                qPrintable(QStringLiteral("column %1 at %2+%3, shown %4..%5")
                               .arg(c)
                               .arg(g.top())
                               .arg(g.height())
                               .arg(shownTop)
                               .arg(shownBottom)));
            QVERIFY(std::abs(g.center().y() - (shownTop + shownBottom) / 2) <= 1);
        }
        // Filled: from the cell's top, as high as the cell (labels keep their fixed widths).
        const auto fills = [t](int row, int column) {
            const QRect g = t->cellWidget(row, column)->geometry();
            const QRect cell = t->visualRect(t->model()->index(row, column));
            return g.top() == cell.top() && std::abs(g.height() - cell.height()) <= 1;
        };
        QVERIFY(fills(tallRow, 1));
        if (topPosition == 2)
            for (int c = 0; c < 4; ++c)
                QVERIFY2(fills(0, c), qPrintable(QString::number(c)));
        // Scrolling on keeps them in the part in view.
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QRect moved = t->visualRect(t->model()->index(tallRow, test::col::Name));
        if (moved.top() + moved.height() > 0 && moved.top() < visible && moved.height() > visible) {
            const QRect g = t->cellWidget(tallRow, test::col::Name)->geometry();
            QVERIFY(
                g.top() >= std::max(moved.top(), 0) && g.top() + g.height() <= std::min(moved.bottom() + 1, visible));
        }
    }

    // The table scrolls by pixels, a couple of lines a step, and the rows
    // measured as they come into view do not move what was in view already:
    // scrolled up by a step, the rows seen before are a step lower, not more.
    void scrolling_movesWhatIsInViewByTheStepOnly()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        test::load(w, manyIssues(3000, 4, 40));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        IssueTableView* t = ui.table();
        QScrollBar* bar = t->verticalScrollBar();
        QVERIFY(bar->singleStep() >= IssueTableView::kMinRowHeight);
        // Starts at the bottom because scrolling up brings unmeasured rows in above the view. When
        // their heights change, everything below would be pushed along unless the scroll position
        // is corrected.
        t->scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY(t->rowViewportPosition(t->rowCount() - 1) + t->rowHeight(t->rowCount() - 1) <= t->viewport()->height());
        for (int step = 0; step < 60; ++step) {
            // A row in the middle of the view serves as the reference, as it is still in view
            // after the step.
            const int row = t->rowAt(t->viewport()->height() / 2);
            const int before = t->rowViewportPosition(row);
            // Limited to what is left above. With a single step of 60 and the bar at 100, the
            // table can move by 100 and not by 180.
            const int by = std::min(3 * bar->singleStep(), bar->value());
            bar->setValue(bar->value() - by);
            QCoreApplication::processEvents();
            // Exact, so a single pixel of drift in any of the 60 steps fails.
            QVERIFY2(t->rowViewportPosition(row) == before + by,
                qPrintable(QStringLiteral("step %1: row %2 from %3 to %4, scrolled by %5")
                               .arg(step)
                               .arg(row)
                               .arg(before)
                               .arg(t->rowViewportPosition(row))
                               .arg(by)));
            QVERIFY(blankRowsInView(t).isEmpty());
        }
    }

    // Rows replaced or removed under a widget that has the focus, and the end
    // of the scroll range: every row in view keeps its widgets.
    void createUpdateDelete_rowsInViewKeepTheirWidgets()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        test::load(w, manyIssues(2000));
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        IssueTableView* t = ui.table();
        auto rowsInViewWhole = [t] {
            QCoreApplication::processEvents();
            const int first = t->rowAt(0);
            int last = t->rowAt(t->viewport()->height() - 1);
            if (last < 0)
                last = t->rowCount() - 1;
            for (int r = first; r >= 0 && r <= last; ++r) {
                if (!t->cellWidget(r, test::col::Link))
                    return false;
                // The name and description span every row of their issue.
                const int k = t->issueModel()->rowCountOfIssueAt(r);
                const int top = t->issueModel()->firstRowOfRow(r);
                if (k > 1 && (t->rowSpan(top, test::col::Name) != k || t->rowSpan(top, test::col::Desc) != k))
                    return false;
            }
            return first >= 0;
        };
        auto selectForEdit = [&](int position) {
            t->setCurrentCell(test::rowOf(w, position), test::col::Name);
            test::click(w, "bt_edit_selected");
            QCoreApplication::processEvents();
        };
        // As a user clicking the buttons without the focus leaving the table.
        for (int round = 0; round < 3; ++round) {
            ui.trigger("act_toggle_form");
            ui.lineEdit("name_edit")->setText(QStringLiteral("새 이슈 %1").arg(round));
            ui.button("bt_new")->click();
            QVERIFY(rowsInViewWhole());
            selectForEdit(int(test::documentOf(w).issues().size()) - 3);
            ui.lineEdit("name_edit")->setText(QStringLiteral("바뀐 %1").arg(round));
            p.answerStandard(QMessageBox::Yes);
            ui.button("bt_edit")->click();
            QVERIFY(rowsInViewWhole());
            selectForEdit(int(test::documentOf(w).issues().size()) - 2);
            p.answerStandard(QMessageBox::Yes);
            ui.button("bt_del2")->click();
            QVERIFY(rowsInViewWhole());
        }
        QCOMPARE(test::documentOf(w).issues().size(), size_t(2000));
        // Far down, then a change far above: an undone delete at the top.
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum() / 2);
        QVERIFY(rowsInViewWhole());
        ui.trigger("act_undo");
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum() / 3);
        QVERIFY(rowsInViewWhole());
        ui.trigger("act_redo");
        // At the end of the range the top row starts above the viewport.
        t->scrollToBottom();
        QVERIFY(rowsInViewWhole());
        QVERIFY(t->cellWidget(t->rowCount() - 1, test::col::Link));
    }

    // A reload or a merge changes issues one by one (the table keeps its
    // rows and the current issue over them): the rows in view get their
    // widgets once, at the end, and each as a rebuild would show it. Made
    // anew at each change, the widgets replaced waited for deletion by the
    // thousand (a merge of 100,000 issues peaked 100 MB higher).
    void reloadOfManyIssues_makesTheWidgetsInViewOnce_data()
    {
        QTest::addColumn<int>("scroll"); // the scroll bar's share of its range, in percent
        QTest::newRow("at the top") << 0;
        QTest::newRow("in the middle") << 50;
        QTest::newRow("at the bottom") << 100;
    }
    void reloadOfManyIssues_makesTheWidgetsInViewOnce()
    {
        QFETCH(int, scroll);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        w.resize(1040, 720);
        const Document before = manyIssues(2000);
        test::load(w, before);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        IssueTableView* t = ui.table();
        QScrollBar* bar = t->verticalScrollBar();
        bar->setValue(bar->maximum() * scroll / 100);
        QCoreApplication::processEvents();
        const int labelsBefore = t->viewport()->findChildren<QLabel*>().size();
        QVERIFY(labelsBefore > 0);
        // Changed, added and removed issues all over, every third of them in view.
        Document after = before;
        for (int i = int(after.size()) - 1; i >= 0; i -= 13) {
            switch (i % 3) {
            case 0:
                after[size_t(i)] = doc::makeIssue(QStringLiteral("바뀐 %1").arg(i), QString(), {});
                break;
            case 1:
                after.insert(after.begin() + i, doc::makeIssue(QStringLiteral("새 %1").arg(i), QString(), {}));
                break;
            default:
                after.erase(after.begin() + i);
                break;
            }
        }
        test::documentOf(w).replaceIssues(after);
        // Before the event loop deletes any widget the view let go.
        const int labelsAfter = t->viewport()->findChildren<QLabel*>().size();
        QVERIFY2(labelsAfter <= 2 * labelsBefore + 16,
            qPrintable(QStringLiteral("%1 labels before, %2 after").arg(labelsBefore).arg(labelsAfter)));
        QCoreApplication::processEvents();
        QVERIFY(blankRowsInView(t).isEmpty());
        const auto shown = [t] {
            QStringList out;
            for (int r = std::max(0, t->rowAt(0));
                 r >= 0 && r < t->rowCount() && r <= t->rowAt(t->viewport()->height() - 1); ++r)
                for (int c = 0; c < 4; ++c) {
                    auto* l = qobject_cast<QLabel*>(t->cellWidget(r, c));
                    out << QStringLiteral("%1|%2|%3")
                               .arg(t->cellText(r, c))
                               .arg(t->rowSpan(r, c))
                               .arg(l ? l->text() : QString());
                }
            return out;
        };
        const QStringList stepwise = shown();
        const int value = bar->value();
        t->showIssues(std::nullopt);
        bar->setValue(value);
        QCoreApplication::processEvents();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        // Known: under Qt 5 a row above the view keeps its earlier height over a
        // reload of a list shown in the table's own order, so the view sits a few
        // pixels higher than after a fresh listing and one more row peeks in below.
        if (scroll == 50)
            QEXPECT_FAIL("in the middle", "a row above the view keeps its earlier height under Qt 5", Continue);
#endif
        QCOMPARE(stepwise, shown());
    }

    // Every frame the window paints after a change, and a grab of it at
    // once, show whole rows, whether the change came from its form, its
    // document or another program writing its file, whether the table grew
    // with it, and whether the window is active or in the background.
    void changes_paintWholeRows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("active");
        for (const char* c : { "delete from the form", "create from the form", "document: remove, insert, replace",
                 "reload: another program saved", "file gone: the bar closes", "window made taller" })
            for (bool active : { false, true })
                QTest::addRow("%s, %s", c, active ? "active" : "in the background") << QString::fromLatin1(c) << active;
    }
    void changes_paintWholeRows()
    {
        QFETCH(QString, change);
        QFETCH(bool, active);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        // Rows low enough that the bar's height brings one more into view.
        const Document issues = manyIssues(1000, 3, 5);
        QVERIFY(test::writeFile(path, files::encodeProject(issues)));
        test::WindowFixture f;
        f.window.resize(1040, 720);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.prompter.fileAnswers.enqueue(path);
        f.ui.trigger("act_open");
        QCOMPARE(f.document().size(), 1000);
        IssueTableView* t = f.ui.table();
        const int top = int(f.document().size()) - 1; // the newest issue is the table's first
        if (change.endsWith(QLatin1String("the form"))) {
            f.ui.trigger("act_toggle_form");
            if (change.startsWith(QLatin1String("delete"))) {
                t->setCurrentCell(test::rowOf(f.window, top - 1), test::col::Name);
                f.ui.click("bt_edit_selected");
            }
        } else if (change.startsWith(QLatin1String("file gone"))) {
            test::markModified(f.window);
            QSaveFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write(files::encodeProject(Document(issues.begin(), issues.end() - 1)));
            QVERIFY(other.commit());
            QTRY_VERIFY(!f.ui.widget<QWidget>("disk_change_bar")->isHidden());
        }
        QCoreApplication::processEvents();

        // The user is in this window, or in another one now.
        QWidget elsewhere;
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
        QApplication::setActiveWindow(active ? static_cast<QWidget*>(&f.window) : &elsewhere);
        QCOMPARE(f.window.isActiveWindow(), active);
        QCoreApplication::processEvents();
        QVERIFY(blankRowsInView(t).isEmpty());

        PaintWatch watch(t);
        if (change.endsWith(QLatin1String("the form"))) {
            // As the bench's user: a mouse click, which gives the button the
            // window's focus; the form closes after it.
            f.prompter.answerStandard(QMessageBox::Yes);
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("새 이슈"));
            QTest::mouseClick(
                f.ui.button(change.startsWith(QLatin1String("delete")) ? "bt_del2" : "bt_new"), Qt::LeftButton);
        } else if (change.startsWith(QLatin1String("document"))) {
            f.document().remove(top - 1);
            f.document().insert(top, doc::makeIssue(QStringLiteral("새"), QString(), {}));
            f.document().replace(top - 2, doc::makeIssue(QStringLiteral("바뀐"), QStringLiteral("설명"), {}));
        } else if (change.startsWith(QLatin1String("reload"))) {
            QSaveFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write(files::encodeProject(Document(issues.begin(), issues.end() - 2)));
            QVERIFY(other.commit());
            QTRY_COMPARE(f.document().size(), 998);
        } else if (change.startsWith(QLatin1String("file gone"))) {
            QVERIFY(QFile::remove(path));
            QTRY_VERIFY(f.ui.widget<QWidget>("disk_change_bar")->isHidden());
        } else {
            f.window.resize(1040, 900);
        }
        // What was due once, then the window as it is at that moment.
        QCoreApplication::processEvents();
        const QImage shot = f.window.grab().toImage();
        QVERIFY(!shot.isNull());
        const QStringList blank = blankRowsInView(t);
        QVERIFY2(blank.isEmpty(),
            qPrintable(QStringLiteral("grabbed with rows %1 blank").arg(blank.join(QLatin1Char(',')))));
        QTest::qWait(50);
        QVERIFY2(watch.firstBlank.isEmpty(), qPrintable(watch.firstBlank));
        QCOMPARE(f.window.isActiveWindow(), active);
    }

    // Create, update and delete change only the issue's rows; the result is
    // the same table a rebuild gives.
    void incrementalChanges_equalARebuild_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("position");
        using Kind = DocumentChange::Kind;
        // The document starts with three issues, so position 3 is past the last one and appends,
        // which puts the new issue at the top of the table.
        QTest::newRow("append") << int(Kind::Inserted) << 3;
        QTest::newRow("insert middle") << int(Kind::Inserted) << 1;
        QTest::newRow("insert oldest") << int(Kind::Inserted) << 0;
        // Position 1 starts without links and gets three, so its one row becomes three.
        QTest::newRow("replace, more links") << int(Kind::Changed) << 1;
        // Position 2 goes the other way, from three links to none, and has to keep one row.
        QTest::newRow("replace, none left") << int(Kind::Changed) << 2;
        QTest::newRow("remove middle") << int(Kind::Removed) << 1;
        QTest::newRow("remove newest") << int(Kind::Removed) << 2;
    }
    void incrementalChanges_equalARebuild()
    {
        QFETCH(int, kind);
        QFETCH(int, position);
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        auto links = [](int n) {
            json::Array a;
            for (int i = 0; i < n; ++i)
                a.push_back(link(QStringLiteral("l%1").arg(i), QStringLiteral("n%1").arg(i)));
            return a;
        };
        test::load(w,
            { doc::makeIssue(QStringLiteral("a"), QString(), links(2)),
                doc::makeIssue(QStringLiteral("b"), QString(), links(0)),
                doc::makeIssue(QStringLiteral("c"), QString(), links(3)) });
        ProjectDocument& d = test::documentOf(w);
        switch (DocumentChange::Kind(kind)) {
        case DocumentChange::Kind::Inserted:
            d.insert(position, doc::makeIssue(QStringLiteral("d"), QString(), links(2)));
            break;
        case DocumentChange::Kind::Changed:
            d.replace(position, doc::makeIssue(QStringLiteral("new"), QString(), links(position == 1 ? 3 : 0)));
            break;
        default:
            d.remove(position);
            break;
        }
        // Records text, document position, span and number of labels for each cell. A cell without
        // a widget gives -1, which keeps it apart from one whose widget merely contains no labels.
        auto snapshot = [&ui] {
            QStringList out;
            for (int r = 0; r < ui.table()->rowCount(); ++r)
                for (int c = 0; c < 4; ++c)
                    out << QStringLiteral("%1|%2|%3|%4")
                               .arg(ui.table()->cellText(r, c), ui.table()->cellData(r, c, Qt::UserRole).toString())
                               .arg(ui.table()->rowSpan(r, c))
                               .arg(ui.table()->cellWidget(r, c)
                                       ? ui.table()->cellWidget(r, c)->findChildren<QLabel*>().size()
                                       : -1);
            return out;
        };
        const QStringList incremental = snapshot();
        // Neither the load nor the change makes an issue current.
        QVERIFY(!ui.table()->currentIndex().isValid());
        // Builds the table anew from the same document, which gives the result to compare with.
        ui.table()->showIssues(std::nullopt);
        QCOMPARE(incremental, snapshot());
    }

    void openButtonWidth_atLargeFont_leavesTheLabelItsRoom()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w,
            { doc::makeIssue(QStringLiteral("a"), QString(),
                { link(QStringLiteral("https://example.org/").repeated(4), QString()) }) });
        ui.table()->setOpenButtonMinimumSize(QSize(49, 25));
        ui.table()->remeasure();
        QCoreApplication::processEvents();
        QWidget* cell = ui.table()->cellWidget(0, test::col::Link);
        auto* label = cell->findChild<QLabel*>();
        auto* button = cell->findChild<QPushButton*>();
        QCOMPARE(label->width() + qMax(button->minimumWidth(), 40) + 6 + 8, ui.table()->columnWidth(test::col::Link));
    }

    void compactView_survivesRebuild()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        test::WindowDriver ui(w);
        test::load(w, { doc::makeIssue(QStringLiteral("a"), QString(), {}) });
        test::trigger(w, "act_compact");
        QVERIFY(test::viewOf(w).isCompact());
        QVERIFY(!ui.table()->isColumnHidden(test::col::Name) && !ui.table()->isColumnHidden(test::col::Desc));
        QVERIFY(ui.table()->isColumnHidden(test::col::Link) && ui.table()->isColumnHidden(test::col::Note));
        test::trigger(w, "act_full");
        QVERIFY(!test::viewOf(w).isCompact() && !ui.table()->isColumnHidden(test::col::Note));
    }

    void rebuild_dropsOldButtonsFromRegistry()
    {
        test::ScriptedPrompter p;
        MainWindow w;
        // Taken after the window is built, so its own registered texts are already in the number
        // and the difference comes from the load.
        const int base = i18n::ORIGINAL_TEXTS.size();
        test::load(w,
            { doc::makeIssue(QStringLiteral("a"), QString(),
                { link(QStringLiteral("x"), QString()), link(QStringLiteral("y"), QString()) }) });
        // One open button per link; entries of buttons that the load replaced must be gone, or the
        // number would be higher.
        QCOMPARE(i18n::ORIGINAL_TEXTS.size(), base + 2);
        // Carries out the deletions put off with deleteLater(). The count must not move, so
        // replaced buttons leave the registry before they are destroyed and not with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(i18n::ORIGINAL_TEXTS.size(), base + 2);
        test::trigger(w, "lang_en"); // touches only live buttons
    }
};

QTEST_MAIN(TestIssueTable)
#include "tst_issue_table.moc"
