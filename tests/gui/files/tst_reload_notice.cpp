// A clean document that follows its file when another program writes it:
// the notice that says what the reload brought (it stays until dismissed and
// is an alert to screen readers), its 실행 취소 and 닫기.
#include "core/files/project_io.h"
#include "gui/files/notice_bar.h"
#include "gui/i18n/i18n.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

Document named(const QString& words)
{
    Document out;
    for (const QString& w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = w.indexOf(QLatin1Char('='));
        out.push_back(doc::makeIssue(eq < 0 ? w : w.left(eq), eq < 0 ? QString() : w.mid(eq + 1), {}));
    }
    return out;
}

QString namesOf(const Document& issues)
{
    QStringList out;
    for (const json::Value& v : issues)
        out << doc::issueName(v);
    return out.join(QLatin1Char(' '));
}

// Another program's Save: a new file put in the old one's place.
void otherWrites(const QString& path, const QString& words)
{
    QSaveFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(files::encodeProject(named(words)));
    QVERIFY(f.commit());
}

} // namespace

class TestReloadNotice : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    NoticeBar* notice(test::WindowFixture& f) { return f.ui.widget<NoticeBar>("reload_notice"); }

    void openFile(test::WindowFixture& f, const QString& words)
    {
        QVERIFY(test::writeFile(m_path, files::encodeProject(named(words))));
        f.prompter.fileAnswers.enqueue(m_path);
        f.ui.trigger("act_open");
        QCOMPARE(namesOf(f.document().issues()), namesOf(named(words)));
        f.prompter.clear();
    }

private slots:
    void init()
    {
        i18n::resetState();
        m_path = m_dir.filePath(QStringLiteral("doc.json"));
    }

    // What changed, by number and name for the first few; it stays, asks
    // nothing, and is an alert named by what it says.
    void reload_saysWhatChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("one of each") << "a b c=1"
                                     << "a c=2 n"
                                     << QStringList { QStringLiteral("새 이슈 1건, 지운 이슈 1건, 바뀐 이슈 1건"),
                                            QStringLiteral("새 이슈: 3. n."), QStringLiteral("지운 이슈: 2. b."),
                                            QStringLiteral("바뀐 이슈: 2. c.") };
        QTest::newRow("many new: three named, the rest counted")
            << "a"
            << "a n1 n2 n3 n4 n5"
            << QStringList { QStringLiteral("새 이슈 5건"), QStringLiteral("새 이슈: 2. n1, 3. n2, 4. n3 외 2건.") };
    }
    void reload_saysWhatChanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, said);
        test::WindowFixture f;
        openFile(f, before);
        QVERIFY(notice(f)->isHidden());
        otherWrites(m_path, after);
        QTRY_VERIFY(!notice(f)->isHidden());
        const QString text = notice(f)->message();
        QVERIFY2(text.contains(QStringLiteral("doc.json")), qPrintable(text));
        for (const QString& part : said)
            QVERIFY2(text.contains(part), qPrintable(text));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(notice(f));
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::AlertMessage);
        QCOMPARE(a->text(QAccessible::Name), text);
        QVERIFY(f.prompter.messages.isEmpty());
        QTest::qWait(4500); // longer than any status message lasts
        QVERIFY(!notice(f)->isHidden());
    }

    // 실행 취소 takes the reload back (the document is mine again, unsaved,
    // against the file as it is now); 닫기 only closes; after an edit of my
    // own the notice no longer offers to undo.
    void undoCloseAndEdits_data()
    {
        QTest::addColumn<QString>("act"); // "undo", "close", "edit"
        QTest::newRow("실행 취소") << "undo";
        QTest::newRow("닫기") << "close";
        QTest::newRow("an edit after the reload") << "edit";
    }
    void undoCloseAndEdits()
    {
        QFETCH(QString, act);
        test::WindowFixture f;
        openFile(f, QStringLiteral("a b"));
        otherWrites(m_path, QStringLiteral("a b theirs"));
        QTRY_VERIFY(!notice(f)->isHidden());
        if (act == QLatin1String("undo")) {
            f.ui.click("bt_reload_undo");
            QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a b"));
            QVERIFY(f.document().isModified());
            QVERIFY(notice(f)->isHidden());
            QTRY_VERIFY(!f.ui.widget<QWidget>("disk_change_bar")->isHidden()); // the file differs again
        } else if (act == QLatin1String("close")) {
            f.ui.click("bt_reload_close");
            QVERIFY(notice(f)->isHidden());
            QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a b theirs"));
            QVERIFY(!f.document().isModified());
        } else {
            if (!f.ui.form()->isVisibleTo(&f.window))
                f.ui.trigger("act_toggle_form");
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("mine"));
            f.ui.click("bt_new");
            QVERIFY(!f.ui.button("bt_reload_undo")->isEnabled());
            f.ui.click("bt_reload_undo"); // disabled: does nothing
            QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a b theirs mine"));
            f.ui.trigger("act_undo"); // back to the reload: offered again
            QVERIFY(f.ui.button("bt_reload_undo")->isEnabled());
            f.ui.trigger("act_undo"); // the reload itself undone: the notice goes
            QVERIFY(notice(f)->isHidden());
            QCOMPARE(namesOf(f.document().issues()), QStringLiteral("a b"));
        }
    }

    // The same issues written anew (other spacing) change nothing: no notice.
    void sameIssuesWrittenAnew_noNotice()
    {
        test::WindowFixture f;
        openFile(f, QStringLiteral("a b"));
        QSaveFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({ "issues": [ {"name":"a","desc":"","links":[]}, {"name":"b","desc":"","links":[]} ] })");
        QVERIFY(file.commit());
        QTest::qWait(1500);
        QVERIFY(notice(f)->isHidden());
    }

    // A bar's message follows every language switch as its buttons do, also
    // a switch that installs no toolkit translator (English to a language
    // file of the user's own, whose empty map leaves the Korean texts).
    void bars_followEveryLanguageSwitch_data()
    {
        QTest::addColumn<QByteArray>("bar");
        QTest::addColumn<bool>("mine"); // unsaved changes of my own when the file changes
        QTest::newRow("reload notice") << QByteArray("reload_notice") << false;
        QTest::newRow("disk-change bar") << QByteArray("disk_change_bar") << true;
    }
    void bars_followEveryLanguageSwitch()
    {
        QFETCH(QByteArray, bar);
        QFETCH(bool, mine);
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR);
        i18n::LANG_MAPS.insert(QStringLiteral("custom"), i18n::LangMap());
        test::WindowFixture f;
        openFile(f, QStringLiteral("a b"));
        if (mine) {
            if (!f.ui.form()->isVisibleTo(&f.window))
                f.ui.trigger("act_toggle_form");
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("mine"));
            f.ui.click("bt_new");
        }
        otherWrites(m_path, QStringLiteral("a b theirs"));
        QWidget* shown = f.ui.widget<QWidget>(bar.constData());
        QTRY_VERIFY(!shown->isHidden());
        const QString korean = shown->accessibleName();
        QVERIFY2(korean.contains(QStringLiteral("doc.json")), qPrintable(korean));
        f.ui.trigger("lang_en");
        const QString english = shown->accessibleName();
        QVERIFY2(english != korean && english.contains(QStringLiteral("doc.json")), qPrintable(english));
        f.ui.trigger("lang_custom");
        QCOMPARE(shown->accessibleName(), korean);
        f.ui.trigger("lang_en");
        QCOMPARE(shown->accessibleName(), english);
    }
};

QTEST_MAIN(TestReloadNotice)
#include "tst_reload_notice.moc"
