#pragma once
// What every pair task of the parallel for shares: the result of one pair
// or item, the run's extra arguments, the forwarding callback, the hooks of
// a task family, and the stages of a PIV pair (read the frames, run the
// engine, save and sum the field), each of which gives its status bits and
// its text. The planar and the stereo pair tasks chain the same stages; the
// minimum task shares the end of a task.
//
// The run's extra arguments (the Value the parallel for copies into every
// task) are the list [run record, number of pool tasks]; see runArgs.

#include "core/Accumulators.h"
#include "core/Value.h"
#include "processing/parForMulti.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class dataTreePar;

// ---------------------------------------------------------------- results

// The start of pair or item i, where a test may step in.
void pairTaskStarts(int i, const ParForEvent& eventExit);

// What a task returns for one pair or item: the status word (FLAG_* bits)
// and the triple (result index, text, field data). An index of -1 tells the
// receiver to count the result without logging its text or storing its
// status word.
struct PairTaskResult {
    int status = 0;
    int index = -1;
    QString text;
    Value fieldData = Value(Value::List{});

    // The var stored by the parallel for: [index, text, field data].
    Value var() const;
    std::pair<int, Value> toFlagVar() const { return {status, var()}; }
    static PairTaskResult fromFlagVar(int flag, const Value& var);
};

// The result with index -1 (counted, neither logged nor stored).
std::pair<int, Value> exitNoLog(PairTaskResult r);

// Runs one pair or item of a task. `body` fills the result and returns true
// when it reached the end of the item (false: the result stands as it is).
// A failure that escapes it adds FLAG_GENERIC_ERROR, the item's index and
// the exception report. At the end, task 0 of numProcs attaches fieldData()
// for the live display when the status word has a bit of `attachOn`.
std::pair<int, Value> runPairTask(PairTaskResult r, int i, int procId, int numProcs, int attachOn,
                                  const std::function<bool(PairTaskResult&)>& body,
                                  const std::function<Value()>& fieldData);

// ---------------------------------------------------------------- stages of a PIV pair

// What one stage of a pair gives: the status bits it adds, the text it
// appends, and whether the pair goes on.
struct PairStage {
    enum class Next {
        goOn,
        stopped, // the exit event: the pair ends without log
        failed,  // the pair ends with this text
    };
    int status = 0;
    QString text;
    Next next = Next::goOn;
    // A failure the stored status word already shows: counted, not logged
    // again.
    bool repeated = false;
    // The pair's whole text goes to the console at once.
    bool print = false;
};

// Adds a stage to the pair's result; false when the pair ends here.
bool applyStage(PairTaskResult& r, const PairStage& stage);

// The frames of a pair, read in order from inpPath + files[k], each minus
// backgrounds[k] when that is not null, then `prepare` on all of them (the
// planar crop and turns). A stop between frames ends the pair without log.
PairStage readFramesStage(const QString& inpPath, const QStringList& files,
                          const std::vector<const NdArray*>& backgrounds, int storedStatus,
                          const ParForEvent& eventExit, std::vector<NdArray>& images,
                          const std::function<void(std::vector<NdArray>&)>& prepare = {});

// The engine's run of a pair; `run` returns the engine's code
// (Fluxa_lib::PIV_STOPPED after a stop).
PairStage runEngineStage(int storedStatus, const std::function<int()>& run);

// What a PIV pair task does with a pair, by its stored status word: a pair
// finalised before is skipped, unless its result file went missing
// (FLAG_FILE_MISSING): it is then computed again only to write that file,
// its field being in the sums already.
enum class PairWork { compute, rewrite, skip };
PairWork pairWork(int storedStatus);
// The stored status word of pair i (0 beyond the run record's list).
int storedPairStatus(const dataTreePar& data, int i);

// The result of a skipped pair: finalised, counted before, not logged.
void skipFinalisedPair(PairTaskResult& r);

