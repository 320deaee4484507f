/*
 * Turns pictures of a dotted target into one table per plane of spots on grid nodes. allocAndinit
 * sizes the per-plane vectors, setImgs stores the pictures, evalAngles sets a plane's origin and
 * its two grid steps, and findPlane grows the lattice from them. The fitted grid of a finished
 * plane then predicts the origin and steps of later planes through localBasis. Spot searches are
 * built on demand in search and kept until the image or the settings change. m_mutex is not
 * recursive, so helpers called while it is held must not lock it.
 */
#include "engine/Cal.h"

#include "engine/CalLattice.h"
#include "engine/CameraModel.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Fluxa_lib {

namespace {

constexpr int unknownStep = 10000; // dColPix/dRigPix of a plane whose grid is not set

using Vec2 = Eigen::Vector2d;

std::string num(int v) { return std::to_string(v); }

bool finite(double v) { return std::isfinite(v); }

Vec2 pointOf(const Punto& p) { return {p.x, p.y}; }

// Smallest distance between two nodes of the lattice spanned by a and b.
double shortestStep(const Vec2& a, const Vec2& b) {
    // The diagonals count because a skewed lattice can have its closest nodes there: a = (40, 0)
    // and b = (30, 10) are 40 and 31.6 long, yet a - b is only 14.1.
    return std::min({a.norm(), b.norm(), (a + b).norm(), (a - b).norm()});
}

} // namespace

Cal::Cal() { DefaultValues(); }

Cal::~Cal() = default;

void Cal::DefaultValues() {
    std::lock_guard lock(m_mutex);
    data = CalData{};
    vect = CalVect{};
    m_images.clear();
    m_searches.clear();
    m_gridMin.clear();
    m_roots.clear();
    m_rects.clear();
    flagCalibrated = false;
    m_fit = FitState::none;
    m_sigma.clear();
}

// ---------------------------------------------------------------- set-up

