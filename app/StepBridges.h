#pragma once
// The step shown in the tab area, across its tabs: the bridges (one version
// in every history, the cross-tab copies after a tab was set, the Log text,
// the modified marks), the step-wide undo, redo and restore, what a step
// passes to the later steps of its process, and the records of a step that
// the tabs' checks read.

#include "app/TabBridge.h"
#include "core/Value.h"
#include "core/workspaceRecords.h"
#include "gui/TabList.h"
#include "gui/gFluxa_Tab.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ExplorerPanel;
class StepTabs;
class TabAreaWidget;
class QWidget;
class dataTreePar;

class StepBridges {
public:
    // What the bridges use of the window they work in.
    struct Host {
        // Takes the focus before a version is left, ending an edit under way.
        QWidget* window = nullptr;
        // The workspace store, the selection and the step's row.
        ExplorerPanel* explorer = nullptr;
        TabAreaWidget* tabArea = nullptr;
        // The window's tabs in tab-area order, the tab area last (a copy
        // sharing the window's list, filled as the window builds it).
        TabList tabs;
        // The workspace record: an edit marks it modified.
        ::GFLpar* workspace = nullptr;
        // Project and process row labels and the title header.
        std::function<void(const Value&)> adjustItemWidgets;
        // Copies the step at `ind` onto the steps linked to it.
        std::function<void(const Value&)> adjustDependencies;
        // The calibration tool's logo and Run button shown or hidden.
        std::function<void(bool)> showMivraControls;
    };

    explicit StepBridges(Host host);
    ~StepBridges();
    StepBridges(const StepBridges&) = delete;
    StepBridges& operator=(const StepBridges&) = delete;

    // Installed in every tab: one version in every history, the cross-tab
    // copies after a tab was set, the modified marks.
    void defineTABbridges();
    void bridge(const QString& TABname);
    void logBridge();
    void setTABpar_bridge(gFluxa_Tab* tab, bool FlagAdjustPar, bool FlagCallback);
    void setTABpars_at(const Value& ind, bool FlagAdjustPar = false, bool FlagBridge = true,
                       gFluxa_Tab* widget = nullptr);
    // After `changed` was set in the stored records of the step at `ind`
    // (not the step on show): its bridge, then every other tab of the step
    // adjusts its stored record as it adjusts its own and bridges on.
    void adjustStoredStep(const Value& ind, const QString& changed);
    // The item's row and the explorer's copy of it, after its stored record changed.
    void refreshStepItem(ITEpar* item);
    void button_back_forward_action(int step);
    // The history menu of the step (undo -1, redo +1), read from the tab
    // area, whose versions carry every edit's label.
    QList<gFluxa_Tab::HistoryEntry> historyMenuEntries(int direction) const;
    void bfContextMenu(int direction, const QPoint& globalPos);
    // Pushes the step at `ind` into the later steps of its process and
    // re-shows the step when it is one of them.
    void inheritance(const Value& ind);
    // After an edit: later steps take this one's settings, untouched steps its
    // Input, Output and Vis records; the process's rows are checked again.
    void passOn(const Value& ind);
    void restoreCurrentSettings();
    // Marks stored steps (all, or the one at `ind`) as adjusted or not and,
    // with FlagInit, validates them in every tab; false when `ind` names
    // no item.
    bool checkProcesses(bool FlagInit = false, const std::optional<Value>& ind = std::nullopt);
    // Validates the stored step at `ind` again in every tab and, when it is
    // the step on show, shows what the checks found; false when no item.
    bool recheckStep(const Value& ind);
    // A step shown at an older version (undo) is shown at its newest one,
    // the version a run takes.
    void showNewestOfUndoneStep();
    // The current records of the shown step, by tab name.
    StepRecords currentRecords() const;
    // The stored item of the shown step; null when none is shown.
    const ITEpar* shownItem();
    // The address of the step on show (the tab area's).
    const Value& shownStepInd() const;

    // Steps of the shown step's process whose Input, Output and Vis records
    // the shown step can copy (step name -> {ind, icon}).
    ValueMap IOVheritableSteps() const;
    // The shown step takes the Input, Output and Vis records of the step at
    // `ind_master` as one new version (none when nothing changes).
    void IOVcopy(const Value& ind_slave, const Value& ind_master);

    // The records of the step's other tabs, for the checks of a tab.
    const ::TABpar* stepTabRecord(const QString& tabName, const Value& ind, bool shown) const;
    const dataTreePar* stepRunRecord(const Value& ind) const;
    // The bridge from the Vis tab on the stored step at `ind`: its Input
    // selection takes the Vis image, camera and frame (the Input tab's
    // current record too when it shows the step).
    void visSelectionToInput(const Value& ind);

private:
    Value& store() const;
    gFluxa_Tab* tab(const QString& TABname) const;
    void markModified(const Value& ind);
    void reloadShownStep(const Value& ind);
    StepRecords storedRecords(const Value& ind) const;
    void adjustStoredRecord(gFluxa_Tab* tab, const Value& ind);
    void reloadShownRecords();
    void refreshProcessRows(const Value& ind);
    QList<gFluxa_Tab*> IOVtabs() const;

    Host host_;
    std::unique_ptr<StepTabs> stepTabs_;
};
