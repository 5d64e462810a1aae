// The real program as a screen reader meets it: a private session bus, the
// AT-SPI bus and registry, the program on its own X server, and a client
// (tests/app/atspi/screen_reader.py, through pyatspi as Orca uses it) that
// walks its tree, moves through three issues with the keyboard (xdotool),
// types a password, and watches the bar come when another program writes the
// file. The checks below read what that client saw.
//
// The program starts before the accessibility bus: Qt 5.15's bridge, started
// while the bus and a screen reader are already there, asks for the bus's
// address and registers with the registry before its connection to that bus
// is made, and never tries again; it registers when the bus appears after it.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Appended to the failure messages in initTestCase, so whoever runs the test on a machine without
// one of the tools gets the command that installs them.
const QString kSetup = QStringLiteral("apt-get install -y dbus at-spi2-core python3-pyatspi xvfb xdotool");
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
// password_noCharacterInAnyEvent looks for these characters one at a time, with case, in the
// names, parents and data of the recorded events. A replacement has to avoid characters that occur
// in the labels of the password step, or an ordinary label would count as a leak. Its length also
// sets how many insert events that test expects.
const QString kPassword = QStringLiteral("Qz7Xq");

QJsonObject link(const QString& url, const QString& note, bool active)
{
    return { { QStringLiteral("link"), url }, { QStringLiteral("note"), note }, { QStringLiteral("active"), active } };
}

QJsonObject issue(const QString& name, const QString& desc, const QJsonArray& links)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("desc"), desc }, { QStringLiteral("links"), links } };
}

// The fixture behind the table tests. It has 3 + 2 + 1 = 6 links, hence six table rows, and the
// table lists the issues in reverse: row 0 is the third issue, rows 1 and 2 the second, rows 3 to
// 5 the first. Link 2 of the first issue is inactive and its link 3 has no note; both cases are
// expected by name further down. Changing a link here shifts the row numbers in
// table_cellsAndSpans_data and keyboard_readsCellByCell.
QJsonArray threeIssues()
{
    return {
        issue(QStringLiteral("첫째 이슈"), QStringLiteral("설명 하나"),
            { link(QStringLiteral("https://a.example/1"), QStringLiteral("노트 A1"), true),
                link(QStringLiteral("https://a.example/2"), QStringLiteral("노트 A2"), false),
                link(QStringLiteral("https://a.example/3"), QString(), true) }),
        issue(QStringLiteral("둘째 이슈"), QStringLiteral("설명 둘"),
            { link(QStringLiteral("https://b.example/1"), QStringLiteral("노트 B1"), true),
                link(QStringLiteral("https://b.example/2"), QStringLiteral("노트 B2"), true) }),
        issue(QStringLiteral("셋째 이슈"), QStringLiteral("설명 셋"),
            { link(QStringLiteral("https://c.example/1"), QString(), true) }),
    };
}

// Wraps the issues in a root object under "issues". The file is closed when f goes out of scope,
// so the content is on disk before the caller starts the program that reads it.
bool writeJson(const QString& path, const QJsonArray& issues)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(QJsonObject { { QStringLiteral("issues"), issues } }).toJson());
    return true;
}

// A missing key or a value that is not a string gives an empty string, so the comparisons below
// simply do not match on events that lack the field.
QString str(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// "table cell '설명 셋' [0, 1, 1, 1]": what a screen reader is told of a focus.
QString spoken(const QJsonObject& e)
{
    // Both values go into one arg() call, which substitutes them in a single pass; a name that
    // itself contained "%1" would stay as it is.
    QString s = QStringLiteral("%1 '%2'").arg(str(e, "role"), str(e, "name"));
    const QJsonArray cell = e.value(QLatin1String("cell")).toArray();
    // Objects without a table position have no "cell" array of four and keep the short form. With
    // [0, 1, 1, 1] the text gains " row 0 column 1, 1 row(s) high"; the fourth entry is not
    // spoken.
    if (cell.size() == 4)
        s += QStringLiteral(" row %1 column %2, %3 row(s) high")
                 .arg(cell.at(0).toInt())
                 .arg(cell.at(1).toInt())
                 .arg(cell.at(2).toInt());
    return s;
}

} // namespace

