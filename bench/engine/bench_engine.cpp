// Engine speed: time per pair and vectors per second on synthetic 2048x2048 pairs.
//   BM_Pair: windows 128, 64, 32 at 50 % overlap, B-spline deformation (arg: threads)
//   BM_PairStandard: the same plus two final iterations and direct correlation at the end
//   BM_Preset: each process type as the engine set-up gives it (windows 128, 64, 32 at 50 %
//     overlap, direct correlation in the last row), plus the standard type with order-7
//     B-spline images (args: type, threads)
//   BM_SinglePass32: one pass of 32x32 windows, no deformation (arg: threads)
//   BM_Deform: one image interpolation code (arg) deforming both frames of the pair by a
//     smooth displacement field on one thread (ms/Mpx: per million output pixels)
//   BM_Prefilter: the coefficients of one frame for the codes that sample them
//   BM_Predictor: one velocity interpolation code (arg) from a 127x127 grid to 2048x2048
//   BM_FftPlan / BM_FftExecute: what reproducible results cost: planning and executing the
//     correlation's complex 2-D transform of a window size with FFTW's estimate (arg 0, the
//     engine's choice) or its measured plan (arg 1, fastest but chosen by timing)

#include "engine/Fluxa_lib.h"
#include "engine/Correlator.h"
#include "engine/Interp.h"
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

void runPairs(benchmark::State& state, PIV& piv, int threads) {
    piv.Inp.FlagNumThreads = threads;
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
    runPairs(state, piv, static_cast<int>(state.range(0)));
}

void BM_PairStandard(benchmark::State& state) {
    PIV piv;
    multigrid(piv, 2, 1);
    runPairs(state, piv, static_cast<int>(state.range(0)));
}

// Process types: image code, predictor code, final iterations, windows (correlation and
// predictor), velocity half-width, adaptive iterations.
struct PresetSettings {
    const char* name;
    int intIniz, intVel, nFinal, win, semi, adaptive;
};
constexpr PresetSettings presets[] = {
    {"preview", 3, 1, 0, 0, 0, 0},        {"fast", 1, 1, 1, 0, 0, 0},
    {"standard", 53, 52, 2, 0, 0, 0},     {"advanced", 57, 53, 2, 2, 0, 0},
    {"high resolution", 57, 53, 10, 2, 3, 0}, {"adaptative", 57, 53, 20, 2, 3, 2},
    {"standard, B-spline 7", 57, 52, 2, 0, 0, 0},
};

void BM_Preset(benchmark::State& state) {
    const PresetSettings& p = presets[state.range(0)];
    state.SetLabel(p.name);
    PIV piv;
    const IntVector sizes{128, 64, 32}, spacings{64, 32, 16};
    const size_t rows = sizes.size() + (p.adaptive ? 1 : 0);
    piv.SetVect(sizes, spacings, sizes, spacings);
    IntVector semi(rows, p.semi), dc(rows, 0);
    dc[sizes.size() - 1] = 1;
    if (p.adaptive) {
        semi.back() = 16;
        dc.back() = 1;
    }
    piv.SetWindowingVect(IntVector(rows, -4), IntVector(rows, p.win), IntVector(rows, p.win), semi, dc);
    piv.Inp.FlagBordo = 0;
    piv.Inp.IntIniz = piv.Inp.IntFin = p.intIniz;
    piv.Inp.IntVel = p.intVel;
    piv.Inp.NIterazioni = p.nFinal + p.adaptive;
    piv.Inp.flagAdaptive = p.adaptive;
    runPairs(state, piv, static_cast<int>(state.range(1)));
}

void BM_SinglePass32(benchmark::State& state) {
    PIV piv;
    piv.SetVect({32}, {16}, {32}, {16});
    piv.SetWindowingVect({-4}, {0}, {0}, {0}, {0});
    piv.Inp.FlagBordo = 0;
    piv.Inp.NIterazioni = 0;
    runPairs(state, piv, static_cast<int>(state.range(0)));
    state.counters["windows/s/thread"] =
        benchmark::Counter(static_cast<double>(piv.u.size() * state.iterations()) / state.range(0),
                           benchmark::Counter::kIsRate);
}

// A smooth displacement field over the benchmark images.
const std::pair<std::vector<float>, std::vector<float>>& displacements() {
    static const auto field = [] {
        const int R = imageSize, C = imageSize;
        std::vector<float> pu(static_cast<size_t>(R) * C), pv(pu.size());
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < C; ++c) {
                pu[static_cast<size_t>(r) * C + c] = 3.3f * std::sin(0.01f * r) + 0.7f;
                pv[static_cast<size_t>(r) * C + c] = -2.1f * std::cos(0.013f * c) - 0.4f;
            }
        return std::make_pair(std::move(pu), std::move(pv));
    }();
    return field;
}

