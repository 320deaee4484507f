// A long run through the main window against a short one: what the window
// does per pair must not grow with the pairs that came before.
//
// For each run length N, N synthetic 128x128 pairs (one pair written, the
// others hard links to it, kept in --folder DIR and reused) run as a planar
// PIV step of the "preview" type (windows 64 then 32 at spacings 32, 16)
// through the window's Run button, offscreen, with the step selected in the
// explorer and its Log tab open (the log
// view, the pair's row and the progress bars follow the run). Meanwhile a
// user clicks a tab button every half second (the Log tab and another in
// turn). Prints, per run length: the time per pair of the whole run and of
// its first and last tenth, the GUI thread's CPU time per pair, the longest
// stall of the event loop (the longest gap between two ticks of a 10 ms
// timer, with the GUI thread's CPU time in it), the longest a tab click
// took, and the load of the machine before and after; then, at each tenth
// of the longest run, the header's "Time to the end" against the time the
// run took from there on.
//
//   bench_runLength [--pairs N,N,...] [--procs P] [--folder DIR] [--no-clicks] [--shot DIR]

#include "WindowRun.h"

#include "app/RunQueue.h"
#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "gui/gPalette.h"
#include "tabs/vis/Vis_Tab.h"
#include "tests/app/LongRunStep.h"
#include "ui_gFluxa.h" // for AUTOUIC: WindowRun.h uses it

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* kHelp =
    "usage: bench_runLength [--pairs N,N,...] [--procs P] [--folder DIR] [--no-clicks] [--shot DIR]\n"
    "  --pairs N,N,...  run lengths, each a run of its own [2000,30000]\n"
    "  --procs P        workers [8]\n"
    "  --folder DIR     keep the images in DIR and reuse them [a temporary folder, removed]\n"
    "  --no-clicks      no tab clicks during the runs\n"
    "  --shot DIR       a picture of the window halfway through each run, DIR/runLength_N.png\n"
    "  --help           this text\n";

constexpr int kSize = 128;

struct Options {
    QList<int> sizes{2000, 30000};
    int procs = 8;
    bool clicks = true;
    QString folder, shots;
};

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Clicks a tab button every half second, the Log tab every other time, and
// keeps the longest a click took to be handled.
class TabClicker {
public:
    explicit TabClicker(gFluxa& w) : w_(w) {
        others_ = {w.w_Input(), w.w_Process(), w.w_Vis(), w.w_Output()};
        QObject::connect(&timer_, &QTimer::timeout, [this] { click(); });
    }
    void start() { timer_.start(500); }
    void stop() { timer_.stop(); }
    double longest() const { return longest_; }
    int clicks() const { return clicks_; }

private:
    void click() {
        QWidget* tab = clicks_ % 2 ? static_cast<QWidget*>(w_.w_Log()) : others_[std::size_t(clicks_ / 2) % others_.size()];
        QElapsedTimer t;
        t.start();
        windowRun::clickTab(w_, tab);
        longest_ = std::max(longest_, t.nsecsElapsed() * 1e-9);
        ++clicks_;
    }
    gFluxa& w_;
    std::vector<QWidget*> others_;
    QTimer timer_;
    double longest_ = 0;
    int clicks_ = 0;
};

struct RunFigures {
    int pairs = 0, finalised = 0;
    double seconds = 0, guiCpu = 0;
    double firstTenth = 0, lastTenth = 0; // seconds per pair
    windowRun::LoopWatch::Gap stall;
    double longestClick = 0;
    int clicks = 0;
    QString loadBefore, loadAfter;
    // At each tenth of the run: seconds since Run and the header's estimate.
    std::vector<std::pair<double, QString>> estimates;
};

