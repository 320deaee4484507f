// Base tab: construction and the binding of form widgets to record fields.

#include "gui/gFluxa_Tab.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/RecordSchema.h"
#include "gui/TabWidgetKinds.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Widgets that the base and the tab area wire themselves.
bool isUndoBarName(const QString& objectName) {
    return objectName == QLatin1String("button_back") || objectName == QLatin1String("button_forward") ||
           objectName == QLatin1String("button_close_tab");
}

// Names that fall back to the default tip without a report: inner editors
// of spin boxes and the undo bar's buttons.
bool isUnreportedName(const QString& type, const QString& name) {
    if (name.isEmpty()) return true;
    // `widgetName` returns an object name unchanged when the type prefix is not in it, so the
    // inner editor of a spin box arrives here under its full Qt name.
    if (type == QLatin1String("line_edit") && QStringLiteral("qt_spinbox_lineedit").contains(name)) return true;
    return type == QLatin1String("button") &&
           (name == QLatin1String("back") || name == QLatin1String("forward") || name == QLatin1String("close_tab"));
}

} // namespace

// ================================================================ construction

gFluxa_Tab::gFluxa_Tab(QWidget* parent, std::unique_ptr<TabForm> form, std::unique_ptr<::TABpar> parClass)
    : gFluxa_Tab(parent, FormLater{}, std::move(form), std::move(parClass)) {
    // No derived part yet: the base's own set-up only.
    formBuilt_ = true;
    // `formBuilt_` is already true, so a later `buildForm` returns at once and `setUpTab` is not
    // run from there for a tab made this way.
    setUpForm();
}

// Creates the records but no form widgets: the form waits in `formLater_` until `setUpForm` runs.
// Until then `formWidget` has no form widgets to find.
gFluxa_Tab::gFluxa_Tab(QWidget* parent, FormLater, std::unique_ptr<TabForm> form, std::unique_ptr<::TABpar> parClass)
    : QWidget(parent), formLater_(std::move(form)) {
    gui_ = tabDetail::resolveGui(parent, this);

    tabSignals_ = new Tab_Signals(this);
    connect(tabSignals_, &Tab_Signals::callback2_end, this, &gFluxa_Tab::callback2_end);
    // Without a record class the tab falls back to a plain `TABpar`. This object serves as the
    // factory: the working record and the old one are two separate instances made from it.
    ParClass_ = parClass ? std::move(parClass) : std::make_unique<::TABpar>();
    TABpar_ = ParClass_->newInstance(Value(), Value());
    TABpar_old_ = ParClass_->newInstance(Value(), Value());
    gen_TABpar((*TABpar_)[QStringLiteral("ind")], /*FlagEmptyPrev=*/true);
}

void gFluxa_Tab::buildForm() {
    if (formBuilt_) return;
    // Raised before the call, so that a nested `buildForm` from inside `setUpTab` returns instead
    // of setting the tab up twice.
    formBuilt_ = true;
    setUpTab();
}

void gFluxa_Tab::setUpForm() {
    if (formSetUp_) return;
    formSetUp_ = true;
    if (formLater_) {
        // Ownership passes from the unique pointer to the raw `ui_`, which the destructor deletes.
        ui_ = formLater_.release();
        ui_->setupUi(this);
        // A snapshot of the widgets the form itself made. `formWidget` searches this list and not
        // the live children, so a widget created later is found by name only after
        // `addFormWidget`.
        for (QWidget* w : findChildren<QWidget*>())
            formWidgets_ << w;
    }

    pixmap_warnc_ = QPixmap(icons_path() + QStringLiteral("warning_circle.png"));
    pixmap_done_ = QPixmap(icons_path() + QStringLiteral("completed.png"));
    undo_icon_.addFile(icons_path() + QStringLiteral("undo.png"), QSize(), QIcon::Normal, QIcon::Off);
    redo_icon_.addFile(icons_path() + QStringLiteral("redo.png"), QSize(), QIcon::Normal, QIcon::Off);

    // Needs the snapshot above: it decides through `formWidget` which buttons the form already
    // has. Run earlier, it would find none and make duplicates of them.
    makeUndoBar();

    if (auto* x = qobject_cast<QSpinBox*>(formWidget(QStringLiteral("spin_x"))))
        connect(x, &QSpinBox::valueChanged, this, [this] { spin_x_changing(); });
    if (auto* y = qobject_cast<QSpinBox*>(formWidget(QStringLiteral("spin_y"))))
        connect(y, &QSpinBox::valueChanged, this, [this] { spin_y_changing(); });
}

