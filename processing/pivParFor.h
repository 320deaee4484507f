#pragma once
// Per-pair work of a planar PIV step on the parallel for: each pool task
// builds its engine object once, then per pair reads the two frames,
// subtracts the minimum background, crops and turns them, runs the engine,
// turns the field back, writes the pair's result file, adds the field to
// its running sums and returns the pair's status word and text (the stages
// of processing/pairTask.h).

#include "core/Accumulators.h"
#include "core/OUTpar.h"
#include "core/Value.h"
#include "engine/Fluxa_lib.h"
#include "processing/pairTask.h"
#include "processing/parForMulti.h"

#include <array>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

class dataTreePar;

// An image of any pixel type as the engine's row-major float32 array; the second
// form writes into `out`, whose storage is kept when the size matches.
Fluxa_lib::ImageF Image2PIV_Float(const NdArray& image);
void Image2PIV_Float(const NdArray& image, Fluxa_lib::ImageF& out);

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
    std::array<Fluxa_lib::ImageF, 2> frames; // the next pair for the engine, storage reused from pair to pair
    const ParForEvent* eventExit = nullptr;
};

std::tuple<int, Value, std::shared_ptr<PivTaskContext>> initPIV(ParForEvent& eventFerma, int iImg, int procId,
                                                                const dataTreePar& data, int numUsedProcs);
std::pair<int, Value> procPIV(int i, int procId, PivTaskContext& P, const dataTreePar& data,
                              int numUsedProcs);
Value finalPIV(int procId, PivTaskContext& P, const dataTreePar& data, int numUsedProcs);
// Adds a task's sums to the run record's mediaPIV; returns that accumulator.
Value saveAndMean(int procId, bool flagHasWorked, const Value& med, dataTreePar& data, int numUsedProcs);

// The five hooks of a PIV step; signal_res receives every result.
ParForHooks pivHooks(ProgressSignal signal_res);

