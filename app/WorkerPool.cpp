// The worker pool: started on a thread of its own while the window is built,
// handed to the GUI thread by a queued call, shown in the header's pool line;
// stopped at quit, or when the window goes without one.

#include "app/WorkerPool.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/testSeams.h"
#include "gui/addwidgets_ps.h"
#include "processing/parForMulti.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMovie>
#include <QThreadPool>

#include <algorithm>
#include <utility>

WorkerPool::WorkerPool(Host host) : host_(std::move(host)) {}

// Its threads end with it, whatever the window did before.
WorkerPool::~WorkerPool() { stopThreads(); }

void WorkerPool::startWorkers() {
    Fluxa_threadpool_ = new QThreadPool(this);
    if (NUMTHREADS_gFluxa != 0) Fluxa_threadpool_->setMaxThreadCount(NUMTHREADS_gFluxa);
    launchParPool(NUMTHREADS_MAX());
}

void WorkerPool::stopWorkers() {
    // No thread outlives the window: the start is told to close what it
    // made, running tasks are asked to stop, and every pool is joined. A
    // second call finds nothing left to do.
    // The step workers end before the pool they use is closed.
    if (host_.closing) host_.closing();
    stopThreads();
}

void WorkerPool::stopThreads() {
    stopping_ = true;
    FlagStopWorkers.store(1);
    stopPoolStart();
    // A pool started but not yet taken is closed.
    if (startUntaken_ && startUntaken_->pool) startUntaken_->pool->closeParPool();
    startUntaken_.reset();
    if (pfPool_) pfPool_->closeParPool();
    if (Fluxa_threadpool_) Fluxa_threadpool_->waitForDone();
    FlagStopWorkers.store(0);
}

void WorkerPool::launchParPool(int nworkers) {
    pfPool_.reset();
    parForMul_.reset();
    FlagParPoolInit_ = false;
    FlagParPoolFailed_ = false;
    connect(this, &WorkerPool::parPoolInit, this, &WorkerPool::parPoolInitSetup, Qt::UniqueConnection);

    poolQuitting_ = std::make_shared<std::atomic<bool>>(false);
    poolStarterDone_ = false;
    // The thread touches nothing of this object but the queued call, which
    // cannot outlive it: the object joins this thread before it goes.
    poolStarter_ = std::thread([this, nworkers, quitting = poolQuitting_] {
        std::shared_ptr<ParForPool> pool;
        std::shared_ptr<ParForMul> mul;
        QString error;
        try {
            if (testSeams::parPoolStart) testSeams::parPoolStart(*quitting);
            if (!quitting->load()) {
                auto [p, m] = initParForAsync(nworkers);
                m->setSleepTime(ParFor_sleepTime);
                pool = std::move(p);
                mul = std::move(m);
            }
        } catch (...) {
            error = exceptionMessage();
            if (error.isEmpty()) error = QStringLiteral("unknown error");
        }
        if (quitting->load()) {
            // The window is closing: nobody takes the pool over.
            if (pool) pool->closeParPool();
        } else {
            QMetaObject::invokeMethod(
                this, [this, pool, mul, error] { applyPoolStart(pool, mul, error); }, Qt::QueuedConnection);
        }
        poolStarterDone_ = true;
    });
}

void WorkerPool::applyPoolStart(std::shared_ptr<ParForPool> pool, std::shared_ptr<ParForMul> mul,
                                const QString& error) {
    if (!stopping_ && host_.guiInit && !host_.guiInit()) {
        // Not while the window is being built: its failure box would stand
        // before the window.
        startUntaken_ = UntakenStart{std::move(pool), std::move(mul), error};
        return;
    }
    if (!error.isEmpty() || !pool || !mul) {
        FlagParPoolFailed_ = true;
        parPoolError_ = error.isEmpty() ? QStringLiteral("the pool did not start") : error;
        pri.Error.red(QStringLiteral("Error while starting the parallel pool: ") + parPoolError_);
        parPoolInitSetup();
        if (!stopping_)
            warningDialog(host_.window,
                          QStringLiteral("The parallel pool could not be started:\n%1\n\nProcesses cannot be run "
                                         "until Fluxa is started again; workspaces can still be edited and saved.")
                              .arg(parPoolError_));
        return;
    }
    if (stopping_) {
        pool->closeParPool();
        return;
    }
    mul->setNumUsedCores(numMaxProcs_);
    pfPool_ = std::move(pool);
    parForMul_ = std::move(mul);
    FlagParPoolInit_ = true;
    emit parPoolInit();
}

