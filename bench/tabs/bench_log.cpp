// The Log tab during a long run: the run log grows by one entry of 150
// characters per pair, and the main window asks the tab to show it after
// every pair. Two ways are timed:
//   direct     setLogText(true) after every pair;
//   throttled  requestLogText(true) after every pair, as the main window
//              does (at most one update per 50 ms, the last text shown).
// Every pair is one pass of the event loop (the view lays out and paints
// there, as in a run). Prints the total time, the slowest pair and the
// number of updates of the view, by the wall clock and by this thread's
// processor time (a loaded machine stretches the first); the bound is under
// 2 s for 20,000 pairs with no pair over 20 ms.
//
//   bench_log [--pairs N] [--direct | --throttled]

#include "tabs/Log_Tab.h"

#include "ui_Log_Tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// This thread's processor time: on a loaded machine the wall clock counts
// the time the thread waited for a processor too.
qint64 cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

constexpr const char* kUsage = "usage: bench_log [--pairs N] [--direct | --throttled]\n";

void run(int pairs, bool throttled) {
    Log_Tab tab(nullptr, true);
    tab.resize(500, 680);
    tab.show();
    QApplication::processEvents();
    int updates = 0;
    QObject::connect(tab.logUi().log->document(), &QTextDocument::contentsChange, [&updates] { ++updates; });

    QString text = tab.LOGpar()["text"].toText();
    const QString entry = QStringLiteral("%1 | it 3/3 | 4096 vectors | 12 replaced (0.29%) | SN 7.41 | "
                                         "time 0.214 s | mean 0.209 s | left 01:02:03 | ok ......................\n");
    qint64 slowest = 0, total = 0, slowestCpu = 0, totalCpu = 0;
    for (int k = 0; k < pairs; ++k) {
        // The run's own log grows outside the tab (not timed); the record
        // lets go of it first so that it grows in place.
        tab.LOGpar()["text"] = QString();
        text += entry.arg(k, 6, 10, QLatin1Char('0')).left(149) + QLatin1Char('\n');
        tab.LOGpar()["text"] = text;
        QElapsedTimer one;
        one.start();
        const qint64 cpu0 = cpuNow();
        if (throttled) tab.requestLogText(true);
        else tab.setLogText(true);
        QApplication::processEvents();
        const qint64 ns = one.nsecsElapsed(), cpu = cpuNow() - cpu0;
        slowest = std::max(slowest, ns);
        total += ns;
        if (qEnvironmentVariableIsSet("BENCH_LOG_TRACE") && cpu > 5000000)
            std::printf("pair %d: %.1f ms processor, view %d characters\n", k, cpu * 1e-6,
                        tab.logUi().log->document()->characterCount());
        slowestCpu = std::max(slowestCpu, cpu);
        totalCpu += cpu;
    }
    // The last text, shown by the waiting update.
    QElapsedTimer last;
    last.start();
    while (tab.logTextPending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const qint64 lastWait = last.nsecsElapsed();
    const bool complete = tab.logUi().log->document()->characterCount() - 1 == text.size();

    std::printf("%-9s %d pairs of 150 characters, %d updates of the view%s\n"
                "          wall clock: %.2f s in total, %.3f ms per pair, slowest pair %.2f ms; last text shown "
                "%.0f ms after the last pair\n"
                "          processor:  %.2f s in total, %.3f ms per pair, slowest pair %.2f ms\n",
                throttled ? "throttled" : "direct", pairs, updates, complete ? "" : " (VIEW INCOMPLETE)", total * 1e-9,
                total * 1e-6 / pairs, slowest * 1e-6, lastWait * 1e-6, totalCpu * 1e-9, totalCpu * 1e-6 / pairs,
                slowestCpu * 1e-6);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int pairs = 20000;
    bool direct = true, throttled = true;
    for (int k = 1; k < argc; ++k) {
        const QByteArray a(argv[k]);
        if (a == "--pairs" && k + 1 < argc) pairs = std::atoi(argv[++k]);
        else if (a == "--direct") throttled = false;
        else if (a == "--throttled") direct = false;
        else {
            std::fputs(kUsage, a == "--help" ? stdout : stderr);
            return a == "--help" ? 0 : 2;
        }
    }
    QApplication app(argc, argv);
    if (throttled) run(pairs, true);
    if (direct) run(pairs, false);
    return 0;
}
