// Base tab: construction and the binding of form widgets to record fields.

#include "gui/gFluxa_Tab.h"

#include "core/Fluxa_pypacks.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

// One widget type of the binding: its prefix, the classes it binds (in
// search order) and where its edit callback is attached.
struct WidgetType {
    QString prefix;
    QList<QList<QWidget*> (*)(QWidget*)> finders;
    QStringList signalNames;
};

template <class W> QList<QWidget*> findOf(QWidget* root) {
    QList<QWidget*> out;
    for (W* w : root->findChildren<W*>())
        out << w;
    return out;
}

const QList<WidgetType>& widgetTypeTable() {
    static const QList<WidgetType> table{
        {QStringLiteral("spin"), {&findOf<MyQSpin>, &findOf<MyQDoubleSpin>}, {"addfuncout", "addfuncreturn"}},
        {QStringLiteral("check"), {&findOf<QCheckBox>}, {"toggled"}},
        {QStringLiteral("radio"), {&findOf<QRadioButton>}, {"toggled"}},
        {QStringLiteral("line_edit"),
         {&findOf<QLineEdit>, &findOf<MyQLineEdit>, &findOf<MyQLineEditNumber>},
         {"addfuncout", "returnPressed"}},
        {QStringLiteral("button"), {&findOf<QPushButton>, &findOf<QToolButton>, &findOf<MyToolButton>}, {"clicked"}},
        {QStringLiteral("combo"), {&findOf<QComboBox>}, {"activated"}},
    };
    return table;
}

bool isFlagType(const QString& type) { return type == QLatin1String("check") || type == QLatin1String("radio"); }

// Widgets that the base and the tab area wire themselves.
bool isUndoBarName(const QString& objectName) {
    return objectName == QLatin1String("button_back") || objectName == QLatin1String("button_forward") ||
           objectName == QLatin1String("button_close_tab");
}

// Names that fall back to the default tip without a report.
bool isUnreportedName(const QString& type, const QString& name) {
    if (name.isEmpty()) return true;
    if (type == QLatin1String("line_edit") && QStringLiteral("qt_spinbox_lineedit").contains(name)) return true;
    return type == QLatin1String("button") &&
           (name == QLatin1String("back") || name == QLatin1String("forward") || name == QLatin1String("close_tab"));
}

// Item table of a combo: the tab's, or the combo's own texts.
QStringList comboItems(const gFluxa_Tab& tab, QComboBox* combo, const QString& name) {
    const auto it = tab.itemTables.constFind(name + QStringLiteral("_items"));
    if (it != tab.itemTables.constEnd()) return *it;
    QStringList own;
    for (int i = 0; i < combo->count(); ++i)
        own << combo->itemText(i);
    return own;
}

} // namespace

// ================================================================ construction

gFluxa_Tab::gFluxa_Tab(QWidget* parent, std::unique_ptr<TabForm> form, std::unique_ptr<::TABpar> parClass)
    : QWidget(parent) {
    gui = tabDetail::resolveGui(parent, this);

    tabSignals = new Tab_Signals(this);
    connect(tabSignals, &Tab_Signals::callback2_end, this, &gFluxa_Tab::callback2_end);
    ParClass = parClass ? std::move(parClass) : std::make_unique<::TABpar>();
    TABpar = ParClass->newInstance(Value(), Value());
    TABpar_old = ParClass->newInstance(Value(), Value());
    gen_TABpar((*TABpar)[QStringLiteral("ind")], /*FlagEmptyPrev=*/true);

    if (form) {
        ui = form.release();
        ui->setupUi(this);
        for (QWidget* w : findChildren<QWidget*>())
            formWidgets_ << w;
    }

    pixmap_warnc = QPixmap(icons_path() + QStringLiteral("warning_circle.png"));
    pixmap_done = QPixmap(icons_path() + QStringLiteral("completed.png"));
    undo_icon.addFile(icons_path() + QStringLiteral("undo.png"), QSize(), QIcon::Normal, QIcon::Off);
    redo_icon.addFile(icons_path() + QStringLiteral("redo.png"), QSize(), QIcon::Normal, QIcon::Off);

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
    delete ui;
    for (const auto& w : madeWithoutParent_)
        if (w && !w->parent()) delete w;
}

