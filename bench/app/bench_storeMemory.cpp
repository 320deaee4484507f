// The memory a run keeps once its step is stored.
//
// A window offscreen runs R planar PIV steps one after the other, each over
// the same N small pairs (hard links to one synthetic pair of 128 x 128,
// windows 64 then 32), results saved, through its Run button with the step
// shown, as a user runs them. Before the first run and after each store
// (the run ended, the window idle again) it prints the resident memory
// (VmRSS) and the allocator's bytes in use and held free (mallinfo2, every
// arena); with --trim, the same again after handing the free memory back
// to the system (malloc_trim): bytes in use that grow with every run are
// memory kept; resident memory that only malloc_trim gives back is memory
// freed that the allocator keeps. The figures are also given per pair.
//
//   bench_storeMemory [--pairs N] [--rounds R] [--procs P] [--folder DIR] [--trim] [--held]
//     --pairs   pairs of each run [20000]
//     --rounds  runs, each a step of its own [3]
//     --procs   workers [2]
//     --folder  keep the images in DIR and reuse them [a temporary folder]
//     --trim    the figures again after malloc_trim at each store
//     --held    ends without freeing the window, so that a heap profiler
//               (heaptrack) lists what the stores left held as not freed

#include "WindowRun.h"

#include "app/RunQueue.h"
#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "gui/gPalette.h"
#include "tests/app/LongRunStep.h"
#include "ui_gFluxa.h" // for AUTOUIC: WindowRun.h uses it

#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Options {
    int pairs = 20000;
    int rounds = 3;
    int procs = 2;
    bool trim = false;
    bool held = false;
    QString folder;
};

constexpr const char* kHelp =
    "usage: bench_storeMemory [--pairs N] [--rounds R] [--procs P] [--folder DIR] [--trim] [--held]\n"
    "  --pairs N    pairs of each run [20000]\n"
    "  --rounds R   runs, each a step of its own [3]\n"
    "  --procs P    workers [2]\n"
    "  --folder DIR keep the images in DIR and reuse them [a temporary folder]\n"
    "  --trim       the figures again after handing free memory back with malloc_trim\n"
    "  --held       end without freeing the window (a heap profiler lists what it holds)\n";

struct Memory {
    double rss = 0, inUse = 0, heldFree = 0; // MiB
};

double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

Memory memoryNow() {
    const struct mallinfo2 m = mallinfo2();
    constexpr double MiB = 1024.0 * 1024.0;
    return {residentMiB(), double(m.uordblks + m.hblkhd) / MiB, double(m.fordblks) / MiB};
}

void print(const char* when, const Memory& m, const Memory& base, int pairs) {
    const auto perPair = [&](double now, double before) { return pairs > 0 ? (now - before) * 1048576.0 / pairs : 0.0; };
    std::printf("  %-22s RSS %8.1f MiB (%+8.1f, %7.0f B/pair)  in use %8.1f MiB (%+8.1f, %7.0f B/pair)  free held "
                "%7.1f MiB\n",
                when, m.rss, m.rss - base.rss, perPair(m.rss, base.rss), m.inUse, m.inUse - base.inUse,
                perPair(m.inUse, base.inUse), m.heldFree);
    std::fflush(stdout);
}

// One run of a new step at `row` through the Run button, the step shown;
// the pairs it finalised.
int runStep(gFluxa& w, int row, const QString& images, int pairs, const QString& outPath) {
    const Value ind = windowRun::addPivProcess(w, row, images, pairs, outPath, 128, pipeline_test::processRecord());
    w.explorerPanel()->refreshFromStore();
    windowRun::queueOnly(w, row);
    w.form().tabAreaWidget->TABpar()["ind"] = ind;
    QEventLoop loop;
    QObject::connect(w.runQueue(), &RunQueue::runFinished, &loop, &QEventLoop::quit);
    w.form().button_Run->click();
    if (w.FlagRun() != RunControl::idle) loop.exec();
    return itemAt(w.itemList(), ind)->procdata()["numFinalized"].toInt();
}

} // namespace

int main(int argc, char** argv) {
    const QTemporaryDir home;
    windowRun::isolateWindow(home);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    Options o;
    o.trim = args.contains(QStringLiteral("--trim"));
    o.held = args.contains(QStringLiteral("--held"));
    for (qsizetype k = 1; k + 1 < args.size(); ++k) {
        const QString& value = args[k + 1];
        if (args[k] == "--pairs") o.pairs = value.toInt();
        else if (args[k] == "--rounds") o.rounds = value.toInt();
        else if (args[k] == "--procs") o.procs = value.toInt();
        else if (args[k] == "--folder") o.folder = value;
        else continue;
        ++k;
    }
    QTemporaryDir scratch;
    if (o.folder.isEmpty()) o.folder = scratch.path();
    const QString images = o.folder + QStringLiteral("/img");
    if (!longRun::linkImages(images, o.pairs)) {
        std::printf("the images could not be made in %s\n", qPrintable(images));
        return 1;
    }
    QTemporaryDir out;
    loadFluxaPypacks();

    gFluxa w(false, &app, captureSystemPalette());
    windowRun::BoxAnswerer boxes;
    if (!windowRun::waitForPool(w)) return 1;
    w.workerPool().setNumCores(o.procs);
    windowRun::addProject(w);
    windowRun::settle(200);
    std::printf("%d runs of %d pairs, %d workers%s\n", o.rounds, o.pairs, o.procs,
                o.trim ? ", figures again after malloc_trim" : "");
    const Memory base = memoryNow();
    print("before the runs", base, base, 0);
    for (int r = 0; r < o.rounds; ++r) {
        const QString outPath = out.filePath(QStringLiteral("run%1").arg(r));
        QDir().mkpath(outPath);
        const int done = runStep(w, r, images, o.pairs, outPath);
        windowRun::settle(500); // the views' last updates
        std::printf("run %d: %d of %d pairs finalised\n", r + 1, done, o.pairs);
        const int pairsSoFar = (r + 1) * o.pairs;
        print("stored", memoryNow(), base, pairsSoFar);
        if (o.trim) {
            malloc_trim(0);
            print("after malloc_trim", memoryNow(), base, pairsSoFar);
        }
    }
    if (o.held) std::exit(0); // the window and its records never freed
    return 0;
}