// One recorded session, examined by many tests. initTestCase prepares the X server, the documents
// and a clean environment, runs the whole session to its end and parses the client's JSON into
// m_seen. The test functions after it start nothing themselves: they look up trees, steps and
// events in m_seen through the helpers below, so they do not depend on each other. Steps are found
// by their label, and these labels have to match the ones the Python client writes.
class TestAtSpi : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // A member, not a local of initTestCase, because the server is stopped in cleanupTestCase.
    QProcess m_xvfb;
    // Filled once at the end of the session and read from then on. A key that is absent reads as
    // an empty array or object.
    QJsonObject m_seen;

    QJsonArray steps() const { return m_seen.value(QLatin1String("steps")).toArray(); }
    // Joins the events of all steps that share the label into one list, in order. Where it matters
    // which key press an event belongs to, use focusesOf or walk steps() instead.
    QJsonArray eventsOf(const QString& label) const
    {
        QJsonArray all;
        for (const auto& s : steps())
            if (str(s.toObject(), "label") == label)
                for (const auto& e : s.toObject().value(QLatin1String("events")).toArray())
                    all.append(e);
        return all;
    }
    // The last focus event of each step of that label, in order.
    QList<QJsonObject> focusesOf(const QString& label) const
    {
        QList<QJsonObject> out;
        for (const auto& s : steps()) {
            if (str(s.toObject(), "label") != label)
                continue;
            // Stays an empty object when the step had no focus event, and is appended all the
            // same. That keeps entry i the answer to the i-th press with this label; an empty list
            // therefore means that no such step was recorded, not that no focus was seen.
            QJsonObject last;
            for (const auto& e : s.toObject().value(QLatin1String("events")).toArray())
                if (str(e.toObject(), "type").startsWith(QLatin1String("focus")))
                    last = e.toObject();
            out << last;
        }
        return out;
    }
    // Finds the first node with this role and name. The match is copied into the caller's object
    // because the array element is a temporary; the returned pointer is the address of that object
    // and lives as long as it does. Without a match the result is null and the object is left
    // alone.
    const QJsonObject* node(const char* tree, const QString& role, const QString& name, QJsonObject& into) const
    {
        for (const auto& n : m_seen.value(QLatin1String(tree)).toArray())
            if (str(n.toObject(), "role") == role && str(n.toObject(), "name") == name) {
                into = n.toObject();
                return &into;
            }
        return nullptr;
    }

