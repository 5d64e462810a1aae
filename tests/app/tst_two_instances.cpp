// Two real instances of the program on one file, and a sync tool replacing
// the file under them: whoever saves first and whatever the other holds,
// nothing is lost and the user is asked or told. Each instance is the test
// build of the program, worked through its standard input as a user works
// the window (selftest_hooks.cpp: stdin-driver).
#include "support/app_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

using tolvane::test::Instance;

namespace {

const QString kChangedTitle = QStringLiteral("파일이 바뀌었습니다");

QStringList namesIn(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return { QStringLiteral("<unreadable>") };
    QStringList names;
    const QJsonArray issues = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("issues")).toArray();
    for (const QJsonValue& v : issues)
        names << v.toObject().value(QStringLiteral("name")).toString();
    return names;
}

QByteArray documentOf(const QStringList& names)
{
    QJsonArray issues;
    for (const QString& n : names)
        issues.append(QJsonObject { { QStringLiteral("name"), n }, { QStringLiteral("desc"), QString() },
            { QStringLiteral("links"), QJsonArray() } });
    return QJsonDocument(QJsonObject { { QStringLiteral("issues"), issues } }).toJson();
}

// As Syncthing, Nextcloud or a cloud drive put a new version in place: a
// temporary file beside it, renamed over it.
void syncReplace(const QString& path, const QStringList& names)
{
    const QString temp = QFileInfo(path).dir().filePath(QStringLiteral(".syncthing.doc.json.tmp"));
    QFile f(temp);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(documentOf(names));
    f.close();
    QVERIFY(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0);
}

} // namespace

