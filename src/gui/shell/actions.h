#pragma once
// Named actions for the controllers: tests and the benchmarks find them by
// object name, and every trigger runs inside the guard.
#include "gui/i18n/i18n.h"
#include "gui/shell/guard.h"

#include <QAction>
#include <QKeySequence>

namespace tolvane {

// An action owned by `owner`, its caption registered.
inline QAction* makeAction(QObject* owner, const QString& caption, const QString& name, const QString& shortcut = {})
{
    auto* a = new QAction(owner);
    a->setObjectName(name);
    i18n_register(a, caption);
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    return a;
}

template <class F> QAction* wire(QAction* a, QObject* context, F f)
{
    QObject::connect(a, &QAction::triggered, context, guarded(std::move(f)));
    return a;
}

} // namespace tolvane
