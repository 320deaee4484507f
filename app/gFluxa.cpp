#include "app/gFluxa.h"
#include "app/StartedRuns.h"
#include "app/StepCommandBar.h"
#include "app/StepCopyLink.h"
#include "app/WindowLook.h"
#include "app/WorkerPool.h"
#include "app/RunQueue.h"
#include "app/StepBridges.h"
#include "app/DebugMode.h"
#include "app/ExplorerSync.h"
#include "app/ImageListLock.h"
#include "app/HelpAndNews.h"
#include "app/ReleaseAndRelaunch.h"
#include "app/infoFluxa.h"

#include "calibration/Calibration_Tab.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/MivraRun.h"
#include "calibration/Process_Tab_Mivra.h"
#include "calibration/Vis_Tab_Mivra.h"
#include "core/CALpar.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/LOGpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/procTools.h"
#include "core/tabRegistry.h"
#include "engine/Fluxa_lib.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/ModernSwitch.h"
#include "explorer/ProcessStore.h"
#include "explorer/ProcessTree.h"
#include "explorer/ProjectTree.h"
#include "gui/LazyIcons.h"
#include "gui/TabAreaWidget.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxa_Tab_p.h"
#include "gui/gPalette.h"
#include "processing/parForMulti.h"
#include "tabs/input/Input_Tab.h"
#include "tabs/log/Log_Tab.h"
#include "tabs/output/Output_Tab.h"
#include "tabs/process/Process_Tab.h"
#include "tabs/process_disp/Process_Tab_Disp.h"
#include "tabs/process_min/Process_Tab_Min.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h"

#include <QPointer>
#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QMenu>
#include <QMetaMethod>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTimer>

#include <utility>

namespace {

using Gfl = GFLpar::F;
using Tre = TREpar::F;

constexpr bool FlagPrevPropagationTabSplitter = true;

// Size of the step commands under the process tree: [icon, button].
constexpr int stepCommandIcon = 20;
constexpr int stepCommandButton = 24;

QString tabIcon(const QString& TABname) {
    return TABname.section(QLatin1Char('_'), 0, 0).toLower() + QStringLiteral("_logo");
}

// Swallows the focus-out of the widget it watches.
class FocusOutSwallower : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::FocusOut; }
};

// Takes the keyboard focus from the widget of `window` (or of a window it
// owns) that holds it, without telling that widget.
void dropFocusUnheard(QWidget* window) {
    QWidget* focused = QApplication::focusWidget();
    const QObject* up = focused;
    while (up && up != window) up = up->parent();
    if (!up) return;
    FocusOutSwallower swallower;
    focused->installEventFilter(&swallower);
    focused->clearFocus();
}

} // namespace

gFluxa::gFluxa(bool flagDebug, QApplication* application, const QPalette& standardPalette)
    : QMainWindow(nullptr), app_(application), flagDebug_(flagDebug) {
    installLazyIcons();
    activateFlagDebug(flagDebug);
    PIVvers_ = QString::fromStdString(Fluxa_lib::Version(Fluxa_lib::MOD_PIV)).section(QLatin1Char('\n'), 0, 0);
    FlagGuiInit_ = false;
    signals_ = new gFluxa_signals(this);

    // The pool comes up while the window is being built.
    makeWorkerPool();

    ui = std::make_unique<Ui_gFluxa>();
    ui->setupUi(this);
    explorer_ = ui->Explorer;
    makeStepCopyLink();
    makeLook(standardPalette);
    makeSync();
    ui->button_Run->hide();
    ui->button_Run->setEnabled(false);

    GFLpar_.set(Gfl::NumCores, workerPool_->numMaxProcs());

    makeStepBridges();
    defineTabs();
    makeWorkspaceFiles();
    defineMenuActions();

    setupWid(this);
    workerPool_->setupPoolLine(
        {ui->label_gif, ui->label_loading, ui->spin_nworkers, ui->label_loading_2, ui->button_Run});
    defineHeaderActions();
    ui->button_pause->hide();
    ui->w_progress_Proc->hide();
    ui->button_Fluxa_download->hide();
    ui->button_packissue->hide();
    ui->lab_happy_days->hide();
    ui->label_updating_import->hide();
    ui->label_updating_pairs->hide();

    setProperty("maximumGeometry", look_->maximumGeometry());
    setProperty("w_Input", QVariant::fromValue<QWidget*>(w_Input_));

    look_->setDefaultSizes();

    makeRunQueue();

    initialize();
    setGFluxaTitle();

    FlagGuiInit_ = true;
    workerPool_->showPoolLine();
    help_ = new HelpAndNews(this);
    release_ = new ReleaseAndRelaunch(this);
    debugMode_ = new DebugMode(this);
}

