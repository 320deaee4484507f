// Start-up and quit of the application, as the user sees them: from the
// start of the process to the main window shown with an empty workspace,
// and from the quit to the end of the event loop (idle, pool started).
// Runs offscreen; prints its figures, wall time and the process's CPU time,
// and the CPU split of the start:
//   library load   the process start up to main (loader, static set-up)
//   window         from main to the window shown (application, window)
//   tabs           the eleven tabs' share of the window: one more of each
//                  built once the window is shown (its CPU on this thread)
//   icons          every icon the program ships decoded once, at its full
//                  size (what an icon costs when read in full)
// The last two only with --split: without it the process does what a start
// and a quit do, so that its CPU time (`time`) compares with another build.
//
//   bench_startup            one start (the process time counts)
//   bench_startup --split    one start, then the tabs and the icons

#include "ProcessClock.h"

#include "app/Fluxa_start.h"
#include "app/WorkerPool.h"
#include "app/gFluxa.h"
#include "calibration/Calibration_Tab.h"
#include "calibration/Input_Tab_Mivra.h"
#include "calibration/Process_Tab_Mivra.h"
#include "calibration/Vis_Tab_Mivra.h"
#include "core/Fluxa_pypacks.h"
#include "tabs/input/Input_Tab.h"
#include "tabs/log/Log_Tab.h"
#include "tabs/output/Output_Tab.h"
#include "tabs/process/Process_Tab.h"
#include "tabs/process_disp/Process_Tab_Disp.h"
#include "tabs/process_min/Process_Tab_Min.h"
#include "tabs/vis/Vis_Tab.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using benchClock::cpuSeconds;
using benchClock::processAge;

double processCpu() { return cpuSeconds(RUSAGE_SELF); }
double threadCpu() { return cpuSeconds(RUSAGE_THREAD); }

// One of each of the window's eleven tabs, as the window builds them.
QList<QWidget*> elevenTabs(gFluxa& w) {
    return {new Calibration_Tab(&w, false), new Input_Tab(&w, false),       new Input_Tab_Mivra(&w, false),
            new Output_Tab(&w, false),      new Process_Tab(&w, false),     new Process_Tab_Min(&w, false),
            new Process_Tab_Disp(&w, false), new Process_Tab_Mivra(&w, false), new Log_Tab(&w, false),
            new Vis_Tab(&w, false),         new Vis_Tab_Mivra(&w, false)};
}

// Decodes every icon file under `folder` once at its full size; the count.
int decodeIcons(const QString& folder) {
    int n = 0;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files)) {
        QImage image(folder + name);
        if (!image.isNull()) ++n;
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const double loadCpu = processCpu();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // No release check: its network thread and answer are no part of a start.
    if (qEnvironmentVariableIsEmpty("FLUXA_VERSIONCHECK")) qputenv("FLUXA_VERSIONCHECK", "false");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    const bool split = argc > 1 && std::string(argv[1]) == "--split";
    QApplication app(argc, argv);
    loadFluxaPypacks();

    double shownAt = 0, quitSeconds = 0, poolSeconds = 0, shownCpu = 0, tabsCpu = 0, iconsCpu = 0;
    int iconCount = 0;
    QElapsedTimer sinceShown;
    LaunchOptions options;
    options.whenShown = [&](gFluxa& w) {
        shownAt = processAge();
        shownCpu = processCpu();
        sinceShown.start();
        // Quit once the pool runs, as a user would, idle.
        auto* poll = new QTimer(&w);
        QObject::connect(poll, &QTimer::timeout, &w, [&, poll, &w = w] {
            if (!w.workerPool().FlagParPoolInit()) return;
            poll->stop();
            poolSeconds = sinceShown.elapsed() / 1000.0;
            if (split) {
                // The tabs, then the icons, on this thread only.
                double before = threadCpu();
                const QList<QWidget*> tabs = elevenTabs(w);
                tabsCpu = threadCpu() - before;
                qDeleteAll(tabs);
                before = threadCpu();
                iconCount = decodeIcons(icons_path());
                iconsCpu = threadCpu() - before;
            }
            QElapsedTimer quit;
            quit.start();
            w.correctClose();
            quitSeconds = quit.elapsed() / 1000.0;
        });
        poll->start(1);
    };
    launchFluxa(app, options);
    std::printf("\nstart to window shown (empty workspace): %.3f s\n", shownAt);
    std::printf("pool started after the window was shown: %.3f s\n", poolSeconds);
    std::printf("quit when idle:                          %.3f s\n", quitSeconds);
    std::printf("\nCPU of the start (all threads):          %.3f s\n", shownCpu);
    std::printf("  library load (up to main):             %.3f s\n", loadCpu);
    std::printf("  window (main to shown):                %.3f s\n", shownCpu - loadCpu);
    if (split) {
        std::printf("  tabs (eleven, one more of each):       %.3f s\n", tabsCpu);
        std::printf("  icons (%3d files decoded in full):     %.3f s\n", iconCount, iconsCpu);
    }
    std::printf("CPU of the whole process at its end:     %.3f s\n", processCpu());
    return 0;
}
