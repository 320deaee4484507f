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

// ---------------------------------------------------------------- results

Value PairTaskResult::var() const {
    return Value::listOf({index, text, fieldData});
}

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

Value runArgs(const dataTreePar& data, int numProcs) {
    return Value::listOf({Value(data), numProcs});
}

dataTreePar& runRecordOf(Value& args) {
    return static_cast<dataTreePar&>(args[0].record());
}

int numProcsOf(const Value& args) {
    return std::max(1, args[1].toInt());
}

bool callBackPIV(bool flag, double, int procId, int flagOut, const Value&, Value& VarOut,
                 const ProgressSignal& signal_res) {
    if (flag && VarOut.isList() && VarOut.size() == 3) {
        signal_res(procId, VarOut[0].toInt(), flagOut, VarOut[2], VarOut[1].toText());
        VarOut[2] = Value(Value::List{});
    }
    return FlagStopWorkers.load() != 0;
}

// ---------------------------------------------------------------- images

namespace {
using DType = NdArray::DType;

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
    return flagTR && pair % 2 == 1 ? 1 - frame : frame;
}

Fluxa_lib::ImageF Image2PIV_Float(const NdArray& image) {
    if (image.ndim() != 2) throw std::invalid_argument("The engine takes 2-D images only");
    Fluxa_lib::ImageF out(image.shape()[0], image.shape()[1]);
    float* o = out.data();
    visitTyped(image, [&](const auto* p) {
        for (std::size_t i = 0, n = image.size(); i < n; ++i)
            o[i] = static_cast<float>(p[i]);
    });
    return out;
}

// ---------------------------------------------------------------- engine fields

namespace {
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
    throw std::invalid_argument(
        QStringLiteral("The engine has no result field named %1").arg(attribute).toStdString());
}

const QString kErr = QStringLiteral("\n!!!!!!!!!! ");

QString imageName(const dataTreePar& data, int j) {
    return data["list_Image_Files"][static_cast<std::size_t>(j)].toText();
}
bool imageExists(const dataTreePar& data, int j) {
    return data["list_eim"][static_cast<std::size_t>(j)].toBool();
}
int storedStatus(const dataTreePar& data, int i) {
    const Value& pim = data["list_pim"];
    return static_cast<std::size_t>(i) < pim.size() ? pim[static_cast<std::size_t>(i)].toInt() : 0;
}

// The field of the pair in the output orientation: x, y, u, v, then the
// schema's further fields of the engine.
std::vector<NdArray> pairField(const PivTaskContext& P, const dataTreePar& data) {
    const Fluxa_lib::PIV& piv = *P.piv;
    auto xyuv = transfVect(P.OUT, toArray(piv.x), toArray(piv.y), toArray(piv.u), toArray(piv.v));
    std::vector<NdArray> field(xyuv.begin(), xyuv.end());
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
        flagFerma = -1;
        return -1;
    }
    return 0;
}

std::tuple<int, Value, std::shared_ptr<PivTaskContext>> initPIV(ParForEvent& eventFerma, int iImg, int procId,
                                                                const dataTreePar& data, int numUsedProcs) {
    auto P = std::make_shared<PivTaskContext>();
    P->piv = data2PIV(data, false);
    P->OUT = OUTpar(ProcStep{data["Process"], data["Step"]});
    P->OUT.copyfromdiz(data["OUT_dict"].map());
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
    auto [flag, var] = procPIV(iImg, procId, *P, data, numUsedProcs);
    return {flag, std::move(var), std::move(P)};
}

std::pair<int, Value> exitNoLog(PairTaskResult r) {
    r.index = -1;
    return r.toFlagVar();
}

