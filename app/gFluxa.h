#pragma once
// The main window: the form with the explorer on the left and the tab area
// on the right, the eleven tabs bound to the workspace store, the worker
// pool started in the background, and the quit sequence.

#include "app/ExplorerSlot.h"
#include "app/StepBridges.h"
#include "app/WorkspaceFiles.h"
#include "gui/TabList.h"
#include "gui/gFluxa_Tab.h"
#include "core/NamesPIV.h"
#include "core/workspaceRecords.h"
#include "gui/gFluxaServices.h"
#include "gui/gPalette.h"

#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class MivraRun;
class QApplication;
class QLabel;
class RunQueue;
class StepCommandBar;
class StepCopyLink;
class WindowLook;
class TabAreaWidget;
class Vis_Tab;
class gFluxa_Tab;
class ImageTreeWidget;
class Ui_gFluxa;
class DebugMode;
class ExplorerSync;
class ImageListLock;
class HelpAndNews;
class ReleaseAndRelaunch;
class WorkerPool;

class gFluxa_signals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void printOutDated();
};

class gFluxa : public QMainWindow, public MainWindowServices, public StepRecordServices, public PaletteWindow {
    Q_OBJECT
public:
    gFluxa(bool flagDebug, QApplication* app, const QPalette& standardPalette);
    ~gFluxa() override;

    // ------------------------------------------------------------ form and parts
    Ui_gFluxa& form() { return *ui; }
    // The workspace record (fonts, geometry, release state, debug choices).
    ::GFLpar& GFLpar() { return GFLpar_; }
    const ::GFLpar& GFLpar() const { return GFLpar_; }
    // The window's own signal: the release state changed (the download button follows).
    gFluxa_signals* windowSignals() const { return signals_; }

    WindowExplorer* explorerPanel() const { return explorer_; }
    ::TREpar& TREpar() { return explorer_->selection(); }
    Value& itemList() { return explorer_->workspaceStore(); }

    // The tabs once built (null before; `tab` builds on need).
    gFluxa_Tab* w_Input() const { return w_Input_; }
    gFluxa_Tab* w_Output() const { return w_Output_; }
    gFluxa_Tab* w_Process() const { return w_Process_; }
    gFluxa_Tab* w_Log() const { return w_Log_; }
    Vis_Tab* w_Vis() const { return w_Vis_; }
    gFluxa_Tab* w_Process_Min() const { return w_Process_Min_; }
    gFluxa_Tab* w_Process_Disp() const { return w_Process_Disp_; }
    gFluxa_Tab* w_Calibration() const { return w_Calibration_; }
    gFluxa_Tab* w_Input_Mivra() const { return w_Input_Mivra_; }
    gFluxa_Tab* w_Process_Mivra() const { return w_Process_Mivra_; }
    gFluxa_Tab* w_Vis_Mivra() const { return w_Vis_Mivra_; }
    // The eleven tabs in tab-area order, then the tab area.
    TabList& tabWidgets() { return tabWidgets_; }
    const QStringList& tabNames() const { return tabNames_; }
    // The "Read-Only" label beside the step header.
    QLabel* onlyReadLabel() const { return onlyReadLabel_; }
    // The tab of that name, built on first need.
    gFluxa_Tab* tab(const QString& TABname) const;

    // ------------------------------------------------------------ run state
    RunControl FlagRun() const override;
    // Run/pause and the queue.
    RunQueue* runQueue() const { return runQueue_; }

    // ------------------------------------------------------------ worker pool
    // The step thread pool, the pair workers' pool and its header line (WorkerPool.cpp).
    WorkerPool& workerPool() { return *workerPool_; }

    // ------------------------------------------------------------ window
    void initialize();
    void setButtonRunVisible();

    // ------------------------------------------------------------ explorer synchronisation and the image-list lock
    // Modified marks, headers, File menu, pages and queue switches.
    ExplorerSync& sync() { return *sync_; }
    // The window held while the Input tab's image list is being edited.
    ImageListLock& imageListLock() { return *imageListLock_; }

    // ------------------------------------------------------------ bridges
    // The shown step across its tabs: bridges, step-wide history, what a
    // step passes on (app/StepBridges.h).
    StepBridges& bridges() { return *bridges_; }
    // The steps the shown step can copy its Input, Output and Vis from.
    ValueMap IOVheritableSteps() const override;

    // ------------------------------------------------------------ workspace and project files (WorkspaceFiles.cpp)
    WorkspaceFiles& files() { return *files_; }

    // ------------------------------------------------------------ look (WindowLook), title, header, keys (gFluxa_header.cpp)
    WindowLook& look() { return *look_; }
    void setGFluxaTitle();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ------------------------------------------------------------ quit (gFluxa_quit.cpp)
    // Asks before `task` runs; while the queue or the calibration runs, asks
    // to stop them and runs it once they have stopped. True when it ran or
    // is pending.
    bool pauseQuestion(const QString& taskDescription, const std::function<void()>& task, bool FlagFirstQuestion = true);
    void correctClose();
    // A signal to end (SIGTERM, SIGHUP): the quit without questions; a run
    // is paused and its writes waited for, the last workspace written.
    void quitOnSignal(int signal);
    // The quit sequence has stopped the workers.
    bool FlagClosing() const { return FlagClosing_; }

