#pragma once
// Run starts no step whose files another step writes: two processes on one
// output folder and root (a pasted copy given other images) would each
// replace the other's results, sums, process file, configuration and logs
// without a word. The steps Run would start are compared with one another
// and with every step of the workspace whose files are on disk (done or
// paused); the steps of one process share their process file and history
// by design, and are not compared, nor a linked step and its master.

#include "core/Value.h"
#include "core/stepFiles.h"

#include <QList>
#include <QString>

#include <optional>

class ITEpar;

// What the names of the files of the step `item` of `store` depend on: its
// run record's once it has run, else one set up from its newest tab
// records, as its start sets it up; none when they cannot set one up.
std::optional<StepOutputs> plannedStepOutputs(Value& store, const ITEpar& item);

class SharedFilesCheck {
public:
    // The refusal of the run, naming each pair of steps and a file both
    // write; empty when no two steps share a file. `queued`: the addresses
    // of the steps the run would start, in the workspace `store`.
    static QString refusal(Value& store, const QList<Value>& queued);
};