void gFluxa_Tab::setSignals(Tab_Signals* s) {
    if (tabSignals && tabSignals != s) tabSignals->deleteLater();
    tabSignals = s;
    connect(tabSignals, &Tab_Signals::callback2_end, this, &gFluxa_Tab::callback2_end);
}

void gFluxa_Tab::makeUndoBar() {
    // Missing ones are made without parent: they appear only once an owner
    // places them (the main window moves them into the tab area's bar).
    auto formButton = [this](const char* name) {
        auto* b = qobject_cast<QPushButton*>(formWidget(QString::fromLatin1(name)));
        if (!b) {
            b = new QPushButton;
            b->setObjectName(QString::fromLatin1(name));
            madeWithoutParent_ << b;
        }
        return b;
    };
    const bool hadHistoryButtons = formWidget(QStringLiteral("button_back")) && formWidget(QStringLiteral("button_forward"));
    button_back = formButton("button_back");
    button_forward = formButton("button_forward");
    button_restore_undo = formButton("button_restore_undo");
    label_number = qobject_cast<QLabel*>(formWidget(QStringLiteral("label_number")));
    if (!label_number) {
        label_number = new QLabel;
        label_number->setObjectName(QStringLiteral("label_number"));
        madeWithoutParent_ << label_number;
    }
    if (auto* close = formWidget(QStringLiteral("button_close_tab"))) close->setCursor(Qt::PointingHandCursor);

    if (hadHistoryButtons) {
        for (QPushButton* b : {button_back, button_forward}) {
            b->setContextMenuPolicy(Qt::CustomContextMenu);
            const int direction = b == button_back ? -1 : +1;
            connect(b, &QWidget::customContextMenuRequested, this,
                    [this, b, direction](const QPoint& pos) { bfContextMenu(direction, b->mapToGlobal(pos)); });
        }
    }
    for (QWidget* w : {static_cast<QWidget*>(button_back), static_cast<QWidget*>(button_forward),
                       static_cast<QWidget*>(button_restore_undo)})
        w->hide();
    connect(button_back, &QPushButton::clicked, this, [this] { tabDetail::guardedHandler(this, "back", [this] { button_back_action(); }); });
    connect(button_forward, &QPushButton::clicked, this,
            [this] { tabDetail::guardedHandler(this, "forward", [this] { button_forward_action(); }); });
    label_number->clear();
    label_number->hide();
}

// ================================================================ names and tables

QWidget* gFluxa_Tab::formWidget(const QString& objectName) const {
    for (const auto& w : formWidgets_)
        if (w && w->objectName() == objectName) return w;
    return nullptr;
}

void gFluxa_Tab::addFormWidget(QWidget* widget) {
    if (widget) formWidgets_ << widget;
}

gFluxa_Tab::Function gFluxa_Tab::callbackOf(const QString& objectName) const {
    return named_.value(objectName + QStringLiteral("_callback"));
}

gFluxa_Tab::Function gFluxa_Tab::settingOf(const QString& objectName) const {
    return named_.value(objectName + QStringLiteral("_setting"));
}

QString gFluxa_Tab::widgetName(const QString& objectName, const QString& type) {
    const QString prefix = type + QLatin1Char('_');
    const int at = objectName.lastIndexOf(prefix);
    return at < 0 ? objectName : objectName.mid(at + prefix.size());
}

QString gFluxa_Tab::fieldOf(const QString& name, const QString& type) {
    return isFlagType(type) ? QStringLiteral("Flag") + name : name;
}

