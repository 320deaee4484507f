// The run queue through the main window against the pipeline alone.
//
// N synthetic 16-bit pairs of S x S (written into a temporary folder, or
// kept in --folder DIR and reused), one planar PIV step of the standard type
// as the Process tab sets it up (windows 128, 64, 32 at spacings 64, 16, 8,
// two final iterations, direct correlation in the last row), or with --light
// windows 64 then 32 at spacings 32, 16 (a third of its work).
// The window runs it offscreen through its Run button with the step shown
// (explorer rows, Log tab, live plot: the busiest case for the GUI thread);
// the pipeline alone runs the same step through the run control without a
// window. The two alternate; prints pairs per second and the CPU seconds per
// pair (every thread of the process) of each round, the ratio of the best,
// and the largest gap between two ticks of a 10 ms timer
// on the GUI thread during the window's runs, with the CPU time the GUI
// thread spent in that gap (work) against the wall time (work plus waiting
// for a core).
// With --vis the window is on screen (offscreen platform, laid out), the step
// is selected through the explorer and its Vis tab opened, so the live plot
// draws into a visible canvas as the user sees it.
//
//   bench_runQueue [--pairs N] [--size S] [--procs P] [--rounds R] [--folder DIR] [--light] [--hidden | --vis]

#include "WindowRun.h"

#include "app/RunQueue.h"
#include "app/WindowLook.h"
#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "gui/gPalette.h"
#include "processing/parForMulti.h"
#include "tabs/vis/Vis_Tab.h"
#include "ui_gFluxa.h" // for AUTOUIC: WindowRun.h uses it

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace pipeline_test;

