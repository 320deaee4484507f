/*
 * Renders image pairs with a known uniform shift, describes them in the records that the
 * processing code takes, and loads written MAT results back as plain arrays. writePairs puts the
 * images on disk; inputRecord lists those same files and outputRecord the matching image size, so
 * the folder, the pair count and the size given to them must agree. readMat then turns a result
 * file into a MatFile that a test can query by variable name. The file name pattern links the
 * steps: writePairs and frameName each spell it out and have to stay the same.
 */
#pragma once
// Synthetic image folders, tab records and result-file readers shared by the
// pipeline tests.

#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/Value.h"
#include "core/procTools.h"
#include "tools/synthpiv/SynthPiv.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <matio.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace pipeline_test {

inline const ProcStep kPiv{ProcessTypes::piv, StepTypes::piv};
inline const ProcStep kMin{ProcessTypes::piv, StepTypes::min};

// The displacement every synthetic pair carries, pixels.
inline constexpr double kU = 2.6;
inline constexpr double kV = -1.4;

// 16-bit pairs "img_<k>a.tif", "img_<k>b.tif" (k from 0) in `folder`, with a
// constant background under the particles. Returns the images by pair.
inline std::vector<synthpiv::Pair> writePairs(const QString& folder, int n, int size = 128, int bits = 16) {
    // Creates missing parent folders too and succeeds if the folder is already there.
    QDir().mkpath(folder);
    std::vector<synthpiv::Pair> pairs;
    for (int k = 0; k < n; ++k) {
        synthpiv::Params p;
        p.width = p.height = size;
        p.bits = bits;
        // Each pair asks for its own particle pattern, yet the same one on every run: three pairs
        // use seeds 100, 101 and 102.
        p.seed = 100 + k;
        p.background = 0.05;
        p.noise = 0.004;
        pairs.push_back(synthpiv::generate(p, synthpiv::Field::uniform(kU, kV)));
        // The name must match frameName(k, 0), which inputRecord uses to list the file.
        synthpiv::writeTiff(pairs.back().a,
                            QDir(folder).filePath(QStringLiteral("img_%1a.tif").arg(k)).toStdString());
        synthpiv::writeTiff(pairs.back().b,
                            QDir(folder).filePath(QStringLiteral("img_%1b.tif").arg(k)).toStdString());
    }
    return pairs;
}

// Frame 0 is "a" and any other value gives "b": k = 1, f = 1 becomes img_1b.tif.
inline QString frameName(int k, int f) {
    return QStringLiteral("img_%1%2.tif").arg(k).arg(QLatin1Char(f == 0 ? 'a' : 'b'));
}

// Input record of one camera over the pairs of writePairs; every listed file
// is marked as existing unless `missing` names it.
inline INPpar inputRecord(ProcStep ps, const QString& folder, int n, const QStringList& missing = {}) {
    INPpar inp(ps);
    // absolutePath returns no trailing slash for an ordinary folder, so one is added.
    inp["path"] = QDir(folder).absolutePath() + QLatin1Char('/');
    // One list per frame, a then b; names[f][k] and exist[f][k] grow together and describe the
    // same file.
    Value names = Value::listOf({Value(Value::List{}), Value(Value::List{})});
    Value exist = names;
    for (int k = 0; k < n; ++k)
        for (int f = 0; f < 2; ++f) {
            names[f].append(frameName(k, f));
            // Only the flag depends on `missing`, not the disk, so a test can report a file as
            // absent without deleting it.
            exist[f].append(!missing.contains(frameName(k, f)));
        }
    // The extra outer list is the camera level, giving imList[camera][frame][pair] with a single
    // camera.
    inp["imList"] = Value::listOf({names});
    inp["imEx"] = Value::listOf({exist});
    inp["nimg"] = n;
    inp["ncam"] = 1;
    return inp;
}