QString gFluxa_Tab::tipOf(const QString& type, const QString& name) const {
    const auto table = tipTables.constFind(type + QStringLiteral("_tips"));
    if (table != tipTables.constEnd()) {
        const auto tip = table->constFind(name);
        if (tip != table->constEnd()) return *tip;
    }
    return type + QLatin1Char(' ') + name;
}

// ================================================================ handlers

gFluxa_Tab::Handler gFluxa_Tab::findHandler(const QString& objectName, const char* suffix, const char* args) const {
    const QByteArray wanted = (objectName + QString::fromLatin1(suffix)).toLatin1();
    const bool withCopy = qstrcmp(args, "(TABpar*)") == 0;
    const QMetaObject* mo = metaObject();
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.name() != wanted) continue;
        if (withCopy) {
            if (m.parameterCount() != 1 || !m.parameterTypes().at(0).endsWith("TABpar*")) continue;
        } else if (m.parameterCount() != 0) {
            continue;
        }
        return {i, m.returnType() == QMetaType::Bool};
    }
    return {};
}

std::optional<bool> gFluxa_Tab::invokeHandler(const Handler& h, ::TABpar* copy) {
    if (h.index < 0) return std::nullopt;
    bool result = false;
    void* argv[] = {h.returnsBool ? &result : nullptr, &copy};
    // Through the tab's own meta-call: the handler's exceptions pass only
    // through generated code of this program on their way back here.
    qt_metacall(QMetaObject::InvokeMetaMethod, h.index, argv);
    if (!h.returnsBool) return std::nullopt;
    return result;
}

// ================================================================ defaults

gFluxa_Tab::Function gFluxa_Tab::defaultCallback(const QString& name, const QString& type) {
    QWidget* w = formWidget(type + QLatin1Char('_') + name);
    if (!w) return {};
    const QString field = fieldOf(name, type);
    if (type == QLatin1String("spin")) {
        if (auto* s = qobject_cast<QSpinBox*>(w)) return [this, s, field] { (*TABpar)[field] = s->value(); };
        if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) return [this, d, field] { (*TABpar)[field] = d->value(); };
    } else if (isFlagType(type)) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return [this, b, field] { (*TABpar)[field] = b->isChecked(); };
    } else if (type == QLatin1String("line_edit")) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) return [this, e, field] { (*TABpar)[field] = e->text(); };
    } else if (type == QLatin1String("combo")) {
        if (auto* c = qobject_cast<QComboBox*>(w))
            return [this, c, name, field] {
                (*TABpar)[field] = c->count() == 0 ? -1 : int(comboItems(*this, c, name).indexOf(c->currentText()));
            };
    }
    return {};
}

gFluxa_Tab::Function gFluxa_Tab::defaultSetting(const QString& name, const QString& type) {
    QWidget* w = formWidget(type + QLatin1Char('_') + name);
    if (!w) return {};
    const QString field = fieldOf(name, type);
    if (type == QLatin1String("spin")) {
        if (auto* s = qobject_cast<QSpinBox*>(w)) return [this, s, field] { s->setValue((*TABpar)[field].toInt()); };
        if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
            return [this, d, field] { d->setValue((*TABpar)[field].toDouble()); };
    } else if (isFlagType(type)) {
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return [this, b, field] {
                // A value that is no state leaves the widget as it is.
                try {
                    b->setChecked((*TABpar)[field].toBool());
                } catch (const std::exception&) {
                }
            };
    } else if (type == QLatin1String("line_edit")) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) return [this, e, field] { e->setText((*TABpar)[field].str()); };
    } else if (type == QLatin1String("combo")) {
        if (auto* c = qobject_cast<QComboBox*>(w))
            return [this, c, name, field] {
                const int index = (*TABpar)[field].toInt();
                const QStringList items = comboItems(*this, c, name);
                if (index > -1 && index < items.size()) c->setCurrentIndex(c->findText(items.at(index)));
            };
    }
    return {};
}

