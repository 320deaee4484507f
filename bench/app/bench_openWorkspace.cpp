// A large workspace (make_bigWorkspace) taken by the window, as the user
// meets it: through File > Open into a window already shown, or at a start
// with it as the last workspace. One measure per process, printed on the
// line that begins with "bench:"; compare_open.sh runs two builds side by
// side. The source uses only what the window offered before the file's
// check was added, so that it builds against an earlier release too.
//
//   bench_openWorkspace open FILE    File > Open of FILE in a window shown
//     bench: <taken> <projects> <wall s> <CPU s> <GUI thread CPU s> <to answering s> <peak MiB> <before MiB>
//     wall and CPU (every thread) from the Open to its return, then the
//     seconds until the window's event loop answers again; the peak of the
//     memory during the Open, and the memory the window held before it
//   bench_openWorkspace start FILE   a start with FILE as the last workspace
//     bench: <taken> <projects> <shown s> <answering s> <CPU s> <peak MiB>
//     from the process's start to the window shown and to its event loop
//     answering; the process's CPU (every thread) and peak memory then
//   bench_openWorkspace keep FILE    FILE opened, then the last workspace
//     written as a step's store writes it
//     bench: <taken> <projects> <wall s> <GUI thread CPU s> <to answering s>
//
// The window's quit, which writes the last workspace, is no part of either:
// the process ends once its figures are printed.

#include "BenchWindow.h"
#include "ProcessClock.h"

#include "app/Fluxa_start.h"
#include "app/WorkspaceFiles.h"
#include "app/gFluxa.h"
#include "core/Fluxa_pypacks.h"
#include "core/Saving_tools.h"
#include "explorer/ProcessStore.h"
#include "gui/gPalette.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using benchClock::cpuSeconds;
using benchClock::peakMiB;
using benchClock::processAge;

double threadCpu() { return cpuSeconds(RUSAGE_THREAD); }

// A field of /proc/self/status in MiB (VmRSS, VmHWM).
long statusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1)) / 1024;
    return -1;
}

// The peak of the memory starts again from what the process holds now.
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

int projectsOf(gFluxa& w) { return int(w.itemList()[storeLevel::projects].size()); }

// Seconds until the event loop runs a call posted now: the window answers.
double secondsToAnswer() {
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    while (!answered) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return clock.nsecsElapsed() * 1e-9;
}

// The application of one measure, in a home of its own, its boxes answered.
struct BenchApp : windowRun::BenchApplication {
    BenchApp() : BenchApplication("bench_openWorkspace") {}
    windowRun::BoxAnswerer boxes;
};

[[noreturn]] void done() {
    std::fflush(stdout);
    // No quit: it would write the whole workspace again.
    std::_Exit(0);
}

int open(const QString& file) {
    BenchApp bench;
    gFluxa w(false, &bench.app, captureSystemPalette());
    w.show();
    windowRun::settle(300);
    const long before = statusMiB("VmRSS");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpuSeconds(), gui0 = threadCpu();
    const bool taken = w.files().open_workspace(file);
    const double wall = clock.nsecsElapsed() * 1e-9, cpu = cpuSeconds() - cpu0, gui = threadCpu() - gui0;
    const double answer = secondsToAnswer();
    std::printf("\nbench: %d %d %.3f %.3f %.3f %.3f %ld %ld\n", taken ? 1 : 0, projectsOf(w), wall, cpu, gui, answer,
                statusMiB("VmHWM"), before);
    done();
}

int keep(const QString& file) {
    BenchApp bench;
    gFluxa w(false, &bench.app, captureSystemPalette());
    w.show();
    windowRun::settle(300);
    const bool taken = w.files().open_workspace(file);
    windowRun::settle(300);
    QElapsedTimer clock;
    clock.start();
    const double gui0 = threadCpu();
    w.files().keepLastWorkspaceState();
    const double wall = clock.nsecsElapsed() * 1e-9, gui = threadCpu() - gui0;
    const double answer = secondsToAnswer();
    std::printf("\nbench: %d %d %.3f %.3f %.3f\n", taken ? 1 : 0, projectsOf(w), wall, gui, answer);
    done();
}

// `file` and its side file as the last workspace, hard links where the
// disk allows (the window only writes it at its quit).
bool placeAsLastWorkspace(const QString& file) {
    QDir().mkpath(QFileInfo(lastcfgname()).absolutePath());
    const auto place = [](const QString& from, const QString& to) {
        return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
               QFile::copy(from, to);
    };
    if (!place(file, lastcfgname())) return false;
    return !QFileInfo::exists(sideFileName(file)) || place(sideFileName(file), sideFileName(lastcfgname()));
}

int start(const QString& file) {
    BenchApp bench;
    if (!placeAsLastWorkspace(file)) {
        std::fprintf(stderr, "%s could not be placed as the last workspace\n", qPrintable(file));
        return 1;
    }
    LaunchOptions options;
    options.whenShown = [](gFluxa& w) {
        const double shownAt = processAge();
        QTimer::singleShot(0, &w, [&w, shownAt] {
            const double answeredAt = processAge();
            std::printf("\nbench: %d %d %.3f %.3f %.3f %ld\n", projectsOf(w) > 0 ? 1 : 0, projectsOf(w), shownAt,
                        answeredAt, cpuSeconds(), peakMiB());
            done();
        });
    };
    launchFluxa(bench.app, options);
    return 1; // the window closed before its loop answered
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "open") return open(QFile::decodeName(argv[2]));
    if (mode == "start") return start(QFile::decodeName(argv[2]));
    if (mode == "keep") return keep(QFile::decodeName(argv[2]));
    std::fputs("usage: bench_openWorkspace open|start|keep FILE\n", stderr);
    return 2;
}
