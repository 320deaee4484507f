// The run queue of the main window (see RunQueue.h).

#include "app/RunQueue.h"

#include "app/ExplorerSlot.h"
#include "app/Inheritance.h"
#include "app/SharedFilesCheck.h"
#include "app/StartedRuns.h"
#include "core/Accumulators.h"
#include "core/CALpar.h"
#include "core/Fluxa_dialogs.h"
#include "core/Fluxa_pypacks.h"
#include "core/ItemAddress.h"
#include "core/LOGpar.h"
#include "core/NamesPIV.h"
#include "core/Saving_tools.h"
#include "core/dataTreePar.h"
#include "core/freedMemory.h"
#include "core/procTools.h"
#include "core/testSeams.h"
#include "explorer/ProcessFile.h"
#include "explorer/ProcessStore.h"
#include "explorer/ProcessTree.h"
#include "processing/preProcParFor.h"
#include "tabs/log/Log_Tab.h"
#include "tabs/vis/Vis_LivePlot.h"
#include "tabs/vis/Vis_Tab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <algorithm>
#include <functional>

namespace {

using Base = TABpar::F;
using Cal = CALpar::F;
using Ite = ITEpar::F;
using Log = LOGpar::F;
using Run = dataTreePar::F;

bool sameProcess(const Value& a, const Value& b) { return ItemAddress::samePrefix(a, b, ItemAddress::Step); }

// The pool tasks a step's parallel for uses.
int usedProcs(const dataTreePar& data) { return std::max(1, data.intOr(Run::numUsedProcs, 1)); }

QString plural(int n) { return n > 1 ? QStringLiteral("s") : QString(); }

// Whether the minimum background that the step at `ind` subtracts rests on
// a single image of some camera and frame (as counted by the process's
// pre-processing step).
bool singleImageBackground(Value& store, const Value& ind) {
    for (int c = 0; c < ItemAddress::part(ind, ItemAddress::Step); ++c) {
        const ITEpar* earlier = itemAt(store, Value::listOf({ind[0], ind[1], ind[2], c, 0}));
        if (!earlier || (*earlier)[Ite::Step].toCode() != StepTypes::min) continue;
        const CompMin& minimum = earlier->procdata().compMin();
        for (int k = 0; k < minimum.nslots(); ++k)
            if (minimum.contab(k) == 1) return true;
    }
    return false;
}

} // namespace

RunQueue::RunQueue(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
    icon_play = QIcon(icons_path() + QStringLiteral("play.png"));
    icon_pause = QIcon(icons_path() + QStringLiteral("pause.png"));
    ExplorerSlot* explorer = host_.explorer;
    refreshItem = [explorer](ITEpar& item) {
        explorer->setITElayout(&item);
        // The explorer's copy of the step on show follows the run: its next
        // refresh (any edit of the step's tabs) writes it into the store.
        if (!explorer->currentItemIsStep(item[Ite::ind])) return;
        ITEpar& shown = explorer->ITE;
        QStringList except = shown.uncopiedFields();
        except << QStringLiteral("procdata") << QStringLiteral("ind");
        shown.copyfrom(&item, except);
    };
    updateItemRow = [explorer](const ITEpar& item) { explorer->updateItemWidget(item); };
    runner_.beforeStart = [this](dataTreePar& data, int indProc) { return prepareStep(data, indProc); };
    runner_.saveProcessFile = [this](const dataTreePar& data) { return processFileWrite(data); };
    connect(&runner_, &StepRunner::itemHandled, this, &RunQueue::itemHandled);
    connect(&runner_, &StepRunner::stepProgress, this, &RunQueue::stepProgress);
    connect(&runner_, &StepRunner::conversionProgress, this, &RunQueue::conversionProgress);
    connect(&runner_, &StepRunner::stepStored, this, &RunQueue::stepStored);
    connect(&runner_, &StepRunner::filesNotWritten, this, [this](int indProc, const QString& file, const QString& why) {
        const ITEpar* item = itemOf(indProc);
        unwritten_ << QStringLiteral("%1: %2 (%3)").arg(item ? item->get(Ite::name) : QString(), file, why);
    });
    connect(&runner_, &StepRunner::stepSkipped, this, &RunQueue::stepSkipped);
    connect(&runner_, &StepRunner::runEnded, this, &RunQueue::runEnded);
    connect(&runner_, &StepRunner::indProcChanged, this, &RunQueue::stepStarted);
    connect(&runner_, &StepRunner::stepsQueued, this, &RunQueue::putStepsInQueue);
    // The pause button comes back once the step's worker has begun.
    connect(&runner_, &StepRunner::stepInitialized, this, [this] { host_.buttonPause->setEnabled(true); });
    headerBarWidth_ = host_.progress->minimumWidth();
    viewTimer_.setSingleShot(true);
    viewTimer_.setInterval(Log_Tab::kLogTextInterval);
    connect(&viewTimer_, &QTimer::timeout, this, &RunQueue::updateViews);
    for (QAbstractButton* b : {host_.buttonRun, host_.buttonPause}) {
        b->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
        connect(b, &QAbstractButton::clicked, this, [this] { button_run_pause_action(); });
    }
}

