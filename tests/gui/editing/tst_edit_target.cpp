// The issue loaded into the form and the table's current issue are issues,
// not places: another program that removes an older issue and changes or
// removes the one being edited moves them, and after the reload or the merge
// the form says what became of its issue, and 수정 asks before it writes,
// never over another issue.
#include "core/files/project_file.h"
#include "support/columns.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

// "X2:d2" is X2 described d2.
Document issues(std::initializer_list<const char*> specs)
{
    Document out;
    for (const char* spec : specs) {
        const QStringList parts = QString::fromLatin1(spec).split(QLatin1Char(':'));
        out.push_back(doc::makeIssue(parts[0], parts.value(1), {}));
    }
    return out;
}

const Document kOpened = issues({ "X0:d0", "X1:d1", "X2:d2", "X3:d3", "X4:d4" });
// X1 removed and X2 changed, or X1 and X2 removed.
const Document kX2Changed = issues({ "X0:d0", "X2:theirs", "X3:d3", "X4:d4" });
const Document kX2Removed = issues({ "X0:d0", "X3:d3", "X4:d4" });

// Another program's Save: a new file put in the old one's place.
void otherWrites(const QString& path, const Document& issues)
{
    QSaveFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(files::encodeProject(issues));
    QVERIFY(f.commit());
}

int currentPosition(test::WindowFixture& f)
{
    IssueTableView* t = f.ui.table();
    return t->currentRow() < 0 ? -1 : t->issueModel()->positionOfRow(t->currentRow());
}

} // namespace

Q_DECLARE_METATYPE(tolvane::Document)

