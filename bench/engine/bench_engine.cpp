// Engine speed: time per pair and vectors per second on synthetic 2048x2048 pairs.
//   BM_Pair: windows 128, 64, 32 at 50 % overlap, B-spline deformation (arg: threads)
//   BM_PairStandard: the same plus two final iterations and direct correlation at the end
//   BM_SinglePass32: one pass of 32x32 windows, no deformation (arg: threads)

#include "engine/Fluxa_lib.h"
#include "tools/synthpiv/SynthPiv.h"

#include <benchmark/benchmark.h>

using namespace Fluxa_lib;

namespace {

constexpr int imageSize = 2048;

const std::pair<ImageF, ImageF>& images() {
    static const std::pair<ImageF, ImageF> pair = [] {
        synthpiv::Params p;
        p.width = p.height = imageSize;
        p.bits = 12;
        p.noise = 0.01;
        p.seed = 2024;
        const synthpiv::Pair s = synthpiv::generate(p, synthpiv::Field::vortex(20000, 300, 1024, 1024));
        auto conv = [](const synthpiv::Image& img) {
            ImageF out(img.height, img.width);
            for (int r = 0; r < img.height; ++r)
                for (int c = 0; c < img.width; ++c) out(r, c) = img.at(r, c);
            return out;
        };
        return std::make_pair(conv(s.a), conv(s.b));
    }();
    return pair;
}

void runPairs(benchmark::State& state, PIV& piv) {
    piv.Inp.FlagNumThreads = static_cast<int>(state.range(0));
    piv.SetImg(images().first, images().second);
    piv.PIV_Run(); // warm-up: FFT plans, thread team
    long vectors = 0;
    for (auto _ : state) {
        // the pair task hands its freshly read frames over by move: no copy is timed
        state.PauseTiming();
        ImageF a = images().first, b = images().second;
        state.ResumeTiming();
        piv.SetImg(std::move(a), std::move(b));
        if (piv.PIV_Run() != 0) state.SkipWithError("stopped");
        vectors += piv.u.size();
    }
    state.counters["vectors"] = static_cast<double>(piv.u.size());
    state.counters["vectors/s"] = benchmark::Counter(static_cast<double>(vectors), benchmark::Counter::kIsRate);
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void multigrid(PIV& piv, int finalIterations, int dcLast) {
    piv.SetVect({128, 64, 32}, {64, 32, 16}, {128, 64, 32}, {64, 32, 16});
    piv.SetWindowingVect({-4, -4, -4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, dcLast});
    piv.Inp.FlagBordo = 0;
    piv.Inp.IntIniz = piv.Inp.IntFin = 53;
    piv.Inp.IntVel = 52;
    piv.Inp.NIterazioni = finalIterations;
}

void BM_Pair(benchmark::State& state) {
    PIV piv;
    multigrid(piv, 0, 0);
    runPairs(state, piv);
}

void BM_PairStandard(benchmark::State& state) {
    PIV piv;
    multigrid(piv, 2, 1);
    runPairs(state, piv);
}

void BM_SinglePass32(benchmark::State& state) {
    PIV piv;
    piv.SetVect({32}, {16}, {32}, {16});
    piv.SetWindowingVect({-4}, {0}, {0}, {0}, {0});
    piv.Inp.FlagBordo = 0;
    piv.Inp.NIterazioni = 0;
    runPairs(state, piv);
    state.counters["windows/s/thread"] =
        benchmark::Counter(static_cast<double>(piv.u.size() * state.iterations()) / state.range(0),
                           benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Pair)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PairStandard)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SinglePass32)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