gFluxa_Tab::~gFluxa_Tab() {
    // The slow part in flight writes only its own copy, but its end is
    // announced through this tab's signal object.
    waitForSlowPart();
    // Comes after the wait. The widgets made by `makeUndoBar` start without a parent; one that has
    // been placed since belongs to its new parent, so the loop below deletes just those that still
    // have none.
    delete ui_;
    for (const auto& w : madeWithoutParent_)
        if (w && !w->parent()) delete w;
}

void gFluxa_Tab::hideFormUndoButtons() {
    for (const char* name : {"button_back", "button_forward"})
        if (QWidget* b = formWidget(QString::fromLatin1(name))) b->hide();
}

void gFluxa_Tab::bindProcessForm(Function adjust, Function layout) {
    // Hidden by name through `formWidget`, so this touches the buttons that came with the form and
    // not the ones `makeUndoBar` made in their place.
    hideFormUndoButtons();
    bindForm();
    hooks_.adjustTABpar = std::move(adjust);
    hooks_.setTABlayout = std::move(layout);
}

void gFluxa_Tab::initializeTab(const QString& title, TabKind kind, bool FlagAdjustPar) {
    const QString stars(20, QLatin1Char('*'));
    const QString banner = stars + QStringLiteral("   ") + title + QStringLiteral(" initialization   ") + stars;
    if (kind == TabKind::process) pri.Info.yellow(banner);
    else pri.Info.white(banner);
    // The record is set first and added to the history call afterwards, so what is added under
    // "initialization" is the record as `setTABpar` left it.
    setTABpar(FlagAdjustPar, false);
    add_TABpar(QStringLiteral("initialization"));
    if (kind == TabKind::process) setFocus();
}

void gFluxa_Tab::setSignals(Tab_Signals* s) {
    // The replaced object goes through `deleteLater`, so a signal it is just delivering can
    // finish. The constructor's connection belonged to that old object, hence the new `connect`
    // below.
    if (tabSignals_ && tabSignals_ != s) tabSignals_->deleteLater();
    tabSignals_ = s;
    connect(tabSignals_, &Tab_Signals::callback2_end, this, &gFluxa_Tab::callback2_end);
}

void gFluxa_Tab::makeUndoBar() {
    // Missing ones are made without parent: they appear only once an owner
    // places them (the main window moves them into the tab area's bar).
    auto formButton = [this](const char* name) {
        // A form widget that has the right name but is no `QPushButton` counts as missing too. The
        // replacement made here is not entered in `formWidgets_`, so `formWidget` still does not
        // return it.
        auto* b = qobject_cast<QPushButton*>(formWidget(QString::fromLatin1(name)));
        if (!b) {
            b = new QPushButton;
            b->setObjectName(QString::fromLatin1(name));
            madeWithoutParent_ << b;
        }
        return b;
    };
    // True only when the form brought both buttons. The history context menu is attached in that
    // case alone; for buttons made here, whoever places them has to provide it.
    const bool hadHistoryButtons = formWidget(QStringLiteral("button_back")) && formWidget(QStringLiteral("button_forward"));
    button_back_ = formButton("button_back");
    button_forward_ = formButton("button_forward");
    button_restore_undo_ = formButton("button_restore_undo");
    label_number_ = qobject_cast<QLabel*>(formWidget(QStringLiteral("label_number")));
    if (!label_number_) {
        label_number_ = new QLabel;
        label_number_->setObjectName(QStringLiteral("label_number"));
        madeWithoutParent_ << label_number_;
    }
    if (auto* close = formWidget(QStringLiteral("button_close_tab"))) close->setCursor(Qt::PointingHandCursor);

    if (hadHistoryButtons) {
        for (QPushButton* b : {button_back_, button_forward_}) {
            b->setContextMenuPolicy(Qt::CustomContextMenu);
            // The sign tells `bfContextMenu` which way to go: -1 for the back button, +1 for the
            // forward button.
            const int direction = b == button_back_ ? -1 : +1;
            connect(b, &QWidget::customContextMenuRequested, this,
                    [this, b, direction](const QPoint& pos) { bfContextMenu(direction, b->mapToGlobal(pos)); });
        }
    }
    // An explicit `hide` outlasts the showing of the parent, so the buttons stay out of sight
    // until some code shows them again.
    for (QWidget* w : {static_cast<QWidget*>(button_back_), static_cast<QWidget*>(button_forward_),
                       static_cast<QWidget*>(button_restore_undo_)})
        w->hide();
    connect(button_back_, &QPushButton::clicked, this, [this] { tabDetail::guardedHandler(this, "back", [this] { button_back_action(); }); });
    connect(button_forward_, &QPushButton::clicked, this,
            [this] { tabDetail::guardedHandler(this, "forward", [this] { button_forward_action(); }); });
    label_number_->clear();
    label_number_->hide();
}

