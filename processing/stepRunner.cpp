#include "processing/stepRunner.h"

#include "core/Fluxa_pypacks.h"
#include "core/NamesPIV.h"
#include "core/Saving_tools.h"
#include "core/atomicWrite.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/runStats.h"
#include "core/stepFiles.h"
#include "core/testSeams.h"
#include "processing/Fluxa_PIV.h"
#include "processing/earlierPairs.h"
#include "processing/resultUnits.h"
#include "processing/storedSums.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {
// Writes or appends the text; a failure is printed and its reason
// returned, never raised.
QString writeLogFile(const QString& file, const QString& text, bool append) {
    try {
        if (append)
            appendToFile(file, text.toUtf8());
        else
            writeFileAtomically(file, text.toUtf8());
        return {};
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while trying to save the process log file: %1.\n%2\n")
                          .arg(file, printException(QString(), true)));
        return exceptionMessage();
    }
}

// Appends a line in place: the text is taken out of the value first, so an
// unshared log grows without being copied at every pair.
void appendLine(Value& log, const QString& line) {
    QString text = log.toText();
    log = Value();
    text += line;
    text += QLatin1Char('\n');
    log = std::move(text);
}

bool isPivStep(const dataTreePar& d) {
    return d.Step() == StepTypes::piv || d.Step() == StepTypes::spiv;
}

// Marks FLAG_FILE_MISSING the pairs of `missing` (ascending), and only them.
void markMissingPairFiles(dataTreePar& data, const std::vector<int>& missing) {
    Value& pims = data["list_pim"];
    auto next = missing.begin();
    for (std::size_t k = 0; k < pims.size(); ++k) {
        const bool isMissing = next != missing.end() && std::size_t(*next) == k;
        if (isMissing) ++next;
        const int pim = pims[k].toInt();
        const int marked = isMissing ? pim | FLAG_FILE_MISSING : pim & ~FLAG_FILE_MISSING;
        if (marked != pim) pims[k] = marked;
    }
}

// "n of its m <files>: the first few names"; the log and the run's end
// name no more than these.
constexpr std::size_t kNamedFiles = 5;
QString missingFilesText(std::size_t count, int total, const QString& files, const QStringList& firstNames) {
    QString text = QStringLiteral("%1 of its %2 %3: %4")
                       .arg(count)
                       .arg(total)
                       .arg(files, firstNames.mid(0, kNamedFiles).join(QStringLiteral(", ")));
    if (count > kNamedFiles) text += QStringLiteral(" and %1 more").arg(count - kNamedFiles);
    return text;
}

QString missingPairFilesText(const dataTreePar& data, const std::vector<int>& missing) {
    QStringList names;
    for (std::size_t k = 0; k < missing.size() && k < kNamedFiles; ++k)
        names << data.resF(Value(missing[k] + 1));
    return missingFilesText(missing.size(), data["numFinalized"].toInt(), QStringLiteral("pair files"), names);
}

// The files a disparity step writes: two per iteration when it saves its
// results, and the plane's.
int disparityFileCount(const dataTreePar& data) {
    return (data.savesResults() ? 2 * data["nsteps"].toInt() : 0) + 1;
}

