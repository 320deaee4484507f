#pragma once
// What a step passes to the later steps of its process, written into every
// stored version of them: the minimum background of a pre-processing step,
// the calibration files of a calibration step, whether a disparity
// correction precedes the stereo step. Works on the workspace store.

#include "core/Value.h"

#include <functional>
#include <vector>

class TABpar;

class dataTreePar;

// Pushes the step at `ind` (five-part address) into the later steps of its
// process. Returns whether any rule applied.
bool inheritance(Value& store, const Value& ind);
// `inheritance` for every step before the one at `ind`, in order.
void getInheritance(Value& store, const Value& ind);

// After a disparity step was stored: the resolution and the laser plane it
// found go to its own Output record (the version at its `ind`), to the newest
// Output record of the next step and to that step's run record, so that the
// stereo step runs on the corrected plane. `xres` follows `res` where the
// record is in physical units. Returns whether anything was passed.
bool passDisparityResults(Value& store, const dataTreePar& disparity);

// Seeds the steps of the process that nobody has touched yet (one version,
// never run) with the Input, Output and Vis records of the step at `ind`;
// returns the positions seeded. Calibration and inactive steps seed nothing.
std::vector<int> IOVinheritance(Value& store, const Value& ind);

// The version list of one tab for the step at `ind`; null when none.
Value* tabVersions(Value& store, const QString& TABname, const Value& ind);
// The newest stored version of a tab's record for the step at `ind`.
TABpar* newestRecord(Value& store, const QString& TABname, const Value& ind);
// Calls `f` on the item list of every process of the store, the bins skipped.
void forEachProcess(Value& store, const std::function<void(Value& items)>& f);
