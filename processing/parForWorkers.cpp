#include "processing/parForWorkers.h"

#include "core/Fluxa_pypacks.h"
#include "core/atomicWrite.h"
#include "core/dataTreePar.h"
#include "core/procTools.h"
#include "core/testSeams.h"
#include "processing/earlierPairs.h"
#include "processing/pairTask.h"
#include "processing/pivParFor.h"
#include "processing/stereoParFor.h"
#include "processing/storedSums.h"
#include "processing/preProcParFor.h"
#include "processing/resultWriters.h"

#include <QFileInfo>

#include <chrono>
#include <stdexcept>

namespace {
// Sums that do not match the pairs the step finalised before this run (the
// sums file held another run's, was lost, or went on without this record): a
// result made from them would be wrong, and only a new run of the whole step
// mends them.
class UnmatchedSumsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws UnmatchedSumsError when the sums restored at the start (`summed`)
// cannot continue the pairs finalised before (`finalised`). The run control
// refuses such a step at its start; this holds for any other way in.
void requireEarlierPairs(std::int64_t summed, int finalised, const QString& file, const QString& result,
                         bool countedTwiceMatters) {
    if (const QString text = unmatchedSumsText(summed, finalised, file, result, countedTwiceMatters); !text.isEmpty())
        throw UnmatchedSumsError(text.toStdString());
}

// The step's error text: a file the disk refused, or sums that do not match
// its pairs, are the user's to mend, told plainly with the file they name;
// any other failure with the full report.
QString stepFailureText(const QString& name, const std::exception_ptr& error) {
    if (!error) return printException(name, true, error);
    try {
        std::rethrow_exception(error);
    } catch (const FileWriteError& e) {
        return QString::fromUtf8(e.what());
    } catch (const UnmatchedSumsError& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return printException(name, true, error);
    }
}

// The pairs finalised before or in this run (flags: this run's words) whose
// result files are not on disk.
std::vector<int> pairFilesNotOnDisk(const dataTreePar& data, const std::vector<int>& flags) {
    std::vector<int> missing;
    const int nimg = data["nimg"].toInt();
    for (int i = 0; i < nimg; ++i) {
        const int done = (std::size_t(i) < flags.size() ? flags[std::size_t(i)] : 0) | storedPairStatus(data, i);
        if ((done & FLAG_FINALIZED[0]) && !QFileInfo::exists(data.resF(Value(i + 1)))) missing.push_back(i);
    }
    return missing;
}

template <class A> A& accumulatorIn(Value& v) {
    if (v.isAccumulator())
        if (auto* a = dynamic_cast<A*>(&v.accumulator())) return *a;
    throw std::runtime_error("The parallel for returned no accumulator of the step's kind");
}
} // namespace

// ---------------------------------------------------------------- base

void ParForWorker::DeleteLater::operator()(QObject* o) const {
    if (o) o->deleteLater(); // it lives on the run control's thread
}

ParForWorker::ParForWorker(int indWorker, int indProc, int numMaxProcs, ParForPool* pfPool, ParForMul* parForMul,
                           QString nameWorker)
    : pfPool(pfPool), parForMul(parForMul), numMaxProcs(numMaxProcs),
      signals_(new WorkerSignals), nameWorker_(std::move(nameWorker)), indWorker_(indWorker),
      indProc_(indProc), lastSign_(std::chrono::steady_clock::now().time_since_epoch().count()) {}

