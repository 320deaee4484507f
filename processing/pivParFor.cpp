/*
 * Carries one pool task through a planar PIV step. `initPIV` builds the task's context and at once
 * runs the task's first pair through `procPIV`; later pairs go through `procPIV` with that same
 * context, so engine, backgrounds, frame buffers and running sums are reused. `finalPIV` then
 * hands out the sums, and `saveAndMean` adds them to the run record's mean. The parallel for's
 * exit event is read between the stages and from inside the engine, so a stop can also end a
 * running pair.
 */
#include "processing/pivParFor.h"

#include "core/Fluxa_pypacks.h"
#include "core/NdArrayVisit.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/procTools.h"
#include "core/transfTools.h"
#include "processing/Fluxa_PIV.h"
#include "processing/resultWriters.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// ---------------------------------------------------------------- images

namespace {
using DType = NdArray::DType;
} // namespace

void Image2PIV_Float(const NdArray& image, Fluxa_lib::ImageF& out) {
    // Checked before the resize, which reads `shape()[0]` and `shape()[1]`; an image of another
    // rank leaves `out` untouched.
    if (image.ndim() != 2) throw std::invalid_argument("The engine takes 2-D images only");
    out.resize(static_cast<Eigen::Index>(image.shape()[0]), static_cast<Eigen::Index>(image.shape()[1]));
    float* o = out.data();
    // One running index covers the whole image, which works because source and target are both
    // row-major: in a 3 x 4 image, element 5 is row 1, column 1 on both sides.
    visitTyped(image, [&](const auto* p) {
        for (std::size_t i = 0, n = image.size(); i < n; ++i)
            o[i] = static_cast<float>(p[i]);
    });
}

Fluxa_lib::ImageF Image2PIV_Float(const NdArray& image) {
    Fluxa_lib::ImageF out;
    Image2PIV_Float(image, out);
    return out;
}

// ---------------------------------------------------------------- engine fields

namespace {
// The byte count comes from the new array, not from the field, so the field's elements must be
// 8-byte doubles in the array's order: a 3 x 4 field copies 96 bytes.
NdArray toArray(const Fluxa_lib::Field2D& f) {
    NdArray a(DType::Float64, {f.rows(), f.cols()});
    std::memcpy(a.mutableBytes(), f.data(), a.byteSize());
    return a;
}
NdArray toArray(const Fluxa_lib::InfoField& f) {
    NdArray a(DType::Int32, {f.rows(), f.cols()});
    std::memcpy(a.mutableBytes(), f.data(), a.byteSize());
    return a;
}

// A result array of the engine by its attribute name in the schema.
NdArray engineField(const Fluxa_lib::PIV& piv, const QString& attribute) {
    if (attribute == QLatin1String("FCl")) return toArray(piv.FCl);
    if (attribute == QLatin1String("Info")) return toArray(piv.Info);
    if (attribute == QLatin1String("sn")) return toArray(piv.sn);
    // A schema name without a branch above ends in this exception, so a new entry in
    // `instVelFields` needs its branch here too.
    throw std::invalid_argument(
        QStringLiteral("The engine has no result field named %1").arg(attribute).toStdString());
}

QString imageName(const dataTreePar& data, int j) {
    return data["list_Image_Files"][static_cast<std::size_t>(j)].toText();
}
bool imageExists(const dataTreePar& data, int j) {
    return data["list_eim"][static_cast<std::size_t>(j)].toBool();
}

// The field of the pair in the output orientation: x, y, u, v, then the
// schema's further fields of the engine.
std::vector<NdArray> pairField(const PivTaskContext& P, const dataTreePar& data) {
    const Fluxa_lib::PIV& piv = *P.piv;
    auto xyuv = transfVect(P.OUT, toArray(piv.x), toArray(piv.y), toArray(piv.u), toArray(piv.v));
    std::vector<NdArray> field(xyuv.begin(), xyuv.end());
    // The first four names are taken by position to be x, y, u, v and are not looked up. With
    // seven names the loop fetches entries 4, 5 and 6, and the field ends up with seven arrays in
    // schema order.
    const QStringList names = data["namesPIV"].record()["instVelFields"].toTextList();
    std::vector<NdArray> rest;
    for (qsizetype k = 4; k < names.size(); ++k)
        rest.push_back(engineField(piv, names[k]));
    transfIm(P.OUT, 1, rest);
    for (NdArray& a : rest)
        field.push_back(std::move(a));
    return field;
}
} // namespace

