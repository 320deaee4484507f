/*
 * Turns the user's input, process and view records into the state of the calibration engine, and
 * loads the target images it works on. initDataFromGui fills the engine's data and per-plane
 * vectors, taking plane values from an earlier run when checkResume accepts its resume file.
 * setImgFromGui comes after it, because it cuts the images with the crop and target type already
 * held in the engine's data. Images pass through a size-limited cache that also remembers failed
 * loads. storePlaneLists goes the other way, writing the engine's plane values into the same three
 * lists that a resumed set-up reads.
 */
#include "calibration/CalibSetup.h"

#include "calibration/CalibFiles.h"
#include "core/CALpar.h"
#include "core/PrintQZ.h"
#include "core/imageIO.h"
#include "core/plainFile.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Fluxa_lib;

// ================================================================ cache

bool CalibImageCache::contains(const QString& path) const {
    for (const auto& e : entries_)
        if (e.first == path) return true;
    return false;
}

// Null means either an unknown path or one whose load failed and was stored as null; contains()
// tells the two apart.
CalibImageCache::Entry CalibImageCache::get(const QString& path) const {
    for (const auto& e : entries_)
        if (e.first == path) return e.second;
    return nullptr;
}

void CalibImageCache::put(const QString& path, Entry image) {
    for (auto& e : entries_)
        if (e.first == path) {
            // Replacing in place keeps the entry's position, so a refreshed image does not become
            // younger for evict().
            e.second = std::move(image);
            return;
        }
    entries_.emplace_back(path, std::move(image));
}

static std::size_t bytesOf(const CalibImageCache::Entry& e) {
    // A failed load is kept as a null entry and counts as no bytes.
    return e ? static_cast<std::size_t>(e->size()) * sizeof(std::uint16_t) : 0;
}

std::size_t CalibImageCache::bufferSize() const {
    std::size_t total = 0;
    for (const auto& e : entries_) total += bytesOf(e.second);
    return total;
}

// Drops entries in the order they were first stored until the total is within limit_. Paths in
// `current` are passed over, so the cache stays above the limit when those images alone exceed it.
void CalibImageCache::evict(const QSet<QString>& current) {
    double total = static_cast<double>(bufferSize());
    for (auto it = entries_.begin(); it != entries_.end() && total > limit_;) {
        if (current.contains(it->first)) {
            ++it;
            continue;
        }
        total -= static_cast<double>(bytesOf(it->second));
        // erase() returns the next entry, which is why the loop header has no increment. Null
        // entries met while still over the limit go too, so such a path is tried again on its next
        // use.
        it = entries_.erase(it);
    }
}

QStringList CalibImageCache::paths() const {
    QStringList out;
    for (const auto& e : entries_) out << e.first;
    return out;
}

// ================================================================ helpers

