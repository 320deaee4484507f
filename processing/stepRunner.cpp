#include "processing/stepRunner.h"

#include "core/Fluxa_pypacks.h"
#include "core/NamesPIV.h"
#include "core/atomicWrite.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/runStats.h"
#include "processing/Fluxa_PIV.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QThread>

namespace {
// Writes or appends the text; failures are printed, never raised.
void writeLogFile(const QString& file, const QString& text, bool append) {
    try {
        if (append)
            appendToFile(file, text.toUtf8());
        else
            writeFileAtomically(file, text.toUtf8());
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while trying to save the process log file: %1.\n%2\n")
                          .arg(file, printException(QString(), true)));
    }
}

bool isPivStep(const dataTreePar& d) {
    return d.Step() == StepTypes::piv || d.Step() == StepTypes::spiv;
}
} // namespace

void prepareRunRecord(dataTreePar& data, const TABpar* INP, const TABpar* OUT, const TABpar* PRO,
                      const TABpar* PRO_Min, const QString& warning, const TABpar* PRO_Disp) {
    if (data["flagRun"].toInt() != RunState::notRun) return;
    data["namesPIV"] = Value(std::make_unique<NamesPIV>(ProcStep{data["Process"], data["Step"]}));
    data.setProc(INP, OUT, PRO, PRO_Min, PRO_Disp);
    data.assignDataName();
    data["warnings"][1] = warning;
    data.setCompleteLog();
}

StepRunner::StepRunner(QObject* parent) : QObject(parent), numMaxProcs(NUMTHREADS_MAX()) {
    installCfgWriter();
}

StepRunner::~StepRunner() {
    if (poolStarter_) {
        poolStarter_->wait();
        delete poolStarter_;
    }
    for (auto& w : procWorkers) {
        w->killOrReset(true);
        w->abandon();
    }
    Fluxa_threadpool.waitForDone();
    procWorkers.clear();
    if (pfPool_ && ownsPool_) pfPool_->closeParPool();
}

// ---------------------------------------------------------------- pool

void StepRunner::usePool(std::shared_ptr<ParForPool> pool, std::shared_ptr<ParForMul> mul) {
    if (pfPool_ && ownsPool_) pfPool_->closeParPool();
    pfPool_ = std::move(pool);
    parForMul_ = std::move(mul);
    ownsPool_ = false;
}

void StepRunner::launchParPool(int n) {
    if (poolStarter_) return; // already starting
    if (pfPool_ && ownsPool_) pfPool_->closeParPool();
    ownsPool_ = true;
    pfPool_.reset();
    parForMul_.reset();
    poolStarter_ = QThread::create([this, n] {
        auto started = std::make_shared<std::pair<std::unique_ptr<ParForPool>, std::unique_ptr<ParForMul>>>(
            initParForAsync(n));
        QMetaObject::invokeMethod(
            this,
            [this, started] {
                pfPool_ = std::move(started->first);
                parForMul_ = std::move(started->second);
                parForMul_->setSleepTime(ParFor_sleepTime);
                parForMul_->setNumUsedCores(numMaxProcs);
                poolStarter_->wait();
                poolStarter_->deleteLater();
                poolStarter_ = nullptr;
                emit parPoolInit();
            },
            Qt::QueuedConnection);
    });
    poolStarter_->start();
}

// ---------------------------------------------------------------- run control

bool StepRunner::run(const QList<dataTreePar*>& queue) {
    if (flagRun_ != RunControl::idle || !parForMul_ || queue.isEmpty()) return false;
    queue_ = queue;
    for (dataTreePar* d : queue_) {
        // Time statistics start again at a step's first start only: a
        // resumed step adds its new running periods to the earlier ones.
        if ((*d)["flagRun"].toInt() == RunState::notRun) d->resetTimeStat();
        (*d)["flagRun"] = RunState::queued;
    }
    flagRun_ = RunControl::running;
    indWorker = -1;
    indProc = -1;
    contProc = 0;
    nProc = static_cast<int>(queue_.size());
    updateIndProc();
    return true;
}

void StepRunner::button_run_pause_action() {
    if (flagRun_ != RunControl::running) return;
    flagRun_ = RunControl::pausing;
    emit killOrResetParForWorker(true);
}