// The pair's field (from makeField, in pixels) written as result file
// i + 1 and added to the task's sums (none when sums is null: a rewritten
// pair, counted before), and the engine's statistics table (from makeTable)
// in the text; `field` gets it in the result units of the file
// (toResultUnits), for the live plot.
// A field that is not written is not summed: a pair done again after a
// pause must never be counted twice.
PairStage saveAndSumStage(const dataTreePar& data, int i, MediaPIV* sums,
                          const std::function<std::vector<NdArray>()>& makeField,
                          const std::function<QString()>& makeTable, std::vector<NdArray>& field);

// The status word of a pair task's result for a pair of `work`: a rewritten
// pair was counted before, so never again, and stays finalised whatever
// happened now, its file missing until written.
int pairStatusOf(PairWork work, int status);

// The field a pair task hands to the live plot; `field` is left empty.
Value liveField(std::vector<NdArray>& field);

// ---------------------------------------------------------------- the parallel for

// The step worker's progress signal: procId, index, status, field data, text.
using ProgressSignal = std::function<void(int, int, int, const Value&, const QString&)>;

// Extra arguments of a run and their parts, as the hooks receive them.
Value runArgs(const dataTreePar& data, int numProcs);
dataTreePar& runRecordOf(Value& args);
int numProcsOf(const Value& args);

// Forwards a new result with signal_res (task, index, status word, field
// data, text), then empties the stored field data so the parallel for does
// not keep the arrays. True when the step is to stop (FlagStopWorkers).
bool callBackPIV(bool flag, double perc, int procId, int flagOut, const Value& name, Value& VarOut,
                 const ProgressSignal& signal_res);

// The parallel-for hooks of a pair-task family: each hook unpacks the run's
// extra arguments and calls the family's function with its own context.
template <class Context>
ParForHooks pairTaskHooks(std::tuple<int, Value, std::shared_ptr<Context>> (*init)(ParForEvent&, int, int,
                                                                                   const dataTreePar&, int),
                          std::pair<int, Value> (*proc)(int, int, Context&, const dataTreePar&, int),
                          Value (*final)(int, Context&, const dataTreePar&, int),
                          Value (*wrapUp)(int, bool, const Value&, dataTreePar&, int),
                          bool (*callBack)(bool, double, int, int, const Value&, Value&,
                                           const ProgressSignal&),
                          ProgressSignal signal_res) {
    ParForHooks h;
    h.initTask = [init](ParForEvent& eventExit, const Value& name, int procId, Value& args) {
        auto [flag, var, P] = init(eventExit, name.toInt(), procId, runRecordOf(args), numProcsOf(args));
        return std::tuple<int, Value, ParForState>{flag, std::move(var), std::move(P)};
    };
    h.task = [proc](const Value& name, int procId, ParForState& P, Value& args) {
        return proc(name.toInt(), procId, *std::static_pointer_cast<Context>(P), runRecordOf(args),
                    numProcsOf(args));
    };
    h.finalTask = [final](int procId, ParForState& P, Value& args) {
        return final(procId, *std::static_pointer_cast<Context>(P), runRecordOf(args), numProcsOf(args));
    };
    h.wrapUp = [wrapUp](int procId, bool flagHasWorked, const Value& fin, Value& args) {
        return wrapUp(procId, flagHasWorked, fin, runRecordOf(args), numProcsOf(args));
    };
    h.callBack = [callBack, signal = std::move(signal_res)](bool newData, double perc, int procId, int flag,
                                                            const Value& name, Value& var) {
        return callBack(newData, perc, procId, flag, name, var, signal);
    };
    return h;
}

// ---------------------------------------------------------------- images

// The image in place minus the background, saturating at 0 (a pixel darker
// than the background becomes 0, never a wrapped bright value). Throws
// std::invalid_argument when the sizes differ.
void subtractBackground(NdArray& image, const NdArray& background);

// Background slot of a pair's frame: the frame's own, except in
// time-resolved mode for an odd pair, whose frame a follows frame b of the
// pair before (and the other way round).
int backgroundSlot(int pair, int frame, bool flagTR);
