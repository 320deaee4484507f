// Start-up and quit of the application, as the user sees them: from the
// start of the process to the main window shown with an empty workspace,
// and from the quit to the end of the event loop (idle, pool started).
// Runs offscreen; prints its figures.
//
//   bench_startup            one start (the process time counts)

#include "app/Fluxa_start.h"
#include "app/gFluxa.h"
#include "core/Fluxa_pypacks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>

namespace {

// Seconds since the process started (Linux).
double processAge() {
    std::ifstream stat("/proc/self/stat");
    std::string s;
    std::getline(stat, s);
    const auto close = s.rfind(')');
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    for (int k = 3; k < 22; ++k)
        rest >> field;
    unsigned long long startTicks = 0;
    rest >> startTicks;
    std::ifstream up("/proc/uptime");
    double uptime = 0;
    up >> uptime;
    return uptime - double(startTicks) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    loadFluxaPypacks();

    double shownAt = 0, quitSeconds = 0, poolSeconds = 0;
    QElapsedTimer sinceShown;
    LaunchOptions options;
    options.whenShown = [&](gFluxa& w) {
        shownAt = processAge();
        sinceShown.start();
        // Quit once the pool runs, as a user would, idle.
        auto* poll = new QTimer(&w);
        QObject::connect(poll, &QTimer::timeout, &w, [&, poll, &w = w] {
            if (!w.FlagParPoolInit) return;
            poll->stop();
            poolSeconds = sinceShown.elapsed() / 1000.0;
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
    return 0;
}
