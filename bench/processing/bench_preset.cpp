// Time per pair of a process type as a run sets it up (standard by default:
// windows 128, 64, 32 at spacings 64, 16, 8, two final iterations, direct
// correlation in the last row) on synthetic 16-bit vortex recordings.
//
// Engine alone (default): the pairs preloaded as the engine takes them; each
// pair is handed over as the pair task hands it (moved in).
// --task: through the planar pair task in this thread, as one pool worker runs
// it: read the two TIFF frames, run the engine, turn the field back, write the
// pair's MAT file, add it to the sums.
//
// Prints the wall and CPU seconds and the page faults of every pair after one
// warm-up pair, then the median of each: run two builds alternately
// (bench/compare_preset.sh) and compare medians on a shared machine.
//
//   bench_preset [--type T] [--size S] [--threads N] [--pairs P] [--task] [--quiet]

#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "processing/pivParFor.h"
#include "tests/processing/PipelineFixture.h"
#include "tools/pivvectors/PresetPiv.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

using namespace pipeline_test;

namespace {

struct Options {
    int type = 3;
    int size = 1024;
    int threads = 1;
    int pairs = 5;
    bool task = false;
    bool quiet = false;
};

constexpr const char* kHelp =
    "usage: bench_preset [--type T] [--size S] [--threads N] [--pairs P] [--task] [--quiet]\n"
    "  --type T     process type: 1 preview, 2 fast, 3 standard, 4 advanced, 5 high resolution,\n"
    "               6 adaptative [3]\n"
    "  --size S     pixels of a square image [1024]     --threads N engine threads [1]\n"
    "  --pairs P    timed pairs after one warm-up [5]\n"
    "  --task       through the pair task (TIFF frames read, MAT file written) instead of the\n"
    "               engine alone\n"
    "  --quiet      the medians only\n"
    "  --help       this text\n";

double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

long pageFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Times {
    std::vector<double> wall, cpu, faults;
    void add(double w, double c, long f) {
        wall.push_back(w);
        cpu.push_back(c);
        faults.push_back(static_cast<double>(f));
    }
};

template <class PairRun> Times timePairs(const Options& o, PairRun&& pair) {
    pair(0); // warm-up: FFT plans, engine buffers, thread team
    Times t;
    for (int k = 1; k <= o.pairs; ++k) {
        const double w0 = now(), c0 = processCpu();
        const long f0 = pageFaults();
        pair(k);
        t.add(now() - w0, processCpu() - c0, pageFaults() - f0);
        if (!o.quiet)
            std::printf("  pair %d: %.3f s wall, %.3f s CPU, %.0f page faults\n", k, t.wall.back(), t.cpu.back(),
                        t.faults.back());
    }
    return t;
}

Times engineAlone(const Options& o) {
    auto piv = presetpiv::presetEngine(o.type, o.size, o.threads);
    std::vector<std::pair<Fluxa_lib::ImageF, Fluxa_lib::ImageF>> pairs;
    for (int k = 0; k <= o.pairs; ++k) pairs.push_back(presetpiv::vortexPair(o.size, k));
    return timePairs(o, [&](int k) {
        piv->SetImg(std::move(pairs[k].first), std::move(pairs[k].second));
        if (piv->PIV_Run() != 0) std::printf("pair %d stopped\n", k);
    });
}

Times throughTask(const Options& o) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(in);
    for (int k = 0; k <= o.pairs; ++k) {
        const synthpiv::Pair p = presetpiv::vortexImages(o.size, k);
        synthpiv::writeTiff(p.a, QDir(in).filePath(frameName(k, 0)).toStdString());
        synthpiv::writeTiff(p.b, QDir(in).filePath(frameName(k, 1)).toStdString());
    }
    const INPpar inp = inputRecord(kPiv, in, o.pairs + 1);
    const OUTpar out = outputRecord(kPiv, dir.filePath(QStringLiteral("out")), o.size);
    const PROpar pro(o.type, PROpar::WSize_init, PROpar::WSpac_init, kPiv);
    dataTreePar data(kPiv);
    data.setProc(&inp, &out, &pro);
    data["numPivOmpCores"] = o.threads;
    QDir().mkpath(data["outPath"].toText());
    ParForEvent exit;
    std::shared_ptr<PivTaskContext> task;
    return timePairs(o, [&](int k) {
        int status = 0;
        if (!task) {
            auto [flag, var, P] = initPIV(exit, k, 0, data, 1);
            status = flag;
            task = P;
        } else {
            status = procPIV(k, 0, *task, data, 1).first;
        }
        if (!(status & FLAG_FINALIZED[0])) std::printf("pair %d not finalised (status %d)\n", k, status);
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    o.task = args.contains(QStringLiteral("--task"));
    o.quiet = args.contains(QStringLiteral("--quiet"));
    for (qsizetype k = 1; k + 1 < args.size(); ++k) {
        const int value = args[k + 1].toInt();
        if (args[k] == "--type") o.type = value;
        else if (args[k] == "--size") o.size = value;
        else if (args[k] == "--threads") o.threads = value;
        else if (args[k] == "--pairs") o.pairs = value;
        else continue;
        ++k;
    }
    loadFluxaPypacks();
    if (!o.quiet)
        std::printf("type %d, %dx%d, %d thread(s), %s\n", o.type, o.size, o.size, o.threads,
                    o.task ? "through the pair task" : "engine alone");
    const Times t = o.task ? throughTask(o) : engineAlone(o);
    std::printf("median per pair: %.4f s wall, %.4f s CPU, %.0f page faults (%d pairs)\n", median(t.wall),
                median(t.cpu), median(t.faults), o.pairs);
    return 0;
}