// ---------------------------------------------------------------- tasks

int WrapperOutFromPIV::FunOut(int, int, const Fluxa_lib::PIV_Output*) {
    if (eventExit && eventExit->is_set()) {
        // The nonzero return asks the engine to stop; `flagFerma` keeps the -1 afterwards, as
        // nothing here sets it back.
        flagFerma = -1;
        return -1;
    }
    return 0;
}

// The context keeps bare pointers to `eventFerma`, so the event must outlive it. An unreadable
// background throws before any pair is run.
std::tuple<int, Value, std::shared_ptr<PivTaskContext>> initPIV(ParForEvent& eventFerma, int iImg, int procId,
                                                                const dataTreePar& data, int numUsedProcs) {
    auto P = std::make_shared<PivTaskContext>();
    P->piv = data2PIV(data, false);
    P->OUT = outputRecord(data);
    P->piv->Inp.FlagLog = 0;
    if (data["FlagMIN"].toBool()) {
        const Value& names = data["Imin"];
        for (std::size_t k = 0; k < 2; ++k) {
            const QString file =
                names.isList() && names.size() > 0 && names[0].isList() && names[0].size() > k
                    ? names[0][k].toText()
                    : QString();
            try {
                P->Imin[k] = readImage(file);
            } catch (...) {
                const QString message =
                    QStringLiteral("Error while opening historical minimum background image file: ") + file +
                    QStringLiteral(". PIV process will not be executed!");
                // The full details go to the log only; the exception thrown next carries the short
                // message.
                pri.Error.red(message + QStringLiteral("\n\nError details:\n") + exceptionMessage() +
                              QLatin1Char('\n'));
                throw std::runtime_error(message.toStdString());
            }
        }
    }
    P->Media = MediaPIV(data.Step());
    P->eventExit = &eventFerma;
    P->WraOut.eventExit = &eventFerma;
    P->fun = Fluxa_lib::GetPyFunction(P->WraOut);
    // The first pair is run here, after the sums, the event and the stop callback are in place,
    // because `procPIV` uses all three.
    auto [flag, var] = procPIV(iImg, procId, *P, data, numUsedProcs);
    return {flag, std::move(var), std::move(P)};
}

namespace {

// Pair i of camera 0 once both frames exist; false when the pair ended
// before its end.
bool pivPair(int i, PivTaskContext& P, const dataTreePar& data, PairTaskResult& r, std::vector<NdArray>& field) {
    // Frames lie in the list two by two: pair 3 uses files 6 and 7.
    const int j = 2 * i;
    const int pim = storedPairStatus(data, i);
    const PairWork work = pairWork(pim);
    if (work == PairWork::skip) {
        skipFinalisedPair(r);
        return false;
    }
    if (P.eventExit->is_set()) {
        // Index -1 has the item counted but not logged, so a pair stopped before it began leaves
        // no log entry.
        r.index = -1;
        return false;
    }
    const bool flagTR = data["FlagTR"].toBool();
    std::vector<const NdArray*> backgrounds;
    // The pointers refer to the context's own backgrounds, which outlive this call;
    // `backgroundSlot` picks which one belongs to frame k of this pair. The list stays empty when
    // no background is used.
    if (data["FlagMIN"].toBool())
        for (int k = 0; k < 2; ++k)
            backgrounds.push_back(&P.Imin[static_cast<std::size_t>(backgroundSlot(i, k, flagTR))]);
    std::vector<NdArray> images;
    const PairStage read =
        readFramesStage(data["inpPath"].toText(), {imageName(data, j), imageName(data, j + 1)}, backgrounds, pim,
                        *P.eventExit, images, [&P](std::vector<NdArray>& frames) { transfIm(P.OUT, 0, frames); });
    if (!applyStage(r, read)) return false;

    const PairStage run = runEngineStage(pim, [&] {
        Image2PIV_Float(images[0], P.frames[0]);
        Image2PIV_Float(images[1], P.frames[1]);
        // The frames now exist as floats, so the originals are released before the long engine
        // run.
        images.clear();
        // The swap gives the engine the new frames without a copy and leaves its former buffers in
        // `P.frames`, where the next pair's conversion reuses them if the size matches.
        P.piv->SwapImg(P.frames[0], P.frames[1]);
        // Catches a stop set during the conversion and reports it with the engine's own stop code,
        // so the stage handles both alike.
        if (P.eventExit->is_set()) return Fluxa_lib::PIV_STOPPED;
        return P.piv->PIV_Run(P.fun);
    });
    if (!applyStage(r, run)) return false;

    // A rewritten pair gets no accumulator: its field is already in the mean and would otherwise
    // count twice.
    const PairStage saved = saveAndSumStage(
        data, i, work == PairWork::rewrite ? nullptr : &P.Media, [&] { return pairField(P, data); },
        [&] { return printPIVLog(P.piv->PD); }, field);
    // The result is ignored because the pair has reached its end here, even when saving failed;
    // the status in `r` tells the difference.
    applyStage(r, saved);
    return true;
}

} // namespace

