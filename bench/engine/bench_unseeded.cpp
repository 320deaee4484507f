// What an unseeded region costs: the standard process type as a run sets it up (windows
// 128, 64, 32 at spacings 64, 16, 8, first vector one spacing from the border) on a
// 1280 x 1024 pair, whole and kept only in a 160-px stripe at the left edge (black
// elsewhere), where most vectors are replaced far from any measured one.
//
// Each round times one pair of each case in turn (whole on one thread, stripe on one,
// stripe on eight), after one warm-up pair each, so that a load on the machine weighs
// on all alike; prints the median seconds per pair and the two ratios:
//   stripe / whole on one thread (goal: at most 1.5)
//   stripe on one thread / on eight (goal: at least 4; told, not judged, below 8 cores)
// With the wall time go the process's CPU time and that of the calling thread, which
// does the engine's serial work while the team waits: on a busy machine they give the
// eight-thread ratio that an idle one would show (serial + rest / 8).
//
//   bench_unseeded [--rounds R]

#include "tools/pivvectors/PresetPiv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 1024, kStripe = 160;

double clockSeconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of one pair: wall, process CPU, calling thread's CPU.
struct Seconds {
    double wall = 0, cpu = 0, caller = 0;
};

struct Case {
    const char* name;
    int stripe, threads;
    std::unique_ptr<Fluxa_lib::PIV> engine;
    std::vector<Seconds> times;
};

Seconds secondsOfPair(Case& c) {
    auto [a, b] = presetpiv::stripePair(kWidth, kHeight, c.stripe);
    const Seconds t0{clockSeconds(CLOCK_MONOTONIC), clockSeconds(CLOCK_PROCESS_CPUTIME_ID),
                     clockSeconds(CLOCK_THREAD_CPUTIME_ID)};
    c.engine->SetImg(std::move(a), std::move(b));
    if (c.engine->PIV_Run() != 0) std::printf("%s: stopped\n", c.name);
    return {clockSeconds(CLOCK_MONOTONIC) - t0.wall, clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - t0.cpu,
            clockSeconds(CLOCK_THREAD_CPUTIME_ID) - t0.caller};
}

// Median of one of the times of a case's pairs.
double median(const Case& c, double Seconds::*what) {
    std::vector<double> v;
    for (const Seconds& s : c.times) v.push_back(s.*what);
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++k]));
        } else {
            std::puts("usage: bench_unseeded [--rounds R]\n"
                      "  times the standard process type on a 1280 x 1024 pair, whole and seeded only in a\n"
                      "  160-px stripe, on one and eight threads; R rounds (3) after a warm-up pair each");
            return std::strcmp(argv[k], "--help") == 0 ? 0 : 1;
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("%u cores, load %.1f\n", cores, loadAverage());
    if (cores < 8) std::printf("fewer than 8 cores: the eight-thread ratio says little about the engine\n");

    Case cases[] = {{"whole, 1 thread", kWidth, 1, nullptr, {}},
                    {"stripe, 1 thread", kStripe, 1, nullptr, {}},
                    {"stripe, 8 threads", kStripe, 8, nullptr, {}}};
    for (Case& c : cases) {
        c.engine = presetpiv::presetEngine(3, kWidth, kHeight, c.threads);
        secondsOfPair(c); // warm-up: transform plans, thread team, buffers
    }
    for (int r = 0; r < rounds; ++r)
        for (Case& c : cases) {
            c.times.push_back(secondsOfPair(c));
            std::printf("  round %d, %-18s %.3f s\n", r + 1, c.name, c.times.back().wall);
        }
    for (const Case& c : cases)
        std::printf("%-18s median per pair %.3f s wall, %.3f s CPU, %.3f s on the calling thread\n", c.name,
                    median(c, &Seconds::wall), median(c, &Seconds::cpu), median(c, &Seconds::caller));
    const double whole1 = median(cases[0], &Seconds::wall), stripe1 = median(cases[1], &Seconds::wall),
                 stripe8 = median(cases[2], &Seconds::wall);
    const double serial8 = median(cases[2], &Seconds::caller), parallel8 = median(cases[2], &Seconds::cpu) - serial8;
    std::printf("stripe / whole, 1 thread: %.2f (goal <= 1.5)\n", stripe1 / whole1);
    std::printf("stripe 1 thread / 8 threads: %.2f (goal >= 4); on idle cores about %.2f\n", stripe1 / stripe8,
                stripe1 / (serial8 + parallel8 / 8));
    std::printf("load at the end %.1f\n", loadAverage());
    return 0;
}