QWidget* gFluxa::aboutDialog() const {
    return help_ ? help_->aboutDialog() : nullptr;
}
QWidget* gFluxa::logChanges() const {
    return help_ ? help_->logChanges() : nullptr;
}

gFluxa::~gFluxa() {
    // The base destructor closes a shown window once the members are gone,
    // and the close ends an edit under way (the header's title, a row's
    // name) through handlers that reach them: the focus goes first, unheard.
    dropFocusUnheard(this);
    // The explorer outlives this member while the window's children go.
    if (RCLbar_) ui->Explorer->processActionBar->additionalButtonBars.items.removeAll(RCLbar_.get());
    // Nothing done yet when the quit sequence has run.
    workerPool_->stopWorkers();
}

// ================================================================ worker pool

void gFluxa::makeWorkerPool() {
    WorkerPool::Host host;
    host.window = this;
    host.guiInit = [this] { return FlagGuiInit_; };
    host.keepNumCores = [this](int n) { GFLpar_.set(Gfl::NumCores, n); };
    host.closing = [this] {
        FlagClosing_ = true;
        if (runQueue_) std::exchange(runQueue_, nullptr)->dispose();
    };
    workerPool_ = std::make_unique<WorkerPool>(std::move(host));
    workerPool_->setNumMaxProcs(NUMTHREADS_MAX());
    workerPool_->startWorkers();
}

// ================================================================ workspace files

void gFluxa::makeWorkspaceFiles() {
    WorkspaceFiles::Host host;
    host.window = this;
    host.explorer = ui->Explorer;
    host.title = ui->title_workspace;
    host.record = &GFLpar_;
    host.pauseQuestion = [this](const QString& task, const std::function<void()>& run, bool FlagFirstQuestion) {
        return pauseQuestion(task, run, FlagFirstQuestion);
    };
    host.queueRunning = [this] { return FlagRun() != RunControl::idle; };
    host.mivraRunning = [this] { return runQueue_ && runQueue_->mivraRunning(); };
    host.adjustWorkspaceHeader = [this] { sync().adjustWorkspaceHeader(); };
    host.adjustProjectSelection = [this] { sync().adjustProjectSelection(); };
    host.adjustItemWidgets = [this] { sync().adjustItemWidgets(); };
    host.setButtonRunVisible = [this] { setButtonRunVisible(); };
    host.checkProcesses = [this] { bridges_->checkProcesses(false); };
    host.setGFLlayout = [this] { look_->setGFLlayout(); };
    host.updateGFLparGeometry = [this] { look_->updateGFLparGeometry(); };
    host.printOutDated = [this] { emit signals_->printOutDated(); };
    host.takeLaterStores = [this] {
        if (runQueue_) runQueue_->takeLaterStores();
    };
    files_ = std::make_unique<WorkspaceFiles>(std::move(host));
}

// ================================================================ run queue