std::pair<int, Value> procPIV(int i, int procId, PivTaskContext& P, const dataTreePar& data,
                              int numUsedProcs) {
    pairTaskStarts(i, *P.eventExit);
    PairTaskResult r;
    r.index = i;
    std::vector<NdArray> field;
    // `field` is shared by reference: the body fills it and `liveField` reads it afterwards. It
    // stays empty for a pair that ends early.
    const auto body = [&](PairTaskResult& res) {
        const int j = 2 * i;
        res.text = imageName(data, j) + QLatin1Char('-') + imageName(data, j + 1);
        if (imageExists(data, j) && imageExists(data, j + 1)) return pivPair(i, P, data, res, field);
        // Names one file only: for pair 3, file 7 if file 6 exists, otherwise file 6, also when
        // both are missing.
        const int missing = imageExists(data, j) ? j + 1 : j;
        PairStage s;
        s.status = FLAG_READ_ERR[0];
        s.next = PairStage::Next::failed;
        s.repeated = (storedPairStatus(data, i) & FLAG_READ_ERR[0]) != 0;
        s.text = QStringLiteral("\n!!!!!!!!!! Error while reading the image ") + imageName(data, missing) +
                 QStringLiteral(":\nThe image file is missing!\n");
        applyStage(res, s);
        return true;
    };
    auto [status, var] = runPairTask(std::move(r), i, procId, numUsedProcs, FLAG_FINALIZED[0], body,
                                     [&] { return liveField(field); });
    return {pairStatusOf(pairWork(storedPairStatus(data, i)), status), std::move(var)};
}

// The sums are copied, so the context keeps its own.
Value finalPIV(int, PivTaskContext& P, const dataTreePar&, int) {
    return Value(std::make_unique<MediaPIV>(P.Media));
}

Value saveAndMean(int, bool flagHasWorked, const Value& med, dataTreePar& data, int) {
    // A task that summed nothing leaves the step's accumulator as it is: a
    // run that only rewrote missing pair files keeps its mean to the bit.
    if (flagHasWorked && med.isAccumulator())
        if (const auto& sums = dynamic_cast<const MediaPIV&>(med.accumulator()); sums.cont() > 0)
            data.mediaPIV().sumMedia(sums);
    // A copy of the record's accumulator is returned even when nothing was added, so later
    // additions do not alter a value already handed out.
    return Value(std::make_unique<MediaPIV>(data.mediaPIV()));
}

ParForHooks pivHooks(ProgressSignal signal_res) {
    return pairTaskHooks<PivTaskContext>(initPIV, procPIV, finalPIV, saveAndMean, callBackPIV,
                                         std::move(signal_res));
}