namespace {

using InM = INPpar_Mivra::F;
using ProM = PROpar_Mivra::F;
using VisM = VISpar_Mivra::F;

// Maps the search type to a code from 1 to 6: type 1 gives 3 + 1 = 4, type 4 gives 1 + 1 = 2.
// Anything outside 0..5 gives 1. The result is never 0, so the caller can put the dot colour in
// its sign.
int magnitudeOfSearch(int dotTypeSearch) {
    static const int code[] = {0, 3, 4, 5, 1, 2};
    return (dotTypeSearch >= 0 && dotTypeSearch < 6 ? code[dotTypeSearch] : 0) + 1;
}

// Builds the parameter vector for allocAndinit: the model code first, then the values that model
// needs. CamMod 0..2 gives codes 1..3 with three angles.
std::vector<double> modelPar(const TABpar& PRO) {
    const int camMod = PRO.get(ProM::CamMod);
    const int corr = PRO.get(ProM::CorrMod);
    if (camMod <= 2) return {double(camMod + 1), PRO.get(ProM::XDeg), PRO.get(ProM::YDeg), PRO.get(ProM::ZDeg)};
    if (camMod == 3) {
        // Correction 0, 1 or 2 gives code 10, 12 or 14; the clamp keeps the index inside the
        // table.
        static const int add[] = {0, 2, 4};
        return {double(10 + add[std::clamp(corr, 0, 2)]), PRO.get(ProM::PixAR), PRO.get(ProM::PixPitch)};
    }
    // The codes are not evenly spaced: correction 2 gives 34, 3 gives 35 and 6 gives 38.
    static const int add[] = {0, 2, 4, 5, 6, 7, 8};
    return {double(30 + add[std::clamp(corr, 0, 6)]),
            PRO.get(ProM::PixAR),
            PRO.get(ProM::PixPitch),
            PRO.get(ProM::CylRad),
            PRO.get(ProM::CylThick),
            PRO.get(ProM::CylNRatio)};
}

// In the default rounding mode ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The engine's search radius, 2.5 dot diameters, in its int: no dot is
// larger than the shorter side of the image searched (the crop), so the
// diameter is held to it, and the dot's mask to the image's size.
int searchRadius(double dotDiam, int cropW, int cropH) {
    // Written as a negation so that NaN is caught here as well as zero and negative values.
    if (!(dotDiam > 0)) return 0; // refused by the engine as no diameter
    // The lower bound of 1 keeps the limit positive when the crop's width or height is zero or
    // negative.
    const int side = std::clamp(std::min(cropW, cropH), 1, kMaxImageSide);
    // The cast drops the fraction: a diameter of 5 gives 12.5 and so 12. With a crop 40 pixels
    // high, a diameter of 100 is held to 40 and gives 100.
    return static_cast<int>(std::min(dotDiam, double(side)) * 2.5);
}

// Row i of a list of lists, or an empty vector when there is no such row. Callers check the length
// or rely on an earlier check before indexing.
std::vector<double> rowOf(const Value& list, size_t i) {
    if (!list.isList() || i >= list.list().size()) return {};
    return list.list()[i].toDoubleList();
}

} // namespace

// Gives a suffix such as "_cam3" when camera numbering is on and exactly one camera is chosen.
// With several cameras the result is empty, so they share one resume and one cfg name.
QString CalibSetup::cameraSuffix(const TABpar& INP) {
    const Value& cams = INP[InM::cams];
    if (INP.get(InM::FlagCam) && cams.isList() && cams.list().size() == 1)
        return QStringLiteral("_cam") + QString::number(cams.list()[0].toInt());
    return {};
}

std::vector<int> CalibSetup::cameraList(const TABpar& INP) {
    if (INP.get(InM::FlagCam)) return INP[InM::cams].toIntList();
    // Without camera numbering there is still one camera, numbered -1, so loops over the cameras
    // run once.
    return {-1};
}

// Reads one image as 16-bit grey, through the readImage member when it is set and otherwise from
// disk. Throws when the image cannot be read or is not grey.
ImageU16 CalibSetup::load(const QString& path) const {
    if (readImage) return readImage(path);
    NdArray a;
    try {
        a = ::readImage(path, ImageColours::Refuse);
    } catch (const std::exception&) {
        // The second read serves to tell the causes apart: if the file opens when colours are
        // converted to grey, colour was the reason for the refusal.
        bool colour = false;
        try {
            ::readImage(path, ImageColours::ToGrey);
            colour = true;
        } catch (const std::exception&) {
        }
        if (colour)
            throw std::runtime_error(
                QStringLiteral("Error: the image file: %1 seems not to be grayscale!").arg(path).toStdString());
        // Rethrows the first failure, since the inner exception has already been handled and
        // dropped.
        throw;
    }
    // An array with another number of dimensions has no plain rows and columns to copy.
    if (a.ndim() != 2)
        throw std::runtime_error(
            QStringLiteral("Error: the image file: %1 seems not to be grayscale!").arg(path).toStdString());
    ImageU16 im(a.shape()[0], a.shape()[1]);
    const std::size_t n = a.size();
    if (a.dtype() == NdArray::DType::UInt16) {
        const auto* d = a.data<std::uint16_t>();
        std::copy(d, d + n, im.data());
    } else {
        for (std::size_t i = 0; i < n; ++i) im.data()[i] = static_cast<std::uint16_t>(a.at(i));
    }
    return im;
}