class TestTwoInstances : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;

    void open(std::unique_ptr<Instance>& instance, const QString& name)
    {
        instance = std::make_unique<Instance>(name, *m_dir, m_file);
        QVERIFY(!instance->stateUntil(QStringLiteral("doc.json")).isEmpty());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_file = m_dir->filePath(QStringLiteral("doc.json"));
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(documentOf({ QStringLiteral("base") }));
    }

    // A and B open the file; A saves. B, with unsaved changes, is told by the
    // bar and asked at its Save, merges, and the file holds both; B, without
    // unsaved changes, reloads and says so, and its next Save asks nothing.
    void otherSaves_nothingLost_data()
    {
        QTest::addColumn<bool>("secondHasUnsaved");
        QTest::newRow("A saves first, B holds unsaved changes") << true;
        QTest::newRow("A saves first, B holds none") << false;
    }
    void otherSaves_nothingLost()
    {
        QFETCH(bool, secondHasUnsaved);
        std::unique_ptr<Instance> a, b;
        open(a, QStringLiteral("A"));
        open(b, QStringLiteral("B"));

        QVERIFY(!a->send(QStringLiteral("add from A"), QStringLiteral("ok add")).isEmpty());
        if (secondHasUnsaved)
            QVERIFY(!b->send(QStringLiteral("add from B"), QStringLiteral("ok add")).isEmpty());
        QVERIFY(a->saveExpectingNoQuestion());
        QCOMPARE(namesIn(m_file), (QStringList { QStringLiteral("base"), QStringLiteral("from A") }));

        if (secondHasUnsaved) {
            // Never reloaded over unsaved work: the bar says so.
            QVERIFY(
                b->stateUntil(QStringLiteral("다른 프로그램에서 바뀌었습니다")).contains(QStringLiteral("doc.json")));
            b->post(QStringLiteral("save"));
            const QString question = b->boxTitled(kChangedTitle);
            QVERIFY2(question.contains(QStringLiteral("doc.json")), qPrintable(question));
            const QStringList buttons = question.section(QLatin1Char('|'), 2).split(QLatin1Char(','));
            QCOMPARE(QSet<QString>(buttons.begin(), buttons.end()),
                (QSet<QString> { QStringLiteral("병합"), QStringLiteral("덮어쓰기"),
                    QStringLiteral("다른 이름으로 저장"), QStringLiteral("취소") }));
            QVERIFY(!b->send(QStringLiteral("answer 병합"), QStringLiteral("ok answer")).isEmpty());
            QVERIFY(b->boxTitled(QStringLiteral("Save|")).startsWith(QStringLiteral("box Save|")));
            b->send(QStringLiteral("answer 확인"), QStringLiteral("ok answer"));
            QVERIFY(!b->waitFor(QStringLiteral("ok save")).isEmpty());
            QCOMPARE(namesIn(m_file),
                (QStringList { QStringLiteral("base"), QStringLiteral("from A"), QStringLiteral("from B") }));
            QCOMPARE(b->issuesUntil(QStringLiteral("base;from A;from B")), QStringLiteral("base;from A;from B"));
            // And A, which has nothing unsaved, follows B's save.
            QCOMPARE(a->issuesUntil(QStringLiteral("base;from A;from B")), QStringLiteral("base;from A;from B"));
        } else {
            QVERIFY(b->stateUntil(QStringLiteral("다시 불러왔습니다")).contains(QStringLiteral("doc.json")));
            QVERIFY(!b->send(QStringLiteral("add from B"), QStringLiteral("ok add")).isEmpty());
            QVERIFY(b->saveExpectingNoQuestion());
            QCOMPARE(namesIn(m_file),
                (QStringList { QStringLiteral("base"), QStringLiteral("from A"), QStringLiteral("from B") }));
            QVERIFY(a->stateUntil(QStringLiteral("다시 불러왔습니다")).contains(QStringLiteral("doc.json")));
        }
        // The first writer's next Save builds on what is on disk now.
        QVERIFY(!a->send(QStringLiteral("add A again"), QStringLiteral("ok add")).isEmpty());
        QVERIFY(a->saveExpectingNoQuestion());
        QCOMPARE(namesIn(m_file),
            (QStringList { QStringLiteral("base"), QStringLiteral("from A"), QStringLiteral("from B"),
                QStringLiteral("A again") }));
    }

    // A sync tool replaces the file: merged from the bar, or reloaded.
    void syncToolReplaces_mergedOrReloaded()
    {
        std::unique_ptr<Instance> a, b;
        open(a, QStringLiteral("A"));
        open(b, QStringLiteral("B"));
        QVERIFY(!a->send(QStringLiteral("add from A"), QStringLiteral("ok add")).isEmpty());
        syncReplace(m_file, { QStringLiteral("base"), QStringLiteral("from sync") });

        QVERIFY(b->stateUntil(QStringLiteral("다시 불러왔습니다")).contains(QStringLiteral("doc.json")));
        QVERIFY(a->stateUntil(QStringLiteral("다른 프로그램에서 바뀌었습니다")).contains(QStringLiteral("doc.json")));
        QCOMPARE(b->issuesUntil(QStringLiteral("base;from sync")), QStringLiteral("base;from sync"));
        QVERIFY(!a->send(QStringLiteral("press bt_disk_merge"), QStringLiteral("ok press")).isEmpty());
        QVERIFY(a->stateUntil(QStringLiteral("병합")).endsWith(QStringLiteral("|-"))); // the bar is gone
        // Merged in memory, unsaved; the file is not written before Save.
        QCOMPARE(a->issuesUntil(QStringLiteral("*base;from sync;from A")), QStringLiteral("*base;from sync;from A"));
        QCOMPARE(namesIn(m_file), (QStringList { QStringLiteral("base"), QStringLiteral("from sync") }));
        QVERIFY(a->saveExpectingNoQuestion());
        QCOMPARE(namesIn(m_file),
            (QStringList { QStringLiteral("base"), QStringLiteral("from sync"), QStringLiteral("from A") }));
    }

    // The file changes again while the question about the first change is
    // open: the merge takes the file as it is when the answer comes. And a
    // change while a box is open in a clean window reloads once it closes.
    void changeWhileABoxIsOpen_mergesTheLatest()
    {
        std::unique_ptr<Instance> a, b;
        open(a, QStringLiteral("A"));
        open(b, QStringLiteral("B"));
        QVERIFY(!a->send(QStringLiteral("add from A"), QStringLiteral("ok add")).isEmpty());
        syncReplace(m_file, { QStringLiteral("base"), QStringLiteral("sync 1") });
        QVERIFY(a->stateUntil(QStringLiteral("다른 프로그램에서 바뀌었습니다")).contains(QStringLiteral("doc.json")));
        QVERIFY(b->stateUntil(QStringLiteral("다시 불러왔습니다")).contains(QStringLiteral("doc.json")));
        a->post(QStringLiteral("save"));
        QVERIFY(a->boxTitled(kChangedTitle).startsWith(QStringLiteral("box ") + kChangedTitle));

        // B saves and sits in its "Saved" box; A's question stays open.
        QVERIFY(!b->send(QStringLiteral("add from B"), QStringLiteral("ok add")).isEmpty());
        b->post(QStringLiteral("save"));
        QVERIFY(b->boxTitled(QStringLiteral("Save|")).startsWith(QStringLiteral("box Save|")));
        QCOMPARE(namesIn(m_file),
            (QStringList { QStringLiteral("base"), QStringLiteral("sync 1"), QStringLiteral("from B") }));
        syncReplace(m_file,
            { QStringLiteral("base"), QStringLiteral("sync 1"), QStringLiteral("from B"), QStringLiteral("sync 2") });
        QTest::qWait(1000); // the watchers have seen it, behind the boxes
        QCOMPARE(namesIn(m_file).size(), 4); // nobody wrote meanwhile

        QVERIFY(!a->send(QStringLiteral("answer 병합"), QStringLiteral("ok answer")).isEmpty());
        QVERIFY(a->boxTitled(QStringLiteral("Save|")).startsWith(QStringLiteral("box Save|")));
        a->send(QStringLiteral("answer 확인"), QStringLiteral("ok answer"));
        QVERIFY(!a->waitFor(QStringLiteral("ok save")).isEmpty());
        QCOMPARE(namesIn(m_file),
            (QStringList { QStringLiteral("base"), QStringLiteral("sync 1"), QStringLiteral("from B"),
                QStringLiteral("sync 2"), QStringLiteral("from A") }));

        // B's box closes; B had nothing unsaved, so it follows the file now.
        b->send(QStringLiteral("answer 확인"), QStringLiteral("ok answer"));
        QVERIFY(!b->waitFor(QStringLiteral("ok save")).isEmpty());
        QCOMPARE(b->issuesUntil(QStringLiteral("base;sync 1;from B;sync 2;from A")),
            QStringLiteral("base;sync 1;from B;sync 2;from A"));
        QVERIFY(!b->send(QStringLiteral("add B again"), QStringLiteral("ok add")).isEmpty());
        QVERIFY(b->saveExpectingNoQuestion());
        QCOMPARE(namesIn(m_file).size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestTwoInstances)
#include "tst_two_instances.moc"
