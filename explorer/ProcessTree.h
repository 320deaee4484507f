#pragma once
// The processes of the current project and their steps: the process list,
// or the bin of deleted processes. Rows follow the store (ProcessStore.h)
// of one project and tree; every structural edit renumbers the addresses
// and re-points the links between steps, and marks the project modified.

#include "explorer/ActionButtonBar.h"
#include "explorer/ProcessStore.h"
#include "gui/FluxaTree.h"
#include "gui/gFluxaServices.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ModernSwitch;
class QLabel;
class StepItemWidget;

class ProcessTree : public FluxaTree, public TreeTitleFonts, public ActionTree {
    Q_OBJECT
public:
    // A bin when `restoreTree` (the process list) is given.
    explicit ProcessTree(QWidget* parent = nullptr, ProcessTree* restoreTree = nullptr,
                         ActionButtonBar* actionBar = nullptr);

    bool FlagBin = false;
    ProcessTree* restoreTree = nullptr;
    QString name;
    ActionButtonBar* actionBar = nullptr;

    // The store and the current project record (shared with the explorer);
    // the tree shows nothing while either is missing or no project is set.
    Value* store = nullptr;
    TREpar* TRE = nullptr;
    // The explorer's current item, shared with the other trees.
    ITEpar* ITE = nullptr;
    StoreTabs storeTabs = defaultStoreTabs();
    // Link bookkeeping used by the renumbering; by default the store's own.
    SetLinks setLinks;

    // Hooks; each called as it is at the moment of the call.
    std::function<void()> editingFinished = [] {};
    std::function<void()> adjustSwitches = [] {};
    // The queue switch of a project row; none without a project tree.
    std::function<ModernSwitch*(int project)> projectSwitch;

    // Drag state.
    bool FlagExternalDrag = false;
    QString initialStyleSheet;
    // The tree in which the current drag of rows started (both trees).
    static inline QPointer<ProcessTree> eventSender;

    // The current project's row, or -1.
    int project() const;
    int treeIndex() const { return FlagBin ? 1 : 0; }
    ProcessView view();
    bool hasView() const;

    // A new process of `type` at `ind` (default: after the last row), or
    // the stored process at `ind` shown again without FlagNewItem.
    QTreeWidgetItem* createProcessItem(int type, std::optional<int> ind = std::nullopt, bool FlagNewItem = true,
                                       const QString& name = {});
    // Empties the tree and shows every stored process of the project.
    void showProcesses();
    void setProcessItemWidget(QTreeWidgetItem* item, ITEpar& ITE);
    void setStepItemWidgets(QTreeWidgetItem* parentItem, int row);
    // Shows or hides a step row, giving it its widget when first shown.
    void setStepRowShown(QTreeWidgetItem* stepItem, bool shown);
    // Column-0 mark of a step row: linked, unedited, or the undone mark.
    void setStepMarker(QTreeWidgetItem* stepItem, const ITEpar& step, bool undone = false);
    // The stored item of a row (k 0: the process item).
    ITEpar* itemOfRow(int row, int k = 0);
    // The queue switch of a process row; none when the row has no widget.
    ModernSwitch* processSwitch(int row) const;

    void resetImNumber(std::optional<int> kin = std::nullopt, std::optional<int> kfin = std::nullopt) override;
    void dropLists(const QList<QTreeWidgetItem*>& items, const QList<int>& indexes) override;

    void toogleProject(TABpar* ITE);

    // Moves processes of the list to the top of the bin, unlinked.
    void deleteProcesses(QList<int> rows);
    // Moves processes of the bin to the end of the list.
    void restoreProcesses(QList<int> rows);
    // Removes processes of the bin for good.
    void removeProcesses(QList<int> rows);
    // The selected processes, through the bin or the list.
    void deleteSelected();
    void restoreSelected();

    void titleFont(QLabel* label, int fPixelSize) override;
    void subTitleFont(QLabel* label, int fPixelSize) override;
    void titleFont(QLabel* label) { titleFont(label, fontSize()); }
    void subTitleFont(QLabel* label) { subTitleFont(label, fontSize()); }

    void restoreStyleAfterDrag();
    // Writes the stored project record as modified and tells the owner.
    void markModified();

    static constexpr int numberedRole = Qt::UserRole + 1;
    // From this many processes at once the trees are built anew from the store.
    static constexpr int bulkRows = 1000;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ProcessTreeCommands;
    // Takes the rows out of the tree (the store entries are gone already):
    // one by one, or with 1000 and more by building the tree anew.
    void takeRows(const QList<int>& sortedRows);
    int fontSize() const;
    QTreeWidgetItem* buildRow(int row);
    // A row item with one child per step, not yet in the tree.
    QTreeWidgetItem* newRowItem(int row);
    void decorateRow(QTreeWidgetItem* item, int row);
    bool rowsFromOtherTree(const QMimeData* mime) const;
    QTreeWidgetItem* topLevelUnder(const QPoint& pos) const;
    int tabAreaLevel() const;
};