// ================================================================ names and tables

QWidget* gFluxa_Tab::formWidget(const QString& objectName) const {
    // The first match in list order wins. When two form widgets share a name, the second cannot be
    // reached here, and the binding code relies on this to give the record's field to one widget
    // only. Null entries are skipped.
    for (const auto& w : formWidgets_)
        if (w && w->objectName() == objectName) return w;
    return nullptr;
}

void gFluxa_Tab::addFormWidget(QWidget* widget) {
    if (widget) formWidgets_ << widget;
}

gFluxa_Tab::Function gFluxa_Tab::callbackOf(const QString& objectName) const {
    // Gives an empty function for a name without a callback, so callers must test the result
    // before calling it. Names are full object names, prefix included.
    return named_.value(objectName + QStringLiteral("_callback"));
}

gFluxa_Tab::Function gFluxa_Tab::settingOf(const QString& objectName) const {
    return named_.value(objectName + QStringLiteral("_setting"));
}

QList<QWidget*> gFluxa_Tab::boundWidgetsOf(const QString& prefix) const {
    QList<QWidget*> out;
    for (const BoundWidget& b : bound_)
        if (b.kind->prefix == prefix) out << b.widget;
    return out;
}

QString gFluxa_Tab::widgetName(const QString& objectName, const QString& type) {
    const QString prefix = type + QLatin1Char('_');
    // With type "button", "button_close_tab" gives "close_tab". The last occurrence of the prefix
    // counts, and whatever stands before it is dropped. A name without the prefix comes back
    // whole.
    const int at = objectName.lastIndexOf(prefix);
    return at < 0 ? objectName : objectName.mid(at + prefix.size());
}

QString gFluxa_Tab::fieldOf(const QString& name, const QString& type) {
    const TabWidgetKind* kind = tabWidgetKind(type);
    return kind ? kind->fieldOf(name) : name;
}

QString gFluxa_Tab::tipOf(const QString& type, const QString& name) const {
    // Tables are keyed by type, such as "spin_tips", and inside by the name without prefix.
    // Without a table or an entry, type "spin" and name "x" give the tip "spin x".
    const auto table = tipTables_.constFind(type + QStringLiteral("_tips"));
    if (table != tipTables_.constEnd()) {
        const auto tip = table->constFind(name);
        if (tip != table->constEnd()) return *tip;
    }
    return type + QLatin1Char(' ') + name;
}

QStringList gFluxa_Tab::comboItems(const QWidget* combo, const QString& name) const {
    // An item table takes precedence over the combo's own entries and is returned in table order,
    // which can differ from the order shown when `defineWidgets` applied an order table.
    const auto it = itemTables_.constFind(name + QStringLiteral("_items"));
    if (it != itemTables_.constEnd()) return *it;
    QStringList own;
    if (const auto* c = qobject_cast<const QComboBox*>(combo))
        for (int i = 0; i < c->count(); ++i)
            own << c->itemText(i);
    return own;
}

// ================================================================ handlers

gFluxa_Tab::Handler gFluxa_Tab::findHandler(const QString& objectName, const char* suffix, const char* args) const {
    // Handlers are found by name: "button_save" with "_action" looks for a method
    // `button_save_action`. It must be known to the meta-object, as a slot or `Q_INVOKABLE`; an
    // ordinary member function is not found.
    const QByteArray wanted = (objectName + QString::fromLatin1(suffix)).toLatin1();
    const bool withCopy = qstrcmp(args, "(TABpar*)") == 0;
    const QMetaObject* mo = metaObject();
    // Methods of a derived class have higher indexes than inherited ones, so counting down lets a
    // handler declared in the derived tab win over one of the same name in its base.
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.name() != wanted) continue;
        if (withCopy) {
            // The comparison takes the end of the type name, so a qualified `::TABpar*` matches as
            // well as `TABpar*`.
            if (m.parameterCount() != 1 || !m.parameterTypes().at(0).endsWith("TABpar*")) continue;
        } else if (m.parameterCount() != 0) {
            continue;
        }
        return {i, m.returnType() == QMetaType::Bool};
    }
    return {};
}

