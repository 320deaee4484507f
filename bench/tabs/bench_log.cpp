// The Log tab during a long run: the run log grows by one entry of 150
// characters per pair, and the main window asks the tab to show it after
// every pair. Two ways are timed:
//   direct     setLogText(true) after every pair;
//   throttled  requestLogText(true) after every pair, as the main window
//              does (at most one update per 50 ms, the last text shown).
// Every pair is one pass of the event loop (the view lays out and paints
// there, as in a run). Prints the total time, the passes that changed the
// view (median, 90th and 99th percentile, slowest, how many over 20 ms; for
// the first and the second half of the log, so that a cost growing with the
// log shows) by this thread's processor time, and the wall clock (a loaded
// machine stretches the latter). The bound is under 2 s for 20,000 pairs
// with no update over 20 ms.
//   control    the machine's own spread: the same slice of the log laid
//              out again and again in a fresh view, a fixed amount of work;
//              its slowest pass over its median is what the machine adds.
//   whole      the log of a finished run of N pairs shown at once, as when
//              its step is selected: one update, laid out whole.
//
//   bench_log [--pairs N] [--direct | --throttled | --control | --whole]

#include "core/Fluxa_pypacks.h"
#include "tabs/log/Log_Tab.h"

#include "ui_Log_Tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// This thread's processor time: on a loaded machine the wall clock counts
// the time the thread waited for a processor too.
qint64 cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

constexpr const char* kUsage = "usage: bench_log [--pairs N] [--direct | --throttled | --control | --whole]\n";
constexpr double kBoundMs = 20.0;

QString entry(int k) {
    static const QString pattern = QStringLiteral(
        "%1 | it 3/3 | 4096 vectors | 12 replaced (0.29%) | SN 7.41 | "
        "time 0.214 s | mean 0.209 s | left 01:02:03 | ok ......................\n");
    return pattern.arg(k, 6, 10, QLatin1Char('0')).left(149) + QLatin1Char('\n');
}

// "n 87, median 4.1, p90 5.0, p99 7.9, slowest 9.3 ms, 0 over 20 ms"
void printSpread(const char* label, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("          %-22s none\n", label);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    const auto over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > kBoundMs; });
    std::printf("          %-22s n %zu, median %.2f, p90 %.2f, p99 %.2f, slowest %.2f ms, %d over %.0f ms\n", label,
                ms.size(), at(0.5), at(0.9), at(0.99), ms.back(), int(over), kBoundMs);
}