// Output record writing to <path>/out/run with the given result type.
inline OUTpar outputRecord(ProcStep ps, const QString& path, int size = 128, int outType = 0) {
    OUTpar out(ps);
    out["path"] = QDir(path).absolutePath() + QLatin1Char('/');
    out["subfold"] = "out/";
    out["root"] = "run";
    out["outType"] = outType;
    out["W"] = size;
    out["H"] = size;
    // The processed region starts at the origin and spans the full W by H, so nothing is cropped.
    out["x"] = 0;
    out["y"] = 0;
    out["w"] = size;
    out["h"] = size;
    return out;
}

inline PROpar processRecord() {
    return PROpar(3, {64, 32}, {32, 16}, kPiv);
}

// ---------------------------------------------------------------- MAT files

struct MatVar {
    std::vector<std::int64_t> shape; // rows, columns
    matio_classes cls = MAT_C_EMPTY;
    std::vector<double> data; // row-major
    // No range check, so r and c must lie inside shape. In a matrix of 2 rows and 3 columns, at(1,
    // 0) reads data[3].
    double at(std::int64_t r, std::int64_t c) const {
        return data[static_cast<std::size_t>(r * shape[1] + c)];
    }
};

// The map sorts by name, so the file order is kept separately in names.
struct MatFile {
    QStringList names; // in file order
    std::map<QString, MatVar> vars;
    // Uses at(), so an absent variable throws std::out_of_range instead of adding an empty entry.
    const MatVar& operator[](const QString& n) const { return vars.at(n); }
};

// Returns no value if the file does not open or is not a version 5 MAT file; otherwise each
// variable read is widened to double.
inline std::optional<MatFile> readMat(const QString& path) {
    mat_t* mat = Mat_Open(QFile::encodeName(path).constData(), MAT_ACC_RDONLY);
    if (!mat) return std::nullopt;
    if (Mat_GetVersion(mat) != MAT_FT_MAT5) {
        Mat_Close(mat);
        return std::nullopt;
    }
    MatFile out;
    while (matvar_t* info = Mat_VarReadNextInfo(mat)) {
        // The name belongs to info, so it is copied before info is freed; the header pass loads no
        // data, hence the second read by name.
        const QString name = QString::fromUtf8(info->name);
        Mat_VarFree(info);
        matvar_t* v = Mat_VarRead(mat, name.toUtf8().constData());
        if (!v) continue;
        MatVar m;
        m.cls = v->class_type;
        // A variable with a single dimension is treated as one column.
        const std::size_t rows = v->dims[0], cols = v->rank > 1 ? v->dims[1] : 1;
        m.shape = {static_cast<std::int64_t>(rows), static_cast<std::int64_t>(cols)};
        m.data.resize(rows * cols);
        for (std::size_t c = 0; c < cols; ++c)
            for (std::size_t r = 0; r < rows; ++r) {
                // Reorders while copying: with 2 rows and 3 columns, the element at row 0, column
                // 1 is number 2 in the file and number 1 in m.data.
                const std::size_t k = c * rows + r; // column-major in the file
                double x = 0;
                // The buffer has to be read through the stored type; cls keeps that type, because
                // the widened values no longer show it.
                switch (v->class_type) {
                case MAT_C_DOUBLE:
                    x = static_cast<const double*>(v->data)[k];
                    break;
                case MAT_C_SINGLE:
                    x = static_cast<const float*>(v->data)[k];
                    break;
                case MAT_C_INT32:
                    x = static_cast<const std::int32_t*>(v->data)[k];
                    break;
                case MAT_C_UINT16:
                    x = static_cast<const std::uint16_t*>(v->data)[k];
                    break;
                case MAT_C_UINT8:
                    x = static_cast<const std::uint8_t*>(v->data)[k];
                    break;
                // Any other class keeps its shape and cls, but its values stay 0.
                default:
                    break;
                }
                m.data[r * cols + c] = x;
            }
        Mat_VarFree(v);
        out.names << name;
        out.vars[name] = std::move(m);
    }
    Mat_Close(mat);
    return out;
}

} // namespace pipeline_test