private slots:
    // Qt Test runs this once before the other functions and skips them if it fails, so a missing
    // tool gives one message with its remedy instead of a row of failures about absent data.
    void initTestCase()
    {
        for (const QString& tool :
            { QStringLiteral("Xvfb"), QStringLiteral("dbus-run-session"), QStringLiteral("xdotool") })
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QFAIL(qPrintable(tool + QStringLiteral(" is not installed; run: ") + kSetup));
        // The launcher sits in a libexec directory, outside the usual PATH, so it is checked by
        // its full path and not with findExecutable.
        if (!QFileInfo(kLauncher).isExecutable())
            QFAIL(qPrintable(kLauncher + QStringLiteral(" is missing; run: ") + kSetup));
        // execute() returns a negative number when the interpreter cannot be started and Python's
        // own exit code when the import fails, so comparing with 0 covers both cases.
        if (QProcess::execute(kPython, { QStringLiteral("-c"), QStringLiteral("import pyatspi") }) != 0)
            QFAIL(qPrintable(QStringLiteral("pyatspi is missing; run: ") + kSetup));
        QVERIFY(m_dir.isValid());

        // An X server of the test's own, on a display number it picks.
        m_xvfb.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        QVERIFY(m_xvfb.waitForStarted());
        QString display;
        // With -displayfd 1 the server writes its display number and a newline to standard output
        // once it is ready. The number may come in pieces, so each poll appends what has arrived
        // and the newline marks the end: "9", then "9\n", gives "99\n". The macro may evaluate the
        // expression again after it has succeeded; that read appends nothing and the result still
        // holds.
        QTRY_VERIFY_WITH_TIMEOUT(
            (display += QString::fromLatin1(m_xvfb.readAllStandardOutput()), display.endsWith(QLatin1Char('\n'))),
            30000);
        display = QStringLiteral(":") + display.trimmed();

        // The file name is part of the message that diskChangeBar_announcedAsAlert expects, so the
        // two have to change together.
        const QString doc = m_dir.filePath(QStringLiteral("plan.json"));
        const QString changed = m_dir.filePath(QStringLiteral("changed.json"));
        // The same three issues plus a fourth without links, so that the second document really
        // differs from the one the program has loaded.
        QJsonArray more = threeIssues();
        more.append(issue(QStringLiteral("다른 프로그램의 이슈"), QString(), {}));
        QVERIFY(writeJson(doc, threeIssues()));
        QVERIFY(writeJson(changed, more));
        const QString out = m_dir.filePath(QStringLiteral("seen.json"));

        QProcess reader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        // A home of this run's own: no recovery copy or window state of an
        // earlier run asks or differs at start.
        for (const char* var : { "HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const QString dir = m_dir.filePath(QString::fromLatin1(var).toLower());
            QVERIFY(QDir().mkpath(dir));
            // The XDG rules require the runtime directory to be accessible to its owner alone; the
            // same mode is used for the other directories.
            QVERIFY(
                QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            env.insert(QString::fromLatin1(var), dir);
        }
        env.remove(QStringLiteral("TOLVANE_LOG_PATH"));
        // Addresses inherited from the desktop session would lead the program or the client to the
        // developer's own buses. dbus-run-session sets a fresh session address for its child, and
        // the accessibility bus is then found from there.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        reader.setProcessEnvironment(env);
        // The client's error output goes straight to the test's own, where a Python traceback can
        // be read even if no result file is written.
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The private bus lives as long as the command after "--", so the client is that command
        // and everything else in the session runs beneath it. The script path is joined from
        // TOLVANE_SOURCE_DIR and a literal, so the build has to define that macro as a quoted
        // string.
        reader.start(QStringLiteral("dbus-run-session"),
            { QStringLiteral("--"), kPython, QStringLiteral(TOLVANE_SOURCE_DIR "/tests/app/atspi/screen_reader.py"),
                QStringLiteral("--binary"), QStringLiteral(TOLVANE_BINARY), QStringLiteral("--document"), doc,
                QStringLiteral("--changed-document"), changed, QStringLiteral("--password"), kPassword,
                QStringLiteral("--out"), out, QStringLiteral("--launcher"), kLauncher });
        QVERIFY(reader.waitForStarted());
        // Four minutes for the complete session. After kill() the second wait collects the
        // process, so that QProcess is not destroyed while it is still running.
        if (!reader.waitForFinished(240000)) {
            reader.kill();
            reader.waitForFinished();
            QFAIL("the screen reader's session did not end");
        }
        QFile f(out);
        QVERIFY2(f.open(QIODevice::ReadOnly), "the screen reader wrote nothing");
        m_seen = QJsonDocument::fromJson(f.readAll()).object();
        // The log lies beside the result, as seen.json.program.log, and is only an aid: a missing
        // or empty one is no failure. The cut to 4000 counts characters after decoding, so it
        // cannot split a UTF-8 sequence.
        QFile log(out + QStringLiteral(".program.log"));
        if (log.open(QIODevice::ReadOnly) && log.size() > 0)
            qInfo().noquote() << "program's stderr:" << QString::fromUtf8(log.readAll()).left(4000);

        // What was read, step by step.
        for (const auto& s : steps()) {
            const QJsonObject step = s.toObject();
            QStringList said;
            // Only prints a transcript for someone reading the test log; nothing is checked here.
            // Focus, check, alert, selection and password events are put into words, and other
            // types are left out, so a step with an empty right side may still have events in
            // m_seen.
            for (const auto& e : step.value(QLatin1String("events")).toArray()) {
                const QJsonObject ev = e.toObject();
                const QString type = str(ev, "type");
                if (type.startsWith(QLatin1String("focus")))
                    said << spoken(ev);
                else if (type == QLatin1String("object:state-changed:checked"))
                    said << QStringLiteral("%1 %2").arg(spoken(ev),
                        ev.value(QLatin1String("detail1")).toInt() ? QStringLiteral("checked")
                                                                   : QStringLiteral("not checked"));
                else if (type == QLatin1String("object:state-changed:showing")
                    && str(ev, "role") == QLatin1String("alert") && ev.value(QLatin1String("detail1")).toInt())
                    said << QStringLiteral("alert: ") + str(ev, "name");
                else if (type == QLatin1String("object:selection-changed"))
                    said << QStringLiteral("(%1: selection changed)").arg(str(ev, "name"));
                else if (type == QLatin1String("object:text-changed:insert")
                    && str(ev, "role") == QLatin1String("password text"))
                    said << QStringLiteral("password text typed: ") + ev.value(QLatin1String("data")).toString();
            }
            qInfo().noquote() << QStringLiteral("[%1] %2 → %3")
                                     .arg(str(step, "label"), str(step, "keys"), said.join(QStringLiteral("; ")));
        }
    }

    void cleanupTestCase()
    {
        // Asks the server to end and gives it five seconds. If it is still running then, QProcess
        // kills it when the member is destroyed.
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    // Declared first among the tests, so Qt Test runs it first and problems the client noted
    // itself appear above the failures they lead to.
    void session_ranThrough()
    {
        const QJsonArray errors = m_seen.value(QLatin1String("errors")).toArray();
        QStringList text;
        for (const auto& e : errors)
            text << e.toString();
        QVERIFY2(errors.isEmpty(), qPrintable(text.join(QLatin1Char('\n'))));
    }

    void controls_namedWithTheirRoles_data()
    {
        // Names which recorded tree the control is looked up in: "tree" or "form_tree", both keys
        // of m_seen.
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        const struct {
            const char* tree;
            const char* role;
            const char* name;
        } rows[] = {
            { "tree", "menu item", "파일(F)" },
            { "tree", "menu item", "편집(E)" },
            { "tree", "menu item", "보기(V)" },
            { "tree", "menu item", "언어(L)" },
            { "tree", "menu item", "정보(A)" },
            { "tree", "push button", "등록" },
            { "tree", "push button", "전체보기" },
            { "tree", "push button", "간략히보기" },
            { "tree", "text", "검색어" },
            { "tree", "push button", "검색" },
            { "tree", "check box", "링크·주석 포함" },
            { "tree", "check box", "문서 암호 설정" },
            { "tree", "table", "이슈 목록" },
            { "tree", "push button", "글자 크게" },
            { "tree", "push button", "글자 작게" },
            { "form_tree", "text", "이슈명" },
            { "form_tree", "text", "이슈 설명" },
            { "form_tree", "text", "링크" },
            { "form_tree", "text", "주석" },
            { "form_tree", "push button", "추가" },
            { "form_tree", "push button", "링크 삭제" },
            { "form_tree", "push button", "이슈 삭제" },
            { "form_tree", "push button", "수정" },
            { "form_tree", "table", "링크 및 주석" },
        };
        // The names hold Hangul and have to be decoded as UTF-8; Latin-1 would turn them into
        // other characters and no node would match. The name also serves as the row's tag in the
        // test output.
        for (const auto& r : rows)
            QTest::newRow(r.name) << QString::fromLatin1(r.tree) << QString::fromUtf8(r.role)
                                  << QString::fromUtf8(r.name);
    }
    void controls_namedWithTheirRoles()
    {
        QFETCH(QString, tree);
        QFETCH(QString, role);
        QFETCH(QString, name);
        QJsonObject n;
        QVERIFY2(node(tree.toLatin1().constData(), role, name, n), qPrintable(role + QStringLiteral(" ") + name));
        // Being in the tree is not enough, since a hidden widget can be listed there too; the
        // control must also report that it is showing.
        QVERIFY(n.value(QLatin1String("states")).toArray().contains(QStringLiteral("showing")));
    }

    // No control a user acts on is read without its name.
    void controls_noneUnnamed()
    {
        // The table above proves that known controls have the right names; this catches a control
        // that is not listed there. Table cells are left out of the roles on purpose of the data:
        // the note of the first issue's third link is empty, and so is its cell's name.
        const QStringList roles = { QStringLiteral("push button"), QStringLiteral("check box"), QStringLiteral("text"),
            QStringLiteral("password text"), QStringLiteral("table"), QStringLiteral("menu item"),
            QStringLiteral("toggle button"), QStringLiteral("alert") };
        QStringList unnamed;
        for (const char* tree : { "tree", "form_tree" })
            for (const auto& v : m_seen.value(QLatin1String(tree)).toArray()) {
                const QJsonObject n = v.toObject();
                // A name of blanks alone counts as no name. The depth is reported because an
                // unnamed node has little else to find it by.
                if (roles.contains(str(n, "role")) && str(n, "name").trimmed().isEmpty())
                    unnamed << QStringLiteral("%1 at depth %2")
                                   .arg(str(n, "role"))
                                   .arg(n.value(QLatin1String("depth")).toInt());
            }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    // One cell per link row; an issue's name and description span its rows.
    void table_cellsAndSpans_data()
    {
        // The row and column asked for, then the expected name and height in rows. The number
        // before an issue's name is its place in the document, counted from 1, so it falls while
        // the table row rises: row 0 shows "3." and row 3 shows "1.".
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        // The newest issue is listed first.
        QTest::newRow("third's name") << 0 << 0 << QStringLiteral("3. 셋째 이슈") << 1;
        QTest::newRow("second's name") << 1 << 0 << QStringLiteral("2. 둘째 이슈") << 2;
        // Row 2 is the second link of an issue that starts at row 1. Asked for there, column 0 has
        // to answer with the same name and the same height of 2, not with an empty cell.
        QTest::newRow("second's name, its second row") << 2 << 0 << QStringLiteral("2. 둘째 이슈") << 2;
        QTest::newRow("second's description") << 1 << 1 << QStringLiteral("설명 둘") << 2;
        QTest::newRow("first's name") << 3 << 0 << QStringLiteral("1. 첫째 이슈") << 3;
        QTest::newRow("first's first link") << 3 << 2 << QStringLiteral("https://a.example/1") << 1;
        QTest::newRow("an inactive link says so") << 4 << 2 << QStringLiteral("https://a.example/2 (비활성 링크)") << 1;
        QTest::newRow("its note") << 4 << 3 << QStringLiteral("노트 A2") << 1;
        QTest::newRow("second's second link") << 2 << 2 << QStringLiteral("https://b.example/2") << 1;
    }
    void table_cellsAndSpans()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, name);
        QFETCH(int, rows);
        QJsonObject table;
        QVERIFY(node("tree", QStringLiteral("table"), QStringLiteral("이슈 목록"), table));
        // One row per link, 3 + 2 + 1, and four columns: name, description, link, note.
        QCOMPARE(table.value(QLatin1String("rows")).toInt(), 6);
        QCOMPARE(table.value(QLatin1String("columns")).toInt(), 4);
        for (const auto& v : table.value(QLatin1String("cells")).toArray()) {
            const QJsonObject c = v.toObject();
            const QJsonArray at = c.value(QLatin1String("at")).toArray();
            // "at" is the position the client asked for, while "cell" further down is what the
            // cell reports about itself. For a spanning cell the two rows can differ.
            if (at.at(0).toInt() != row || at.at(1).toInt() != column)
                continue;
            QCOMPARE(str(c, "role"), QStringLiteral("table cell"));
            QCOMPARE(str(c, "name"), name);
            QCOMPARE(c.value(QLatin1String("extent")).toArray().at(0).toInt(), rows);
            QCOMPARE(c.value(QLatin1String("extent")).toArray().at(1).toInt(), 1);
            // The cell says where it stands: the first row of its span.
            const QJsonArray cell = c.value(QLatin1String("cell")).toArray();
            // Column and height are compared but not the row: the cell asked for at row 2, column
            // 0 belongs to a span that begins at row 1.
            QCOMPARE(cell.size(), 4);
            QCOMPARE(cell.at(1).toInt(), column);
            QCOMPARE(cell.at(2).toInt(), rows);
            // Leaving at the first match is what makes reaching the end of the loop mean that the
            // position was never recorded.
            return;
        }
        QFAIL("no such cell");
    }

    // The keyboard's cell is read as it moves: Tab into the table reads the
    // current issue's name, not the table; the arrows go link by link.
    void keyboard_readsCellByCell()
    {
        const QList<QJsonObject> in = focusesOf(QStringLiteral("Tab into the table"));
        QVERIFY(!in.isEmpty());
        QCOMPARE(spoken(in.last()), QStringLiteral("table cell '3. 셋째 이슈' row 0 column 0, 1 row(s) high"));
        // Key, name, row and column of each press in order. Starting from row 0, column 0, two
        // Rights lead to column 2, five Downs to row 5, a Right to column 3 and an Up to row 4.
        // The note at row 5 is empty; split() keeps empty parts, so the row and column stay at
        // indexes 2 and 3.
        const QStringList expected = {
            QStringLiteral("Right|설명 셋|0|1"),
            QStringLiteral("Right|https://c.example/1|0|2"),
            QStringLiteral("Down|https://b.example/1|1|2"),
            QStringLiteral("Down|https://b.example/2|2|2"),
            QStringLiteral("Down|https://a.example/1|3|2"),
            QStringLiteral("Down|https://a.example/2 (비활성 링크)|4|2"),
            QStringLiteral("Down|https://a.example/3|5|2"),
            QStringLiteral("Right||5|3"),
            QStringLiteral("Up|노트 A2|4|3"),
        };
        QHash<QString, int> seen;
        for (const QString& line : expected) {
            const QStringList p = line.split(QLatin1Char('|'));
            const QList<QJsonObject> f = focusesOf(QStringLiteral("table ") + p[0]);
            // Counts the presses of each key separately, because focusesOf collects by label. The
            // third "Right" line comes after five Downs, yet it is entry 2 of the "table Right"
            // steps.
            const int i = seen[p[0]]++;
            QVERIFY2(i < f.size(), qPrintable(line));
            QCOMPARE(str(f[i], "role"), QStringLiteral("table cell"));
            QCOMPARE(str(f[i], "name"), p[1]);
            const QJsonArray cell = f[i].value(QLatin1String("cell")).toArray();
            QCOMPARE(cell.size(), 4);
            QCOMPARE(cell.at(0).toInt(), p[2].toInt());
            QCOMPARE(cell.at(1).toInt(), p[3].toInt());
            // Focus alone is not enough: the cell must also carry the selected state.
            QVERIFY(f[i].value(QLatin1String("states")).toArray().contains(QStringLiteral("selected")));
        }
        // The table says which of its cells is active, and that its selection
        // moved when the keyboard crossed into another issue.
        for (const char* key : { "Right", "Down", "Up" }) {
            const QString label = QStringLiteral("table ") + QString::fromLatin1(key);
            for (const auto& s : steps()) {
                if (str(s.toObject(), "label") != label)
                    continue;
                const QJsonArray events = s.toObject().value(QLatin1String("events")).toArray();
                QJsonObject focus;
                bool active = false;
                for (const auto& e : events)
                    if (str(e.toObject(), "type").startsWith(QLatin1String("focus")))
                        focus = e.toObject();
                // A second pass over the same events, because the table's notice may come before
                // the cell's focus event; the focused name has to be known before the two can be
                // compared.
                for (const auto& e : events) {
                    const QJsonObject ev = e.toObject();
                    if (str(ev, "type") == QLatin1String("object:active-descendant-changed")
                        && str(ev, "name") == QStringLiteral("이슈 목록")
                        && str(ev.value(QLatin1String("data")).toObject(), "name") == str(focus, "name"))
                        active = true;
                }
                QVERIFY2(active, qPrintable(label + QStringLiteral(": ") + str(focus, "name")));
            }
        }
        // Takes the number of the Down press, from 0. The label is tested first, so the counter
        // advances on Down steps alone. Press 0 goes from row 0 to 1, press 1 from row 1 to 2
        // within the second issue, press 2 from row 2 to 3. A press that was not recorded would
        // also give false, but the loop over the expected lines has already required all five.
        const auto selectionMoved = [this](int down) {
            int seen = 0;
            for (const auto& s : steps())
                if (str(s.toObject(), "label") == QLatin1String("table Down") && seen++ == down)
                    for (const auto& e : s.toObject().value(QLatin1String("events")).toArray())
                        if (str(e.toObject(), "type") == QLatin1String("object:selection-changed")
                            && str(e.toObject(), "name") == QStringLiteral("이슈 목록"))
                            return true;
            return false;
        };
        QVERIFY(selectionMoved(0)); // into the second issue
        QVERIFY(!selectionMoved(1)); // its next link
        QVERIFY(selectionMoved(2)); // into the first issue
    }

    // Tab into the link editor reads its current cell, and Space on the
    // active box says that it changed.
    void linkEditor_activeBoxReportsItsState()
    {
        const QList<QJsonObject> in = focusesOf(QStringLiteral("Tab to the link editor"));
        QVERIFY(!in.isEmpty());
        QCOMPARE(str(in.last(), "role"), QStringLiteral("table cell"));
        QCOMPARE(str(in.last(), "name"), QStringLiteral("활성 링크"));
        bool changed = false;
        // Either direction counts as a change, since detail1 is not compared. The name has to
        // match so that another check box does not satisfy the test.
        for (const auto& e : eventsOf(QStringLiteral("tick the active box")))
            if (str(e.toObject(), "type") == QLatin1String("object:state-changed:checked")
                && str(e.toObject(), "name") == QStringLiteral("활성 링크"))
                changed = true;
        QVERIFY(changed);
    }

    // The bar that another writer brings is an alert, announced as it shows,
    // its message its name.
    void diskChangeBar_announcedAsAlert()
    {
        // Compared in full, so the program's wording, the document's file name and the sentence
        // about unsaved changes all have to agree. That last sentence means the window must have
        // unsaved edits when the file is written.
        const QString message = QStringLiteral(
            "plan.json 파일이 다른 프로그램에서 바뀌었습니다. 이 창에는 저장하지 않은 변경 내용이 있습니다.");
        bool announced = false;
        for (const auto& e : eventsOf(QStringLiteral("another program writes the file"))) {
            const QJsonObject ev = e.toObject();
            // detail1 is 1 when the state is gained and 0 when it is lost, so a bar that is being
            // hidden is not taken for an announcement.
            if (str(ev, "type") == QLatin1String("object:state-changed:showing")
                && str(ev, "role") == QLatin1String("alert") && ev.value(QLatin1String("detail1")).toInt() == 1) {
                QCOMPARE(str(ev, "name"), message);
                announced = true;
            }
        }
        QVERIFY(announced);
        // The name is also checked on the bar the client recorded as an object, not just on the
        // passing event.
        QCOMPARE(str(m_seen.value(QLatin1String("bar")).toObject(), "name"), message);
    }

    // Typing a password: the field's text events carry the mask only, and no
    // event while it is typed carries any of its characters.
    void password_noCharacterInAnyEvent()
    {
        // Guards against an empty success: with no events recorded there would be no leaks either.
        // The password is typed twice, so at least 2 × 5 = 10 insert events from password fields
        // are required.
        int typed = 0;
        QStringList leaks;
        for (const char* label : { "save", "type the password", "to the confirmation", "type it again", "confirm" }) {
            const QJsonArray events = eventsOf(QString::fromLatin1(label));
            for (const auto& e : events) {
                const QJsonObject ev = e.toObject();
                if (str(ev, "type") == QLatin1String("object:text-changed:insert")
                    && str(ev, "role") == QLatin1String("password text"))
                    ++typed;
                // What an event can carry of a text: its source's name, its parent's, its data.
                const QJsonValue data = ev.value(QLatin1String("data"));
                // The data of an event may be another accessible object, whose name is taken, or a
                // plain value, which is turned into text. The separators are not among the
                // password's characters, so they cannot raise a false leak.
                const QString all = str(ev, "name") + QLatin1Char('|') + str(ev, "parent") + QLatin1Char('|')
                    + (data.isObject() ? str(data.toObject(), "name") : data.toVariant().toString());
                // Single characters are searched, not the whole word, because typing may be
                // reported one character at a time.
                for (const QChar c : kPassword)
                    if (all.contains(c))
                        leaks << QString::fromLatin1(label) + QStringLiteral(": ") + all;
            }
        }
        QVERIFY2(typed >= 2 * kPassword.size(), "the password's typing was not seen at all");
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }
};

// The test process opens no window and needs no display of its own; the X server's number is
// passed on only in the environment of the session it starts.
QTEST_GUILESS_MAIN(TestAtSpi)
#include "tst_atspi.moc"
