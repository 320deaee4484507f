#pragma once
// The run side of the main window: Run/pause, the queue built from every
// queued process of the workspace, the step start from the stored tab
// records, progress in the header, the explorer and the Log tab, the live
// plot, and the end of a run. The step workers, the store and the logs are
// the StepRunner's; this class ties them to the window.

#include "core/Value.h"
#include "core/procTools.h"
#include "processing/stepRunner.h"

#include <QIcon>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class ExplorerPanel;
class ITEpar;
class Log_Tab;
class ParForMul;
class ParForPool;
class QAbstractButton;
class QLabel;
class QProgressBar;
struct StartedRun;
class Vis_LivePlot;
class Vis_Tab;
class dataTreePar;

class RunQueue : public QObject {
    Q_OBJECT
public:
    // What the queue uses of the window it runs in.
    struct Host {
        // Parent of its boxes; disabled while a pause is awaited.
        QWidget* window = nullptr;
        ExplorerPanel* explorer = nullptr;
        // The run controls of the header.
        QAbstractButton* buttonRun = nullptr;
        QAbstractButton* buttonPause = nullptr;
        QProgressBar* progress = nullptr;
        QLabel* timeStamp = nullptr;
        QLabel* labelUpdating = nullptr;
        // The workspace store and the step on show (null when none).
        std::function<Value&()> store;
        std::function<const ITEpar*()> shownItem;
        // The tabs show the stored records of the step at `ind` again.
        std::function<void(const Value&)> showStep;
        // The step's row and the explorer's copy follow its stored item.
        std::function<void(ITEpar*)> refreshStepItem;
        // The step at `ind` is validated again in every tab; recheckStep
        // also shows what the checks found when the step is on show.
        std::function<void(const Value&)> checkStep;
        std::function<void(const Value&)> recheckStep;
        std::function<void()> showNewestOfUndoneStep;
        // Copies the step at `ind` onto the steps linked to it.
        std::function<void(const Value&)> adjustDependencies;
        // Queue switches, Run and pause as the store and the run state say.
        std::function<void()> adjustSwitches;
        std::function<void()> setButtonRunVisible;
        // While a run holds the explorer: no queue switch, no drag of a row.
        std::function<void(bool)> holdExplorer;
        // Worker processes a step may use, and the pool once it has started.
        std::function<int()> numMaxProcs;
        std::function<std::pair<std::shared_ptr<ParForPool>, std::shared_ptr<ParForMul>>()> pool;
        std::function<Log_Tab&()> logTab;
        // The Vis tab, built on first need, and the calibration tool's run state.
        std::function<Vis_Tab*()> visTab;
        std::function<bool()> mivraRunning;
        // Asked before a run starts (false: no run), and told of each step
        // a run put back into the store, finished or paused.
        std::function<bool()> confirmRun;
        std::function<void(const Value&)> stepStored;
        // Writes the workspace's state where the next start reads it, once
        // a step's store is on disk: a crash after it costs no stored step.
        std::function<void()> keepWorkspaceState;
        // Notes a step started for the first time, where the next start
        // finds it should a crash come before the workspace's next write.
        std::function<void(const StartedRun&)> noteStartedRun;
    };

    RunQueue(Host host, QObject* parent);
    ~RunQueue() override;
    // Ends the queue as the window quits: at once, or, when the quit came
    // within the box at the run's end, with that box closed, once the run's
    // end has returned from it.
    void dispose();

    RunControl FlagRun() const { return FlagRun_; }
    // Where a run stands (idle, running, pausing); the buttons and the
    // step workers move it.
    void setRunControl(RunControl state) { FlagRun_ = state; }

    // Run (idle), pause (running); nothing while a pause is under way. A
    // failure is told in a box and leaves the run state and the Run and
    // Pause buttons as they were before the click.
    void button_run_pause_action();
    // Builds the queue from the store; true when the run goes on.
    bool initializeWorkers();
    // Every paused step of the store that its own files hold stored later,
    // and every step not run whose run the last workspace's window noted as
    // started (startedRuns), takes that state (see takeLaterStore), told in
    // one box. Called as the last workspace is read, so that a crash after a
    // store costs no step.
    void takeLaterStores();

    StepRunner& runner() { return runner_; }
    // The queued run records (the store's own) and their codes before the
    // run; empty once the run has ended.
    QList<dataTreePar*> dataQueue;
    QList<int> dataFlagRuns;
    QList<Value> queueInds;

    // Refreshes a step's status in the explorer (its setITElayout) and only
    // its row (updateItemWidget); both reach the window's explorer panel
    // unless replaced.
    std::function<void(ITEpar&)> refreshItem;
    std::function<void(const ITEpar&)> updateItemRow;
    Vis_LivePlot& livePlot();

