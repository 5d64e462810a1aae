// A screen reader finds a name for every control of the window and the entry
// form, in the interface language.
#include "app/main_window.h"
#include "gui/files/disk_change_bar.h"
#include "gui/i18n/i18n.h"
#include "gui/shell/accessibility.h"
#include "gui/shell/password_dialog.h"
#include "support/window_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

using namespace tolvane;

namespace {

// Roles a user acts on or reads as a whole, which a screen reader announces
// by their name.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* iface)
{
    const QObject* o = iface->object();
    return QStringLiteral("%1 (role %2)")
        .arg(o ? (o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName())
               : QStringLiteral("?"))
        .arg(int(iface->role()), 0, 16);
}

// Every shown control under `iface` without a name; `names` collects the
// names by object name.
void walk(QAccessibleInterface* iface, QStringList& unnamed, QHash<QString, QString>& names, int depth = 0)
{
    if (!iface || depth > 40 || iface->state().invisible)
        return;
    // Qt 5 does not mark a closed combo box's drop-down list invisible; nobody reaches it.
    if (const auto* w = qobject_cast<const QWidget*>(iface->object()); w && !w->isVisible())
        return;
    const QString name = iface->text(QAccessible::Name);
    if (iface->object() && !iface->object()->objectName().isEmpty())
        names.insert(iface->object()->objectName(), name);
    if (isControl(iface->role()) && name.trimmed().isEmpty())
        unnamed << describe(iface);
    // Cells are the table's own business; its rows in view are its children.
    if (iface->role() == QAccessible::Table)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), unnamed, names, depth + 1);
}

// Stands for the accessibility bridge: an application filter installed before
// the dialog, that sees every key with its text.
class KeySnooper : public QObject {
public:
    KeySnooper() { qApp->installEventFilter(this); }
    QString seen;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
            seen += static_cast<QKeyEvent*>(e)->text();
        return false;
    }
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        i18n::resetState();
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR);
    }

    void passwordTyping_nothingCarriesTheCharacters_data();
    void passwordTyping_nothingCarriesTheCharacters();
    void rolesAndNames_sayWhatEachControlIs();
    void menuBar_reachedFromTheKeyboard();

    void everyControl_named_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fontUp");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("open");
        QTest::newRow("Korean") << QStringLiteral("ko") << QStringLiteral("글자 크게") << QStringLiteral("검색어")
                                << QStringLiteral("열기: https://example.org");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Larger text")
                                 << QStringLiteral("Search text") << QStringLiteral("Open: https://example.org");
        QTest::newRow("Japanese") << QStringLiteral("jp") << QStringLiteral("文字を大きく") << QStringLiteral("検索語")
                                  << QStringLiteral("開く: https://example.org");
    }
    void everyControl_named()
    {
        QFETCH(QString, code);
        QFETCH(QString, fontUp);
        QFETCH(QString, search);
        QFETCH(QString, open);
        test::WindowFixture f;
        test::load(f.window,
            { doc::makeIssue(QStringLiteral("첫 이슈"), QStringLiteral("설명"),
                { doc::makeLink(QStringLiteral("https://example.org"), QStringLiteral("메모"), true) }) });
        f.window.resize(f.window.minimumSize());
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Where the style's metrics let every item fit, the toolbar ends
        // where its last item begins: that item goes behind the extension
        // button, which shows.
        auto* bar = f.window.findChild<QToolBar*>(QStringLiteral("toolbar"));
        QVERIFY(bar);
        QWidget* more = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(more);
        if (!more->isVisible())
            bar->setMaximumWidth(f.ui.widget<QCheckBox>("chk_secret")->mapTo(bar, QPoint(0, 0)).x());
        QTRY_VERIFY(more->isVisible());
        f.ui.trigger("act_toggle_form");
        f.ui.lineEdit("link_in")->setText(QStringLiteral("https://example.org/a"));
        f.ui.click("bt_add_link");
        if (code != QLatin1String("ko"))
            f.ui.trigger(QString(QStringLiteral("lang_") + code));
        QCoreApplication::processEvents();

        QStringList unnamed;
        QHash<QString, QString> names;
        walk(QAccessible::queryAccessibleInterface(&f.window), unnamed, names);
        // The widgets in the issue table's cells (the open buttons) are not
        // cells themselves: each is walked on its own.
        for (QWidget* cell : f.ui.table()->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (cell->isVisible())
                walk(QAccessible::queryAccessibleInterface(cell), unnamed, names);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QVERIFY(names.contains(QStringLiteral("qt_toolbar_ext_button")));
        QCOMPARE(names.value(QStringLiteral("btn_font_up")), fontUp);
        QCOMPARE(names.value(QStringLiteral("search_edit")), search);
        QCOMPARE(names.value(QStringLiteral("open_button")), open);
        for (const char* field : { "name_edit", "desc_edit", "link_in", "note_in", "table", "link_table" })
            QVERIFY2(!names.value(QString::fromLatin1(field)).isEmpty(), field);
    }
};

