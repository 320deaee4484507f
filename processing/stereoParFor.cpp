/*
 * Processes stereo image pairs in a parallel loop and packs the steps into hooks for the pair task
 * machinery. A worker's first call, initStereoPIV, builds a context with the engine, the
 * backgrounds and the running sums, and already processes one pair; procStereoPIV then reuses that
 * context for further pairs, and finalStereoPIV hands over its sums. A pair passes through
 * reading, engine run and saving, where a stage that fails or is stopped ends it early. The
 * context's state carries over between pairs, so initialisation must come first.
 */
#include "processing/stereoParFor.h"

#include "core/Fluxa_pypacks.h"
#include "core/NdArrayVisit.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/procTools.h"
#include "processing/Fluxa_PIV.h"
#include "processing/pairTask.h"
#include "processing/resultWriters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

using DType = NdArray::DType;

// The copy is sized by the Float64 array, so it relies on Field2D storing contiguous doubles. The
// overload below does the same with 32-bit integers.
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

// The engine's result arrays named by the schema, unchanged.
std::vector<NdArray> stereoField(const Fluxa_lib::Stereo& st, const dataTreePar& data) {
    // The arrays follow the order of the names in the record, not a fixed one. An unknown name
    // throws instead of being left out, which would shift the later arrays against their names.
    std::vector<NdArray> field;
    for (const QString& a : data["namesPIV"].record()["instVelFields"].toTextList()) {
        if (a == QLatin1String("x")) field.push_back(toArray(st.x));
        else if (a == QLatin1String("y")) field.push_back(toArray(st.y));
        else if (a == QLatin1String("z")) field.push_back(toArray(st.z));
        else if (a == QLatin1String("u")) field.push_back(toArray(st.u));
        else if (a == QLatin1String("v")) field.push_back(toArray(st.v));
        else if (a == QLatin1String("w")) field.push_back(toArray(st.w));
        else if (a == QLatin1String("FCl")) field.push_back(toArray(st.FCl));
        else if (a == QLatin1String("Info")) field.push_back(toArray(st.Info));
        else if (a == QLatin1String("sn")) field.push_back(toArray(st.sn));
        else
            throw std::invalid_argument(
                QStringLiteral("The stereo engine has no result field named %1").arg(a).toStdString());
    }
    return field;
}

// The view owns nothing: the array must be 2-D and 16-bit, and must outlive the view.
Fluxa_lib::ImageView16 view(const NdArray& a) {
    return {a.data<std::uint16_t>(), static_cast<int>(a.shape()[0]), static_cast<int>(a.shape()[1])};
}

} // namespace

// Position in the flat image list, where a camera's block holds 2 * nimg entries with the two
// frames of a pair side by side. With nimg = 10, camera 1, pair 3, frame 1 the entry is 2 * (10 +
// 3) + 1 = 27.
int stereoImageEntry(int nimg, int c, int i, int k) { return 2 * (c * nimg + i) + k; }

// A 16-bit image passes through unchanged. In other types values are clamped and their fraction is
// cut: -5 gives 0, 12.9 gives 12 and 70000 gives 65535. NaN and both infinities give 0, because
// converting a NaN to an integer is undefined.
NdArray toUInt16(NdArray image) {
    if (image.ndim() != 2) throw std::invalid_argument("The engine takes 2-D images only");
    if (image.dtype() == DType::UInt16) return image;
    NdArray out(DType::UInt16, image.shape());
    auto* o = out.mutableData<std::uint16_t>();
    visitTyped(image, [&](const auto* p) {
        for (std::size_t i = 0, n = image.size(); i < n; ++i) {
            const double v = static_cast<double>(p[i]);
            o[i] = static_cast<std::uint16_t>(std::isfinite(v) ? std::clamp(v, 0.0, 65535.0) : 0.0);
        }
    });
    return out;
}

// Returns the result of pair iImg along with the context, so that pair must not be processed a
// second time. The context keeps a pointer to eventFerma, which therefore has to outlive it.
std::tuple<int, Value, std::shared_ptr<StereoTaskContext>> initStereoPIV(ParForEvent& eventFerma, int iImg,
                                                                          int procId, const dataTreePar& data,
                                                                          int numUsedProcs) {
    auto P = std::make_shared<StereoTaskContext>();
    P->piv = data2StereoPIV(data);
    try {
        P->piv->evalCommonZone();
    } catch (const Fluxa_lib::EngineValueError& e) {
        // The pairs still run; the parts of the region a camera misses stay dark.
        pri.Error.white(QStringLiteral("EngineValueError: ") + QString::fromStdString(e.reason()) + QLatin1Char('\n'));
    }
    P->piv->Inp.FlagLog = 0;
    // Read once per worker and kept in the context, so the pairs share them without reading the
    // files again. They are stored whole, without a crop.
    if (data["FlagMIN"].toBool()) {
        const Value& names = data["Imin"];
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t k = 0; k < 2; ++k)
                P->Imin[c][k] = readImage(names[c][k].toText());
    }
    P->Media = MediaPIV(data.Step());
    P->eventExit = &eventFerma;
    // The stop event is set before the engine's callback is built from WraOut, and initAlloc needs
    // that callback, so these lines keep their order.
    P->WraOut.eventExit = &eventFerma;
    P->fun = Fluxa_lib::GetPyFunction(P->WraOut);
    P->piv->initAlloc(P->fun);
    auto [flag, var] = procStereoPIV(iImg, procId, *P, data, numUsedProcs);
    return {flag, std::move(var), std::move(P)};
}