// Every iteration of a disparity step back to not run: each starts from the
// plane the one before found, so none can be written again alone.
void forgetDisparityIterations(dataTreePar& data) {
    Value& pims = data["list_pim"];
    for (std::size_t k = 0; k < pims.size(); ++k) pims[k] = 0;
    Value& prints = data["list_print"];
    for (std::size_t k = 0; k < prints.size(); ++k) prints[k] = QString();
    data["numFinalized"] = 0;
    data["numCallBackTotOk"] = 0;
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

bool itemFinalized(const dataTreePar& data, int pim) {
    return data.Step() == StepTypes::min ? (pim & FLAG_FINALIZED_AB) == FLAG_FINALIZED_AB
                                         : (pim & FLAG_FINALIZED[0]) != 0;
}

void keepItemResult(dataTreePar& data, int i, int pim, const QString& text) {
    const auto k = static_cast<std::size_t>(i);
    if (k < data["list_pim"].size() && k < data["list_print"].size()) {
        // Kept as long as the step: at its own length, not with the room
        // the worker's buffer grew in.
        QString kept = dataTreePar::keptItemText(text);
        kept.squeeze();
        appendLine(data["Log"], kept);
        data["list_print"][k] = std::move(kept);
        data["list_pim"][k] = pim;
    }
    if ((pim & FLAG_CALLBACK_INTERNAL) && itemFinalized(data, pim))
        data["numFinalized"] = data["numFinalized"].toInt() + 1;
}

StepRunner::StepRunner(QObject* parent) : QObject(parent), numMaxProcs(NUMTHREADS_MAX()) {
    installCfgWriter();
    fileThread_.setMaxThreadCount(1);
    resultsTimer_.setSingleShot(true);
    resultsTimer_.setInterval(0);
    connect(&resultsTimer_, &QTimer::timeout, this, &StepRunner::handleResults);
}

StepRunner::~StepRunner() {
    // A store being written is finished: its files are never left half written.
    fileThread_.waitForDone();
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

namespace {
std::int64_t steadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
double secondsSince(std::int64_t t) { return double(steadyNow() - t) * 1e-9; }

// Project, tree and process of a step's address; null without one.
Value processOf(const Value& ind) {
    if (!ind.isList() || ind.size() < 3) return Value();
    Value::List out;
    for (std::size_t k = 0; k < 3; ++k)
        out.push_back(ind.isList() && ind.size() > k ? ind.list()[k] : Value());
    return Value(std::move(out));
}
} // namespace

int StepRunner::formerCode(int indProc) const {
    return indProc >= 0 && std::size_t(indProc) < formerCodes_.size() ? formerCodes_[std::size_t(indProc)]
                                                                       : RunState::notRun;
}

std::vector<StepRunner::WorkerState> StepRunner::workerStates() const {
    std::vector<WorkerState> out;
    out.reserve(procWorkers.size());
    for (const auto& w : procWorkers)
        out.push_back({w->indWorker(), w->killRequested()});
    return out;
}

bool StepRunner::run(const QList<dataTreePar*>& queue) {
    if (flagRun_ != RunControl::idle || !parForMul_ || queue.isEmpty()) return false;
    queue_ = queue;
    const std::size_t n = std::size_t(queue_.size());
    formerCodes_.clear();
    for (dataTreePar* d : queue_) {
        const int code = (*d)["flagRun"].toInt();
        formerCodes_.push_back(code);
        // Time statistics start again at a step's first start only: a
        // resumed step adds its new running periods to the earlier ones.
        if (code == RunState::notRun) d->resetTimeStat();
        (*d)["flagRun"] = RunState::queued;
    }
    workerAt_.assign(n, nullptr);
    counted_.assign(n, 0);
    stored_.assign(n, 0);
    filesNotOnDisk_.assign(n, QString());
    failedProcesses_.clear();
    // A new token per run: a pause belongs to the run it was pressed in.
    stopToken_ = std::make_shared<std::atomic<bool>>(false);
    stopAsked_ = 0;
    flagRun_ = RunControl::running;
    indWorker = -1;
    indProc = -1;
    contProc = 0;
    nProc = static_cast<int>(n);
    if (!watchdog_.isActive()) {
        connect(&watchdog_, &QTimer::timeout, this, &StepRunner::watch, Qt::UniqueConnection);
        watchdog_.start(int(std::clamp(std::min(silentLimit, stopLimit) * 250.0, 10.0, 1000.0)));
    }
    try {
        emit stepsQueued();
    } catch (...) {
        abandonStart();
        throw;
    }
    nextProc();
    return true;
}

void StepRunner::abandonStart() {
    for (qsizetype k = 0; k < queue_.size() && std::size_t(k) < formerCodes_.size(); ++k)
        (*queue_[k])["flagRun"] = formerCodes_[std::size_t(k)];
    queue_.clear();
    workerAt_.clear();
    counted_.clear();
    stored_.clear();
    nProc = 0;
    flagRun_ = RunControl::idle;
    watchdog_.stop();
}

void StepRunner::button_run_pause_action() {
    if (flagRun_ != RunControl::running) return;
    flagRun_ = RunControl::pausing;
    stopToken_->store(true);
    stopAsked_ = steadyNow();
    emit killOrResetParForWorker(true);
}

bool StepRunner::processFailed(const dataTreePar& data) const {
    const Value proc = processOf(data["ind"]);
    return !proc.isNull() && std::find(failedProcesses_.begin(), failedProcesses_.end(), proc) != failedProcesses_.end();
}

bool StepRunner::updateIndProc() {
    const int previous = indProc;
    ++indWorker;
    ++indProc;
    const int pos = indProc;
    dataTreePar& data = *queue_[pos];
    if (processFailed(data)) {
        // Its inputs would come from a step that failed: it keeps its state.
        const int code = formerCode(pos);
        data["flagRun"] = code;
        const QString reason =
            QStringLiteral("Step not executed: an earlier step of its process ended with a critical error.");
        pri.Info.blue(reason);
        emit stepSkipped(pos, code, reason);
        stopProcs(pos);
        return false;
    }
    try {
        if (beforeStart && !beforeStart(data, pos)) {
            data["flagRun"] = RunState::stopped;
            emit stepSkipped(pos, RunState::stopped, QString());
            stopProcs(pos);
            return false;
        }
        // Sums that cannot go on from the pairs it finalised: the step is
        // not started, and its log names their file.
        if (const QString fault = storedSumsFault(data); !fault.isEmpty()) {
            pri.Error.red(fault);
            failStep(pos, fault, false);
            return false;
        }
        const QString outPath = data["outPath"].toText();
        if (!outPath.isEmpty() && !QDir(outPath).exists() && !QDir().mkdir(outPath)) {
            const QString text = QStringLiteral("It was not possible to make the directory %1").arg(outPath);
            pri.Error.red(text);
            failStep(pos, text, false);
            return false;
        }
        // The new worker waits until indProcChanged gives it its turn.
        initialize_proc(data, previous);
        resetProc(data);
        data.resetLog();
        writeStepLog(data, false);
        data["flagRun"] = RunState::running;
        emit indProcChanged(pos);
        return true;
    } catch (...) {
        const QString text = printException(QStringLiteral("updateIndProc"), true);
        pri.Error.red(text);
        // Told to stop, a worker already made ends without its turn.
        if (workerAt_[std::size_t(pos)]) workerAt_[std::size_t(pos)]->killOrReset(true);
        failStep(pos, text, false);
        return false;
    }
}

void StepRunner::initialize_proc(dataTreePar& data, int workerIndProc) {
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
    worker->setStopToken(stopToken_);
    const int pos = indWorker;
    WorkerSignals* s = worker->workerSignals();
    connect(s, &WorkerSignals::progress, this,
            [this, pos](int procId, int i, int pim, const Value& fieldData, const QString& text) {
                receive(pos, procId, i, pim, fieldData, text);
            });
    // A worker's end comes after its results: they are handled first.
    connect(s, &WorkerSignals::finished, this, [this, pos](const RunRecordPtr& rec, const QString& err) {
        handleAllResults();
        pause_proc(pos, rec, err);
    });
    connect(s, &WorkerSignals::completed, this, [this, pos] {
        handleAllResults();
        stopProcs(pos);
    });
    connect(s, &WorkerSignals::initialized, this, [this, pos] { emit stepInitialized(pos); });
    connect(s, &WorkerSignals::conversionProgress, this, [this, pos](int done, int total) {
        // Only the running step, until its store.
        if (pos == indProc && std::size_t(pos) < stored_.size() && !stored_[std::size_t(pos)])
            emit conversionProgress(pos, done, total);
    });
    // The worker's slots only set atomics: called directly on this thread,
    // for as long as the worker lives.
    const std::weak_ptr<ParForWorker> wk = worker;
    connect(this, &StepRunner::progress, s, [wk](int n) {
        if (auto w = wk.lock()) w->setNumCallBackTot(n);
    });
    // Only its own step's store: the next step's worker, made as the store
    // ends, has its own to wait for.
    connect(this, &StepRunner::procStored, s, [wk, pos](int stored) {
        if (auto w = wk.lock(); w && stored == pos) w->storeCompleted();
    });
    connect(this, &StepRunner::killOrResetParForWorker, s, [wk](bool k) {
        if (auto w = wk.lock()) w->killOrReset(k);
    });
    connect(this, &StepRunner::indProcChanged, s, [wk](int i) {
        if (auto w = wk.lock()) w->updateIndProc(i);
    });
    procWorkers.push_back(worker);
    workerAt_[std::size_t(pos)] = worker;
    Fluxa_threadpool.start([worker] { worker->run(); });
}

void StepRunner::resetProc(dataTreePar& data) {
    Value& warnings = data["warnings"];
    warnings[0] = warnings[1];
    warnings[1] = QString();
    const auto note = [&warnings](const QString& line) {
        warnings[0] = warnings[0].toText() + (warnings[0].toText().isEmpty() ? QString() : QStringLiteral("\n")) + line;
    };
    if (keepsPixelUnits(data)) note(pixelUnitsNote());
    if (convertsEarlierPairs(data)) note(earlierPairsNote(data["numFinalized"].toInt()));
    data["flagParForCompleted"] = false;
    data["numCallBackTotOk"] = data["numFinalized"];
    emit progress(data["numFinalized"].toInt());
    data["numProcOrErrTot"] = 0;
    data.onStartTimeStat();
    // What a step ended without its worker's record goes back to.
    startState_ = {data["list_pim"], data["list_print"], data["numFinalized"]};
    procWorkers.back()->setData(data);
}

void StepRunner::nextProc() {
    // Entries skipped at their start count as ended at once.
    while (flagRun_ == RunControl::running && indProc + 1 < nProc)
        if (updateIndProc()) return;
}

void StepRunner::receive(int pos, int procId, int i, int pim, const Value& fieldData, const QString& text) {
    inbox_.push_back({pos, procId, i, pim, fieldData, text});
    if (!resultsTimer_.isActive()) resultsTimer_.start();
}

void StepRunner::handleNextResult() {
    PairResult r = std::move(inbox_.front());
    inbox_.pop_front();
    // A step that has ended takes no more results (a worker given up on).
    if (r.pos == indProc) progress_proc(r.procId, r.i, r.pim, r.fieldData, r.text);
}

void StepRunner::handleResults() {
    const QDeadlineTimer pass(kPassMilliseconds);
    for (int n = 0; n < kResultsPerPass && !inbox_.empty() && (n == 0 || !pass.hasExpired()); ++n)
        handleNextResult();
    if (!inbox_.empty()) resultsTimer_.start();
}

void StepRunner::handleAllResults() {
    resultsTimer_.stop();
    while (!inbox_.empty())
        handleNextResult();
}

void StepRunner::progress_proc(int procId, int i, int pim, const Value& fieldData, const QString& text) {
    if (indProc < 0 || indProc >= nProc || stored_[std::size_t(indProc)]) return;
    dataTreePar& data = *queue_[indProc];
    const bool counted = i >= 0 && (pim & FLAG_CALLBACK_INTERNAL);
    bool logged = false;
    try {
        data["numProcOrErrTot"] = data["numProcOrErrTot"].toInt() + 1;
        if (i < 0) return; // neither logged nor stored: the pair keeps its earlier word
        keepItemResult(data, i, pim, text);
        logged = true;
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("progress_proc"), true));
    }
    // The count echo goes out whatever happened above: the worker waits for it.
    if (counted) {
        const int ok = data["numCallBackTotOk"].toInt() + 1;
        data["numCallBackTotOk"] = ok;
        emit progress(ok);
    }
    if (logged) emit itemHandled(indProc, i, pim, fieldData, procId);
    if (!counted) return;
    emit stepProgress(indProc, flagRun_ == RunControl::running ? data["numProcOrErrTot"].toInt() : data["numFinalized"].toInt(),
                      data["nsteps"].toInt());
}