RunQueue::~RunQueue() = default;

// ---------------------------------------------------------------- buttons

void RunQueue::button_run_pause_action() {
    const RunControl before = FlagRun_;
    try {
        runOrPause();
    } catch (...) {
        const QString error = exceptionMessage();
        pri.Error.red(printException(QStringLiteral("button_run_pause_action"), true));
        putBackAfterFailedClick(before);
        warningDialog(
            host_.window,
            QStringLiteral("Error while %1 the process queue:\n%2")
                .arg(before == RunControl::idle ? QStringLiteral("starting") : QStringLiteral("pausing"), error));
    }
}

void RunQueue::putBackAfterFailedClick(RunControl before) {
    try {
        if (runner_.FlagRun() == RunControl::idle) {
            // Nothing started: the queue ends as a refused one does, and
            // the steps marked for it get their codes back.
            FlagRun_ = RunControl::idle;
            runEnded();
        } else {
            FlagRun_ = before == RunControl::idle ? RunControl::running : before;
            host_.buttonPause->setEnabled(true);
            setButtonPause(FlagRun_ != RunControl::running);
        }
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("putBackAfterFailedClick"), true));
    }
}

void RunQueue::runOrPause() {
    host_.buttonPause->setEnabled(false);
    switch (FlagRun_) {
    case RunControl::idle:
        if (host_.confirmRun && !host_.confirmRun()) {
            host_.buttonPause->setEnabled(true);
            return;
        }
        FlagRun_ = RunControl::running;
        setButtonPause(false);
        run();
        break;
    case RunControl::running:
        FlagRun_ = RunControl::pausing;
        runner_.button_run_pause_action();
        setButtonPause(true);
        break;
    case RunControl::pausing:
        break;
    }
}

void RunQueue::setButtonPause(bool flagPlay) {
    QAbstractButton* pause = host_.buttonPause;
    host_.labelUpdating->setVisible(!flagPlay);
    const QString word = flagPlay ? QStringLiteral("Restart") : QStringLiteral("Pause");
    pause->setIcon(flagPlay ? icon_play : icon_pause);
    const QString tip = word + QStringLiteral(" process queue (") +
                        pause->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')');
    pause->setToolTip(tip);
    pause->setStatusTip(tip);
    host_.setButtonRunVisible();
}

// ---------------------------------------------------------------- queue

void RunQueue::run() {
    // The run takes the newest versions: a step on show at an older one
    // shows what will run.
    host_.showNewestOfUndoneStep();
    host_.holdExplorer(true);
    if (testSeams::runQueueStart) testSeams::runQueueStart();
    bool started = false;
    auto [pool, mul] = host_.pool();
    if (pool && mul && initializeWorkers()) {
        runner_.usePool(pool, mul);
        started = runner_.run(dataQueue);
        if (started) {
            host_.progress->setValue(0);
            host_.setButtonRunVisible();
        }
    }
    if (!started) {
        FlagRun_ = RunControl::idle;
        runEnded();
    }
}

