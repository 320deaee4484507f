/*
 * Builds synthetic image pairs and a PIV engine to run on them. The pairs come from synthpiv and
 * are copied into float matrices, height as rows; the stripe pair is then partly blacked out. The
 * engine is made from parameter records joined in one data tree. Images and engine are made
 * separately, so the caller passes the same size to both.
 */
#include "tools/pivvectors/PresetPiv.h"

#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/dataTreePar.h"
#include "processing/Fluxa_PIV.h"

#include <algorithm>

namespace presetpiv {

namespace {

Fluxa_lib::ImageF engineImage(const synthpiv::Image& img) {
    Fluxa_lib::ImageF out(img.height, img.width);
    for (int r = 0; r < img.height; ++r)
        for (int c = 0; c < img.width; ++c) out(r, c) = img.at(r, c);
    return out;
}

} // namespace

synthpiv::Pair vortexImages(int size, int k) {
    synthpiv::Params p;
    p.width = p.height = size;
    p.bits = 16;
    p.seed = 1000 + static_cast<std::uint64_t>(k);
    p.noise = 0.01;
    p.background = 0.05;
    // The first two arguments both grow with size, so their ratio stays 62.5: 8000 and 128 at size
    // 1024, 4000 and 64 at 512.
    return synthpiv::generate(p, synthpiv::Field::vortex(8000.0 * size / 1024, size / 8.0, size / 2.0, size / 2.0));
}

std::pair<Fluxa_lib::ImageF, Fluxa_lib::ImageF> vortexPair(int size, int k) {
    const synthpiv::Pair s = vortexImages(size, k);
    return {engineImage(s.a), engineImage(s.b)};
}

std::pair<Fluxa_lib::ImageF, Fluxa_lib::ImageF> stripePair(int width, int height, int stripe) {
    synthpiv::Params p;
    p.width = width;
    p.height = height;
    const synthpiv::Pair s = synthpiv::generate(p, synthpiv::Field::uniform(2.3, -1.4));
    std::pair<Fluxa_lib::ImageF, Fluxa_lib::ImageF> out{engineImage(s.a), engineImage(s.b)};
    // A stripe of 160 in a width of 1280 blackens the right 1120 columns; one wider than the image
    // blackens none.
    const int dark = std::max(0, width - stripe);
    out.first.rightCols(dark).setZero();
    out.second.rightCols(dark).setZero();
    return out;
}

std::unique_ptr<Fluxa_lib::PIV> presetEngine(int top, int width, int height, int threads,
                                             const std::vector<int>& windows, const std::vector<int>& spacings) {
    const ProcStep ps{ProcessTypes::piv, StepTypes::piv};
    // Each empty list gets its own default, so windows given alone are paired with the three
    // default spacings.
    const PROpar pro(top, windows.empty() ? std::vector<int>{128, 64, 32} : windows,
                     spacings.empty() ? std::vector<int>{64, 16, 8} : spacings, ps);
    OUTpar out(ps);
    for (const char* f : {"W", "w"}) out[f] = width;
    for (const char* f : {"H", "h"}) out[f] = height;
    INPpar inp(ps);
    dataTreePar d(ps);
    d.setProc(&inp, &out, &pro);
    d["numPivOmpCores"] = threads;
    return data2PIV(d);
}

} // namespace presetpiv