namespace {
// The error goes into the step's log, under its further information.
void addErrorSection(dataTreePar& data, const QString& errorText) {
    Value& warnings = data["warnings"];
    warnings[0] = warnings[0].toText() + QStringLiteral("\n\n") +
                  dataTreePar::headerSection(QStringLiteral("CRITICAL ERROR"), errorText, QStringLiteral("X"));
}
} // namespace

void StepRunner::addCriticalError(dataTreePar& data, const QString& errorText) {
    addErrorSection(data, errorText);
    if (Value proc = processOf(data["ind"]); !proc.isNull()) failedProcesses_.push_back(std::move(proc));
}

void StepRunner::pause_proc(int pos, const RunRecordPtr& worker, const QString& errorText) {
    // Only the running step reports (workers given up on are disconnected).
    if (pos != indProc || stored_[std::size_t(pos)]) return;
    try {
        dataTreePar& data = *queue_[pos];
        if (!errorText.isEmpty()) addCriticalError(data, errorText);
        const std::shared_ptr<ParForWorker>& stepWorker = workerAt_[std::size_t(pos)];
        store_proc(data, *worker, !errorText.isEmpty(),
                   stepWorker ? stepWorker->missingPairFiles() : std::optional<std::vector<int>>(),
                   stepWorker ? stepWorker->missingStepFiles() : QStringList());
        return; // ended by storeWritten
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("pause_proc"), true));
    }
    storeEnded(pos);
}

