// The workspace of a long run, as the user meets it the next day: the
// window starts with it as the last workspace.
//
// For each size N a child process builds, in a window offscreen, a planar
// PIV process over N pairs (hard links to one small synthetic pair, so the
// folder is real), runs its step's bookkeeping pair by pair through the
// program's own code (the run record set up as Run does, one log entry per
// pair as a worker sends it: the pair's names and the engine's table of K
// iterations, then the step stored and its log composed) and saves the
// workspace with the window's own writer. A second child starts the window
// with that file as its last workspace, opens the step's Log tab and quits.
// Prints, per size: the file's size, the run log's size, whether the window
// took the workspace, the seconds to the window shown and to the Log tab
// shown, and the peak memory of the start.
//
//   bench_longRun [--pairs N,N,...] [--iterations K] [--folder DIR] [--timeout S]
//     --pairs       sizes [40000,100000,215000,1048576]
//     --timeout     seconds a start may take [600]
//     --iterations  rows of the engine's table per pair [3]
//     --folder      keep the images and workspaces in DIR [a temporary folder]
//   bench_longRun --make N K FILE       (one child: builds and saves; images beside FILE)
//   bench_longRun --open FILE           (one child: starts with FILE)

#include "app/Fluxa_start.h"
#include "app/Inheritance.h"
#include "app/WorkspaceFiles.h"
#include "app/gFluxa.h"
#include "core/ItemAddress.h"
#include "core/Fluxa_pypacks.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "engine/Fluxa_lib.h"
#include "explorer/Fluxa_Explorer.h"
#include "explorer/ProcessStore.h"
#include "explorer/ProcessTree.h"
#include "gui/TabAreaWidget.h"
#include "gui/gPalette.h"
#include "processing/Fluxa_PIV.h"
#include "processing/stepRunner.h"
#include "tabs/log/Log_Tab.h"
#include "tests/processing/PipelineFixture.h"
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace pipeline_test;

