/*
 * Describes each kind of input widget by functions that find its widgets, read and write the
 * value, test whether a value fits and connect a callback. Callers pick a kind by its prefix or go
 * through the table, which is built once. The functions take a plain QWidget and cast it to the
 * class they expect, so they are to be called only with widgets that their kind's finders return.
 */
#include "gui/TabWidgetKinds.h"

#include "gui/addwidgets_ps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <exception>

namespace {

using Callback = TabWidgetKind::Callback;

// Gives the finders of different widget classes one signature, so that a kind can hold them in a
// single list.
template <class W> QList<QWidget*> findOf(QWidget* root) {
    QList<QWidget*> out;
    for (W* w : root->findChildren<W*>())
        out << w;
    return out;
}

// ---------------------------------------------------------------- spin

Value readSpin(QWidget* w, const QStringList&, const Value&) {
    if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) return d->value();
    // What is not a QDoubleSpinBox has to be a QSpinBox here; the cast is not checked.
    return qobject_cast<QSpinBox*>(w)->value();
}

void writeSpin(QWidget* w, const QStringList&, const Value& v) {
    if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) d->setValue(v.toDouble());
    else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(v.toInt());
}

void connectSpin(QObject* context, QWidget* w, const Callback& callback, bool everyChange) {
    // With everyChange the callback runs on each new value, including one set by writeSpin.
    // Otherwise it is hung into the field's own lists for leaving it and for Return, so half-typed
    // numbers do not reach it.
    if (everyChange) {
        if (auto* s = qobject_cast<QSpinBox*>(w)) QObject::connect(s, &QSpinBox::valueChanged, context, callback);
        if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
            QObject::connect(d, &QDoubleSpinBox::valueChanged, context, callback);
    } else if (auto* field = dynamic_cast<MyEditField*>(w)) {
        field->addfuncout.insert(QStringLiteral("callback"), callback);
        field->addfuncreturn.insert(QStringLiteral("callback"), callback);
    }
}

bool acceptsSpin(const QWidget* w, const Value& v) {
    // A whole number fits both classes, a real one just the double spin box: 3 passes for either,
    // 2.5 fails for a QSpinBox.
    return qobject_cast<const QDoubleSpinBox*>(w) ? v.isInt() || v.isReal() : v.isInt();
}

// ---------------------------------------------------------------- check and radio

Value readFlag(QWidget* w, const QStringList&, const Value& current) {
    const bool on = qobject_cast<QAbstractButton*>(w)->isChecked();
    // The answer keeps the type of the current value: a field holding 1 becomes 0 when the box is
    // cleared, not false.
    if (current.isInt()) return on ? 1 : 0;
    return on;
}

void writeFlag(QWidget* w, const QStringList&, const Value& v) {
    try {
        qobject_cast<QAbstractButton*>(w)->setChecked(v.toBool());
    } catch (const std::exception&) {
        // A value that is no state leaves the widget as it is.
    }
}

void connectToggled(QObject* context, QWidget* w, const Callback& callback, bool) {
    QObject::connect(qobject_cast<QAbstractButton*>(w), &QAbstractButton::toggled, context, callback);
}

// Records store some flags as integers 0 and 1.
bool acceptsFlag(const QWidget*, const Value& v) { return v.isBool() || v.isInt(); }

// ---------------------------------------------------------------- line edit

Value readText(QWidget* w, const QStringList&, const Value&) { return qobject_cast<QLineEdit*>(w)->text(); }

void writeText(QWidget* w, const QStringList&, const Value& v) { qobject_cast<QLineEdit*>(w)->setText(v.str()); }

void connectLineEdit(QObject* context, QWidget* w, const Callback& callback, bool) {
    // Leaving the field calls back for a MyEditField; a plain QLineEdit calls back on Return
    // alone.
    if (auto* field = dynamic_cast<MyEditField*>(w)) field->addfuncout.insert(QStringLiteral("callback"), callback);
    QObject::connect(qobject_cast<QLineEdit*>(w), &QLineEdit::returnPressed, context, callback);
}

bool acceptsText(const QWidget*, const Value& v) { return v.isText(); }

// ---------------------------------------------------------------- button

void connectClicked(QObject* context, QWidget* w, const Callback& callback, bool) {
    QObject::connect(qobject_cast<QAbstractButton*>(w), &QAbstractButton::clicked, context, callback);
}

// ---------------------------------------------------------------- combo