void StepRunner::tellNotOnDisk(dataTreePar& data, const QString& missing, const QString& runAgainDoes) {
    addErrorSection(data, QStringLiteral("The results of this step are not all on disk: missing %1. Run the step "
                                         "again to %2.")
                              .arg(missing, runAgainDoes));
    filesNotOnDisk_[std::size_t(indProc)] = missing;
}

void StepRunner::storeEnded(int pos) {
    // Whatever the step's end (complete, short of some items, failed), the
    // queue goes on while running.
    nextProc();
    // The worker waits for this before it completes.
    emit procStored(pos);
}

void StepRunner::store_proc(dataTreePar& data, const dataTreePar& worker, bool failed,
                            const std::optional<std::vector<int>>& missingPairs, const QStringList& missingFiles) {
    stored_[std::size_t(indProc)] = 1;
    data["compMin"] = worker["compMin"];
    data["mediaPIV"] = worker["mediaPIV"];
    data["FlagFinished"] = worker["FlagFinished"];
    data["pairsInResultUnits"] = worker["pairsInResultUnits"];
    data["flagParForCompleted"] = worker["flagParForCompleted"];
    // Warnings the worker raised (its warnings[1] starts empty) join the
    // further information of the step's log.
    if (const QString raised = worker["warnings"][1].toText(); !raised.isEmpty()) {
        const QString further = data["warnings"][0].toText();
        data["warnings"][0] = (further.isEmpty() ? QString() : further + QStringLiteral("\n\n")) +
                              dataTreePar::headerSection(QStringLiteral("WARNINGS"), raised, QStringLiteral("!"));
    }
    if (data.Step() == StepTypes::disp) {
        // the plane found, for the Output records of this step and the next
        data["res"] = worker["res"];
        data["laserConst"] = worker["laserConst"];
        ValueMap& out = data["OUT_dict"].map();
        const ValueMap& wout = worker["OUT_dict"].map();
        for (const char* k : {"zconst", "xterm", "yterm"})
            if (const Value* v = wout.find(QString::fromLatin1(k))) out.insert(QString::fromLatin1(k), *v);
    }
    // A pair whose file is not on disk keeps its field in the sums: Run
    // again only writes its file (the worker made the step not finished).
    if (missingPairs) {
        markMissingPairFiles(data, *missingPairs);
        if (!missingPairs->empty()) {
            tellNotOnDisk(data, missingPairFilesText(data, *missingPairs), QStringLiteral("write them"));
        }
    }
    if (!missingFiles.isEmpty()) {
        forgetDisparityIterations(data);
        tellNotOnDisk(data,
                      missingFilesText(std::size_t(missingFiles.size()), disparityFileCount(data),
                                       QStringLiteral("files"), missingFiles),
                      QStringLiteral("do it again from its first iteration"));
    }
    data.onPauseTimeStat();
    data.markStored();
    const int nsteps = data["nsteps"].toInt();
    // A step whose minimum images or mean could not be written stays
    // incomplete, so that Run again writes them from the stored sums.
    const bool outputsMissing = data["flagParForCompleted"].toBool() && !data["FlagFinished"].toBool();
    // A step that finalised none of its items has produced nothing: it is
    // never done (a run record never set up, holding no item, included). A
    // disparity step of 0 iterations has no item to finalise: it is done
    // once its set-up has ended without error.
    const int numFinalized = data["numFinalized"].toInt();
    const bool noItemToFinalise = nsteps == 0 && data.Step() == StepTypes::disp && !failed;
    const bool producedNothing = numFinalized == 0 && !noItemToFinalise;
    data["flagRun"] = nsteps != data["numCallBackTotOk"].toInt() || outputsMissing || producedNothing
                          ? RunState::stopped
                      : numFinalized == nsteps ? RunState::finalized
                                               : RunState::counted;
    data.setCompleteLog();
    // The files' copy of the step at the next pass of the event loop: a long
    // run's complete log and that copy together would hold the window twice
    // as long as either.
    const int pos = indProc;
    QMetaObject::invokeMethod(this, [this, pos] { writeStore(pos); }, Qt::QueuedConnection);
}

