/*
 * Finds the laser plane of a stereo set-up over several iterations and reads and writes the text
 * file that keeps its three constants. runDisparity loads the record into a StereoDisp, prepares
 * the common region and the backgrounds, then in each iteration feeds the image pairs to the
 * engine, lets it compute the plane, and reports, saves and emits the outcome. The StereoDisp
 * lives across iterations, so one starts from the plane the previous one left. Setup and iteration
 * errors are turned into text and status flags, while a stop unwinds as an exception. The free
 * functions supply the crop, the correlation mosaic, the report and the list of expected files.
 */
#include "processing/stereoDisparity.h"

#include "core/Fluxa_pypacks.h"
#include "core/atomicWrite.h"
#include "core/dataTreePar.h"
#include "core/imageIO.h"
#include "core/plainFile.h"
#include "core/procTools.h"
#include "core/stepFiles.h"
#include "processing/Fluxa_PIV.h"
#include "processing/parForWorkers.h"
#include "processing/resultWriters.h"
#include "processing/stereoParFor.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

const QString kErr = QStringLiteral("!!!!!!!!!! ");

QString g(double v, int digits) { return QString::number(v, 'g', digits); }

// Rows RigaPart ... + h - 1 and columns ColPart ... + w - 1 of an image.
NdArray cropRegion(const NdArray& img, int r0, int c0, int h, int w) {
    // The copy below treats the image as rows of C items laid end to end, so a third axis would
    // make its offsets wrong.
    if (img.ndim() != 2) throw std::invalid_argument("The image is not a grey-level image");
    const auto R = img.shape()[0], C = img.shape()[1];
    // r0 + h and c0 + w are exclusive ends, so a region may touch the border: with R = 1024, r0 =
    // 1000 and h = 24 pass and copy rows 1000 to 1023, while h = 25 throws.
    if (r0 < 0 || c0 < 0 || r0 + h > R || c0 + w > C || h < 1 || w < 1)
        throw std::invalid_argument(QStringLiteral("The processed region (rows %1 to %2, columns %3 to %4) does not fit "
                                                   "in the image (%5 x %6)")
                                        .arg(r0)
                                        .arg(r0 + h - 1)
                                        .arg(c0)
                                        .arg(c0 + w - 1)
                                        .arg(R)
                                        .arg(C)
                                        .toStdString());
    NdArray out(img.dtype(), {h, w});
    const std::size_t item = img.itemSize();
    // Source rows are C items apart and output rows w items apart, so the block is copied row by
    // row. Offsets are scaled by the item size, which lets one loop serve whatever pixel type the
    // image has.
    for (int r = 0; r < h; ++r)
        std::memcpy(out.mutableBytes() + static_cast<std::size_t>(r) * w * item,
                    img.bytes() + (static_cast<std::size_t>(r0 + r) * C + c0) * item, w * item);
    return out;
}

} // namespace

// The checks throw inside the try, so bad input comes back as error text like a failed write does,
// and nothing is written in that case.
QString writeLaserPlaneConst(const QString& filename, const std::array<double, 3>& planeConst, double resolution) {
    try {
        if (!(resolution > 0) || !std::isfinite(resolution))
            throw std::invalid_argument("the resolution is not a positive number");
        for (double c : planeConst)
            if (!std::isfinite(c)) throw std::invalid_argument("the laser plane constants are not finite");
        char buf[64];
        QByteArray text = "%SP00007\n";
        // The file states pixels per millimetre, the inverse of the argument: 0.05 mm per pixel
        // gives "% Used resolution=20pix/mm".
        std::snprintf(buf, sizeof buf, "%.6g", 1.0 / resolution);
        text += QByteArray("% Used resolution=") + buf + "pix/mm\n";
        text += "% Laser plane constants\n";
        for (double c : planeConst) {
            std::snprintf(buf, sizeof buf, "%.14e,\n", c);
            text += buf;
        }
        writeFileAtomically(filename, text);
        return {};
    } catch (...) {
        return QStringLiteral("\n!!!!!!!!!! Error while saving the results:\n") + exceptionMessage() +
               QLatin1Char('\n');
    }
}