bool RunQueue::initializeWorkers() {
    dataQueue.clear();
    dataFlagRuns.clear();
    queueInds.clear();
    int nError = 0, nValid = 0;
    ITEpar* shownCalibration = nullptr;
    QStringList taken;
    Value& store = host_.store();
    forEachProcess(store, [&](Value& items) {
        if (!items.isList() || items.size() == 0 || !items[0].isRecord()) return;
        const TABpar& processItem = items[0].record();
        const bool Q = processItem.get(Ite::FlagQueue);
        const bool calProcess = processItem.intOr(Ite::Process, -1) == ProcessTypes::cal;
        for (std::size_t s = 1; s < items.size(); ++s) {
            if (!items[s].isRecord()) continue;
            auto* item = dynamic_cast<ITEpar*>(&items[s].record());
            if (!item) continue;
            if (Q && item->get(Ite::active)) takeLaterStore(*item, taken);
            // A step left with a critical issue is checked again: what
            // was wrong may have been mended outside the window (a folder
            // made writable, images copied in). Ready steps are checked
            // at their start.
            if (Q && item->get(Ite::active) && item->intOr(Ite::flagRun, 0) <= 0 &&
                item->intOr(Ite::Step, -1) != StepTypes::cal && item->intOr(Ite::OptionDone, 0) == 0)
                host_.recheckStep((*item)[Ite::ind]);
            if (refreshItem) refreshItem(*item);
            const ITEpar& it = *item;
            const bool active = it.get(Ite::active);
            const int flagRun = it.intOr(Ite::flagRun, 0);
            const bool cal = it.intOr(Ite::Step, -1) == StepTypes::cal;
            const int done = it.intOr(Ite::OptionDone, 0);
            const Value& link = it[Ite::link];
            const bool linked = link.isList() ? link.size() > 0 : !link.isNull();
            if (Q && active && flagRun <= 0 && !cal && done == 0) ++nError;
            if ((Q && active && flagRun > 0) || cal) ++nValid;
            if (Q && active && flagRun <= 0 && !cal && done != 0 && !linked) {
                dataTreePar& data = item->procdata();
                data.set(Run::ind, it[Ite::ind]);
                dataQueue << &data;
                queueInds << it[Ite::ind];
                dataFlagRuns << data.intOr(Run::flagRun, 0);
            } else if (!calProcess && cal && done == 1) {
                // Calibration steps are never run: a ready one counts as done.
                setFlagRun(it[Ite::ind], RunState::finalized);
                if (TABpar* calRec = newestRecord(store, QStringLiteral("Calibration"), it[Ite::ind]))
                    if (calRec->find(Cal::FlagMivra)) (*calRec)[Cal::FlagMivra] = false;
                if (isShown(it[Ite::ind])) shownCalibration = item;
            }
        }
    });
    // The shown calibration step shows its tool closed, as stored.
    if (shownCalibration) {
        host_.refreshStepItem(shownCalibration);
        host_.showStep((*shownCalibration)[Ite::ind]);
    }
    const int nProc = int(dataQueue.size());
    const QString errLine = QStringLiteral("%1 process step%2 present%3 critical issues!")
                                .arg(nError)
                                .arg(plural(nError), nError == 1 ? QStringLiteral("s") : QString());
    tellLaterStoresTaken(taken);
    if (refuseSharedFiles()) return false;
    WarningOptions issue;
    issue.pixmap = icons_path() + QStringLiteral("issue.png");
    if (nProc == 0 && nValid == 0) {
        warningDialog(host_.window,
                      QStringLiteral("No valid process found in the present projects!\nPlease, check for critical "
                                     "issues related to each step of the defined processes."),
                      issue);
    } else if (nProc == 0 && nError > 0) {
        warningDialog(host_.window,
                      errLine + QStringLiteral("\nNo further valid process found in the present projects.\nPlease, "
                                               "check before running again."),
                      issue);
    } else if (nProc > 0 && nError > 0) {
        const QString q = errLine + QLatin1Char('\n') + (nError > 1 ? QStringLiteral("They") : QStringLiteral("It")) +
                          QStringLiteral(" will not be executed. Do you want to proceed with processing?");
        if (!questionDialog(host_.window, q)) {
            dataQueue.clear();
            dataFlagRuns.clear();
            queueInds.clear();
            return false;
        }
    } else if (nProc == 0 && taken.isEmpty()) {
        WarningOptions completed;
        completed.pixmap = icons_path() + QStringLiteral("completed.png");
        warningDialog(host_.window,
                      QStringLiteral("All the processes found in the present projects have been already executed!"),
                      completed);
    }
    return nProc > 0;
}

bool RunQueue::refuseSharedFiles() {
    const QString refusal = SharedFilesCheck::refusal(host_.store(), queueInds);
    if (refusal.isEmpty()) return false;
    pri.Error.red(refusal);
    warningDialog(host_.window, refusal);
    dataQueue.clear();
    dataFlagRuns.clear();
    queueInds.clear();
    return true;
}

ITEpar* RunQueue::setStoredCode(const Value& ind, int code) {
    Value& store = host_.store();
    for (const QString& tab : tabWidgetNames())
        if (TABpar* r = newestRecord(store, tab, ind)) (*r)[Base::flagRun] = code;
    ITEpar* item = itemAt(store, ind);
    if (!item) return nullptr;
    item->set(Ite::flagRun, code);
    item->procdata().set(Run::flagRun, code);
    return item;
}

void RunQueue::setFlagRun(const Value& ind, int code) {
    if (ITEpar* item = setStoredCode(ind, code)) {
        // The process row follows its steps, shown or not.
        try {
            host_.explorer->setProcessFlagRun(ind);
        } catch (...) {
            // Called from the run's slots: a fault is told, never thrown on.
            pri.Error.red(printException(QStringLiteral("setProcessFlagRun"), true));
        }
        if (refreshItem) refreshItem(*item);
    }
}

void RunQueue::tellLaterStoresTaken(const QStringList& taken) {
    if (taken.isEmpty()) return;
    warningDialog(host_.window,
                  QStringLiteral("%1 stored after this workspace was last written (a crash or another window "
                                 "kept it from being written); the state stored in %2 process file%3 is taken:\n")
                          .arg(taken.size() == 1 ? QStringLiteral("A step was") : QStringLiteral("Some steps were"),
                               taken.size() == 1 ? QStringLiteral("its") : QStringLiteral("their"),
                               plural(taken.size())) +
                      boxItems(taken));
}

void RunQueue::takeLaterStores() {
    QStringList taken;
    const QList<StartedRun> started = startedRuns::read();
    forEachProcess(host_.store(), [&](Value& items) {
        for (std::size_t s = 1; items.isList() && s < items.size(); ++s)
            if (auto* item = items[s].isRecord() ? dynamic_cast<ITEpar*>(&items[s].record()) : nullptr)
                takeLaterStore(*item, taken, startedRuns::find(started, (*item)[Ite::ind]));
    });
    tellLaterStoresTaken(taken);
}