    // Runs `task` once nothing runs: at once when idle, otherwise after the
    // user agreed to pause the queue (or stop the calibration) and the stop
    // has taken effect. True when the task ran or is pending.
    bool pauseQuestion(const QString& taskDescription, const std::function<void()>& task,
                       bool FlagFirstQuestion = false);
    // Pauses the queue (stops the calibration) without a question, then
    // runs `task` once they have stopped; at once when nothing runs.
    void pauseThen(const std::function<void()>& task);
    // Runs the pending task once the queue and the calibration have stopped.
    void closeIfRequested();
    // The calibration tool: the window installs how it is stopped (an
    // abort: nothing is saved).
    std::function<void()> abortMivra;
    bool mivraRunning() const;
    // The waiting box of a pause question, while it is shown.
    QPointer<QMessageBox> waitingDialog;
    // A task waits for the queue and the calibration to stop.
    bool taskPending() const { return bool(completingTask_); }

signals:
    void runFinished();

private:
    void runOrPause();
    void putBackAfterFailedClick(RunControl before);
    void run();
    void setButtonPause(bool flagPlay);
    void setFlagRun(const Value& ind, int code);
    // The code in the step's item, run record and newest tab records only,
    // nothing shown; the item, or null.
    ITEpar* setStoredCode(const Value& ind, int code);
    // The workspace's state kept (Host::keepWorkspaceState) with the steps
    // still queued as they were before the run.
    void keepWorkspaceState();
    // A paused step that its own files hold stored later (a crash before the
    // last workspace was written, another window), or a step not run that
    // the run `started` stored, takes that state, as an import would;
    // `taken` gets a line for the user. True when taken.
    bool takeLaterStore(ITEpar& item, QStringList& taken, const StartedRun* started = nullptr);
    // The one box for the steps taken so (nothing when none).
    void tellLaterStoresTaken(const QStringList& taken);
    // No run starts two steps that write one file: told in a box, the
    // queue emptied. True when refused.
    bool refuseSharedFiles();
    bool prepareStep(dataTreePar& data, int indProc);
    void stepStarted(int indProc);
    void stepSkipped(int indProc, int code, const QString& reason);
    void markEarlierSteps(const Value& ind);
    void showStep(const Value& ind, const QString& log);
    // Steps of the queue marked queued where the window looks (item, tab
    // records), or given back their former codes at the end of the run.
    void putStepsInQueue();
    void restoreQueuedSteps();
    void forgetQueue();
    // Reloads the tabs of the step on show when it is at `ind` (its run
    // state changed under them).
    void reloadIfShown(const Value& ind);
    void itemHandled(int indProc, int index, int status, const Value& fieldData, int procId);
    // The live plot and the time to the end take the results of pool task 0
    // (multiples of the processes used), every result of a disparity step.
    bool feedsLiveView(const dataTreePar& data, int status, int procId) const;
    void showTimeToEnd(dataTreePar& data);
    // The views of the running step (the header's bar, its explorer row, the
    // Log tab's text and bar) follow its results at the Log tab's pace: laid
    // out at every pair, they would cost the window more than the pair.
    void requestViews(int indProc, bool log, bool progress);
    void updateViews();
    void stopViews();
    void copyRunLog();
    void stepProgress(int indProc, int numDone, int nsteps);
    // The bars count the files of a conversion until its last: the pairs
    // after it are counted as before.
    void conversionProgress(int indProc, int done, int total);
    void endConversionView();
    void showProgress();
    void showHeaderProgress();
    void stepStored(int indProc);
    void runEnded();
    // A box naming the files of this run's stores that could not be written.
    void tellFilesNotWritten();
    StepRunner::FileWrite processFileWrite(const dataTreePar& data);
    // The run-state code a step of the queue had before the run (a step
    // outside it: as a file keeps it at rest).
    int codeBeforeRun(const ITEpar& step) const;
    // The stored step's code, progress and log where the window keeps them.
    void showStoredState(const dataTreePar& data);
    // The step at `ind` shown running, while its files are written; its run
    // record keeps its stored code.
    void showRunningState(const Value& ind);
    ITEpar* itemOf(int indProc);
    bool isShown(const Value& ind);

    Log_Tab& logTab() { return host_.logTab(); }

    Host host_;
    RunControl FlagRun_ = RunControl::idle;
    // Set while a pause question waits for the run to stop; run then.
    std::function<void()> completingTask_;
    QIcon icon_play, icon_pause;
    StepRunner runner_;
    Value currind_; // the step now running, whose switches turn
    std::unique_ptr<Vis_LivePlot> live_;
    QTimer viewTimer_;
    int viewInd_ = -1;
    bool logPending_ = false, progressPending_ = false;
    int numDone_ = 0, nsteps_ = 0; // the progress to show
    struct FilesConverted {
        int done = 0, total = 0;
    };
    std::optional<FilesConverted> conversion_; // shown instead while a conversion runs
    int headerBarWidth_ = 0;                   // the header bar's own least width
    QStringList unwritten_;          // stores of this run whose files were not all written
    bool tellingRunEnd_ = false;     // the box at the run's end is open, runEnded under it
    bool disposed_ = false;          // the window quit while that box was open
};