std::array<double, 3> readLaserPlaneConst(const QString& filename) {
    QFile file(filename);
    QString why;
    if (!openPlainFile(file, QIODevice::ReadOnly, &why))
        throw std::runtime_error(
            QStringLiteral("Cannot read the laser plane file %1: %2").arg(filename, why).toStdString());
    // A constants file is a few lines: anything much longer is not one.
    const QByteArray bytes = file.read(1 << 16);
    const QStringList lines =
        QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
    std::array<double, 3> c{};
    for (int k = 0; k < 3; ++k) {
        const int line = 4 + k;
        QString text = lines.size() >= line ? lines[line - 1].trimmed() : QString();
        while (text.endsWith(QLatin1Char(','))) text.chop(1);
        bool ok = false;
        c[std::size_t(k)] = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(c[std::size_t(k)])) {
            // The message quotes at most 60 characters of the line, which keeps it readable when
            // the file is something else altogether.
            const QString what = lines.size() >= line ? QStringLiteral(": \"%1\"").arg(lines[line - 1].left(60))
                                                      : QStringLiteral(" (the file is too short)");
            throw std::runtime_error(QStringLiteral("The laser plane file %1 holds no number on line %2%3")
                                         .arg(filename)
                                         .arg(line)
                                         .arg(what)
                                         .toStdString());
        }
    }
    return c;
}

// Tile (i, j) of the n x m windows starts at row i * hp and column j * w of the mosaic. A
// correlation of -1 maps to 0, 0 to 32767 and 1 to 65535, with the fraction cut off and values
// outside clamped.
NdArray create_CC_image(const Fluxa_lib::Array4F& CC, int nNormEpi) {
    const int hp = 2 * nNormEpi + 1;
    const int n = CC.n, m = CC.m, w = CC.w;
    NdArray out(NdArray::DType::UInt16, {static_cast<std::int64_t>(hp) * n, static_cast<std::int64_t>(w) * m});
    auto* o = out.mutableData<std::uint16_t>();
    std::memset(o, 0, out.byteSize());
    // minmax_element returns the end iterator on an empty range, which must not be dereferenced;
    // without maps the zeroed mosaic is returned as it is.
    if (CC.data.empty()) return out;
    const auto [lo, hi] = std::minmax_element(CC.data.begin(), CC.data.end());
    // The frame's grey is the middle of the extremes over all the maps, on the same scale as the
    // pixels: a lowest value of -0.2 and a highest of 1.0 average 0.4, giving 0.7 * 65535 = 45874
    // once truncated.
    const double mid = ((*lo + *hi) / 2.0 + 1) / 2 * 65535;
    auto grey = [](double v) { return static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0)); };
    const std::uint16_t midGrey = grey(mid);
    const std::size_t cols = static_cast<std::size_t>(w) * m;
    try {
        // Maps with fewer than hp rows would be read past their end. The throw is caught below and
        // logged, and the caller then receives an all-black mosaic rather than an exception.
        if (CC.h < hp)
            throw std::invalid_argument(QStringLiteral("the correlation maps have %1 rows, %2 are shown")
                                            .arg(CC.h)
                                            .arg(hp)
                                            .toStdString());
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j) {
                for (int r = 0; r < hp; ++r)
                    for (int c = 0; c < w; ++c)
                        o[(static_cast<std::size_t>(i) * hp + r) * cols + static_cast<std::size_t>(j) * w + c] =
                            grey((CC(i, j, r, c) + 1.0) / 2 * 65535);
                auto px = [&](int r, int c) -> std::uint16_t& {
                    return o[(static_cast<std::size_t>(i) * hp + r) * cols + static_cast<std::size_t>(j) * w + c];
                };
                // The frame is drawn after the tile is filled and overwrites its outermost rows
                // and columns, so the mosaic's size stays hp * n by w * m.
                for (int c = 0; c < w; ++c) px(0, c) = midGrey;
                for (int r = 0; r < hp; ++r) px(r, 0) = midGrey;
                for (int c = 0; c < w; ++c) px(hp - 1, c) = midGrey;
                for (int r = 0; r < hp; ++r) px(r, w - 1) = midGrey;
            }
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while generating disparity map image:\n") + printException() +
                      QStringLiteral("\n\n"));
    }
    return out;
}

// Takes the finished mosaic from create_CC_image, not the correlation maps themselves.
void save_CC_image(const NdArray& CC, const QString& file_path) { writePngImage(file_path, CC); }