// ================================================================ binding

void gFluxa_Tab::bindForm(const Function& beforeConnect) {
    defineWidgets();
    setupWid();
    defineCallbacks();
    if (beforeConnect) beforeConnect();
    connectCallbacks();
    defineSettings();
}

void gFluxa_Tab::defineWidgets() {
    widgetTypes.clear();
    widgets.clear();
    widgetSignals.clear();
    for (const WidgetType& t : widgetTypeTable()) {
        QList<QWidget*> found;
        for (auto finder : t.finders)
            for (QWidget* w : finder(this))
                if (!found.contains(w)) found << w;
        widgetTypes << t.prefix;
        widgets << found;
        widgetSignals << t.signalNames;
    }
    // Combos with an item table show it in the order of their order table.
    const int combo = widgetTypes.indexOf(QStringLiteral("combo"));
    for (QWidget* w : widgets.at(combo)) {
        auto* c = qobject_cast<QComboBox*>(w);
        const QString name = widgetName(c->objectName(), QStringLiteral("combo"));
        const auto items = itemTables.constFind(name + QStringLiteral("_items"));
        if (items == itemTables.constEnd()) continue;
        QList<int> order = orderTables.value(name + QStringLiteral("_order"));
        if (!orderTables.contains(name + QStringLiteral("_order")))
            for (int i = 0; i < items->size(); ++i)
                order << i;
        const QSignalBlocker block(c);
        c->clear();
        for (int i : order)
            if (i >= 0 && i < items->size()) c->addItem(items->at(i));
    }
}

void gFluxa_Tab::defineCallbacks() {
    widgetCallbacks.clear();
    for (int t = 0; t < widgetTypes.size(); ++t) {
        const QString& type = widgetTypes.at(t);
        const QString tableName = type + QStringLiteral("_tips");
        const bool hasTable = tipTables.contains(tableName);
        if (!hasTable)
            pri.Coding.red(QStringLiteral("*** [%1]  - %2 -  missing dictionary!").arg(TABname, tableName));
        QStringList missing;
        QList<Function> callbacks;
        for (QWidget* w : widgets.at(t)) {
            const QString objectName = w->objectName();
            const QString name = widgetName(objectName, type);
            if (!tipTables.value(tableName).contains(name) && !isUnreportedName(type, name)) missing << name;
            Function callback;
            if (!isUndoBarName(objectName) && formWidget(objectName) == w) {
                const QString tip = tipOf(type, name);
                const Handler pre = findHandler(objectName, "_preaction");
                const Handler act = findHandler(objectName, "_action");
                const Handler future = findHandler(objectName, "_action_future", "(TABpar*)");
                const Function def = TABpar->has(fieldOf(name, type)) ? defaultCallback(name, type) : Function();
                FirstPart first;
                if (pre.index >= 0 || act.index >= 0 || def)
                    first = [this, pre, act, def]() -> std::optional<bool> {
                        invokeHandler(pre);
                        if (def) def();
                        return invokeHandler(act);
                    };
                SlowPart slow;
                if (future.index >= 0)
                    slow = [this, future](::TABpar& copy) { invokeHandler(future, &copy); };
                if (first || slow) {
                    callback = wrappedCallback(tip, first, slow);
                    named_.insert(objectName + QStringLiteral("_callback"), callback);
                }
            }
            callbacks << callback;
        }
        widgetCallbacks << callbacks;
        if (!missing.isEmpty()) {
            QString text = QStringLiteral("*** [%1]  - %2 -  missing tips:").arg(TABname, tableName);
            for (const QString& n : missing)
                text += QStringLiteral("\n\t'%1'").arg(n);
            pri.Coding.blue(text);
        } else if (hasTable && !tipTables.value(tableName).isEmpty()) {
            pri.Coding.green(QStringLiteral("✔️ [%1]  - %2 -  complete dictionary!").arg(TABname, tableName));
        }
    }
}