void Cal::allocAndinit(const std::vector<double>& par, int stage) {
    const char* fn = "allocAndinit";
    if (stage < 0 || stage > 2) throw CalValueError(fn, "Unknown stage " + num(stage) + " (0, 1 or 2).");
    // The code travels as a double, so a fraction such as 2.5 is refused here instead of being cut
    // to 2 by the cast below.
    if (par.empty() || !finite(par[0]) || par[0] != std::floor(par[0]))
        throw CalValueError(fn, "The first parameter must be the camera-model code.");
    const int code = static_cast<int>(par[0]);
    const std::vector<double> params(par.begin() + 1, par.end());
    // Runs a camera-model call and reports its EngineError as a CalValueError of this function
    // with the same reason, since unusable model parameters are bad input. A CalValueError passes
    // through unchanged.
    auto modelChecked = [&](auto&& call) {
        try {
            return call();
        } catch (const CalValueError&) {
            throw;
        } catch (const EngineError& e) {
            throw CalValueError(fn, e.reason());
        }
    };

    if (stage == 0) {
        const CalData& d = data;
        if (d.NCam < 1) throw CalValueError(fn, "The number of cameras must be at least 1.");
        if (d.Numpiani_PerCam < 1) throw CalValueError(fn, "There must be at least one plane per camera.");
        if (d.TipoTarget != 0 && d.TipoTarget != 1)
            throw CalValueError(fn, "The target type must be 0 (single plane) or 1 (double plane).");
        if (d.TipoTarget == 1 && d.Numpiani_PerCam % 2)
            throw CalValueError(fn, "A double-plane target gives an even number of planes per camera.");
        if (d.Numpiani != d.NCam * d.Numpiani_PerCam)
            throw CalValueError(fn, "The number of planes (" + num(d.Numpiani) + ") is not cameras x planes per camera.");
        if (d.ImgW < 1 || d.ImgH < 1) throw CalValueError(fn, "The image width and height must be positive.");
        if (d.ColPart < 0 || d.RigaPart < 0) throw CalValueError(fn, "The crop origin cannot be negative.");
        // The negated comparisons also refuse NaN, for which every ordering test is false;
        // infinity passes them and needs the finite test.
        if (!(d.pasX > 0) || !(d.pasY > 0) || !finite(d.pasX) || !finite(d.pasY))
            throw CalValueError(fn, "The dot spacings along x and y must be positive.");
        if (d.raggioInizialeRicerca < 1) throw CalValueError(fn, "The dot diameter must be positive.");
        if (std::abs(d.FlagPos) < 1 || std::abs(d.FlagPos) > 6)
            throw CalValueError(fn, "Unknown dot search " + num(d.FlagPos) + ".");
        if (!(d.Threshold > 0 && d.Threshold <= 1))
            throw CalValueError(fn, "The dot threshold must be above 0 and at most 1.");
        if (!finite(d.dx) || !finite(d.dy) || !finite(d.dz))
            throw CalValueError(fn, "The second level's origin must be finite.");
        const TipoCalFields t = fromTipoCal(d.TipoCal);
        if (t.type > CalFlags::CYL)
            throw CalValueError(fn, "Calibration procedure " + num(t.type) + " is not available.");
        if (t.P_Cyl > 5) throw CalValueError(fn, "Unknown set of cylinder parameters " + num(t.P_Cyl) + ".");
        const int nConst = modelChecked([&] { return numCameraConstants(code, params); });
        const std::vector<double> start = modelChecked([&] { return initialCameraConstants(code, params); });

        std::lock_guard lock(m_mutex);
        data.NumCostCalib = nConst;
        data.FlagCal = code;
        // With a search radius of 25 this gives 25 / 2.5 = 10, plus 2, so 12 pixels. A radius of 5
        // would give 4 and is raised to 5.
        data.DimWinCC = std::max(5, static_cast<int>(std::ceil(d.raggioInizialeRicerca / 2.5)) + 2);
        const auto nP = static_cast<size_t>(d.Numpiani);
        // The new vectors are filled in a local object and moved into vect together, so that their
        // sizes agree: one entry per camera for cam and cost, one per plane for nearly all the
        // others.
        CalVect v;
        v.cam.resize(static_cast<size_t>(d.NCam));
        for (int c = 0; c < d.NCam; ++c) v.cam[static_cast<size_t>(c)] = c;
        v.cost.assign(static_cast<size_t>(d.NCam), start);
        v.z.assign(nP, 0.0);
        v.XOr.assign(nP, 0.0);
        v.YOr.assign(nP, 0.0);
        v.angCol.assign(nP, 0.0);
        v.angRow.assign(nP, 0.0);
        v.xOrShift.assign(nP, 0);
        v.yOrShift.assign(nP, 0);
        // This step value makes findPlane refuse the plane until a real grid step has been stored.
        v.dColPix.assign(nP, unknownStep);
        v.dRigPix.assign(nP, unknownStep);
        v.remPointsUp.assign(nP, 0);
        v.remPointsDo.assign(nP, 0);
        v.remPointsLe.assign(nP, 0);
        v.remPointsRi.assign(nP, 0);
        v.flagPlane.assign(nP, CalFlags::PLANE_NOT_FOUND | CalFlags::PLANE_ORIGIN_NOT_FOUND |
                                   CalFlags::PLANE_NOT_INIT_TROVA_PUNTO);
        v.W.assign(nP, 0);
        v.H.assign(nP, 0);
        // Poses belong to the target positions, which the cameras share, so this has
        // Numpiani_PerCam entries: two cameras with 5 planes each have 10 values of z but 5 poses.
        v.costPlanes.assign(static_cast<size_t>(d.Numpiani_PerCam), {0, 0, 0, 0, 0, 0});
        v.flag.assign(nP, {});
        v.X.assign(nP, {});
        v.Y.assign(nP, {});
        v.Xc.assign(nP, {});
        v.Yc.assign(nP, {});
        vect = std::move(v);
        m_images.assign(nP, nullptr);
        m_searches.assign(nP, nullptr);
        m_gridMin.assign(nP, {0, 0});
        m_roots.assign(nP, {});
        m_rects.assign(nP, {0, 0, 0, 0});
        flagCalibrated = false;
        m_fit = FitState::none;
        m_sigma.clear();
        return;
    }

    const auto nCam = vect.cam.size();
    if (nCam == 0) throw CalValueError(fn, "Stage 0 must come first.");
    if (stage == 1) {
        // This overwrites the constants of every camera with the model's starting values, so
        // constants read from elsewhere must be stored after stage 1. The model call runs before
        // assign, and its failure leaves the old rows.
        vect.cost.assign(nCam, modelChecked([&] { return initialCameraConstants(code, params); }));
        data.NumCostCalib = static_cast<int>(vect.cost[0].size());
        data.FlagCal = code;
        return;
    }
    if (vect.cost.size() != nCam) throw CalValueError(fn, "There must be one row of constants per camera.");
    for (size_t c = 0; c < nCam; ++c) {
        if (static_cast<int>(vect.cost[c].size()) != data.NumCostCalib)
            throw CalValueError(fn, "Camera " + num(static_cast<int>(c)) + " has " +
                                        num(static_cast<int>(vect.cost[c].size())) + " constants, the model " +
                                        num(data.NumCostCalib) + ".");
        // The model is built only for the checks its construction makes, and the result is
        // dropped.
        modelChecked([&] { return makeCameraModel(code, vect.cost[c]); });
    }
}

