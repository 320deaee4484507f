/*
 * Feeds minimum-background items through the shared pair-task runner. The first item of a pool
 * task makes that task's context and is then processed like a later one, so a task's images all
 * fold into one accumulator. The hooks then copy that accumulator out and merge it into the run
 * record, which the work on the items only reads. An item's outcome travels as status bits and log
 * text, gathered over its cameras.
 */
#include "processing/preProcParFor.h"

#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/procTools.h"

#include <algorithm>

// The list holds one equal block per camera, with frames a and b alternating inside it. With
// FlagTR set, items advance by four entries instead of two. For 40 files and 2 cameras, camera 1,
// item 3, frame 1 is entry 20 + 6 + 1 = 27, or 20 + 12 + 1 = 33 with FlagTR.
int minImageIndex(const dataTreePar& data, int cam, int i, int k) {
    const int ncam = std::max(1, data["ncam"].toInt());
    const int perCamera = static_cast<int>(data["list_Image_Files"].size()) / ncam;
    const int m = data["FlagTR"].toBool() ? 2 : 1;
    return cam * perCamera + m * 2 * i + k;
}

std::tuple<int, Value, std::shared_ptr<MinTaskContext>> initMIN(ParForEvent& eventFerma, int iImg, int procId,
                                                                const dataTreePar& data, int numMaxProcs) {
    auto P = std::make_shared<MinTaskContext>();
    P->compMin = CompMin(data["ncam"].toInt(), 2);
    // Only the address is kept, so the event must outlive the context; procMIN dereferences it at
    // once.
    P->eventExit = &eventFerma;
    auto [flag, var] = procMIN(iImg, procId, *P, data, numMaxProcs);
    return {flag, std::move(var), std::move(P)};
}

std::pair<int, Value> procMIN(int i, int procId, MinTaskContext& P, const dataTreePar& data,
                              int numMaxProcs) {
    pairTaskStarts(i, *P.eventExit);
    const auto body = [&](PairTaskResult& r) {
        // A stop is honoured only before the item's first image: an item is
        // done whole or not at all, so a resume never skips a camera of it.
        if (P.eventExit->is_set()) return false;
        const int ncam = std::max(1, data["ncam"].toInt());
        const Value& pims = data["list_pim"];
        const int pim =
            static_cast<std::size_t>(i) < pims.size() ? pims[static_cast<std::size_t>(i)].toInt() : 0;
        const QString inpPath = data["inpPath"].toText();
        const double sogliaNoise = data["SogliaNoise_Min"].toDouble();
        const double sogliaStd = data["SogliaStd_Min"].toDouble();
        // j is also the accumulator slot: for two cameras, 0 to 3 mean camera 0 a, camera 0 b,
        // camera 1 a, camera 1 b.
        for (int j = 0; j < 2 * ncam; ++j) {
            const int k = j % 2;
            const int cam = (j / 2) % ncam;
            const auto idx = static_cast<std::size_t>(minImageIndex(data, cam, i, k));
            const QString name = data["list_Image_Files"][idx].toText();
            r.text += name + QLatin1Char('\n');
            // A missing or unreadable image is noted and passed over; the item's other images are
            // still folded in.
            if (!data["list_eim"][idx].toBool()) {
                r.index = i;
                r.status |= FLAG_READ_ERR[k];
                r.text += QStringLiteral("!!!!!!!!!! The file ") + name + QStringLiteral(" is missing!\n");
                continue;
            }
            // These bits come from an earlier run and stand for the frame in the whole item, not
            // for one camera. Folding the image in again would count it twice in the sum.
            if (pim & FLAG_PROC[k]) {
                r.status |= FLAG_PROC[k] | FLAG_READ[k] | FLAG_FINALIZED[k];
                if (k == 1) return false;
                continue;
            }
            NdArray image;
            try {
                image = readImage(inpPath + name);
            } catch (...) {
                r.status |= FLAG_READ_ERR[k];
                r.text += QStringLiteral("!!!!!!!!!! Error reading ") + name + QStringLiteral(":\n") +
                          exceptionMessage() + QLatin1Char('\n');
                prLock(r.text.chopped(1));
                r.index = i;
                continue;
            }
            r.status |= FLAG_READ[k];
            if (CompMin::checkImg(image, sogliaNoise, sogliaStd)) {
                P.compMin.minSum(image, j);
                r.status |= FLAG_PROC[k] | FLAG_FINALIZED[k];
            } else {
                r.text += QStringLiteral("The gray levels in ") + name +
                          QStringLiteral(
                              " are too small! Please, check the image or change the minimum allowed value "
                              "and standard deviation thresholds in the Validation box!\n");
                // Processed but not finalized: the image was read and judged, yet adds nothing to
                // the minimum or the sum.
                r.status |= FLAG_PROC[k];
            }
            r.index = i;
            r.status |= FLAG_CALLBACK_INTERNAL;
        }
        return true;
    };
    return runPairTask(PairTaskResult(), i, procId, numMaxProcs, FLAG_PROC_AB, body,
                       [&] { return P.compMin.field("Imin"); });
}

Value finalMIN(int, MinTaskContext& P, const dataTreePar&, int) {
    return Value(std::make_unique<CompMin>(P.compMin));
}

// A task that did no work leaves the record's accumulator untouched, but the current total is
// still returned as a copy. An accumulator of another type makes the reference cast throw
// std::bad_cast.
Value saveAndMin(int, bool flagHasWorked, const Value& compMin, dataTreePar& data, int) {
    if (flagHasWorked && compMin.isAccumulator())
        data.compMin().calcMin(dynamic_cast<const CompMin&>(compMin.accumulator()));
    return Value(std::make_unique<CompMin>(data.compMin()));
}

bool callBackMin(bool flag, double perc, int procId, int flagOut, const Value& name, Value& VarOut,
                 const ProgressSignal& signal_res) {
    return callBackPIV(flag, perc, procId, flagOut, name, VarOut, signal_res);
}

ParForHooks minHooks(ProgressSignal signal_res) {
    return pairTaskHooks<MinTaskContext>(initMIN, procMIN, finalMIN, saveAndMin, callBackMin,
                                         std::move(signal_res));
}
