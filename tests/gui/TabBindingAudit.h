#pragma once
// Binding audit of a tab, for the test of every tab:
//
//   EXPECT_THAT(auditTabBinding(tab), ::testing::IsEmpty());
//
// Every form widget named by the convention that shows a field has a record
// field of the kind the widget reads and writes; every handler method of
// the tab names a form widget and has the arguments the binding calls it
// with. A typo in a widget name or a handler name is otherwise silent: the
// widget is simply not bound.

#include "gui/TabWidgetKinds.h"
#include "gui/gFluxa_Tab.h"

#include <QDoubleSpinBox>
#include <QMetaMethod>
#include <QStringList>

// What a widget of the kind needs its field to hold, for the report.
inline QString wantedValue(const TabWidgetKind& kind, const QWidget* w) {
    if (kind.flagField) return QStringLiteral("a boolean or an integer flag");
    if (kind.usesItemTable) return QStringLiteral("a whole number");
    if (kind.settingAfterFocusOut) return QStringLiteral("a text");
    return qobject_cast<const QDoubleSpinBox*>(w) ? QStringLiteral("a number") : QStringLiteral("a whole number");
}

inline QStringList auditTabBinding(const gFluxa_Tab& tab) {
    QStringList problems;
    const QMetaObject* mo = tab.metaObject();
    const int own = gFluxa_Tab::staticMetaObject.methodCount();
    auto hasHandler = [&](const QString& objectName, const char* suffix) {
        const QByteArray wanted = (objectName + QString::fromLatin1(suffix)).toLatin1();
        for (int i = 0; i < mo->methodCount(); ++i)
            if (mo->method(i).name() == wanted) return true;
        return false;
    };

    for (const gFluxa_Tab::BoundWidget& b : tab.boundWidgets()) {
        const TabWidgetKind& kind = *b.kind;
        const QString objectName = b.widget->objectName();
        if (!kind.hasField() || tab.formWidget(objectName) != b.widget ||
            !objectName.startsWith(kind.prefix + QLatin1Char('_')))
            continue;
        const QString field = kind.fieldOf(gFluxa_Tab::widgetName(objectName, kind.prefix));
        const bool handled = hasHandler(objectName, "_preaction") || hasHandler(objectName, "_action") ||
                             hasHandler(objectName, "_action_future") || hasHandler(objectName, "_preset") ||
                             hasHandler(objectName, "_set");
        const Value* v = tab.TABpar().find(field);
        if (!v) {
            if (!handled) problems << QStringLiteral("%1 shows no field: the record has no %2").arg(objectName, field);
            continue;
        }
        // A tab that converts the text itself reads and shows it.
        const bool convertsItself =
            kind.settingAfterFocusOut && hasHandler(objectName, "_action") && hasHandler(objectName, "_set");
        if (!kind.accepts(b.widget, *v) && !convertsItself)
            problems << QStringLiteral("%1 shows %2, which holds %3 instead of %4")
                            .arg(objectName, field, Value::typeName(v->type()), wantedValue(kind, b.widget));
    }

    const struct {
        const char* suffix;
        int parameters;
    } kinds[] = {{"_action_future", 1}, {"_preaction", 0}, {"_action", 0}, {"_preset", 0}, {"_set", 0}};
    for (int i = own; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        const QString name = QString::fromLatin1(m.name());
        for (const auto& kind : kinds) {
            const QString suffix = QString::fromLatin1(kind.suffix);
            if (!name.endsWith(suffix)) continue;
            const QString stem = name.left(name.size() - suffix.size());
            if (stem.startsWith(QLatin1String("menu_"))) break;
            if (!tab.formWidget(stem)) problems << QStringLiteral("handler %1 names no widget of the form").arg(name);
            const bool argsOk = kind.parameters == 0
                                    ? m.parameterCount() == 0
                                    : m.parameterCount() == 1 && m.parameterTypes().at(0).endsWith("TABpar*");
            if (!argsOk)
                problems << QStringLiteral("handler %1 takes %2").arg(
                    name, kind.parameters == 0 ? QStringLiteral("arguments, none expected")
                                               : QStringLiteral("other arguments than the record copy (TABpar*)"));
            break;
        }
    }
    return problems;
}
