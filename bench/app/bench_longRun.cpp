// The workspace of a long run, as the user meets it the next day: the
// window starts with it as the last workspace.
//
// For each size N a child process builds, in a window offscreen, the PIV
// step of a run over N pairs as the window keeps it once the run has ended
// (tests/app/LongRunStep.h: the run's bookkeeping done pair by pair through
// the runner's own code, one entry per pair as a worker sends it, the
// pair's names and the engine's table of K iterations) and saves the
// workspace with the window's own writer. A second child starts the window
// with that file as its last workspace, opens the step's Log tab and quits.
// Prints, per size: the run log's size, the file's size, whether the window
// took the workspace, the seconds (and CPU seconds) to the window shown and
// to the Log tab shown, the peak memory of the start and the characters the
// log view holds.
//
//   bench_longRun [--pairs N,N,...] [--iterations K] [--folder DIR] [--timeout S] [--shot DIR]
//     --pairs       sizes [40000,100000,215000,1048576]
//     --timeout     seconds a start may take [600]
//     --shot DIR    a picture of each window with its Log tab, DIR/long_N.png
//     --iterations  rows of the engine's table per pair [3]
//     --folder      keep the images and workspaces in DIR [a temporary folder]
//   bench_longRun --make N K FILE       (one child: builds and saves; images beside FILE)
//   bench_longRun --open FILE [PNG]     (one child: starts with FILE; a picture of the window)

#include "ProcessClock.h"
#include "WindowRun.h"

#include "app/Fluxa_start.h"
#include "app/WorkspaceFiles.h"
#include "app/gFluxa.h"
#include "core/Fluxa_pypacks.h"
#include "core/Saving_tools.h"
#include "gui/TabAreaWidget.h"
#include "gui/gPalette.h"
#include "tabs/log/Log_Tab.h"
#include "tests/app/LongRunStep.h"
#include "ui_Log_Tab.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

const char* const kUsage =
    "usage: bench_longRun [--pairs N,N,...] [--iterations K] [--folder DIR] [--timeout S] [--shot DIR]\n"
    "  --pairs       sizes of the runs [40000,100000,215000,1048576]\n"
    "  --iterations  rows of the engine's table in each pair's log entry [3]\n"
    "  --folder      keep the images and the workspaces in DIR [a temporary folder]\n"
    "  --timeout     seconds a start may take [600]\n"
    "  --shot DIR    a picture of each window with its Log tab, DIR/long_N.png\n";

using benchClock::cpuSeconds;
using benchClock::peakMiB;
using benchClock::processAge;

using windowRun::settle;

// Every box the window opens is answered with its default and told on
// the error stream (the figures go to the standard output).
void answerBoxes(QObject* owner) {
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "box: %s\n", qPrintable(box->text()));
            box->done(0);
        }
    });
    poll->start(50);
}

// The application of one child, in a home of its own, its boxes answered.
struct BenchApp : windowRun::BenchApplication {
    BenchApp() : BenchApplication("bench_longRun") { answerBoxes(&app); }
};

// Builds the long run's workspace in a window and saves it.
int make(int pairs, int iterations, const QString& file) {
    BenchApp bench;
    gFluxa w(false, &bench.app, captureSystemPalette());
    w.resize(1500, 860);
    w.show();
    settle(200);
    QElapsedTimer clock;
    clock.start();
    // Images and results beside the file: one folder per workspace.
    ITEpar* step = longRun::makeLongRunStep(w, QFileInfo(file).absolutePath(), pairs, iterations);
    if (!step) {
        std::fprintf(stderr, "the long run could not be made beside %s\n", qPrintable(file));
        return 1;
    }
    const double runSeconds = clock.nsecsElapsed() * 1e-9;
    const dataTreePar& data = step->procdata();
    const bool saved = w.files().save_current_workspace(file);
    std::printf("\nbench: %lld %.2f %d\n", (long long)data["Log"].toText().toUtf8().size(), runSeconds, saved ? 1 : 0);
    std::fflush(stdout);
    w.correctClose();
    return saved ? 0 : 1;
}

// Starts the window with `file` as the last workspace; prints whether it
// took it, the seconds to the window shown and to its Log tab shown, and
// the peak memory.
int open(const QString& file, const QString& shot) {
    BenchApp bench;
    QDir().mkpath(QFileInfo(lastcfgname()).absolutePath());
    if (!QFile::copy(file, lastcfgname())) return 1;
    if (QFileInfo::exists(sideFileName(file))) QFile::copy(sideFileName(file), sideFileName(lastcfgname()));
    double shownAt = 0, logAt = 0, shownCpu = 0, logCpu = 0;
    long peak = 0;
    int projects = 0;
    long logChars = 0;
    LaunchOptions options;
    options.whenShown = [&](gFluxa& w) {
        shownAt = processAge();
        shownCpu = cpuSeconds();
        QTimer::singleShot(0, &w, [&] {
            projects = int(w.itemList()[storeLevel::projects].size());
            TabAreaWidget* area = w.form().tabAreaWidget;
            for (int k = 0; k < area->tabWidgets.size(); ++k)
                if (area->tabWidgets[k] == w.w_Log()) area->buttons[k]->click();
            QApplication::processEvents();
            auto* log = static_cast<Log_Tab*>(w.w_Log());
            log->grab();
            logChars = log->logUi().log->document()->characterCount();
            logAt = processAge();
            logCpu = cpuSeconds();
            peak = peakMiB(); // the start's, not the picture's
            if (!shot.isEmpty()) {
                // Wide enough for the explorer and the Log tab, once the
                // tab area has scrolled to it.
                w.resize(1700, 1000);
                settle(800);
                w.grab().save(shot);
            }
            w.correctClose();
        });
    };
    launchFluxa(bench.app, options);
    std::printf("\nbench: %d %.2f %.2f %ld %ld %.2f %.2f\n", projects, shownAt, logAt, peak, logChars, shownCpu,
                logCpu);
    return 0;
}