bool RunQueue::takeLaterStore(ITEpar& item, QStringList& taken, const StartedRun* started) {
    try {
        QString file;
        std::unique_ptr<dataTreePar> later;
        if (started && item.intOr(Ite::flagRun, 0) == RunState::notRun) {
            // Started by the run that a crash ended before the workspace
            // was written again, and this step's own file: the note may
            // come from a window whose steps lay elsewhere.
            file = started->processFile;
            const auto outputs = plannedStepOutputs(host_.store(), item);
            if (!outputs || !stepFiles(*outputs).holds(file)) return false;
            later = startedStoreOnDisk(item, started->run, file);
        } else {
            later = laterStoreOnDisk(item, &file);
        }
        if (!later) return false;
        // The links are the window's: the file's process knows none of them.
        (*later)[Run::link] = item.procdata()[Run::link];
        item[Ite::procdata] = Value(std::move(later));
        item.syncInd();
        const dataTreePar& data = item.procdata();
        const Value ind = item[Ite::ind];
        StepRunner::writeMissingLogs(data);
        showStoredState(data);
        Value& store = host_.store();
        passDisparityResults(store, data);
        inheritance(store, ind);
        host_.adjustDependencies(ind);
        reloadIfShown(ind);
        // The workspace's file no longer holds what it shows.
        if (host_.stepStored) host_.stepStored(ind);
        const int code = data.intOr(Run::flagRun, 0);
        const QString state = code > 0 ? QStringLiteral("done")
                                       : QStringLiteral("paused at %1 of %2")
                                             .arg(data.intOr(Run::numFinalized, 0))
                                             .arg(data.intOr(Run::nsteps, 0));
        const QString line = QStringLiteral("%1 (%2): %3").arg(item.get(Ite::name), state, file);
        pri.Info.white(QStringLiteral("The step %1 is taken as stored later in its process file.").arg(line));
        taken << line;
        return true;
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("takeLaterStore"), true));
        return false;
    }
}

void RunQueue::putStepsInQueue() {
    for (const Value& ind : queueInds) {
        setFlagRun(ind, RunState::queued);
        reloadIfShown(ind);
    }
    ExplorerSlot* explorer = host_.explorer;
    explorer->arrangeCurrentProcess(explorer->processTree);
    if (testSeams::runQueueStepsQueued) testSeams::runQueueStepsQueued();
}

void RunQueue::restoreQueuedSteps() {
    bool restored = false;
    for (int k = 0; k < dataQueue.size() && k < queueInds.size() && k < dataFlagRuns.size(); ++k) {
        // A start that failed has given the run records their codes back,
        // but not the items marked queued before it failed.
        const ITEpar* item = itemAt(host_.store(), queueInds[k]);
        if (dataQueue[k]->intOr(Run::flagRun, 0) != RunState::queued &&
            !(item && item->intOr(Ite::flagRun, 0) == RunState::queued))
            continue;
        // One step that cannot be shown again leaves no other step queued.
        try {
            setFlagRun(queueInds[k], dataFlagRuns[k]);
            reloadIfShown(queueInds[k]);
        } catch (...) {
            pri.Error.red(printException(QStringLiteral("restoreQueuedSteps"), true));
        }
        restored = true;
    }
    if (!restored) return;
    ExplorerSlot* explorer = host_.explorer;
    try {
        explorer->arrangeCurrentProcess(explorer->processTree);
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("restoreQueuedSteps"), true));
    }
}

void RunQueue::reloadIfShown(const Value& ind) {
    if (!isShown(ind)) return;
    try {
        host_.showStep((*host_.shownItem())[Ite::ind]);
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("reloadIfShown"), true));
    }
}

ITEpar* RunQueue::itemOf(int indProc) {
    return indProc >= 0 && indProc < queueInds.size() ? itemAt(host_.store(), queueInds[indProc]) : nullptr;
}

bool RunQueue::isShown(const Value& ind) {
    const ITEpar* shown = host_.shownItem();
    return shown && sameProcess((*shown)[Ite::ind], ind) &&
           ItemAddress::part((*shown)[Ite::ind], ItemAddress::Step) == ItemAddress::part(ind, ItemAddress::Step);
}

// ---------------------------------------------------------------- step start