void gFluxa_Tab::connectCallbacks() {
    for (int t = 0; t < widgetTypes.size(); ++t) {
        for (int k = 0; k < widgets.at(t).size(); ++k) {
            const Function& callback = widgetCallbacks.at(t).at(k);
            if (!callback) continue;
            QWidget* w = widgets.at(t).at(k);
            auto* field = dynamic_cast<MyEditField*>(w);
            auto* spin = qobject_cast<QAbstractSpinBox*>(w);
            const bool onChange = spin && spins_valueChanged.contains(spin);
            for (const QString& signal : widgetSignals.at(t)) {
                if (signal == QLatin1String("addfuncout")) {
                    if (onChange) {
                        if (auto* s = qobject_cast<QSpinBox*>(w)) connect(s, &QSpinBox::valueChanged, this, callback);
                        if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
                            connect(d, &QDoubleSpinBox::valueChanged, this, callback);
                    } else if (field) {
                        field->addfuncout.insert(QStringLiteral("callback"), callback);
                    }
                } else if (signal == QLatin1String("addfuncreturn")) {
                    if (!onChange && field) field->addfuncreturn.insert(QStringLiteral("callback"), callback);
                } else if (signal == QLatin1String("toggled")) {
                    connect(qobject_cast<QAbstractButton*>(w), &QAbstractButton::toggled, this, callback);
                } else if (signal == QLatin1String("clicked")) {
                    connect(qobject_cast<QAbstractButton*>(w), &QAbstractButton::clicked, this, callback);
                } else if (signal == QLatin1String("returnPressed")) {
                    connect(qobject_cast<QLineEdit*>(w), &QLineEdit::returnPressed, this, callback);
                } else if (signal == QLatin1String("activated")) {
                    connect(qobject_cast<QComboBox*>(w), &QComboBox::activated, this, callback);
                }
            }
        }
    }
}

void gFluxa_Tab::defineSettings() {
    for (int t = 0; t < widgetTypes.size(); ++t) {
        const QString& type = widgetTypes.at(t);
        for (QWidget* w : widgets.at(t)) {
            const QString objectName = w->objectName();
            const QString name = widgetName(objectName, type);
            const Handler preset = findHandler(objectName, "_preset");
            const Handler set = findHandler(objectName, "_set");
            const Function def =
                TABpar->has(fieldOf(name, type)) && formWidget(objectName) == w ? defaultSetting(name, type) : Function();
            Function setting = [this, preset, set, def] {
                invokeHandler(preset);
                if (def) def();
                invokeHandler(set);
            };
            named_.insert(objectName + QStringLiteral("_setting"), setting);
            TABsettings << setting;
            if (type != QLatin1String("line_edit") || (preset.index < 0 && set.index < 0 && !def)) continue;
            if (auto* field = dynamic_cast<MyEditField*>(w)) {
                field->addfuncout.insert(QStringLiteral("setting"), setting);
            } else {
                focusOutSettings_.insert(w, setting);
                w->installEventFilter(this);
            }
        }
    }
}

bool gFluxa_Tab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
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
}

void gFluxa_Tab::setTABWarnLabel() {
    if (auto* title = qobject_cast<QLabel*>(formWidget(QStringLiteral("name_tab"))))
        title->setFixedWidth(title->sizeHint().width());
    if (auto* done = qobject_cast<QLabel*>(formWidget(QStringLiteral("label_done")))) {
        const Value* option = TABpar->find(QStringLiteral("OptionDone"));
        done->setPixmap(option && *option == Value(1) ? pixmap_done : pixmap_warnc);
        const Value* message = TABpar->find(QStringLiteral("warningMessage"));
        done->setToolTip(message ? message->str() : QString());
    }
}

void gFluxa_Tab::adjustTABparInd() {
    if (::TABpar* stored = TABpar_at((*TABpar)[QStringLiteral("ind")])) stored->copyfrom(TABpar.get());
}
