// Image trees: how long a list of 20,000 pairs takes to build, cut and
// paste, and the largest gap in the event loop meanwhile (the window's
// responsiveness). Prints its figures; never a pass/fail test.

#include "tabs/input/Input_Tab_tools_trees.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Figures {
    double totalMs = 0;
    double largestGapMs = 0;
    int ticks = 0;
};

// Runs `start`, serves the event loop until the tree is idle and records
// the longest time between two turns of a zero timer.
Figures measure(AsynFluxaTree& tree, const std::function<void()>& start) {
    // The tick lambda captures fig and gap by reference, and the timer is a local too, so no tick
    // can arrive after this function has returned.
    Figures fig;
    QElapsedTimer clock;
    QElapsedTimer gap;
    QTimer tick;
    // A timer of interval 0 fires on each turn of the event loop, so the time between two ticks is
    // how long other handlers kept the loop busy.
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        fig.largestGapMs = std::max(fig.largestGapMs, gap.nsecsElapsed() / 1e6);
        ++fig.ticks;
        gap.restart();
    });
    clock.start();
    gap.start();
    tick.start();
    start();
    // No tick can fire while start() runs, so the call's own length is taken as a gap here. The
    // restart keeps the first tick from counting that time again.
    fig.largestGapMs = std::max(fig.largestGapMs, gap.nsecsElapsed() / 1e6);
    gap.restart();
    // A set itemWorker means that rows are still being worked on. The zero timer keeps waking the
    // wait, and if start() leaves no worker the loop is skipped and ticks stays 0.
    while (tree.itemWorker)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    fig.totalMs = clock.nsecsElapsed() / 1e6;
    return fig;
}

void print(const char* what, const Figures& f) {
    std::printf("%-34s total %8.1f ms   largest event-loop gap %6.1f ms   (%d turns)\n", what, f.totalMs,
                f.largestGapMs, f.ticks);
}

// Builds a list nested as camera, frame (two each), pair. With names, camera 1, pair 42, frame 0
// gives cam1_000042_0.tif; without, the entries are flags, false at pairs 0, 97, 194 and so on.
Value lists(int ncam, int n, bool names) {
    Value cams(Value::List{});
    for (int c = 0; c < ncam; ++c) {
        Value frames(Value::List{});
        for (int f = 0; f < 2; ++f) {
            Value entries(Value::List{});
            for (int k = 0; k < n; ++k)
                entries.append(names ? Value(QStringLiteral("cam%1_%2_%3.tif").arg(c).arg(k, 6, 10, QLatin1Char('0')).arg(f))
                                     : Value(k % 97 != 0));
            frames.append(entries);
        }
        cams.append(frames);
    }
    return cams;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = 20000;
    for (const int ncam : {1, 2}) {
        // The tree is given the address of numbers, which is declared first and so destroyed last.
        ImageNumberTree numbers;
        GlobalImageTree tree;
        tree.resize(600, 500);
        tree.show();
        tree.setNumTree(&numbers);
        tree.setImListEx(lists(ncam, n, true), lists(ncam, n, false));
        std::printf("%d pairs, %d camera(s)\n", n, ncam);
        print("  build every row", measure(tree, [&] { tree.setLists(); }));
        QList<QTreeWidgetItem*> rows;
        QList<int> indexes;
        for (int k = 0; k < n; k += 2) {
            rows << tree.topLevelItem(k);
            indexes << k;
        }
        print("  copy every second pair", measure(tree, [&] { tree.copyCutItems(rows, indexes, false); }));
        print("  paste them at the top", measure(tree, [&] { tree.pasteItems(tree.clipboard().cutted_items, 0, true); }));
        // The paste changes the rows, so the items and their indexes are gathered afresh, up to
        // the tree's present count instead of n.
        rows.clear();
        indexes.clear();
        for (int k = 0; k < tree.topLevelItemCount(); k += 2) {
            rows << tree.topLevelItem(k);
            indexes << k;
        }
        print("  cut half of them (one rebuild)", measure(tree, [&] { tree.copyCutItems(rows, indexes, true); }));
        rows = {tree.topLevelItem(1), tree.topLevelItem(5)};
        print("  cut two pairs", measure(tree, [&] { tree.copyCutItems(rows, {1, 5}, true); }));
    }
    return 0;
}