// The thickness in pixels becomes millimetres by multiplying by the millimetres per pixel and
// dividing by the difference of the two mean angle terms: 4 pixels at 0.05 with a difference of
// 0.4 give 0.5 mm. A difference near zero, or one that is NaN, yields the "not available" text
// instead of a huge or meaningless number.
QString disparityReport(const Fluxa_lib::StereoDisp& disp) {
    const auto& a = disp.dispAvCo;
    const auto& p = disp.vect.PianoLaser;
    const QString slopes = disparitySlopesWarning(disp);
    const double dt = std::abs(a.ta0Mean - a.ta1Mean);
    // The thickness in mm needs cameras that view the sheet from different angles.
    const QString mm = dt > 1e-6 && std::isfinite(dt)
                           ? QStringLiteral("approx. ") + g(a.DeltaZ * disp.dataProc.RisxRadd / dt, 4) +
                                 QStringLiteral(" mm")
                           : QStringLiteral("thickness in mm not available");
    return QStringLiteral("   Laser plane eq. :  z (mm) = ") + g(p[0], 4) + QStringLiteral(" + ") + g(p[1], 4) +
           QStringLiteral(" * x + ") + g(p[2], 4) + QStringLiteral(" * y\n") +
           QStringLiteral("   Residual calib. err. ort. = ") + g(a.dOrtMean, 4) + QStringLiteral(" pixels\n") +
           QStringLiteral("   Residual calib. err. par. = ") + g(a.dParMean, 4) + QStringLiteral(" pixels\n") +
           QStringLiteral("   Estimated laser thick.    = ") + g(a.DeltaZ, 4) + QStringLiteral(" pixels (") + mm +
           QStringLiteral(")\n") + QStringLiteral("   Outliers %                = ") + g(100 * a.percOutlier, 6) +
           QStringLiteral(" \n") +
           (slopes.isEmpty() ? QString() : QStringLiteral("   ") + slopes + QLatin1Char('\n'));
}

// An empty text means the slopes were fitted; disparityReport and runDisparity both test for that
// to decide whether a warning is added.
QString disparitySlopesWarning(const Fluxa_lib::StereoDisp& disp) {
    const auto& a = disp.dispAvCo;
    if (a.FlagSlopes) return {};
    const QString valid =
        a.nValid == 1 ? QStringLiteral("1 valid window") : QStringLiteral("%1 valid windows").arg(a.nValid);
    return QStringLiteral("Slopes not fitted: %1 of %2, the slopes need 3 not on one line; the plane was moved "
                          "along z only.")
        .arg(valid)
        .arg(a.nWindows);
}

// Iteration keys count from 1 here, as in runDisparity, which saves loop index it under it + 1.
// The plane's file is expected even when the record saves no results, because the last iteration
// writes it in either case.
QStringList disparityFilesNotOnDisk(const dataTreePar& rec, int nIt) {
    QStringList files;
    if (rec.savesResults())
        for (int it = 1; it <= nIt; ++it) {
            const Value key(iterationKey(it));
            files << rec.resF(key) << rec.resF(key, QStringLiteral("dispMap"));
        }
    files << clzFileName(rec["outPathRoot"].toText());
    QStringList missing;
    for (const QString& f : files)
        if (!QFileInfo::exists(f)) missing << f;
    return missing;
}

// A negative setting is raised to 0, meaning no pause.
double disparityPause() { return std::max(0.0, fluxaSetting(QStringLiteral("disparityPause"), 3.0).toDouble()); }

// ---------------------------------------------------------------- the step's body

StereoDisparity_ParFor_Worker::StereoDisparity_ParFor_Worker(int indWorker, int indProc, int numMaxProcs,
                                                             ParForPool* pfPool, ParForMul* parForMul)
    : ParForWorker(indWorker, indProc, numMaxProcs, pfPool, parForMul,
                   QStringLiteral("StereoDisparity_Worker")) {}

namespace {
// Thrown by stopTest to leave the nested loops of runDisparity at once. It has its own type so
// that a stop is not taken for a processing error by the catch-all handlers.
struct Stopped {};
} // namespace

