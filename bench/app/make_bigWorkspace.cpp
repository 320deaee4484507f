// A large workspace as a user keeps it after weeks of runs, for the Open
// and start benchmarks (bench_openWorkspace, compare_open.sh): P projects of
// R planar PIV processes each, every PIV step finished over a run of its own
// size, as the window keeps it (tests/app/LongRunStep.h: the run's
// bookkeeping done pair by pair through the runner's own code, the entry a
// worker sends per pair), saved with the window's own writer. The images
// are one folder of hard links beside the file, shared by every process;
// each step writes into a folder of its own.
//
//   make_bigWorkspace FILE [--projects P] [--processes R] [--pairs N,N,...] [--iterations K]
//     --projects    projects [10]
//     --processes   processes per project [5]
//     --pairs       the runs' sizes, in turn over a project's processes [10000,1000]
//     --iterations  rows of the engine's table in each pair's log entry [3]
//
// Prints the file's size and the pairs it holds.

#include "BenchWindow.h"

#include "app/WorkspaceFiles.h"
#include "app/gFluxa.h"
#include "core/Saving_tools.h"
#include "explorer/ProjectTree.h"
#include "gui/gPalette.h"
#include "tests/app/LongRunStep.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

const char* const kUsage =
    "usage: make_bigWorkspace FILE [--projects P] [--processes R] [--pairs N,N,...] [--iterations K]\n"
    "  --projects    projects [10]\n"
    "  --processes   processes per project [5]\n"
    "  --pairs       the runs' sizes, in turn over a project's processes [10000,1000]\n"
    "  --iterations  rows of the engine's table in each pair's log entry [3]\n";

struct Shape {
    int projects = 10, processes = 5, iterations = 3;
    QList<int> pairs{10000, 1000};
};

// Project p with `processes` PIV processes, as the project button and the
// process list make them.
void addProject(gFluxa& w, int processes) {
    w.form().Explorer->projectTree->button_new_action();
    const int p = w.form().Explorer->projectTree->projectCount() - 1;
    ProcessView view(w.itemList(), p, 0, defaultStoreTabs());
    for (int r = 0; r < processes; ++r) view.createProcess(ProcessTypes::piv, r);
    w.explorerPanel()->refreshFromStore();
}

int make(const QString& file, const Shape& shape) {
    windowRun::BenchApplication bench("make_bigWorkspace");
    windowRun::BoxAnswerer boxes;
    gFluxa w(false, &bench.app, captureSystemPalette());
    w.show();
    windowRun::settle(100);

    const QString folder = QFileInfo(file).absolutePath();
    const QString images = folder + QStringLiteral("/img");
    if (!longRun::linkImages(images, *std::max_element(shape.pairs.begin(), shape.pairs.end()))) {
        std::fprintf(stderr, "the images could not be made in %s\n", qPrintable(images));
        return 1;
    }
    long long pairs = 0;
    for (int p = 0; p < shape.projects; ++p) {
        addProject(w, shape.processes);
        for (int r = 0; r < shape.processes; ++r) {
            const int n = shape.pairs[r % shape.pairs.size()];
            const QString results = QStringLiteral("%1/out/p%2_%3").arg(folder).arg(p + 1).arg(r + 1);
            if (!longRun::finishLongRun(w, ItemAddress::of(p, 0, r, 1, 0), images, results, n, shape.iterations)) {
                std::fprintf(stderr, "the run of process %d of project %d could not be made\n", r + 1, p + 1);
                return 1;
            }
            pairs += n;
        }
        w.explorerPanel()->refreshFromStore();
        std::fprintf(stderr, "project %d of %d made\n", p + 1, shape.projects);
    }
    if (!w.files().save_current_workspace(file)) return 1;
    const qint64 bytes = QFileInfo(file).size() + QFileInfo(sideFileName(file)).size();
    std::printf("%s: %d projects of %d processes, %lld pairs, %.1f MB\n", qPrintable(file), shape.projects,
                shape.processes, pairs, double(bytes) / 1e6);
    std::fflush(stdout);
    // The quit would write the same workspace once more as the last one.
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int k = 1; k < argc; ++k) args << QString::fromLocal8Bit(argv[k]);
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--"))) {
        std::fputs(kUsage, args.value(0) == "--help" ? stdout : stderr);
        return args.value(0) == "--help" ? 0 : 2;
    }
    Shape shape;
    for (qsizetype k = 1; k < args.size(); k += 2) {
        const QString value = args.value(k + 1);
        if (args[k] == "--projects") {
            shape.projects = value.toInt();
        } else if (args[k] == "--processes") {
            shape.processes = value.toInt();
        } else if (args[k] == "--iterations") {
            shape.iterations = value.toInt();
        } else if (args[k] == "--pairs") {
            shape.pairs.clear();
            for (const QString& n : value.split(QLatin1Char(','))) shape.pairs << n.toInt();
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (shape.projects < 1 || shape.processes < 1 || shape.pairs.isEmpty() ||
        *std::min_element(shape.pairs.begin(), shape.pairs.end()) < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return make(QFileInfo(args[0]).absoluteFilePath(), shape);
}