// The files of a store as the file thread writes them, in order: the
// configuration file of a PIV step, the process file with its sums, the
// step's logs. The process file says done only once the configuration file
// is in place. The first failure ends the writes: nothing more goes into a
// folder that refused a file, and the logs, which must tell of it, are then
// storeWritten's.
struct StepRunner::StoreFiles {
    QString cfg; // empty: the step has none
    QByteArray cfgText;
    QString processName;
    FileWrite processFile;
    StepLogFiles logs;
    // A file whose content could not be made on the window's thread.
    Failure notMade;
    // The step's own files at its output root, whose temporary files a
    // kill during an earlier write may have left.
    QStringList ownFiles;

    StoreOutcome write() const {
        for (const QString& file : ownFiles) removeLeftTemporaries(file);
        StoreOutcome out{notMade};
        if (out.failed.why.isEmpty() && !cfg.isEmpty()) {
            try {
                writeFileAtomically(cfg, cfgText);
            } catch (...) {
                out.failed = {cfg, exceptionMessage()};
            }
        }
        if (out.failed.why.isEmpty() && processFile) {
            try {
                processFile();
            } catch (...) {
                out.failed = {processName, saveFailureReason()};
            }
        }
        if (out.failed.why.isEmpty()) {
            out.failed = logs.write(true);
            out.historyAppended = true;
        }
        return out;
    }
};