void gFluxa::makeRunQueue() {
    RunQueue::Host host;
    host.window = this;
    host.explorer = ui->Explorer;
    host.buttonRun = ui->button_Run;
    host.buttonPause = ui->button_pause;
    host.progress = ui->progress_Proc;
    host.timeStamp = ui->time_stamp;
    host.labelUpdating = ui->label_updating_pairs;
    host.store = [this]() -> Value& { return itemList(); };
    StepBridges* step = bridges_.get();
    host.shownItem = [step] { return step->shownItem(); };
    host.showStep = [step](const Value& ind) { step->setTABpars_at(ind, true); };
    host.refreshStepItem = [step](ITEpar* item) { step->refreshStepItem(item); };
    host.checkStep = [step](const Value& ind) { step->checkProcesses(true, ind); };
    host.recheckStep = [step](const Value& ind) { step->recheckStep(ind); };
    host.showNewestOfUndoneStep = [step] { step->showNewestOfUndoneStep(); };
    host.adjustDependencies = [this](const Value& ind) { stepCopyLink_->adjustDependencies(ind); };
    host.adjustSwitches = [this] { sync().adjustSwitches(); };
    host.setButtonRunVisible = [this] { setButtonRunVisible(); };
    host.holdExplorer = [this](bool hold) {
        setSwitchEnabled(!hold);
        disableDropping(hold);
    };
    WorkerPool* workers = workerPool_.get();
    host.numMaxProcs = [workers] { return workers->numMaxProcs(); };
    host.pool = [workers] { return std::pair{workers->pfPool(), workers->parForMul()}; };
    host.logTab = [this]() -> Log_Tab& { return static_cast<Log_Tab&>(*tab(QStringLiteral("Log"))); };
    host.visTab = [this] { return static_cast<Vis_Tab*>(tab(QStringLiteral("Vis"))); };
    host.mivraRunning = [this] {
        const Value* v = w_Vis_Mivra_ ? w_Vis_Mivra_->TABpar().find(VISpar_Mivra::F::FlagRunning) : nullptr;
        return v && v->toBool();
    };
    host.confirmRun = [this] { return files_->offerToSaveBeforeRun(); };
    host.stepStored = [this](const Value& ind) { files_->markStepStored(ind); };
    host.keepWorkspaceState = [this] { files_->keepLastWorkspaceState(); };
    host.noteStartedRun = [this](const StartedRun& started) { files_->noteStartedRun(started); };
    runQueue_ = new RunQueue(std::move(host), this);
    // The pause question stops a calibration without saving it.
    runQueue_->abortMivra = [this] {
        if (mivraRun_) mivraRun_->abortMivra();
    };
}

// ================================================================ bridges

void gFluxa::makeStepBridges() {
    StepBridges::Host host;
    host.window = this;
    host.explorer = ui->Explorer;
    host.tabArea = ui->tabAreaWidget;
    host.tabs = tabWidgets_;
    host.workspace = &GFLpar_;
    host.adjustItemWidgets = [this](const Value& ind) { sync().adjustItemWidgets(ind); };
    host.adjustDependencies = [this](const Value& ind) { stepCopyLink_->adjustDependencies(ind); };
    host.showMivraControls = [this](bool visible) { ui->Explorer->showMivraControls(visible); };
    bridges_ = std::make_unique<StepBridges>(std::move(host));
}

ValueMap gFluxa::IOVheritableSteps() const { return bridges_->IOVheritableSteps(); }

const ::TABpar* gFluxa::stepTabRecord(const QString& tabName, const Value& ind, bool shown) const {
    return bridges_->stepTabRecord(tabName, ind, shown);
}

const dataTreePar* gFluxa::stepRunRecord(const Value& ind) const { return bridges_->stepRunRecord(ind); }
void gFluxa::visSelectionToInput(const Value& ind) { bridges_->visSelectionToInput(ind); }

RunControl gFluxa::FlagRun() const { return runQueue_ ? runQueue_->FlagRun() : RunControl::idle; }

// ================================================================ tabs