bool RunQueue::prepareStep(dataTreePar& data, int indProc) {
    if (indProc >= queueInds.size()) return false;
    const Value ind = queueInds[indProc];
    Value& store = host_.store();
    ITEpar* item = itemOf(indProc);
    // The worker count of the header as it is now: a change during the run
    // reaches the steps still to start.
    runner_.numMaxProcs = host_.numMaxProcs();
    if (runner_.formerCode(indProc) == RunState::notRun) {
        getInheritance(store, ind);
        data.set(Run::flagRun, RunState::notRun);
        // Only the step's own warnings go into the log, worded as its row
        // showed them before Run: the row now shows the queue mark, and the
        // ready message would end the finished run's log.
        prepareRunRecord(data, newestRecord(store, QStringLiteral("Input"), ind),
                         newestRecord(store, QStringLiteral("Output"), ind),
                         newestRecord(store, QStringLiteral("Process"), ind),
                         newestRecord(store, QStringLiteral("Process_Min"), ind),
                         item ? host_.explorer->readinessMessages(*item) : QString(),
                         newestRecord(store, QStringLiteral("Process_Disp"), ind));
        data.set(Run::ind, ind);
        if (TABpar* log = newestRecord(store, QStringLiteral("Log"), ind)) (*log)[Log::text] = data[Run::Log];
        if (host_.noteStartedRun) host_.noteStartedRun({ind, data[Run::name_proc].toText(), data.procOutName()});
    }
    // Subtracting a minimum made of a single image blanks that image: its
    // vectors are all 0 although its pairs end as done. The log says so
    // (the pairs keep their status).
    if (data.get(Run::FlagMIN) && singleImageBackground(store, ind)) {
        Value& warnings = data[Run::warnings];
        const QString before = warnings[1].toText();
        warnings[1] = before + (before.isEmpty() ? QString() : QStringLiteral("\n")) +
                      QStringLiteral("The minimum background subtracted by this step rests on a single image per "
                                     "frame: the images it was made of become blank, and their vectors are all 0.");
    }
    setFlagRun(ind, RunState::stopped);
    // Checked again: what the earlier steps passed on may leave it unusable.
    host_.checkStep(ind);
    if (item) {
        if (refreshItem) refreshItem(*item);
        if (item->intOr(Ite::OptionDone, 1) == 0) return false;
        item->set(Ite::progress, data.intOr(Run::numFinalized, 0));
    }
    host_.timeStamp->hide();
    host_.progress->setMinimum(0);
    conversion_.reset();
    numDone_ = data.intOr(Run::numFinalized, 0);
    nsteps_ = data.intOr(Run::nsteps, 0);
    showHeaderProgress();
    if (TABpar* log = newestRecord(store, QStringLiteral("Log"), ind)) (*log)[Log::nimg] = data[Run::nsteps];
    return true;
}

void RunQueue::stepStarted(int indProc) {
    livePlot().FlagResetPlot = true;
    if (indProc >= queueInds.size()) return;
    try {
        const Value ind = queueInds[indProc];
        // The queue switches of the running step's project and process turn.
        ExplorerSlot* explorer = host_.explorer;
        if (!currind_.isNull()) explorer->updateSwitchMovies(currind_, false);
        currind_ = ind;
        explorer->updateSwitchMovies(ind, true);
        setFlagRun(ind, RunState::running);
        const dataTreePar& data = *dataQueue[indProc];
        if (TABpar* log = newestRecord(host_.store(), QStringLiteral("Log"), ind)) log->set(Log::text, data[Run::Log]);
        markEarlierSteps(ind);
        if (isShown(ind)) {
            showStep(ind, data.get(Run::Log));
            logTab().hooks().buttonAction();
        }
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("updateIndProc"), true));
    }
}

// Earlier steps of the process not yet run take part in the run (-1).
void RunQueue::markEarlierSteps(const Value& ind) {
    Value& store = host_.store();
    for (int s = 0; s < ItemAddress::part(ind, ItemAddress::Step); ++s) {
        Value earlier = ind;
        earlier.list()[3] = s;
        ITEpar* item = itemAt(store, earlier);
        if (!item || item->intOr(Ite::flagRun, 0) != RunState::notRun) continue;
        earlier = (*item)[Ite::ind];
        setFlagRun(earlier, RunState::stopped);
        host_.checkStep(earlier);
        if (refreshItem) refreshItem(*item);
        if (isShown(earlier)) showStep(earlier, item->procdata().get(Run::Log));
    }
}

// The shown step's tabs reloaded, with its log.
void RunQueue::showStep(const Value& ind, const QString& log) {
    logTab().TABpar()[Log::text] = log;
    host_.showStep(ind);
    logTab().setLogText(true);
}

void RunQueue::stepSkipped(int indProc, int code, const QString& reason) {
    if (indProc >= queueInds.size()) return;
    try {
        const Value ind = queueInds[indProc];
        setFlagRun(ind, code);
        if (reason.isEmpty()) return;
        dataTreePar& data = *dataQueue[indProc];
        data.set(Run::Log, data.get(Run::Log) + reason + QLatin1Char('\n'));
        if (TABpar* log = newestRecord(host_.store(), QStringLiteral("Log"), ind)) (*log)[Log::text] = data[Run::Log];
        if (isShown(ind)) {
            // In slices, as during the run: the whole log of a long run
            // laid out at once would hold the window at its end.
            logTab().TABpar()[Log::text] = data[Run::Log];
            logTab().requestLogText(true);
        }
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("stepSkipped"), true));
    }
}

// ---------------------------------------------------------------- while running

void RunQueue::itemHandled(int indProc, int index, int status, const Value& fieldData, int procId) {
    if (index < 0 || indProc >= dataQueue.size()) return;
    try {
        dataTreePar& data = *dataQueue[indProc];
        const Value& ind = queueInds[indProc];
        const bool shown = isShown(ind);
        if (shown) requestViews(indProc, true, false);
        if (!feedsLiveView(data, status, procId)) return;
        if (!shown || !fieldData.isList() || fieldData.size() == 0) return;
        Vis_LivePlot::LiveData live;
        live.i = index;
        if (data.Step() == StepTypes::min) {
            for (const Value& a : fieldData.list())
                if (a.isArray()) live.minima.push_back(a.array());
            // The running minimum is shown with the pair's first image.
            const Value& files = data[Run::list_Image_Files];
            const int k = minImageIndex(data, 0, index, 0);
            if (k >= 0 && std::size_t(k) < files.size())
                live.imageName = data.get(Run::inpPath) + files[std::size_t(k)].toText();
        } else {
            const QStringList names = data[Run::namesPIV].record()[NamesPIV::F::instVel].toTextList();
            for (std::size_t k = 0; k < fieldData.size() && int(k) < names.size(); ++k)
                if (fieldData[k].isArray()) live.field.insert(names[int(k)], fieldData[k].array());
        }
        livePlot().offer(ind, std::move(live));
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("Error Plotting in progress_proc"), true));
    }
}

