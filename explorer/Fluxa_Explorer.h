#pragma once
// The explorer panel, the left side of the main window: the project tree
// with its bar above the process area (the process-type bar with the bin
// button, the bars of the list and of the bin, the step bar, and the list
// and the bin side by side). It keeps no data of its own: the project tree
// holds the workspace store and the panel shows one project of it at a
// time, turns selections into the shared selection record and hands the
// selected step to the tabs.
//
// For the main window:
//   auto* explorer = new Fluxa_Explorer(parent);
//   explorer->setGui(mainWindow);                // its MainWindowServices
//   explorer->setWidgets(twelveTabs);            // binds the store levels
//   explorer->stepPage = stepStartingPage;
//   explorer->adjustProcessSelection = [...]{};  // and the other hooks
//   explorer->store()                            // the workspace store

#include "core/workspaceRecords.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/ProcessButtons.h"
#include "explorer/ProcessTree.h"
#include "explorer/ProjectTree.h"
#include "explorer/StartingPage.h"
#include "explorer/TreeIcons.h"
#include "gui/TabList.h"
#include "gui/gFluxaServices.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QHBoxLayout;
class QScrollArea;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class gFluxa_Tab;

class Fluxa_Explorer : public QWidget, public ExplorerServices {
    Q_OBJECT
    Q_PROPERTY(QWidget* gui READ getGui WRITE setGui)
public:
    explicit Fluxa_Explorer(QWidget* parent = nullptr);

    QWidget* gui = nullptr;
    // The main window for the panel and every widget in it.
    void setGui(QWidget* window);
    QWidget* getGui() const { return gui; }
    // The current item: a copy of the selected process or step item.
    ITEpar ITE;
    TreeIcons treeIcons;

    QVBoxLayout* main_layout = nullptr;
    QSplitter* Explorer_main_splitter = nullptr;
    QWidget* projectWidget = nullptr;
    QVBoxLayout* projectTree_layout = nullptr;
    ActionButtonBar* projectActionBar = nullptr;
    QScrollArea* scroll_area_projectTree = nullptr;
    ProjectTree* projectTree = nullptr;
    QWidget* processWidget = nullptr;
    QVBoxLayout* processTree_layout = nullptr;
    ProcessButtonBar* processButtonBar = nullptr;
    ActionButtonBar* processActionBar = nullptr;
    ActionButtonBar* binActionBar = nullptr;
    QHBoxLayout* stepButton_layout = nullptr;
    StepButtonBar* stepButtonBar = nullptr;
    QSplitter* Explorer_tree_splitter = nullptr;
    QScrollArea* scroll_area_processTree = nullptr;
    QScrollArea* scroll_area_binTree = nullptr;
    ProcessTree* processTree = nullptr;
    ProcessTree* binTree = nullptr;
    QToolButton* binButton = nullptr;

    // The twelve tabs in the main window's order, the tab area last.
    TabList widgets;
    ProcessTree* currentTree = nullptr;
    StartingPage* stepPage = nullptr;
    // The step shown at an older version (its address), if any.
    std::optional<Value> undoInd;
    StartingPage::Actions projectPageActions, processPageActions, stepPageActions;

    // Hooks the main window installs; each called as it is at the call.
    std::function<void()> adjustProcessSelection = [] {};
    std::function<void(const Value& ind)> inheritance = [](const Value&) {};
    // Re-checks a step in every tab at its stored version; true when found.
    std::function<bool(const Value& ind)> checkProcesses = [](const Value&) { return false; };
    // Shows or hides the calibration tool's logo and run button.
    std::function<void(bool visible)> showMivraControls = [](bool) {};
    // What the folder loop asks of the main window: a step copied onto a
    // new version (the new address), a step linked with its predecessors,
    // a copied step's input moved to another folder, a run record back to
    // never run.
    std::function<std::optional<Value>(const Value& slave, const Value& master, bool FlagNew)> copy_pars =
        [](const Value&, const Value&, bool) { return std::optional<Value>(); };
    std::function<std::optional<Value>(const Value& slave, const Value& master, bool FlagSet)> link_pars =
        [](const Value&, const Value&, bool) { return std::optional<Value>(); };
    std::function<void(const Value& ind, const QString& folder)> changeFolder = [](const Value&, const QString&) {};
    std::function<void(const Value& ind)> resetRunRecord = [](const Value&) {};

    // The shared selection record and the workspace store.
    TREpar& TRE() { return projectTree->TRE; }
    Value& store() { return projectTree->itemList; }
    void setWidgets(const TabList& tabs);
    // How each store level makes the record of a new step, in both trees.
    void setStoreTabs(const StoreTabs& tabs);

    // Accessors of the store's items (the stored objects themselves).
    Value& itemsFromTRE(const TREpar& TRE);
    Value& itemsFromInd(const Value& ind);
    ITEpar& ITEfromTRE(const TREpar& TRE);
    ITEpar& ITEfromInd(const Value& ind);

    // Panel.
    void binButton_action(bool FlagTreeSelection = true);
    void tree_splitter_action(bool FlagTreeSelection = true);
    void processTree_item_selection(ProcessTree* tree);
    void adjustProjectSelection();
    // A process of `type` at the end of the list, selected.
    void addProcess(int type);
    // Shows the bar of `tree` with its buttons enabled for its selection.
    void setProcessActionButtonLayout(ProcessTree* tree);

    // Steps.
    std::pair<std::optional<int>, std::optional<int>> arrangeCurrentProcess(ProcessTree* tree);
    void hideStepButtons();
    void setProcessFlagRun(const Value& ind);
    void selectStep();
    void stepButton_action(StepButton* button, int type);
    void stepPageAction(int type);

    // Status.
    void setITElayout(ITEpar* stored = nullptr);
    // The messages of the stored step's readiness check (the earlier steps
    // it waits for, the warnings of its tab records), as its status words
    // them before it is queued; empty when there are none.
    QString readinessMessages(ITEpar& stored);
    // Whether the current item is the step at `ind`. A process row is none
    // of its steps, although its address names the first one.
    bool currentItemIsStep(const Value& ind) const;
    void updateItemWidget(const ITEpar& item);
    void cancelUndo(std::optional<Value> ind = std::nullopt);
    void updateSwitchMovies(const Value& ind, bool FlagStart = false);
    void updateProjectSwitchMovie(const Value& ind, bool FlagStart = false);
    void updateProcessSwitchMovie(const Value& ind, bool FlagStart = false);

    // ExplorerServices.
    QList<const TABpar*> ITEsfromInd(const Value& ind) const override;
    std::optional<int> selectedStep() const override;
    bool currentTreeIsProcessTree() const override;
    QAbstractButton* currentStepButton() override;
    TreeTitleFonts* projectTreeFonts() override { return projectTree; }
    TreeTitleFonts* processTreeFonts() override { return processTree; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildPanel();
    void wire();
    ProcessTree* treeOf(int t) { return t == 1 ? binTree : processTree; }
    int currentProject();
    // The newest record of step c of process `row` in tab level k of tree t.
    TABpar* newestRecord(int k, int t, int row, int c);
    TABpar* recordAtInd(int k, const Value& ind);
    struct Readiness {
        bool ready = true;
        QStringList messages;
    };
    // From the current tabs' records for the current item, else from the
    // stored records at the item's address.
    Readiness readiness(ITEpar& item, bool stored);
};