namespace {

// Pair i once the four frames exist; false when the pair ended before its end.
bool stereoPair(int i, StereoTaskContext& P, const dataTreePar& data, const QStringList& files, int pim,
                PairTaskResult& r, std::vector<NdArray>& field) {
    const PairWork work = pairWork(pim);
    if (work == PairWork::skip) {
        skipFinalisedPair(r);
        return false;
    }
    // A stop before the reading starts gives index -1, so the result is not attributed to this
    // pair.
    if (P.eventExit->is_set()) {
        r.index = -1;
        return false;
    }
    // frames in the order camera 0 a, b, camera 1 a, b, each with its camera's background
    const bool flagTR = data["FlagTR"].toBool();
    // The position of a background must match that of its frame in files, 2 * c + k. The list
    // stays empty when no background is to be removed.
    std::vector<const NdArray*> backgrounds;
    if (data["FlagMIN"].toBool())
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 2; ++k)
                backgrounds.push_back(&P.Imin[static_cast<std::size_t>(c)]
                                             [static_cast<std::size_t>(backgroundSlot(i, k, flagTR))]);
    std::vector<NdArray> images;
    const PairStage read = readFramesStage(data["inpPath"].toText(), files, backgrounds, pim, *P.eventExit, images,
                                           [](std::vector<NdArray>& frames) {
                                               for (NdArray& f : frames) f = toUInt16(std::move(f));
                                           });
    if (!applyStage(r, read)) return false;
    const PairStage run = runEngineStage(pim, [&] {
        // The stop is tested once more after the reading, so that a stopped run does not start the
        // engine on this pair.
        if (P.eventExit->is_set()) return Fluxa_lib::PIV_STOPPED;
        Fluxa_lib::StereoImages v;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 2; ++k) v[c][k] = view(images[static_cast<std::size_t>(2 * c + k)]);
        return P.piv->run(v);
    });
    if (!applyStage(r, run)) return false;
    // A pair whose work is rewrite passes nullptr in place of P.Media, so this stage cannot add
    // its field to the running sums.
    const PairStage saved = saveAndSumStage(
        data, i, work == PairWork::rewrite ? nullptr : &P.Media, [&] { return stereoField(*P.piv, data); },
        [&] { return printPIVLog(P.piv->PD0) + printPIVLog(P.piv->PD1); }, field);
    // The outcome of the saving stage goes into r, and the function returns true whether or not
    // the saving succeeded.
    applyStage(r, saved);
    return true;
}

} // namespace

// The stored status decides how much work a pair gets, and it is read once so that the stages and
// the final status agree on it. field is local and captured by reference, so it must exist until
// runPairTask returns.
std::pair<int, Value> procStereoPIV(int i, int procId, StereoTaskContext& P, const dataTreePar& data,
                                    int numUsedProcs) {
    pairTaskStarts(i, *P.eventExit);
    PairTaskResult r;
    r.index = i;
    std::vector<NdArray> field;
    const int pim = storedPairStatus(data, i);
    const auto body = [&](PairTaskResult& res) {
        const int nimg = data["nimg"].toInt();
        const Value& list = data["list_Image_Files"];
        const Value& exist = data["list_eim"];
        // each camera's names and existence flags from its own block of the lists
        QStringList files;
        QString missing;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 2; ++k) {
                const auto e = static_cast<std::size_t>(stereoImageEntry(nimg, c, i, k));
                files << list[e].toText();
                // Only the first absent file is kept for the message, but all four names are still
                // collected.
                if (missing.isEmpty() && !exist[e].toBool()) missing = files.back();
            }
        res.text = files[0] + QLatin1Char('-') + files[1];
        if (missing.isEmpty()) return stereoPair(i, P, data, files, pim, res, field);
        // An absent file is turned into a failed stage by hand, without starting the reading.
        // repeated tells that the pair already carried the read error from its stored status.
        PairStage s;
        s.status = FLAG_READ_ERR[0];
        s.next = PairStage::Next::failed;
        s.repeated = (pim & FLAG_READ_ERR[0]) != 0;
        s.text = QStringLiteral("\n!!!!!!!!!! Error while reading the image ") + missing +
                 QStringLiteral(":\nThe image file is missing!\n");
        applyStage(res, s);
        return true;
    };
    auto [status, var] = runPairTask(std::move(r), i, procId, numUsedProcs, FLAG_FINALIZED[0], body,
                                     [&] { return liveField(field); });
    return {pairStatusOf(pairWork(pim), status), std::move(var)};
}

// Returns a copy of the sums, so the context keeps its own.
Value finalStereoPIV(int, StereoTaskContext& P, const dataTreePar&, int) {
    return Value(std::make_unique<MediaPIV>(P.Media));
}

// The template argument ties the three functions to StereoTaskContext, the type that initStereoPIV
// creates and the other two receive.
ParForHooks stereoHooks(ProgressSignal signal_res) {
    return pairTaskHooks<StereoTaskContext>(initStereoPIV, procStereoPIV, finalStereoPIV, saveAndMean, callBackPIV,
                                            std::move(signal_res));
}
