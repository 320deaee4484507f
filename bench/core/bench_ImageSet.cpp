// Folder scan of large image folders. Target: 50,000 names under 0.5 s.
#include "core/ImageSet.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace {

using Namer = QString (*)(int);

// A temporary folder of empty files named by `name(i)`, i = 0 .. n-1, made
// once per namer and size.
QString folderOf(int n, Namer name) {
    static std::map<std::pair<Namer, int>, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[{name, n}];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < n; ++i) {
            const QByteArray path = (dir->path() + '/' + name(i)).toLocal8Bit();
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    return dir->path();
}

void scan(benchmark::State& state, Namer name) {
    const int n = static_cast<int>(state.range(0));
    const QString folder = folderOf(n, name);
    for (auto _ : state) {
        ImageSet s(folder);
        benchmark::DoNotOptimize(s.count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

QString num(int i, int width) {
    return QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
}

// Pairs of frames a and b: two patterns.
QString pairs(int i) {
    return "img_" + num(i / 2 + 1, 5) + (i % 2 ? "b" : "a") + ".tif";
}
void BM_ScanPairs(benchmark::State& state) {
    scan(state, pairs);
}
BENCHMARK(BM_ScanPairs)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Two cameras, two frames, a run number: several digit runs per name.
QString cameras(int i) {
    return "run3_cam" + QString::number(i % 2 + 1) + "_" + num(i / 4 + 1, 5) + (i / 2 % 2 ? "b" : "a") +
           ".png";
}
void BM_ScanCameras(benchmark::State& state) {
    scan(state, cameras);
}
BENCHMARK(BM_ScanCameras)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every name makes new patterns (both runs change): the worst case for a
// scan that compares names with patterns one by one. Time must grow
// linearly with the size.
QString distinct(int i) {
    return "s" + num(i, 5) + "_" + num(3 * i + 7, 6) + ".png";
}
void BM_ScanAllDistinct(benchmark::State& state) {
    scan(state, distinct);
}
BENCHMARK(BM_ScanAllDistinct)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Whether each image of a pair list is in its folder, as the Input tab
// checks at every adjust of a step (twice when Run starts one): one lookup
// per name of the folder, the folder listed once and kept.
void BM_FolderListingContains(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const QString folder = folderOf(n, pairs);
    QStringList names;
    for (int i = 0; i < n; ++i) names << pairs(i);
    const FolderListing listing(folder + QLatin1Char('/'));
    for (auto _ : state) {
        int found = 0;
        for (const QString& name : names) found += listing.contains(name);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FolderListingContains)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