bool RunQueue::feedsLiveView(const dataTreePar& data, int status, int procId) const {
    if (!(status & FLAG_CALLBACK_INTERNAL) || !itemFinalized(data, status)) return false;
    // Results that come after the parallel for has returned are late echoes.
    if (data.get(Run::flagParForCompleted) || FlagRun_ == RunControl::idle) return false;
    if (data.Step() == StepTypes::disp) return true;
    return procId >= 0 && procId % usedProcs(data) == 0;
}

void RunQueue::showTimeToEnd(dataTreePar& data) {
    try {
        const int ok = data.intOr(Run::numCallBackTotOk, 0);
        QLabel* label = host_.timeStamp;
        label->setText(QStringLiteral("Time to the end: ") +
                       (ok > 0 ? data.calcTimeStat(dataTreePar::clockNow(), ok) : QStringLiteral("no info")));
        label->show();
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("showTimeToEnd"), true));
    }
}

void RunQueue::requestViews(int indProc, bool log, bool progress) {
    viewInd_ = indProc;
    logPending_ = logPending_ || log;
    progressPending_ = progressPending_ || progress;
    if (!viewTimer_.isActive()) updateViews();
}

void RunQueue::updateViews() {
    const bool log = std::exchange(logPending_, false);
    const bool progress = std::exchange(progressPending_, false);
    if (!log && !progress) return;
    if (log) copyRunLog();
    if (progress) showProgress();
    viewTimer_.start();
}

void RunQueue::stopViews() {
    viewTimer_.stop();
    logPending_ = progressPending_ = false;
    logTab().followRunLog(Value(), {});
}

void RunQueue::copyRunLog() {
    const int indProc = viewInd_;
    if (indProc < 0 || indProc >= dataQueue.size()) return;
    try {
        const Value& ind = queueInds[indProc];
        if (!isShown(ind)) return;
        // The Log tab reads the log where the runner writes it; its records
        // get the whole log when the step is stored.
        logTab().followRunLog(ind, [self = QPointer<RunQueue>(this), indProc]() -> const QString& {
            static const QString none;
            return self && indProc < self->dataQueue.size() ? (*self->dataQueue[indProc])[Run::Log].toText() : none;
        });
        logTab().requestLogText(true);
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("copyRunLog"), true));
    }
}

// The numbers follow every counted result; the widgets at the views' pace.
void RunQueue::stepProgress(int indProc, int numDone, int nsteps) {
    if (ITEpar* item = itemOf(indProc)) item->set(Ite::progress, numDone);
    // Steps linked to the running one mirror each counted result.
    if (indProc < queueInds.size()) host_.adjustDependencies(queueInds[indProc]);
    if (indProc < queueInds.size() && isShown(queueInds[indProc])) {
        logTab().TABpar()[Log::progress] = numDone;
        logTab().TABpar()[Log::nimg] = nsteps;
    }
    numDone_ = numDone;
    nsteps_ = nsteps;
    // The time to the end counts down with every counted result, whichever
    // worker sent it (a label's text, drawn when the window next paints).
    if (indProc >= 0 && indProc < dataQueue.size()) showTimeToEnd(*dataQueue[indProc]);
    requestViews(indProc, false, true);
}

void RunQueue::conversionProgress(int indProc, int done, int total) {
    try {
        if (done < total) conversion_ = FilesConverted{done, total};
        else endConversionView();
        requestViews(indProc, false, true);
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("conversionProgress"), true));
    }
}

void RunQueue::endConversionView() {
    if (std::exchange(conversion_, std::nullopt)) progressPending_ = true;
}

void RunQueue::showProgress() {
    showHeaderProgress();
    if (ITEpar* item = itemOf(viewInd_); item && updateItemRow) updateItemRow(*item);
    if (viewInd_ < 0 || viewInd_ >= queueInds.size() || !isShown(queueInds[viewInd_])) return;
    if (conversion_) logTab().showFilesConverted(conversion_->done, conversion_->total);
    else logTab().setProgressProc();
}

void RunQueue::showHeaderProgress() {
    QProgressBar* bar = host_.progress;
    if (conversion_) {
        // Said in words: a count of files must not read as the pairs' percent.
        bar->setFormat(QStringLiteral("Converting pair files: %v of %m"));
        bar->setMaximum(std::max(1, conversion_->total));
        bar->setValue(conversion_->done);
        // Widened to its longest count, read whole rather than wrapped.
        const QString longest = QStringLiteral("Converting pair files: %1 of %1").arg(conversion_->total);
        const int room = bar->fontMetrics().horizontalAdvance(longest) + 2 * bar->fontMetrics().averageCharWidth();
        bar->setMinimumWidth(std::clamp(room, headerBarWidth_, bar->maximumWidth()));
        return;
    }
    bar->setMinimumWidth(headerBarWidth_);
    bar->resetFormat();
    bar->setMaximum(std::max(1, nsteps_));
    bar->setValue(std::min(numDone_, std::max(1, nsteps_)));
}

