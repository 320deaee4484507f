// A project of 500 processes of every type: building the process list
// (rows, queue switches, step rows), creating a process in the middle, and
// moving a process, each with its renumbering and link repair.

#include "core/procTools.h"
#include "core/workspaceRecords.h"
#include "explorer/ProcessTree.h"
#include "explorer/TreeIcons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStyleFactory>

#include <cstdio>

// Fills the store through a ProcessView first, then points a ProcessTree at the same store and
// times the tree's work on it. The steps build on each other: each one works on the rows the
// previous one left.
int main(int argc, char** argv) {
    // Must precede the QApplication, whose constructor picks the platform plugin; a value already
    // set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    TreeIcons icons;
    const int n = argc > 1 ? std::atoi(argv[1]) : 500;

    Value store = newWorkspaceStore(12);
    TREpar project;
    project["project"] = 0;
    const Value entries = projectEntries(project, int(store.size()));
    for (std::size_t level = 0; level < store.size(); ++level)
        store.list()[level].append(entries.list()[level]);
    // The order matters to the linking loop: i % 4 == 1 gives piv, so rows 1, 5, 9 and so on are
    // PIV, and the loop links 5, 9, ... to row 1.
    const int types[] = {ProcessTypes::min, ProcessTypes::piv, ProcessTypes::cal, ProcessTypes::spiv};
    QElapsedTimer t;
    t.start();
    {
        ProcessView v(store, 0, 0);
        for (int i = 0; i < n; ++i)
            v.createProcess(types[i % 4], i);
        // Every PIV step linked to the first one.
        for (int i = 5; i < n; i += 4)
            setLinks(store, v.item(i, 2)["ind"], v.item(1, 2)["ind"]);
    }
    std::printf("store of %d processes: %lld ms\n", n, t.elapsed());

    QWidget window;
    auto* tree = new ProcessTree(&window);
    tree->store = &store;
    tree->TRE = &project;
    window.resize(500, 900);
    tree->resize(500, 900);
    window.show();
    QApplication::processEvents();

    for (int rep = 0; rep < 3; ++rep) {
        t.restart();
        tree->showProcesses();
        // Read before the events are processed, so the first figure leaves the paint out; the
        // clock runs on for the second.
        const qint64 built = t.elapsed();
        QApplication::processEvents();
        std::printf("building the tree (rows, switches, step rows): %lld ms (%lld ms with the first paint)\n", built,
                    t.elapsed());
    }

    t.restart();
    tree->createProcessItem(ProcessTypes::piv, n / 2);
    std::printf("a process created in the middle: %lld ms\n", t.elapsed());

    for (const int from : {0, n / 2, n - 1}) {
        QTreeWidgetItem* item = tree->takeTopLevelItem(from);
        // Counted after the item is taken out, so the count is the index just past the last
        // remaining row and row 0 goes to the end; the other rows go to the top.
        const int to = from == 0 ? tree->topLevelItemCount() : 0;
        tree->insertTopLevelItem(to, item);
        // Restarted after the item is back in place, so only dropLists is timed.
        t.restart();
        tree->dropLists({item}, {from});
        std::printf("renumbering after moving row %d to row %d: %lld ms\n", from + 1, to + 1, t.elapsed());
    }
    return 0;
}
