// The quit sequence.

#include "app/gFluxa.h"
#include "app/RunQueue.h"
#include "app/ReleaseAndRelaunch.h"
#include "app/WorkerPool.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/Saving_tools.h"
#include "explorer/ProcessStore.h"
#include "ui_gFluxa.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>

bool gFluxa::pauseQuestion(const QString& taskDescription, const std::function<void()>& task, bool FlagFirstQuestion) {
    if (runQueue_) return runQueue_->pauseQuestion(taskDescription, task, FlagFirstQuestion);
    if (FlagFirstQuestion &&
        !questionDialog(this, QStringLiteral("Are you sure you want to proceed with %1?").arg(taskDescription)))
        return false;
    task();
    return true;
}

void gFluxa::closeEvent(QCloseEvent* event) {
    if (FlagClosing_) {
        event->accept();
        return;
    }
    event->ignore();
    try {
        if (!files_->offerToSaveBeforeQuit()) return;
        pauseQuestion(QStringLiteral("quitting"), [this] { correctClose(); });
        // Run at once (idle): the close that correctClose asks for is nested
        // in this event, where Qt drops it, so this event closes the window.
        if (FlagClosing_) event->accept();
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while quitting: ") + exceptionMessage());
    }
}

void gFluxa::quitOnSignal(int signal) {
    std::printf("\nFluxa received the signal %s: saving and closing...\n", signal == SIGHUP ? "SIGHUP" : "SIGTERM");
    std::fflush(stdout);
    FlagQuietQuit_ = true;
    files_->setQuiet();
    const auto quit = [this] { correctClose(); };
    if (runQueue_) runQueue_->pauseThen(quit);
    else quit();
}

void gFluxa::correctClose() {
    // Written while everything still runs, so that a user who stays after
    // a failed write keeps a working window.
    if (!files_->saveLastWorkspaceBeforeQuit()) return;
    workerPool_->stopWorkers();

    std::printf("\nClosing Fluxa...\n");
    std::fflush(stdout);
    if (release_ && !FlagQuietQuit_) {
        const int state = GFLpar_.get(::GFLpar::F::FlagOutDated);
        if (state != 0) release_->warningLatestVersion(1, state == 1 || state == -1 || state == -1000);
    }
    close();
    QApplication::processEvents();
    // The quit waits for the instances started from here once the window is gone.
    if (release_ && app_) release_->handOverSecondaryThreads(app_);
    if (app_) app_->quit();
}
