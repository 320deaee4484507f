/*
 * Carries one image pair through its stages: reading the frames, running the engine, then saving
 * and summing the field. Each stage returns a PairStage, which applyStage folds into the pair's
 * PairTaskResult while telling the caller whether to go on; runPairTask wraps such a body and
 * turns what it throws into an error text. Status bits add up along the way, and an index of -1
 * marks a result that is not to be logged. callBackPIV hands the result to the progress signal and
 * answers with the stop flag.
 */
#include "processing/pairTask.h"

#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/procTools.h"
#include "core/testSeams.h"
#include "engine/Fluxa_lib.h"
#include "processing/resultUnits.h"
#include "processing/resultWriters.h"

#include <algorithm>
#include <stdexcept>

namespace {
const QString kErr = QStringLiteral("\n!!!!!!!!!! ");

// Sets no status bit itself; readFramesStage adds its own. With repeated set, applyStage drops the
// index so that the same error is not logged again.
PairStage failed(const QString& what, const QString& error, bool repeated = false) {
    PairStage s;
    s.next = PairStage::Next::failed;
    s.text = kErr + what + QStringLiteral(":\n") + error + QLatin1Char('\n');
    s.repeated = repeated;
    return s;
}

PairStage stopped() {
    PairStage s;
    s.next = PairStage::Next::stopped;
    return s;
}
} // namespace

// ---------------------------------------------------------------- results

Value PairTaskResult::var() const {
    return Value::listOf({index, text, fieldData});
}

// Reads the order that var() writes. A value that is not a list of three leaves index, text and
// field at their defaults and keeps the flag.
PairTaskResult PairTaskResult::fromFlagVar(int flag, const Value& var) {
    PairTaskResult r;
    r.status = flag;
    if (var.isList() && var.size() == 3) {
        r.index = var[0].toInt();
        r.text = var[1].toText();
        r.fieldData = var[2];
    }
    return r;
}

void pairTaskStarts(int i, const ParForEvent& eventExit) {
    if (testSeams::pairTaskStart)
        testSeams::pairTaskStart(i, [&eventExit](double seconds) {
            // The test's delay waits on the exit event rather than sleeping, so a stop can end it
            // early.
            return eventExit.wait(std::chrono::duration<double>(seconds));
        });
}

std::pair<int, Value> exitNoLog(PairTaskResult r) {
    r.index = -1;
    return r.toFlagVar();
}

std::pair<int, Value> runPairTask(PairTaskResult r, int i, int procId, int numProcs, int attachOn,
                                  const std::function<bool(PairTaskResult&)>& body,
                                  const std::function<Value()>& fieldData) {
    try {
        // False means a stage ended the pair: the result goes back at once, without a field.
        if (!body(r)) return r.toFlagVar();
    } catch (...) {
        r.status |= FLAG_GENERIC_ERROR;
        r.index = i;
        r.text += printException(QString(), true);
    }
    // Only some calls carry the field: with numProcs 4, those with procId 0, 4, 8 and so on, and
    // only if the status has a bit of attachOn. The max avoids a division by zero.
    if (procId % std::max(1, numProcs) == 0 && (r.status & attachOn)) r.fieldData = fieldData();
    return r.toFlagVar();
}

// ---------------------------------------------------------------- stages

bool applyStage(PairTaskResult& r, const PairStage& stage) {
    r.status |= stage.status;
    r.text += stage.text;
    // Prints the whole text gathered for the pair so far, not this stage's alone.
    if (stage.print) prLock(r.text);
    if (stage.next == PairStage::Next::goOn) return true;
    // A new failure keeps its index; a stop or a repeated failure loses it, though its status bits
    // stay.
    if (stage.next == PairStage::Next::stopped || stage.repeated) r.index = -1;
    return false;
}

