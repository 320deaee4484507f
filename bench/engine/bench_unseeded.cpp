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
//
//   bench_unseeded [--rounds R]

#include "tools/pivvectors/PresetPiv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 1024, kStripe = 160;

struct Case {
    const char* name;
    int stripe, threads;
    std::unique_ptr<Fluxa_lib::PIV> engine;
    std::vector<double> seconds;
};

double secondsOfPair(Case& c) {
    auto [a, b] = presetpiv::stripePair(kWidth, kHeight, c.stripe);
    const auto t0 = std::chrono::steady_clock::now();
    c.engine->SetImg(std::move(a), std::move(b));
    if (c.engine->PIV_Run() != 0) std::printf("%s: stopped\n", c.name);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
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
            c.seconds.push_back(secondsOfPair(c));
            std::printf("  round %d, %-18s %.3f s\n", r + 1, c.name, c.seconds.back());
        }
    for (const Case& c : cases) std::printf("%-18s median %.3f s per pair\n", c.name, median(c.seconds));
    const double whole1 = median(cases[0].seconds), stripe1 = median(cases[1].seconds),
                 stripe8 = median(cases[2].seconds);
    std::printf("stripe / whole, 1 thread: %.2f (goal <= 1.5)\n", stripe1 / whole1);
    std::printf("stripe 1 thread / 8 threads: %.2f (goal >= 4)\n", stripe1 / stripe8);
    std::printf("load at the end %.1f\n", loadAverage());
    return 0;
}