RunFigures runThroughWindow(gFluxa& w, const Options& o, int row, const QString& images, int pairs,
                            const QString& outPath) {
    const Value ind = windowRun::addPivProcess(w, row, images, pairs, outPath, kSize,
                                               PROpar(1, {64, 32}, {32, 16}, pipeline_test::kPiv));
    w.explorerPanel()->refreshFromStore();
    windowRun::queueOnly(w, row);
    windowRun::selectStep(w, row, ind);
    windowRun::clickTab(w, w.w_Log());
    windowRun::settle(600); // the scroll animation

    RunFigures r;
    r.pairs = pairs;
    windowRun::LoopWatch watch(0.2); // longer gaps told as they end
    TabClicker clicker(w);
    QObject context;
    int done = 0;
    std::vector<double> tenths; // seconds at each tenth of the pairs handled
    QLabel* timeStamp = w.form().time_stamp;
    QObject::connect(&w.runQueue()->runner(), &StepRunner::stepProgress, &context, [&](int, int, int) {
        ++done;
        if (done * 10 / pairs > int(tenths.size())) {
            tenths.push_back(watch.seconds());
            r.estimates.emplace_back(watch.seconds(), timeStamp->isVisible() ? timeStamp->text() : QString());
            if (tenths.size() == 5 && !o.shots.isEmpty()) {
                QDir().mkpath(o.shots);
                w.grab().save(QDir(o.shots).filePath(QStringLiteral("runLength_%1.png").arg(pairs)));
            }
        }
    });
    QEventLoop loop;
    QObject::connect(w.runQueue(), &RunQueue::runFinished, &loop, &QEventLoop::quit);
    r.loadBefore = loadAverage();
    watch.start();
    if (o.clicks) clicker.start();
    const double cpuAtStart = windowRun::threadCpuSeconds();
    w.form().button_Run->click();
    if (w.FlagRun() != RunControl::idle) loop.exec();
    r.seconds = watch.seconds();
    r.guiCpu = windowRun::threadCpuSeconds() - cpuAtStart;
    watch.stop();
    clicker.stop();
    r.loadAfter = loadAverage();
    r.stall = watch.largest();
    r.longestClick = clicker.longest();
    r.clicks = clicker.clicks();
    r.finalised = itemAt(w.itemList(), ind)->procdata()["numFinalized"].toInt();
    const double tenth = std::max(1, pairs / 10);
    if (tenths.size() >= 10) {
        r.firstTenth = tenths[0] / tenth;
        r.lastTenth = (tenths[9] - tenths[8]) / tenth;
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const QTemporaryDir home;
    windowRun::isolateWindow(home);
    QApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (qsizetype k = 1; k < args.size(); ++k) {
        const QString value = args.value(k + 1);
        if (args[k] == "--no-clicks") {
            o.clicks = false;
            continue;
        }
        if (args[k] == "--pairs") {
            o.sizes.clear();
            for (const QString& n : value.split(QLatin1Char(','))) o.sizes << std::max(10, n.toInt());
        } else if (args[k] == "--procs") {
            o.procs = value.toInt();
        } else if (args[k] == "--folder") {
            o.folder = value;
        } else if (args[k] == "--shot") {
            o.shots = value;
        } else {
            std::fputs(kHelp, args[k] == "--help" ? stdout : stderr);
            return args[k] == "--help" ? 0 : 2;
        }
        ++k;
    }
    QTemporaryDir scratch, out;
    if (o.folder.isEmpty()) o.folder = scratch.path();
    const QString images = QStringLiteral("%1/%2px").arg(o.folder).arg(kSize);
    if (!longRun::linkImages(images, *std::max_element(o.sizes.begin(), o.sizes.end()))) {
        std::printf("the images could not be made in %s\n", qPrintable(images));
        return 1;
    }
    loadFluxaPypacks();

    windowRun::BoxAnswerer boxes;
    gFluxa w(false, &app, captureSystemPalette());
    if (!windowRun::waitForPool(w)) return 1;
    w.workerPool().setNumCores(o.procs);
    w.resize(1600, 1000);
    w.show();
    windowRun::addProject(w);
    std::printf("pairs of %dx%d, \"preview\" type, %d workers, the step's Log tab open%s\n", kSize, kSize, o.procs,
                o.clicks ? ", a tab click every 0.5 s" : "");
    std::printf("%7s %9s %9s %9s %9s %10s %10s %10s %8s  %s\n", "pairs", "ms/pair", "first/10", "last/10", "GUI CPU",
                "stall ms", "(its CPU)", "click ms", "clicks", "load before -> after");
    std::vector<RunFigures> runs;
    for (int k = 0; k < o.sizes.size(); ++k) {
        const QString outPath = out.filePath(QStringLiteral("run%1").arg(k));
        QDir().mkpath(outPath);
        const RunFigures r = runThroughWindow(w, o, k, images, o.sizes[k], outPath);
        if (r.finalised != r.pairs) std::printf("  only %d of %d pairs finalised\n", r.finalised, r.pairs);
        std::printf("%7d %9.3f %9.3f %9.3f %9.3f %10.0f %10.0f %10.0f %8d  %s -> %s\n", r.pairs,
                    1e3 * r.seconds / r.pairs, 1e3 * r.firstTenth, 1e3 * r.lastTenth, 1e3 * r.guiCpu / r.pairs,
                    1e3 * r.stall.seconds, 1e3 * r.stall.cpu, 1e3 * r.longestClick, r.clicks,
                    qPrintable(r.loadBefore), qPrintable(r.loadAfter));
        std::fflush(stdout);
        runs.push_back(r);
    }
    const auto longest = std::max_element(runs.begin(), runs.end(),
                                          [](const RunFigures& a, const RunFigures& b) { return a.pairs < b.pairs; });
    const auto shortest = std::min_element(runs.begin(), runs.end(),
                                           [](const RunFigures& a, const RunFigures& b) { return a.pairs < b.pairs; });
    if (runs.size() > 1)
        std::printf("time per pair, %d pairs / %d pairs: %.2f\n", longest->pairs, shortest->pairs,
                    (longest->seconds / longest->pairs) / (shortest->seconds / shortest->pairs));
    std::printf("the header's estimate during the run of %d pairs (s since Run, estimate, time the run took from "
                "there):\n",
                longest->pairs);
    for (std::size_t k = 0; k < longest->estimates.size(); ++k)
        std::printf("  %3d %%  %7.1f s  %-28s %7.1f s\n", int(10 * (k + 1)), longest->estimates[k].first,
                    qPrintable(longest->estimates[k].second), longest->seconds - longest->estimates[k].first);
    return 0;
}