// Nothing of a password reaches a screen reader: keys typed into a masked
// field pass the application's other filters by, and the toolkit's text
// events for it go on with the mask instead of the characters.
void TestAccessibility::passwordTyping_nothingCarriesTheCharacters_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("shown");
    QTest::newRow("password") << false << false;
    QTest::newRow("confirmation") << true << false;
    QTest::newRow("shown on purpose") << false << true;
}
void TestAccessibility::passwordTyping_nothingCarriesTheCharacters()
{
    QFETCH(bool, confirm);
    QFETCH(bool, shown);
    const QString secret = QStringLiteral("s3cr#t");
    KeySnooper bus;
    {
        PasswordDialog d(nullptr, QStringLiteral("t"), QString(), confirm);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        if (shown)
            d.findChild<QAbstractButton*>(QStringLiteral("show_password"))->click();
        QLineEdit* field
            = d.findChild<QLineEdit*>(confirm ? QStringLiteral("password_confirm") : QStringLiteral("password_edit"));
        field->setFocus();
        QTest::keyClicks(field, secret);
        QCOMPARE(field->text(), secret);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), secret.left(5));
        for (const QChar c : secret)
            QCOMPARE(bus.seen.contains(c), shown);

        QAccessibleTextInsertEvent inserted(field, 0, secret);
        QAccessibleTextRemoveEvent removed(field, 0, secret);
        QAccessibleTextUpdateEvent updated(field, 0, secret, secret);
        const std::unique_ptr<QAccessibleEvent> out[]
            = { a11y::masked(&inserted), a11y::masked(&removed), a11y::masked(&updated) };
        for (const auto& e : out) {
            QCOMPARE(e == nullptr, shown);
            if (!e)
                continue;
            QString carried;
            if (e->type() == QAccessible::TextInserted)
                carried = static_cast<QAccessibleTextInsertEvent*>(e.get())->textInserted();
            else if (e->type() == QAccessible::TextRemoved)
                carried = static_cast<QAccessibleTextRemoveEvent*>(e.get())->textRemoved();
            else
                carried = static_cast<QAccessibleTextUpdateEvent*>(e.get())->textInserted()
                    + static_cast<QAccessibleTextUpdateEvent*>(e.get())->textRemoved();
            QCOMPARE(carried.size(), e->type() == QAccessible::TextUpdated ? 2 * secret.size() : secret.size());
            for (const QChar c : secret)
                QVERIFY(!carried.contains(c));
        }
    }
    // After the dialog, other fields' keys pass as before.
    bus.seen.clear();
    QLineEdit plain;
    plain.show();
    QTest::keyClicks(&plain, QStringLiteral("ab"));
    QCOMPARE(bus.seen, QStringLiteral("aabb"));
}

