// A screen reader finds a name for every control of the window and the entry
// form, in the interface language.
#include "gui/i18n/i18n.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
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

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        i18n::resetState();
        i18n::APP_ROOT = i18n::BUNDLE_ROOT = QStringLiteral(TOLVANE_SOURCE_DIR);
    }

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

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
