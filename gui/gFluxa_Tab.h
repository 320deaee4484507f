#pragma once
// Base of every tab, of the explorer panel and of the tab area: one current
// record shown in a generated form, wired to the form by naming convention.
//
// Binding. A form widget named "<type>_<name>" (type spin, check, radio,
// line_edit, button, combo) shows the record field <name> (Flag<name> for
// checks and radios). Handlers are Q_INVOKABLE methods of the tab named after
// the widget:
//   <object>_preaction()          before the widget is read into the record
//   <object>_action()             after it; returning true keeps the edit out
//                                 of the history (bool or void)
//   <object>_action_future(TABpar*)  the slow part: runs on the shared pool
//                                 of 10 threads on a copy of the record; the
//                                 fields it changes are merged into the live
//                                 record on the GUI thread
//   <object>_preset(), <object>_set()  around showing the record in the widget
//
// A subclass constructor: the base constructor with its form and record
// class; its own signal object (replaceSignals) and TABname; its item, order
// and tip tables; its own preparation; bindForm(); extra TABsettings; the
// hooks.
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

class gFluxa_Tab : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QWidget* gui MEMBER gui)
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

    // ------------------------------------------------------------ members
    QWidget* gui = nullptr;
    QString TABname = QStringLiteral("Tab");
    Tab_Signals* tabSignals = nullptr;
    std::unique_ptr<::TABpar> ParClass;
    std::unique_ptr<::TABpar> TABpar;     // the record the widgets show
    std::unique_ptr<::TABpar> TABpar_old; // as last applied to the widgets
    int Num_Prevs_Max = Num_Prevs_Max_default;
    bool FlagAddPrev = true;
    bool FlagBridge = true;
    bool FlagPrevPropagation = false;
    bool FlagDisplayControls = true;
    bool FlagSettingPar = false; // the tab's edit guard
    bool FlagAsyncCallEvaluation = false;
    QList<Function> TABsettings;

    // Parallel lists per widget type.
    QStringList widgetTypes;
    QList<QList<QWidget*>> widgets;
    QList<QStringList> widgetSignals;
    QList<QList<Function>> widgetCallbacks;
    QList<QAbstractSpinBox*> spins_valueChanged;

    // Item, order and tip tables, by their names ("outType_items",
    // "outType_order", "spin_tips").
    QHash<QString, QStringList> itemTables;
    QHash<QString, QList<int>> orderTables;
    QHash<QString, QHash<QString, QString>> tipTables;

    QPushButton* buttonTab = nullptr;
    TabForm* ui = nullptr; // null when the tab has no form
    QPixmap pixmap_warnc, pixmap_done;
    QIcon undo_icon, redo_icon;
    QLabel* onlyReadLabel = nullptr;
    QPushButton* button_reset_step = nullptr;
    QPushButton* button_step_inherit = nullptr;
    QPushButton* button_copy_step = nullptr;
    QPushButton* button_link_step = nullptr;
    QIcon icon_link, icon_unlink;
    // The undo bar; made when the form has none.
    QPushButton* button_back = nullptr;
    QPushButton* button_forward = nullptr;
    QPushButton* button_restore_undo = nullptr;
    QLabel* label_number = nullptr;
    // Tooltips of spin_x, spin_y, spin_w, spin_h after setupWid.
    QHash<QString, QString> spinTips;

    // ------------------------------------------------------------ hooks
    std::function<void(bool)> disableTab = [](bool) {};
    Function adjustTABpar = [] {};
    Function setTABlayout = [] {};
    std::function<void(const Value& ind)> checkTABpar = [](const Value&) {};
    std::function<void(const Value& ind)> setTABwarn = [](const Value&) {};
    std::function<void(bool FlagAdjustPar, bool FlagCallback)> setTABpar_bridge = [](bool, bool) {};
    std::function<void(const QString& tip, const Value& ind)> add_TABpar_bridge = [](const QString&, const Value&) {};
    // After an edit shown on an older version turned out equal to the newest
    // version, the tab has moved to the newest version (address `ind`); the
    // owner moves the other tabs of the step there and returns true, or
    // returns false when their shown records are not the newest ones (the
    // edit then adds a version, since the step as shown is new).
    std::function<bool(const Value& ind)> newest_TABpar_bridge = [](const Value&) { return true; };
    // Opens the tab's pane in the tab area and scrolls to it (installed by
    // the tab area).
    Function buttonAction = [] {};

    template <class T> T& par() { return static_cast<T&>(*TABpar); }
    template <class Ui> Ui& form() { return static_cast<TabFormOf<Ui>&>(*ui); }
    // Replaces the signal object by one of a subclass.
    template <class S> S* replaceSignals() {
        auto* s = new S(this);
        setSignals(s);
        return s;
    }

    // ------------------------------------------------------------ binding
    // Runs defineWidgets, setupWid, defineCallbacks, `beforeConnect`
    // (filling spins_valueChanged), connectCallbacks, defineSettings.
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
    void setSignals(Tab_Signals* s);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Handler {
        int index = -1; // method index, -1 when the tab has none
        bool returnsBool = false;
    };
    Handler findHandler(const QString& objectName, const char* suffix, const char* args = "()") const;
    std::optional<bool> invokeHandler(const Handler& h, ::TABpar* copy = nullptr);
    void makeUndoBar();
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