// What a screen reader reads of the controls that read wrong or alike.
void TestAccessibility::rolesAndNames_sayWhatEachControlIs()
{
    auto name = [](QObject* o) { return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name); };
    auto role = [](QObject* o) { return QAccessible::queryAccessibleInterface(o)->role(); };

    PasswordDialog d(nullptr, QStringLiteral("t"), QString(), true);
    QCOMPARE(name(d.findChild<QLineEdit*>(QStringLiteral("password_edit"))), QStringLiteral("암호"));
    QCOMPARE(name(d.findChild<QLineEdit*>(QStringLiteral("password_confirm"))), QStringLiteral("암호 확인"));
    QWidget* mismatch = d.findChild<QWidget*>(QStringLiteral("password_mismatch"));
    QCOMPARE(role(mismatch), QAccessible::AlertMessage);
    QCOMPARE(name(mismatch), QStringLiteral("두 암호가 서로 다릅니다."));

    DiskChangeBar bar;
    bar.showFor(QStringLiteral("/tmp/plan.json"));
    QCOMPARE(role(&bar), QAccessible::AlertMessage);
    QVERIFY(name(&bar).startsWith(QStringLiteral("plan.json 파일이 다른 프로그램에서 바뀌었습니다.")));

    test::WindowFixture f;
    test::load(f.window,
        { doc::makeIssue(QStringLiteral("a"), QString(),
            { doc::makeLink(QStringLiteral("https://a.example"), QString(), false) }) });
    f.window.show();
    QAbstractButton* toggle = f.ui.toolButton("act_toggle_form");
    QCOMPARE(role(toggle), QAccessible::Button);
    QCOMPARE(name(toggle), QStringLiteral("등록"));
    QVERIFY(!QAccessible::queryAccessibleInterface(toggle)->state().pressed);
    QAccessible::queryAccessibleInterface(toggle)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QVERIFY(f.ui.form()->isVisible());
    QCOMPARE(name(toggle), QStringLiteral("닫기"));
    QVERIFY(QAccessible::queryAccessibleInterface(toggle)->state().pressed);
    QCOMPARE(name(f.ui.button("bt_del_link")), QStringLiteral("링크 삭제"));
    QCOMPARE(name(f.ui.button("bt_del2")), QStringLiteral("이슈 삭제"));
    QCOMPARE(f.ui.button("bt_del2")->text(), QStringLiteral("삭제")); // the caption stays

    // The active box of a link row: a named, checkable cell.
    f.ui.table()->makeIssueCurrent(0);
    f.ui.trigger("act_edit_issue");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(f.ui.linkTable())->tableInterface()->cellAt(0, 0);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("활성 링크"));
    QVERIFY(box->state().checkable && !box->state().checked);
    f.ui.linkTable()->item(0, 0)->setCheckState(Qt::Checked);
    QVERIFY(box->state().checked);
}

// The menu bar from the keyboard: every menu has its Alt key, shown after
// the Korean caption and on the letter of an English one, F10 opens the
// first, and the texts the language files translate stay the captions.
void TestAccessibility::menuBar_reachedFromTheKeyboard()
{
    test::WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QMenuBar* bar = f.window.menuBar();
    QTest::keyClick(&f.window, Qt::Key_F10);
    QVERIFY(bar->activeAction());
    QCOMPARE(bar->activeAction(), bar->actions().constFirst());
    QTest::keyClick(bar, Qt::Key_Escape);
    QCOMPARE(
        i18n::ORIGINAL_TEXTS.find(bar->actions().at(2)->menu(), i18n::TextKind::Title)->korean, QStringLiteral("보기"));
    QCOMPARE(bar->actions().at(2)->menu()->title(), QStringLiteral("보기(&V)"));
    f.ui.trigger("lang_en");
    QCOMPARE(bar->actions().at(2)->menu()->title(), QStringLiteral("&View"));
    f.ui.trigger("lang_jp");
    QCOMPARE(bar->actions().at(0)->menu()->title(), QStringLiteral("ファイル(&F)"));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