void StepRunner::writeStore(int pos) {
    if (pos < 0 || pos >= queue_.size()) return storeEnded(pos);
    const dataTreePar& data = *queue_[pos];
    // What the files hold is taken here; they are written off the window.
    StoreFiles files;
    if (isPivStep(data)) {
        files.cfg = cfgFileName(data["outPathRoot"].toText());
        try {
            files.cfgText = cfgProcPivText(data, data.Step() == StepTypes::spiv);
        } catch (...) {
            files.notMade = {files.cfg, exceptionMessage()};
        }
    }
    files.processName = data.procOutName();
    const QString root = data["outPathRoot"].toText();
    if (!root.isEmpty()) {
        files.ownFiles = {files.processName, root + data["outExt"].toText(), root + QStringLiteral(".cfg")};
        for (const QString& ext : {outExt::min, outExt::piv, outExt::spiv})
            files.ownFiles << root + QStringLiteral("_data") + ext;
    }
    try {
        if (saveProcessFile && files.notMade.why.isEmpty()) files.processFile = saveProcessFile(data);
    } catch (...) {
        files.notMade = {files.processName, saveFailureReason()};
    }
    try {
        files.logs = stepLogFiles(data);
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("store_proc"), true));
    }
    fileThread_.start([this, pos, files = std::move(files)] {
        const StoreOutcome outcome = files.write();
        QMetaObject::invokeMethod(this, [this, pos, outcome] { storeWritten(pos, outcome); }, Qt::QueuedConnection);
    });
}

