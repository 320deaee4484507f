#pragma once
// Step workers: one per step of the run queue, run on a thread of the run
// control's thread pool. A worker waits for its turn, runs its step's body
// (a parallel for over the pool with the step's pair-task family), reports
// every handled item with `progress`, and ends with the handshake: the body
// waits until the run control has echoed the count of counted results,
// emits `finished` with a copy of its run record, waits until the run
// control has stored the step, then emits `completed`.
//
// The worker works on its own copy of the run record, handed over with
// setData before its turn; results go back by value through queued signals. The slots only
// set atomic flags, so the run control calls them from its own thread.
//
// The stop request of a run is a token the run control alone sets and
// clears; a worker only reads it (with its own kill flag), so a pause can
// never be lost by a worker that starts or ends at the same moment.

#include "core/Value.h"
#include "engine/Stereo.h"
#include "processing/parForMulti.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class dataTreePar;
using RunRecordPtr = std::shared_ptr<dataTreePar>;

class WorkerSignals : public QObject {
    Q_OBJECT
signals:
    // Per handled item: task, index (-1: count it, do not log it), status
    // word, field data for the live display (or empty), text.
    void progress(int procId, int index, int status, const Value& fieldData, const QString& text);
    // Once per body run: the worker's run record and an error text (empty
    // when there is nothing to log).
    void finished(RunRecordPtr runRecord, const QString& errorText);
    void initialized();
    void completed();
    // The pair files of an earlier version converted so far and the files
    // to convert, before the pairs of a continued step (conversionProgressTold).
    void conversionProgress(int done, int total);
};

class ParForWorker {
public:
    // pfPool null selects the sequential form of the parallel for.
    // parForMul must outlive the worker.
    ParForWorker(int indWorker, int indProc, int numMaxProcs, ParForPool* pfPool, ParForMul* parForMul,
                 QString nameWorker);
    virtual ~ParForWorker();
    ParForWorker(const ParForWorker&) = delete;
    ParForWorker& operator=(const ParForWorker&) = delete;

    // The runnable's body, on a pool thread.
    void run();

    // Slots of the run control (any thread).
    void killOrReset(bool isKilled);
    void updateIndProc(int indProc);
    void setNumCallBackTot(int numCallBackTotOk);
    void storeCompleted();
    // Gives the worker a copy of the run record, before its turn; a worker
    // without one ends its turn at once with an error.
    void setData(const dataTreePar& data);
    // Ends every wait at once (the run control is going away).
    void abandon();
    // The run's stop request; read between items, never written here.
    void setStopToken(std::shared_ptr<const std::atomic<bool>> token) { stopToken_ = std::move(token); }
    // Steady-clock time (ns) of the worker's latest sign of life: its
    // start, every look of its parallel for at the results, every item.
    std::int64_t lastSign() const { return lastSign_.load(); }

    WorkerSignals* workerSignals() const { return signals_.get(); }
    const QString& nameWorker() const { return nameWorker_; }
    int indWorker() const { return indWorker_; }
    bool isKilled() const { return isKilled_.load() || (stopToken_ && stopToken_->load()); }
    // Told to stop by killOrReset itself, the run's token aside.
    bool killRequested() const { return isKilled_.load(); }
    // The parallel for of the body has returned and its outputs are written.
    bool flagParForCompleted() const { return flagParForCompleted_.load(); }
    // The finalised pairs whose result files were not on disk at the body's
    // end, once it has looked (a PIV step that saves its results); read
    // after finished.
    const std::optional<std::vector<int>>& missingPairFiles() const { return missingPairFiles_; }
    // The files a disparity step should have written that were not on disk
    // at its body's end; read after finished.
    const QStringList& missingStepFiles() const { return missingStepFiles_; }

protected:
    // The step's body; it ends by emitting finished (or by throwing).
    virtual void mainFun() = 0;

    // The parallel for over 0 ... nimg - 1 on the pool, or in this thread
    // without a pool. A failure of the call itself is printed framed with
    // failureText and propagates.
    ParForRunResult runParFor(const ParForHooks& hooks, int numProcs, const QString& failureText);
    // Every result is emitted as progress.
    std::function<void(int, int, int, const Value&, const QString&)> progressSignal();
    // The end of a body: expected count, count echo, FlagFinished (false
    // when the step's own outputs could not be written), finished.
    void endRun(const ParForRunResult& result, int expected, const QString& errorText, bool outputsWritten);
    // The end of a body that merges accumulator A into the record's field:
    // after a failed parallel for the sums of the tasks that ended stay and
    // the failure is reported; otherwise `write` makes and writes the step's
    // result from the merged sums (its failure goes to the log) and says
    // whether every output of the step is on disk, and the run ends with
    // endRun.
    template <class A>
    void endBody(ParForRunResult& result, const QString& name, const QString& field, int expected,
                 const std::function<bool(A&)>& write);
    void emitFinished(const QString& errorText);
    // Records a sign of life (see lastSign).
    void beat();

    std::unique_ptr<dataTreePar> data;
    std::optional<std::vector<int>> missingPairFiles_;
    QStringList missingStepFiles_;
    ParForPool* pfPool;
    ParForMul* parForMul;
    int numMaxProcs;

private:
    struct DeleteLater {
        void operator()(QObject* o) const;
    };
    // Waits, in pauses of SleepTime_Workers, until pred holds or the worker
    // is abandoned; onPause runs after every pause. False when abandoned.
    template <class Pred, class OnPause> bool waitUntil(Pred pred, OnPause onPause);
    void wake();

    std::unique_ptr<WorkerSignals, DeleteLater> signals_;
    QString nameWorker_;
    int indWorker_;
    std::atomic<int> indProc_;
    std::atomic<bool> isKilled_{false};
    std::atomic<bool> isStoreCompleted_{false};
    std::atomic<int> numCallBackTotOk_{0};
    std::atomic<bool> flagParForCompleted_{false};
    std::atomic<bool> abandoned_{false};
    std::atomic<std::int64_t> lastSign_;
    std::shared_ptr<const std::atomic<bool>> stopToken_;
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
};

// Minimum-background step: body calcmin.
class MIN_ParFor_Worker : public ParForWorker {
public:
    MIN_ParFor_Worker(int indWorker, int indProc, int numMaxProcs, ParForPool* pfPool, ParForMul* parForMul);
    void calcmin();

protected:
    void mainFun() override { calcmin(); }
};

// Disparity-correction step: body runDisparity, in the worker's own thread
// (no pool). Each iteration is one item; disp is the engine object.
class StereoDisparity_ParFor_Worker : public ParForWorker {
public:
    StereoDisparity_ParFor_Worker(int indWorker, int indProc, int numMaxProcs, ParForPool* pfPool,
                                  ParForMul* parForMul);
    void runDisparity();
    std::unique_ptr<Fluxa_lib::StereoDisp> disp;

protected:
    void mainFun() override { runDisparity(); }
};

// PIV step: body runPIVParFor.
class PIV_ParFor_Worker : public ParForWorker {
public:
    PIV_ParFor_Worker(int indWorker, int indProc, int numMaxProcs, ParForPool* pfPool, ParForMul* parForMul);
    void runPIVParFor();

protected:
    void mainFun() override { runPIVParFor(); }

private:
    // Pair files an earlier version wrote in pixels before the step's pause
    // turned into the step's result units (earlierPairs.h), before any new
    // pair: a pause waits for it.
    void convertEarlierPairFiles();
};