void gFluxa::defineTabs() {
    // Each tab is built the first time something needs it; its member is
    // set then. The Input tab carries the step's undo bar, the Output and
    // Log tabs and the calibration tool's input and view are built at once.
    // The Process, Process_Min and Vis tabs are made at once without their
    // forms (their members are there from the start, as the lock of the
    // image list and the owners of the window expect) and get their forms
    // when first needed.
    // The tabs go in in the order of the tab registry, whatever the order
    // they are made in here.
    QHash<QString, std::function<void()>> placeTab;
    auto add = [this, &placeTab](const QString& name, TabList::Make make) {
        placeTab.insert(name, [this, name, make] { tabWidgets_.append(name, make); });
    };
    auto addShell = [this, &placeTab](gFluxa_Tab* shell) {
        // Off the window until its pane takes it.
        shell->hide();
        placeTab.insert(shell->TABname(),
                        [this, shell] { tabWidgets_.append(shell, [this, shell] { return buildShell(shell); }); });
    };
    add(QStringLiteral("Calibration"), [this] { return w_Calibration_ = new Calibration_Tab(this, false); });
    add(QStringLiteral("Input"), [this] { return w_Input_ = new Input_Tab(this, false); });
    add(QStringLiteral("Input_Mivra"), [this] { return w_Input_Mivra_ = new Input_Tab_Mivra(this, false); });
    add(QStringLiteral("Output"), [this] { return w_Output_ = new Output_Tab(this, false); });
    auto* process = new Process_Tab(this, gFluxa_Tab::FormLater{});
    // The readiness check and the MTF figure read the step's Output record.
    process->outputRecordAt = [this](const Value& ind) -> const ::TABpar* { return w_Output_->TABpar_at(ind); };
    process->outputResolution = [this] {
        const ::TABpar& out = w_Output_->TABpar();
        return std::pair<double, double>{out.get(OUTpar::F::xres), out.get(OUTpar::F::pixAR)};
    };
    addShell(w_Process_ = process);
    auto* processMin = new Process_Tab_Min(this, gFluxa_Tab::FormLater{});
    // Its warning counts the step's pairs.
    processMin->inputRecordAt = [this](const Value& ind) -> const ::TABpar* {
        return ind.isNull() ? &w_Input_->TABpar() : w_Input_->TABpar_at(ind);
    };
    addShell(w_Process_Min_ = processMin);
    add(QStringLiteral("Process_Disp"), [this] { return w_Process_Disp_ = new Process_Tab_Disp(this, false); });
    add(QStringLiteral("Process_Mivra"), [this] { return w_Process_Mivra_ = new Process_Tab_Mivra(this, false); });
    add(QStringLiteral("Log"), [this] { return w_Log_ = new Log_Tab(this, false); });
    w_Vis_ = new Vis_Tab(this, gFluxa_Tab::FormLater{});
    w_Vis_->asyncMaps = true; // fine maps off the GUI thread: a run's live plots leave the window free
    addShell(w_Vis_);
    add(QStringLiteral("Vis_Mivra"), [this] {
        auto* visMivra = new Vis_Tab_Mivra(this, false);
        visMivra->inputRecord = [this] { return &tab(QStringLiteral("Input_Mivra"))->TABpar(); };
        visMivra->processRecord = [this] { return &tab(QStringLiteral("Process_Mivra"))->TABpar(); };
        return w_Vis_Mivra_ = visMivra;
    });
    for (const QString& name : tabRegistryNames())
        if (const auto place = placeTab.take(name)) place();
    for (const char* name : {"Input", "Input_Mivra", "Output", "Log", "Vis_Mivra"})
        tab(QString::fromLatin1(name));

    QStringList icons;
    for (int k = 0; k < tabWidgets_.size(); ++k)
        icons << tabIcon(tabWidgets_.name(k));
    TabAreaWidget* area = ui->tabAreaWidget;
    area->setupTabArea(tabWidgets_.first(tabWidgets_.size()), icons);
    // The tabs' font pass gave the log views the application font.
    look_->setLogFonts();
    tabWidgets_.append(area);
    tabNames_.clear();
    for (int k = 0; k < tabWidgets_.size(); ++k)
        tabNames_ << tabWidgets_.name(k);
    const int tabCount = tabWidgets_.size() - 1;
    tabWidgets_.onEachTab([this, tabCount](int k, gFluxa_Tab* tab) {
        if (k < tabCount) tab->setFlagDisplayControls(false);
    });

    setupStartingPages();

    // The explorer binds tab k's versions to store level 2 + k and calls
    // back through the hooks installed here.
    ExplorerSlot* ex = ui->Explorer;
    ex->setGui(this);
    ex->setWidgets(tabWidgets_);
    // A new step's layout record starts from every pane and box: the tabs
    // not built yet are built before it is made, never by the record.
    StoreTabs storeTabs = defaultStoreTabs();
    for (StoreTab& t : storeTabs)
        if (t.name == QStringLiteral("TabArea"))
            t.newRecord = [area = QPointer<TabAreaWidget>(area), make = t.newRecord](const Value& Process,
                                                                                     const Value& Step) {
                if (area) area->completeLayoutDefaults();
                return make(Process, Step);
            };
    ex->setStoreTabs(storeTabs);
    sync().installSync();
    if (auto* input = dynamic_cast<Input_Tab*>(w_Input_)) imageListLock().installImageListLock(input->imTreeWidget());
    ex->inheritance = [this](const Value& ind) { bridges_->inheritance(ind); };
    ex->checkProcesses = [this](const Value& ind) { return bridges_->checkProcesses(true, ind); };
    ex->showMivraControls = [this](bool visible) {
        ui->logo_Mivra->setVisible(visible);
        ui->button_Run_Mivra->setVisible(visible);
    };

    // The calibration tool's logo and buttons go behind the tab buttons.
    QHBoxLayout* bar = area->buttonBar_layout;
    for (QWidget* w : {static_cast<QWidget*>(ui->logo_Mivra), static_cast<QWidget*>(ui->button_Run_Mivra),
                       static_cast<QWidget*>(ui->button_Abort_Mivra)}) {
        ui->w_header->layout()->removeWidget(w);
        bar->addWidget(w);
        w->hide();
    }
    ui->button_Run_Mivra->setFixedHeight(TabAreaWidget::buttonSize[1]);
    ui->button_Abort_Mivra->setFixedHeight(TabAreaWidget::buttonSize[1]);
    // The calibration run drives the tool's tabs and the Calibration tab:
    // it starts once those are built (a calibration step shows them first).
    tabWidgets_.onEachTab([this](int, gFluxa_Tab*) {
        if (!mivraRun_ && w_Calibration_ && w_Process_Mivra_) makeMivraRun();
    });
    area->buttonBar->setMaximumHeight(TabAreaWidget::buttonSize[1]);

    // One undo bar for the whole step, in the tab area's bar.
    ui->w_header->layout()->removeWidget(ui->button_restore_undo);
    QPushButton* back = w_Input_->button_back();
    QPushButton* forward = w_Input_->button_forward();
    back->disconnect(w_Input_);
    forward->disconnect(w_Input_);
    for (QPushButton* b : {ui->button_restore_undo, back, forward}) {
        b->setFixedSize(30, 30);
        b->setIconSize(QSize(28, 28));
        b->setFlat(true);
        bar->addWidget(b);
    }
    back->setIcon(area->undo_icon());
    forward->setIcon(area->redo_icon());
    back->setToolTip(tr("Undo"));
    forward->setToolTip(tr("Redo"));
    area->setUndoBar(back, forward, ui->button_restore_undo);
    area->setFlagDisplayControls(true);

    bridges_->defineTABbridges();
    for (const auto& [b, direction] : {std::pair{back, -1}, std::pair{forward, +1}})
        connect(b, &QPushButton::clicked, this, [this, direction] {
            tabDetail::guardedAction(this, "undo bar", [&] { bridges_->button_back_forward_action(direction); });
        });
    for (QPushButton* b : {back, forward}) {
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        const int direction = b == back ? -1 : +1;
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, b, direction](const QPoint& pos) { bridges_->bfContextMenu(direction, b->mapToGlobal(pos)); });
    }
    connect(ui->button_restore_undo, &QPushButton::clicked, this,
            [this] { tabDetail::guardedAction(this, "undo bar", [&] { bridges_->restoreCurrentSettings(); }); });

    moveStepButtons();
    installStepCommands();
    area->setFlagPrevPropagation(FlagPrevPropagationTabSplitter);
    // A tab built from now on gets what the window gave the others.
    tabWidgets_.onEachTab([this](int, gFluxa_Tab* tab) {
        if (tabsDefined_ && tab != ui->tabAreaWidget) setupLateTab(tab);
    });
    tabWidgets_.onEachTab([this](int, gFluxa_Tab* tab) { imageListLock().joinImageListLock(tab); });
    tabsDefined_ = true;
}