void ParForWorker::beat() {
    lastSign_.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

ParForWorker::~ParForWorker() = default;

void ParForWorker::wake() {
    { std::lock_guard lock(waitMutex_); }
    waitCv_.notify_all();
}

template <class Pred, class OnPause> bool ParForWorker::waitUntil(Pred pred, OnPause onPause) {
    const auto pause = std::chrono::duration<double>(SleepTime_Workers);
    std::unique_lock lock(waitMutex_);
    while (!pred()) {
        if (abandoned_.load()) return false;
        waitCv_.wait_for(lock, pause);
        if (pred()) break;
        if (abandoned_.load()) return false;
        lock.unlock();
        onPause();
        lock.lock();
    }
    return true;
}

void ParForWorker::killOrReset(bool isKilled) {
    isKilled_.store(isKilled);
    wake();
}

void ParForWorker::updateIndProc(int indProc) {
    indProc_.store(indProc);
    wake();
}

void ParForWorker::setNumCallBackTot(int numCallBackTotOk) {
    numCallBackTotOk_.store(numCallBackTotOk);
    wake();
}

void ParForWorker::storeCompleted() {
    isStoreCompleted_.store(true);
    wake();
}

void ParForWorker::setData(const dataTreePar& d) {
    data = std::make_unique<dataTreePar>(d);
}

void ParForWorker::abandon() {
    abandoned_.store(true);
    wake();
}

void ParForWorker::run() {
    try {
        if (parForMul) parForMul->setNumUsedCores(numMaxProcs);
        bool stopped = false;
        waitUntil([this] { return indWorker_ == indProc_.load() || isKilled(); }, [] {});
        // A worker stopped before its turn never runs its body.
        if (indWorker_ != indProc_.load()) stopped = true;
        if (stopped || abandoned_.load()) {
            emit signals_->completed();
            return;
        }
        beat();
        pri.Process.blue(QStringLiteral("%1 %2 started").arg(nameWorker_).arg(indWorker_));
        if (!data) {
            // Nothing to run and no record to report with: the run control
            // hands every worker its record before its turn.
            pri.Error.red(QStringLiteral("%1 %2 has no run record").arg(nameWorker_).arg(indWorker_));
            emit signals_->completed();
            return;
        }
        try {
            mainFun();
        } catch (...) {
            emitFinished(stepFailureText(QStringLiteral("ParForWorker"), std::current_exception()));
        }
        waitUntil([this] { return isStoreCompleted_.load(); }, [] {});
        emit signals_->completed();
        pri.Process.blue(QStringLiteral("%1 %2 completed").arg(nameWorker_).arg(indWorker_));
    } catch (...) {
        // Nothing may escape a pool thread; the run control still hears the end.
        pri.Error.red(printException(QStringLiteral("ParForWorker"), true));
        emit signals_->completed();
    }
}

void ParForWorker::emitFinished(const QString& errorText) {
    emit signals_->finished(std::make_shared<dataTreePar>(*data), errorText);
}

std::function<void(int, int, int, const Value&, const QString&)> ParForWorker::progressSignal() {
    WorkerSignals* s = signals_.get();
    return [this, s](int procId, int index, int status, const Value& fieldData, const QString& text) {
        beat();
        emit s->progress(procId, index, status, fieldData, text);
        if (testSeams::pairResultSent) testSeams::pairResultSent(index);
    };
}

ParForRunResult ParForWorker::runParFor(const ParForHooks& hooks, int numProcs, const QString& failureText) {
    const int nimg = (*data)["nimg"].toInt();
    std::vector<Value> names;
    names.reserve(static_cast<std::size_t>(std::max(0, nimg)));
    for (int i = 0; i < nimg; ++i)
        names.emplace_back(i);
    // Every look at the results is a sign of life, and the run's stop
    // request stops the tasks as the pause button does.
    ParForHooks watched = hooks;
    watched.callBack = [this, cb = hooks.callBack](bool newData, double perc, int procId, int flag,
                                                   const Value& name, Value& var) {
        beat();
        const bool stop = cb && cb(newData, perc, procId, flag, name, var);
        return stop || isKilled();
    };
    try {
        if (!parForMul) throw std::runtime_error("The parallel pool has not been started");
        parForMul->setNumUsedCores(numProcs);
        if (pfPool) return parForMul->parForExtPool(*pfPool, names, runArgs(*data, numProcs), watched);
        return parForMul->simpleFor(names, runArgs(*data, numProcs), watched);
    } catch (...) {
        PrintQZ().printEvidenced({failureText});
        throw;
    }
}

void ParForWorker::endRun(const ParForRunResult& result, int expected, const QString& errorText,
                          bool outputsWritten) {
    int n = 0;
    for (int flag : result.flags) {
        if (flag & FLAG_CALLBACK_INTERNAL) ++expected;
        if (flag != 0) ++n;
    }
    (*data)["flagParForCompleted"] = true;
    flagParForCompleted_.store(true);
    pri.Time.blue(QStringLiteral("%1: parallel for completed").arg(nameWorker_));
    waitUntil([&] { return numCallBackTotOk_.load() == expected; },
              [&] {
                  pri.Process.blue(QStringLiteral("%1: waiting for the results to be handled (%2 of %3)")
                                       .arg(nameWorker_)
                                       .arg(numCallBackTotOk_.load())
                                       .arg(expected));
              });
    // A step whose own outputs are missing is not finished, whatever its
    // pairs: run again, it rewrites them from the stored sums.
    (*data)["FlagFinished"] = outputsWritten && (*data)["nimg"].toInt() == n;
    emitFinished(errorText);
}

template <class A>
void ParForWorker::endBody(ParForRunResult& result, const QString& name, const QString& field, int expected,
                           const std::function<bool(A&)>& write) {
    if (result.flagError) {
        // The pairs of the tasks that ended count as done and a resumed run
        // skips them: their sums must stay.
        if (result.p.isAccumulator() && dynamic_cast<A*>(&result.p.accumulator())) (*data)[field] = result.p;
        emitFinished(stepFailureText(name, parForMul->exception()));
        return;
    }
    QString errorText;
    A& merged = accumulatorIn<A>(result.p);
    bool onDisk = false;
    try {
        onDisk = write(merged);
    } catch (...) {
        errorText += stepFailureText(name, std::current_exception()) + QLatin1Char('\n');
    }
    (*data)[field] = result.p;
    endRun(result, expected, errorText, onDisk && errorText.isEmpty());
}

// ---------------------------------------------------------------- minimum

MIN_ParFor_Worker::MIN_ParFor_Worker(int indWorker, int indProc, int numMaxProcs, ParForPool* pfPool,
                                     ParForMul* parForMul)
    : ParForWorker(indWorker, indProc, numMaxProcs, pfPool, parForMul, QStringLiteral("calcMin_Worker")) {}

void MIN_ParFor_Worker::calcmin() {
    // The stop flag is cleared by the run control when it starts the step,
    // never here: a pause pressed just before the body starts is kept.
    data->compMin().restoreMin();
    const std::int64_t restored = data->compMin().fewestPairs();
    const int expected = (*data)["numFinalized"].toInt();
    emit workerSignals()->initialized();
    pri.Time.blue(QStringLiteral("calcmin: start"));
    ParForRunResult result =
        runParFor(minHooks(progressSignal()), numMaxProcs,
                  QStringLiteral("Calcmin exception raised.\nThis should never happen."));
    endBody<CompMin>(result, QStringLiteral("calcmin"), QStringLiteral("compMin"), expected, [&](CompMin& mi) {
        requireEarlierPairs(restored, expected, mi.outName(), QStringLiteral("minimum background"), false);
        if (mi.nslots() == 0 || mi.contab(0) == 0) return true;
        mi.calcMed();
        std::vector<NdArray> images;
        for (int k = 0; k < mi.nslots(); ++k)
            images.push_back(mi.Imin(k));
        saveMin(*data, images);
        return true;
    });
}

// ---------------------------------------------------------------- PIV

PIV_ParFor_Worker::PIV_ParFor_Worker(int indWorker, int indProc, int numMaxProcs, ParForPool* pfPool,
                                     ParForMul* parForMul)
    : ParForWorker(indWorker, indProc, numMaxProcs, pfPool, parForMul, QStringLiteral("PIV_Worker")) {}

void PIV_ParFor_Worker::convertEarlierPairFiles() {
    if (!convertsEarlierPairs(*data)) {
        // The files of its pairs are in the result units: a record of a
        // conversion has nothing left to tell.
        if ((*data)["pairsInResultUnits"].toBool() && data->savesResults()) forgetConversionRecord(*data);
        (*data)["pairsInResultUnits"] = true;
        return;
    }
    const EarlierPairsConversion conversion = convertEarlierPairs(
        *data,
        [this](int done, int total) {
            beat();
            if (conversionProgressTold(done, total)) emit workerSignals()->conversionProgress(done, total);
            if (done % 100 == 0 || done == total)
                pri.Process.blue(QStringLiteral("%1: pair files of an earlier version converted to mm and m/s: %2 of %3")
                                     .arg(nameWorker())
                                     .arg(done)
                                     .arg(total));
        },
        [this] { return isKilled(); });
    Value& raised = (*data)["warnings"][1];
    const auto raise = [&raised](const QString& text) {
        raised = raised.toText() + (raised.toText().isEmpty() ? QString() : QStringLiteral("\n")) + text;
    };
    if (!conversion.failed.isEmpty()) raise(conversion.failed.join(QLatin1Char('\n')));
    if (!conversion.complete) {
        raise(QStringLiteral("The run was paused while the pair files of an earlier version were converted to mm and "
                             "m/s: Run goes on with the files not yet converted."));
        return;
    }
    // The files that failed are told; the files of the pairs to come are in
    // the result units: a later continue converts nothing twice.
    (*data)["pairsInResultUnits"] = true;
}

void PIV_ParFor_Worker::runPIVParFor() {
    const bool stereo = data->Step() == StepTypes::spiv;
    const QString name = stereo ? QStringLiteral("runStereoPIVParFor") : QStringLiteral("runPIVParFor");
    // The sums stay as stored until a task adds to them (saveAndMean).
    const std::int64_t restored = data->mediaPIV().cont();
    const int numUsedProcs = std::max(1, (*data)["numUsedProcs"].toInt());
    const int expected = (*data)["numFinalized"].toInt();
    emit workerSignals()->initialized();
    pri.Time.blue(name + QStringLiteral(": start"));
    convertEarlierPairFiles();
    if (!(*data)["pairsInResultUnits"].toBool()) {
        // Paused between two files: no pair is computed while a file of an
        // earlier pair is still in pixels, and the step stays as it was.
        emitFinished(QString());
        return;
    }
    ParForRunResult result = runParFor(stereo ? stereoHooks(progressSignal()) : pivHooks(progressSignal()), numUsedProcs,
                                       name + QStringLiteral(" exception raised\nThis should never happen "));
    endBody<MediaPIV>(result, name, QStringLiteral("mediaPIV"), expected, [&](MediaPIV& me) {
        requireEarlierPairs(restored, expected, me.outName(), QStringLiteral("mean"), true);
        if (!data->savesResults()) return true;
        // A folder emptied during the run takes files written before: every
        // finalised pair is looked at, a stat each.
        missingPairFiles_ = pairFilesNotOnDisk(*data, result.flags);
        if (me.cont() > 0) {
            me.calcMedia();
            const TABpar& names = (*data)["namesPIV"].record();
            std::vector<NdArray> Var;
            for (const QString& f : names["avgVelFields"].toTextList())
                Var.push_back(me.arr(f));
            saveResults(*data, Value(-1), Var, names["avgVel"].toTextList());
        }
        return missingPairFiles_->empty();
    });
}