void Cal::setImgRoot(int p, const std::string& name) { m_roots[static_cast<size_t>(checkPlane(p, "setImgRoot"))] = name; }

std::string Cal::getImgRoot(int p) const { return m_roots[static_cast<size_t>(checkPlane(p, "getImgRoot"))]; }

// Copies the images and hands the copy to the moving overload, so the caller's vector stays
// intact.
void Cal::setImgs(const std::vector<ImageU16>& images) { setImgs(std::vector<ImageU16>(images)); }

void Cal::setImgs(std::vector<ImageU16>&& images) {
    const char* fn = "setImgs";
    // The vectors keep the size stage 0 gave them while data.Numpiani can be edited from outside;
    // a mismatch means that stage 0 has to run again.
    const size_t nP = vect.flagPlane.size();
    if (nP == 0 || static_cast<int>(nP) != data.Numpiani) throw CalValueError(fn, "The planes are not allocated.");
    if (images.size() != nP)
        throw CalValueError(fn, num(static_cast<int>(images.size())) + " images given for " + num(data.Numpiani) +
                                    " planes.");
    // All sizes are checked before the first image is moved, so a refusal leaves both the stored
    // planes and the caller's images as they were. Rows are compared with the height and columns
    // with the width.
    for (size_t p = 0; p < nP; ++p)
        if (images[p].rows() != data.ImgH || images[p].cols() != data.ImgW)
            throw CalValueError(fn, "The image of plane " + num(static_cast<int>(p)) + " is " +
                                        num(static_cast<int>(images[p].cols())) + " x " +
                                        num(static_cast<int>(images[p].rows())) + " pixels, not " + num(data.ImgW) +
                                        " x " + num(data.ImgH) + ".");
    std::lock_guard lock(m_mutex);
    for (size_t p = 0; p < nP; ++p) {
        m_images[p] = std::make_shared<const ImageU16>(std::move(images[p]));
        // A search built on the old picture must not answer for the new one. Callers that still
        // hold its shared pointer can finish with it.
        m_searches[p] = nullptr;
    }
    for (size_t p = 0; p < nP; ++p) {
        // Spots found in the old picture are dropped, but the origin, angles and steps of the
        // plane are kept, so findPlane can run again from them. clearPoints takes no lock, which
        // is why it may be called here.
        clearPoints(static_cast<int>(p));
        vect.flagPlane[p] |= CalFlags::PLANE_NOT_INIT_TROVA_PUNTO;
    }
}

std::vector<MaskImage> Cal::getMask() {
    std::vector<MaskImage> masks(vect.flagPlane.size());
    for (size_t p = 0; p < masks.size(); ++p)
        if (m_images[p]) masks[p] = search(static_cast<int>(p))->mask();
    return masks;
}

void Cal::setPuTrovaCC(const std::array<double, 4>& rect, int p) {
    const char* fn = "setPuTrovaCC";
    const auto k = static_cast<size_t>(checkPlane(p, fn));
    // The bound of 1e9 keeps the rounded values within the range of int.
    for (double v : rect)
        if (!finite(v) || std::abs(v) > 1e9) throw CalValueError(fn, "The correlation window must be finite.");
    std::array<int, 4> r{};
    for (size_t i = 0; i < 4; ++i) r[i] = static_cast<int>(std::lround(rect[i]));
    if (r[2] < 0 || r[3] < 0) throw CalValueError(fn, "The correlation window cannot have a negative size.");
    // A height that rounds to 0 means no window, and the other three numbers are cleared too. So
    // {12, 8, 40, 0.4} is stored as four zeros, and two ways of saying "none" compare equal below.
    if (r[3] == 0) r = {0, 0, 0, 0};
    std::lock_guard lock(m_mutex);
    // An unchanged window keeps the prepared search, so setting the same values again costs no
    // rebuild.
    if (m_rects[k] != r) {
        m_rects[k] = r;
        m_searches[k] = nullptr;
    }
}

std::array<int, 4> Cal::getPuTrovaCC(int p) const { return m_rects[static_cast<size_t>(checkPlane(p, "getPuTrovaCC"))]; }

// ---------------------------------------------------------------- spot search

int Cal::checkPlane(int p, const char* function) const {
    if (p < 0 || p >= static_cast<int>(vect.flagPlane.size()))
        throw CalValueError(function, "Plane " + num(p) + " does not exist (there are " +
                                          num(static_cast<int>(vect.flagPlane.size())) + ").");
    return p;
}