// Loads through the cache. A failure is reported once and stored as null, so later calls return
// null without reading the file or logging again until the entry is evicted.
CalibImageCache::Entry CalibSetup::cached(const QString& path) {
    if (bufferImg.contains(path)) return bufferImg.get(path);
    CalibImageCache::Entry e;
    try {
        e = std::make_shared<const ImageU16>(load(path));
    } catch (const std::exception& x) {
        priCal.Error.red(QStringLiteral("Error while opening the image file: %1.\n%2\n").arg(path, x.what()));
    }
    bufferImg.put(path, e);
    return e;
}

// ================================================================ set-up

void CalibSetup::checkResume(const TABpar& INP, const TABpar& PRO, TABpar& VIS) {
    // Expects percorsoOut and NomeFileOut to be set in the engine's data, since they form the file
    // name. FlagResume stays 0 without a file, becomes -1 when a file is found but not applied,
    // and 1 once its values are in VIS.
    resumeWarning.clear();
    const CalData& d = calib_.cal.data;
    const QString file = mivraFileName(QString::fromStdString(d.percorsoOut), QString::fromStdString(d.NomeFileOut),
                                       cameraSuffix(INP));
    MivraContent m = readMivraFile(file);
    if (m.state == MivraContent::State::none) return;
    // Set before the checks, so each early return below leaves the file marked as found but not
    // applied.
    FlagResume = -1;
    if (m.state == MivraContent::State::unusable) {
        if (!m.error.isEmpty())
            priCal.Error.red(
                QStringLiteral("Error while restoring the previous calibration process file: %1.\n%2\n").arg(file, m.error));
        return;
    }
    QStringList diff;
    const bool match = mivraInputMatches(*m.INP, INP, &diff);
    if (!diff.isEmpty())
        priCal.Info.white(QStringLiteral("Resume file %1: fields that differ: %2").arg(file, diff.join(", ")));
    if (!match) return;
    // Per-plane lists that do not fit the planes of this set-up cannot be applied.
    const int targetType = PRO.get(ProM::TargetType);
    // The process record may be absent; then the list lengths below are what ties the file to this
    // target type.
    if (m.PRO && m.PRO->get(ProM::TargetType) != targetType) {
        priCal.Info.white(QStringLiteral("Resume file %1: another target type").arg(file));
        return;
    }
    const int nImages = static_cast<int>(INP[InM::filenames].size());
    const int nCam = static_cast<int>(cameraList(INP).size());
    // Target type 1 has two planes per image: 2 cameras with 5 images each make 2 * 5 * 2 = 20
    // planes.
    const int nPlanes = nCam * nImages * (1 + targetType);
    const TABpar& sv = *m.VIS;
    // The row lengths that initDataFromGui indexes without a further check; a change to a row's
    // layout must be made here, there and in storePlaneLists.
    const std::pair<QString, size_t> lists[] = {
        {VisM::orPosAndShift, 4}, {VisM::angAndMask, 6}, {VisM::spotDistAndRemoval, 6}};
    for (const auto& [name, len] : lists) {
        const Value& l = sv[name];
        bool ok = l.isList() && static_cast<int>(l.list().size()) == nPlanes;
        for (size_t p = 0; ok && p < l.list().size(); ++p) ok = rowOf(l, p).size() == len;
        if (!ok) {
            priCal.Info.white(QStringLiteral("Resume file %1: the planes do not match the set-up").arg(file));
            return;
        }
    }
    // nPlane is stored per camera, so 20 planes of 2 cameras are held as 10 and 2.
    if (!(sv.get(VisM::nPlane) * sv.get(VisM::nCam) == nPlanes)) {
        priCal.Info.white(QStringLiteral("Resume file %1: the plane count does not match").arg(file));
        return;
    }
    // A different input folder does not prevent the resume; it leaves a warning text for the user.
    if (!((*m.INP)[InM::path] == INP[InM::path]))
        resumeWarning = QStringLiteral("The calibration result file:\n%1\nwas written for the input folder\n%2\n"
                                       "while the current input folder is\n%3.")
                            .arg(file, m.INP->get(InM::path), INP.get(InM::path));
    // Fields named in parFields keep their current values, as do the running flag, process and
    // step. Stored names that VIS does not have are ignored.
    const QStringList skip = VIS.has(VisM::parFields) ? VIS[VisM::parFields].toTextList() : QStringList();
    for (const QString& name : sv.fieldNames()) {
        if (name == VisM::FlagRunning.key() || name == VisM::Process.key() || name == VisM::Step.key() ||
            skip.contains(name) || !VIS.has(name))
            continue;
        VIS[name] = sv[name];
    }
    FlagResume = 1;
}

