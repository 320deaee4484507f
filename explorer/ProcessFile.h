#pragma once
// The process file: one process with its item records and the version
// history of every tab, one entry per level of a process tree's view, each a
// one-element list. Writing, checking and inserting it work on the store.

#include "explorer/ProcessStore.h"

#include <QString>

#include <functional>
#include <memory>

// A step's run-state code as a file keeps it when the step is caught queued
// or running, states only a run holds.
using RestingCode = std::function<int(const ITEpar& step)>;
// What such a step was before the run: paused (-1) when its run record has
// been set up for a run, not run (0) otherwise.
int restingRunState(const ITEpar& step);
// Every step of a process file's list caught queued or running takes its
// resting code, in its item, its run record and its tab records.
void settleRunStates(Value& list, const RestingCode& restingCode = restingRunState);
// The same as an import settles them: further, an active step stopped with
// a run record never set up comes in never run.
void settleImportedRunStates(Value& list);

// The file's list for the process at `row` of the view.
Value processFileList(ProcessView& view, int row);
// The file's list with its steps at rest: a copy of its own, which a write
// elsewhere may take while the store goes on changing.
Value settledProcessFileList(ProcessView& view, int row, const RestingCode& restingCode = restingRunState);
// Writes it with saveList; throws std::runtime_error when writing fails.
void saveProcessFile(ProcessView& view, int row, const QString& filename,
                     const RestingCode& restingCode = restingRunState);

// Why a loaded list is no process file this view can take (too short, wrong
// record classes, steps and slots that do not match); empty when it is one.
QString processFileProblem(ProcessView& view, const Value& list);
// The name of the file's process item record, or empty.
QString processFileName(const Value& list);

// Adds the file's process after the last row of the view: addressed to its
// new row, unlinked (items, run records and every tab record in every
// version), no dependencies, its steps at rest. Throws std::invalid_argument with the problem
// when the list is no process file. Returns the new row.
int insertProcessFile(ProcessView& view, const Value& list);

// A process name made into a file name: blanks become "_", and so does every
// character that would leave the chosen folder or that file systems refuse
// (separators, drive colons, wildcards, quotes, control characters); a name
// of dots only becomes "_". Never empty.
QString processFileStem(const QString& processName);

// The file a Save as writes for the typed `name`: a trailing `ext` removed,
// the root put in normal form, then `ext` appended.
QString processFileTarget(const QString& name, const QString& ext);

// The run record of a paused step as its own process file (in its Output
// folder) holds it, when that file stored the same run (name_proc) later
// than the step's record did (storeTime) and reads whole, sums included:
// the step moved on after its workspace was written (a crash before the
// next write of the last workspace, another window). Null otherwise, and
// for steps that are not paused. `file` receives the process file's name.
std::unique_ptr<dataTreePar> laterStoreOnDisk(const ITEpar& step, QString* file = nullptr);
// The run record of a step not run in its workspace as the process file
// `processFile` holds it, when that file stored the run `run` (a run the
// workspace's window started for the step and did not write down before a
// crash) and reads whole, sums included. Null otherwise.
std::unique_ptr<dataTreePar> startedStoreOnDisk(const ITEpar& step, const QString& run, const QString& processFile);

// The process file of an accumulator file (its root without "_data", same
// extension); empty when `filename` is none.
QString processFileOfDataFile(const QString& filename);
