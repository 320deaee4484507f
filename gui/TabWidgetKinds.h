#pragma once
// The widget kinds of the base tab's binding, one entry each: the classes a
// kind binds (in search order) and how one of its widgets reads its field,
// shows it, reports an edit and tells which stored values it can show.
// Buttons have no field: they only report clicks.

#include "core/Value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

struct TabWidgetKind {
    using Callback = std::function<void()>;

    QString prefix;             // widgets named <prefix>_<name>
    bool flagField = false;     // check, radio: the field is "Flag" + name
    bool usesItemTable = false; // combo: the field is an index into an item table
    // line_edit: the setting runs again after the focus leaves, so that a
    // refused edit is undone on screen.
    bool settingAfterFocusOut = false;
    QList<QList<QWidget*> (*)(QWidget* root)> finders;

    // Widget to field value; `current` is the value the field holds, whose
    // kind is kept (an integer flag stays an integer). Null for buttons.
    Value (*read)(QWidget* w, const QStringList& items, const Value& current) = nullptr;
    // Field value to widget (a check or radio box ignores a value that is no
    // state; the other kinds throw on a value of the wrong kind).
    void (*write)(QWidget* w, const QStringList& items, const Value& value) = nullptr;
    // Attaches the edit callback; `everyChange` for spins that commit on every
    // change instead of on focus-out and Return.
    void (*connect)(QObject* context, QWidget* w, const Callback& callback, bool everyChange) = nullptr;
    // The stored value is of a kind the widget reads and shows. Null for buttons.
    bool (*accepts)(const QWidget* w, const Value& value) = nullptr;

    bool hasField() const { return read != nullptr; }
    QString fieldOf(const QString& name) const;
    // The kind's widgets below root, each once, class by class.
    QList<QWidget*> widgetsBelow(QWidget* root) const;
};

// spin, check, radio, line_edit, button, combo: the search order.
const QList<TabWidgetKind>& tabWidgetKinds();
// The kind of that prefix; null when there is none.
const TabWidgetKind* tabWidgetKind(const QString& prefix);