// Resets the engine and fills it from the records. The order matters: output names before
// checkResume, plane counts before the first allocAndinit, plane values before the second, and
// camera constants before the third.
void CalibSetup::initDataFromGui(const TABpar& INP, const TABpar& PRO, TABpar& VIS) {
    VIS.set(VisM::imList, INP[InM::imList]);
    VIS.set(VisM::imEx, INP[InM::imEx]);
    Cal& cal = calib_.cal;
    // Held until the function returns, so the engine's data is not seen half filled by another
    // holder of this lock.
    auto lock = calib_.engineLock();
    cal.DefaultValues();
    calib_.FlagCalibration = false;
    calib_.writtenConstFiles.clear();
    FlagResume = 0;
    CalData& d = cal.data;
    const bool pattern = INP.get(InM::FlagCam);
    const std::vector<int> cams = cameraList(INP);
    d.PercErrMax = 0.1;
    d.percorso = INP.get(InM::path).toStdString();
    d.EstensioneIn = INP.get(InM::ext).toStdString();
    // The engine's flag is the inverse of the record's: 0 when the names carry a camera pattern, 1
    // otherwise.
    d.FlagCam = pattern ? 0 : 1;
    d.percorsoOut = INP.get(InM::path_out).toStdString();
    d.NomeFileOut = INP.get(InM::root_out).toStdString();
    d.NCam = pattern ? static_cast<int>(cams.size()) : 1;
    calib_.cfgName = d.percorsoOut + d.NomeFileOut + cameraSuffix(INP).toStdString() + ".cfg";

    // May replace the plane lists in VIS that are read further down.
    if (VIS.get(VisM::FlagRunning)) checkResume(INP, PRO, VIS);

    d.pasX = PRO.get(ProM::DotDx);
    d.pasY = PRO.get(ProM::DotDy);
    d.Threshold = PRO.get(ProM::DotThresh);
    // The sign carries the dot colour and the size the search type: type 2 gives 5 for colour 1
    // and -5 for another colour.
    d.FlagPos = (PRO.get(ProM::DotColor) == 1 ? 1 : -1) * magnitudeOfSearch(PRO.get(ProM::DotTypeSearch));
    d.raggioInizialeRicerca = searchRadius(PRO.get(ProM::DotDiam), INP.get(InM::w), INP.get(InM::h));
    const int procedure = PRO.get(ProM::CalibProcType);
    d.TipoCal = toTipoCal(procedure, PRO[ProM::FlagPinhole].toBool() ? 1 : 0, PRO[ProM::FlagPlane].toBool() ? 1 : 0,
                          PRO[ProM::FlagSaveLOS].toBool() ? 1 : 0, PRO.get(ProM::CorrMod_Cyl), 0);
    d.ImgW = INP.get(InM::w);
    d.ImgH = INP.get(InM::h);
    d.ColPart = INP.get(InM::x);
    d.RigaPart = INP.get(InM::y);
    d.TipoTarget = PRO.get(ProM::TargetType);
    if (d.TipoTarget == 1) {
        d.dx = PRO.get(ProM::OriginXShift);
        d.dy = PRO.get(ProM::OriginYShift);
        d.dz = PRO.get(ProM::OriginZShift);
    } else {
        d.dx = d.dy = d.dz = 0;
    }
    const QStringList names = INP[InM::filenames].toTextList();
    d.Numpiani_PerCam = static_cast<int>(names.size()) * (d.TipoTarget + 1);
    d.Numpiani = d.NCam * d.Numpiani_PerCam;

    // Without images there are no planes to allocate: the counts are cleared and the engine's
    // vectors are left alone.
    if (names.isEmpty()) {
        calib_.nCams = 0;
        calib_.cams.clear();
        calib_.nPlanes = 0;
        calib_.nPlanesPerCam = 0;
        VIS.set(VisM::nPlane, 0);
        VIS.set(VisM::nCam, 0);
        return;
    }

    const std::vector<double> par = modelPar(PRO);
    cal.allocAndinit(par, 0);
    // Bounded by both sizes, so neither the camera list nor the engine's vector is overrun.
    for (size_t i = 0; i < cams.size() && i < cal.vect.cam.size(); ++i) cal.vect.cam[i] = cams[i];

    // Roots, z and constants of every plane within a camera.
    static const QRegularExpression camPattern(QStringLiteral("_cam\\*"));
    std::vector<std::string> roots;
    std::vector<double> zs;
    std::vector<std::array<double, 6>> consts;
    const Value& plapar = INP[InM::plapar];
    for (qsizetype k = 0; k < names.size(); ++k) {
        QString root = names[k];
        const qsizetype dot = root.lastIndexOf(QLatin1Char('.'));
        // Cuts the extension only if the dot is in the last path component: "a.b/img" stays whole
        // and "a.b/img.tif" becomes "a.b/img".
        if (dot > root.lastIndexOf(QLatin1Char('/'))) root.truncate(dot);
        // The camera wildcard is taken out of the root: "img_cam*_01" becomes "img_01".
        if (pattern) root.remove(camPattern);
        // An image without a row in plapar gets an empty one, which leaves its z and constants at
        // zero.
        const std::vector<double> row = rowOf(plapar, static_cast<size_t>(k));
        std::array<double, 6> c{};
        double z = 0;
        // Procedure 0 takes z from the last value of the row. The others take up to six plane
        // constants and leave z at 0.
        if (procedure == 0) {
            z = row.empty() ? 0.0 : row.back();
            c[5] = z;
        } else {
            for (size_t i = 0; i < 6 && i < row.size(); ++i) c[i] = row[i];
        }
        roots.push_back(root.toStdString());
        zs.push_back(z);
        consts.push_back(c);
        // The second level follows its image directly, shifted by dz: z = 10 with dz = 5 gives the
        // entries 10 and 15. setImgFromGui doubles the crops in the same order.
        if (d.TipoTarget == 1) {
            auto c2 = c;
            c2[5] += d.dz;
            roots.push_back(root.toStdString());
            zs.push_back(z + d.dz);
            consts.push_back(c2);
        }
    }

    const bool resume = FlagResume == 1;
    const Value& orPos = VIS[VisM::orPosAndShift];
    const Value& angMask = VIS[VisM::angAndMask];
    const Value& spot = VIS[VisM::spotDistAndRemoval];
    CalVect& v = cal.vect;
    for (int p1 = 0; p1 < d.Numpiani_PerCam; ++p1) {
        for (int c = 0; c < d.NCam; ++c) {
            // Planes are grouped by camera: with 10 planes per camera, plane 3 of the second
            // camera (c = 1) is 3 + 1 * 10 = 13.
            const int p = p1 + c * d.Numpiani_PerCam;
            const auto P = static_cast<size_t>(p);
            cal.setImgRoot(p, roots[static_cast<size_t>(p1)]);
            v.z[P] = zs[static_cast<size_t>(p1)];
            if (!resume) {
                v.XOr[P] = v.YOr[P] = v.angCol[P] = v.angRow[P] = 0;
                v.xOrShift[P] = v.yOrShift[P] = 0;
                cal.setPuTrovaCC({0, 0, 0, 0}, p);
                v.dColPix[P] = v.dRigPix[P] = 10000;
                v.remPointsUp[P] = v.remPointsDo[P] = v.remPointsLe[P] = v.remPointsRi[P] = 0;
            } else {
                // These rows are indexed unchecked; checkResume has verified their count and
                // lengths before setting FlagResume to 1.
                const auto o = rowOf(orPos, P);
                const auto a = rowOf(angMask, P);
                const auto s = rowOf(spot, P);
                // Lists hold positions relative to the crop, the engine holds them in the full
                // image: 100 with ColPart 50 becomes 150. storePlaneLists subtracts the same
                // offsets.
                v.XOr[P] = o[0] + d.ColPart;
                v.YOr[P] = o[1] + d.RigaPart;
                v.angCol[P] = a[0];
                v.angRow[P] = a[1];
                v.xOrShift[P] = roundEven(o[2]);
                v.yOrShift[P] = roundEven(o[3]);
                cal.setPuTrovaCC({a[2], a[3], a[4], a[5]}, p);
                v.dColPix[P] = roundEven(s[0]);
                v.dRigPix[P] = roundEven(s[1]);
                v.remPointsUp[P] = roundEven(s[2]);
                v.remPointsDo[P] = roundEven(s[3]);
                v.remPointsLe[P] = roundEven(s[4]);
                v.remPointsRi[P] = roundEven(s[5]);
            }
        }
        // Plane constants are shared by the cameras, hence the index p1 and the place outside the
        // camera loop.
        if (procedure >= 1 && procedure <= 3) v.costPlanes[static_cast<size_t>(p1)] = consts[static_cast<size_t>(p1)];
    }
    cal.allocAndinit(par, 1);

    QStringList missing, unreadable;
    // Procedures 2 and 3 start from existing camera constants, looked up in the input folder under
    // the output root name.
    if (procedure == 2 || procedure == 3) {
        for (int c = 0; c < d.NCam; ++c) {
            const std::string file = calFileName(d.percorso, d.NomeFileOut, cams[static_cast<size_t>(c)]);
            const QString name = QFileInfo(QString::fromStdString(file)).fileName();
            if (!QFileInfo::exists(QString::fromStdString(file))) {
                missing << name;
                continue;
            }
            // Checked before opening, so that something other than a plain file is listed with its
            // reason instead of being read.
            if (const QString why = notPlainFileReason(QString::fromStdString(file)); !why.isEmpty()) {
                unreadable << name + QStringLiteral(" (") + why + QLatin1Char(')');
                continue;
            }
            try {
                readCalFile(file, v.cost[static_cast<size_t>(c)], d.NumCostCalib, static_cast<int>(par[0]));
                // The count found in this file is what the read for the next camera receives.
                d.NumCostCalib = static_cast<int>(v.cost[static_cast<size_t>(c)].size());
            } catch (const std::exception& e) {
                // Failures are collected instead of ending the loop, so one message names the
                // problem files of all cameras.
                unreadable << name + QStringLiteral(" (") + QString::fromUtf8(e.what()) + QStringLiteral(")");
            }
        }
    }
    QString err;
    if (!missing.isEmpty() || !unreadable.isEmpty()) {
        const QString path = INP.get(InM::path);
        err = QStringLiteral("Error while initialising the calibration process.\n\n");
        if (!missing.isEmpty())
            err += QStringLiteral("The following files do not exist in the specified path (%1):\n   %2.\n\n")
                       .arg(path, missing.join(QStringLiteral(";\n   ")));
        if (!unreadable.isEmpty())
            err += QStringLiteral("There were errors with opening the following files in the specified path (%1):\n   %2.")
                       .arg(path, unreadable.join(QStringLiteral(";\n   ")));
    }
    // Also set when empty, which clears the message of an earlier set-up. An error does not stop
    // the set-up; the caller learns of it from this field.
    VIS.set(VisM::errorMessage, err);
    cal.allocAndinit(par, 2);

    priCal.Process.white(QStringLiteral("TipoCal=%1 procedure=%2").arg(d.TipoCal).arg(procedure));
    QString parText;
    for (double x : par) parText += QString::number(x) + QLatin1Char(' ');
    priCal.Process.white(QStringLiteral("par=[%1]").arg(parText.trimmed()));
    QString zText;
    for (double z : zs) zText += QString::number(z) + QLatin1Char(' ');
    priCal.Process.white(QStringLiteral("plane z=[%1]").arg(zText.trimmed()));
    QString vz;
    for (double z : v.z) vz += QString::number(z) + QLatin1Char(' ');
    priCal.Process.white(QStringLiteral("engine z=[%1]").arg(vz.trimmed()));

    calib_.nCams = d.NCam;
    calib_.cams = cal.getCams();
    calib_.nPlanes = d.Numpiani;
    calib_.nPlanesPerCam = d.Numpiani_PerCam;
    // Per camera, not the total: checkResume multiplies it by nCam.
    VIS.set(VisM::nPlane, calib_.nPlanesPerCam);
    VIS.set(VisM::nCam, calib_.nCams);
    FlagInitData = true;
}