DotSearchSettings Cal::searchSettings(int p) const {
    return {data.FlagPos, data.raggioInizialeRicerca, data.Threshold, m_rects[static_cast<size_t>(p)]};
}

// Returns the prepared search of plane p, building it when there is none or when its settings
// differ from the present ones. The caller must have checked p. The shared pointer keeps the
// search alive for its user even if another thread replaces the stored one.
std::shared_ptr<const DotSearch> Cal::search(int p) {
    std::lock_guard lock(m_mutex);
    const auto k = static_cast<size_t>(p);
    if (!m_images[k]) throw CalValueError("initFindPoint", "Plane " + num(p) + " has no image.");
    const DotSearchSettings s = searchSettings(p);
    // The settings are compared at each call because data is public: a changed threshold, radius
    // or search kind reaches this class without any notice.
    if (!m_searches[k] || !(m_searches[k]->settings() == s)) m_searches[k] = std::make_shared<const DotSearch>(m_images[k], s);
    vect.flagPlane[k] &= ~CalFlags::PLANE_NOT_INIT_TROVA_PUNTO;
    return m_searches[k];
}

void Cal::initFindPoint(int p) { search(checkPlane(p, "initFindPoint")); }

Punto Cal::findPoint(const Punto& pt) {
    // The plane comes from data.piano, so the caller has to set the current plane before searching
    // near a pick.
    const int p = checkPlane(data.piano, "findPoint");
    const auto s = search(p);
    const auto found = s->find(pointOf(pt), data.raggioInizialeRicerca);
    if (!found) throw CalValueError("findPoint", "Point not found");
    return {found->x(), found->y()};
}

void Cal::setOriginFound(int p, bool found) {
    int& f = vect.flagPlane[static_cast<size_t>(checkPlane(p, "setOriginFound"))];
    if (found)
        f &= ~CalFlags::PLANE_ORIGIN_NOT_FOUND;
    else
        f |= CalFlags::PLANE_ORIGIN_NOT_FOUND;
}

bool Cal::originFound(int p) const {
    return !(vect.flagPlane[static_cast<size_t>(checkPlane(p, "originFound"))] & CalFlags::PLANE_ORIGIN_NOT_FOUND);
}

// ---------------------------------------------------------------- grid axes

Cal::Basis Cal::basisOf(int p) const {
    const auto k = static_cast<size_t>(p);
    return {Vec2(vect.XOr[k] - data.ColPart, vect.YOr[k] - data.RigaPart),
            vect.dColPix[k] * Vec2(std::cos(vect.angCol[k]), std::sin(vect.angCol[k])),
            vect.dRigPix[k] * Vec2(std::cos(vect.angRow[k]), std::sin(vect.angRow[k]))};
}

void Cal::setBasis(int p, const Basis& b) {
    const auto k = static_cast<size_t>(p);
    vect.XOr[k] = b.origin.x() + data.ColPart;
    vect.YOr[k] = b.origin.y() + data.RigaPart;
    vect.angCol[k] = std::atan2(b.eCol.y(), b.eCol.x());
    vect.angRow[k] = std::atan2(b.eRow.y(), b.eRow.x());
    // Steps are stored as whole pixels while the angles keep full precision, so a step 30.4 long
    // comes back from basisOf as 30. The minimum of 1 keeps a tiny step from becoming 0, which
    // findPlane would refuse.
    vect.dColPix[k] = std::max(1, static_cast<int>(std::lround(b.eCol.norm())));
    vect.dRigPix[k] = std::max(1, static_cast<int>(std::lround(b.eRow.norm())));
}

