#pragma once
// Base of every tab, of the explorer panel and of the tab area: one current
// record shown in a generated form, wired to the form by naming convention.
//
// How a derived tab binds widgets and handlers
// --------------------------------------------
// 1. Constructor: gFluxa_Tab(parent, makeTabForm<Ui::MyForm>(),
//    std::make_unique<MyPar>()); then replaceSignals<MySignals>() when the tab
//    has signals of its own; setTABname("Input"); the combo and tip tables
//    (setItemTable("outType_items", ...), setOrderTable("outType_order",
//    ...), setTipTable("spin_tips", ...)); its own preparation; bindForm(),
//    whose argument lists the spins that commit on every change
//    (addSpin_valueChanged); then addTABsetting() for settings beyond the
//    widgets' and the hooks (hooks().adjustTABpar = ..., setTABlayout,
//    disableTab, checkTABpar, setTABwarn).
// 2. Widgets: a form widget named "<kind>_<name>" shows the record field
//    <name> ("Flag" + name for check and radio boxes, which take a bool or
//    an integer 0/1 field). The kinds and their classes are the table of
//    gui/TabWidgetKinds.h: spin, check, radio, line_edit, button (no field),
//    combo (the index in its item table). Only widgets of the form bind.
// 3. Handlers: Q_INVOKABLE methods of the tab named after the widget:
//      <object>_preaction()   before the widget is read into the record
//      <object>_action()      after it; returning true keeps the edit out
//                             of the history (bool or void)
//      <object>_action_future(TABpar* copy)  the slow part: runs on the
//                             shared pool of 10 threads on a copy of the
//                             record; the fields it changes are merged into
//                             the live record on the GUI thread
//      <object>_preset(), <object>_set()  around showing the record
//    A handler whose name matches no form widget is a silent typo: every
//    tab's test runs auditTabBinding (tests/gui/TabBindingAudit.h).
// 4. State: the record is TABpar() (par<MyPar>() typed), the form
//    form<Ui::MyForm>(); flags, lists and tables are private and reached
//    through the accessors below, named as the system names them.
//
// History. The version store holds, per project, tree, process and step, the
// list of versions of the tab's record (at most Num_Prevs_Max + 1). Every
// accepted edit appends one version; undo and redo move the current record
// along the list; a new version always goes after the newest.

#include "core/TabTools.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class QAbstractSpinBox;
class QLabel;
class QPushButton;
class QThreadPool;

// ================================================================ signals

class Tab_Signals : public QObject {
    Q_OBJECT
public:
    explicit Tab_Signals(QObject* parent = nullptr) : QObject(parent) {}

signals:
    // Ends an edit on the GUI thread: tip, guard value, keep-out flag.
    void callback2_end(const QString& tip, bool guard, bool keepOut);
};

// ================================================================ form

// A generated form behind one base, so that the base tab can build it.
class TabForm {
public:
    virtual ~TabForm() = default;
    virtual void setupUi(QWidget* tab) = 0;
};

template <class Ui> class TabFormOf : public TabForm, public Ui {
public:
    void setupUi(QWidget* tab) override { Ui::setupUi(tab); }
};

template <class Ui> std::unique_ptr<TabForm> makeTabForm() { return std::make_unique<TabFormOf<Ui>>(); }

// ================================================================ pool

// The pool of 10 threads shared by the slow parts of every tab; created on
// first use and never stopped.
QThreadPool* globExecutor();
// When false, slow parts run at once on the GUI thread (GUI thread only).
extern bool FlagAsyncCallbacks;

// ================================================================ the tab

struct TabWidgetKind;