void StepRunner::updateIndProc() {
    const int previous = indProc;
    ++indWorker;
    ++indProc;
    dataTreePar& data = *queue_[indProc];
    if (beforeStart) {
        try {
            beforeStart(data, indProc);
        } catch (...) {
            pri.Error.red(printException(QStringLiteral("updateIndProc"), true));
        }
    }
    // The new worker waits until indProcChanged gives it its turn.
    initialize_proc(data, previous);
    resetProc(data);
    data.resetLog();
    writeStepLog(data, false);
    data["flagRun"] = RunState::running;
    emit indProcChanged(indProc);
}

void StepRunner::initialize_proc(dataTreePar& data, int workerIndProc) {
    const QString outPath = data["outPath"].toText();
    if (!outPath.isEmpty() && !QDir(outPath).exists() && !QDir().mkdir(outPath))
        pri.Error.red(QStringLiteral("It was not possible to make the directory %1").arg(outPath));
    // A pause pressed from here on reaches this step's body.
    FlagStopWorkers.store(0);
    ParForPool* pool = flagSimpleFor ? nullptr : pfPool_.get();
    std::shared_ptr<ParForWorker> worker;
    if (data.Step() == StepTypes::disp) {
        // The disparity step runs in its worker's thread with every logical processor.
        data["numPivOmpCores"] = NUMTHREADS_MAX();
        data["numUsedProcs"] = 1;
        worker = std::make_shared<StereoDisparity_ParFor_Worker>(indWorker, workerIndProc, numMaxProcs, pool,
                                                                 parForMul_.get());
    } else if (data.Step() == StepTypes::min) {
        data["numPivOmpCores"] = 1;
        data["numUsedProcs"] = numMaxProcs;
        worker = std::make_shared<MIN_ParFor_Worker>(indWorker, workerIndProc, numMaxProcs, pool, parForMul_.get());
    } else {
        const auto [threads, procs] = optimalPivCores(numMaxProcs, data["nimg"].toInt(), 0.95);
        data["numPivOmpCores"] = threads;
        data["numUsedProcs"] = procs;
        worker = std::make_shared<PIV_ParFor_Worker>(indWorker, workerIndProc, numMaxProcs, pool, parForMul_.get());
    }
    WorkerSignals* s = worker->workerSignals();
    connect(s, &WorkerSignals::progress, this, &StepRunner::progress_proc);
    connect(s, &WorkerSignals::finished, this, &StepRunner::pause_proc);
    connect(s, &WorkerSignals::completed, this, &StepRunner::stopProcs);
    // The worker's slots only set atomics: called directly on this thread,
    // for as long as the worker lives.
    const std::weak_ptr<ParForWorker> wk = worker;
    connect(this, &StepRunner::progress, s, [wk](int n) {
        if (auto w = wk.lock()) w->setNumCallBackTot(n);
    });
    connect(this, &StepRunner::procStored, s, [wk] {
        if (auto w = wk.lock()) w->storeCompleted();
    });
    connect(this, &StepRunner::killOrResetParForWorker, s, [wk](bool k) {
        if (auto w = wk.lock()) w->killOrReset(k);
    });
    connect(this, &StepRunner::indProcChanged, s, [wk](int i) {
        if (auto w = wk.lock()) w->updateIndProc(i);
    });
    procWorkers.push_back(worker);
    Fluxa_threadpool.start([worker] { worker->run(); });
}

void StepRunner::resetProc(dataTreePar& data) {
    Value& warnings = data["warnings"];
    warnings[0] = warnings[1];
    warnings[1] = QString();
    data["flagParForCompleted"] = false;
    data["numCallBackTotOk"] = data["numFinalized"];
    emit progress(data["numFinalized"].toInt());
    data["numProcOrErrTot"] = 0;
    data.onStartTimeStat();
    procWorkers.back()->setData(data);
}

void StepRunner::nextProc() {
    if (flagRun_ == RunControl::running && indProc + 1 < nProc) updateIndProc();
}