namespace {

const char* const kUsage =
    "usage: bench_longRun [--pairs N,N,...] [--iterations K] [--folder DIR] [--timeout S]\n"
    "  --pairs       sizes of the runs [40000,100000,215000,1048576]\n"
    "  --iterations  rows of the engine's table in each pair's log entry [3]\n"
    "  --folder      keep the images and the workspaces in DIR [a temporary folder]\n"
    "  --timeout     seconds a start may take [600]\n";

// Seconds since the process started (Linux).
double processAge() {
    std::ifstream stat("/proc/self/stat");
    std::string s;
    std::getline(stat, s);
    std::istringstream rest(s.substr(s.rfind(')') + 2));
    std::string field;
    for (int k = 3; k < 22; ++k) rest >> field;
    unsigned long long startTicks = 0;
    rest >> startTicks;
    std::ifstream up("/proc/uptime");
    double uptime = 0;
    up >> uptime;
    return uptime - double(startTicks) / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds of the whole process, user and system.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

long peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

void settle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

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

// The window's settings and last workspace in a home of their own.
void ownHome(const QTemporaryDir& home) {
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("FLUXA_VERSIONCHECK", "false");
}

// N pairs named as inputRecord names them: one written pair, the others
// hard links to a copy of it (a file takes at most some 65,000 links).
bool ensureImages(const QString& dir, int pairs) {
    if (QFileInfo::exists(QDir(dir).filePath(frameName(pairs - 1, 1)))) return true;
    constexpr int kLinksPerCopy = 60000;
    writePairs(dir, 1, 128);
    for (int f = 0; f < 2; ++f) {
        const QString written = QDir(dir).filePath(frameName(0, f));
        QByteArray source;
        for (int k = 0; k < pairs; ++k) {
            const QString name = QDir(dir).filePath(frameName(k, f));
            if (k % kLinksPerCopy == 0) {
                if (k > 0 && !QFileInfo::exists(name) && !QFile::copy(written, name)) return false;
                source = QFile::encodeName(name);
                continue;
            }
            if (::link(source.constData(), QFile::encodeName(name).constData()) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// What a worker sends for pair i: the pair's names, then the engine's
// table of its iterations.
QString pairText(const dataTreePar& data, int i, int iterations) {
    Fluxa_lib::ProcessingData pd;
    for (int j = 0; j < iterations; ++j) {
        const int window = 64 >> std::min(j, 2);
        pd.It.push_back(j + 1 - std::min(iterations, 3));
        pd.WCella.push_back(window);
        pd.HCella.push_back(window);
        pd.W.push_back(2 * 64 / window);
        pd.H.push_back(2 * 64 / window);
        pd.NVect.push_back(pd.W.back() * pd.H.back() - (i + j) % 3);
        pd.Fc.push_back(0.8123456 + 0.001 * (i % 97));
        pd.FcMedia.push_back(0.7987654 + 0.001 * (i % 89));
        pd.ContErorreDc.push_back(0);
    }
    const Value& files = data["list_Image_Files"];
    return files[std::size_t(2 * i)].toText() + QLatin1Char('-') + files[std::size_t(2 * i + 1)].toText() +
           QLatin1Char('\n') + printPIVLog(pd);
}

// Builds the long run's workspace in a window and saves it.
int make(int pairs, int iterations, const QString& file) {
    QTemporaryDir home;
    ownHome(home);
    int argc = 1;
    char name[] = "bench_longRun";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    answerBoxes(&app);
    loadFluxaPypacks();
    const QString images = QFileInfo(file).absolutePath() + QStringLiteral("/img"); // the step's folder alone
    if (!ensureImages(images, pairs)) {
        std::fprintf(stderr, "the images could not be linked in %s\n", qPrintable(images));
        return 1;
    }
    const QString results = QFileInfo(file).absolutePath() + QStringLiteral("/out"); // one per workspace
    QDir().mkpath(results);
    gFluxa w(false, &app, captureSystemPalette());
    w.resize(1500, 860);
    w.show();
    settle(200);

    // One project, one PIV process: its PIV step over the pairs.
    Value& store = w.itemList();
    const Value entries = projectEntries(w.TREpar(), int(store.size()));
    for (std::size_t l = 0; l < store.size(); ++l) store.list()[l].append(entries[l]);
    ProcessView(store, 0, 0, defaultStoreTabs()).createProcess(ProcessTypes::piv, 0);
    const Value ind = ItemAddress::of(0, 0, 0, 1, 0);
    auto put = [&](const QString& tab, const TABpar& rec) {
        Value& slot = (*tabVersions(store, tab, ind))[0];
        const Value keep = slot.record()["ind"];
        slot = Value(rec.duplicate());
        slot.record()["ind"] = keep;
    };
    OUTpar out = outputRecord(kPiv, results, 128);
    out["FlagSame_as_input"] = false;
    put("Input", inputRecord(kPiv, images, pairs));
    put("Output", out);
    put("Process", PROpar(3, {64, 32}, {32, 16}, kPiv));
    (*itemAt(store, ItemAddress::of(0, 0, 0, 0, 0)))["active"] = false;
    (*itemAt(store, ind))["active"] = true;
    w.bridges().checkProcesses(true, ind);
    w.explorerPanel()->refreshFromStore();

    // The run, as the window and its runner keep its record.
    ITEpar& item = *itemAt(store, ind);
    dataTreePar& data = item.procdata();
    getInheritance(store, ind);
    prepareRunRecord(data, tabRecordAt(store, storeLevel::firstTab + int(tabWidgetNames().indexOf("Input")), ind),
                     tabRecordAt(store, storeLevel::firstTab + int(tabWidgetNames().indexOf("Output")), ind),
                     tabRecordAt(store, storeLevel::firstTab + int(tabWidgetNames().indexOf("Process")), ind));
    data["ind"] = ind;
    QDir().mkpath(QFileInfo(data["outPathRoot"].toText()).absolutePath()); // as Run makes it
    data["flagRun"] = RunState::running;
    data["numCallBackTotOk"] = 0;
    data["numProcOrErrTot"] = 0;
    data.onStartTimeStat();
    QElapsedTimer clock;
    clock.start();
    const int finalised = FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0] | FLAG_CALLBACK_INTERNAL;
    for (int i = 0; i < pairs; ++i) {
        const QString text = pairText(data, i, iterations);
        data["numProcOrErrTot"] = data["numProcOrErrTot"].toInt() + 1;
        QString log = data["Log"].toText();
        data["Log"] = Value();
        log += text;
        log += QLatin1Char('\n');
        data["Log"] = std::move(log);
        data["list_print"][std::size_t(i)] = text;
        data["list_pim"][std::size_t(i)] = finalised;
        data["numFinalized"] = data["numFinalized"].toInt() + 1;
        data["numCallBackTotOk"] = data["numCallBackTotOk"].toInt() + 1;
    }
    data.onPauseTimeStat();
    data.markStored();
    data["flagRun"] = RunState::finalized;
    data.setCompleteLog();
    {
        // The step's log file, which ties the results on disk to this run.
        QFile stepLog(data.stepOutName() + QStringLiteral(".log"));
        if (!stepLog.open(QIODevice::WriteOnly) || stepLog.write(data["Log"].toText().toUtf8()) < 0) return 1;
    }
    const double runSeconds = clock.nsecsElapsed() * 1e-9;
    // The window's side of the stored step: its code in every tab and its
    // item, its progress, its log in the Log tab.
    for (const QString& tab : tabWidgetNames())
        if (TABpar* r = tabRecordAt(store, storeLevel::firstTab + int(tabWidgetNames().indexOf(tab)), ind))
            (*r)["flagRun"] = RunState::finalized;
    item["flagRun"] = RunState::finalized;
    item["progress"] = pairs;
    if (TABpar* log = tabRecordAt(store, storeLevel::firstTab + int(tabWidgetNames().indexOf("Log")), ind))
        (*log)["text"] = data["Log"];
    w.explorerPanel()->refreshFromStore();
    // The step selected, as the user left it (set in the selection record:
    // a click would show its log here).
    TREpar& selection = w.TREpar();
    selection["project"] = 0;
    selection["tree"] = 0;
    selection["process"] = 0;
    selection["step"] = 2; // the PIV step's row, after the process row and the minimum step
    const bool saved = w.files().save_current_workspace(file);
    std::printf("\nbench: %lld %.2f %d\n", (long long)data["Log"].toText().toUtf8().size(), runSeconds, saved ? 1 : 0);
    std::fflush(stdout);
    w.correctClose();
    return saved ? 0 : 1;
}

// Starts the window with `file` as the last workspace; prints whether it
// took it, the seconds to the window shown and to its Log tab shown, and
// the peak memory.
int open(const QString& file) {
    QTemporaryDir home;
    ownHome(home);
    int argc = 1;
    char name[] = "bench_longRun";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    answerBoxes(&app);
    loadFluxaPypacks();
    QDir().mkpath(QFileInfo(lastcfgname()).absolutePath());
    if (!QFile::copy(file, lastcfgname())) return 1;
    if (QFileInfo::exists(sideFileName(file))) QFile::copy(sideFileName(file), sideFileName(lastcfgname()));
    double shownAt = 0, logAt = 0, shownCpu = 0, logCpu = 0;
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
            w.correctClose();
        });
    };
    launchFluxa(app, options);
    std::printf("\nbench: %d %.2f %.2f %ld %ld %.2f %.2f\n", projects, shownAt, logAt, peakMiB(), logChars, shownCpu,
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
    if (args.value(0) == "--open" && args.size() == 2) return open(args[1]);
    QList<int> sizes{40000, 100000, 215000, 1 << 20};
    int iterations = 3, timeout = 600;
    QString folder;
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString value = args.value(k + 1);
        if (args[k] == "--pairs") {
            sizes.clear();
            for (const QString& n : value.split(QLatin1Char(','))) sizes << n.toInt();
        } else if (args[k] == "--iterations") {
            iterations = value.toInt();
        } else if (args[k] == "--timeout") {
            timeout = value.toInt();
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
        const QList<QByteArray> opened = child(argv[0], {"--open", file}, timeout).split(' ');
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