class gFluxa_Tab : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QWidget* gui READ gui)
public:
    using FirstPart = std::function<std::optional<bool>()>;
    using SlowPart = std::function<void(::TABpar& copy)>;
    using Function = std::function<void()>;

    // Module constants.
    static constexpr int Num_Prevs_Max_default = 100;
    static constexpr int Num_Prevs_back_forw = 10;

    // `parClass`: a record of the tab's class (default TABpar); the tab's
    // records are made with its newInstance.
    explicit gFluxa_Tab(QWidget* parent = nullptr, std::unique_ptr<TabForm> form = nullptr,
                        std::unique_ptr<::TABpar> parClass = nullptr);
    ~gFluxa_Tab() override;

    // A tab made ahead of its form: records and name now, the form and its
    // wiring at buildForm(). The window makes the tabs an empty workspace
    // does not show this way, so that a start builds no form it does not
    // show.
    struct FormLater {};
    gFluxa_Tab(QWidget* parent, FormLater, std::unique_ptr<TabForm> form, std::unique_ptr<::TABpar> parClass);
    // Sets up the form and wires it (once); a tab made whole has it already.
    void buildForm();
    bool formBuilt() const { return formBuilt_; }

    // ------------------------------------------------------------ hooks
    // Replaceable functions, each doing nothing until replaced: the tab
    // installs the first five in its constructor, the main window the
    // bridges, the tab area buttonAction.
    struct Hooks {
        std::function<void(bool)> disableTab = [](bool) {};
        Function adjustTABpar = [] {};
        Function setTABlayout = [] {};
        std::function<void(const Value& ind)> checkTABpar = [](const Value&) {};
        std::function<void(const Value& ind)> setTABwarn = [](const Value&) {};
        std::function<void(bool FlagAdjustPar, bool FlagCallback)> setTABpar_bridge = [](bool, bool) {};
        std::function<void(const QString& tip, const Value& ind)> add_TABpar_bridge = [](const QString&, const Value&) {};
        // After an edit shown on an older version turned out equal to the
        // newest version, the tab has moved to the newest version (address
        // `ind`); the owner moves the other tabs of the step there and
        // returns true, or returns false when their shown records are not
        // the newest ones (the edit then adds a version, since the step as
        // shown is new).
        std::function<bool(const Value& ind)> newest_TABpar_bridge = [](const Value&) { return true; };
        // Opens the tab's pane in the tab area and scrolls to it.
        Function buttonAction = [] {};
    };
    Hooks& hooks() { return hooks_; }
    const Hooks& hooks() const { return hooks_; }

    // ------------------------------------------------------------ state
    QWidget* gui() const { return gui_; }
    const QString& TABname() const { return TABname_; }
    Tab_Signals* tabSignals() const { return tabSignals_; }
    const ::TABpar& ParClass() const { return *ParClass_; }
    // The record the widgets show.
    ::TABpar& TABpar() { return *TABpar_; }
    const ::TABpar& TABpar() const { return *TABpar_; }
    // The record as last applied to the widgets.
    ::TABpar& TABpar_old() { return *TABpar_old_; }
    const ::TABpar& TABpar_old() const { return *TABpar_old_; }
    // False until a record has been applied: TABpar_old() is then a blank
    // record of the tab's class, which the user never saw.
    bool recordApplied() const { return recordApplied_; }
    template <class T> T& par() { return static_cast<T&>(*TABpar_); }
    template <class Ui> Ui& form() { return static_cast<TabFormOf<Ui>&>(*ui_); }

    int Num_Prevs_Max() const { return Num_Prevs_Max_; }
    void setNum_Prevs_Max(int n) { Num_Prevs_Max_ = n; }
    // Edits of this tab add versions.
    bool FlagAddPrev() const { return FlagAddPrev_; }
    void setFlagAddPrev(bool flag) { FlagAddPrev_ = flag; }
    // An edit propagates through setTABpar_bridge.
    bool FlagBridge() const { return FlagBridge_; }
    void setFlagBridge(bool flag) { FlagBridge_ = flag; }
    // Every version of a step mirrors the current one.
    bool FlagPrevPropagation() const { return FlagPrevPropagation_; }
    void setFlagPrevPropagation(bool flag) { FlagPrevPropagation_ = flag; }
    // display_controls acts.
    bool FlagDisplayControls() const { return FlagDisplayControls_; }
    void setFlagDisplayControls(bool flag) { FlagDisplayControls_ = flag; }
    // The tab's edit guard: while up, its edit callbacks do nothing.
    bool FlagSettingPar() const { return FlagSettingPar_; }
    void setFlagSettingPar(bool flag) { FlagSettingPar_ = flag; }
    // A slow part of an edit is running.
    bool FlagAsyncCallEvaluation() const { return FlagAsyncCallEvaluation_; }
    // The settings setTABpar runs, in order.
    const QList<Function>& TABsettings() const { return TABsettings_; }

    // The tab's button in the tab-area bar (set by the tab area).
    QPushButton* buttonTab() const { return buttonTab_; }
    void setButtonTab(QPushButton* button) { buttonTab_ = button; }
    // The part of the tab that the user needs now, or null: a tab wider
    // than the tab area (a small screen) is brought into view with that
    // part whole.
    virtual QWidget* partInView() { return nullptr; }
    const QIcon& undo_icon() const { return undo_icon_; }
    const QIcon& redo_icon() const { return redo_icon_; }
    // The undo bar: the form's buttons, else made without parent for an owner
    // to place.
    QPushButton* button_back() const { return button_back_; }
    QPushButton* button_forward() const { return button_forward_; }
    QPushButton* button_restore_undo() const { return button_restore_undo_; }
    QLabel* label_number() const { return label_number_; }
    // An owner's undo bar in place of the tab's own (the main window gives
    // the tab area the one bar of the whole step); display_controls then
    // shows and enables these. The owner wires their clicks.
    void setUndoBar(QPushButton* back, QPushButton* forward, QPushButton* restore) {
        button_back_ = back;
        button_forward_ = forward;
        button_restore_undo_ = restore;
    }
    // Tooltips of spin_x, spin_y, spin_w, spin_h after setupWid.
    const QHash<QString, QString>& spinTips() const { return spinTips_; }

    // The read-only label and the four step buttons that display_controls
    // shows; the main window sets them on the tab area only.
    struct StepControls {
        QLabel* onlyReadLabel = nullptr;
        QPushButton* button_reset_step = nullptr;
        QPushButton* button_step_inherit = nullptr;
        QPushButton* button_copy_step = nullptr;
        QPushButton* button_link_step = nullptr;
        QIcon icon_link, icon_unlink;
    };
    const StepControls& stepControls() const { return stepControls_; }
    void setStepControls(const StepControls& controls) { stepControls_ = controls; }

    // Replaces the signal object by one of a subclass.
    template <class S> S* replaceSignals() {
        auto* s = new S(this);
        setSignals(s);
        return s;
    }

    // ------------------------------------------------------------ binding
    // One bound widget: its kind, and its edit callback (empty when it has
    // none).
    struct BoundWidget {
        const TabWidgetKind* kind = nullptr;
        QWidget* widget = nullptr;
        Function callback;
    };
    // Every widget of every kind, kind by kind in search order.
    const QList<BoundWidget>& boundWidgets() const { return bound_; }
    QList<QWidget*> boundWidgetsOf(const QString& prefix) const;

    // Runs defineWidgets, setupWid, defineCallbacks, `beforeConnect`
    // (calling addSpin_valueChanged), connectCallbacks, defineSettings.
    void bindForm(const Function& beforeConnect = {});
    void defineWidgets();
    void defineCallbacks();
    void connectCallbacks();
    void defineSettings();
    Function defaultCallback(const QString& name, const QString& type);
    Function defaultSetting(const QString& name, const QString& type);
    // The form's widget of that object name (widgets made in code later
    // are not the form's); null when none.
    QWidget* formWidget(const QString& objectName) const;
    // Widgets made in code that count as form members (tabs without form).
    void addFormWidget(QWidget* widget);
    // Stored by object name: "<object>_callback" and "<object>_setting".
    Function callbackOf(const QString& objectName) const;
    Function settingOf(const QString& objectName) const;
    // The name a widget shows and the tip of its edits.
    static QString widgetName(const QString& objectName, const QString& type);
    QString tipOf(const QString& type, const QString& name) const;
    // The field of a name for a type ("Flag" + name for checks and radios).
    static QString fieldOf(const QString& name, const QString& type);
    // The item table of a combo: the tab's "<name>_items", or the combo's own
    // texts.
    QStringList comboItems(const QWidget* combo, const QString& name) const;

    void setupWid();
    void setTABWarnLabel();
    void adjustTABparInd();

    // ------------------------------------------------------------ edits
    Function wrappedCallback(const QString& tip, FirstPart first, SlowPart slow);
    void nullCallback(const QString& tip = QStringLiteral("Null Callback"));
    void fullCallback(const QString& tip = QStringLiteral("Full Callback"));
    // Waits until the running slow part (if any) has ended; its end still
    // arrives through the event loop.
    void waitForSlowPart();

    // ------------------------------------------------------------ history
    // The version store; the tab's own until bound to the explorer's lists.
    Value& TABpar_prev() { return *store_; }
    const Value& TABpar_prev() const { return *store_; }
    void bindStore(Value* store); // null: back to the tab's own
    Value& gen_TABpar(const Value& ind, bool FlagEmptyPrev = false, bool FlagNone = false, int FlagInsert = -1,
                      const Value& Process = {}, const Value& Step = {});
    ::TABpar* TABpar_at(const Value& ind) const;
    Value* TABpar_prev_at(const Value& ind) const; // the version list, or null
    // What an adjust hook compares the shown record with to tell the user's
    // change: the stored version the record came from (equal to it after a
    // step is shown, an undo or a file is opened), else the record last
    // applied when it was of the same step; null when there is neither.
    // Never another step's record.
    const ::TABpar* sameStepPrevious() const;
    bool isNewPar();
    Value add_TABpar(const QString& tip, bool FlagNewPar = true);
    Value add_TABpar_copy(const QString& name, const Value& ind);
    void setTABpar(bool FlagAdjustPar = true, bool FlagBridge = true, bool FlagCallback = false,
                   std::optional<bool> FlagDisplayControls = std::nullopt);
    void setTABpar_at(const Value& ind, bool FlagAdjustPar = false, bool FlagBridge = false);
    void display_controls();
    Q_INVOKABLE void button_back_action();
    Q_INVOKABLE void button_forward_action();
    // Loads version k with the focus and guard rules of back and forward.
    void moveToVersion(int k);

    struct HistoryEntry {
        int version;
        QString text;
        bool separatorBefore;
    };
    // Entries of the history menu of the back (-1) or forward (+1) button.
    QList<HistoryEntry> historyMenuEntries(int direction) const;
    // Opens the history menu at a global position; the chosen version.
    std::optional<int> execHistoryMenu(int direction, const QPoint& globalPos);
    void bfContextMenu(int direction, const QPoint& globalPos);

    // ------------------------------------------------------------ image window
    void setMinMaxSpinxywh();
    void check_resize();
    Q_INVOKABLE void button_resize_action();
    Q_INVOKABLE void spin_x_action();
    Q_INVOKABLE void spin_y_action();
    void spin_x_changing();
    void spin_y_changing();

