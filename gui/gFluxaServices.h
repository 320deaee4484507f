#pragma once
// What the tabs need of the project explorer and of the main window. The
// explorer and the main window implement these interfaces; every default
// does the least: a tab that has neither (a tab built on its own, a test)
// sees no run in progress, no explorer selection and no linked steps.
//
// A tab finds them on its `gui` (the main window) with dynamic_cast.

#include "core/TabTools.h"
#include "core/procTools.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QMovie;

// Title fonts of a tree whose rows carry title and subtitle labels.
class TreeTitleFonts {
public:
    virtual ~TreeTitleFonts() = default;
    virtual void titleFont(QLabel* label, int size) = 0;
    virtual void subTitleFont(QLabel* label, int size) = 0;
};

// A step row widget whose "title_step" label has a font of its own.
class StepTitleFonts {
public:
    virtual ~StepTitleFonts() = default;
    virtual void stepTitleFont(QLabel* label, int size) = 0;
};

class ExplorerServices {
public:
    virtual ~ExplorerServices() = default;

    // Records of the process that the address names (project, tree and
    // process are read): the process item first, then its step items. The
    // base fields `name`, `ind` and `flagRun` are what tabs read. Empty when
    // the store has no such process.
    virtual QList<const TABpar*> ITEsfromInd(const Value& ind) const {
        Q_UNUSED(ind);
        return {};
    }
    // `step` of the selection record: the selected row within its process
    // (0 the process row, k the k-th step); none when no row is selected.
    virtual std::optional<int> selectedStep() const { return std::nullopt; }
    // The current selection lies in the process tree.
    virtual bool currentTreeIsProcessTree() const { return false; }
    // The step bar's button of the current step; null when the selection is
    // no step or its step has no button.
    virtual QAbstractButton* currentStepButton() { return nullptr; }

    // Title fonts of the project tree and of the process tree; null while
    // they do not exist.
    virtual TreeTitleFonts* projectTreeFonts() { return nullptr; }
    virtual TreeTitleFonts* processTreeFonts() { return nullptr; }
};

class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    virtual RunControl FlagRun() const { return RunControl::idle; }
    // The run record of the step that runs now (its `ind` names the step);
    // null while none runs.
    virtual const TABpar* runningProcdata() const { return nullptr; }
    // The animated gear of the queue switches and the running mark of step
    // rows; null when the window has none.
    virtual QMovie* gearMovie() { return nullptr; }
    virtual QMovie* runningMovie() { return nullptr; }
    // Font size of the workspace (its record's `fontPixelSize`).
    virtual int workspaceFontPixelSize() const { return 14; }
    // The explorer panel; null while there is none.
    virtual ExplorerServices* explorer() { return nullptr; }
    // The row of the read-only label and the four step buttons under the
    // process tree; null while there is none.
    virtual QWidget* w_RCL() { return nullptr; }
    // Name of the link entry of the step-button bar ("Link step to..." or
    // "Unlink step").
    virtual void setLinkStepName(const QString& name) { Q_UNUSED(name); }

    // Removes the link of the step at `ind` and reloads its records.
    virtual void unlink_pars(const Value& ind) { Q_UNUSED(ind); }
    // Gives the step at `ind` and the later steps a new run record.
    virtual void reset_step(const Value& ind) { Q_UNUSED(ind); }
    // Steps of the current process whose Input, Output and Vis records can
    // be inherited (step name -> {ind, icon}).
    virtual ValueMap IOVheritableSteps() const { return {}; }
    // Steps of the same type in other processes (label -> {ind, icon}),
    // only those without a link of their own when FlagExcludeLinked.
    virtual ValueMap linkableSteps(bool FlagExcludeLinked) const {
        Q_UNUSED(FlagExcludeLinked);
        return {};
    }
};

// The services of a main window, or null when the widget offers none.
inline MainWindowServices* mainWindowServices(QWidget* gui) { return dynamic_cast<MainWindowServices*>(gui); }
inline ExplorerServices* explorerServices(QWidget* gui) {
    auto* main = mainWindowServices(gui);
    return main ? main->explorer() : nullptr;
}

// The records of a step's other tabs, for a tab whose checks need them (the
// Output tab's region check reads the Process or Disparity windows and fills
// a run record for the engine). The main window implements it.
class dataTreePar;
class StepRecordServices {
public:
    virtual ~StepRecordServices() = default;
    // The record of the step's tab named `tabName` ("Input", "Process",
    // "Process_Min", "Process_Disp"): the record that tab shows now when
    // `shown`, else the stored version at `ind`. Null when there is none.
    virtual const TABpar* stepTabRecord(const QString& tabName, const Value& ind, bool shown) const {
        Q_UNUSED(tabName);
        Q_UNUSED(ind);
        Q_UNUSED(shown);
        return nullptr;
    }
    // The run record of the step item at `ind`; null when there is none.
    virtual const dataTreePar* stepRunRecord(const Value& ind) const {
        Q_UNUSED(ind);
        return nullptr;
    }
    // The step's Input selection takes the image, camera and frame of its
    // Vis record at `ind`, as an edit of the Vis tab carries them (the Vis
    // tab moved its view by itself, and the next show of the step starts
    // from the Input selection).
    virtual void visSelectionToInput(const Value& ind) { Q_UNUSED(ind); }
};

inline StepRecordServices* stepRecordServices(QWidget* gui) { return dynamic_cast<StepRecordServices*>(gui); }