// Loads and crops the listed images and hands them to the engine. Returns the sorted positions,
// within a camera's list, of images that cannot be used; if there are any, the engine gets no new
// images and imgs and ccMask stay empty.
QList<int> CalibSetup::setImgFromGui(TABpar& VIS) {
    QList<int> rejected;
    calib_.imgs.clear();
    calib_.ccMask.clear();
    const CalData& d = calib_.cal.data;
    const int ImgH = d.ImgH, ImgW = d.ImgW, row0 = d.RigaPart, col0 = d.ColPart;
    const bool twoLevels = d.TipoTarget == 1;
    // The crop size stands in as reference when no image can be read.
    std::int64_t refRows = ImgH, refCols = ImgW;

    const Value::List imList = VIS[VisM::imList].isList() ? VIS[VisM::imList].list() : Value::List{};
    Value imEx = VIS[VisM::imEx];
    // A flag that is absent, because the list is missing or too short, counts as a file that does
    // not exist.
    auto exists = [&](size_t c, size_t k) {
        return imEx.isList() && c < imEx.list().size() && imEx.list()[c].isList() && k < imEx.list()[c].list().size() &&
               imEx.list()[c].list()[k].toBool();
    };
    // Gathered over all cameras, so that evict() spares the images now in use.
    QSet<QString> current;
    for (const Value& cam : imList)
        for (const QString& p : cam.toTextList()) current.insert(p);

    // The first readable image sets the reference size.
    bool found = false;
    for (size_t c = 0; c < imList.size() && !found; ++c) {
        const QStringList paths = imList[c].toTextList();
        for (qsizetype k = 0; k < paths.size(); ++k) {
            const bool ex = QFileInfo::exists(paths[k]);
            // Existence flags are refreshed from disk up to the first readable image; later ones
            // keep the value they had in VIS.
            if (imEx.isList() && c < imEx.list().size() && imEx.list()[c].isList() &&
                static_cast<size_t>(k) < imEx.list()[c].list().size())
                imEx.list()[c].list()[static_cast<size_t>(k)] = ex;
            if (!ex) continue;
            const auto e = cached(paths[k]);
            if (e) {
                refRows = e->rows();
                refCols = e->cols();
                found = true;
                break;
            }
        }
    }
    VIS.set(VisM::imEx, imEx);

    std::vector<ImageU16> crops;
    for (size_t c = 0; c < imList.size(); ++c) {
        const QStringList paths = imList[c].toTextList();
        for (qsizetype k = 0; k < paths.size(); ++k) {
            ImageU16 crop;
            // An image already in the cache is used even if its file is flagged as missing.
            if (!exists(c, static_cast<size_t>(k)) && !bufferImg.contains(paths[k])) {
                // A missing file stands as a blank image of the crop's size.
                crop = ImageU16::Zero(ImgH, ImgW);
            } else {
                const auto e = cached(paths[k]);
                // An image must have the reference size and contain the whole crop: ColPart 100
                // with ImgW 1000 needs at least 1100 columns. A failed load is null and does not
                // fit either.
                const bool fits = e && e->rows() == refRows && e->cols() == refCols && row0 >= 0 && col0 >= 0 &&
                                  row0 + ImgH <= e->rows() && col0 + ImgW <= e->cols();
                if (!fits) {
                    // The position k is noted once, even when the image fails for several cameras.
                    if (!rejected.contains(static_cast<int>(k))) rejected << static_cast<int>(k);
                    continue;
                }
                crop = e->block(row0, col0, ImgH, ImgW);
            }
            // Both levels of the target are seen in the same picture, so it is stored twice to
            // give one image per plane, in the plane order of initDataFromGui.
            if (twoLevels) crops.push_back(crop);
            crops.push_back(std::move(crop));
        }
    }
    // Done after the crops are cut, so images of this list are not dropped and read again midway.
    bufferImg.evict(current);
    std::sort(rejected.begin(), rejected.end());
    // With images left out the engine would hold fewer images than planes:
    // the caller removes them from the list and sets up again.
    if (!rejected.isEmpty() || crops.empty()) return rejected;
    auto lock = calib_.engineLock();
    // The engine must receive the crops before the move below empties the local vector, and the
    // mask is asked for once the images are set.
    calib_.cal.setImgs(crops);
    calib_.imgs = std::move(crops);
    calib_.ccMask = calib_.cal.getMask();
    return rejected;
}

