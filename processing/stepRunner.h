#pragma once
// Run control of a queue of steps, without any widget: the worker pool, the
// step workers and their handshake, the per-item bookkeeping of the run
// records, the step logs and the pause. The main window drives one of these;
// tests drive it directly.
//
// Run records are owned by the caller (the workspace store) and must live
// until runEnded. They are set up once, before their first run
// (prepareRunRecord); a paused step run again resumes with the items not yet
// finalised.

#include "core/Value.h"
#include "core/procTools.h"
#include "processing/parForMulti.h"
#include "processing/parForWorkers.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;
class TABpar;

// The first set-up of a step's run record from its tab records (absent ones
// are null): a result schema for its types, setProc, a new run identity, the
// item's warning text and the log. Nothing happens to a record that has run
// before (flagRun not 0).
void prepareRunRecord(dataTreePar& data, const TABpar* INP, const TABpar* OUT = nullptr,
                      const TABpar* PRO = nullptr, const TABpar* PRO_Min = nullptr,
                      const QString& warning = {}, const TABpar* PRO_Disp = nullptr);

// Whether an item's status word finalises it: both frames of a minimum-step
// pair, the pair (or iteration) of the other steps.
bool itemFinalized(const dataTreePar& data, int pim);

// What the run record keeps of the result a worker sends for item i (i at
// least 0): the item's text (as much as dataTreePar::keptItemText keeps)
// appended to the run log and stored with its status word at place i, and
// the item counted as finalised when its word says so and the worker
// counts it (FLAG_CALLBACK_INTERNAL).
void keepItemResult(dataTreePar& data, int i, int pim, const QString& text);

class StepRunner : public QObject {
    Q_OBJECT
public:
    explicit StepRunner(QObject* parent = nullptr);
    ~StepRunner() override;

    // Starts the pool of n workers in the background; parPoolInit follows.
    void launchParPool(int n);
    // Runs on a pool started elsewhere (the main window's), which stays its
    // owner's to close.
    void usePool(std::shared_ptr<ParForPool> pool, std::shared_ptr<ParForMul> mul);
    bool FlagParPoolInit() const { return parForMul_ != nullptr; }

    // The logs of a store whose process file a kill let through, taken
    // from that file: the step log written when it does not hold `data`'s
    // log, the history appended when it does not end with it. Failures are
    // printed.
    static void writeMissingLogs(const dataTreePar& data);

    // Processes a step may use (at most the pool's size).
    int numMaxProcs;
    // Workers created while it is on run the sequential parallel for.
    bool flagSimpleFor = false;
    RunControl FlagRun() const { return flagRun_; }

    // Runs the queue in order. False (nothing started) while a run is on,
    // before the pool has started or with an empty queue. What a handler of
    // stepsQueued throws passes on once the runner is idle again and every
    // record has its code back: nothing has started.
    bool run(const QList<dataTreePar*>& queue);
    // Pause: the running step stops after its current items and keeps what
    // it has done; the queue stops after it.
    void button_run_pause_action();

    // The write of the process file (with the step's accumulator files) at
    // every store, made once the step's run record holds its stored code and
    // complete log; none by default. It is made on this thread, taking what
    // it writes then, and runs on the runner's file thread after the step's
    // configuration file and before its log files, so that a long run's end
    // never holds the window; the step is told stored, and the queue goes
    // on, once they are written. A failure (an exception of the write)
    // leaves the step stored at -1 with the reason in its log; the run goes
    // on. It is not made, nor run, once the configuration file has failed.
    using FileWrite = std::function<void()>;
    std::function<FileWrite(const dataTreePar&)> saveProcessFile;
    // Called as a step's turn comes, before its folder and worker are made
    // (the window fills a first-run record there from the tab records).
    // False skips the step (a critical issue found at its start): it keeps
    // code -1 and the queue goes on.
    std::function<bool(dataTreePar&, int indProc)> beforeStart;

    // A running step whose worker gives no sign of life for silentLimit
    // seconds, or has not answered a pause after stopLimit seconds, ends
    // with a critical error; the run never waits for ever on a worker.
    double silentLimit = 300.0;
    double stopLimit = 60.0;
    // The code a queued step had before the run.
    int formerCode(int indProc) const;

    // A step worker made in this run: its step's place in the queue and
    // whether a pause reached it (its own stop flag, apart from the run's
    // shared token). Empty once the run has ended.
    struct WorkerState {
        int position = -1;
        bool stopTold = false;
    };
    std::vector<WorkerState> workerStates() const;