gFluxa_Tab* gFluxa::tab(const QString& TABname) const { return tabWidgets_[tabWidgets_.indexOf(TABname)]; }

gFluxa_Tab* gFluxa::buildShell(gFluxa_Tab* shell) {
    shell->buildForm();
    // Its pane shows it as it shows a tab built whole: the hide kept it
    // off the window only.
    shell->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    return shell;
}

void gFluxa::makeMivraRun() {
    MivraRun::Window mivra;
    mivra.window = this;
    mivra.vis = static_cast<Vis_Tab_Mivra*>(tab(QStringLiteral("Vis_Mivra")));
    mivra.input = tab(QStringLiteral("Input_Mivra"));
    mivra.process = w_Process_Mivra_;
    mivra.calibration = w_Calibration_;
    mivra.tabs = tabWidgets_;
    mivra.tabArea = ui->tabAreaWidget;
    mivra.buttonRun = ui->button_Run_Mivra;
    mivra.buttonAbort = ui->button_Abort_Mivra;
    mivra.labelUpdating = ui->label_updating_pairs;
    mivra.managingTabs = ui->w_Managing_Tabs;
    mivra.itemList = [this] { return &itemList(); };
    // A task that waited for the calibration to stop runs once the queue
    // has stopped too.
    mivra.closeIfRequested = [this] {
        if (runQueue_) runQueue_->closeIfRequested();
    };
    mivraRun_ = new MivraRun(mivra, this);
}

