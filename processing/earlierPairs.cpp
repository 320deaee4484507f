#include "processing/earlierPairs.h"

#include "core/Fluxa_pypacks.h"
#include "core/dataTreePar.h"
#include "core/plt_util.h"
#include "core/procTools.h"
#include "engine/MatFile.h"
#include "processing/resultUnits.h"
#include "processing/resultWriters.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using DType = NdArray::DType;

std::vector<int> finalisedPairs(const dataTreePar& data) {
    std::vector<int> out;
    const Value& pim = data["list_pim"];
    const int nimg = std::min(data["nimg"].toInt(), int(pim.size()));
    for (int i = 0; i < nimg; ++i)
        if (pim[std::size_t(i)].toInt() & FLAG_FINALIZED[0]) out.push_back(i);
    return out;
}

// The engine's outlier codes are whole numbers in the pair's file, as the
// step writes them; every other variable is a real.
DType pairVariableType(const dataTreePar& data, const QString& name) {
    const TABpar& names = data["namesPIV"].record();
    const qsizetype k = names["instVel"].toTextList().indexOf(name);
    const QStringList fields = names["instVelFields"].toTextList();
    return k >= 0 && k < fields.size() && fields[k] == QLatin1String("Info") ? DType::Int32 : DType::Float64;
}

// A pair's file as the step wrote it: its variables and their names.
std::vector<NdArray> readPairFile(const dataTreePar& data, const QString& file, QStringList& names) {
    std::vector<NdArray> field;
    if (file.endsWith(QLatin1String(".plt"))) {
        const PltField f = readPlt(file);
        if (f.data.ndim() != 3) throw std::runtime_error("the file holds no grid of variables");
        const std::size_t H = std::size_t(f.data.shape()[0]), W = std::size_t(f.data.shape()[1]),
                          N = std::size_t(f.data.shape()[2]);
        for (std::size_t j = 0; j < N && j < std::size_t(f.varNames.size()); ++j) {
            NdArray a(f.data.dtype(), {std::int64_t(H), std::int64_t(W)});
            for (std::size_t p = 0; p < H * W; ++p) a.set(p, f.data.at(p * N + j));
            field.push_back(std::move(a));
            names << f.varNames[qsizetype(j)];
        }
        return field;
    }
    std::vector<Fluxa_lib::MatVariable> variables;
    std::string reason;
    if (!Fluxa_lib::readMatVariables(QFile::encodeName(file).toStdString(), [](const std::string&) { return true; },
                                     variables, reason))
        throw std::runtime_error(reason);
    for (const Fluxa_lib::MatVariable& v : variables) {
        const QString name = QString::fromStdString(v.name);
        NdArray a(pairVariableType(data, name), {std::int64_t(v.rows), std::int64_t(v.cols)});
        for (std::size_t p = 0; p < v.values.size(); ++p) a.set(p, v.values[p]);
        field.push_back(std::move(a));
        names << name;
    }
    return field;
}

} // namespace

bool convertsEarlierPairs(const dataTreePar& data) {
    if (data["pairsInResultUnits"].toBool() || !data.savesResults() || data["numFinalized"].toInt() <= 0)
        return false;
    return !resultScale(data).identity();
}

QString earlierPairsNote(int pairs) {
    return QStringLiteral("The %1 pair files of this step written before its pause by an earlier version hold pixels "
                          "and pixels per pair: they are converted to mm and m/s before the run goes on, so that "
                          "every result file of the step holds the same units.")
        .arg(pairs);
}

QStringList convertEarlierPairs(const dataTreePar& data, const std::function<void(int done, int total)>& progress) {
    QStringList failed;
    const std::vector<int> pairs = finalisedPairs(data);
    const int total = int(pairs.size());
    int done = 0;
    // The earlier version wrote every pair file before the pause's store; a
    // file changed after it was converted already (a crash before this run's
    // store) or written by this version, and is never scaled twice.
    const double storedAt = data["storeTime"].toDouble();
    const auto writtenBeforeTheStore = [storedAt](const QFileInfo& info) {
        return storedAt <= 0 || double(info.lastModified().toMSecsSinceEpoch()) / 1000.0 <= storedAt;
    };
    for (int i : pairs) {
        const Value number(i + 1);
        const QString file = data.resF(number);
        try {
            if (const QFileInfo info(file); info.exists() && writtenBeforeTheStore(info)) {
                QStringList names;
                const std::vector<NdArray> field = readPairFile(data, file, names);
                // Written as the step writes a pair: converted on the way.
                saveResults(data, number, field, names);
            }
        } catch (...) {
            failed << QStringLiteral("%1 stays in pixels: %2").arg(file, exceptionMessage());
        }
        if (progress) progress(++done, total);
    }
    return failed;
}
