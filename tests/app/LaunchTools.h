#pragma once
// Starts the program as its start script does (splash, window, event loop)
// inside a test, and captures what it prints.

#include "app/Fluxa_start.h"
#include "app/gFluxa.h"

#include <QApplication>
#include <QFile>
#include <QString>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// Standard output goes to `path` while this lives.
class StdoutToFile {
public:
    explicit StdoutToFile(const QString& path) {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    StdoutToFile(const StdoutToFile&) = delete;
    StdoutToFile& operator=(const StdoutToFile&) = delete;

private:
    int saved_ = -1;
};

// One start of the program: `whenShown` runs once the window is shown and
// must end the event loop (by default the loop ends at once through the
// normal quit); then the tail after the loop.
inline void launchAndQuit(std::function<void(gFluxa&)> whenShown = {}) {
    // No release check leaves the machine in a test.
    qputenv("FLUXA_VERSIONCHECK", "false");
    LaunchOptions options;
    options.whenShown = [&whenShown](gFluxa& w) {
        if (whenShown) whenShown(w);
        else QTimer::singleShot(0, &w, [&w] { w.correctClose(); });
    };
    launchFluxa(*qApp, options);
    quitFluxa(*qApp);
    qunsetenv("FLUXA_VERSIONCHECK");
}
