#include "processing/resultWriters.h"

#include "core/PrintQZ.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/plt_util.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <matio.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace {

using DType = NdArray::DType;

struct MatType {
    matio_classes cls;
    matio_types type;
    int flags;
};

MatType matTypeOf(DType d) {
    switch (d) {
    case DType::Bool:
        return {MAT_C_UINT8, MAT_T_UINT8, MAT_F_LOGICAL};
    case DType::UInt8:
        return {MAT_C_UINT8, MAT_T_UINT8, 0};
    case DType::UInt16:
        return {MAT_C_UINT16, MAT_T_UINT16, 0};
    case DType::Int16:
        return {MAT_C_INT16, MAT_T_INT16, 0};
    case DType::Int32:
        return {MAT_C_INT32, MAT_T_INT32, 0};
    case DType::Int64:
        return {MAT_C_INT64, MAT_T_INT64, 0};
    case DType::Float32:
        return {MAT_C_SINGLE, MAT_T_SINGLE, 0};
    case DType::Float64:
        return {MAT_C_DOUBLE, MAT_T_DOUBLE, 0};
    }
    return {MAT_C_DOUBLE, MAT_T_DOUBLE, 0};
}

// MAT-files hold arrays column by column.
std::vector<std::byte> columnMajor(const NdArray& a, std::size_t rows, std::size_t cols) {
    const std::size_t px = a.itemSize();
    std::vector<std::byte> out(a.byteSize());
    const std::byte* in = a.bytes();
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c)
            std::memcpy(out.data() + (c * rows + r) * px, in + (r * cols + c) * px, px);
    return out;
}

[[noreturn]] void cannotWrite(const QString& fileName, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("The file %1 cannot be written: %2").arg(fileName, reason).toStdString());
}

struct MatCloser {
    void operator()(mat_t* m) const { Mat_Close(m); }
};

void writeMatVariables(const QString& path, const QString& fileName, const std::vector<NdArray>& Var,
                       const QStringList& nameVar) {
    std::unique_ptr<mat_t, MatCloser> mat;
    {
        // matio dates the file header with ctime(), whose buffer all
        // threads share: the pool tasks create their files one at a time.
        static std::mutex createMutex;
        std::lock_guard lock(createMutex);
        mat.reset(Mat_CreateVer(QFile::encodeName(path).constData(), nullptr, MAT_FT_MAT5));
    }
    if (!mat) cannotWrite(fileName, QStringLiteral("the file cannot be created"));
    for (std::size_t j = 0; j < Var.size(); ++j) {
        const NdArray& a = Var[j];
        std::size_t dims[2] = {static_cast<std::size_t>(a.shape()[0]),
                               static_cast<std::size_t>(a.shape()[1])};
        std::vector<std::byte> data = columnMajor(a, dims[0], dims[1]);
        const MatType t = matTypeOf(a.dtype());
        const QByteArray name = nameVar[static_cast<qsizetype>(j)].toUtf8();
        matvar_t* v = Mat_VarCreate(name.constData(), t.cls, t.type, 2, dims, data.data(),
                                    MAT_F_DONT_COPY_DATA | t.flags);
        if (!v)
            cannotWrite(fileName,
                        QStringLiteral("the variable %1 cannot be made").arg(nameVar[qsizetype(j)]));
        const int err = Mat_VarWrite(mat.get(), v, MAT_COMPRESSION_NONE);
        Mat_VarFree(v);
        if (err != 0)
            cannotWrite(fileName,
                        QStringLiteral("the variable %1 cannot be written").arg(nameVar[qsizetype(j)]));
    }
    if (Mat_Close(mat.release()) != 0) cannotWrite(fileName, QStringLiteral("the file cannot be closed"));
}

void checkFields(const std::vector<NdArray>& Var, const QStringList& nameVar) {
    if (Var.size() != static_cast<std::size_t>(nameVar.size()))
        throw std::invalid_argument(QStringLiteral("%1 arrays for %2 variable names")
                                        .arg(Var.size())
                                        .arg(nameVar.size())
                                        .toStdString());
    for (std::size_t j = 0; j < Var.size(); ++j)
        if (Var[j].ndim() != 2)
            throw std::invalid_argument(QStringLiteral("The variable %1 is not a 2-D array")
                                            .arg(nameVar[qsizetype(j)])
                                            .toStdString());
}

QString resultFileName(const dataTreePar& data, const Value& i) {
    if (i.isInt() && i.toInt64() < 0) return data["outPathRoot"].toText() + data["outExt"].toText();
    const QString name = data.resF(i);
    if (name.isEmpty())
        throw std::invalid_argument(QStringLiteral("No result-file name for the item %1 of this run record")
                                        .arg(i.repr())
                                        .toStdString());
    return name;
}

} // namespace

void writeMat(const QString& fileName, const std::vector<NdArray>& Var, const QStringList& nameVar) {
    checkFields(Var, nameVar);
    const QFileInfo target(fileName);
    // matio writes to a named file: a fresh hidden name beside the target
    // (created with the usual permissions), renamed over it once complete.
    const QString tmpPath =
        target.absolutePath() + QStringLiteral("/.") + target.fileName() +
        QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    try {
        writeMatVariables(tmpPath, fileName, Var, nameVar);
        std::error_code ec;
        std::filesystem::rename(QFile::encodeName(tmpPath).toStdString(),
                                QFile::encodeName(fileName).toStdString(), ec);
        if (ec) cannotWrite(fileName, QString::fromStdString(ec.message()));
    } catch (...) {
        QFile::remove(tmpPath);
        throw;
    }
}

void saveResults(const dataTreePar& data, const Value& i, const std::vector<NdArray>& Var,
                 const QStringList& nameVar) {
    const QString ext = data["outExt"].toText();
    const bool plt = ext.contains(QLatin1String(".plt"));
    const bool mat = ext.contains(QLatin1String(".mat"));
    if (!plt && !mat)
        throw std::invalid_argument(
            QStringLiteral("Unknown result-file extension \"%1\": results are written as "
                           ".mat or .plt files")
                .arg(ext)
                .toStdString());
    const QString name = resultFileName(data, i);
    if (plt)
        writePlt(name, Var, QStringLiteral("Fluxa - 2D PIV"), nameVar, name);
    else
        writeMat(name, Var, nameVar);
}

QString minImageFileName(const QString& outPathRoot, int cam, int frame) {
    return outPathRoot +
           QStringLiteral("_cam%1_%2_min.png").arg(cam + 1).arg(QLatin1Char(frame == 0 ? 'a' : 'b'));
}

void saveMin(const dataTreePar& data, const std::vector<NdArray>& Imin) {
    pri.Time.blue(QStringLiteral("saveMin Init "));
    const int nframe = std::max(1, data["nframe"].toInt());
    const int ncam = std::max(1, data["ncam"].toInt());
    const QString root = data["outPathRoot"].toText();
    for (std::size_t j = 0; j < Imin.size(); ++j) {
        const int k = static_cast<int>(j);
        writePngImage(minImageFileName(root, (k / nframe) % ncam, k % nframe), Imin[j]);
    }
    pri.Time.blue(QStringLiteral("saveMin End"));
}