public slots:
    void callback2_end(const QString& tip, bool guard, bool keepOut);

protected:
    // ------------------------------------------------------------ set-up by the tab
    void setTABname(const QString& name) { TABname_ = name; }
    // Tables by their names: "outType_items", "outType_order", "spin_tips".
    void setItemTable(const QString& tableName, const QStringList& items) { itemTables_.insert(tableName, items); }
    void setOrderTable(const QString& tableName, const QList<int>& order) { orderTables_.insert(tableName, order); }
    void setTipTable(const QString& tableName, const QHash<QString, QString>& tips) { tipTables_.insert(tableName, tips); }
    // The spin commits on every value change instead of on focus-out and
    // Return (before connectCallbacks: in bindForm's argument).
    void addSpin_valueChanged(QAbstractSpinBox* spin) { spins_valueChanged_ << spin; }
    // A setting run after the widgets' settings.
    void addTABsetting(const Function& setting) { TABsettings_ << setting; }
    const QPixmap& pixmap_warnc() const { return pixmap_warnc_; }
    const QPixmap& pixmap_done() const { return pixmap_done_; }
    // Undo and redo live in the tab area's bar: the form's own buttons stay
    // hidden.
    void hideFormUndoButtons();
    // The end of a step-process tab's constructor: the form's undo buttons
    // hidden, the form bound, the adjust and layout hooks installed.
    void bindProcessForm(Function adjust, Function layout);
    // A tab's first display: its banner on the console, the record shown
    // without propagating it and its first version. Process tabs print in
    // yellow and take the focus; data tabs (Output, Vis) print in white.
    enum class TabKind { process, data };
    void initializeTab(const QString& title, TabKind kind = TabKind::process, bool FlagAdjustPar = true);

    void setSignals(Tab_Signals* s);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The tab's own part of buildForm(): a derived tab made with FormLater
    // sets up the form (setUpForm()) and then wires it here.
    virtual void setUpTab() { setUpForm(); }
    // The form, the undo bar and the base's own wiring.
    void setUpForm();