StepRunner::FileWrite RunQueue::processFileWrite(const dataTreePar& data) {
    const Value ind = data.get(Run::ind);
    // The file holds the step as it is stored, never as running: a crash
    // later in the run leaves it importable as it ended. It is taken as the
    // window shows a stored step (code, progress, status and the process
    // row's), and the window then shows the step running again: it turns
    // stored in stepStored, once its files are written.
    showStoredState(data);
    const auto showRunning = qScopeGuard([&] { showRunningState(ind); });
    ProcessView view(host_.store(), ItemAddress::part(ind, ItemAddress::Project),
                     ItemAddress::part(ind, ItemAddress::Tree));
    auto list = std::make_shared<const Value>(
        settledProcessFileList(view, ItemAddress::part(ind, ItemAddress::Process),
                               [this](const ITEpar& step) { return codeBeforeRun(step); }));
    return [list, file = data.procOutName()] { saveList(*list, file); };
}

int RunQueue::codeBeforeRun(const ITEpar& step) const {
    const Value& ind = step[Ite::ind];
    for (int k = 0; k < queueInds.size() && k < dataFlagRuns.size(); ++k)
        if (sameProcess(queueInds[k], ind) &&
            ItemAddress::part(queueInds[k], ItemAddress::Step) == ItemAddress::part(ind, ItemAddress::Step))
            return dataFlagRuns[k];
    return restingRunState(step);
}

void RunQueue::showStoredState(const dataTreePar& data) {
    const Value ind = data.get(Run::ind);
    // The progress first: the code's refresh copies the item to the step on show.
    if (ITEpar* item = itemAt(host_.store(), ind)) (*item)[Ite::progress] = data.intOr(Run::numFinalized, 0);
    setFlagRun(ind, data.intOr(Run::flagRun, 0));
    if (TABpar* log = newestRecord(host_.store(), QStringLiteral("Log"), ind)) (*log)[Log::text] = data[Run::Log];
}

void RunQueue::showRunningState(const Value& ind) {
    // Called as a scope ends: a fault is told, never thrown on.
    try {
        ITEpar* item = itemAt(host_.store(), ind);
        if (!item) return;
        const int stored = item->procdata().intOr(Run::flagRun, 0);
        setFlagRun(ind, RunState::running);
        item->procdata().set(Run::flagRun, stored);
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("showRunningState"), true));
    }
}

void RunQueue::stepStored(int indProc) {
    if (indProc >= dataQueue.size()) return;
    try {
        // The last progress is shown, and the Log records get the whole log;
        // a conversion paused between two files gives the bars back too.
        endConversionView();
        if (progressPending_) showProgress();
        stopViews();
        dataTreePar& data = *dataQueue[indProc];
        const Value ind = queueInds[indProc];
        if (host_.stepStored) host_.stepStored(ind);
        data[Run::warnings][1] = QString();
        showStoredState(data);
        Value& store = host_.store();
        if (passDisparityResults(store, data)) {
            // A shown step of the process shows the corrected plane, and a
            // later edit of it starts from that plane.
            const ITEpar* shown = host_.shownItem();
            const Value shownInd = shown ? (*shown)[Ite::ind] : Value();
            if (shown && sameProcess(shownInd, ind) &&
                ItemAddress::part(shownInd, ItemAddress::Step) >= ItemAddress::part(ind, ItemAddress::Step))
                host_.showStep(shownInd);
        }
        if (isShown(ind)) {
            // In slices, as during the run: the whole log of a long run
            // laid out at once would hold the window at its end.
            logTab().TABpar()[Log::text] = data[Run::Log];
            logTab().requestLogText(true);
        }
        livePlot().finish(ind);
        // Nothing left to start: nothing left to pause.
        if (indProc + 1 >= dataQueue.size() || FlagRun_ != RunControl::running) host_.buttonPause->setEnabled(false);
        inheritance(store, ind);
        host_.adjustDependencies(ind);
        host_.timeStamp->setText(QString());
        host_.adjustSwitches();
        keepWorkspaceState();
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("store_proc"), true));
    }
}

void RunQueue::keepWorkspaceState() {
    if (!host_.keepWorkspaceState) return;
    // No step runs between a store and the next start: only the steps
    // whose turn has not come are caught in the queue.
    QList<int> queued;
    for (int k = 0; k < queueInds.size() && k < dataFlagRuns.size(); ++k) {
        const ITEpar* item = itemAt(host_.store(), queueInds[k]);
        if (!item || item->intOr(Ite::flagRun, 0) != RunState::queued) continue;
        setStoredCode(queueInds[k], dataFlagRuns[k]);
        queued << k;
    }
    const auto backInQueue = qScopeGuard([&] {
        for (int k : queued) setStoredCode(queueInds[k], RunState::queued);
    });
    host_.keepWorkspaceState();
}

