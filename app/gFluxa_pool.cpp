// The worker pool: started on a thread of its own while the window is built,
// handed to the GUI thread by a queued call, shown in the header's pool line;
// stopped at quit, or when the window goes without one.

#include "app/gFluxa.h"
#include "app/RunQueue.h"

#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/testSeams.h"
#include "processing/parForMulti.h"
#include "ui_gFluxa.h"

#include <QMovie>
#include <QThreadPool>

void gFluxa::startWorkers() {
    Fluxa_threadpool = new QThreadPool(this);
    if (NUMTHREADS_gFluxa != 0) Fluxa_threadpool->setMaxThreadCount(NUMTHREADS_gFluxa);
    launchParPool(NUMTHREADS_MAX());
}

void gFluxa::stopWorkers() {
    // No thread outlives the window: the start is told to close what it
    // made, running tasks are asked to stop, and every pool is joined. A
    // second call finds nothing left to do.
    FlagClosing_ = true;
    // The step workers end before the pool they use is closed.
    delete runQueue_;
    runQueue_ = nullptr;
    FlagStopWorkers.store(1);
    stopPoolStart();
    if (pfPool) pfPool->closeParPool();
    if (Fluxa_threadpool) Fluxa_threadpool->waitForDone();
    FlagStopWorkers.store(0);
}

void gFluxa::launchParPool(int nworkers) {
    pfPool.reset();
    parForMul.reset();
    FlagParPoolInit = false;
    FlagParPoolFailed = false;
    connect(signals_, &gFluxa_signals::parPoolInit, this, &gFluxa::parPoolInitSetup, Qt::UniqueConnection);

    poolQuitting_ = std::make_shared<std::atomic<bool>>(false);
    poolStarterDone_ = false;
    // The thread touches nothing of the window but the signal object, which
    // lives until the window has joined this thread.
    QObject* receiver = signals_;
    poolStarter_ = std::thread([this, receiver, nworkers, quitting = poolQuitting_] {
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
                receiver, [this, pool, mul, error] { applyPoolStart(pool, mul, error); }, Qt::QueuedConnection);
        }
        poolStarterDone_ = true;
    });
}

void gFluxa::applyPoolStart(std::shared_ptr<ParForPool> pool, std::shared_ptr<ParForMul> mul, const QString& error) {
    if (!error.isEmpty() || !pool || !mul) {
        FlagParPoolFailed = true;
        parPoolError = error.isEmpty() ? QStringLiteral("the pool did not start") : error;
        pri.Error.red(QStringLiteral("Error while starting the parallel pool: ") + parPoolError);
        parPoolInitSetup();
        if (!FlagClosing_)
            warningDialog(this, QStringLiteral("The parallel pool could not be started:\n%1\n\nProcesses cannot be run "
                                               "until Fluxa is started again; workspaces can still be edited and saved.")
                                    .arg(parPoolError));
        return;
    }
    if (FlagClosing_) {
        pool->closeParPool();
        return;
    }
    mul->setNumUsedCores(numMaxProcs);
    pfPool = std::move(pool);
    parForMul = std::move(mul);
    FlagParPoolInit = true;
    emit signals_->parPoolInit();
}

bool gFluxa::parPoolStarting() const { return !poolStarterDone_.load(); }

void gFluxa::stopPoolStart() {
    if (poolQuitting_) poolQuitting_->store(true);
    if (poolStarter_.joinable()) poolStarter_.join();
}

void gFluxa::parPoolInitSetup() {
    if (!FlagGuiInit_) return;
    Ui_gFluxa& f = *ui;
    if (FlagParPoolInit) {
        if (load_gif) load_gif->stop();
        f.label_gif->setMovie(nullptr);
        f.label_gif->setPixmap(loaded_map);
        f.label_loading->setText(QStringLiteral("Parallel pool with"));
        f.spin_nworkers->setEnabled(true);
        f.label_loading_2->setText(QStringLiteral("workers started!"));
        f.button_Run->setEnabled(true);
        f.button_Run->setToolTip(QStringLiteral("Run and enjoy!"));
    } else if (FlagParPoolFailed) {
        if (load_gif) load_gif->stop();
        f.label_gif->setMovie(nullptr);
        f.label_gif->setPixmap(QPixmap(icons_path() + QStringLiteral("issue.png"))
                                   .scaled(10, 10, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        f.label_loading->setText(QStringLiteral("Parallel pool with"));
        f.spin_nworkers->setEnabled(false);
        f.label_loading_2->setText(QStringLiteral("workers failed!"));
        f.label_loading_2->setToolTip(parPoolError);
        f.button_Run->setEnabled(false);
        f.button_Run->setToolTip(QStringLiteral("The parallel pool could not be started: ") + parPoolError);
    } else {
        f.label_gif->setPixmap(QPixmap());
        f.label_gif->setMovie(load_gif);
        if (load_gif) load_gif->start();
        f.label_loading->setText(QStringLiteral("Starting parallel pool with"));
        f.spin_nworkers->setEnabled(false);
        f.label_loading_2->setText(QStringLiteral("workers..."));
        f.button_Run->setEnabled(false);
    }
}

void gFluxa::setupPoolLine() {
    MyQSpin* spin = ui->spin_nworkers;
    spin->setRange(1, NUMTHREADS_MAX());
    spin->setValue(numMaxProcs);
    spin->setKeyboardTracking(false);
    spin->setGroupSeparatorShown(true);
    connect(spin, &QSpinBox::valueChanged, this, [this] { spin_nworkers_action(); });
}

void gFluxa::spin_nworkers_action() {
    const int n = ui->spin_nworkers->value();
    GFLpar_.set(::GFLpar::F::NumCores, n);
    numMaxProcs = n;
}

void gFluxa::setNumCores(int n) {
    n = std::clamp(n, 1, NUMTHREADS_MAX());
    if (ui->spin_nworkers->value() == n) spin_nworkers_action();
    else ui->spin_nworkers->setValue(n);
}