std::pair<int, Value> procPIV(int i, int procId, PivTaskContext& P, const dataTreePar& data,
                              int numUsedProcs) {
    if (pairTaskTestHook) pairTaskTestHook(i, *P.eventExit);
    PairTaskResult r;
    r.index = i;
    const int j = 2 * i;
    std::vector<NdArray> field;
    const auto stopped = [&] { return P.eventExit->is_set(); };
    try {
        r.text = imageName(data, j) + QLatin1Char('-') + imageName(data, j + 1);
        const int pim = storedStatus(data, i);
        if (imageExists(data, j) && imageExists(data, j + 1)) {
            if (pim & FLAG_FINALIZED[0]) {
                r.status = FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0];
                return exitNoLog(r);
            }
            if (stopped()) return exitNoLog(r);

            std::vector<NdArray> images(2);
            int k = 0;
            try {
                const bool flagMIN = data["FlagMIN"].toBool();
                const bool flagTR = data["FlagTR"].toBool();
                const QString inpPath = data["inpPath"].toText();
                for (k = 0; k < 2; ++k) {
                    if (stopped()) return exitNoLog(r);
                    images[k] = readImage(inpPath + imageName(data, j + k));
                    if (flagMIN)
                        subtractBackground(images[k],
                                           P.Imin[static_cast<std::size_t>(backgroundSlot(i, k, flagTR))]);
                }
                k = 1;
                transfIm(P.OUT, 0, images);
            } catch (...) {
                r.status |= FLAG_READ_ERR[0];
                if (pim & FLAG_READ_ERR[0]) r.index = -1;
                r.text += kErr + QStringLiteral("Error while reading the image ") + imageName(data, j + k) +
                          QStringLiteral(":\n") + exceptionMessage() + QLatin1Char('\n');
                prLock(r.text);
                return r.toFlagVar();
            }
            r.status |= FLAG_READ[0];

            int runResult = 0;
            try {
                P.piv->SetImg(Image2PIV_Float(images[0]), Image2PIV_Float(images[1]));
                images.clear();
                if (stopped()) return exitNoLog(r);
                runResult = P.piv->PIV_Run(P.fun);
            } catch (const Fluxa_lib::EngineError& e) {
                if (pim & FLAG_READ[0]) r.index = -1;
                r.text += kErr + QStringLiteral("Error while processing data:\n") +
                          QString::fromStdString(e.reason()) + QLatin1Char('\n');
                return r.toFlagVar();
            } catch (...) {
                if (pim & FLAG_READ[0]) r.index = -1;
                r.text += kErr + QStringLiteral("Error while processing data:\n") + exceptionMessage() +
                          QLatin1Char('\n');
                return r.toFlagVar();
            }
            if (runResult == Fluxa_lib::PIV_STOPPED) return exitNoLog(r);

            r.status |= FLAG_PROC[0];
            try {
                field = pairField(P, data);
                try {
                    saveResults(data, Value(i + 1), field, data["namesPIV"].record()["instVel"].toTextList());
                } catch (...) {
                    r.text += kErr + QStringLiteral("Error while saving the results:\n") +
                              exceptionMessage() + QLatin1Char('\n');
                    return r.toFlagVar();
                }
                const QString table = printPIVLog(P.piv->PD);
                // Only a finalised pair enters the sums: a pair that is done
                // again after a pause is then never counted twice.
                P.Media.sum(field);
                r.text += QLatin1Char('\n') + table;
                r.status |= FLAG_FINALIZED[0] | FLAG_CALLBACK_INTERNAL;
            } catch (...) {
                r.text += kErr + QStringLiteral("Error while finalizing the PIV process:\n") +
                          exceptionMessage() + QLatin1Char('\n');
                return r.toFlagVar();
            }
        } else {
            const int missing = imageExists(data, j) ? j + 1 : j;
            r.status |= FLAG_READ_ERR[0];
            if (pim & FLAG_READ_ERR[0]) r.index = -1;
            r.text += kErr + QStringLiteral("Error while reading the image ") + imageName(data, missing) +
                      QStringLiteral(":\nThe image file is missing!\n");
        }
    } catch (...) {
        r.status |= FLAG_GENERIC_ERROR;
        r.index = i;
        r.text += printException(QString(), true);
    }
    if (procId % std::max(1, numUsedProcs) == 0 && (r.status & FLAG_FINALIZED[0])) {
        Value::List arrays;
        for (NdArray& a : field)
            arrays.emplace_back(std::move(a));
        r.fieldData = Value(std::move(arrays));
    }
    return r.toFlagVar();
}

Value finalPIV(int, PivTaskContext& P, const dataTreePar&, int) {
    return Value(std::make_unique<MediaPIV>(P.Media));
}

Value saveAndMean(int, bool flagHasWorked, const Value& med, dataTreePar& data, int) {
    if (flagHasWorked && med.isAccumulator())
        data.mediaPIV().sumMedia(dynamic_cast<const MediaPIV&>(med.accumulator()));
    return Value(std::make_unique<MediaPIV>(data.mediaPIV()));
}

ParForHooks pivHooks(ProgressSignal signal_res) {
    return pairTaskHooks<PivTaskContext>(initPIV, procPIV, finalPIV, saveAndMean, callBackPIV,
                                         std::move(signal_res));
}
