// The fit of the calibration object: observations from the found points, the
// procedures, the error statistics and the files written after a fit.

#include "engine/AtomicFile.h"
#include "engine/Cal.h"
#include "engine/CalFit.h"
#include "engine/CameraModel.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

namespace Fluxa_lib {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Throws and never returns, so callers use it as a one-line guard with no return after it. The
// function name and the reason travel in the EngineError.
[[noreturn]] void calError(const char* function, const std::string& reason) {
    throw EngineError("calibration", function, reason);
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, and
// it ignores the locale, so the decimal mark is a point everywhere. The 64 bytes are ample for
// that form, which is why the result's error code is not tested.
std::string num(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

const char* procedureName(int t) {
    switch (t) {
    case CalFlags::NORMALE: return "standard";
    case CalFlags::PER_PIANI: return "unknown planes";
    case CalFlags::SOLOPIANO: return "equation of the plane";
    case CalFlags::CYL: return "cylinder";
    default: return "unknown";
    }
}

// A plane left without its dots, named as the calibration tool numbers planes
// and cameras (from 1), with the picks that find it; in short lines for the
// tool's narrow log.
std::string planeNotFound(int p, int perCam, int nCam) {
    // p runs through the planes of camera after camera. With perCam 3, p = 4 gives plane 2 of
    // camera 2.
    std::string name = "plane " + std::to_string(p % perCam + 1);
    if (nCam > 1) name += " of camera " + std::to_string(p / perCam + 1);
    // Appended, not joined with operator+: GCC 12 warns falsely (-Wrestrict)
    // on a literal joined with a temporary string.
    std::string text = "P";
    // The second argument is a start position, not a count: the name is appended from its second
    // character, so "P" and "lane 2" join to begin the sentence with a capital.
    text.append(name, 1)
        .append(" has not been found.\nShow ")
        .append(name)
        .append(", press \"Find curr.\"\nand pick its origin point, then its right\n(along x) and its upper (along y) "
                "point.");
    return text;
}

// Which camera constants a procedure fits.
std::vector<bool> freeConstants(int code, int n, int procedure, const TipoCalFields& t) {
    // Everything starts as held and is freed by index. The equation-of-the-plane procedure frees
    // nothing here: its cameras stay as given and only the planes move.
    std::vector<bool> f(static_cast<size_t>(n), false);
    const int fam = cameraModelFamily(code);
    auto set = [&f](std::initializer_list<int> idx) {
        for (int i : idx) f[static_cast<size_t>(i)] = true;
    };
    // In the polynomial families the first four entries stay held and the rest are free whatever
    // the procedure. The return comes first, so the procedure argument has no effect for them.
    if (fam < 10) {
        for (int i = 4; i < n; ++i) f[static_cast<size_t>(i)] = true;
        return f;
    }
    // The cylinder procedure frees the pinhole constants only when F_Ph asks for it; otherwise the
    // camera is taken as known and only the cylinder's constants are free.
    const bool pinholeFitted = procedure == CalFlags::NORMALE || procedure == CalFlags::PER_PIANI ||
                               (procedure == CalFlags::CYL && t.F_Ph);
    if (pinholeFitted) {
        set({2, 3, 4, 5, 6, 7, 8, 9, 10});
        // Both pinhole families number their models alike above their base, so one pair of tests
        // serves both. Model 12 or 32 frees 13 and 14 as well; model 14 or 34 frees 15 and 16 too.
        // Entries 0, 1, 11 and 12 are not freed in either family.
        const int base = fam == 10 ? 10 : 30;
        if (code >= base + 2) set({13, 14});
        if (code >= base + 4) set({15, 16});
    }
    if (fam == 30) {
        if (procedure == CalFlags::CYL) {
            set({17, 18, 19, 20}); // every set moves and turns the cylinder
            // P_Cyl picks which of entries 21 to 23 join the four freed above; a value outside 1
            // to 5 leaves all three held.
            switch (t.P_Cyl) {
            case 1: set({22}); break;
            case 2: set({22, 23}); break;
            case 3: set({21, 22}); break;
            case 4: set({21, 23}); break;
            case 5: set({21, 22, 23}); break;
            default: break;
            }
        } else if (procedure == CalFlags::NORMALE) {
            // The tests add up: model 36 frees 17 to 20, model 38 frees 17 to 23. The
            // unknown-planes procedure reaches neither branch, so there the cylinder's constants
            // keep their set-up values.
            if (code >= 35) set({17, 18});
            if (code >= 36) set({19, 20});
            if (code >= 37) set({21, 22});
            if (code >= 38) set({23});
        }
    }
    return f;
}

// The pinhole part of a row (the cylinder's constants left out).
std::vector<double> pinholePart(const std::vector<double>& k) {
    // A row of 19 is already a plain pinhole row. The longer row gives its first 17 entries plus
    // entries 26 and 27, again 19 in all, so it must hold at least 28.
    if (k.size() == 19) return k;
    std::vector<double> p(k.begin(), k.begin() + 17);
    p.push_back(k[26]);
    p.push_back(k[27]);
    return p;
}

// Writes back what pinholePart took out, except that in a long row only the first 17 entries
// change. Entries 26 and 27 were lent for reading, and the row keeps its own values there, as it
// does for the cylinder's.
void putPinholePart(std::vector<double>& k, const std::vector<double>& p) {
    if (k.size() == 19) {
        k = p;
        return;
    }
    for (size_t i = 0; i < 17; ++i) k[i] = p[i];
}

} // namespace

// ---------------------------------------------------------------- world points

Eigen::Vector3d Cal::worldPoint(int p, int k) const {
    // The grid index comes as row, then column, so ij[1] leads to x and ij[0] to y. The shift says
    // which node is the origin: column 7 with a shift of 5 and a pitch of 2 mm gives x = 4 mm,
    // before any second-level offset.
    const auto ij = coordFromInd(k, p);
    const auto q = static_cast<size_t>(p);
    // Shifts and z are stored for each plane of each camera, but the fitted poses only once per
    // plane, since the cameras share the target. Hence q indexes the former and p1 the latter.
    const int p1 = p % data.Numpiani_PerCam;
    // On a target of type 1 the odd planes are the second level, whose dots sit dx and dy away
    // from the first level's grid.
    const bool second = data.TipoTarget == 1 && p1 % 2 == 1;
    const double tx = (ij[1] - vect.xOrShift[q]) * data.pasX + (second ? data.dx : 0.0);
    const double ty = (ij[0] - vect.yOrShift[q]) * data.pasY + (second ? data.dy : 0.0);
    const int t = fromTipoCal(data.TipoCal).type;
    if (t == CalFlags::NORMALE) return {tx, ty, vect.z[q]};
    return planePoint(vect.costPlanes[static_cast<size_t>(p1)], tx, ty);
}

// ---------------------------------------------------------------- the fit

bool Cal::calibrate(const FunOutCalibHandle& fun) {
    // The fit works on copies in pb and res and writes to vect only in the commit at the end. A
    // cancel, which returns false, or an exception therefore leaves the previous constants in
    // place.
    const char* fn = "calibrate";
    // Puts flagWorking back to its former value on every way out: success, cancel or exception.
    struct WorkingFlag {
        std::atomic<int>& flag;
        int before;
        ~WorkingFlag() { flag = before; }
    } working{flagWorking, flagWorking.load()};
    flagWorking = 2;

    const TipoCalFields t = fromTipoCal(data.TipoCal);
    const int code = data.FlagCal;
    const int fam = cameraModelFamily(code);
    const int nCam = data.NCam, npc = data.Numpiani_PerCam;
    // The loops below index vect.cost and vect.flag by the counts held in data without further
    // tests, so a mismatch has to stop here.
    if (fam == 0 || nCam < 1 || npc < 1 || static_cast<int>(vect.cost.size()) != nCam ||
        static_cast<int>(vect.flag.size()) != data.Numpiani)
        calError(fn, "The calibration is not set up (allocAndinit).");
    if (t.type > CalFlags::CYL) calError(fn, "Calibration procedure " + std::to_string(t.type) + " is not available.");
    if (t.type != CalFlags::NORMALE && fam < 10)
        calError(fn, std::string("The procedure \"") + procedureName(t.type) + "\" needs a pinhole camera model.");
    if (t.type == CalFlags::CYL && fam != 30)
        calError(fn, "The cylinder procedure needs the pinhole + cylinder camera model.");
    // One plane without its dots stops the whole fit, and the message names the first such plane.
    for (int p = 0; p < data.Numpiani; ++p)
        if (vect.flagPlane[static_cast<size_t>(p)] & CalFlags::PLANE_NOT_FOUND) calError(fn, planeNotFound(p, npc, nCam));

    // observations, camera by camera
    FitProblem pb;
    pb.model = code;
    pb.cams = vect.cost;
    const bool knownZ = t.type == CalFlags::NORMALE;
    // With known heights every plane gets an all-zero pose and each observation carries its height
    // in zOff. Otherwise the pose holds the whole placement and zOff is 0. Using both at once
    // would count the height twice.
    pb.planes = knownZ ? std::vector<PlanePose>(static_cast<size_t>(npc), PlanePose{}) : vect.costPlanes;
    pb.planeFree.assign(pb.planes.size(), false);
    // Lists positions in pb.obs, indexed over the planes of all cameras. The first npc lists
    // belong to camera 0, which is why the plane starts below can look up plane p1 directly and
    // get the first camera's dots.
    std::vector<std::vector<int>> obsOfPlane(static_cast<size_t>(data.Numpiani));
    for (int c = 0; c < nCam; ++c) {
        int count = 0;
        for (int p1 = 0; p1 < npc; ++p1) {
            const int p = p1 + c * npc;
            const auto P = static_cast<size_t>(p);
            for (size_t q = 0; q < vect.flag[P].size(); ++q) {
                // Dots removed by removeMaxErrPoint have another state, so they drop out of the
                // next fit here.
                if (vect.flag[P][q] != CalFlags::P_FOUND) continue;
                const auto ij = coordFromInd(static_cast<int>(q), p);
                const bool second = data.TipoTarget == 1 && p1 % 2 == 1;
                FitObservation o;
                o.cam = c;
                o.plane = p1;
                // This must stay the same formula as in worldPoint: the fit uses these
                // coordinates, while the predictions stored at the commit come from worldPoint. If
                // the two differed, the error statistics would no longer describe the fit.
                o.tx = (ij[1] - vect.xOrShift[P]) * data.pasX + (second ? data.dx : 0.0);
                o.ty = (ij[0] - vect.yOrShift[P]) * data.pasY + (second ? data.dy : 0.0);
                o.zOff = knownZ ? vect.z[P] : 0.0;
                // Dots are stored relative to the crop and fitted in pixels of the full image. A
                // dot at 100.5 in a crop starting at column 200 becomes 300.5.
                o.X = vect.X[P][q] + data.ColPart;
                o.Y = vect.Y[P][q] + data.RigaPart;
                obsOfPlane[P].push_back(static_cast<int>(pb.obs.size()));
                pb.obs.push_back(o);
                ++count;
            }
        }
        // The minimum of 6 counts a camera's dots over all its planes together, not per plane.
        if (count < 6) calError(fn, "Camera " + std::to_string(c) + " has only " + std::to_string(count) + " points.");
    }
    auto worldOf = [&](const FitObservation& o, const std::vector<PlanePose>& planes) {
        return planePoint(planes[static_cast<size_t>(o.plane)], o.tx, o.ty, o.zOff);
    };
    // The crop's middle in full-image pixels, to match the observations: a crop from column 200
    // that is 1000 wide has its centre at 700.
    const Eigen::Vector2d centre(data.ColPart + data.ImgW / 2.0, data.RigaPart + data.ImgH / 2.0);

    std::ostringstream title;
    title << "Calibration: " << cameraModelFamilyName(code) << " model " << code << ", procedure \""
          << procedureName(t.type) << "\", " << nCam << (nCam == 1 ? " camera, " : " cameras, ") << pb.obs.size()
          << " points";
    pb.title = title.str();

    FitResult res;
    std::vector<std::vector<double>> nominalCams;
    if (fam < 10) {
        // polynomial families: linear least squares per camera (the rational
        // model refined on the image error afterwards)
        if (fun(0, pb.title + "\n") == -1) return false;
        for (int c = 0; c < nCam; ++c) {
            std::vector<Eigen::Vector3d> w;
            std::vector<Eigen::Vector2d> im;
            for (const FitObservation& o : pb.obs)
                if (o.cam == c) {
                    w.push_back(worldOf(o, pb.planes));
                    im.emplace_back(o.X, o.Y);
                }
            pb.cams[static_cast<size_t>(c)] = fitPolynomial(code, vect.cost[static_cast<size_t>(c)], w, im);
        }
        if (fun(1, "  linear least squares done\n") == -1) return false;
        // Only model 2 goes on to an iterative fit that starts from the linear result; the other
        // polynomial models are finished after the linear step.
        if (code == 2) {
            for (int c = 0; c < nCam; ++c)
                pb.camFree.push_back(freeConstants(code, static_cast<int>(pb.cams[static_cast<size_t>(c)].size()), 0, t));
            pb.title = "Rational model: refinement";
            res = fitCameras(pb, fun);
            if (res.cancelled) return false;
        } else {
            for (int c = 0; c < nCam; ++c)
                pb.camFree.push_back(std::vector<bool>(pb.cams[static_cast<size_t>(c)].size(), false));
            // Every constant is held and no callback is passed, so the call only brings the linear
            // result into the same form that the commit reads. Sigmas mean nothing without free
            // constants, hence the clear.
            res = fitCameras(pb, FunOutCalibHandle{}); // predictions only
            res.camSigma.clear();
        }
    } else {
        const bool camerasKnown = t.type == CalFlags::SOLOPIANO || t.type == CalFlags::CYL;
        for (int c = 0; c < nCam; ++c)
            pb.camFree.push_back(freeConstants(code, static_cast<int>(pb.cams[static_cast<size_t>(c)].size()), t.type, t));
        if (!camerasKnown) {
            // starting cameras: every point where the planes' places are known or
            // given apart; else the first plane's alone
            bool spread = knownZ;
            // Poses that all agree with plane 0 within 1e-9 have not been told apart yet. Using
            // every dot would then stack different planes on one place and spoil the starting
            // camera, so only plane 0 is used. One differing constant on one plane is enough to
            // count as spread.
            if (!knownZ)
                for (size_t q = 1; q < pb.planes.size() && !spread; ++q)
                    for (size_t i = 0; i < 6; ++i)
                        if (std::abs(pb.planes[q][i] - pb.planes[0][i]) > 1e-9) spread = true;
            for (int c = 0; c < nCam; ++c) {
                std::vector<Eigen::Vector3d> w;
                std::vector<Eigen::Vector2d> im;
                for (const FitObservation& o : pb.obs)
                    if (o.cam == c && (spread || o.plane == 0)) {
                        w.push_back(worldOf(o, pb.planes));
                        im.emplace_back(o.X, o.Y);
                    }
                auto& k = pb.cams[static_cast<size_t>(c)];
                // Only the pinhole entries are estimated; in a long row the cylinder's entries
                // stay as set up.
                putPinholePart(k, initPinhole(pinholePart(k), w, im, centre));
            }
            if (fam == 30) nominalCams = vect.cost;
            if (!knownZ && !spread) {
                // the other planes placed by the first camera
                for (int p1 = 1; p1 < npc; ++p1) {
                    std::vector<Eigen::Vector2d> tg, im;
                    // Dots of camera 0 only, to match the camera constants passed below.
                    for (int i : obsOfPlane[static_cast<size_t>(p1)]) {
                        const FitObservation& o = pb.obs[static_cast<size_t>(i)];
                        tg.emplace_back(o.tx, o.ty);
                        im.emplace_back(o.X, o.Y);
                    }
                    pb.planes[static_cast<size_t>(p1)] = initPlanePose(10, pinholePart(pb.cams[0]), tg, im);
                }
            }
            // Plane 0 stays fixed and defines the world. With every plane free, cameras and planes
            // could move together without changing the image, and the fit would have no unique
            // answer.
            if (!knownZ)
                for (int p1 = 1; p1 < npc; ++p1) pb.planeFree[static_cast<size_t>(p1)] = true;
        } else if (t.type == CalFlags::SOLOPIANO || (t.type == CalFlags::CYL && t.F_Pl)) {
            // planes placed by the known first camera, then fitted
            for (int p1 = 0; p1 < npc; ++p1) {
                // The plane procedure estimates its starting poses from the dots, while the
                // cylinder procedure starts from the poses already stored.
                if (t.type == CalFlags::SOLOPIANO) {
                    std::vector<Eigen::Vector2d> tg, im;
                    for (int i : obsOfPlane[static_cast<size_t>(p1)]) {
                        const FitObservation& o = pb.obs[static_cast<size_t>(i)];
                        tg.emplace_back(o.tx, o.ty);
                        im.emplace_back(o.X, o.Y);
                    }
                    pb.planes[static_cast<size_t>(p1)] =
                        initPlanePose(code, pinholePart(pb.cams[0]), tg, im);
                }
                // All planes may move while the cameras are held, because the cameras then fix the
                // world.
                pb.planeFree[static_cast<size_t>(p1)] = true;
            }
            // cameras and planes both free: the first plane fixes the world
            if (t.type == CalFlags::CYL && t.F_Ph) pb.planeFree[0] = false;
        }
        if (fam == 30 && !camerasKnown) {
            // A straight start ignores the strong lens of wall and fluid and can
            // lead the fit astray; the set-up's nominal camera (looking down z at
            // the cylinder) is tried too. Each start fits the camera through the
            // cylinder as set up, then everything; the better fit stays.
            bool first = true;
            // The loop runs over copies, straight start first, so pb itself stays unchanged for
            // the second pass.
            for (const auto& startCams : {pb.cams, nominalCams}) {
                FitProblem stage = pb;
                stage.cams = startCams;
                // Entries from 17 on are held for this first stage only. The full problem is
                // copied from pb again, where their free flags are still set.
                for (auto& f : stage.camFree)
                    for (size_t i = 17; i < f.size(); ++i) f[i] = false;
                stage.title = pb.title + (first ? ": straight start" : ": nominal start");
                const FitResult r0 = fitCameras(stage, fun);
                if (r0.cancelled) return false;
                FitProblem full = pb;
                full.cams = r0.cams;
                full.title = pb.title;
                FitResult r;
                try {
                    r = fitCameras(full, fun);
                } catch (const EngineError&) {
                    if (first) {
                        first = false;
                        continue; // the other start may do
                    }
                    throw;
                }
                if (r.cancelled) return false;
                if (first || r.rms < res.rms) res = std::move(r);
                first = false;
            }
        } else {
            res = fitCameras(pb, fun);
            if (res.cancelled) return false;
        }
    }

    // commit
    {
        // The poses must be stored before the predictions are made, since worldPoint reads them,
        // and the predictions before errorStatistics, which compares them with the found dots. The
        // lock covers all of it, so others taking it see no half-written result.
        std::lock_guard lock(m_mutex);
        vect.cost = res.cams;
        if (knownZ) {
            // For known heights the stored poses have no rotation or shift, only z, taken from the
            // first camera's planes.
            for (int p1 = 0; p1 < npc; ++p1) vect.costPlanes[static_cast<size_t>(p1)] = {0, 0, 0, 0, 0, vect.z[static_cast<size_t>(p1)]};
        } else {
            vect.costPlanes = res.planes;
        }
        for (int c = 0; c < nCam; ++c) {
            const auto model = makeCameraModel(code, vect.cost[static_cast<size_t>(c)]);
            for (int p1 = 0; p1 < npc; ++p1) {
                const int p = p1 + c * npc;
                const auto P = static_cast<size_t>(p);
                const size_t n = vect.flag[P].size();
                vect.Xc[P].assign(n, nan);
                vect.Yc[P].assign(n, nan);
                // Predictions are made for every grid node, including dots that were not found or
                // were removed.
                for (size_t q = 0; q < n; ++q) {
                    const Eigen::Vector2d img = model->worldToImg(worldPoint(p, static_cast<int>(q)));
                    vect.Xc[P][q] = img.x();
                    vect.Yc[P][q] = img.y();
                }
            }
        }
        m_sigma = res.camSigma;
        m_fit = FitState::fitted;
        errorStatistics();
    }
    flagCalibrated = true;
    // This only warns. The result is already committed, so the callback's answer is not read.
    for (int c = 0; c < nCam; ++c)
        if (fam >= 10 && vect.cost[static_cast<size_t>(c)][1] < 0)
            fun(0, "Warning: camera " + std::to_string(c) + " sees a coordinate system that is not right-handed.\n");
    return true;
}

// Rebuilds the count, the RMS and the worst point from the stored predictions without fitting
// anything. It takes no lock itself; both callers here hold m_mutex. Errors of 0.3 and 0.4 pixels
// give sqrt((0.09 + 0.16) / 2), about 0.354.
void Cal::errorStatistics() {
    CalData& d = data;
    d.Npti = 0;
    d.Errrms = d.ErrMax = 0;
    d.XMax = d.YMax = d.xMax = d.yMax = d.zMax = 0;
    d.kMax = d.jMax = 0;
    double sum = 0;
    bool any = false;
    for (int p = 0; p < d.Numpiani; ++p) {
        const auto P = static_cast<size_t>(p);
        for (size_t q = 0; q < vect.flag[P].size(); ++q) {
            if (vect.flag[P][q] != CalFlags::P_FOUND || q >= vect.Xc[P].size()) continue;
            const double X = vect.X[P][q] + d.ColPart, Y = vect.Y[P][q] + d.RigaPart;
            double e = std::hypot(vect.Xc[P][q] - X, vect.Yc[P][q] - Y);
            // A NaN would lose every comparison and never show up as the maximum. As infinity it
            // becomes the worst point and makes the RMS infinite, which checkCalibration then
            // refuses.
            if (!std::isfinite(e)) e = std::numeric_limits<double>::infinity();
            ++d.Npti;
            sum += e * e;
            // The any flag lets the first point in even when its error is exactly 0. Among equal
            // errors the earliest point stays.
            if (!any || e > d.ErrMax) {
                any = true;
                d.ErrMax = e;
                d.XMax = X;
                d.YMax = Y;
                const Eigen::Vector3d w = worldPoint(p, static_cast<int>(q));
                d.xMax = w.x();
                d.yMax = w.y();
                d.zMax = w.z();
                // kMax counts planes over all cameras and jMax is the dot's index in that plane;
                // removeMaxErrPoint uses the pair to find the dot again.
                d.kMax = p;
                d.jMax = static_cast<int>(q);
            }
        }
    }
    d.Errrms = d.Npti ? std::sqrt(sum / d.Npti) : 0;
}

// Takes the worst point out of the statistics but leaves the constants as they are; they change
// only with the next calibrate. Since the statistics are renewed, repeated calls take the next
// worst point each time.
void Cal::removeMaxErrPoint() {
    if (m_fit != FitState::fitted) calError("removeMaxErrPoint", "There is no calibration.");
    std::lock_guard lock(m_mutex);
    const auto k = static_cast<size_t>(checkPlane(data.kMax, "removeMaxErrPoint"));
    if (data.jMax >= 0 && data.jMax < static_cast<int>(vect.flag[k].size()))
        vect.flag[k][static_cast<size_t>(data.jMax)] = CalFlags::P_REMOVED;
    errorStatistics();
}

void Cal::checkCalibration() const {
    const char* fn = "checkCalibration";
    if (m_fit != FitState::fitted) calError(fn, "The camera model has not been fitted.");
    for (const auto& k : vect.cost)
        for (double v : k)
            if (!std::isfinite(v)) calError(fn, "The fitted constants are not finite.");
    // errorStatistics turns a prediction that is not finite into an infinite error, so this
    // catches a found dot the model cannot project.
    if (!std::isfinite(data.Errrms) || !std::isfinite(data.ErrMax))
        calError(fn, "The fitted model does not see every point of the target.");
    double step = 0;
    int n = 0;
    for (int p = 0; p < data.Numpiani; ++p) {
        const auto P = static_cast<size_t>(p);
        // A plane with a step of 10000 pixels or more in either direction stays out of the mean
        // spacing.
        if (vect.dColPix[P] < 10000 && vect.dRigPix[P] < 10000) {
            step += 0.5 * (vect.dColPix[P] + vect.dRigPix[P]);
            ++n;
        }
    }
    // The limit is a fraction of the mean spacing: steps of 20 and 22 pixels average 21, and with
    // PercErrMax at 0.1 an RMS above 2.1 pixels is refused. If no plane has a usable step, the
    // test is skipped.
    if (n > 0 && data.Errrms > data.PercErrMax * step / n)
        calError(fn, "The fit's RMS error (" + num(std::round(data.Errrms * 1000) / 1000) +
                         " pixels) exceeds " + num(data.PercErrMax) +
                         " of the mean dot spacing: the points or the camera model do not match.");
}

// ---------------------------------------------------------------- files

std::vector<std::string> Cal::constFileNames() const {
    // The names follow the order of vect.cam, and saveConst relies on that to pair each name with
    // the constants of the same index.
    std::vector<std::string> names;
    for (int id : vect.cam) names.push_back(calFileName(data.percorsoOut, data.NomeFileOut, id));
    return names;
}

void Cal::saveConst() const {
    if (m_fit != FitState::fitted) calError("saveConst", "There is no calibration to save.");
    const auto names = constFileNames();
    for (size_t c = 0; c < names.size(); ++c) writeCalFile(names[c], data.FlagCal, vect.cost[c]);
}

std::string Cal::cfgText(int flag) const {
    const CalData& d = data;
    const TipoCalFields t = fromTipoCal(d.TipoCal);
    std::ostringstream s;
    s << "%Fluxa calibration\n";
    s << "% set-up\n";
    s << "InputFolder: " << d.percorso << "\nExtension: " << d.EstensioneIn << "\nOutputFolder: " << d.percorsoOut
      << "\nOutputRoot: " << d.NomeFileOut << "\n";
    s << "Cameras: " << d.NCam << " (ids";
    for (int id : vect.cam) s << " " << calCameraNumber(id);
    s << ")\nPlanesPerCamera: " << d.Numpiani_PerCam << "\nTargetType: " << d.TipoTarget << "\n";
    s << "DotSpacing: " << num(d.pasX) << ", " << num(d.pasY) << "\nSecondLevelShift: " << num(d.dx) << ", "
      << num(d.dy) << ", " << num(d.dz) << "\n";
    s << "DotSearch: " << d.FlagPos << "\nThreshold: " << num(d.Threshold) << "\nSearchRadius: "
      << d.raggioInizialeRicerca << "\n";
    s << "Crop: " << d.ColPart << ", " << d.RigaPart << ", " << d.ImgW << ", " << d.ImgH << "\n";
    s << "TypeWord: " << d.TipoCal << " (procedure " << t.type << " \"" << procedureName(t.type) << "\")\n";
    s << "CameraModel: " << d.FlagCal << " (" << cameraModelFamilyName(d.FlagCal) << "), " << d.NumCostCalib
      << " constants\n";
    s << "% planes: image root, z, origin (pixels), axis angles (rad), origin node, grid steps, border limits\n";
    // Planes are numbered from 0 here and run over all cameras, unlike the messages of
    // planeNotFound, which count from 1 within a camera.
    for (int p = 0; p < d.Numpiani; ++p) {
        const auto P = static_cast<size_t>(p);
        s << "Plane " << p << ": " << getImgRoot(p) << ", " << num(vect.z[P]) << ", " << num(vect.XOr[P]) << ", "
          << num(vect.YOr[P]) << ", " << num(vect.angCol[P]) << ", " << num(vect.angRow[P]) << ", "
          << vect.xOrShift[P] << ", " << vect.yOrShift[P] << ", " << vect.dColPix[P] << ", " << vect.dRigPix[P]
          << ", " << vect.remPointsUp[P] << ", " << vect.remPointsDo[P] << ", " << vect.remPointsLe[P] << ", "
          << vect.remPointsRi[P] << "\n";
    }
    s << "% result\n";
    s << "Points: " << d.Npti << "\nErrRms: " << num(d.Errrms) << "\nErrMax: " << num(d.ErrMax) << " at plane "
      << d.kMax << " point " << d.jMax << "\n";
    for (size_t c = 0; c < vect.cost.size(); ++c) {
        s << "Camera " << calCameraNumber(vect.cam[c]) << ":";
        for (double v : vect.cost[c]) s << " " << num(v);
        s << "\n";
    }
    // The poses are the only part that depends on the flag; any value but 1 leaves them out.
    if (flag == 1) {
        s << "% fitted planes: beta, alpha, gamma (deg), x, y, z (mm)\n";
        for (size_t q = 0; q < vect.costPlanes.size(); ++q) {
            s << "PlaneConst " << q << ":";
            for (double v : vect.costPlanes[q]) s << " " << num(v);
            s << "\n";
        }
    }
    return s.str();
}

void Cal::saveCfg(int flag, const std::string& name) const {
    // Refused before anything is written, since cfgText itself would take any other value as 0.
    if (flag != 0 && flag != 1) throw CalValueError("saveCfg", "The flag must be 0 or 1.");
    writeFileReplacing(name, cfgText(flag), "saveCfg", "the calibration configuration file");
}

void Cal::savePoints() const {
    // The file can also be written before a fit; the prediction columns then stay blank.
    const bool fitted = m_fit == FitState::fitted;
    const int npc = data.Numpiani_PerCam;
    for (size_t c = 0; c < vect.cam.size(); ++c) {
        std::ostringstream s;
        s << "%Fluxa calibration points, camera " << calCameraNumber(vect.cam[c]) << "\n";
        s << "% plane, i, j, x, y, z (mm), X, Y (found, pixels), Xc, Yc (fitted), state\n";
        for (int p1 = 0; p1 < npc; ++p1) {
            const int p = p1 + static_cast<int>(c) * npc;
            const auto P = static_cast<size_t>(p);
            for (size_t q = 0; q < vect.flag[P].size(); ++q) {
                // Only dots never found are left out. Removed dots keep their row, and the state
                // in the last column tells them apart.
                if (vect.flag[P][q] == CalFlags::P_NOT_FOUND) continue;
                const auto ij = coordFromInd(static_cast<int>(q), p);
                const Eigen::Vector3d w = worldPoint(p, static_cast<int>(q));
                s << p1 << ", " << ij[0] << ", " << ij[1] << ", " << num(w.x()) << ", " << num(w.y()) << ", "
                  << num(w.z()) << ", " << num(vect.X[P][q] + data.ColPart) << ", "
                  << num(vect.Y[P][q] + data.RigaPart);
                // Both branches write the same number of commas, so the state stays in the same
                // column whether or not there is a prediction.
                if (fitted && q < vect.Xc[P].size() && std::isfinite(vect.Xc[P][q]))
                    s << ", " << num(vect.Xc[P][q]) << ", " << num(vect.Yc[P][q]);
                else
                    s << ", , ";
                s << ", " << vect.flag[P][q] << "\n";
            }
        }
        const std::string name = calFileName(data.percorsoOut, data.NomeFileOut, vect.cam[c]);
        // The cut drops the last four characters, so it counts on calFileName ending its names in
        // a dot and three letters.
        writeFileReplacing(name.substr(0, name.size() - 4) + "_points.txt", s.str(), "savePoints",
                           "the calibration points file");
    }
}

} // namespace Fluxa_lib