    // ------------------------------------------------------------ services
    PaletteWindow& paletteWindow() { return *this; }
    QWidget* mainWindow() override { return this; }
    QList<QWidget*> FloatingWindows() const override { return {}; }
    QWidget* aboutDialog() const override;
    QWidget* logChanges() const override;
    // Header logo and Help menu; debug mode; release check and further instances.
    HelpAndNews* help() const { return help_; }
    DebugMode* debugMode() const { return debugMode_; }
    ReleaseAndRelaunch* release() const { return release_; }
    // The splash handed over by the launch; it follows the logo once shown.
    void setSplash(QLabel* splash) { splash_ = splash; }
    void addPlotToolBar() override;
    QWidget* w_RCL() override { return w_RCL_; }
    void setLinkStepName(const QString& name) override;
    ExplorerServices* explorer() override;

    int workspaceFontPixelSize() const override { return GFLpar_.get(::GFLpar::F::fontPixelSize); }

    // The records of the step's other tabs, for the checks of a tab.
    const ::TABpar* stepTabRecord(const QString& tabName, const Value& ind, bool shown) const override;
    const dataTreePar* stepRunRecord(const Value& ind) const override;
    void visSelectionToInput(const Value& ind) override;

    // ------------------------------------------------------------ step reset, copy and link (StepCopyLink)
    StepCopyLink& stepCopyLink() { return *stepCopyLink_; }
    void reset_step(const Value& ind) override;
    void unlink_pars(const Value& ind_slave) override;
    ValueMap linkableSteps(bool FlagExcludeLinked) const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // While a run holds the explorer: no queue switch, no drag of a row.
    void setSwitchEnabled(bool FlagEnabled = true);
    void disableDropping(bool flag = true);
    void defineTabs();
    void makeMivraRun();
    // A tab made ahead without its form, built now.
    gFluxa_Tab* buildShell(gFluxa_Tab* shell);
    // A tab built after the window: the window-wide set-up, fonts and palette.
    void setupLateTab(gFluxa_Tab* tab);
    bool tabsDefined_ = false;
    void defineMenuActions();
    void setupStartingPages();
    void moveStepButtons();
    void makeWorkerPool();
    std::unique_ptr<WorkerPool> workerPool_;
    void makeWorkspaceFiles();
    std::unique_ptr<WorkspaceFiles> files_;
    void defineHeaderActions();
    // The explorer synchronisation and the image-list lock (gFluxa_sync.cpp).
    void makeSync();
    std::unique_ptr<ExplorerSync> sync_;
    std::unique_ptr<ImageListLock> imageListLock_;
    void installStepCommands();
    void makeRunQueue();
    void installFolderLoopHooks();
    // The folder loop's change of folder: the Input record of the step at
    // `ind` reads `folder`, the other tabs follow, every tab checks.
    void changeInputFolder(const Value& ind, const QString& folder);
    void makeStepCopyLink();
    std::unique_ptr<StepCopyLink> stepCopyLink_;
    void makeLook(const QPalette& standardPalette);
    std::unique_ptr<WindowLook> look_;

    std::unique_ptr<Ui_gFluxa> ui;
    gFluxa_signals* signals_ = nullptr;
    QApplication* app_ = nullptr;
    const QString name = QStringLiteral("Fluxa");
    QString PIVvers_;
    ::GFLpar GFLpar_;
    gFluxa_Tab* w_Input_ = nullptr;
    gFluxa_Tab* w_Output_ = nullptr;
    gFluxa_Tab* w_Process_ = nullptr;
    gFluxa_Tab* w_Log_ = nullptr;
    Vis_Tab* w_Vis_ = nullptr;
    gFluxa_Tab* w_Process_Min_ = nullptr;
    gFluxa_Tab* w_Process_Disp_ = nullptr;
    gFluxa_Tab* w_Calibration_ = nullptr;
    gFluxa_Tab* w_Input_Mivra_ = nullptr;
    gFluxa_Tab* w_Process_Mivra_ = nullptr;
    gFluxa_Tab* w_Vis_Mivra_ = nullptr;
    // The eleven tabs in tab-area order, then the tab area. A tab is built
    // the first time it is asked for (a loop over the list builds them
    // all); its member above is set then.
    TabList tabWidgets_;
    QStringList tabNames_;
    QWidget* w_RCL_ = nullptr;
    QLabel* onlyReadLabel_ = nullptr;
    // The step commands in the process list's context menu.
    std::unique_ptr<StepCommandBar> RCLbar_;
    NamesPIV namesPIV_;
    // Run/pause and the queue.
    RunQueue* runQueue_ = nullptr;
    // The calibration run (Run/Save and Abort of the calibration tool).
    MivraRun* mivraRun_ = nullptr;
    bool FlagGuiInit_ = false;
    // Set once the quit sequence stops the workers; the close it raises is
    // then accepted.
    bool FlagClosing_ = false;
    // The quit was asked by a signal: nothing waits for an answer.
    bool FlagQuietQuit_ = false;
    // The splash handed over by the launch.
    QPointer<QLabel> splash_;
    // Header logo, Help menu, What's new and Changes.
    HelpAndNews* help_ = nullptr;
    // Debug mode, its keys and its menu.
    DebugMode* debugMode_ = nullptr;
    // Release check, download button and further instances.
    ReleaseAndRelaunch* release_ = nullptr;
    WindowExplorer* explorer_ = nullptr;
    void makeStepBridges();
    std::unique_ptr<StepBridges> bridges_;
    bool flagDebug_ = false;
};
