#pragma once
// What the benchmarks that run pairs through the main window share: the
// window's pool started, a planar PIV process over a folder of pairs added
// to the first project, the step selected and a tab opened as a user does,
// and a watch on the GUI thread's event loop.

#include "BenchWindow.h"

#include "app/Inheritance.h"
#include "app/WorkerPool.h"
#include "app/gFluxa.h"
#include "core/ItemAddress.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessStore.h"
#include "gui/TabAreaWidget.h"
#include "tests/processing/PipelineFixture.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace windowRun {

inline double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
inline double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
// Every thread of the process: the GUI thread, the step worker, the pool and the engines.
inline double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// Seconds this thread has waited, runnable, for a core (Linux schedstat; 0 elsewhere).
inline double threadRunDelaySeconds() {
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f) return 0;
    unsigned long long run = 0, wait = 0;
    const int n = std::fscanf(f, "%llu %llu", &run, &wait);
    std::fclose(f);
    return n == 2 ? double(wait) * 1e-9 : 0.0;
}

// Waits for the window's worker pool; false (told) when it failed.
inline bool waitForPool(gFluxa& w) {
    QEventLoop poolUp;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (w.workerPool().FlagParPoolInit() || w.workerPool().FlagParPoolFailed()) poolUp.quit();
    });
    poll.start(10);
    poolUp.exec();
    if (w.workerPool().FlagParPoolInit()) return true;
    std::printf("the window's pool did not start: %s\n", qPrintable(w.workerPool().parPoolError()));
    return false;
}

// The first project of the window's empty workspace.
inline void addProject(gFluxa& w) {
    Value& store = w.itemList();
    const Value entries = projectEntries(w.TREpar(), int(store.size()));
    for (std::size_t l = 0; l < store.size(); ++l)
        store.list()[l].append(entries[l]);
}

// The Output record of a step that writes into `path`.
inline OUTpar ownOutput(const QString& path, int size) {
    OUTpar out = pipeline_test::outputRecord(pipeline_test::kPiv, path, size);
    out["FlagSame_as_input"] = false;
    return out;
}

// A planar PIV process at `row` of the window's first project over pairs
// 0 to pairs-1 of `images`, results in `outPath`, validated by the tabs.
inline Value addPivProcess(gFluxa& w, int row, const QString& images, int pairs, const QString& outPath, int size,
                           const PROpar& process) {
    using namespace pipeline_test;
    Value& store = w.itemList();
    ProcessView(store, 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, row);
    const Value ind = ItemAddress::of(0, 0, row, 1, 0);
    auto put = [&](const QString& tab, const TABpar& rec) {
        Value& slot = (*tabVersions(store, tab, ind))[0];
        const Value keep = slot.record()["ind"];
        slot = Value(rec.duplicate());
        slot.record()["ind"] = keep;
    };
    put("Input", inputRecord(kPiv, images, pairs));
    put("Output", ownOutput(outPath, size));
    put("Process", process);
    (*itemAt(store, ItemAddress::of(0, 0, row, 0, 0)))["active"] = false;
    (*itemAt(store, ind))["active"] = true;
    w.bridges().checkProcesses(true, ind);
    return ind;
}

// Only the process at `row` of the first project is queued.
inline void queueOnly(gFluxa& w, int row) {
    Value& processes = w.itemList()[storeLevel::processes][0][0];
    for (std::size_t p = 0; p < processes.size(); ++p)
        processes[p][0].record()["FlagQueue"] = int(p) == row;
}

// The step selected through the explorer, as a user clicks its row; false
// (told) when it has no row.
inline bool selectStep(gFluxa& w, int row, const Value& ind) {
    ExplorerSlot* ex = w.form().Explorer;
    if (QTreeWidgetItem* project = ex->projectTree->topLevelItem(0)) ex->projectTree->setCurrentItem(project);
    settle(50);
    QTreeWidgetItem* process = ex->processTree->topLevelItem(row);
    QTreeWidgetItem* step = process ? process->child(ind[3].toInt()) : nullptr;
    if (!step) {
        std::printf("no explorer row for the step\n");
        return false;
    }
    ex->processTree->setCurrentItem(step);
    settle(100);
    return true;
}

// The tab's button clicked, as a user brings it into view.
inline void clickTab(gFluxa& w, const QWidget* tab) {
    TabAreaWidget* area = w.form().tabAreaWidget;
    for (int k = 0; k < area->tabWidgets.size(); ++k)
        if (area->tabWidgets[k] == tab) area->buttons[k]->click();
}

// The event loop of the GUI thread watched by a timer of 10 ms: the
// longest gap between two of its ticks is the longest the window could
// not answer, with the GUI thread's CPU time in it (work) and its wait for
// a core.
class LoopWatch {
public:
    struct Gap {
        double seconds = 0, cpu = 0, wait = 0, endsAt = 0;
    };
    // Gaps over `tellAbove` seconds are printed as they end.
    explicit LoopWatch(double tellAbove = 1e300) : tellAbove_(tellAbove) {
        QObject::connect(&tick_, &QTimer::timeout, [this] { ticked(); });
    }
    void start() {
        largest_ = Gap();
        largestCpu_ = 0;
        clock_.start();
        sinceTick_.start();
        cpuAtTick_ = threadCpuSeconds();
        waitAtTick_ = threadRunDelaySeconds();
        tick_.start(10);
    }
    void stop() {
        tick_.stop();
        ticked(); // the gap that ends with the run counts too
    }
    const Gap& largest() const { return largest_; }
    // Most GUI thread CPU seconds between two ticks.
    double largestCpu() const { return largestCpu_; }
    double seconds() const { return clock_.nsecsElapsed() * 1e-9; }

private:
    void ticked() {
        const double gap = sinceTick_.nsecsElapsed() * 1e-9;
        const double cpuNow = threadCpuSeconds(), waitNow = threadRunDelaySeconds();
        const Gap g{gap, cpuNow - cpuAtTick_, waitNow - waitAtTick_, seconds()};
        if (gap > tellAbove_)
            std::printf("  GUI gap of %.0f ms (GUI thread: %.0f ms CPU, %.0f ms waiting for a core) ending at %.3f s\n",
                        g.seconds * 1e3, g.cpu * 1e3, g.wait * 1e3, g.endsAt);
        if (gap > largest_.seconds) largest_ = g;
        largestCpu_ = std::max(largestCpu_, g.cpu);
        cpuAtTick_ = cpuNow;
        waitAtTick_ = waitNow;
        sinceTick_.restart();
    }

    double tellAbove_;
    QTimer tick_;
    QElapsedTimer clock_, sinceTick_;
    double cpuAtTick_ = 0, waitAtTick_ = 0, largestCpu_ = 0;
    Gap largest_;
};

} // namespace windowRun