PairStage readFramesStage(const QString& inpPath, const QStringList& files,
                          const std::vector<const NdArray*>& backgrounds, int storedStatus,
                          const ParForEvent& eventExit, std::vector<NdArray>& images,
                          const std::function<void(std::vector<NdArray>&)>& prepare) {
    images.assign(static_cast<std::size_t>(files.size()), NdArray());
    // Declared outside the try because the catch names the file being read by it; value() gives an
    // empty name when there are no files.
    qsizetype k = 0;
    try {
        for (k = 0; k < files.size(); ++k) {
            if (eventExit.is_set()) return stopped();
            NdArray& image = images[static_cast<std::size_t>(k)];
            image = readImage(inpPath + files[k]);
            // The list may be shorter than the files or hold null entries; such a frame stays as
            // read.
            if (static_cast<std::size_t>(k) < backgrounds.size() && backgrounds[static_cast<std::size_t>(k)])
                subtractBackground(image, *backgrounds[static_cast<std::size_t>(k)]);
        }
        // A failure of the preparation names the last frame.
        k = files.size() - 1;
        if (prepare) prepare(images);
    } catch (...) {
        PairStage s = failed(QStringLiteral("Error while reading the image ") + files.value(k), exceptionMessage(),
                             (storedStatus & FLAG_READ_ERR[0]) != 0);
        s.status = FLAG_READ_ERR[0];
        s.print = true;
        return s;
    }
    PairStage s;
    s.status = FLAG_READ[0];
    return s;
}

PairStage runEngineStage(int storedStatus, const std::function<int()>& run) {
    // An engine error after a read that succeeded before is not logged again.
    const bool repeated = (storedStatus & FLAG_READ[0]) != 0;
    int code = 0;
    try {
        code = run();
    } catch (const Fluxa_lib::EngineError& e) {
        return failed(QStringLiteral("Error while processing data"), QString::fromStdString(e.reason()), repeated);
    } catch (...) {
        return failed(QStringLiteral("Error while processing data"), exceptionMessage(), repeated);
    }
    // The engine tells a stop by its return code, not by throwing. Without this test a broken-off
    // pair would get the processed bit.
    if (code == Fluxa_lib::PIV_STOPPED) return stopped();
    PairStage s;
    s.status = FLAG_PROC[0];
    return s;
}

// The missing-file bit counts only beside the finalised one; without the latter the pair is
// computed in full.
PairWork pairWork(int storedStatus) {
    if (!(storedStatus & FLAG_FINALIZED[0])) return PairWork::compute;
    return storedStatus & FLAG_FILE_MISSING ? PairWork::rewrite : PairWork::skip;
}

int storedPairStatus(const dataTreePar& data, int i) {
    const Value& pim = data["list_pim"];
    // An index outside the list gives 0, which pairWork takes as a pair to compute.
    return i >= 0 && static_cast<std::size_t>(i) < pim.size() ? pim[static_cast<std::size_t>(i)].toInt() : 0;
}

void skipFinalisedPair(PairTaskResult& r) {
    // Assigned, not added, and without FLAG_CALLBACK_INTERNAL, which saveAndSumStage sets only for
    // a pair it has summed.
    r.status = FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0];
    r.index = -1;
}

int pairStatusOf(PairWork work, int status) {
    if (work != PairWork::rewrite) return status;
    const bool written = status & FLAG_FINALIZED[0];
    // A rewritten pair stays finalised even when its file could not be written; the missing bit
    // then makes pairWork choose rewrite again. The internal bit is cleared whatever the stage
    // set.
    return (status & ~FLAG_CALLBACK_INTERNAL) | FLAG_FINALIZED[0] | (written ? 0 : FLAG_FILE_MISSING);
}

namespace {
// A field in result units: scaled in place when its arrays are its own, or
// else on copies of the arrays it scales.
std::vector<NdArray> inResultUnits(const dataTreePar& data, std::vector<NdArray> field, const QStringList& names) {
    toResultUnits(data, field, names);
    return field;
}
} // namespace