void StepRunner::storeWritten(int pos, const StoreOutcome& outcome) {
    try {
        if (pos < 0 || pos >= queue_.size()) return storeEnded(pos);
        dataTreePar& data = *queue_[pos];
        const auto& [file, why] = outcome.failed;
        // The process file carries the step's running sums (its accumulator
        // files), the logs and the configuration file say what it did: a
        // step with any of them not written is not done, whatever its
        // counts. It stays as a pause leaves it, the log says which file and
        // why, and Run again writes them from the sums it keeps. The queue
        // goes on.
        if (!why.isEmpty()) {
            pri.Error.red(QStringLiteral("Error while saving the file %1!\n%2").arg(file, why));
            data["flagRun"] = RunState::stopped;
            addErrorSection(data, QStringLiteral("The results of this step are not all on disk: the file %1 could not "
                                                 "be written (%2). Run the step again to write them.")
                                      .arg(file, why));
            data.setCompleteLog();
            // The history takes each store once: the file thread appended
            // it when it came to the logs.
            writeStepLog(data, !outcome.historyAppended);
            emit filesNotWritten(pos, file, why);
        } else if (const QString& missing = filesNotOnDisk_[std::size_t(pos)]; !missing.isEmpty()) {
            emit filesNotWritten(pos, missing, QStringLiteral("not on disk"));
        }
        emit stepStored(pos);
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("store_proc"), true));
    }
    storeEnded(pos);
}

void StepRunner::failStep(int pos, const QString& errorText, bool started) {
    dataTreePar& data = *queue_[pos];
    stored_[std::size_t(pos)] = 1;
    try {
        addCriticalError(data, errorText);
        if (started && pos == indProc) {
            // The worker's sums are lost with it: the pairs it finalised in
            // this start are redone by the next run.
            data["list_pim"] = startState_.list_pim;
            data["list_print"] = startState_.list_print;
            data["numFinalized"] = startState_.numFinalized;
            data["numCallBackTotOk"] = startState_.numFinalized;
            data.onPauseTimeStat();
        }
        data["flagRun"] = RunState::stopped;
        data.setCompleteLog();
        writeStepLog(data, true);
        // Never started: Run again prepares it anew from its tabs when it
        // had not run before.
        if (!started) data["flagRun"] = formerCode(pos);
    } catch (...) {
        pri.Error.red(printException(QStringLiteral("failStep"), true));
    }
    emit stepStored(pos);
    stopProcs(pos);
}