// Origin and steps of a found plane, fitted to the nodes around its origin.
Cal::Basis Cal::localBasis(int p) const {
    const auto k = static_cast<size_t>(p);
    const auto& flag = vect.flag[k];
    const int w = vect.W[k];
    // The nodes within 2 of the origin are tried first, since they show the local steps best where
    // perspective or lens distortion bends the grid. If they are too few or lie on one line, the
    // reach grows to 4 and then to the whole grid.
    for (int reach : {2, 4, 1 << 20}) {
        Eigen::Matrix3d A = Eigen::Matrix3d::Zero();
        Eigen::Matrix<double, 3, 2> rhs = Eigen::Matrix<double, 3, 2>::Zero();
        int n = 0;
        for (size_t q = 0; q < flag.size(); ++q) {
            if (flag[q] != CalFlags::P_FOUND) continue;
            const int i = static_cast<int>(q) / w + m_gridMin[k][0], j = static_cast<int>(q) % w + m_gridMin[k][1];
            if (std::abs(i) > reach || std::abs(j) > reach) continue;
            // Least squares for position = origin + j * eCol + i * eRow. A and rhs gather the
            // normal equations, and the order (1, j, i) makes the solution's rows the origin, the
            // x step and the y step.
            const Eigen::Vector3d a(1, j, i);
            A += a * a.transpose();
            rhs += a * Eigen::RowVector2d(vect.X[k][q], vect.Y[k][q]);
            ++n;
        }
        if (n < 4) continue;
        Eigen::FullPivLU<Eigen::Matrix3d> lu(A);
        // Nodes all on one row or column leave one step undetermined, which shows as a rank below
        // 3.
        if (lu.rank() < 3) continue;
        const Eigen::Matrix<double, 3, 2> s = lu.solve(rhs);
        Basis b{s.row(0).transpose(), s.row(1).transpose(), s.row(2).transpose()};
        const int o = indFromCoord(0, 0, p);
        // When the origin dot itself was found, its measured position replaces the fitted one;
        // otherwise the fit supplies the place of the missing dot.
        if (o >= 0 && flag[static_cast<size_t>(o)] == CalFlags::P_FOUND)
            b.origin = {vect.X[k][static_cast<size_t>(o)], vect.Y[k][static_cast<size_t>(o)]};
        return b;
    }
    throw CalValueError("evalAngles", "Plane " + num(p) + " has too few points to give its grid axes.");
}

// Search radius around a predicted node: well inside half the distance to any
// other dot, of this level or of the other level of a double-plane target.
double Cal::maxGrowthRadius(const Basis& b) const {
    double r = 0.35 * shortestStep(b.eCol, b.eRow);
    if (data.TipoTarget == 1) {
        const double fx = data.dx / data.pasX, fy = data.dy / data.pasY;
        double dist = std::numeric_limits<double>::infinity();
        for (int a = -1; a <= 1; ++a)
            for (int c = -1; c <= 1; ++c) {
                // Brings the second level's offset to its nearest lattice nodes. With dx = dy =
                // 2.5, spacings of 5 and square steps of 40 pixels, the nearest dot is (20, 20)
                // away, or 28.3 pixels, and 0.45 of that lowers the radius from 14 to 12.7.
                const double ox = fx - std::round(fx) + a, oy = fy - std::round(fy) + c;
                dist = std::min(dist, (ox * b.eCol + oy * b.eRow).norm());
            }
        // At 2 pixels or less the factor would give a radius under one pixel, so such an offset is
        // left out of account.
        if (dist > 2) r = std::min(r, 0.45 * dist);
    }
    return std::clamp(r, 1.0, std::max(1.0, static_cast<double>(data.raggioInizialeRicerca)));
}

int Cal::previousPlane(int p, int back) const {
    const int npc = data.Numpiani_PerCam;
    // The test uses the place within the camera, so the step back cannot cross into another
    // camera. With 5 planes per camera, plane 6 is the second of its camera and has no plane 2
    // before it, although plane 4 exists.
    if (p % npc < back)
        throw CalValueError("evalAngles", "Plane " + num(p) + " has no plane " + num(back) + " before it in its camera.");
    const int q = p - back;
    if (vect.flagPlane[static_cast<size_t>(q)] & CalFlags::PLANE_NOT_FOUND)
        throw CalValueError("evalAngles", "Plane " + num(q) + " has not been found yet.");
    return q;
}

