#pragma once
// Starts the program as its start script does (splash, window, event loop)
// inside a test, and captures what it prints.

#include "ModalTools.h"

#include "app/Fluxa_start.h"
#include "app/NewsText.h"
#include "app/gFluxa.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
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

// The start's splash, when it is on screen.
inline QWidget* shownSplash() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::SplashScreen && w->isVisible()) return w;
    return nullptr;
}

// What a start showed: each box that waited for an answer, with whether
// the splash was on screen as it showed, and the splash and the header logo
// once the window is shown.
struct StartSeen {
    QStringList boxes;
    QList<bool> splashUnder;
    bool splashAtTheEnd = true;
    bool logoAtTheEnd = false;
};

// One start through the program's own launch; every box is closed once
// looked at, and `whenShown` runs with the window shown (the start then
// quits).
inline StartSeen startOnce(const std::function<void(gFluxa&)>& whenShown = {}) {
    StartSeen seen;
    seen.boxes = boxesHandled(
        [&] {
            launchAndQuit([&](gFluxa& w) {
                if (whenShown) whenShown(w);
                seen.splashAtTheEnd = shownSplash() != nullptr;
                seen.logoAtTheEnd = w.form().logo->isVisible();
                QTimer::singleShot(0, &w, [&w] { w.correctClose(); });
            });
        },
        [&](QMessageBox* box) {
            seen.splashUnder << (shownSplash() != nullptr);
            box->done(0);
        });
    return seen;
}

// This version's news counted as shown to the user of the test: What's new
// stays closed at the start.
inline void newsAlreadyShown() {
    QString text, error;
    ASSERT_TRUE(readUtf8File(fileWhatsNew().value(0), &text, &error)) << error.toStdString();
    ASSERT_TRUE(recordNewsShown(text, fileWhatsNew().value(1)));
}
