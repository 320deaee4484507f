#pragma once
// What the engine benchmarks and the vector comparison run: synthetic 16-bit pairs
// as a recording gives them, and the engine of a process type as a run sets it up
// from the Process record.

#include "engine/Fluxa_lib.h"
#include "tools/synthpiv/SynthPiv.h"

#include <memory>
#include <utility>
#include <vector>

namespace presetpiv {

// Pair k (seeded by k) of size x size 16-bit images: a Lamb-Oseen vortex over the
// image centre, background 5 %, noise 1 %; as counts, and as the engine takes them.
synthpiv::Pair vortexImages(int size, int k);
std::pair<Fluxa_lib::ImageF, Fluxa_lib::ImageF> vortexPair(int size, int k);

// A recording with an unseeded region: width x height 8-bit frames, 0.05 particles per
// pixel moving by (2.3, -1.4) px, kept only in a stripe of `stripe` pixels at the left
// edge and black beyond it (a stripe as wide as the frames keeps them whole).
std::pair<Fluxa_lib::ImageF, Fluxa_lib::ImageF> stripePair(int width, int height, int stripe);

// Process type `top` (0 custom … 6 adaptative resolution; 3 standard) with the
// Process record's own defaults, windows 128, 64, 32 at spacings 64, 16, 8 unless
// given, on width x height (size x size) images and `threads` engine threads.
std::unique_ptr<Fluxa_lib::PIV> presetEngine(int top, int width, int height, int threads,
                                             const std::vector<int>& windows = {},
                                             const std::vector<int>& spacings = {});
inline std::unique_ptr<Fluxa_lib::PIV> presetEngine(int top, int size, int threads, const std::vector<int>& windows = {},
                                                    const std::vector<int>& spacings = {}) {
    return presetEngine(top, size, size, threads, windows, spacings);
}

} // namespace presetpiv