void StepRunner::watch() {
    if (flagRun_ == RunControl::idle) {
        watchdog_.stop();
        return;
    }
    if (indProc < 0 || indProc >= nProc || stored_[std::size_t(indProc)]) return;
    const std::shared_ptr<ParForWorker>& worker = workerAt_[std::size_t(indProc)];
    if (!worker) return;
    QString why;
    if (stopAsked_ && secondsSince(stopAsked_) > stopLimit)
        why = QStringLiteral("The step did not stop within %1 s of the pause request: its worker stopped answering.")
                  .arg(stopLimit);
    else if (secondsSince(worker->lastSign()) > silentLimit)
        why = QStringLiteral("The step's worker gave no sign of life for %1 s.").arg(silentLimit);
    if (why.isEmpty()) return;
    pri.Error.red(why);
    // Given up: whatever it still sends is ignored.
    const int pos = indProc;
    disconnect(worker->workerSignals(), nullptr, this, nullptr);
    worker->killOrReset(true);
    worker->abandon();
    failStep(pos, why, true);
    nextProc();
}

StepRunner::StepLogFiles StepRunner::stepLogFiles(const dataTreePar& data) {
    return {data["Log"].toText(), historyLogFileName(data["outPathRoot"].toText()),
            data.stepOutName() + QStringLiteral(".log")};
}

StepRunner::Failure StepRunner::StepLogFiles::write(bool appendHistory) const {
    if (step.isEmpty()) return {}; // the record could not say where
    removeLeftTemporaries(step);
    Failure failed;
    if (appendHistory) {
        failed = {history, writeLogFile(history, log, true)};
        if (testSeams::logFileWritten) testSeams::logFileWritten(history);
    }
    if (QString why = writeLogFile(step, log, false); !why.isEmpty() && failed.why.isEmpty()) failed = {step, why};
    return failed;
}

void StepRunner::writeStepLog(const dataTreePar& data, bool appendHistory) { stepLogFiles(data).write(appendHistory); }

namespace {
// Whether the file's last bytes are `tail` (the whole file when `whole`).
bool fileEndsWith(const QString& file, const QByteArray& tail, bool whole) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() < tail.size() || (whole && f.size() != tail.size())) return false;
    return f.seek(f.size() - tail.size()) && f.read(tail.size()) == tail;
}
} // namespace

void StepRunner::writeMissingLogs(const dataTreePar& data) {
    const StepLogFiles files = stepLogFiles(data);
    if (files.step.isEmpty()) return;
    const QByteArray log = files.log.toUtf8();
    if (fileEndsWith(files.step, log, true)) return;
    // A kill between the history's append and the step log left the
    // section there: the store is appended once.
    files.write(!fileEndsWith(files.history, log, false));
}

void StepRunner::stopProcs(int pos) {
    if (pos < 0 || std::size_t(pos) >= counted_.size() || counted_[std::size_t(pos)]) return;
    if (!stored_[std::size_t(pos)] && workerAt_[std::size_t(pos)]) {
        // The worker ended without reporting (stopped before its body):
        // the step leaves the run stored, never marked running.
        failStep(pos, QStringLiteral("The step's worker ended without reporting its results."), true);
        nextProc();
        return;
    }
    counted_[std::size_t(pos)] = 1;
    ++contProc;
    if (contProc == nProc || (flagRun_ == RunControl::pausing && contProc == indProc + 1)) {
        for (const auto& w : procWorkers)
            disconnect(this, nullptr, w->workerSignals(), nullptr);
        procWorkers.clear();
        workerAt_.assign(workerAt_.size(), nullptr);
        // The run records are the caller's again: whatever a worker still
        // sends finds no step to write to.
        queue_.clear();
        inbox_.clear();
        resultsTimer_.stop();
        indProc = -1;
        flagRun_ = RunControl::idle;
        watchdog_.stop();
        emit runEnded();
    }
}
