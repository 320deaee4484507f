#pragma once
// The window's workers: the thread pool of the step workers and the pool of
// pair workers, started on a thread of its own while the window is built and
// handed to the GUI thread by a queued call; the header's pool line and the
// worker count; everything stopped and joined when the window goes.

#include <QObject>
#include <QPixmap>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class MyQSpin;
class ParForMul;
class ParForPool;
class QAbstractButton;
class QLabel;
class QMovie;
class QThreadPool;
class QWidget;

class WorkerPool : public QObject {
    Q_OBJECT
public:
    // What the pool uses of the window it serves.
    struct Host {
        // Parent of the failure box.
        QWidget* window = nullptr;
        // The window's construction has finished: the pool line shows.
        std::function<bool()> guiInit;
        // The workspace record keeps the worker count.
        std::function<void(int)> keepNumCores;
        // The window is going: its run ends before the workers are stopped.
        std::function<void()> closing;
    };
    // The header's pool line, in its order, and Run.
    struct Line {
        QLabel* gif = nullptr;
        QLabel* loading = nullptr;
        MyQSpin* nworkers = nullptr;
        QLabel* loading2 = nullptr;
        QAbstractButton* run = nullptr;
    };

    explicit WorkerPool(Host host);
    ~WorkerPool() override;

    // The step thread pool and the pool's background start.
    void startWorkers();
    // Stops the run and every worker, joining their threads; a second call
    // finds nothing left to do.
    void stopWorkers();
    void launchParPool(int nworkers);
    // The pool line as the pool stands; nothing before the window is built.
    void parPoolInitSetup();
    // The line's widgets, handed over once the form exists; its worker count box set up.
    void setupPoolLine(const Line& line);
    // Once the window is built: the line's spinner and tick, and the line as the pool stands.
    void showPoolLine();
    void spin_nworkers_action();
    // Range 1..NUMTHREADS_MAX, then the value; 0 and larger counts clamp.
    void setNumCores(int n);
    // The pool-start thread is running.
    bool parPoolStarting() const;

    // Set on the GUI thread once the start has completed.
    const std::shared_ptr<ParForPool>& pfPool() const { return pfPool_; }
    const std::shared_ptr<ParForMul>& parForMul() const { return parForMul_; }
    bool FlagParPoolInit() const { return FlagParPoolInit_; }
    // The start failed; the reason.
    bool FlagParPoolFailed() const { return FlagParPoolFailed_; }
    const QString& parPoolError() const { return parPoolError_; }
    // Worker processes a step may use: the box's count.
    int numMaxProcs() const { return numMaxProcs_; }
    void setNumMaxProcs(int n) { numMaxProcs_ = n; }
    QThreadPool* Fluxa_threadpool() const { return Fluxa_threadpool_; }

signals:
    // The start has completed (queued to the GUI thread).
    void parPoolInit();

private:
    void applyPoolStart(std::shared_ptr<ParForPool> pool, std::shared_ptr<ParForMul> mul, const QString& error);
    void stopPoolStart();
    // Closes the start, the pool and the step thread pool, joining them.
    void stopThreads();

    Host host_;
    Line line_;
    std::shared_ptr<ParForPool> pfPool_;
    std::shared_ptr<ParForMul> parForMul_;
    bool FlagParPoolInit_ = false;
    bool FlagParPoolFailed_ = false;
    QString parPoolError_;
    int numMaxProcs_ = 1;
    QThreadPool* Fluxa_threadpool_ = nullptr;
    QMovie* load_gif = nullptr;
    QPixmap loaded_map;
    // Set once stopWorkers has begun: a start that completes later is closed.
    bool stopping_ = false;
    // A start that completed while the window was being built (a box
    // drawn there lets events through): taken once the pool line shows.
    struct UntakenStart {
        std::shared_ptr<ParForPool> pool;
        std::shared_ptr<ParForMul> mul;
        QString error;
    };
    std::optional<UntakenStart> startUntaken_;

    // The background start: its thread, and the flag that tells it the
    // window is closing (it then closes what it started itself).
    std::thread poolStarter_;
    std::shared_ptr<std::atomic<bool>> poolQuitting_;
    std::atomic<bool> poolStarterDone_{true};
};