PairStage saveAndSumStage(const dataTreePar& data, int i, MediaPIV* sums,
                          const std::function<std::vector<NdArray>()>& makeField,
                          const std::function<QString()>& makeTable, std::vector<NdArray>& field) {
    try {
        field = makeField();
        const QStringList names = data["namesPIV"].record()["instVel"].toTextList();
        // Turned into result units once: the file's copy goes on to the
        // live plot; without a file the summed field itself is turned.
        const bool saves = data.savesResults();
        std::vector<NdArray> written;
        // Caught apart from the outer try so that a failed save gets its own message; it returns
        // before the field is summed.
        try {
            if (saves) {
                written = inResultUnits(data, field, names);
                writeResults(data, Value(i + 1), written, names);
            }
        } catch (...) {
            return failed(QStringLiteral("Error while saving the results"), exceptionMessage());
        }
        const QString table = makeTable();
        // Comes after the file and the table, so a failure in either leaves the sums untouched,
        // and before the conversion below, so the sums take the field as makeField gave it.
        if (sums) sums->sum(field);
        field = saves ? std::move(written) : inResultUnits(data, std::move(field), names);
        PairStage s;
        s.status = FLAG_FINALIZED[0] | (sums ? FLAG_CALLBACK_INTERNAL : 0);
        s.text = QLatin1Char('\n') + table;
        return s;
    } catch (...) {
        return failed(QStringLiteral("Error while finalizing the PIV process"), exceptionMessage());
    }
}

// Moves the arrays out and leaves field empty, so it has to be the last use of the field.
Value liveField(std::vector<NdArray>& field) {
    Value::List arrays;
    for (NdArray& a : field) arrays.emplace_back(std::move(a));
    field.clear();
    return Value(std::move(arrays));
}

// ---------------------------------------------------------------- the parallel for

Value runArgs(const dataTreePar& data, int numProcs) {
    return Value::listOf({Value(data), numProcs});
}

dataTreePar& runRecordOf(Value& args) {
    // The cast is unchecked: args must come from runArgs, which puts the run record first.
    return static_cast<dataTreePar&>(args[0].record());
}

int numProcsOf(const Value& args) {
    return std::max(1, args[1].toInt());
}

bool callBackPIV(bool flag, double, int procId, int flagOut, const Value&, Value& VarOut,
                 const ProgressSignal& signal_res) {
    if (flag && VarOut.isList() && VarOut.size() == 3) {
        signal_res(procId, VarOut[0].toInt(), flagOut, VarOut[2], VarOut[1].toText());
        // Emptied once sent, so that the returned value does not go on holding the pair's arrays.
        VarOut[2] = Value(Value::List{});
    }
    // Answered even when there was nothing to signal; true once a stop is asked for.
    return FlagStopWorkers.load() != 0;
}

// ---------------------------------------------------------------- images

namespace {
using DType = NdArray::DType;

// Plain unsigned subtraction would wrap: in 8 bits, 3 - 5 would become 254, here it is 0, while 9
// - 5 gives 4.
template <class T> void subtractSaturating(T* p, const T* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        p[i] = p[i] > b[i] ? static_cast<T>(p[i] - b[i]) : T(0);
}

QString shapeText(const NdArray& a) {
    QStringList parts;
    for (auto d : a.shape())
        parts << QString::number(d);
    return parts.join(QLatin1Char('x'));
}
} // namespace

// Changes the image in place and needs equal shapes. Two 16-bit or two 8-bit arrays are worked on
// directly; other combinations go element by element through double, with the same floor at 0.
void subtractBackground(NdArray& image, const NdArray& background) {
    if (image.shape() != background.shape())
        throw std::invalid_argument(
            QStringLiteral("The minimum background image (%1) and the image (%2) differ in size")
                .arg(shapeText(background), shapeText(image))
                .toStdString());
    const std::size_t n = image.size();
    if (image.dtype() == background.dtype() && image.dtype() == DType::UInt16)
        subtractSaturating(image.mutableData<std::uint16_t>(), background.data<std::uint16_t>(), n);
    else if (image.dtype() == background.dtype() && image.dtype() == DType::UInt8)
        subtractSaturating(image.mutableData<std::uint8_t>(), background.data<std::uint8_t>(), n);
    else
        for (std::size_t i = 0; i < n; ++i)
            image.set(i, std::max(0.0, image.at(i) - background.at(i)));
}

int backgroundSlot(int pair, int frame, bool flagTR) {
    // With flagTR, odd pairs swap the two slots: pair 3 takes slot 1 for frame 0 and slot 0 for
    // frame 1, while pair 2 keeps them. The swap needs frame to be 0 or 1.
    return flagTR && pair % 2 == 1 ? 1 - frame : frame;
}