// Each operation fills a local basis; the stored origin, angles and steps change only after all
// checks have passed, so a failure keeps the previous ones. Operations 1 to 3 rely on planes
// already found, and so on the order in which planes are processed.
void Cal::evalAngles(int p, int op, const std::vector<Punto>& points) {
    const char* fn = "evalAngles";
    checkPlane(p, fn);
    const auto k = static_cast<size_t>(p);
    Basis b;
    bool located = false; // the origin is a found dot already
    auto extrapolated = [&](int q1, int q2) {
        const Basis b1 = localBasis(q1), b2 = localBasis(q2);
        const double dz = vect.z[static_cast<size_t>(q1)] - vect.z[static_cast<size_t>(q2)];
        // Linear in z: with q2 at 0, q1 at 2 and this plane at 3, t is 1 / 2 and half of the last
        // change is added. When both planes have the same z, t = 1 repeats the last change in
        // full.
        const double t = std::abs(dz) > 1e-12 ? (vect.z[k] - vect.z[static_cast<size_t>(q1)]) / dz : 1.0;
        return Basis{b1.origin + t * (b1.origin - b2.origin), b1.eCol + t * (b1.eCol - b2.eCol),
                     b1.eRow + t * (b1.eRow - b2.eRow)};
    };
    switch (op) {
    case 0: {
        if (points.size() < 3) throw CalValueError(fn, "The origin, x and y points are needed.");
        for (int i = 0; i < 3; ++i)
            if (!finite(points[static_cast<size_t>(i)].x) || !finite(points[static_cast<size_t>(i)].y))
                throw CalValueError(fn, "The picked points must be finite.");
        b = {pointOf(points[0]), pointOf(points[1]) - pointOf(points[0]), pointOf(points[2]) - pointOf(points[0])};
        const double minStep = std::max(2.0, data.raggioInizialeRicerca / 2.5);
        if (b.eCol.norm() < minStep || b.eRow.norm() < minStep)
            throw CalValueError(fn, "The x and y points must be other dots than the origin.");
        // The sine of the angle between the picked axes, from their cross product. It must reach
        // sin 20 degrees, about 0.34; axes 10 degrees apart give 0.17 and are refused, as are
        // nearly opposite ones.
        const double sine = std::abs(b.eCol.x() * b.eRow.y() - b.eCol.y() * b.eRow.x()) / (b.eCol.norm() * b.eRow.norm());
        if (sine < std::sin(20 * std::numbers::pi / 180))
            throw CalValueError(fn, "The x and y points lie on one line through the origin.");
        // picks several dots away: the largest n with a dot at every n-th of the way is the step
        const auto s = search(p);
        for (Vec2* e : {&b.eCol, &b.eRow}) {
            int steps = 1;
            // A failed n does not end the loop, because a larger one can still fit. For a pick 90
            // pixels away with dots every 30, n = 2 looks at 45 and finds nothing within 9 pixels,
            // while n = 3 finds the dots at 30 and 60, so the step becomes 30.
            for (int n = 2; n <= 8 && e->norm() / n >= minStep; ++n) {
                bool all = true;
                for (int m = 1; m < n && all; ++m) all = s->find(b.origin + *e * m / n, 0.2 * e->norm() / n).has_value();
                if (all) steps = n;
            }
            *e /= steps;
        }
        located = true;
        break;
    }
    case 1: {
        if (points.empty() || !finite(points[0].x) || !finite(points[0].y))
            throw CalValueError(fn, "The origin point is needed.");
        const Basis prev = localBasis(previousPlane(p, 1));
        // Only the origin is picked here; both steps are taken over from the camera's previous
        // plane.
        b = {pointOf(points[0]), prev.eCol, prev.eRow};
        located = true;
        break;
    }
    case 2: b = extrapolated(previousPlane(p, 1), previousPlane(p, 2)); break;
    case 3: {
        if (data.TipoTarget != 1) throw CalValueError(fn, "Operation 3 is for double-plane targets.");
        const int p1 = p % data.Numpiani_PerCam;
        if (p1 == 0) throw CalValueError(fn, "The first plane of a camera needs the origin, x and y points.");
        if (p1 % 2) {
            // second level of the same image: its origin dot sits at (dx, dy) on the target
            const Basis lvl1 = localBasis(previousPlane(p, 1));
            b = lvl1;
            b.origin += data.dx / data.pasX * lvl1.eCol + data.dy / data.pasY * lvl1.eRow;
        } else if (p1 >= 4 && !(vect.flagPlane[k - 4] & CalFlags::PLANE_NOT_FOUND)) {
            b = extrapolated(previousPlane(p, 2), previousPlane(p, 4));
        } else {
            // first level of the next image: the previous image's two levels, dz apart,
            // show how the grid moves in the image per millimetre of z
            const int q1 = previousPlane(p, 2), q2 = previousPlane(p, 1);
            const Basis lvl1 = localBasis(q1), lvl2 = localBasis(q2);
            b = lvl1;
            const double dz = vect.z[static_cast<size_t>(q2)] - vect.z[static_cast<size_t>(q1)];
            // The fraction of the level distance by which this plane lies from the previous first
            // level: levels at z = 0 and 3 and this plane at 1 give t = 1/3. Equal z values give
            // 0, which reuses the previous first level as it is.
            const double t = std::abs(dz) > 1e-12 ? (vect.z[k] - vect.z[static_cast<size_t>(q1)]) / dz : 0.0;
            // The target offset (dx, dy) is taken out of the distance between the two origins;
            // what remains is the image shift due to z alone.
            const Vec2 parallax =
                lvl2.origin - lvl1.origin - data.dx / data.pasX * lvl1.eCol - data.dy / data.pasY * lvl1.eRow;
            b.origin += t * parallax;
            b.eCol += t * (lvl2.eCol - lvl1.eCol);
            b.eRow += t * (lvl2.eRow - lvl1.eRow);
        }
        break;
    }
    default: throw CalValueError(fn, "Unknown operation " + num(op) + " (0 to 3).");
    }
    if (!b.origin.allFinite() || !b.eCol.allFinite() || !b.eRow.allFinite() || shortestStep(b.eCol, b.eRow) < 1)
        throw CalValueError(fn, "The grid axes of plane " + num(p) + " cannot be found.");
    // A predicted origin must be confirmed by a spot, and the spot's position replaces the
    // prediction. Picked origins skip this and are stored as given.
    if (!located) {
        const auto found = search(p)->find(b.origin, maxGrowthRadius(b));
        if (!found) throw CalValueError(fn, "Origin of plane " + num(p) + " not found near its predicted position.");
        b.origin = *found;
    }
    setBasis(p, b);
    setOriginFound(p, true);
}

