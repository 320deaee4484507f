#pragma once
// Per-item work of a minimum-background step on the parallel for: each pool
// task keeps a running minimum and sum per camera and frame (CompMin); per
// item it reads one frame-a and one frame-b image of every camera, checks
// that each is bright and varied enough, and folds it in. No engine.
//
// Extra arguments of the run: [run record, number of pool tasks] (runArgs).

#include "core/Accumulators.h"
#include "processing/pairTask.h"

#include <memory>
#include <tuple>
#include <utility>

struct MinTaskContext {
    CompMin compMin;
    const ParForEvent* eventExit = nullptr;
};

// Entry of list_Image_Files that holds camera cam, item i, frame k.
int minImageIndex(const dataTreePar& data, int cam, int i, int k);

std::tuple<int, Value, std::shared_ptr<MinTaskContext>> initMIN(ParForEvent& eventFerma, int iImg, int procId,
                                                                const dataTreePar& data, int numMaxProcs);
std::pair<int, Value> procMIN(int i, int procId, MinTaskContext& P, const dataTreePar& data, int numMaxProcs);
Value finalMIN(int procId, MinTaskContext& P, const dataTreePar& data, int numMaxProcs);
// Merges a task's minima and sums into the run record's compMin; returns it.
Value saveAndMin(int procId, bool flagHasWorked, const Value& compMin, dataTreePar& data, int numMaxProcs);
bool callBackMin(bool flag, double perc, int procId, int flagOut, const Value& name, Value& VarOut,
                 const ProgressSignal& signal_res);

// The five hooks of a minimum step; signal_res receives every result.
ParForHooks minHooks(ProgressSignal signal_res);
