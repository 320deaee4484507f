#pragma once
// What every benchmark of the main window shares: a home of its own (its
// settings and last workspace never the user's), pending events processed
// for a while, and the boxes it opens answered.

#include "core/Fluxa_pypacks.h"

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace windowRun {

// Before the application is made: offscreen unless a platform is named, the
// window's settings and last workspace in `home` (never the user's), and no
// version check.
inline void isolateWindow(const QTemporaryDir& home) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("FLUXA_VERSIONCHECK", "false");
}

// The application of one benchmark process, in a home of its own made
// before the application reads its paths, the program's packages loaded.
class BenchApplication {
public:
    explicit BenchApplication(const char* name) : name_(name), argv_{name_.data(), nullptr}, app(argc_, argv_) {
        loadFluxaPypacks();
    }

private:
    QTemporaryDir home_;
    bool inOwnHome_ = (isolateWindow(home_), true);
    QByteArray name_;
    int argc_ = 1;
    char* argv_[2];

public:
    QApplication app;
};

inline void settle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A box the window opens during a benchmark is told on the standard output
// and closed with its default answer: nobody is there to read it. A box
// without buttons (a wait box) closes itself once its work is done.
class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->buttons().isEmpty()) return;
            ++answered_;
            std::printf("  box: %s\n", qPrintable(box->text()));
            box->done(0);
        });
        poll_.start(100);
    }
    int answered() const { return answered_; }

private:
    QTimer poll_;
    int answered_ = 0;
};

} // namespace windowRun