class TestEditTarget : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    void openFile(test::WindowFixture& f)
    {
        QVERIFY(test::writeFile(m_path, files::encodeProject(kOpened)));
        f.prompter.fileAnswers.enqueue(m_path);
        f.ui.trigger("act_open");
        QCOMPARE(f.document().issues(), kOpened);
        f.prompter.clear();
    }

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("doc.json"));
        QFile::remove(m_path);
    }

    void editedIssueChangedOrRemoved_data()
    {
        QTest::addColumn<Document>("theirs");
        QTest::addColumn<int>("answer"); // the button of 수정's question
        QTest::addColumn<Document>("after");
        QTest::addColumn<bool>("stillEditing");
        const json::Value mine = doc::makeIssue(QStringLiteral("X2 mine"), QStringLiteral("d2"), {});
        Document written = kX2Changed;
        written[1] = mine;
        Document added = kX2Removed;
        added.push_back(mine);
        // A changed issue's question has Yes (0) and No (1); a removed one's 새 이슈로 추가 (0) and 취소 (1).
        QTest::newRow("changed, declined: nothing written") << kX2Changed << 1 << kX2Changed << true;
        QTest::newRow("changed, confirmed: written over its own issue, X3 kept") << kX2Changed << 0 << written << false;
        QTest::newRow("removed, added as a new issue") << kX2Removed << 0 << added << false;
        QTest::newRow("removed, cancelled: nothing written") << kX2Removed << 1 << kX2Removed << true;
    }
    // 선택 편집 in a clean window, another program removes an older issue and
    // changes or removes the one being edited, the window reloads by itself.
    void editedIssueChangedOrRemoved()
    {
        QFETCH(Document, theirs);
        QFETCH(int, answer);
        QFETCH(Document, after);
        QFETCH(bool, stillEditing);
        const bool removed = theirs == kX2Removed;
        test::WindowFixture f;
        openFile(f);
        f.ui.table()->setCurrentCell(test::rowOf(f.window, 2), test::col::Name);
        f.ui.click("bt_edit_selected");
        f.ui.lineEdit("name_edit")->setText(QStringLiteral("X2 mine"));
        QLabel* notice = f.ui.label("edit_target_notice");
        QVERIFY(notice->isHidden());

        otherWrites(m_path, theirs);
        QTRY_COMPARE(f.document().issues(), theirs);
        QVERIFY(!notice->isHidden());
        QVERIFY(notice->text().contains(removed ? QStringLiteral("지워졌습니다") : QStringLiteral("바뀌었습니다")));
        // A screen reader hears it as an alert, its text as its name.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(notice);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::AlertMessage);
        QCOMPARE(a->text(QAccessible::Name), notice->text());
        if (!removed)
            QCOMPARE(currentPosition(f), 1); // X2 still, not X3 at its old place
        QCOMPARE(f.ui.lineEdit("name_edit")->text(), QStringLiteral("X2 mine")); // the typing kept

        f.prompter.clear();
        if (removed)
            f.prompter.messageAnswers.enqueue(answer);
        else
            f.prompter.answerStandard(answer == 0 ? QMessageBox::Yes : QMessageBox::No);
        f.ui.click("bt_edit");
        QCOMPARE(f.prompter.messages.size(), 1);
        const test::RecordedMessage& asked = f.prompter.messages[0];
        // Both named: the form's issue, and what it would be written over or that it is gone.
        QVERIFY2(asked.spec.text.contains(QStringLiteral("X2")), qPrintable(asked.spec.text));
        if (removed) {
            QVERIFY(asked.spec.text.contains(QStringLiteral("지워졌습니다")));
            QCOMPARE(
                asked.buttonCaptions(), (QStringList { QStringLiteral("새 이슈로 추가"), QStringLiteral("취소") }));
        } else {
            QVERIFY2(asked.spec.text.contains(QStringLiteral("2. X2")), qPrintable(asked.spec.text));
        }
        QCOMPARE(test::withoutStamps(f.document().issues()), after);
        QCOMPARE(test::editingOf(f.window).isEditing(), stillEditing);
        if (stillEditing)
            QVERIFY(!notice->isHidden());
    }

    // Undoing the reload brings back the issue as it was loaded, as the
    // same issue: the form's notice goes, and X2 is current again.
    void reloadUndone_editedIssueBackUnchanged()
    {
        test::WindowFixture f;
        openFile(f);
        f.ui.table()->setCurrentCell(test::rowOf(f.window, 2), test::col::Name);
        f.ui.click("bt_edit_selected");
        otherWrites(m_path, kX2Changed);
        QTRY_COMPARE(f.document().issues(), kX2Changed);
        QLabel* notice = f.ui.label("edit_target_notice");
        QVERIFY(!notice->isHidden());
        f.ui.trigger("act_undo");
        QCOMPARE(f.document().issues(), kOpened);
        QVERIFY(notice->isHidden());
        QCOMPARE(currentPosition(f), 2);
        f.prompter.answerStandard(QMessageBox::Yes);
        f.ui.click("bt_edit");
        QCOMPARE(f.prompter.lastMessage().spec.text, QStringLiteral("선택한 이슈를 수정할까요?"));
    }

    void currentIssue_followsIt_data()
    {
        QTest::addColumn<QString>("how"); // the bar's button, or empty: the clean window reloads by itself
        QTest::newRow("automatic reload") << QString();
        QTest::newRow("reload from the bar") << QStringLiteral("bt_disk_reload");
        QTest::newRow("merge from the bar") << QStringLiteral("bt_disk_merge");
    }
    // X1 removed and X3 changed by another program: X3 stays current over
    // the reload or the merge, its undo and its redo.
    void currentIssue_followsIt()
    {
        QFETCH(QString, how);
        test::WindowFixture f;
        openFile(f);
        Document theirs = issues({ "X0:d0", "X2:d2", "X3:theirs", "X4:d4" });
        Document after = theirs;
        if (!how.isEmpty()) {
            f.ui.trigger("act_toggle_form");
            f.ui.lineEdit("name_edit")->setText(QStringLiteral("mine"));
            f.ui.click("bt_new");
            QVERIFY(f.document().isModified());
            QCOMPARE(test::withoutStamps(f.document().issues().back()),
                doc::makeIssue(QStringLiteral("mine"), QString(), {}));
            if (how == QLatin1String("bt_disk_merge"))
                after.push_back(f.document().issues().back());
        }
        f.ui.table()->setCurrentCell(test::rowOf(f.window, 3), test::col::Name);
        otherWrites(m_path, theirs);
        if (how.isEmpty()) {
            QTRY_COMPARE(f.document().issues(), theirs);
        } else {
            QTRY_VERIFY(!f.ui.widget<QWidget>("disk_change_bar")->isHidden());
            f.ui.click(how);
            QCOMPARE(f.document().issues(), after);
        }
        QCOMPARE(currentPosition(f), 2);
        f.ui.trigger("act_undo");
        QCOMPARE(currentPosition(f), 3);
        f.ui.trigger("act_redo");
        QCOMPARE(f.document().issues(), after);
        QCOMPARE(currentPosition(f), 2);
    }

    void currentIssueRemoved_nearestCurrent_data()
    {
        QTest::addColumn<Document>("theirs");
        QTest::addColumn<int>("current"); // after the reload
        // The list runs newest first: X2 stands between X3 above and X1 below.
        QTest::newRow("the one below it stays") << issues({ "X0:d0", "X1:d1", "X3:d3", "X4:d4" }) << 1;
        QTest::newRow("the one below it removed too: the next one down") << kX2Removed << 0;
        QTest::newRow("everything below it removed: the one above") << issues({ "X3:d3", "X4:d4" }) << 0; // X3
    }
    // The current issue removed by the other side: its nearest neighbour
    // that stayed is current, the next one down the list first, as after a delete.
    void currentIssueRemoved_nearestCurrent()
    {
        QFETCH(Document, theirs);
        QFETCH(int, current);
        test::WindowFixture f;
        openFile(f);
        f.ui.table()->setCurrentCell(test::rowOf(f.window, 2), test::col::Name);
        otherWrites(m_path, theirs);
        QTRY_COMPARE(f.document().issues(), theirs);
        QCOMPARE(currentPosition(f), current);
    }
};

QTEST_MAIN(TestEditTarget)
#include "tst_edit_target.moc"
