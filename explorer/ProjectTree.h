#pragma once
// The projects of the workspace, one row each. The tree owns the workspace
// store (its itemList, laid out as ProcessStore.h says) and binds every
// tab's version store to its level. Selecting a row makes that project the
// current one for the process list and the bin.

#include "core/workspaceRecords.h"
#include "explorer/ActionButtonBar.h"
#include "explorer/RowNameEditor.h"
#include "gui/TabList.h"
#include "gui/FluxaTree.h"
#include "gui/addwidgets_ps.h"
#include "gui/gFluxaServices.h"

#include <QPointer>

#include <functional>
#include <optional>

class ModernSwitch;
class ProcessTree;
class gFluxa_Tab;

class ProjectTree : public FluxaTree, public TreeTitleFonts, public ActionTree {
    Q_OBJECT
public:
    explicit ProjectTree(QWidget* parent = nullptr, ActionButtonBar* projectActionBar = nullptr,
                         int tabCount = 12);

    ActionButtonBar* actionBar = nullptr;
    // The current project (shared with the process trees and the explorer)
    // and the record that stands for none.
    TREpar TRE;
    TREpar TREpar_None;
    // The process list, whose switches follow the project's switch.
    ProcessTree* processTree = nullptr;
    QString initialStyleSheet;

    // Hooks, each called as it is at the moment of the call.
    std::function<void()> adjustSelection = [] {};
    std::function<void()> editingFinished = [] {};
    std::function<void()> modifyWorkspace = [] {};
    std::function<void()> adjustSwitches = [] {};
    // Handlers the main window replaces (open, save, save as, close, clean).
    std::function<void()> button_info_action;
    std::function<void()> button_rename_action;
    std::function<void()> button_new_action;
    std::function<void()> button_open_action = [] {};
    std::function<bool()> button_save_action = [] { return false; };
    std::function<bool()> button_saveas_action = [] { return false; };
    std::function<void()> button_close_action;
    std::function<void()> button_clean_action;

    Value& store() { return itemList; }
    int projectCount() const;
    // Grows the store to its levels and binds the tabs' version stores.
    // Tab k keeps its versions in store level 2 + k, from when it is built.
    void setupWidgets(const TabList& widgets);
    void setupLevels(int tabCount);
    Value createProject(const TREpar& TRE) const;
    QTreeWidgetItem* createProjectItem(std::optional<int> ind = std::nullopt, bool FlagNewItem = true);
    // Rows for every stored project (after the store was filled).
    void showProjects();
    void setProjectItemWidget(QTreeWidgetItem* item, TREpar& TRE);
    TREpar* storedProject(int row);
    ModernSwitch* projectSwitch(int row) const;
    void toogleProcesses(TABpar* TRE);

    void resetImNumber(std::optional<int> kin = std::nullopt, std::optional<int> kfin = std::nullopt) override;
    // Every address inside projects from row `from` on names its project
    // row again, links kept.
    void readdressProjects(int from = 0);

    void tree_item_selection();
    void setButtonLayout();
    void printProjects();

    void startEditing(QTreeWidgetItem* item);
    void finishEditing();
    bool isEditing() const { return nameEditor_.editor() != nullptr; }
    CustomLineEdit* editor() const { return nameEditor_.editor(); }

    void copy_cut_delete_action(bool FlagCut = false, bool FlagDelete = true);
    // Asks and removes the selected project; true when it was removed.
    bool closeProject();
    void cleanProjects();
    void clean_action();
    void clean_workspace();

    void titleFont(QLabel* label, int fPixelSize) override;
    void subTitleFont(QLabel* label, int fPixelSize) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int fontSize() const;
    QTreeWidgetItem* buildRow(int row);
    void installHandlers();
    RowNameEditor nameEditor_;
    int tabCount_ = 12;
};