void perMegapixel(benchmark::State& state, double pixelsPerIteration) {
    // time per million output pixels
    state.counters["ms/Mpx"] = benchmark::Counter(pixelsPerIteration * 1e-9 * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Deform(benchmark::State& state) {
    const ImageInterp ip = ImageInterp::fromCode(static_cast<int>(state.range(0)), "IntIniz");
    const ImageF& a = images().first;
    const ImageF& b = images().second;
    const int R = static_cast<int>(a.rows()), C = static_cast<int>(a.cols());
    ImageF ca, cb, outA(R, C), outB(R, C);
    const ImageF& sa = prepareSamples(a, ip, ca);
    const ImageF& sb = prepareSamples(b, ip, cb);
    const SampleMap map{displacements().first.data(), displacements().second.data(), R, C, 1.0f, true};
    for (auto _ : state) {
        samplePairRows(ip, sa, sb, map, -0.5f, 0.5f, outA, outB, 0, R);
        benchmark::DoNotOptimize(outA.data());
    }
    perMegapixel(state, 2.0 * R * C);
}

void BM_Prefilter(benchmark::State& state) {
    const ImageInterp ip = ImageInterp::fromCode(static_cast<int>(state.range(0)), "IntIniz");
    const ImageF& a = images().first;
    ImageF ca;
    for (auto _ : state) {
        benchmark::DoNotOptimize(prepareSamples(a, ip, ca).data());
    }
    perMegapixel(state, static_cast<double>(a.size()));
}

void BM_Predictor(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    GridGeom g;
    g.nx = g.ny = 127;
    g.x0 = g.y0 = 16;
    g.dx = g.dy = 16;
    std::vector<double> u(127 * 127), v(u.size());
    for (int i = 0; i < 127; ++i)
        for (int j = 0; j < 127; ++j) {
            u[i * 127 + j] = 3 * std::sin(0.1 * i) + std::cos(0.07 * j);
            v[i * 127 + j] = 2 * std::cos(0.05 * i * j / 127.0);
        }
    std::vector<float> pu(2048 * 2048), pv(pu.size());
    DensePredictor p;
    for (auto _ : state) {
        p.prepare(code, g, u, v, 2048, 2048);
        p.interpolateGridRows(0, p.gridRows());
        p.evalRows(pu.data(), pv.data(), 0, 2048);
        benchmark::DoNotOptimize(pu.data());
    }
}

unsigned fftFlags(int measured) { return (measured ? FFTW_MEASURE : FFTW_ESTIMATE) | FFTW_DESTROY_INPUT; }

void BM_FftPlan(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FftwBuffer<fftwf_complex> in(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n * n)));
    FftwBuffer<fftwf_complex> out(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n * n)));
    for (auto _ : state) {
        fftwf_forget_wisdom(); // every plan from scratch, as in a new process
        fftwf_plan p = fftwf_plan_dft_2d(n, n, in.get(), out.get(), FFTW_FORWARD, fftFlags(state.range(1)));
        fftwf_destroy_plan(p);
    }
}

void BM_FftExecute(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FftwBuffer<fftwf_complex> in(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n * n)));
    FftwBuffer<fftwf_complex> out(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n * n)));
    fftwf_forget_wisdom();
    fftwf_plan p = fftwf_plan_dft_2d(n, n, in.get(), out.get(), FFTW_FORWARD, fftFlags(state.range(1)));
    for (int k = 0; k < n * n; ++k) in[k][0] = in[k][1] = static_cast<float>(k % 7);
    for (auto _ : state) {
        fftwf_execute_dft(p, in.get(), out.get());
        benchmark::DoNotOptimize(out.get());
    }
    fftwf_destroy_plan(p);
}

} // namespace

BENCHMARK(BM_Pair)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PairStandard)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Preset)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime() // on a busy machine the CPU time tells the work
    ->MinTime(2);
BENCHMARK(BM_SinglePass32)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK(BM_Deform)
    ->ArgsProduct({{0, 1, 2, 5, 6, 7, 10, 23, 24, 30, 40, 41, 45, 50, 52, 53, 55, 57, 60, 70}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Prefilter)->ArgsProduct({{10, 52, 53, 55, 57, 60, 70}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Predictor)->ArgsProduct({{1, 2, 3, 4, 5, 52, 53, 57}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_FftPlan)->ArgsProduct({{16, 32, 64, 128}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftExecute)->ArgsProduct({{16, 32, 64, 128}, {0, 1}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