namespace {

struct Options {
    int pairs = 100;
    int size = 1024;
    int procs = 8;
    int rounds = 1;
    bool hidden = false; // the step not shown: no live plot
    bool vis = false;    // the window on screen with the step's Vis tab open
    bool light = false;  // windows 64 then 32 instead of the standard type's three rows
    QString folder;
    QString shots; // a picture of the window in the middle of each round (light, then dark)
};

constexpr const char* kHelp =
    "usage: bench_runQueue [--pairs N] [--size S] [--procs P] [--rounds R] [--folder DIR] [--light]\n"
    "                      [--hidden | --vis]\n"
    "  --pairs N    image pairs [100]          --size S    pixels of a square image [1024]\n"
    "  --procs P    workers [8]                --rounds R  rounds of each, the best counts [1]\n"
    "  --folder DIR keep the images in DIR and reuse them next time [a temporary folder, removed]\n"
    "  --light      windows 64 then 32 at spacings 32, 16 [the standard type: 128, 64, 32 at 64, 16, 8]\n"
    "  --hidden     the step is not the one shown (no live plot)\n"
    "  --vis        the window on screen, the step selected and its Vis tab open\n"
    "  --shot DIR   a picture of the window halfway through each round, light then dark palette\n"
    "  --help       this text\n";

QString imageFolder(const Options& o) { return QStringLiteral("%1/%2px").arg(o.folder).arg(o.size); }

void ensurePairs(const Options& o) {
    const QString dir = imageFolder(o);
    if (QFileInfo::exists(QDir(dir).filePath(frameName(o.pairs - 1, 1)))) return;
    std::printf("writing %d pairs of %dx%d...\n", o.pairs, o.size, o.size);
    std::fflush(stdout);
    writePairs(dir, o.pairs, o.size);
}

// The step's Process record: the standard type with its own windows, or the light case.
PROpar processRecord(const Options& o) {
    return o.light ? PROpar(3, {64, 32}, {32, 16}, kPiv) : PROpar(3, PROpar::WSize_init, PROpar::WSpac_init, kPiv);
}

using windowRun::processCpuSeconds;
using windowRun::settle;

// Wall and CPU seconds of a run.
struct RunTime {
    double seconds = 0, cpu = 0;
};

// The step selected through the explorer, as a user clicks its row, and its
// Vis tab opened and scrolled into view.
void showVisTab(gFluxa& w, int row, const Value& ind) {
    if (!windowRun::selectStep(w, row, ind)) return;
    windowRun::clickTab(w, w.w_Vis());
    settle(600); // the scroll animation
    const QRect shown = w.w_Vis()->visibleRegion().boundingRect();
    std::printf("  Vis tab %s, %dx%d of it in view\n", w.w_Vis()->isVisible() ? "visible" : "NOT visible",
                shown.width(), shown.height());
}

struct WindowRun {
    double seconds = 0;
    double cpuProcess = 0;    // CPU seconds of every thread during the run
    double largestGap = 0;    // seconds between two ticks of the GUI thread's timer
    double cpuInLargest = 0;  // GUI thread CPU seconds within that gap
    double waitInLargest = 0; // seconds the GUI thread waited for a core within that gap
    double largestCpuGap = 0; // most GUI thread CPU seconds between two ticks
    double cpuTotal = 0;      // GUI thread CPU seconds during the run
    int finalised = 0;
};

WindowRun runThroughWindow(gFluxa& w, const Options& o, int row, const QString& outPath) {
    const Value ind = windowRun::addPivProcess(w, row, imageFolder(o), o.pairs, outPath, o.size, processRecord(o));
    w.explorerPanel()->refreshFromStore(); // the explorer's rows, as for an opened workspace
    // Only this process is queued, and it is the one shown.
    windowRun::queueOnly(w, row);
    if (o.vis) showVisTab(w, row, ind);
    else if (!o.hidden) w.form().tabAreaWidget->TABpar()["ind"] = ind;

    WindowRun r;
    windowRun::LoopWatch watch(0.1);
    StepRunner& runner = w.runQueue()->runner();
    auto at = [&](const char* what) {
        if (qEnvironmentVariableIsSet("BENCH_EVENTS")) std::printf("  %.3f s %s\n", watch.seconds(), what);
    };
    QObject context;
    QObject::connect(&runner, &StepRunner::indProcChanged, &context, [&] { at("step started"); });
    QObject::connect(&runner, &StepRunner::stepStored, &context, [&] { at("step stored"); });
    int handled = 0;
    QObject::connect(&runner, &StepRunner::itemHandled, &context, [&] {
        at("pair");
        if (!o.shots.isEmpty() && ++handled == o.pairs / 2) {
            QDir().mkpath(o.shots);
            w.grab().save(QDir(o.shots).filePath(QStringLiteral("run_%1.png").arg(row % 2 ? "dark" : "light")));
        }
    });
    QEventLoop loop;
    QObject::connect(w.runQueue(), &RunQueue::runFinished, &loop, &QEventLoop::quit);
    watch.start();
    const double cpuAtStart = windowRun::threadCpuSeconds();
    const double processAtStart = processCpuSeconds();
    w.form().button_Run->click();
    if (w.FlagRun() != RunControl::idle) loop.exec();
    r.seconds = watch.seconds();
    r.cpuTotal = windowRun::threadCpuSeconds() - cpuAtStart;
    r.cpuProcess = processCpuSeconds() - processAtStart;
    watch.stop();
    r.largestGap = watch.largest().seconds;
    r.cpuInLargest = watch.largest().cpu;
    r.waitInLargest = watch.largest().wait;
    r.largestCpuGap = watch.largestCpu();
    r.finalised = itemAt(w.itemList(), ind)->procdata()["numFinalized"].toInt();
    return r;
}

RunTime runAlone(const Options& o, const QString& outPath, int& finalised) {
    static StepRunner* runner = nullptr;
    if (!runner) {
        runner = new StepRunner;
        runner->numMaxProcs = o.procs;
        QEventLoop started;
        QObject::connect(runner, &StepRunner::parPoolInit, &started, &QEventLoop::quit);
        runner->launchParPool(o.procs);
        started.exec();
    }
    dataTreePar d(kPiv);
    const INPpar inp = inputRecord(kPiv, imageFolder(o), o.pairs);
    const OUTpar out = windowRun::ownOutput(outPath, o.size);
    const PROpar pro = processRecord(o);
    prepareRunRecord(d, &inp, &out, &pro);
    QEventLoop loop;
    QObject::connect(runner, &StepRunner::runEnded, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    const double cpu0 = processCpuSeconds();
    if (runner->run({&d})) loop.exec();
    finalised = d["numFinalized"].toInt();
    return {t.nsecsElapsed() * 1e-9, processCpuSeconds() - cpu0};
}

} // namespace

int main(int argc, char** argv) {
    const QTemporaryDir home;
    windowRun::isolateWindow(home);
    QApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    o.hidden = args.contains(QStringLiteral("--hidden"));
    o.light = args.contains(QStringLiteral("--light"));
    o.vis = !o.hidden && args.contains(QStringLiteral("--vis"));
    // Flags without a value may stand anywhere.
    for (qsizetype k = 1; k + 1 < args.size(); ++k) {
        const QString& value = args[k + 1];
        if (args[k] == "--pairs") o.pairs = value.toInt();
        else if (args[k] == "--size") o.size = value.toInt();
        else if (args[k] == "--procs") o.procs = value.toInt();
        else if (args[k] == "--rounds") o.rounds = value.toInt();
        else if (args[k] == "--folder") o.folder = value;
        else if (args[k] == "--shot") o.shots = value;
        else continue;
        ++k;
    }
    QTemporaryDir scratch;
    if (o.folder.isEmpty()) o.folder = scratch.path();
    ensurePairs(o);
    QTemporaryDir out;
    loadFluxaPypacks();

    gFluxa w(false, &app, captureSystemPalette());
    if (!windowRun::waitForPool(w)) return 1;
    w.workerPool().setNumCores(o.procs);
    if (!o.shots.isEmpty() || o.vis) {
        w.resize(1600, 1000);
        w.show();
    }
    windowRun::addProject(w);
    const auto [threads, objects] = optimalPivCores(o.procs, o.pairs, 0.95);
    std::printf("%d pairs of %dx%d, %s, %d workers: %d engine objects x %d threads\n", o.pairs, o.size, o.size,
                o.light ? "windows 64 then 32" : "standard type (windows 128, 64, 32)", o.procs, objects, threads);

    double bestWindow = 1e300, bestAlone = 1e300, largestGap = 0, smallestGap = 1e300;
    double windowCpu = 1e300, aloneCpu = 1e300; // CPU of the best rounds
    for (int r = 0; r < o.rounds; ++r) {
        const QString wOut = out.filePath(QStringLiteral("window%1").arg(r));
        const QString aOut = out.filePath(QStringLiteral("alone%1").arg(r));
        QDir().mkpath(wOut);
        QDir().mkpath(aOut);
        if (!o.shots.isEmpty()) w.look().setGFluxaPalette(r % 2);
        const WindowRun wr = runThroughWindow(w, o, r, wOut);
        int aloneDone = 0;
        const RunTime alone = runAlone(o, aOut, aloneDone);
        if (wr.finalised != o.pairs || aloneDone != o.pairs) {
            std::printf("finalised: window %d, alone %d of %d pairs\n", wr.finalised, aloneDone, o.pairs);
            return 1;
        }
        std::printf("round %d: window %7.2f pairs/s, %.3f s wall and %.3f s CPU per pair (largest GUI gap %.0f ms: "
                    "%.0f ms CPU, %.0f ms waiting for a core; most GUI CPU between ticks %.0f ms; GUI CPU %.2f s in "
                    "all), pipeline alone %7.2f pairs/s, %.3f s wall and %.3f s CPU per pair\n",
                    r + 1, o.pairs / wr.seconds, wr.seconds / o.pairs, wr.cpuProcess / o.pairs, wr.largestGap * 1e3,
                    wr.cpuInLargest * 1e3, wr.waitInLargest * 1e3, wr.largestCpuGap * 1e3, wr.cpuTotal,
                    o.pairs / alone.seconds, alone.seconds / o.pairs, alone.cpu / o.pairs);
        std::fflush(stdout);
        if (wr.seconds < bestWindow) {
            bestWindow = wr.seconds;
            windowCpu = wr.cpuProcess;
        }
        if (alone.seconds < bestAlone) {
            bestAlone = alone.seconds;
            aloneCpu = alone.cpu;
        }
        largestGap = std::max(largestGap, wr.largestGap);
        smallestGap = std::min(smallestGap, wr.largestGap);
    }
    std::printf("window:         %7.2f pairs/s, %.3f s wall and %.3f s CPU per pair (best of %d)\n",
                o.pairs / bestWindow, bestWindow / o.pairs, windowCpu / o.pairs, o.rounds);
    std::printf("pipeline alone: %7.2f pairs/s, %.3f s wall and %.3f s CPU per pair (best of %d)\n",
                o.pairs / bestAlone, bestAlone / o.pairs, aloneCpu / o.pairs, o.rounds);
    std::printf("window / pipeline alone: %.1f %%\n", 100.0 * bestAlone / bestWindow);
    std::printf("largest gap between GUI timer ticks: %.0f ms (best round %.0f ms)\n", largestGap * 1e3,
                smallestGap * 1e3);
    return 0;
}
