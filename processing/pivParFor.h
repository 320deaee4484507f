#pragma once
// Per-pair work of a planar PIV step on the parallel for: each pool task
// builds its engine object once, then per pair reads the two frames,
// subtracts the minimum background, crops and turns them, runs the engine,
// turns the field back, writes the pair's result file, adds the field to
// its running sums and returns the pair's status word and text.
//
// The run's extra arguments (the Value the parallel for copies into every
// task) are the list [run record, number of pool tasks]; see runArgs.

#include "core/Accumulators.h"
#include "core/OUTpar.h"
#include "core/Value.h"
#include "engine/Fluxa_lib.h"
#include "processing/parForMulti.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

class dataTreePar;

// ---------------------------------------------------------------- shared by every pair task

// What a task returns for one pair or item: the status word (FLAG_* bits)
// and the triple (result index, text, field data). An index of -1 tells the
// receiver to count the result without logging its text or storing its
// status word.
struct PairTaskResult {
    int status = 0;
    int index = -1;
    QString text;
    Value fieldData = Value(Value::List{});

    // The var stored by the parallel for: [index, text, field data].
    Value var() const;
    std::pair<int, Value> toFlagVar() const { return {status, var()}; }
    static PairTaskResult fromFlagVar(int flag, const Value& var);
};

// The step worker's progress signal: procId, index, status, field data, text.
using ProgressSignal = std::function<void(int, int, int, const Value&, const QString&)>;

// Extra arguments of a run and their parts, as the hooks receive them.
Value runArgs(const dataTreePar& data, int numProcs);
dataTreePar& runRecordOf(Value& args);
int numProcsOf(const Value& args);

// Forwards a new result with signal_res (task, index, status word, field
// data, text), then empties the stored field data so the parallel for does
// not keep the arrays. True when the step is to stop (FlagStopWorkers).
bool callBackPIV(bool flag, double perc, int procId, int flagOut, const Value& name, Value& VarOut,
                 const ProgressSignal& signal_res);

// The image in place minus the background, saturating at 0 (a pixel darker
// than the background becomes 0, never a wrapped bright value). Throws
// std::invalid_argument when the sizes differ.
void subtractBackground(NdArray& image, const NdArray& background);

// Background slot of a pair's frame: the frame's own, except in
// time-resolved mode for an odd pair, whose frame a follows frame b of the
// pair before (and the other way round).
int backgroundSlot(int pair, int frame, bool flagTR);

// An image of any pixel type as the engine's row-major float32 array.
Fluxa_lib::ImageF Image2PIV_Float(const NdArray& image);

// The parallel-for hooks of a pair-task family: each hook unpacks the run's
// extra arguments and calls the family's function with its own context.
template <class Context>
ParForHooks pairTaskHooks(std::tuple<int, Value, std::shared_ptr<Context>> (*init)(ParForEvent&, int, int,
                                                                                   const dataTreePar&, int),
                          std::pair<int, Value> (*proc)(int, int, Context&, const dataTreePar&, int),
                          Value (*final)(int, Context&, const dataTreePar&, int),
                          Value (*wrapUp)(int, bool, const Value&, dataTreePar&, int),
                          bool (*callBack)(bool, double, int, int, const Value&, Value&,
                                           const ProgressSignal&),
                          ProgressSignal signal_res) {
    ParForHooks h;
    h.initTask = [init](ParForEvent& eventExit, const Value& name, int procId, Value& args) {
        auto [flag, var, P] = init(eventExit, name.toInt(), procId, runRecordOf(args), numProcsOf(args));
        return std::tuple<int, Value, ParForState>{flag, std::move(var), std::move(P)};
    };
    h.task = [proc](const Value& name, int procId, ParForState& P, Value& args) {
        return proc(name.toInt(), procId, *std::static_pointer_cast<Context>(P), runRecordOf(args),
                    numProcsOf(args));
    };
    h.finalTask = [final](int procId, ParForState& P, Value& args) {
        return final(procId, *std::static_pointer_cast<Context>(P), runRecordOf(args), numProcsOf(args));
    };
    h.wrapUp = [wrapUp](int procId, bool flagHasWorked, const Value& fin, Value& args) {
        return wrapUp(procId, flagHasWorked, fin, runRecordOf(args), numProcsOf(args));
    };
    h.callBack = [callBack, signal = std::move(signal_res)](bool newData, double perc, int procId, int flag,
                                                            const Value& name, Value& var) {
        return callBack(newData, perc, procId, flag, name, var, signal);
    };
    return h;
}

// ---------------------------------------------------------------- PIV tasks

// The engine's stop callback: asks the running pair to stop once the
// parallel for's exit event is set.
class WrapperOutFromPIV : public Fluxa_lib::PyFunOutPIV {
public:
    explicit WrapperOutFromPIV(const ParForEvent* eventExit = nullptr) : eventExit(eventExit) {}
    int FunOut(int a, int b, const Fluxa_lib::PIV_Output* o) override;
    int flagFerma = 0;
    const ParForEvent* eventExit;
};

// What one pool task keeps for its whole life.
struct PivTaskContext {
    std::unique_ptr<Fluxa_lib::PIV> piv;
    MediaPIV Media;
    WrapperOutFromPIV WraOut;
    Fluxa_lib::FunOutHandle fun;
    OUTpar OUT;
    std::array<NdArray, 2> Imin; // backgrounds of frames a and b, when used
    const ParForEvent* eventExit = nullptr;
};

std::tuple<int, Value, std::shared_ptr<PivTaskContext>> initPIV(ParForEvent& eventFerma, int iImg, int procId,
                                                                const dataTreePar& data, int numUsedProcs);
std::pair<int, Value> procPIV(int i, int procId, PivTaskContext& P, const dataTreePar& data,
                              int numUsedProcs);
// The result with index -1 (counted, neither logged nor stored).
std::pair<int, Value> exitNoLog(PairTaskResult r);
Value finalPIV(int procId, PivTaskContext& P, const dataTreePar& data, int numUsedProcs);
// Adds a task's sums to the run record's mediaPIV; returns that accumulator.
Value saveAndMean(int procId, bool flagHasWorked, const Value& med, dataTreePar& data, int numUsedProcs);

// The five hooks of a PIV step; signal_res receives every result.
ParForHooks pivHooks(ProgressSignal signal_res);

// Test seam: runs at the start of every pair (pair index, exit event).
inline std::function<void(int, const ParForEvent&)> pairTaskTestHook;