void StepRunner::progress_proc(int procId, int i, int pim, const Value& fieldData, const QString& text) {
    Q_UNUSED(procId);
    if (indProc < 0 || indProc >= nProc) return;
    dataTreePar& data = *queue_[indProc];
    const bool counted = i >= 0 && (pim & FLAG_CALLBACK_INTERNAL);
    try {
        data["numProcOrErrTot"] = data["numProcOrErrTot"].toInt() + 1;
        if (i < 0) return; // neither logged nor stored: the pair keeps its earlier word
        const auto k = static_cast<std::size_t>(i);
        if (k < data["list_pim"].size() && k < data["list_print"].size()) {
            data["Log"] = data["Log"].toText() + text + QLatin1Char('\n');
            data["list_print"][k] = text;
            data["list_pim"][k] = pim;
        }
        if (counted) {
            const bool finalized = data.Step() == StepTypes::min
                                       ? (pim & FLAG_FINALIZED_AB) == FLAG_FINALIZED_AB
                                       : (pim & FLAG_FINALIZED[0]) != 0;
            if (finalized) data["numFinalized"] = data["numFinalized"].toInt() + 1;
        }
        emit itemHandled(indProc, i, pim, fieldData);
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("progress_proc"), true));
    }
    if (!counted) return;
    // The count echo goes out whatever happened above: the worker waits for it.
    const int ok = data["numCallBackTotOk"].toInt() + 1;
    data["numCallBackTotOk"] = ok;
    emit progress(ok);
    emit stepProgress(indProc, flagRun_ == RunControl::running ? data["numProcOrErrTot"].toInt() : data["numFinalized"].toInt(),
                      data["nsteps"].toInt());
}

void StepRunner::pause_proc(const RunRecordPtr& worker, const QString& errorText) {
    try {
        dataTreePar& data = *queue_[indProc];
        if (!errorText.isEmpty()) {
            Value& warnings = data["warnings"];
            warnings[0] =
                warnings[0].toText() + QStringLiteral("\n\n") +
                dataTreePar::headerSection(QStringLiteral("CRITICAL ERROR"), errorText, QStringLiteral("X"));
        }
        store_proc(data, *worker);
        if (data["FlagFinished"].toBool() || !errorText.isEmpty()) nextProc();
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("pause_proc"), true));
    }
    // The worker waits for this before it completes.
    emit procStored();
}

void StepRunner::store_proc(dataTreePar& data, const dataTreePar& worker) {
    data["compMin"] = worker["compMin"];
    data["mediaPIV"] = worker["mediaPIV"];
    data["FlagFinished"] = worker["FlagFinished"];
    data["flagParForCompleted"] = worker["flagParForCompleted"];
    if (data.Step() == StepTypes::disp) {
        // the plane found, for the Output records of this step and the next
        data["res"] = worker["res"];
        data["laserConst"] = worker["laserConst"];
        ValueMap& out = data["OUT_dict"].map();
        const ValueMap& wout = worker["OUT_dict"].map();
        for (const char* k : {"zconst", "xterm", "yterm"})
            if (const Value* v = wout.find(QString::fromLatin1(k))) out.insert(QString::fromLatin1(k), *v);
    }
    data.onPauseTimeStat();
    const int nsteps = data["nsteps"].toInt();
    // A step whose minimum images or mean could not be written stays
    // incomplete, so that Run again writes them from the stored sums.
    const bool outputsMissing = data["flagParForCompleted"].toBool() && !data["FlagFinished"].toBool();
    data["flagRun"] = nsteps != data["numCallBackTotOk"].toInt() || outputsMissing ? RunState::stopped
                      : data["numFinalized"].toInt() == nsteps                     ? RunState::finalized
                                                                                   : RunState::counted;
    if (saveProcessFile) {
        try {
            saveProcessFile(data);
        } catch (...) {
            pri.Error.red(QStringLiteral("Error while saving the configuration file %1!\n%2")
                              .arg(data.procOutName(), exceptionMessage()));
        }
    }
    data.setCompleteLog();
    writeStepLog(data, true);
    if (isPivStep(data)) data.writeCfgProcPiv();
    emit stepStored(indProc);
}

void StepRunner::writeStepLog(const dataTreePar& data, bool appendHistory) {
    const QString log = data["Log"].toText();
    if (appendHistory) writeLogFile(data["outPathRoot"].toText() + QStringLiteral(".log"), log, true);
    writeLogFile(data.stepOutName() + QStringLiteral(".log"), log, false);
}

void StepRunner::stopProcs() {
    ++contProc;
    if (contProc == nProc || (flagRun_ == RunControl::pausing && contProc == indProc + 1)) {
        for (const auto& w : procWorkers)
            disconnect(this, nullptr, w->workerSignals(), nullptr);
        procWorkers.clear();
        flagRun_ = RunControl::idle;
        emit runEnded();
    }
}