// Writes the engine's values of each plane to VIS as rows of 4, 6 and 6 numbers, in the order
// initDataFromGui reads them back. Origins are made relative to the crop by subtracting ColPart
// and RigaPart: 150 with ColPart 50 is stored as 100.
void CalibSetup::storePlaneLists(const Calib& calib, TABpar& VIS) {
    auto lock = calib.engineLock();
    const Cal& cal = calib.cal;
    const CalVect& v = cal.vect;
    Value::List orPos, angMask, spot;
    for (int p = 0; p < cal.data.Numpiani; ++p) {
        const auto P = static_cast<size_t>(p);
        orPos.push_back(Value::listOf({v.XOr[P] - cal.data.ColPart, v.YOr[P] - cal.data.RigaPart,
                                       double(v.xOrShift[P]), double(v.yOrShift[P])}));
        const auto r = cal.getPuTrovaCC(p);
        angMask.push_back(Value::listOf({v.angCol[P], v.angRow[P], double(r[0]), double(r[1]), double(r[2]), double(r[3])}));
        spot.push_back(Value::listOf({double(v.dColPix[P]), double(v.dRigPix[P]), double(v.remPointsUp[P]),
                                      double(v.remPointsDo[P]), double(v.remPointsLe[P]), double(v.remPointsRi[P])}));
    }
    VIS.set(VisM::orPosAndShift, Value(orPos));
    VIS.set(VisM::angAndMask, Value(angMask));
    VIS.set(VisM::spotDistAndRemoval, Value(spot));
}