    // The results of the workers wait in arrival order and are handled at
    // most kResultsPerPass (or kPassMilliseconds) at a time: the window's
    // other events come in between, however many results have piled up.
    static constexpr int kResultsPerPass = 64;
    static constexpr int kPassMilliseconds = 20;
    // Results received and not yet handled.
    std::size_t resultsWaiting() const { return inbox_.size(); }

signals:
    void parPoolInit();
    // To every connected worker.
    void killOrResetParForWorker(bool isKilled);
    void indProcChanged(int indProc);
    void progress(int numCallBackTotOk);
    // The step at `pos` is stored: its worker may end.
    void procStored(int pos);
    // Every queued step is marked queued (its run record's code); the
    // first step starts right after.
    void stepsQueued();
    // The worker of step indProc has begun its work.
    void stepInitialized(int indProc);
    // For the views: every logged item of step indProc (after it was
    // counted) with the pool task that made it (-1 for the disparity
    // step), and the step's progress after every counted one.
    void itemHandled(int indProc, int index, int status, const Value& fieldData, int procId);
    void stepProgress(int indProc, int numDone, int nsteps);
    // The worker of step indProc converts the pair files an earlier version
    // wrote before its pause: `done` of `total` files, before its pairs.
    void conversionProgress(int indProc, int done, int total);
    // A step was stored (paused, ended or failed).
    void stepStored(int indProc);
    // Before stepStored: a file of the step's store could not be written
    // (the step is then not done).
    void filesNotWritten(int indProc, const QString& file, const QString& why);
    // A step left the run without being started; its code is back to
    // `code` and `reason` says why (empty: a critical issue at its start).
    void stepSkipped(int indProc, int code, const QString& reason);
    void runEnded();

private:
    // A start that failed before any step began: back to idle.
    void abandonStart();
    // Starts the next entry; false when it was skipped or failed to start
    // (it then counts as ended).
    bool updateIndProc();
    void initialize_proc(dataTreePar& data, int workerIndProc);
    void resetProc(dataTreePar& data);
    void nextProc();
    // failed: the worker ended with an error text; missingPairs: the
    // finalised pairs whose result files the worker did not find at its end,
    // when it looked; missingFiles: the disparity step's files it did not
    // find. The files of the store are written on the file thread;
    // storeWritten ends the store.
    void store_proc(dataTreePar& data, const dataTreePar& worker, bool failed,
                    const std::optional<std::vector<int>>& missingPairs, const QStringList& missingFiles);
    // The step's log and the run's end say which of its files (`missing`)
    // are not on disk and what Run again does.
    void tellNotOnDisk(dataTreePar& data, const QString& missing, const QString& runAgainDoes);
    // Takes the files' copy of the stored step and writes them on the file
    // thread; storeWritten follows.
    void writeStore(int pos);
    // A file that could not be written, and why (empty when none).
    struct Failure {
        QString file, why;
    };
    // What the file thread did with a store's files: the first that could
    // not be written (the configuration file, the process file or a log),
    // and whether the step's history was appended (its write was tried).
    struct StoreOutcome {
        Failure failed;
        bool historyAppended = false;
    };
    struct StoreFiles;
    void storeWritten(int pos, const StoreOutcome& outcome);
    // The next step starts and the worker of the step stored at `pos` may end.
    void storeEnded(int pos);
    void progress_proc(int procId, int i, int pim, const Value& fieldData, const QString& text);
    // A worker's result for the step at `pos`, queued for progress_proc.
    void receive(int pos, int procId, int i, int pim, const Value& fieldData, const QString& text);
    void handleNextResult();
    // One pass over the waiting results; the next pass is due while some wait.
    void handleResults();
    // Every waiting result, before the step's end is handled.
    void handleAllResults();
    void pause_proc(int pos, const RunRecordPtr& worker, const QString& errorText);
    void stopProcs(int pos);
    // The step's log as its files take it: appended to the history of its
    // output root, and the step's own file.
    struct StepLogFiles {
        QString log, history, step;
        // The first file that could not be written, and why.
        Failure write(bool appendHistory) const;
    };
    static StepLogFiles stepLogFiles(const dataTreePar& data);
    void writeStepLog(const dataTreePar& data, bool appendHistory);
    // A critical error that ends a step without its worker's results: the
    // log gets the error, the pairs of this start are not done, the later
    // steps of its process are not run.
    void failStep(int pos, const QString& errorText, bool started);
    void addCriticalError(dataTreePar& data, const QString& errorText);
    bool processFailed(const dataTreePar& data) const;
    void watch();

    struct StartState {
        Value list_pim, list_print, numFinalized;
    };

    std::shared_ptr<ParForPool> pfPool_;
    std::shared_ptr<ParForMul> parForMul_;
    bool ownsPool_ = true;
    QThread* poolStarter_ = nullptr;
    QThreadPool Fluxa_threadpool;
    // One thread: the files of a store are written in order, off the window.
    QThreadPool fileThread_;

    QList<dataTreePar*> queue_;
    std::vector<std::shared_ptr<ParForWorker>> procWorkers;
    std::vector<std::shared_ptr<ParForWorker>> workerAt_; // by queue position; null when none was made
    std::vector<int> formerCodes_;
    std::vector<char> counted_, stored_;
    // Per queue position: the result files a stored step misses, as the run's
    // end tells them (empty when none).
    std::vector<QString> filesNotOnDisk_;
    std::vector<Value> failedProcesses_;
    StartState startState_;
    std::shared_ptr<std::atomic<bool>> stopToken_;
    std::int64_t stopAsked_ = 0; // steady-clock ns of the pause request, 0 when none
    QTimer watchdog_;
    struct PairResult {
        int pos, procId, i, pim;
        Value fieldData;
        QString text;
    };
    std::deque<PairResult> inbox_;
    QTimer resultsTimer_;
    RunControl flagRun_ = RunControl::idle;
    int indWorker = -1;
    int indProc = -1;
    int contProc = 0;
    int nProc = 0;
};
