#pragma once
// Run starts no step whose files another step writes: two processes on one
// output folder and root (a pasted copy given other images) would each
// replace the other's results, sums, process file, configuration and logs
// without a word. The steps Run would start are compared with one another
// and with every step of the workspace whose files are on disk (done or
// paused); the steps of one process share their process file and history
// by design, and are not compared, nor a linked step and its master.

#include "core/Value.h"

#include <QList>
#include <QString>

class SharedFilesCheck {
public:
    // The refusal of the run, naming each pair of steps and a file both
    // write; empty when no two steps share a file. `queued`: the addresses
    // of the steps the run would start, in the workspace `store`.
    static QString refusal(Value& store, const QList<Value>& queued);
};
