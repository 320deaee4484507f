// Stereo speed on synthetic 1024x1024 cameras, against a planar pair of the same size
// and settings (three window rows 128, 64, 32 at 50 % overlap, two final iterations,
// B-spline deformation, direct correlation at the end; arg: threads).
//   BM_PlanarPair: camera 0's frames through the planar engine
//   BM_StereoPair: both cameras through the stereo engine, dewarp included
//   BM_DisparityIteration: one disparity iteration over 10 pairs of both frames

#include "engine/Stereo.h"
#include "tools/synthstereo/SynthStereo.h"

#include <benchmark/benchmark.h>

using namespace Fluxa_lib;

namespace {

constexpr int imageSize = 1024;
constexpr int disparityPairs = 10;

// Both the scene generator and region() take their values from here, so the engine works with the
// same laser plane and geometry the images were made with.
synthstereo::Params params() {
    synthstereo::Params p;
    p.width = p.height = imageSize;
    p.camera.distance = 900; // a field of about 50 mm
    p.plane = {0.3, 0.01, -0.01};
    p.sheetThickness = 1.0;
    return p;
}

// Displacement at a point, linear in x and y with a constant third component: at x = 10, y = 20 it
// is {0.24, -0.13, 0.1}.
std::array<double, 3> field(double x, double y, double) { return {0.2 + 0.002 * y, -0.15 + 0.002 * x, 0.1}; }

// Generated once, at the first call. The benchmarks reach it in their set-up, before the timed
// loop, so the rendering is not timed. The index k gives each scene its own seed.
const std::vector<synthstereo::Scene>& scenes() {
    static const std::vector<synthstereo::Scene> s = [] {
        std::vector<synthstereo::Scene> out;
        for (int k = 0; k < disparityPairs; ++k) out.push_back(synthstereo::generate(params(), field, k));
        return out;
    }();
    return s;
}

// Indexed by camera, then frame, and built from pointers to the scene's own pixels. The scene must
// outlive the views; those from scenes() last until the program ends.
StereoImages views(const synthstereo::Scene& s) {
    StereoImages v;
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 2; ++f) v[c][f] = {s.images[c][f].data.data(), s.images[c][f].height, s.images[c][f].width};
    return v;
}

// The default values come first so that they cannot undo the settings that follow.
void settings(PIV& piv, int threads) {
    piv.DefaultValues();
    piv.SetVect({128, 64, 32}, {64, 32, 16}, {128, 64, 32}, {64, 32, 16});
    piv.SetWindowingVect({-4, -4, -4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1});
    piv.Inp.NIterazioni = 2;
    piv.Inp.IntIniz = piv.Inp.IntFin = 53;
    piv.Inp.FlagNumThreads = threads;
}

// Gives the calibration, the common region, the image size and the laser plane. Both stereo
// benchmarks call it before evalCommonZone, which needs these values.
void region(StereoBase& st) {
    const auto p = params();
    const auto& s = scenes()[0];
    st.setCalConst(s.model, 19, {s.constants[0], s.constants[1]});
    const auto reg = synthstereo::commonRegion(p, 1.0);
    st.dataProc.xinfZC = reg[0];
    st.dataProc.xsupZC = reg[1];
    st.dataProc.yinfZC = reg[2];
    st.dataProc.ysupZC = reg[3];
    st.dataProc.ImgH = st.dataProc.ImgW = imageSize;
    for (int i = 0; i < 3; ++i) st.vect.PianoLaser[i] = static_cast<float>(p.plane[i]);
}

// Copies by flat index, which relies on both image types storing their pixels in the same order.
ImageF toFloat(const synthstereo::Image16& img) {
    ImageF out(img.height, img.width);
    for (int i = 0; i < out.size(); ++i) out.data()[i] = img.data[static_cast<size_t>(i)];
    return out;
}

void BM_PlanarPair(benchmark::State& state) {
    PIV piv;
    settings(piv, static_cast<int>(state.range(0)));
    const auto& s = scenes()[0];
    piv.SetImg(toFloat(s.images[0][0]), toFloat(s.images[0][1]));
    // An untimed first run, so that one-off set-up work stays out of the figures.
    piv.PIV_Run();
    for (auto _ : state) {
        state.PauseTiming();
        // SetImg takes the frames by move, so each iteration needs new ones; they are made while
        // the timer is paused.
        ImageF a = toFloat(s.images[0][0]), b = toFloat(s.images[0][1]);
        state.ResumeTiming();
        piv.SetImg(std::move(a), std::move(b));
        if (piv.PIV_Run() != 0) state.SkipWithError("stopped");
    }
    state.counters["vectors"] = static_cast<double>(piv.u.size());
}

void BM_StereoPair(benchmark::State& state) {
    Stereo st;
    settings(st, static_cast<int>(state.range(0)));
    region(st);
    // The region is worked out before the buffers are allocated, and the first run is an untimed
    // warm-up.
    st.evalCommonZone();
    st.initAlloc();
    st.run(views(scenes()[0]));
    for (auto _ : state)
        if (st.run(views(scenes()[0])) != 0) state.SkipWithError("stopped");
    state.counters["vectors"] = static_cast<double>(st.u.size());
    state.counters["dewarped_rows"] = st.dewarpRows();
    state.counters["dewarped_cols"] = st.dewarpCols();
}

void BM_DisparityIteration(benchmark::State& state) {
    StereoDisp d;
    region(d);
    d.dataProc.FlagInt = 57;
    d.dataProc.FlagNumThreads = static_cast<int>(state.range(0));
    // Cells of 128 on a grid of 64 overlap by half.
    d.dispAvCo.HCella = d.dispAvCo.WCella = 128;
    d.dispAvCo.HGrid = d.dispAvCo.WGrid = 64;
    d.dispAvCo.N_NormEpi = 20;
    d.dispAvCo.SogliaCor = 0.1;
    d.evalCommonZone();
    d.initAllocDisp();
    // One iteration prepares the mapping once, accumulates the correlation of the ten pairs, and
    // only then derives the disparity. The time reported is for all ten pairs together.
    for (auto _ : state) {
        d.evaldXdY();
        for (const auto& s : scenes()) d.deWarpAndCalcCC(views(s));
        d.calcDisparity();
    }
    state.counters["pairs"] = disparityPairs;
    state.counters["windows"] = static_cast<double>(d.vect.dPar.size());
}

} // namespace

// Wall time is used because the work is spread over several threads, which the calling thread's
// CPU time would not show.
BENCHMARK(BM_PlanarPair)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StereoPair)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DisparityIteration)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