private:
    struct Handler {
        int index = -1; // method index, -1 when the tab has none
        bool returnsBool = false;
    };
    Handler findHandler(const QString& objectName, const char* suffix, const char* args = "()") const;
    std::optional<bool> invokeHandler(const Handler& h, ::TABpar* copy = nullptr);
    Function defaultCallbackOf(const TabWidgetKind& kind, const QString& name);
    Function defaultSettingOf(const TabWidgetKind& kind, const QString& name);
    void makeUndoBar();
    // The record on show takes the run state of its stored version.
    void adoptRunState(const ::TABpar& stored);
    void refuseLockedEdit(int flagRun);
    void flashWindow();
    // An edit shown on an older version that equals the newest version
    // moves the tab there (or, when the other tabs show older records,
    // declines so that a version is added).
    enum class NewestMove { none, moved, declined };
    NewestMove moveEqualEditToNewest(const Value& versions);
    void launchSlowPart(const QString& tip, bool keepOut, SlowPart slow);
    void mergeSlowPart();
    void spinChanging(const char* position, const char* size, const char* limit, const char* sizeField);

    QWidget* gui_ = nullptr;
    QString TABname_ = QStringLiteral("Tab");
    Tab_Signals* tabSignals_ = nullptr;
    std::unique_ptr<::TABpar> ParClass_;
    std::unique_ptr<::TABpar> TABpar_;
    std::unique_ptr<::TABpar> TABpar_old_;
    bool recordApplied_ = false;
    int Num_Prevs_Max_ = Num_Prevs_Max_default;
    bool FlagAddPrev_ = true;
    bool FlagBridge_ = true;
    bool FlagPrevPropagation_ = false;
    bool FlagDisplayControls_ = true;
    bool FlagSettingPar_ = false;
    bool FlagAsyncCallEvaluation_ = false;
    QList<Function> TABsettings_;
    Hooks hooks_;

    QList<BoundWidget> bound_;
    QList<QAbstractSpinBox*> spins_valueChanged_;
    QHash<QString, QStringList> itemTables_;
    QHash<QString, QList<int>> orderTables_;
    QHash<QString, QHash<QString, QString>> tipTables_;

    QPushButton* buttonTab_ = nullptr;
    TabForm* ui_ = nullptr; // null when the tab has no form
    std::unique_ptr<TabForm> formLater_; // the form until it is set up
    bool formBuilt_ = false;
    bool formSetUp_ = false;
    QPixmap pixmap_warnc_, pixmap_done_;
    QIcon undo_icon_, redo_icon_;
    StepControls stepControls_;
    QPushButton* button_back_ = nullptr;
    QPushButton* button_forward_ = nullptr;
    QPushButton* button_restore_undo_ = nullptr;
    QLabel* label_number_ = nullptr;
    QHash<QString, QString> spinTips_;

    Value ownStore_;
    Value* store_ = &ownStore_;
    QList<QPointer<QWidget>> formWidgets_;
    QHash<QString, Function> named_;
    QHash<QObject*, Function> focusOutSettings_; // plain line edits
    QList<QPointer<QWidget>> madeWithoutParent_;  // undo bar parts the form lacks

    // The slow part in flight: its copy of the record as launched and as
    // it ends.
    struct SlowJob {
        std::unique_ptr<::TABpar> before;
        std::unique_ptr<::TABpar> work;
    };
    std::shared_ptr<SlowJob> slowJob_;
    std::future<void> slowDone_;
};

// ================================================================ helpers

// Common set-up of a tab or window: fonts, tooltips and status tips with
// shortcuts, the kit widgets' own set-up, the pointing hand on buttons.
void setupWid(QWidget* widget, bool FlagFontSize = true);
// The application font at `size` pixels on the widget and its descendants.
void setFontPixelSize(QWidget* widget, int size);
// Rewrites the font sizes of a label's rich text: the j-th size mention
// takes sizes[j] while j is an index of sizes, later ones sizes[0]; the
// label's font gets sizes[0] pixels.
void setFontSizeText(QLabel* label, const QList<int>& sizes);
// Shrinks the font of a label, button or combo box until its one-line text
// fits (down to the lower font bound).
void adjustFont(QWidget* widget);
