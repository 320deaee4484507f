#pragma once
// One calibration task on a pool thread: it runs the driver's operation for
// the task and reports its end once, with an error flag.

#include "calibration/calib.h"

#include <QRunnable>

#include <functional>
#include <memory>

class CalibWorker : public QRunnable {
public:
    CalibWorker();
    // The signal set, owned with the driver; deleted on the GUI thread.
    std::shared_ptr<SignalsCalibWorker> workerSignals;
    Calib* calib = nullptr;
    std::function<void()> mainFun;
    // Counted up when the worker is made, down when its task has ended.
    std::shared_ptr<std::atomic<int>> liveWorkers;

    void setTask(Calib* c, CalibTasks task);
    void run() override;
};