void gFluxa::setupLateTab(gFluxa_Tab* tab) {
    // The window's set-up, fonts and palette, as the tabs built with it had them.
    // Through its pane, so that the pass reaches every widget of the tab,
    // as the window's own pass did.
    setupWid(tab->parentWidget() ? tab->parentWidget() : tab);
    if (look_->fontPixelSize() != ::fontPixelSize) ::setFontPixelSize(tab, look_->fontPixelSize());
    look_->setTabTitleFonts(tab, look_->fontPixelSize());
    look_->setLogFonts();
    repaintWidgets(tab, QApplication::palette());
}

void gFluxa::moveStepButtons() {
    onlyReadLabel_ = new QLabel(tr("Read-Only"), this);
    QFont f = onlyReadLabel_->font();
    f.setBold(true);
    f.setItalic(true);
    f.setPixelSize(look_->fontPixelSize() + 1);
    onlyReadLabel_->setFont(f);
    onlyReadLabel_->setStyleSheet(QStringLiteral("color: rgb(51, 102, 255);"));

    w_RCL_ = new QWidget(this);
    w_RCL_->setObjectName(QStringLiteral("w_RCL"));
    auto* row = new QHBoxLayout(w_RCL_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addItem(new QSpacerItem(24, 24, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(onlyReadLabel_);
    row->addItem(new QSpacerItem(5, 24, QSizePolicy::Fixed, QSizePolicy::Minimum));
    QPushButton* buttons[] = {ui->button_reset_step, ui->button_step_inherit, ui->button_copy_step,
                              ui->button_link_step};
    for (QPushButton* b : buttons) {
        ui->w_header->layout()->removeWidget(b);
        b->setFixedSize(stepCommandButton, stepCommandButton);
        b->setIconSize(QSize(stepCommandIcon, stepCommandIcon));
        row->addWidget(b);
        const QByteArray slot = b->objectName().toLatin1() + "_action()";
        if (stepCopyLink_->metaObject()->indexOfMethod(slot.constData()) >= 0) {
            const QByteArray method = b->objectName().toLatin1() + "_action";
            // Each action guards itself.
            connect(b, &QPushButton::clicked, this,
                    [this, method] { QMetaObject::invokeMethod(stepCopyLink_.get(), method.constData()); });
        }
    }
    // The row sits under the process trees; its commands are also in the
    // process list's context menu.
    ui->Explorer->processTree_layout->addWidget(w_RCL_);
    RCLbar_ = std::make_unique<StepCommandBar>(
        std::array<QAbstractButton*, 4>{ui->button_reset_step, ui->button_step_inherit, ui->button_copy_step,
                                        ui->button_link_step},
        this);
    ui->Explorer->processActionBar->additionalButtonBars.items.append(RCLbar_.get());

    TabAreaWidget* area = ui->tabAreaWidget;
    gFluxa_Tab::StepControls controls;
    controls.onlyReadLabel = onlyReadLabel_;
    controls.button_reset_step = ui->button_reset_step;
    controls.button_step_inherit = ui->button_step_inherit;
    controls.button_copy_step = ui->button_copy_step;
    controls.button_link_step = ui->button_link_step;
    controls.icon_link = QIcon(icons_path() + QStringLiteral("link.png"));
    controls.icon_unlink = QIcon(icons_path() + QStringLiteral("unlink.png"));
    area->setStepControls(controls);
}

void gFluxa::setLinkStepName(const QString& name) {
    if (RCLbar_) RCLbar_->setLinkStepName(name);
}

void gFluxa::setupStartingPages() {
    ExplorerSlot* ex = ui->Explorer;
    ui->projectPage->ITEM_HEIGHT = 80;
    ui->projectPage->title->setText(tr("Select a project"));
    ui->projectPage->setupPage(projectPageButtons(), ex->projectPageActions);
    ui->processPage->title->setText(tr("Select a process"));
    ui->processPage->setupPage(processData(), ex->processPageActions);
    ui->stepPage->title->setText(tr("Set up each step of the process"));
    ui->stepPage->setupPage(stepData(), ex->stepPageActions);
    ex->stepPage = ui->stepPage;
    for (StartingPage* page : {static_cast<StartingPage*>(ui->projectPage), static_cast<StartingPage*>(ui->processPage),
                               static_cast<StartingPage*>(ui->stepPage)})
        page->setFontPixelSize(look_->fontPixelSize());
}

// ================================================================ menus

void gFluxa::defineMenuActions() {
    // File menu entries reach the file operations by name.
    for (QAction* action : ui->menuFile->actions()) {
        if (action->isSeparator() || action == ui->aExit) continue;
        QString method = action->objectName();
        method.remove(QStringLiteral("action"));
        const QByteArray name = QStringLiteral("menu_%1_action").arg(method.toLower()).toLatin1();
        if (files_->metaObject()->indexOfMethod(name + "()") >= 0)
            connect(action, &QAction::triggered, this, [this, name] {
                tabDetail::guardedAction(this, "File menu",
                                         [&] { QMetaObject::invokeMethod(files_.get(), name.constData()); });
            });
    }
    connect(ui->aExit, &QAction::triggered, this, &QWidget::close);
    ui->actionDownload->setVisible(false);
    ui->actionSave->setEnabled(false);
    ui->actionClose->setEnabled(false);

    // The colour mode menu of the header.
    auto* paletteMenu = new QMenu(ui->button_colormode);
    for (int k = 0; k < paletteNames.size(); ++k) {
        QAction* a = paletteMenu->addAction(paletteNames.at(k));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, k] {
            tabDetail::guardedAction(this, "colour mode", [&] {
                GFLpar_.set(Gfl::paletteType, k);
                look_->setGFluxaPalette(k);
            });
        });
    }
    connect(paletteMenu, &QMenu::aboutToShow, this, [this, paletteMenu] {
        const int current = GFLpar_.get(Gfl::paletteType);
        for (int k = 0; k < paletteMenu->actions().size(); ++k)
            paletteMenu->actions().at(k)->setChecked(k == current);
    });
    connect(ui->button_colormode, &QToolButton::pressed, this,
            [this, paletteMenu] { paletteMenu->exec(ui->button_colormode->mapToGlobal(QPoint(0, ui->button_colormode->height()))); });
}

// ================================================================ window

void gFluxa::initialize() {
    pri.Info.yellow(QStringLiteral("||| Initializing gFluxa |||"));
    bool opened = false;
    if (QFileInfo::exists(lastcfgname())) opened = files_->open_workspace(lastcfgname(), true);
    if (!opened) {
        sync().adjustProjectSelection();
        look_->setGFluxaPalette(GFLpar_.get(Gfl::paletteType));
    }
    sync().adjustProcessSelection();
}

void gFluxa::setButtonRunVisible() {
    bool runnable = false;
    for (const Value& p : itemList().list().at(storeLevel::projects).list())
        if (p.isRecord() && p.record().get(Tre::FlagRunnable) && p.record().get(Tre::FlagQueue)) runnable = true;
    if (!runnable) {
        ui->button_Run->hide();
        ui->button_pause->hide();
        ui->w_progress_Proc->hide();
        ui->progress_Proc->setValue(0);
        ui->time_stamp->setText(QStringLiteral("Initializing..."));
    } else {
        const int v = ui->progress_Proc->value();
        const bool showRun = (v == 0 || v == ui->progress_Proc->maximum()) && FlagRun() == RunControl::idle;
        ui->button_Run->setVisible(showRun);
        ui->button_pause->setVisible(!showRun);
        ui->w_progress_Proc->setVisible(!showRun);
    }
    ui->tabAreaWidget->display_controls();
}

void gFluxa::setSwitchEnabled(bool FlagEnabled) {
    ExplorerSlot* ex = ui->Explorer;
    for (int k = 0; k < ex->projectTree->projectCount(); ++k)
        if (ModernSwitch* sw = ex->projectTree->projectSwitch(k)) sw->setEnabled(FlagEnabled);
    for (int row = 0; row < ex->processTree->topLevelItemCount(); ++row)
        if (ModernSwitch* sw = ex->processTree->processSwitch(row)) sw->setEnabled(FlagEnabled);
}

void gFluxa::disableDropping(bool flag) {
    // The addresses a run has taken must hold: no row of the project tree
    // or of the process list leaves its place while it runs. The bin keeps
    // its drags, which restore to the end of the list.
    ExplorerSlot* ex = ui->Explorer;
    ex->projectTree->setDragEnabled(!flag);
    ex->processTree->setDragEnabled(!flag);
}

ExplorerServices* gFluxa::explorer() { return ui ? ui->Explorer : nullptr; }

void gFluxa::addPlotToolBar() {
    if (w_Vis_ && w_Vis_->formBuilt()) w_Vis_->addPlotToolBar();
}

void gFluxa::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    QTimer::singleShot(0, this, [this] { ui->tabAreaWidget->setSPLlayout(); });
}