// ---------------------------------------------------------------- grid

void Cal::clearPoints(int p) {
    const auto k = static_cast<size_t>(p);
    vect.flag[k].clear();
    vect.X[k].clear();
    vect.Y[k].clear();
    vect.Xc[k].clear();
    vect.Yc[k].clear();
    vect.W[k] = vect.H[k] = 0;
    m_gridMin[k] = {0, 0};
    vect.flagPlane[k] |= CalFlags::PLANE_NOT_FOUND;
}

void Cal::cleanPlanes() { clearPoints(checkPlane(data.piano, "cleanPlanes")); }

void Cal::findPlane(int p) {
    const char* fn = "findPlane";
    const auto k = static_cast<size_t>(checkPlane(p, fn));
    // Tested before search is called, which would report a missing image as a CalValueError
    // instead of an EngineError.
    if (!m_images[k]) throw EngineError("calibration", fn, "Plane " + num(p) + " has no image.");
    if (vect.dColPix[k] < 1 || vect.dColPix[k] >= unknownStep || vect.dRigPix[k] < 1 || vect.dRigPix[k] >= unknownStep)
        throw EngineError("calibration", fn, "The grid of plane " + num(p) + " is not set: pick its origin and axes first.");
    const auto s = search(p);
    const Basis b = basisOf(p);
    const double radius = maxGrowthRadius(b);
    // The stored origin is only a starting point; the spot found near it becomes node (0, 0).
    const auto origin = s->find(b.origin, radius);
    if (!origin) throw EngineError("calibration", fn, "Plane not found: no spot at the origin of plane " + num(p) + ".");
    LatticeGrowth g{*origin, b.eCol, b.eRow, radius, static_cast<double>(data.ImgW), static_cast<double>(data.ImgH)};
    const std::vector<LatticeNode> nodes =
        growLattice(g, [&s](const Vec2& near, double r) { return s->find(near, r); });

    // Starting from 0 keeps node (0, 0) inside the table's range.
    int iMin = 0, iMax = 0, jMin = 0, jMax = 0;
    for (const LatticeNode& n : nodes) {
        iMin = std::min(iMin, n.i);
        iMax = std::max(iMax, n.i);
        jMin = std::min(jMin, n.j);
        jMax = std::max(jMax, n.j);
    }
    const int w = jMax - jMin + 1, h = iMax - iMin + 1;
    // Nine points alone are not enough: a single row of nine has h = 1 and does not give a grid.
    if (nodes.size() < 9 || w < 3 || h < 3)
        throw EngineError("calibration", fn,
                          "Plane not found: only " + num(static_cast<int>(nodes.size())) + " points on " + num(h) +
                              " rows and " + num(w) + " columns of plane " + num(p) + " (at least 3 x 3 are needed).");
    const auto n = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<int> flag(n, CalFlags::P_NOT_FOUND);
    std::vector<double> X(n, 0.0), Y(n, 0.0);
    for (const LatticeNode& nd : nodes) {
        // The table is stored row by row from the smallest node. With i from -3 to 4 and j from -2
        // to 5, w is 8 and node (0, 0) gets index 3 * 8 + 2 = 26. Nodes without a spot keep the
        // coordinates 0, 0, so readers must look at the flag first.
        const auto q = static_cast<size_t>((nd.i - iMin) * w + (nd.j - jMin));
        flag[q] = CalFlags::P_FOUND;
        X[q] = nd.pos.x();
        Y[q] = nd.pos.y();
    }
    vect.flag[k] = std::move(flag);
    vect.X[k] = std::move(X);
    vect.Y[k] = std::move(Y);
    vect.Xc[k].assign(n, 0.0);
    vect.Yc[k].assign(n, 0.0);
    m_gridMin[k] = {iMin, jMin};
    vect.W[k] = w;
    vect.H[k] = h;
    // localBasis reads the table, its size and m_gridMin, so these are stored before this line. It
    // uses only nodes in state P_FOUND, so it also has to run before applyLimits marks border
    // nodes as removed.
    setBasis(p, localBasis(p));
    vect.flagPlane[k] = 0;
    applyLimits(p);
}