// The field holds the index in the item table, not the display position.
Value readCombo(QWidget* w, const QStringList& items, const Value&) {
    auto* c = qobject_cast<QComboBox*>(w);
    // With the table a, b, c and a combo showing c, a, choosing c gives 2 although it stands at
    // position 0. An empty combo, or a text not in the table, gives -1.
    return c->count() == 0 ? -1 : int(items.indexOf(c->currentText()));
}

void writeCombo(QWidget* w, const QStringList& items, const Value& v) {
    const int index = v.toInt();
    auto* c = qobject_cast<QComboBox*>(w);
    // The way back goes through the text: index 2 finds c at position 0. An index outside the
    // table changes nothing, while an item the combo does not show clears the selection.
    if (index > -1 && index < items.size()) c->setCurrentIndex(c->findText(items.at(index)));
}

void connectActivated(QObject* context, QWidget* w, const Callback& callback, bool) {
    // activated comes from the user's choice and not from setCurrentIndex, so writeCombo does not
    // set off the callback.
    QObject::connect(qobject_cast<QComboBox*>(w), &QComboBox::activated, context, callback);
}

bool acceptsIndex(const QWidget*, const Value& v) { return v.isInt(); }

TabWidgetKind kind(QString prefix, QList<QList<QWidget*> (*)(QWidget*)> finders,
                   void (*connect)(QObject*, QWidget*, const Callback&, bool)) {
    TabWidgetKind k;
    k.prefix = std::move(prefix);
    k.finders = std::move(finders);
    k.connect = connect;
    return k;
}

QList<TabWidgetKind> makeKinds() {
    TabWidgetKind spin = kind(QStringLiteral("spin"), {&findOf<MyQSpin>, &findOf<MyQDoubleSpin>}, &connectSpin);
    spin.read = &readSpin;
    spin.write = &writeSpin;
    spin.accepts = &acceptsSpin;

    TabWidgetKind check = kind(QStringLiteral("check"), {&findOf<QCheckBox>}, &connectToggled);
    check.flagField = true;
    check.read = &readFlag;
    check.write = &writeFlag;
    check.accepts = &acceptsFlag;
    // Copied once check is complete, so radio shares its functions and the Flag prefix of its
    // fields.
    TabWidgetKind radio = check;
    radio.prefix = QStringLiteral("radio");
    radio.finders = {&findOf<QRadioButton>};

    TabWidgetKind lineEdit = kind(QStringLiteral("line_edit"),
                                  {&findOf<QLineEdit>, &findOf<MyQLineEdit>, &findOf<MyQLineEditNumber>},
                                  &connectLineEdit);
    lineEdit.settingAfterFocusOut = true;
    lineEdit.read = &readText;
    lineEdit.write = &writeText;
    lineEdit.accepts = &acceptsText;

    // A button holds no value, so it gets no read, write or accepts function.
    TabWidgetKind button = kind(QStringLiteral("button"),
                                {&findOf<QPushButton>, &findOf<QToolButton>, &findOf<MyToolButton>}, &connectClicked);

    TabWidgetKind combo = kind(QStringLiteral("combo"), {&findOf<QComboBox>}, &connectActivated);
    combo.usesItemTable = true;
    combo.read = &readCombo;
    combo.write = &writeCombo;
    combo.accepts = &acceptsIndex;

    return {spin, check, radio, lineEdit, button, combo};
}

} // namespace

QString TabWidgetKind::fieldOf(const QString& name) const {
    return flagField ? QStringLiteral("Flag") + name : name;
}

// A finder for a base class also returns widgets of derived classes: a MyQLineEdit is found as
// QLineEdit too. Each widget is kept once, at its first place, or it would be connected twice.
QList<QWidget*> TabWidgetKind::widgetsBelow(QWidget* root) const {
    QList<QWidget*> found;
    for (auto finder : finders)
        for (QWidget* w : finder(root))
            if (!found.contains(w)) found << w;
    return found;
}

const QList<TabWidgetKind>& tabWidgetKinds() {
    // Built at the first call and kept until the program ends, so the pointers tabWidgetKind hands
    // out stay valid.
    static const QList<TabWidgetKind> kinds = makeKinds();
    return kinds;
}

const TabWidgetKind* tabWidgetKind(const QString& prefix) {
    for (const TabWidgetKind& k : tabWidgetKinds())
        if (k.prefix == prefix) return &k;
    // An unknown prefix gives null, which the caller has to check.
    return nullptr;
}