// An empty result means either that there is no such handler or that it returns no bool; a value
// comes only from a handler that ran and returned one.
std::optional<bool> gFluxa_Tab::invokeHandler(const Handler& h, ::TABpar* copy) {
    if (h.index < 0) return std::nullopt;
    bool result = false;
    // Qt's layout for a meta-call: slot 0 is where the return value goes, with null to discard it,
    // and slot 1 holds the address of the argument. The argument is itself a pointer, hence
    // `&copy`. A handler without parameters does not read slot 1.
    void* argv[] = {h.returnsBool ? &result : nullptr, &copy};
    // Through the tab's own meta-call: the handler's exceptions pass only
    // through generated code of this program on their way back here.
    qt_metacall(QMetaObject::InvokeMetaMethod, h.index, argv);
    if (!h.returnsBool) return std::nullopt;
    return result;
}

// ================================================================ defaults

gFluxa_Tab::Function gFluxa_Tab::defaultCallback(const QString& name, const QString& type) {
    const TabWidgetKind* kind = tabWidgetKind(type);
    return kind ? defaultCallbackOf(*kind, name) : Function();
}

gFluxa_Tab::Function gFluxa_Tab::defaultSetting(const QString& name, const QString& type) {
    const TabWidgetKind* kind = tabWidgetKind(type);
    return kind ? defaultSettingOf(*kind, name) : Function();
}

// The way from widget to record. Empty when the form has no such widget or the kind has no field,
// as the callers expect. The returned function keeps `kind` by reference, so `kind` must outlive
// it.
gFluxa_Tab::Function gFluxa_Tab::defaultCallbackOf(const TabWidgetKind& kind, const QString& name) {
    QWidget* w = formWidget(kind.prefix + QLatin1Char('_') + name);
    if (!w || !kind.hasField()) return {};
    const QString field = kind.fieldOf(name);
    return [this, &kind, w, name, field] {
        // The record is looked up at each call and not when the function is made, so the function
        // goes on working if `TABpar_` comes to hold another record.
        Value& value = (*TABpar_)[field];
        const QStringList items = kind.usesItemTable ? comboItems(w, name) : QStringList();
        Value typed = kind.read(w, items, value);
        // A text too long for what the field holds is refused as the reader
        // refuses it: the window never stores what it could not reopen.
        const QString problem = typed.isText() ? recordSchema::textProblem(*TABpar_, field, typed.toText()) : QString();
        if (!problem.isEmpty()) {
            // `value` is still the old one, since `typed` has not been moved into it. Writing it
            // back puts the widget in step with the record before the dialog opens.
            kind.write(w, items, value);
            warningDialog(this, problem);
            return;
        }
        value = std::move(typed);
    };
}

gFluxa_Tab::Function gFluxa_Tab::defaultSettingOf(const TabWidgetKind& kind, const QString& name) {
    QWidget* w = formWidget(kind.prefix + QLatin1Char('_') + name);
    if (!w || !kind.hasField()) return {};
    const QString field = kind.fieldOf(name);
    // The opposite way, from record to widget, with the same conditions for being empty and the
    // same late look-up of the record.
    return [this, &kind, w, name, field] {
        kind.write(w, kind.usesItemTable ? comboItems(w, name) : QStringList(), (*TABpar_)[field]);
    };
}

// ================================================================ binding

void gFluxa_Tab::bindForm(const Function& beforeConnect) {
    // The order matters: `defineWidgets` empties and refills `bound_`, which the later steps go
    // through, and `defineCallbacks` must fill in the callbacks before `connectCallbacks` reads
    // them. `beforeConnect` runs when the callbacks exist but their signals are not connected yet,
    // so it can change widgets without setting them off.
    defineWidgets();
    setupWid();
    defineCallbacks();
    if (beforeConnect) beforeConnect();
    connectCallbacks();
    defineSettings();
}