void Cal::applyLimits(int p) {
    const auto k = static_cast<size_t>(p);
    auto& flag = vect.flag[k];
    const int w = vect.W[k];
    if (flag.empty() || w < 1) return;
    int iLo = std::numeric_limits<int>::max(), iHi = std::numeric_limits<int>::min(), jLo = iLo, jHi = iHi;
    for (size_t q = 0; q < flag.size(); ++q) {
        // Earlier border removals are undone first, so the limits can be reduced again and
        // repeated calls do not eat further into the grid. Points removed singly keep P_REMOVED
        // and do not come back.
        if (flag[q] == CalFlags::P_REMOVED_BULK) flag[q] = CalFlags::P_FOUND;
        if (flag[q] != CalFlags::P_FOUND) continue;
        const int i = static_cast<int>(q) / w, j = static_cast<int>(q) % w;
        iLo = std::min(iLo, i);
        iHi = std::max(iHi, i);
        jLo = std::min(jLo, j);
        jHi = std::max(jHi, j);
    }
    // Limits count from the outermost found rows and columns, not from the edges of the table. Up
    // is the side of larger i: with rows 0 to 8 and up = 2, rows 7 and 8 go. Negative limits count
    // as 0.
    const int up = std::max(0, vect.remPointsUp[k]), down = std::max(0, vect.remPointsDo[k]);
    const int left = std::max(0, vect.remPointsLe[k]), right = std::max(0, vect.remPointsRi[k]);
    for (size_t q = 0; q < flag.size(); ++q) {
        if (flag[q] != CalFlags::P_FOUND) continue;
        const int i = static_cast<int>(q) / w, j = static_cast<int>(q) % w;
        if (i > iHi - up || i < iLo + down || j < jLo + left || j > jHi - right) flag[q] = CalFlags::P_REMOVED_BULK;
    }
}

void Cal::removeBulk() { applyLimits(checkPlane(data.piano, "removeBulk")); }

void Cal::removePoint(const Punto& pt) {
    const auto k = static_cast<size_t>(checkPlane(data.piano, "removePoint"));
    auto& flag = vect.flag[k];
    double best = std::numeric_limits<double>::infinity();
    size_t at = flag.size();
    for (size_t q = 0; q < flag.size(); ++q) {
        if (flag[q] != CalFlags::P_FOUND) continue;
        const double d = std::hypot(vect.X[k][q] - pt.x, vect.Y[k][q] - pt.y);
        if (d < best) {
            best = d;
            at = q;
        }
    }
    // There is no distance limit, so the nearest found point goes however far pt is from it. With
    // no found point left, at still equals the size and nothing changes.
    if (at < flag.size()) flag[at] = CalFlags::P_REMOVED;
}

int Cal::indFromCoord(int i, int j, int p) const {
    const auto k = static_cast<size_t>(checkPlane(p, "indFromCoord"));
    // m_gridMin turns the signed node into a table row and column. Being inside the table does not
    // mean that a spot was found there; callers check the flag.
    const int r = i - m_gridMin[k][0], c = j - m_gridMin[k][1];
    if (r < 0 || c < 0 || r >= vect.H[k] || c >= vect.W[k]) return -1;
    const int q = r * vect.W[k] + c;
    return q < static_cast<int>(vect.flag[k].size()) ? q : -1;
}

std::array<int, 2> Cal::coordFromInd(int q, int p) const {
    const auto k = static_cast<size_t>(checkPlane(p, "coordFromInd"));
    if (q < 0 || q >= static_cast<int>(vect.flag[k].size()) || vect.W[k] < 1)
        throw CalValueError("coordFromInd", "Point " + num(q) + " does not exist in plane " + num(p) + ".");
    // The inverse of indFromCoord: in the table of width 8 that starts at node (-3, -2), index 26
    // is row 3, column 2, which gives node (0, 0).
    return {q / vect.W[k] + m_gridMin[k][0], q % vect.W[k] + m_gridMin[k][1]};
}

} // namespace Fluxa_lib
