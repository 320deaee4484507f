#pragma once
// Per-pair work of a stereo PIV step on the parallel for: each pool task
// builds its stereo engine object once; per pair it reads the two frames of
// both cameras, subtracts each camera's minimum background, hands the four
// whole images to the engine, writes the pair's three-component result file,
// adds the field to its running sums and returns the pair's status word and
// text. The merge and the forwarding callback are the planar task's.

#include "core/Accumulators.h"
#include "core/Value.h"
#include "engine/Stereo.h"
#include "processing/pivParFor.h"

#include <array>
#include <memory>
#include <tuple>
#include <utility>

class dataTreePar;

struct StereoTaskContext {
    std::unique_ptr<Fluxa_lib::Stereo> piv;
    MediaPIV Media;
    WrapperOutFromPIV WraOut;
    Fluxa_lib::FunOutHandle fun;
    std::array<std::array<NdArray, 2>, 2> Imin; // backgrounds [camera][frame], when used
    const ParForEvent* eventExit = nullptr;
};

std::tuple<int, Value, std::shared_ptr<StereoTaskContext>> initStereoPIV(ParForEvent& eventFerma, int iImg,
                                                                          int procId, const dataTreePar& data,
                                                                          int numUsedProcs);
std::pair<int, Value> procStereoPIV(int i, int procId, StereoTaskContext& P, const dataTreePar& data,
                                    int numUsedProcs);
Value finalStereoPIV(int procId, StereoTaskContext& P, const dataTreePar& data, int numUsedProcs);

// The five hooks of a stereo PIV step; signal_res receives every result.
ParForHooks stereoHooks(ProgressSignal signal_res);

// Entry of camera c, frame k of pair i in the run record's flattened image
// list (cameras in blocks of 2 * nimg entries).
int stereoImageEntry(int nimg, int c, int i, int k);

// An image of any pixel type as contiguous 16-bit values (clipped to 0..65535).
NdArray toUInt16(NdArray image);
