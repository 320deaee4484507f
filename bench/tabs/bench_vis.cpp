// Times of the Vis tab's numerics on a 500 x 500 field: statistics (mean,
// extremes, 1st and 99th percentiles, limit) per variable, magnitude and
// z-vorticity (targets < 10 ms per variable), and the spline resampling of
// one variable onto 1000 x 1000 points for smooth maps (target < 20 ms).

#include "core/VISpar.h"
#include "core/procTools.h"
#include "tabs/vis/Vis_Tab_tools.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kN = 500;

// A smooth wave plus a repeatable ripple of 0 to 0.999, so the values are neither constant nor
// sorted. At row 1, column 0 the ripple is 7919 % 1000 = 919, which adds 0.919.
NdArray field(double phase) {
    NdArray a(NdArray::DType::Float64, {kN, kN});
    double* p = a.mutableData<double>();
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) p[i * kN + j] = std::sin(0.031 * i + phase) * std::cos(0.017 * j) + 1e-3 * ((i * 7919 + j * 104729) % 1000);
    return a;
}

ResultMap velocityField() {
    ResultMap r;
    NdArray x(NdArray::DType::Float64, {kN, kN}), y(NdArray::DType::Float64, {kN, kN});
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            // The columns are slightly uneven: x runs 0, 8.01, 16.02, 24, so the steps are 8.01,
            // 8.01 and 7.98, while the rows stay exactly 8 apart.
            x.mutableData<double>()[i * kN + j] = 8.0 * j + 0.01 * (j % 3);
            y.mutableData<double>()[i * kN + j] = 8.0 * i;
        }
    r.insert("x", x);
    r.insert("y", y);
    r.insert("U", field(0));
    r.insert("V", field(1));
    return r;
}

// The map holds U alone, so one pass is the cost of one variable. getResultInfo leaves its figures
// in vis, from which vLim is read to keep the work from being optimised away.
void StatisticsPerVariable(benchmark::State& state) {
    ResultMap r;
    r.insert("U", field(0));
    VISpar vis(ProcStep{.Process = ProcessTypes::piv, .Step = StepTypes::piv});
    for (auto _ : state) {
        getResultInfo(r, vis);
        benchmark::DoNotOptimize(vis["vLim"]);
    }
}
BENCHMARK(StatisticsPerVariable)->Unit(benchmark::kMillisecond);

void Magnitude(benchmark::State& state) {
    ResultMap r = velocityField();
    for (auto _ : state) {
        calcMagnitude(r);
        benchmark::DoNotOptimize(r.find("Mod"));
    }
}
BENCHMARK(Magnitude)->Unit(benchmark::kMillisecond);

void ZVorticity(benchmark::State& state) {
    ResultMap r = velocityField();
    for (auto _ : state) {
        calcZVorticity(r);
        benchmark::DoNotOptimize(r.find("ZVort"));
    }
}
BENCHMARK(ZVorticity)->Unit(benchmark::kMillisecond);

// The field is made and converted before the loop, so only the resampling from 500 to 1000 points
// a side is timed.
void SplineResamplingTo1000(benchmark::State& state) {
    const VisNum::Array2D v = toArray2D(field(0.3));
    for (auto _ : state) {
        const VisNum::MapGrid g = VisNum::calcMap(v, nullptr, nullptr, 1000, 1000);
        benchmark::DoNotOptimize(g.values.v.data());
    }
}
BENCHMARK(SplineResamplingTo1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
