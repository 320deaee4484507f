// Throughput of the planar PIV pipeline against the engine alone.
//
// 100 synthetic 16-bit TIFF pairs of 1024 x 1024 (written into a temporary
// folder removed at the end, or kept in --folder DIR and reused by the next
// run), windows 64 then 32 at 50 % overlap. The
// pipeline runs the PIV step through the run control (reading, transforms,
// engine, accumulation, result files, logs); the engine alone runs the same
// pairs, preloaded as float images, with the same number of engine objects
// and threads per object. The two alternate (the machine may be shared);
// prints pairs per second of every round and the best of each.
//
//   bench_pipeline [--pairs N] [--size S] [--procs P] [--rounds R] [--folder DIR]

#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/runStats.h"
#include "processing/Fluxa_PIV.h"
#include "processing/pivParFor.h"
#include "processing/stepRunner.h"
#include "tools/synthpiv/SynthPiv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Options {
    int pairs = 100;
    int size = 1024;
    int procs = 8;
    int rounds = 2;
    QString folder; // empty: a temporary folder
};

constexpr const char* kHelp =
    "usage: bench_pipeline [--pairs N] [--size S] [--procs P] [--rounds R] [--folder DIR]\n"
    "  --pairs N    image pairs [100]          --size S    pixels of a square image [1024]\n"
    "  --procs P    workers [8]                --rounds R  rounds of each, the best counts [2]\n"
    "  --folder DIR keep the images in DIR and reuse them next time [a temporary folder, removed]\n"
    "  --help       this text\n";

QString frame(int k, int f) {
    return QStringLiteral("pair%1_%2.tif").arg(k, 4, 10, QLatin1Char('0')).arg(QLatin1Char(f ? 'b' : 'a'));
}

void ensurePairs(const Options& o) {
    const QString dir = QStringLiteral("%1/%2px").arg(o.folder).arg(o.size);
    QDir().mkpath(dir);
    int made = 0;
    for (int k = 0; k < o.pairs; ++k) {
        if (QFileInfo::exists(QDir(dir).filePath(frame(k, 1)))) continue;
        synthpiv::Params p;
        p.width = p.height = o.size;
        p.bits = 16;
        p.seed = 1000 + k;
        p.noise = 0.01;
        p.background = 0.05;
        const auto pair =
            synthpiv::generate(p, synthpiv::Field::vortex(8000, o.size / 8.0, o.size / 2.0, o.size / 2.0));
        synthpiv::writeTiff(pair.a, QDir(dir).filePath(frame(k, 0)).toStdString());
        synthpiv::writeTiff(pair.b, QDir(dir).filePath(frame(k, 1)).toStdString());
        ++made;
    }
    if (made) std::printf("generated %d pairs in %s\n", made, qPrintable(dir));
}

dataTreePar runRecord(const Options& o, const QString& outDir) {
    const ProcStep ps{ProcessTypes::piv, StepTypes::piv};
    INPpar inp(ps);
    inp["path"] = QStringLiteral("%1/%2px/").arg(o.folder).arg(o.size);
    Value names = Value::listOf({Value(Value::List{}), Value(Value::List{})}), exist = names;
    for (int k = 0; k < o.pairs; ++k)
        for (int f = 0; f < 2; ++f) {
            names[f].append(frame(k, f));
            exist[f].append(true);
        }
    inp["imList"] = Value::listOf({names});
    inp["imEx"] = Value::listOf({exist});
    inp["nimg"] = o.pairs;
    OUTpar out(ps);
    out["path"] = outDir + QLatin1Char('/');
    out["subfold"] = "out/";
    out["root"] = "bench";
    for (const char* f : {"W", "H", "w", "h"})
        out[f] = o.size;
    const PROpar pro(3, {64, 32}, {32, 16}, ps);
    dataTreePar d(ps);
    prepareRunRecord(d, &inp, &out, &pro);
    return d;
}

