// Language maps, the candidate folders and the text registry.
#include "gui/i18n/i18n.h"
#include "support/file_bytes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using namespace tolvane;
using namespace tolvane::i18n;

using tolvane::test::writeFile;

// Exercises map parsing, file lookup, caching and the text registry through the real i18n
// functions, with three temporary folders standing in for the app root, the bundle root and the
// working directory. The roots, current language, cached maps and registered texts are shared
// module state, so init and cleanup bracket every test function and every data row; without that,
// a map cached by one test would answer lookups in the next.
class TestI18n : public QObject {
    Q_OBJECT

    QTemporaryDir m_app, m_bundle, m_cwd;
    QString m_oldCwd;

private slots:
    // The three folders live as long as the test object, so each run gets its own fresh lang
    // folder inside them rather than new folders.
    void init()
    {
        resetState();
        APP_ROOT = m_app.path();
        BUNDLE_ROOT = m_bundle.path();
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
        for (QTemporaryDir* d : { &m_app, &m_bundle, &m_cwd })
            QVERIFY(QDir(d->path()).mkpath(QStringLiteral("lang")));
    }
    void cleanup()
    {
        // The working directory belongs to the whole process, so it is put back before the
        // temporary folders can go away.
        QDir::setCurrent(m_oldCwd);
        for (QTemporaryDir* d : { &m_app, &m_bundle, &m_cwd })
            QDir(d->filePath(QStringLiteral("lang"))).removeRecursively();
        resetState();
    }

