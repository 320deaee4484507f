#pragma once
// Reset, copy and link of steps on the workspace store (no widgets): a step
// taken back to its never-run state with the later steps of its process, a
// step filled from a step of another process, two steps linked so that the
// slave follows its master. Steps are paired by step type, never by bare
// position: a pre-processing step sits at position 0 of a PIV process but at
// position 1 of a stereo process.

#include "core/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class ITEpar;

namespace stepLinks {

// Position of the step of type `stepType` in the process at `ind`, or -1.
int positionOfType(Value& store, const Value& ind, int stepType);
// Number of steps of the process at `ind`.
int stepCount(Value& store, const Value& ind);

// Gives the item at `ind` a new empty run record carrying its address,
// progress 0 and run state 0 in the item and in every version of every tab.
// The accumulator file of the old run is removed when no other step of the
// store still holds that run and `mayRemove` (when given) lets it, so that a
// later run cannot resume from the old sums.
void resetRunRecord(Value& store, const Value& ind, const std::function<bool(const QString&)>& mayRemove = {});
// The sums files on disk that a reset of `steps` removes: those of runs that
// no step outside them holds.
QStringList sumsRemovedByReset(Value& store, const std::vector<Value>& steps);
// The steps a reset of the step at `ind` sets back, in the order they are
// reset: never-run inactive earlier steps marked -1 (walking back), then the
// last step of the process down to the step itself.
std::vector<Value> resetOrder(Value& store, const Value& ind);

// The camera counts of two steps that must agree (pre-processing: Input
// records; calibration: Calibration records); none when they agree or the
// step type has no such rule.
std::optional<std::pair<int, int>> cameraMismatch(Value& store, const Value& slave, const Value& master);
QString cameraMessage(int ncamSlave, int ncamMaster);

// Copies the master step onto the slave step: every tab record stored at
// the slave address (a new version with FlagNew) copies the master's record
// except ind, link and Process; the slave item copies the master item
// except procdata, ind, link, Process and dependencies; the run record
// copies the master's except ind, link and Process. Refused (no value, the
// reason in `why`) when the two steps are of different step types.
std::optional<Value> copyPars(Value& store, const Value& slave, const Value& master, bool FlagNew,
                              QString* why = nullptr);

// The pairs (slave step address, master step address) that copying or
// linking the slave step at `slave` from `master` touches: every step of
// the slave's process up to the slave step, each with the master process's
// step of the same type; steps whose type the master process lacks are
// left out.
std::vector<std::pair<Value, Value>> pairsUpTo(Value& store, const Value& slave, const Value& master);

// Copies the graphics fields of the master's Vis record onto the slave's
// stored Vis record; false when either has none.
bool copyVIS(Value& store, const Value& slave, const Value& master);

// Candidates of the copy and link popups: for every process of the
// project's list other than the shown one, its active step of the shown
// step's type (not linked itself with FlagExcludeLinked); key "N: name",
// value {ind, icon}.
ValueMap linkableSteps(Value& store, const Value& shown, bool FlagExcludeLinked);

} // namespace stepLinks