// Runs in three phases: load the record, prepare the engine and backgrounds, then iterate. The
// first error in an iteration ends the run once that iteration has been reported, since the next
// would build on its plane. Results travel through the progress signal and through the record,
// where OUT_dict, "warnings", "res" and "laserConst" are updated.
void StereoDisparity_ParFor_Worker::runDisparity() {
    emit workerSignals()->initialized();
    dataTreePar& rec = *data;
    const auto progress = progressSignal();
    disp = data2Disp(rec); // a failure here ends the body; the worker base reports it
    Fluxa_lib::StereoDisp& d = *disp;
    {
        const ValueMap& out = rec["OUT_dict"].map();
        // The starting plane is the one last stored in OUT_dict. Successful iterations write
        // theirs back there, so a run that skips finalised iterations carries on from their
        // result.
        d.vect.PianoLaser = {static_cast<float>(out.at(QStringLiteral("zconst")).toDouble()),
                             static_cast<float>(out.at(QStringLiteral("xterm")).toDouble()),
                             static_cast<float>(out.at(QStringLiteral("yterm")).toDouble())};
    }
    const int nIt = std::max(0, d.SPIVIn.Niter);
    // An iteration without an entry in list_pim counts as status 0, that is, with no flag set.
    auto storedStatus = [&](int it) {
        const Value& pim = rec["list_pim"];
        return static_cast<std::size_t>(it) < pim.size() ? pim[static_cast<std::size_t>(it)].toInt() : 0;
    };
    // A stop leaves every iteration not finalised as it was: the run control
    // alone writes the items' states, from what is emitted.
    auto stopTest = [&] {
        // beat() is called nowhere else in this body, so a long stretch of work without a stopTest
        // neither beats nor notices a stop.
        beat();
        if (isKilled()) throw Stopped{};
    };

    QString errorText;
    int status = 0;
    // Setup failures are noted here instead of leaving the function, so that the iteration loop
    // can still attach the error to an item and the finished signal is still sent.
    bool setupError = false;
    std::array<std::array<NdArray, 2>, 2> Imin;
    const bool flagMIN = rec["FlagMIN"].toBool();
    const bool flagTR = rec["FlagTR"].toBool();
    const int r0 = d.SPIVIn.RigaPart, c0 = d.SPIVIn.ColPart, h = d.dataProc.ImgH, w = d.dataProc.ImgW;
    try {
        stopTest();
        try {
            d.evalCommonZone();
        } catch (...) {
            setupError = true;
            errorText = QStringLiteral("\n!!!!!!!!!! Error while evaluating common region:\n") + exceptionMessage() +
                        QLatin1Char('\n');
            pri.Error.red(errorText);
            status |= FLAG_READ_ERR[0];
        }
        if (flagMIN) {
            const Value& names = rec["Imin"];
            for (std::size_t c = 0; c < 2; ++c)
                for (std::size_t k = 0; k < 2; ++k) {
                    QString file;
                    try {
                        file = names[c][k].toText();
                        // Backgrounds are cut to the same region as the frames, so that the later
                        // subtraction works on arrays of equal size.
                        Imin[c][k] = toUInt16(cropRegion(readImage(file), r0, c0, h, w));
                    } catch (...) {
                        setupError = true;
                        errorText = QStringLiteral("\n!!!!!!!!!! Error while reading background image ") + file +
                                    QStringLiteral(":\n") + exceptionMessage() + QLatin1Char('\n');
                        pri.Error.red(errorText);
                        status |= FLAG_READ_ERR[0];
                        break; // the next camera is still read
                    }
                }
        }
        const Value& files = rec["list_Image_Files"];
        // The names are nested as camera, frame, pair, and the length of the first innermost list
        // gives the number of pairs. A list of another shape counts as no pairs rather than being
        // indexed.
        const int nPairs = files.isList() && files.size() > 0 && files[0].isList() && files[0].size() > 0
                               ? static_cast<int>(files[0][0].size())
                               : 0;
        if (!setupError) {
            stopTest();
            try {
                d.initAllocDisp();
                // With FlagImgTau 0 both frames of a pair are used, so 5 pairs count as 10 images;
                // otherwise one frame per pair is used and they count as 5.
                d.dispAvCo.NImg = d.SPIVIn.FlagImgTau == 0 ? 2 * nPairs : nPairs;
            } catch (...) {
                setupError = true;
                errorText = QStringLiteral("\n!!!!!!!!!! Error during disparity process initialization:\n") +
                            exceptionMessage() + QLatin1Char('\n');
                pri.Error.red(errorText);
                status |= FLAG_READ_ERR[0];
            }
        }
        const int baseStatus = FLAG_READ[0];
        const QString inpPath = rec["inpPath"].toText();
        const Value& exist = rec["list_eim"];
        const TABpar& names = rec["namesPIV"].record();
        const double pause = disparityPause();

        for (int it = 0; it < nIt; ++it) {
            const int stored = storedStatus(it);
            // After a failed setup no iteration is computed. Item 0 gets the error unless its
            // stored status already carries the read error, in which case index -1 leaves it
            // alone.
            if (setupError) {
                if (stored & FLAG_FINALIZED[0]) continue;
                // the error goes to the first iteration; the others stay as they were
                const int index = it == 0 ? ((stored & FLAG_READ_ERR[0]) ? -1 : 0) : -1;
                progress(-1, index, status, Value(Value::List{}), it == 0 ? errorText : QString());
                continue;
            }
            // A finalised iteration is not computed again: a signal with index -1 and the complete
            // status goes out in its place, and the continue also skips the pause.
            if (stored & FLAG_FINALIZED[0]) {
                progress(-1, -1, FLAG_READ[0] | FLAG_PROC[0] | FLAG_FINALIZED[0], Value(Value::List{}), {});
                continue;
            }
            int st = baseStatus;
            Value fieldData = Value(Value::List{});
            QString text = QStringLiteral("Iteration %1\n").arg(it + 1);
            int index = it;
            stopTest();
            // Names the operation in progress. It is updated before each new one so that the
            // catch-all handler can say what failed, down to the image being read.
            QString context = QStringLiteral("evaluating viewing angles");
            bool failed = false;
            try {
                // The order matters: the viewing angles come first, then the correlations pair by
                // pair, and the plane last, once all pairs have gone through deWarpAndCalcCC.
                d.evaldXdY();
                stopTest();
                for (int p = 0; p < nPairs; ++p) {
                    stopTest();
                    // The views only point at pixels that imgs owns, so both must live until
                    // deWarpAndCalcCC has returned. They are made afresh for each pair.
                    Fluxa_lib::StereoImages views;
                    std::array<std::array<NdArray, 2>, 2> imgs;
                    for (int c = 0; c < 2; ++c)
                        for (int k = 0; k < 2; ++k) {
                            const int tau = d.SPIVIn.FlagImgTau;
                            // FlagImgTau 0 takes both frames, 1 the first alone and 2 the second
                            // alone. The view of a frame left out keeps its default value.
                            if (!(tau == 0 || (tau == 1 && k == 0) || (tau == 2 && k == 1))) continue;
                            stopTest();
                            const QString file = files[c][k][p].toText();
                            context = QStringLiteral("reading the image ") + inpPath + file;
                            // The existence list is consulted only if it is a list that reaches
                            // this camera; otherwise a lost file shows up as a failure of the
                            // read.
                            if (exist.isList() && exist.size() > static_cast<std::size_t>(c) &&
                                !exist[c][k][p].toBool())
                                throw std::runtime_error("The image file is missing!");
                            NdArray img = toUInt16(cropRegion(readImage(inpPath + file), r0, c0, h, w));
                            // The frame is converted to 16 bits first, as its background was, so
                            // both operands have the same type.
                            if (flagMIN)
                                subtractBackground(img, Imin[c][static_cast<std::size_t>(backgroundSlot(p, k, flagTR))]);
                            // The array is moved to its lasting place before the data pointer is
                            // taken, so the view refers to the owner that outlives this loop body.
                            imgs[c][k] = std::move(img);
                            views[c][k] = {imgs[c][k].data<std::uint16_t>(), h, w};
                        }
                    context = QStringLiteral("dewarping and computing disparity (") + files[0][0][p].toText() +
                              QStringLiteral(",...,") + files[1][1][p].toText() + QLatin1Char(')');
                    d.deWarpAndCalcCC(views);
                    stopTest();
                }
                context = QStringLiteral("computing the laser plane constants");
                d.calcDisparity();
                stopTest();
            } catch (const Stopped&) {
                // This handler must stay ahead of the catch-all one, which would otherwise report
                // a stop as a failed iteration.
                throw;
            } catch (...) {
                failed = true;
                // The status sent on failure is FLAG_READ without FLAG_PROC. If the item already
                // holds FLAG_READ, index -1 leaves its state untouched.
                if (stored & FLAG_READ[0]) index = -1;
                text += kErr + QStringLiteral("Error while ") + context + QStringLiteral(":\n") + exceptionMessage() +
                        QLatin1Char('\n');
                errorText += text;
                pri.Error.red(errorText);
            }
            if (!failed) {
                st |= FLAG_PROC[0];
                text += disparityReport(d);
                // a plane whose slopes were kept is no plane found: the step's warnings say so
                if (const QString w = disparitySlopesWarning(d); !w.isEmpty())
                    rec["warnings"][1] = rec["warnings"][1].toText() + QStringLiteral("Iteration %1: ").arg(it + 1) +
                                         w + QLatin1Char('\n');
                // Stored before the saving starts, so the new plane remains in OUT_dict even when
                // the result files cannot be written.
                ValueMap& out = rec["OUT_dict"].map();
                out.insert(QStringLiteral("zconst"), Value(static_cast<double>(d.vect.PianoLaser[0])));
                out.insert(QStringLiteral("xterm"), Value(static_cast<double>(d.vect.PianoLaser[1])));
                out.insert(QStringLiteral("yterm"), Value(static_cast<double>(d.vect.PianoLaser[2])));
                bool saved = true;
                try {
                    std::vector<NdArray> field;
                    // The record's name list sets which arrays are saved and in what order. An
                    // unknown name throws and is handled as a saving error.
                    for (const QString& a : names["instVelFields"].toTextList()) {
                        const Fluxa_lib::Field2D* f = a == QLatin1String("x")      ? &d.vect.x
                                                      : a == QLatin1String("y")    ? &d.vect.y
                                                      : a == QLatin1String("z")    ? &d.vect.z
                                                      : a == QLatin1String("dPar") ? &d.vect.dPar
                                                      : a == QLatin1String("dOrt") ? &d.vect.dOrt
                                                                                   : nullptr;
                        if (!f) throw std::invalid_argument(("The disparity has no field named " + a).toStdString());
                        NdArray arr(NdArray::DType::Float64, {f->rows(), f->cols()});
                        // The byte count comes from the Float64 array, so the copy relies on
                        // Field2D holding its values as contiguous doubles.
                        std::memcpy(arr.mutableBytes(), f->data(), arr.byteSize());
                        field.push_back(std::move(arr));
                    }
                    const Value key(iterationKey(it + 1));
                    if (rec.savesResults()) {
                        saveResults(rec, key, field, names["instVel"].toTextList());
                        save_CC_image(create_CC_image(d.vect.CCrot, d.dispAvCo.N_NormEpi),
                                      rec.resF(key, QStringLiteral("dispMap")));
                    }
                    // The arrays are moved only after saveResults has used them. They are sent
                    // with the signal even when the record saves no results.
                    Value::List arrays;
                    for (NdArray& a : field) arrays.emplace_back(std::move(a));
                    fieldData = Value(std::move(arrays));
                } catch (...) {
                    saved = false;
                    text += QStringLiteral("\n!!!!!!!!!! Error while saving the results:\n") + exceptionMessage() +
                            QLatin1Char('\n');
                    errorText += text;
                    pri.Error.red(errorText);
                }
                // The plane's file is written by the last iteration alone, and only if its own
                // results were saved. The record gets "res" and "laserConst" just when that write
                // succeeds, with "res" in pixels per millimetre.
                if (saved && it == nIt - 1) {
                    const std::array<double, 3> plane{d.vect.PianoLaser[0], d.vect.PianoLaser[1], d.vect.PianoLaser[2]};
                    const QString e =
                        writeLaserPlaneConst(clzFileName(rec["outPathRoot"].toText()), plane, d.dataProc.RisxRadd);
                    if (!e.isEmpty()) {
                        saved = false;
                        text += e;
                        errorText += e;
                        pri.Error.red(errorText);
                    } else {
                        rec["res"] = 1.0 / d.dataProc.RisxRadd;
                        rec["laserConst"] = Value::listOf({plane[0], plane[1], plane[2]});
                    }
                }
                // Without FLAG_FINALIZED an iteration whose saving failed stays processed but
                // open, so a later run computes it again.
                if (saved) st |= FLAG_FINALIZED[0] | FLAG_CALLBACK_INTERNAL;
            }
            // Emitted before the error test below, so a failed iteration is still reported with
            // its text before the loop ends.
            progress(-1, index, st, fieldData, text);
            if (!errorText.isEmpty()) break; // the later iterations stay as they were
            // The pause is slept in slices of 50 ms, about 60 of them for 3 s, so that a stop is
            // noticed quickly. Nothing waits after the last iteration.
            if (it < nIt - 1) {
                // a stop during the pause takes effect at the next iteration's first test
                for (double t = 0; t < pause && !isKilled(); t += 0.05) QThread::msleep(50);
            }
        }
        // Files are looked for only after a run without errors. The list covers the skipped
        // iterations too, so a finalised result that has since been deleted is also found.
        if (errorText.isEmpty() && nIt > 0) missingStepFiles_ = disparityFilesNotOnDisk(rec, nIt);
        rec["FlagFinished"] = true;
        emitFinished(errorText);
    } catch (const Stopped&) {
        // A stop finishes with an empty error text and without setting FlagFinished, unlike a run
        // that ended by itself or with an error.
        emitFinished(QString());
    }
}