    // A size of 0 stands both for input that is refused and for input that holds no string pairs;
    // the rows do not tell these apart.
    void parse_rules_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("value"); // of key "키"
        QTest::newRow("object") << QByteArray(R"({"키":"key","b":"x"})") << 2 << QStringLiteral("key");
        QTest::newRow("later key wins") << QByteArray(R"({"키":"first","키":"second"})") << 1
                                        << QStringLiteral("second");
        QTest::newRow("empty value kept") << QByteArray(R"({"키":""})") << 1 << QString();
        // A mark at the start of the file costs the whole map, while the next three rows show the
        // same character inside a string being kept as data.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"키\":\"x\"}") << 0 << QString();
        QTest::newRow("mark inside a value, escaped")
            << QByteArray(R"({"키":"\ufeffx"})") << 1 << QString(QChar(0xFEFF) + QStringLiteral("x"));
        QTest::newRow("mark inside a value, raw")
            << QByteArray("{\"키\":\"\xEF\xBB\xBF\"}") << 1 << QString(QChar(0xFEFF));
        // The second key starts with U+FEFF, so it is a different key: two entries, and plain 키
        // still gives "a".
        QTest::newRow("mark keeps a key apart")
            << QByteArray("{\"키\":\"a\",\"\xEF\xBB\xBF키\":\"b\"}") << 2 << QStringLiteral("a");
        QTest::newRow("invalid utf-8") << QByteArray("{\"\xC0\xAF\":\"x\"}") << 0 << QString();
        // These bytes would spell U+D800, half of a surrogate pair, which UTF-8 does not allow;
        // one bad value empties the whole map.
        QTest::newRow("encoded surrogate") << QByteArray("{\"a\":\"\xED\xA0\x80\"}") << 0 << QString();
        // The trailing comma voids the file, including the valid pair before it.
        QTest::newRow("invalid json") << QByteArray(R"({"키":"x",})") << 0 << QString();
        QTest::newRow("array") << QByteArray(R"(["키"])") << 0 << QString();
        QTest::newRow("string") << QByteArray(R"("키")") << 0 << QString();
        QTest::newRow("empty object") << QByteArray("{}") << 0 << QString();
        QTest::newRow("empty file") << QByteArray() << 0 << QString();
        // 100000 open brackets must come back as an empty map, not exhaust the stack.
        QTest::newRow("deep nesting") << (QByteArray("{\"a\":") + QByteArray(100000, '[')) << 0 << QString();
        // Only top-level strings count: n and o are dropped and the inner 키 does not replace "x",
        // which leaves one entry.
        QTest::newRow("non-string values skipped")
            << QByteArray(R"({"키":"x","n":1,"o":{"키":"inner"}})") << 1 << QStringLiteral("x");
    }
    void parse_rules()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, size);
        QFETCH(QString, value);
        const LangMap map = parseLangMap(bytes);
        // For the "empty value kept" row the size is the real check, since value() also gives an
        // empty string for a missing key.
        QCOMPARE(map.size(), size);
        if (size)
            QCOMPARE(map.value(QStringLiteral("키")), value);
    }

    // Files are added from the lowest priority to the highest (working directory, bundle, app), so
    // each new one must take over from the last. load_lang_map comes only at the end, because its
    // first result would be cached.
    void candidates_inOrder_folderDoesNotCount()
    {
        const QString name = QStringLiteral("en.json");
        QVERIFY(writeFile(m_cwd.filePath(QStringLiteral("lang/en.json")), R"({"a":"cwd"})"));
        QCOMPARE(_lang_file(QStringLiteral("en")), m_cwd.filePath(QStringLiteral("lang/en.json")));
        QVERIFY(writeFile(m_bundle.filePath(QStringLiteral("lang/en.json")), R"({"a":"bundle"})"));
        QCOMPARE(_lang_file(QStringLiteral("en")), m_bundle.filePath(QStringLiteral("lang/en.json")));
        // A folder named like the file is passed over.
        QDir().mkpath(m_app.filePath(QStringLiteral("lang/en.json")));
        QCOMPARE(_lang_file(QStringLiteral("en")), m_bundle.filePath(QStringLiteral("lang/en.json")));
        // The folder has to go before a file of the same name can be written in its place.
        QDir(m_app.filePath(QStringLiteral("lang/en.json"))).removeRecursively();
        QVERIFY(writeFile(m_app.filePath(QStringLiteral("lang/en.json")), R"({"a":"app"})"));
        QCOMPARE(load_lang_map(QStringLiteral("en")).value(QStringLiteral("a")), QStringLiteral("app"));
        QVERIFY(_lang_file(QStringLiteral("de")).isEmpty());
        Q_UNUSED(name);
    }

    void maps_cachedOncePerRun_alsoWhenEmpty()
    {
        QVERIFY(load_lang_map(QStringLiteral("jp")).isEmpty()); // no file yet
        QVERIFY(writeFile(m_app.filePath(QStringLiteral("lang/jp.json")), R"({"a":"b"})"));
        QVERIFY(load_lang_map(QStringLiteral("jp")).isEmpty()); // still the cached empty map
        QVERIFY(writeFile(m_app.filePath(QStringLiteral("lang/en.json")), R"({"a":"b"})"));
        QCOMPARE(load_lang_map(QStringLiteral("en")).size(), 1);
        // The entry now has to come from memory, as its file is gone.
        QFile::remove(m_app.filePath(QStringLiteral("lang/en.json")));
        QCOMPARE(load_lang_map(QStringLiteral("en")).size(), 1);
        // Korean texts are themselves the keys, so ko needs no map, and asking for one must not
        // add an entry.
        QVERIFY(!LANG_MAPS.contains(QStringLiteral("ko")));
        load_lang_map(QStringLiteral("ko"));
        QVERIFY(!LANG_MAPS.contains(QStringLiteral("ko")));
    }

    void translate_keyOrItself()
    {
        QVERIFY(writeFile(m_app.filePath(QStringLiteral("lang/en.json")), R"({"저장":"Save","빈":""})"));
        QCOMPARE(i18n_t(QStringLiteral("저장")), QStringLiteral("저장")); // Korean: the text itself
        CURRENT_LANG = QStringLiteral("en");
        QCOMPARE(i18n_t(QStringLiteral("저장")), QStringLiteral("Save"));
        // An empty translation is a translation and is shown empty; only a missing key falls back
        // to itself.
        QCOMPARE(i18n_t(QStringLiteral("빈")), QString());
        QCOMPARE(i18n_t(QStringLiteral("없음")), QStringLiteral("없음"));
        // With no file for this language its map is empty, so the key comes back.
        CURRENT_LANG = QStringLiteral("klingon");
        QCOMPARE(i18n_t(QStringLiteral("저장")), QStringLiteral("저장"));
    }

    void register_thenSwitch_relabelsKinds()
    {
        QVERIFY(writeFile(m_app.filePath(QStringLiteral("lang/en.json")),
            R"({"저장":"Save","파일":"File","이슈 설명":"Description","열기":"Open"})"));
        QAction action;
        i18n_register(&action, QStringLiteral("저장"));
        QMenu menu;
        i18n_register(&menu, QStringLiteral("파일"));
        QTextEdit edit;
        edit.setPlaceholderText(QStringLiteral("이슈 설명"));
        edit.setPlainText(QStringLiteral("user text"));
        i18n_register(&edit, QStringLiteral("이슈 설명"));
        QWidget plain; // no text handler: nothing recorded
        i18n_register(&plain, QStringLiteral("저장"));
        // Three entries for four calls: the plain QWidget adds none.
        QCOMPARE(ORIGINAL_TEXTS.size(), 3);
        QCOMPARE(ORIGINAL_TEXTS.find(&edit, TextKind::Placeholder)->korean, QStringLiteral("<PH>이슈 설명"));

        _apply_language_to_ui(QStringLiteral("en"));
        QCOMPARE(action.text(), QStringLiteral("Save"));
        QCOMPARE(menu.title(), QStringLiteral("File"));
        QCOMPARE(edit.placeholderText(), QStringLiteral("Description"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("user text"));

        // A widget made while English is current shows English at once.
        CURRENT_LANG = QStringLiteral("en");
        QPushButton open;
        i18n_register(&open, QStringLiteral("열기"));
        QCOMPARE(open.text(), QStringLiteral("Open"));

        // open was registered while English was current, yet it returns to Korean because the
        // registry keeps the source text, not the text shown.
        _apply_language_to_ui(QStringLiteral("ko"));
        QCOMPARE(action.text(), QStringLiteral("저장"));
        QCOMPARE(open.text(), QStringLiteral("열기"));
        QCOMPARE(edit.placeholderText(), QStringLiteral("이슈 설명"));
        // An override cursor left behind by a switch would stay over the whole application.
        QVERIFY(!QApplication::overrideCursor());
    }

    // A language file's text is shown as text: as markup a label would load
    // the image it names, from any local path.
    void registeredLabel_showsTranslationAsText()
    {
        const QString markup = QStringLiteral("<img src=\"/dev/zero\"><b>Name</b>");
        QVERIFY(writeFile(m_app.filePath(QStringLiteral("lang/en.json")),
            QByteArray("{\"") + QStringLiteral("이슈명").toUtf8() + "\":\"<img src=\\\"/dev/zero\\\"><b>Name</b>\"}"));
        QLabel label;
        i18n_register(&label, QStringLiteral("이슈명"));
        _apply_language_to_ui(QStringLiteral("en"));
        QCOMPARE(label.text(), markup);
        // text() returns the same string whatever the format, so this check is the one that proves
        // the markup is not rendered.
        QCOMPARE(label.textFormat(), Qt::PlainText);
    }

    // Entries are keyed by widget and text kind, so registering the same button again replaces its
    // text instead of adding a second entry.
    void secondRegistration_wins()
    {
        QPushButton b;
        i18n_register(&b, QStringLiteral("파일/폴더 선택"));
        i18n_register(&b, QStringLiteral("PC/링크"));
        QCOMPARE(ORIGINAL_TEXTS.size(), 1);
        QCOMPARE(ORIGINAL_TEXTS.find(&b, TextKind::Text)->korean, QStringLiteral("PC/링크"));
    }

    void destroyedWidgets_leaveRegistry()
    {
        // Made on the heap so that it can be destroyed while the registry still lists it.
        auto* label = new QLabel;
        i18n_register(label, QStringLiteral("열기"));
        QPushButton stays;
        i18n_register(&stays, QStringLiteral("저장"));
        QCOMPARE(ORIGINAL_TEXTS.size(), 2);
        delete label;
        QCOMPARE(ORIGINAL_TEXTS.size(), 1);
        _apply_language_to_ui(QStringLiteral("en")); // must not touch the deleted label
        QCOMPARE(ORIGINAL_TEXTS.entries().size(), 1);
    }
};

// The widgets above need the QApplication that this main creates.
QTEST_MAIN(TestI18n)
#include "tst_i18n.moc"