bool WorkerPool::parPoolStarting() const { return !poolStarterDone_.load(); }

void WorkerPool::stopPoolStart() {
    if (poolQuitting_) poolQuitting_->store(true);
    if (poolStarter_.joinable()) poolStarter_.join();
}

void WorkerPool::parPoolInitSetup() {
    if (!host_.guiInit || !host_.guiInit() || !line_.gif) return;
    const Line& f = line_;
    if (FlagParPoolInit_) {
        if (load_gif) load_gif->stop();
        f.gif->setMovie(nullptr);
        f.gif->setPixmap(loaded_map);
        f.loading->setText(QStringLiteral("Parallel pool with"));
        f.nworkers->setEnabled(true);
        f.loading2->setText(QStringLiteral("workers started!"));
        f.run->setEnabled(true);
        f.run->setToolTip(QStringLiteral("Run and enjoy!"));
    } else if (FlagParPoolFailed_) {
        if (load_gif) load_gif->stop();
        f.gif->setMovie(nullptr);
        f.gif->setPixmap(QPixmap(icons_path() + QStringLiteral("issue.png"))
                             .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        f.loading->setText(QStringLiteral("Parallel pool with"));
        f.nworkers->setEnabled(false);
        f.loading2->setText(QStringLiteral("workers failed!"));
        f.loading2->setToolTip(parPoolError_);
        f.run->setEnabled(false);
        f.run->setToolTip(QStringLiteral("The parallel pool could not be started: ") + parPoolError_);
    } else {
        f.gif->setPixmap(QPixmap());
        f.gif->setMovie(load_gif);
        if (load_gif) load_gif->start();
        f.loading->setText(QStringLiteral("Starting parallel pool with"));
        f.nworkers->setEnabled(false);
        f.loading2->setText(QStringLiteral("workers..."));
        f.run->setEnabled(false);
    }
}

void WorkerPool::setupPoolLine(const Line& line) {
    line_ = line;
    MyQSpin* spin = line_.nworkers;
    spin->setRange(1, NUMTHREADS_MAX());
    spin->setValue(numMaxProcs_);
    spin->setKeyboardTracking(false);
    spin->setGroupSeparatorShown(true);
    connect(spin, &QSpinBox::valueChanged, this, [this] { spin_nworkers_action(); });
}

void WorkerPool::showPoolLine() {
    load_gif = new QMovie(icons_path() + QStringLiteral("loading_2.gif"), QByteArray(), this);
    load_gif->setScaledSize(QSize(10, 10));
    load_gif->start();
    loaded_map = QPixmap(icons_path() + QStringLiteral("loaded.png"))
                     .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    parPoolInitSetup();
    // Taken as it would have been had it come now, once the start goes on.
    if (startUntaken_) {
        QMetaObject::invokeMethod(
            this, [this, s = *std::exchange(startUntaken_, std::nullopt)] { applyPoolStart(s.pool, s.mul, s.error); },
            Qt::QueuedConnection);
    }
}

void WorkerPool::spin_nworkers_action() {
    const int n = line_.nworkers->value();
    if (host_.keepNumCores) host_.keepNumCores(n);
    numMaxProcs_ = n;
}

void WorkerPool::setNumCores(int n) {
    n = std::clamp(n, 1, NUMTHREADS_MAX());
    if (line_.nworkers->value() == n) spin_nworkers_action();
    else line_.nworkers->setValue(n);
}