void RunQueue::runEnded() {
    if (!currind_.isNull()) host_.explorer->updateSwitchMovies(currind_, false);
    currind_ = Value();
    FlagRun_ = RunControl::idle;
    // Steps whose turn did not come get their former code back.
    restoreQueuedSteps();
    forgetQueue();
    // What the run's pairs passed through is free now: the window's memory
    // goes back to what its steps hold.
    returnFreedMemory();
    host_.holdExplorer(false);
    host_.buttonPause->setEnabled(true);
    host_.buttonRun->setEnabled(bool(host_.pool().first));
    setButtonPause(true);
    tellingRunEnd_ = true;
    tellFilesNotWritten();
    tellingRunEnd_ = false;
    // The window quit within the box: nothing is left to tell or to run.
    if (disposed_) {
        deleteLater();
        return;
    }
    emit runFinished();
    closeIfRequested();
}

void RunQueue::dispose() {
    if (!tellingRunEnd_) {
        delete this;
        return;
    }
    disposed_ = true;
    // The box's loop ends, so that the quit goes on in the window's.
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->done(0);
}

void RunQueue::tellFilesNotWritten() {
    const QStringList lines = std::exchange(unwritten_, {});
    if (lines.isEmpty()) return;
    try {
        warningDialog(
            host_.window,
            QStringLiteral("%1 of this run could not write all %2 files: %3 not done. Run again, once "
                           "the files can be written, writes them.\n")
                    .arg(lines.size() == 1 ? QStringLiteral("A step") : QStringLiteral("%1 steps").arg(lines.size()),
                         lines.size() == 1 ? QStringLiteral("its") : QStringLiteral("their"),
                         lines.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are")) +
                boxItems(lines));
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("tellFilesNotWritten"), true));
    }
}

// The run records are the store's: a reset or a closed project frees them
// once the run is over, so nothing of the run keeps them. Every stored step
// has given its log to its Log record already.
void RunQueue::forgetQueue() {
    stopViews();
    viewInd_ = -1;
    dataQueue.clear();
    dataFlagRuns.clear();
    queueInds.clear();
}

// ---------------------------------------------------------------- pause question

Vis_LivePlot& RunQueue::livePlot() {
    // The Vis tab is built for the first live plot a run offers.
    if (!live_) live_ = std::make_unique<Vis_LivePlot>(host_.visTab());
    return *live_;
}

bool RunQueue::mivraRunning() const { return host_.mivraRunning && host_.mivraRunning(); }

bool RunQueue::pauseQuestion(const QString& taskDescription, const std::function<void()>& task,
                             bool FlagFirstQuestion) {
    if (FlagFirstQuestion &&
        !questionDialog(host_.window, QStringLiteral("Are you sure you want to proceed with %1?").arg(taskDescription)))
        return false;
    const bool queueRunning = FlagRun_ != RunControl::idle;
    const bool mivra = mivraRunning();
    if (!queueRunning && !mivra) {
        if (task) task();
        return true;
    }
    // The calibration is stopped by its abort, which writes nothing: say so.
    const QString what =
        queueRunning
            ? QStringLiteral("Fluxa is currently executing the processes in the current workspace. ")
            : QStringLiteral("Mivra is currently running. The calibration results not yet saved will be lost. ");
    if (!questionDialog(host_.window,
                        what + QStringLiteral("Do you want to pause them before %1?").arg(taskDescription)))
        return false;
    pauseThen(task);
    return true;
}

void RunQueue::pauseThen(const std::function<void()>& task) {
    const bool mivra = mivraRunning();
    if (FlagRun_ == RunControl::idle && !mivra) {
        if (task) task();
        return;
    }
    if (FlagRun_ == RunControl::running) button_run_pause_action();
    host_.window->setEnabled(false);
    completingTask_ = task ? task : std::function<void()>([] {});
    WarningOptions wait;
    wait.flagNoButtons = true;
    wait.pixmap = icons_path() + QStringLiteral("sandglass.png");
    waitingDialog =
        warningDialog(host_.window, QStringLiteral("Please, wait while stopping the running processes!"), wait);
    if (mivra && abortMivra) abortMivra(); // its stop path calls closeIfRequested
    if (FlagRun_ == RunControl::idle && !(mivra && abortMivra)) closeIfRequested();
}

void RunQueue::closeIfRequested() {
    // Both the queue and the calibration must have stopped.
    if (FlagRun_ != RunControl::idle || (abortMivra && mivraRunning())) return;
    host_.labelUpdating->hide();
    if (waitingDialog) waitingDialog->done(0);
    waitingDialog = nullptr;
    host_.window->setEnabled(true);
    if (!completingTask_) return;
    // Run from the window's event loop: the task may delete this queue
    // (quitting).
    QPointer<RunQueue> self(this);
    QMetaObject::invokeMethod(
        host_.window,
        [self] {
            if (!self) return;
            // Taken first: the task may ask for another wait, or end the queue.
            const auto task = std::exchange(self->completingTask_, nullptr);
            if (!task) return;
            try {
                task();
            } catch (...) {
                pri.Error.red(printException(QStringLiteral("closeIfRequested"), true));
            }
        },
        Qt::QueuedConnection);
}
