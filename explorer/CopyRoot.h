#pragma once
// Where a folder-loop copy writes when its Output folder was chosen by hand
// (not "Same as input"): a root of its own beside the master's, so that its
// run never writes over the master's results, another process's or an
// earlier copy's.

#include "core/Value.h"

#include <QString>

#include <functional>

namespace folderLoop {

// The own name of a folder: its last component.
QString ownName(const QString& folder);

// Whether runs with the roots `a` and `b` in one folder can write files of
// the same name: the same root, or one is the other followed by "_" and what
// a run writes there after its root (a pair number, "data" of its sums, "it"
// and a disparity iteration).
bool rootsClash(const QString& a, const QString& b);

// `root`, "_" and the own name of `imageFolder`; while `taken` holds for
// it, "-2", "-3"... is added ("_2" would name a pair file of the first).
// Its name part (after its last "/") keeps within `maxNameBytes`, the
// folder's name cut before what is added: the names of the step's files
// must leave room for it.
QString copyRoot(const QString& root, const QString& imageFolder, const std::function<bool(const QString&)>& taken,
                 qsizetype maxNameBytes);

// Whether the output root `stem` (folder and root, as outputRootOf gives
// it) is taken: a step of the project outside the process of `copyInd`
// writes into its folder with a root that clashes, or a file there begins
// with its root.
bool stemTaken(Value& store, const Value& copyInd, const QString& stem);

// The Output record of the copied step at `ind`, its folder chosen by hand,
// gets the root copyRoot gives for `imageFolder`; one on "Same as input"
// follows the folder instead and keeps its root.
void giveOwnRoot(Value& store, const Value& ind, const QString& imageFolder);

} // namespace folderLoop