void gFluxa_Tab::defineWidgets() {
    bound_.clear();
    for (const TabWidgetKind& kind : tabWidgetKinds())
        for (QWidget* w : kind.widgetsBelow(this))
            bound_ << BoundWidget{&kind, w, {}};
    // Combos with an item table show it in the order of their order table.
    for (QWidget* w : boundWidgetsOf(QStringLiteral("combo"))) {
        auto* c = qobject_cast<QComboBox*>(w);
        const QString name = widgetName(c->objectName(), QStringLiteral("combo"));
        const auto items = itemTables_.constFind(name + QStringLiteral("_items"));
        if (items == itemTables_.constEnd()) continue;
        QList<int> order = orderTables_.value(name + QStringLiteral("_order"));
        // Without an order table the items keep their own order. With items A, B, C and the order
        // 2, 0, 5 the combo shows C, A: index 5 is out of range and skipped, and B is left out
        // because no index names it.
        if (!orderTables_.contains(name + QStringLiteral("_order")))
            for (int i = 0; i < items->size(); ++i)
                order << i;
        // Clearing and refilling would otherwise emit index changes to whatever already listens to
        // the combo.
        const QSignalBlocker block(c);
        c->clear();
        for (int i : order)
            if (i >= 0 && i < items->size()) c->addItem(items->at(i));
    }
}

void gFluxa_Tab::defineCallbacks() {
    for (const TabWidgetKind& kind : tabWidgetKinds()) {
        const QString& type = kind.prefix;
        const QString tableName = type + QStringLiteral("_tips");
        const bool hasTable = tipTables_.contains(tableName);
        if (!hasTable)
            pri.Coding.red(QStringLiteral("*** [%1]  - %2 -  missing dictionary!").arg(TABname_, tableName));
        QStringList missing;
        for (BoundWidget& b : bound_) {
            if (b.kind != &kind) continue;
            b.callback = {};
            const QString objectName = b.widget->objectName();
            const QString name = widgetName(objectName, type);
            if (!tipTables_.value(tableName).contains(name) && !isUnreportedName(type, name)) missing << name;
            // Undo bar buttons get no callback here. Nor does a second widget with the name of an
            // earlier one, for which `formWidget` returns the earlier. Both have passed the tip
            // check above by now.
            if (isUndoBarName(objectName) || formWidget(objectName) != b.widget) continue;
            const QString tip = tipOf(type, name);
            const Handler pre = findHandler(objectName, "_preaction");
            const Handler act = findHandler(objectName, "_action");
            const Handler future = findHandler(objectName, "_action_future", "(TABpar*)");
            // The default applies only if the record has the field, so a widget without one
            // depends on its named handlers alone.
            const Function def = TABpar_->has(kind.fieldOf(name)) ? defaultCallbackOf(kind, name) : Function();
            FirstPart first;
            if (pre.index >= 0 || act.index >= 0 || def)
                first = [this, pre, act, def]() -> std::optional<bool> {
                    // The pre-action still sees the old value in the record, the default then
                    // stores what the widget shows, and the action works with the new value. The
                    // action's bool, if it returns one, is the result of the whole first part.
                    invokeHandler(pre);
                    if (def) def();
                    return invokeHandler(act);
                };
            SlowPart slow;
            // The slow handler is given the copy passed in, not `TABpar_`, so it must read and
            // write through its argument.
            if (future.index >= 0) slow = [this, future](::TABpar& copy) { invokeHandler(future, &copy); };
            // A widget with neither part keeps an empty callback: `connectCallbacks` passes over
            // it and `callbackOf` finds nothing under its name.
            if (first || slow) {
                b.callback = wrappedCallback(tip, first, slow);
                named_.insert(objectName + QStringLiteral("_callback"), b.callback);
            }
        }
        if (!missing.isEmpty()) {
            QString text = QStringLiteral("*** [%1]  - %2 -  missing tips:").arg(TABname_, tableName);
            for (const QString& n : missing)
                text += QStringLiteral("\n\t'%1'").arg(n);
            pri.Coding.blue(text);
        } else if (hasTable && !tipTables_.value(tableName).isEmpty()) {
            pri.Coding.green(QStringLiteral("✔️ [%1]  - %2 -  complete dictionary!").arg(TABname_, tableName));
        }
    }
}

