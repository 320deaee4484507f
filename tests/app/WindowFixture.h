#pragma once
// A main window built offscreen, with helpers to wait for its pool and to
// count the threads of the process.

#include "app/gFluxa.h"
#include "core/Fluxa_pypacks.h"
#include "core/testSeams.h"
#include "gui/gPalette.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Threads of this process (Linux).
inline int threadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// Processes events until `done` holds or 10 s have passed.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests run side by side: each has its own home, hence its own
        // last-workspace file.
        qputenv("HOME", home_.path().toUtf8());
        loadFluxaPypacks();
        QFile::remove(lastcfgname());
    }
    void TearDown() override {
        window.reset();
        testSeams::parPoolStart = nullptr;
        FlagStopWorkers.store(0);
    }
    gFluxa& make() {
        window = std::make_unique<gFluxa>(false, qApp, captureSystemPalette());
        return *window;
    }
    bool waitForPool() {
        return waitFor([this] { return window->FlagParPoolInit || window->FlagParPoolFailed; });
    }
    QTemporaryDir home_;
    std::unique_ptr<gFluxa> window;
};