double runPipeline(StepRunner& runner, dataTreePar& d) {
    QEventLoop loop;
    QObject::connect(&runner, &StepRunner::runEnded, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    if (!runner.run({&d})) return 0;
    loop.exec();
    return t.nsecsElapsed() * 1e-9;
}

double runEngineAlone(const dataTreePar& d,
                      const std::vector<std::pair<Fluxa_lib::ImageF, Fluxa_lib::ImageF>>& images,
                      int objects) {
    std::vector<std::unique_ptr<Fluxa_lib::PIV>> pivs;
    for (int k = 0; k < objects; ++k)
        pivs.push_back(data2PIV(d));
    std::atomic<int> next{0};
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> threads;
    for (int k = 0; k < objects; ++k)
        threads.emplace_back([&, k] {
            for (int i; (i = next.fetch_add(1)) < static_cast<int>(images.size());) {
                pivs[k]->SetImg(images[i].first, images[i].second);
                pivs[k]->PIV_Run();
            }
        });
    for (auto& th : threads)
        th.join();
    return t.nsecsElapsed() * 1e-9;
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
    for (qsizetype k = 1; k + 1 < args.size(); k += 2) {
        if (args[k] == "--pairs")
            o.pairs = args[k + 1].toInt();
        else if (args[k] == "--size")
            o.size = args[k + 1].toInt();
        else if (args[k] == "--procs")
            o.procs = args[k + 1].toInt();
        else if (args[k] == "--rounds")
            o.rounds = args[k + 1].toInt();
        else if (args[k] == "--folder")
            o.folder = args[k + 1];
    }
    QTemporaryDir scratch; // a 100-pair run leaves 400 MB that no one reuses
    if (o.folder.isEmpty()) o.folder = scratch.path();
    ensurePairs(o);
    QTemporaryDir out;
    const auto [threads, objects] = optimalPivCores(o.procs, o.pairs, 0.95);
    std::printf("%d pairs of %dx%d, windows 64 then 32, %d workers: %d engine objects x %d threads\n",
                o.pairs, o.size, o.size, o.procs, objects, threads);

    // The same pairs in memory as the engine takes them.
    dataTreePar setUp = runRecord(o, out.filePath(QStringLiteral("setup")));
    setUp["numPivOmpCores"] = threads;
    std::vector<std::pair<Fluxa_lib::ImageF, Fluxa_lib::ImageF>> images;
    for (int k = 0; k < o.pairs; ++k)
        images.emplace_back(Image2PIV_Float(readImage(setUp["inpPath"].toText() + frame(k, 0))),
                            Image2PIV_Float(readImage(setUp["inpPath"].toText() + frame(k, 1))));
    {
        auto warm = data2PIV(setUp); // FFT plans, shared by every engine object
        warm->SetImg(images[0].first, images[0].second);
        warm->PIV_Run();
    }

    StepRunner runner;
    runner.numMaxProcs = o.procs;
    QEventLoop started;
    QObject::connect(&runner, &StepRunner::parPoolInit, &started, &QEventLoop::quit);
    runner.launchParPool(o.procs);
    started.exec();

    double bestEngine = 1e300, bestPipeline = 1e300;
    for (int r = 0; r < o.rounds; ++r) {
        const double engine = runEngineAlone(setUp, images, objects);
        const QString outDir = out.filePath(QStringLiteral("round%1").arg(r));
        QDir().mkpath(outDir);
        dataTreePar d = runRecord(o, outDir);
        const double pipeline = runPipeline(runner, d);
        if (d["numFinalized"].toInt() != o.pairs) {
            std::printf("the pipeline finalised %d of %d pairs\n", d["numFinalized"].toInt(), o.pairs);
            return 1;
        }
        std::printf("round %d: engine alone %7.2f pairs/s, pipeline %7.2f pairs/s\n", r + 1, o.pairs / engine,
                    o.pairs / pipeline);
        bestEngine = std::min(bestEngine, engine);
        bestPipeline = std::min(bestPipeline, pipeline);
    }
    std::printf("engine alone: %7.2f pairs/s (best of %d)\n", o.pairs / bestEngine, o.rounds);
    std::printf("pipeline:     %7.2f pairs/s (best of %d)\n", o.pairs / bestPipeline, o.rounds);
    std::printf("pipeline / engine: %.1f %%\n", 100.0 * bestEngine / bestPipeline);
    return 0;
}
