#pragma once
// The cross-tab copies of one step: what each tab's change hands to the
// other tabs' records, and the Log text of a step not yet run. Works on
// records only (current ones or stored ones), so the window, the folder
// loop and the tests share it.

#include "core/workspaceRecords.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Tab name -> that tab's record of the step; a tab without a record is
// absent (or its record is a placeholder).
using StepRecords = QHash<QString, TABpar*>;

// What the records alone cannot carry: widgets the window shows or hides.
struct BridgeEffects {
    bool resetVisSizes = false;    // the Vis tab recomputes its view limits
    bool inputSelection = false;   // the Input selection is to be written to its stored version
    std::optional<bool> mivraShown; // the calibration tool's logo and Run button
    std::optional<bool> mivraPanes; // the calibration tool's three panes
};

// The record of a tab, or null when the step has none there.
TABpar* stepRecord(const StepRecords& records, const QString& TABname);

// The copies made after `changed` was set. `item` is the step's item (its
// run record gives the run identifier and state); `calOld` and
// `inpMivraOld` are the Calibration and Input_Mivra records as last shown.
BridgeEffects bridgeStep(const QString& changed, const StepRecords& records, const ITEpar& item,
                         const TABpar* calOld = nullptr, const TABpar* inpMivraOld = nullptr);

// First existing image of an Input record (cameras, then frames a and b,
// then pairs); none when there is no pair or none exists.
std::optional<QString> firstExistingImage(const TABpar& INP);
// Digits of the result-file number for `nimg` pairs.
int resultDigits(int nimg);

// Log text of a step not yet run, from the tabs' readiness in `order`.
QString logBridgeText(const StepRecords& records, const QStringList& order, const ITEpar& item);