void gFluxa_Tab::connectCallbacks() {
    for (const BoundWidget& b : bound_) {
        if (!b.callback) continue;
        // The last argument is true only for spin boxes listed in `spins_valueChanged_`, so a tab
        // must fill that list before this step runs. For other widgets the cast gives null and the
        // argument is false.
        auto* spin = qobject_cast<QAbstractSpinBox*>(b.widget);
        b.kind->connect(this, b.widget, b.callback, spin && spins_valueChanged_.contains(spin));
    }
}

void gFluxa_Tab::defineSettings() {
    for (const BoundWidget& b : bound_) {
        const QString objectName = b.widget->objectName();
        const QString name = widgetName(objectName, b.kind->prefix);
        const Handler preset = findHandler(objectName, "_preset");
        const Handler set = findHandler(objectName, "_set");
        // Same conditions as for the default callback: the record must have the field, and the
        // widget must be the one that its name leads to.
        const Function def = TABpar_->has(b.kind->fieldOf(name)) && formWidget(objectName) == b.widget
                                 ? defaultSettingOf(*b.kind, name)
                                 : Function();
        // The mirror of the callback: preset, then the record's value into the widget, then set,
        // which can therefore adjust what the default has just shown. With none of the three it
        // does nothing, yet it is still stored.
        Function setting = [this, preset, set, def] {
            invokeHandler(preset);
            if (def) def();
            invokeHandler(set);
        };
        named_.insert(objectName + QStringLiteral("_setting"), setting);
        TABsettings_ << setting;
        // Only kinds marked for it repeat their setting when the focus leaves, and only if there
        // is something to run. An empty setting would cost an event filter for nothing.
        if (!b.kind->settingAfterFocusOut || (preset.index < 0 && set.index < 0 && !def)) continue;
        // A `MyEditField` has its own table of focus-out functions, so it needs no event filter;
        // other widgets are watched through `eventFilter`.
        if (auto* field = dynamic_cast<MyEditField*>(b.widget)) {
            field->addfuncout.insert(QStringLiteral("setting"), setting);
        } else {
            focusOutSettings_.insert(b.widget, setting);
            b.widget->installEventFilter(this);
        }
    }
}

bool gFluxa_Tab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Looks the watched object up among those registered by `defineSettings`. The event is
        // passed on to the base class in either case, so the widget still gets its focus-out.
        const auto it = focusOutSettings_.constFind(watched);
        if (it != focusOutSettings_.constEnd()) {
            // Queued: after the line edit's own handling of the focus-out.
            const Function setting = *it;
            QMetaObject::invokeMethod(
                this, [this, setting] { tabDetail::guardedHandler(this, "focus-out setting", setting); },
                Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ================================================================ small record functions

void gFluxa_Tab::setupWid() {
    ::setupWid(this);
    for (QLabel* label : findChildren<QLabel*>())
        if (label->objectName().contains(QStringLiteral("name_tab"))) {
            QFont f = label->font();
            f.setPixelSize(30);
            label->setFont(f);
        }
    // Keeps the tooltips as the form defined them, under the bare spin names. A spin box the form
    // lacks gets no entry.
    for (const char* name : {"spin_x", "spin_y", "spin_w", "spin_h"})
        if (QWidget* spin = formWidget(QString::fromLatin1(name)))
            spinTips_.insert(QString::fromLatin1(name), spin->toolTip());
}

void gFluxa_Tab::setTABWarnLabel() {
    if (auto* title = qobject_cast<QLabel*>(formWidget(QStringLiteral("name_tab"))))
        title->setFixedWidth(title->sizeHint().width());
    if (auto* done = qobject_cast<QLabel*>(formWidget(QStringLiteral("label_done")))) {
        const Value* option = TABpar_->find(QStringLiteral("OptionDone"));
        // The completed mark needs the field to be present and equal to 1; a record without
        // `OptionDone` shows the warning mark. Likewise, a missing `warningMessage` clears the
        // tooltip, so no earlier message stays behind.
        done->setPixmap(option && *option == Value(1) ? pixmap_done_ : pixmap_warnc_);
        const Value* message = TABpar_->find(QStringLiteral("warningMessage"));
        done->setToolTip(message ? message->str() : QString());
    }
}

void gFluxa_Tab::adjustTABparInd() {
    // Copies the working record over the stored version at its own `ind`. When `TABpar_at` gives
    // null, nothing is stored and no new version is created.
    if (::TABpar* stored = TABpar_at((*TABpar_)[QStringLiteral("ind")])) stored->copyfrom(TABpar_.get());
}