// Runs this program with `args` in a child for at most `seconds`; the
// figures it prints, "timeout" or "crash".
QByteArray child(const char* self, const QStringList& args, int seconds) {
    std::fflush(stdout);
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        if (!std::freopen("/dev/null", "w", stderr)) _exit(2);
        alarm(unsigned(seconds)); // kept across exec
        std::vector<QByteArray> bytes;
        for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv{const_cast<char*>(self)};
        for (QByteArray& b : bytes) argv.push_back(b.data());
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(3);
    }
    ::close(pipeFd[1]);
    QFile out;
    out.open(pipeFd[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    QByteArray text = out.readAll();
    int status = 0;
    waitpid(pid, &status, 0);
    // The program prints on its own: the figures are on the line marked.
    const qsizetype at = text.lastIndexOf("\nbench: ");
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "timeout";
    if (!WIFEXITED(status) || at < 0) return "crash";
    return text.mid(at + 8).split('\n').value(0).trimmed();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QStringList args = [&] {
        QStringList a;
        for (int k = 1; k < argc; ++k) a << QString::fromLocal8Bit(argv[k]);
        return a;
    }();
    if (args.value(0) == "--make" && args.size() == 4) return make(args[1].toInt(), args[2].toInt(), args[3]);
    if (args.value(0) == "--open" && (args.size() == 2 || args.size() == 3)) return open(args[1], args.value(2));
    QList<int> sizes{40000, 100000, 215000, 1 << 20};
    int iterations = 3, timeout = 600;
    QString folder, shots;
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString value = args.value(k + 1);
        if (args[k] == "--pairs") {
            sizes.clear();
            for (const QString& n : value.split(QLatin1Char(','))) sizes << n.toInt();
        } else if (args[k] == "--iterations") {
            iterations = value.toInt();
        } else if (args[k] == "--timeout") {
            timeout = value.toInt();
        } else if (args[k] == "--shot") {
            shots = value;
        } else if (args[k] == "--folder") {
            folder = value;
        } else {
            std::fputs(kUsage, args[k] == "--help" ? stdout : stderr);
            return args[k] == "--help" ? 0 : 2;
        }
        ++k;
    }
    QTemporaryDir scratch;
    if (folder.isEmpty()) folder = scratch.path();
    std::printf("%9s %9s %9s %9s %17s %17s %9s %10s\n", "pairs", "log MB", "file MB", "started",
                "shown s (CPU)", "Log tab s (CPU)", "peak MiB", "view chars");
    for (int n : sizes) {
        const QString dir = QStringLiteral("%1/%2").arg(folder).arg(n);
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/long.fluxa_wksp");
        const QList<QByteArray> made =
            child(argv[0], {"--make", QString::number(n), QString::number(iterations), file}, 4 * timeout).split(' ');
        if (made.size() < 3 || made[2] != "1") {
            std::printf("%9d the workspace was not made\n", n);
            continue;
        }
        const QString shot = shots.isEmpty() ? QString() : QStringLiteral("%1/long_%2.png").arg(shots).arg(n);
        const QList<QByteArray> opened = child(argv[0], {"--open", file, shot}, timeout).split(' ');
        const double mb = double(QFileInfo(file).size() + QFileInfo(sideFileName(file)).size()) / 1e6;
        if (opened.value(0) == "timeout") {
            std::printf("%9d %9.1f %9.1f   not shown after %d s\n", n, made[0].toDouble() / 1e6, mb, timeout);
            continue;
        }
        if (opened.size() < 7) {
            std::printf("%9d %9.1f %9.1f   (the start failed: %s)\n", n, made[0].toDouble() / 1e6, mb,
                        opened.join(' ').constData());
            continue;
        }
        std::printf("%9d %9.1f %9.1f %9s %8.2f (%6.2f) %8.2f (%6.2f) %9ld %10ld\n", n, made[0].toDouble() / 1e6, mb,
                    opened[0].toInt() > 0 ? "yes" : "REFUSED", opened[1].toDouble(), opened[5].toDouble(),
                    opened[2].toDouble(), opened[6].toDouble(), opened[3].toLong(), opened[4].toLong());
        std::fflush(stdout);
    }
    return 0;
}