void run(int pairs, bool throttled) {
    Log_Tab tab(nullptr, true);
    tab.setLogFont(fontPixelSize - dfontLog); // as the main window does after its font pass
    tab.resize(500, 680);
    tab.show();
    QApplication::processEvents();
    int changes = 0;
    QObject::connect(tab.logUi().log->document(), &QTextDocument::contentsChange, [&changes] { ++changes; });

    QString text = tab.LOGpar()["text"].toText();
    const qsizetype finalSize = text.size() + qsizetype(pairs) * 150;
    std::vector<double> early, late; // passes that changed the view, by processor time
    qint64 slowest = 0, total = 0, slowestCpu = 0, totalCpu = 0;
    for (int k = 0; k < pairs; ++k) {
        // The run's own log grows outside the tab (not timed); the record
        // lets go of it first so that it grows in place. When it moves, its
        // pages are read once here: in a run the log is written whole by its
        // owner, and the first read of memory just remapped (slow on virtual
        // machines) is the owner's cost, not the tab's.
        tab.LOGpar()["text"] = QString();
        const QChar* before = text.constData();
        text += entry(k);
        if (text.constData() != before) {
            volatile char16_t sink = 0;
            for (qsizetype i = 0; i < text.size(); i += 2048) sink = sink + text.at(i).unicode();
        }
        tab.LOGpar()["text"] = text;
        const int changesBefore = changes;
        QElapsedTimer one;
        one.start();
        const qint64 cpu0 = cpuNow();
        if (throttled) tab.requestLogText(true);
        else tab.setLogText(true);
        QApplication::processEvents();
        const qint64 ns = one.nsecsElapsed(), cpu = cpuNow() - cpu0;
        slowest = std::max(slowest, ns);
        total += ns;
        slowestCpu = std::max(slowestCpu, cpu);
        totalCpu += cpu;
        if (changes == changesBefore) continue;
        if (cpu * 1e-6 > kBoundMs)
            std::printf("          pair %d: %.1f ms, view %d characters\n", k, cpu * 1e-6,
                        tab.logUi().log->document()->characterCount());
        (tab.logUi().log->document()->characterCount() < finalSize / 2 ? early : late).push_back(cpu * 1e-6);
    }
    // The last text, shown by the waiting update.
    QElapsedTimer last;
    last.start();
    while (tab.logTextPending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const qint64 lastWait = last.nsecsElapsed();
    const bool complete = tab.logUi().log->document()->characterCount() - 1 == text.size();

    std::printf("%-9s %d pairs of 150 characters%s\n"
                "          processor:  %.2f s in total, %.3f ms per pair, slowest pair %.2f ms\n",
                throttled ? "throttled" : "direct", pairs, complete ? "" : " (VIEW INCOMPLETE)", totalCpu * 1e-9,
                totalCpu * 1e-6 / pairs, slowestCpu * 1e-6);
    std::vector<double> all = early;
    all.insert(all.end(), late.begin(), late.end());
    printSpread("updates of the view:", all);
    printSpread("  first half of log:", early);
    printSpread("  second half of log:", late);
    std::printf("          wall clock: %.2f s in total, slowest pair %.2f ms; last text shown %.0f ms after the "
                "last pair\n",
                total * 1e-9, slowest * 1e-6, lastWait * 1e-6);
}

// One slice of the log laid out in a fresh view of the tab's kind, again
// and again: the same work each time.
void control(int repeats) {
    QString slice;
    for (int k = 0; slice.size() < Log_Tab::kLogTextSlice - 150; ++k) slice += entry(k);
    std::vector<double> ms;
    for (int r = 0; r < repeats; ++r) {
        Log_Tab tab;
        tab.setLogFont(fontPixelSize - dfontLog);
        const qint64 cpu0 = cpuNow();
        tab.logWrite(slice);
        ms.push_back((cpuNow() - cpu0) * 1e-6);
    }
    std::printf("control   the same %lld characters laid out %d times\n", (long long)slice.size(), repeats);
    printSpread("processor per pass:", ms);
}

void whole(int pairs) {
    Log_Tab tab(nullptr, true);
    tab.setLogFont(fontPixelSize - dfontLog);
    tab.resize(500, 680);
    tab.show();
    QApplication::processEvents();
    QString text = tab.LOGpar()["text"].toText();
    for (int k = 0; k < pairs; ++k) text += entry(k);
    tab.LOGpar()["text"] = text;
    const qint64 cpu0 = cpuNow();
    tab.setLogText(true);
    QApplication::processEvents();
    std::printf("whole     the log of %d pairs (%lld characters) shown at once: %.2f s of processor\n", pairs,
                (long long)text.size(), (cpuNow() - cpu0) * 1e-9);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int pairs = 20000;
    bool direct = true, throttled = true, controlled = true, wholeLog = true;
    for (int k = 1; k < argc; ++k) {
        const QByteArray a(argv[k]);
        if (a == "--pairs" && k + 1 < argc) pairs = std::atoi(argv[++k]);
        else if (a == "--direct") throttled = controlled = wholeLog = false;
        else if (a == "--throttled") direct = controlled = wholeLog = false;
        else if (a == "--control") direct = throttled = wholeLog = false;
        else if (a == "--whole") direct = throttled = controlled = false;
        else {
            std::fputs(kUsage, a == "--help" ? stdout : stderr);
            return a == "--help" ? 0 : 2;
        }
    }
    QApplication app(argc, argv);
    if (controlled) control(200);
    if (throttled) run(pairs, true);
    if (wholeLog) whole(pairs);
    if (direct) run(pairs, false);
    return 0;
}
