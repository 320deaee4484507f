// Calibration fits on rendered targets whose spots are found once: a pinhole
// camera with radial distortion from 3 parallel planes of about 500 points
// each (procedure 0), and the bundle adjustment of two cameras at +-25 degrees
// with the poses of 3 tilted planes (procedure 1). Each run starts from the
// same set-up values.

#include "tests/engine/CalFitTestUtil.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Fluxa_lib;
using namespace caltest;

struct Prepared {
    Cal cal;
    std::vector<std::vector<double>> cost;
    std::vector<PlanePose> planes;
    Prepared(const Rig& rig, const Job& job) {
        setUpFit(cal, rig, job, renderRig(rig));
        cost = cal.vect.cost;
        planes = cal.vect.costPlanes;
    }
    void reset() {
        cal.vect.cost = cost;
        cal.vect.costPlanes = planes;
    }
};

void run(benchmark::State& state, Prepared& p) {
    for (auto _ : state) {
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
        if (!p.cal.calibrate()) state.SkipWithError("stopped");
    }
    state.counters["points"] = p.cal.data.Npti;
    state.counters["rms_px"] = p.cal.data.Errrms;
}

void BM_PinholeThreePlanes(benchmark::State& state) {
    static Prepared p = [] {
        Rig rig;
        rig.cams.push_back({1, 12, viewCamera(25, 6, 3, -2)});
        rig.planes = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, -15}, {0, 0, 0, 0, 0, -30}};
        rig.dotMm = 1.5;
        rig.noise = 0.002;
        return Prepared(rig, Job{});
    }();
    run(state, p);
}
BENCHMARK(BM_PinholeThreePlanes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TwoCameraBundle(benchmark::State& state) {
    static Prepared p = [] {
        Rig rig;
        rig.cams.push_back({1, 12, viewCamera(25, 0, 0, -1)});
        rig.cams.push_back({2, 12, viewCamera(-25, 0, 2, -1)});
        rig.planes = {{0, 0, 0, 0, 0, 0}, {3, -2, 1, 2, -1, -12}, {-4, 3, -1, -1, 2, -25}};
        rig.dotMm = 1.5;
        rig.noise = 0.002;
        Job job;
        job.procedure = 1;
        job.fPl = 1;
        job.rows = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, -10}, {0, 0, 0, 0, 0, -20}};
        return Prepared(rig, job);
    }();
    run(state, p);
}
BENCHMARK(BM_TwoCameraBundle)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
