/*
 * Evaluates camera models and their derivatives, inverts them onto a plane, and builds,
 * initialises, saves and loads their constants. Each projection goes through the model's own
 * templated projectT, run on doubles for values and on automatic-differentiation scalars for
 * Jacobians. The plane inverse is an iterative solve on top of those Jacobians and the stored
 * constants. A code is first mapped to a family, which then decides the class, the constant count,
 * the starting values and the names in the file. Constants are checked when a model is constructed
 * or given new ones, so a loaded file is judged once a model is made from it.
 */
#include "engine/CameraModel.h"

#include "engine/AtomicFile.h"
#include "engine/CalConstReader.h"
#include "engine/CameraModelImpl.h"
#include "engine/Fluxa_lib.h"

#include <unsupported/Eigen/AutoDiff>

#include <Eigen/LU>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <system_error>

namespace Fluxa_lib {

using namespace cammodel;

namespace {

constexpr const char* calTag = "%SP00015";

// ---------------------------------------------------------------- constant names for the files

std::string constantName(int code, int i, int n) {
    // The position in the table is the constant's index, so the order must follow the layout.
    // Family 30 borrows entries 0 to 16 only, because its aspect ratio and pitch sit at 26 and 27.
    static const char* pin[pinholeCount] = {"reserved",
                                            "handedness (negative: z reversed)",
                                            "rotation angle a (rad)",
                                            "rotation angle b (rad)",
                                            "rotation angle c (rad)",
                                            "Tx (mm)",
                                            "Ty (mm)",
                                            "Tz (mm)",
                                            "focal length f (mm)",
                                            "principal point X0 (pixels)",
                                            "principal point Y0 (pixels)",
                                            "reserved",
                                            "reserved",
                                            "radial distortion k1",
                                            "radial distortion k2",
                                            "tangential distortion p1",
                                            "tangential distortion p2",
                                            "pixel aspect ratio (y/x)",
                                            "pixel pitch (mm)"};
    // Entry 0 names constant 17 and the last entry names constant 27, hence the i - 17 below.
    static const char* cyl[] = {"cylinder axis y at x = 0 (mm)",
                                "cylinder axis z at x = 0 (mm)",
                                "cylinder axis angle about y (deg)",
                                "cylinder axis angle about z (deg)",
                                "cylinder inner radius (mm)",
                                "cylinder wall thickness (mm)",
                                "refractive index ratio (fluid/wall)",
                                "thin prism s1",
                                "thin prism s2",
                                "pixel aspect ratio (y/x)",
                                "pixel pitch (mm)"};
    const int fam = cameraModelFamily(code);
    if (fam == 10 && i < pinholeCount) return pin[i];
    if (fam == 30 && i < 17) return pin[i];
    if (fam == 30 && i < 28) return cyl[i - 17];
    if (fam >= 1 && fam <= 3) {
        if (i == 0) return "reserved";
        if (i <= 3) return std::string("degree along ") + "xyz"[i - 1];
        // Inverts polynomialCount to get the number of terms N from the total n, which is 4 + 2N,
        // or 4 + 3N - 1 for the rational model. With 19 terms, n is 42 or 60, and both (42 - 4) /
        // 2 and (60 - 3) / 3 give 19.
        const int nTerms = fam == 2 ? (n - 4 + 1) / 3 : (n - 4) / 2;
        const int t = i - 4;
        if (t < nTerms) return "X coefficient " + std::to_string(t);
        if (t < 2 * nTerms) return "Y coefficient " + std::to_string(t - nTerms);
        // Numbered from 1 because term 0 of the denominator is fixed at 1 and not stored. With 19
        // terms, constant 42 has t = 38 and becomes denominator coefficient 1.
        return "denominator coefficient " + std::to_string(t - 2 * nTerms + 1);
    }
    return "constant " + std::to_string(i);
}

// Without a precision argument, to_chars gives the shortest text that parses back to the same
// double, and it ignores the locale, so the decimal mark stays a point. The buffer exceeds the
// longest such text, so the error code is not examined.
std::string shortest(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

// ---------------------------------------------------------------- CameraModelT

template <class Derived>
bool CameraModelT<Derived>::project(const double* k, const double* world, double* img) const {
    return static_cast<const Derived&>(*this).projectT(k, world, img);
}

// Runs projectT once on scalars that carry derivatives, then copies values and derivatives out.
// When the point is not seen, the requested Jacobian entries become NaN.
template <class Derived>
bool CameraModelT<Derived>::projectJacobians(const double* k, const double* world, double* img, double* dWorld,
                                             double* dK) const {
    const Derived& self = static_cast<const Derived&>(*this);
    const int n = numConstants();
    // Without dK, three fixed-size derivatives are enough, which avoids a heap-allocated
    // derivative vector for each scalar.
    if (!dK) {
        using AD = Eigen::AutoDiffScalar<Eigen::Vector3d>;
        std::vector<AD> kk(n);
        for (int i = 0; i < n; ++i) kk[i] = AD(k[i], Eigen::Vector3d::Zero());
        AD w[3], out[2];
        // Seeds world coordinate j with a unit derivative in slot j; the constants above have zero
        // derivatives.
        for (int j = 0; j < 3; ++j) w[j] = AD(world[j], 3, j);
        const bool ok = self.projectT(kk.data(), w, out);
        for (int r = 0; r < 2; ++r) {
            img[r] = out[r].value();
            if (dWorld)
                for (int j = 0; j < 3; ++j) dWorld[3 * r + j] = ok ? out[r].derivatives()[j] : nan;
        }
        return ok;
    }
    using AD = Eigen::AutoDiffScalar<Eigen::VectorXd>;
    // Derivative slots 0 to 2 belong to x, y, z and slot 3 + i to constant i. For a pinhole that
    // makes 22 slots, with the focal length (constant 8) in slot 11.
    const int m = n + 3;
    std::vector<AD> kk(n);
    for (int i = 0; i < n; ++i) kk[i] = AD(k[i], m, 3 + i);
    AD w[3], out[2];
    for (int j = 0; j < 3; ++j) w[j] = AD(world[j], m, j);
    const bool ok = self.projectT(kk.data(), w, out);
    for (int r = 0; r < 2; ++r) {
        img[r] = out[r].value();
        const Eigen::VectorXd& d = out[r].derivatives();
        // A dynamic derivative vector stays empty when a result was built from plain numbers
        // alone. Such a result depends on nothing, so its derivatives are 0 if the point is seen.
        const bool has = ok && d.size() == m;
        if (dWorld)
            for (int j = 0; j < 3; ++j) dWorld[3 * r + j] = has ? d[j] : (ok ? 0.0 : nan);
        for (int i = 0; i < n; ++i) dK[static_cast<size_t>(r) * n + i] = has ? d[3 + i] : (ok ? 0.0 : nan);
    }
    return ok;
}

// The member bodies live in this .cpp, so other translation units link against these
// instantiations. A new model needs its own line here.
template class CameraModelT<PolynomialModel>;
template class CameraModelT<PinholeModel>;
template class CameraModelT<CylinderModel>;

// ---------------------------------------------------------------- CameraModel

void CameraModel::setConstants(std::vector<double> k) {
    // Checking before the move keeps the old constants in place if the check throws.
    checkConstants(k);
    m_k = std::move(k);
}

Eigen::Vector2d CameraModel::worldToImg(const Eigen::Vector3d& world) const {
    Eigen::Vector2d img;
    // The result can be ignored because projectT fills img with NaN whenever it returns false.
    project(m_k.data(), world.data(), img.data());
    return img;
}

Eigen::Matrix<double, 2, 3> CameraModel::worldJacobian(const Eigen::Vector3d& world) const {
    double img[2], J[6];
    projectJacobians(m_k.data(), world.data(), img, J, nullptr);
    Eigen::Matrix<double, 2, 3> out;
    out << J[0], J[1], J[2], J[3], J[4], J[5];
    return out;
}

// The polynomial families use this default; the pinhole and cylinder models override it with a
// line-of-sight guess.
Eigen::Vector2d CameraModel::planeStart(const Eigen::Vector2d&, const PlaneConst&) const { return {0.0, 0.0}; }

Eigen::Vector3d CameraModel::imgToPlane(const Eigen::Vector2d& img, const PlaneConst& plane,
                                        const Eigen::Vector2d* start) const {
    if (!img.allFinite()) modelError("The image point to bring onto the plane is not finite.");
    Eigen::Vector2d p = start ? *start : planeStart(img, plane);
    auto residual = [&](const Eigen::Vector2d& q, Eigen::Matrix2d* J) {
        // Taking z from the plane leaves two unknowns, x and y, for the two image equations.
        const Eigen::Vector3d w(q.x(), q.y(), plane[0] + plane[1] * q.x() + plane[2] * q.y());
        double out[2], Jw[6];
        const bool ok = projectJacobians(m_k.data(), w.data(), out, J ? Jw : nullptr, nullptr);
        // NaN marks an unseen point, so the step search below rejects it like a worse one.
        if (!ok) return Eigen::Vector2d(nan, nan);
        // Chain rule: moving x by 1 also moves z by plane[1], and moving y by 1 moves z by
        // plane[2].
        if (J) {
            (*J)(0, 0) = Jw[0] + Jw[2] * plane[1];
            (*J)(0, 1) = Jw[1] + Jw[2] * plane[2];
            (*J)(1, 0) = Jw[3] + Jw[5] * plane[1];
            (*J)(1, 1) = Jw[4] + Jw[5] * plane[2];
        }
        return Eigen::Vector2d(out[0] - img.x(), out[1] - img.y());
    };
    // Damped Gauss-Newton on (x, y): the step is halved until the residual falls.
    Eigen::Matrix2d J;
    Eigen::Vector2d r = residual(p, &J);
    if (!r.allFinite()) modelError("The camera does not see the plane near the image point.");
    for (int it = 0; it < 100; ++it) {
        if (r.norm() < 1e-10) break;
        const double det = J.determinant();
        // Written as a negated comparison so that a NaN determinant also ends the loop.
        if (!(std::abs(det) > 0)) break;
        const Eigen::Vector2d step = -J.partialPivLu().solve(r);
        double lambda = 1;
        Eigen::Vector2d q, rq;
        bool better = false;
        // Tries the full step, then 1/2, 1/4 and so on, up to 30 trials, and takes the first that
        // lowers the residual. Trials skip the Jacobian, which is computed again only at the
        // accepted point.
        for (int h = 0; h < 30; ++h, lambda *= 0.5) {
            q = p + lambda * step;
            rq = residual(q, nullptr);
            if (rq.allFinite() && rq.norm() < r.norm()) {
                better = true;
                break;
            }
        }
        if (!better) break;
        p = q;
        r = residual(p, &J);
        if (step.norm() * lambda < 1e-13 * (1 + p.norm())) break;
    }
    // The loop aims for 1e-10 pixels, but may stop early when rounding prevents further progress.
    // Whatever ended it, the point is accepted only below 1e-6 pixels.
    if (!(r.norm() < 1e-6))
        modelError("No point of the plane z = " + shortest(plane[0]) + " + " + shortest(plane[1]) + " x + " +
                   shortest(plane[2]) + " y projects onto the image point (" + shortest(img.x()) + ", " +
                   shortest(img.y()) + ").");
    return {p.x(), p.y(), plane[0] + plane[1] * p.x() + plane[2] * p.y()};
}

// ---------------------------------------------------------------- codes

int cameraModelFamily(int code) {
    if (code >= 1 && code <= 3) return code;
    if (code >= 10 && code <= 14) return 10;
    if (code >= 30 && code <= 38) return 30;
    return 0;
}

std::string cameraModelFamilyName(int code) {
    switch (cameraModelFamily(code)) {
    case 1: return "polynomial";
    case 2: return "rational";
    case 3: return "tri-polynomial";
    case 10: return "pinhole";
    case 30: return "pinhole + cylinder";
    default: return {};
    }
}

namespace {

void checkAvailable(int code) {
    const int fam = cameraModelFamily(code);
    // These four codes fall inside a family's range but have no model, so the family test alone
    // would let them through.
    if (fam == 0 || code == 11 || code == 13 || code == 31 || code == 33) modelError("Unknown camera model code " + std::to_string(code) + ".");
}

} // namespace

std::unique_ptr<CameraModel> makeCameraModel(int code, std::vector<double> constants) {
    checkAvailable(code);
    if (cameraModelFamily(code) == 10) return std::make_unique<PinholeModel>(code, std::move(constants));
    if (cameraModelFamily(code) == 30) return std::make_unique<CylinderModel>(code, std::move(constants));
    return std::make_unique<PolynomialModel>(code, std::move(constants));
}

int numCameraConstants(int code, const std::vector<double>& modelParams) {
    checkAvailable(code);
    if (cameraModelFamily(code) == 10) return pinholeCount;
    if (cameraModelFamily(code) == 30) return cylinderCount;
    if (modelParams.size() < 3) modelError("The polynomial camera models need the three degrees.");
    // The leading 0 fills the reserved header slot, since degreesOf reads the degrees from indices
    // 1 to 3.
    return polynomialCount(code, degreesOf({0, modelParams[0], modelParams[1], modelParams[2]}, code));
}

std::vector<double> initialCameraConstants(int code, const std::vector<double>& modelParams) {
    const int n = numCameraConstants(code, modelParams);
    std::vector<double> k(n, 0.0);
    const int fam = cameraModelFamily(code);
    if (fam == 10 || fam == 30) {
        if (modelParams.size() < 2) modelError("The pinhole camera model needs the pixel aspect ratio and pitch.");
        k[1] = 1;
        // Turning by pi about x gives camera y = -y and camera z = 1000 - z. The world origin is
        // then at depth 1000 and a point at z = 100 is at depth 900, in front of the camera.
        k[2] = std::numbers::pi; // looking down the z axis towards the origin, image y against world y
        k[7] = 1000;
        k[8] = 50;
        if (fam == 10) {
            k[17] = modelParams[0];
            k[18] = modelParams[1];
        } else {
            if (modelParams.size() < 5)
                modelError("The pinhole + cylinder camera model needs the pixel aspect ratio and pitch, the "
                           "cylinder's radius, its wall thickness and the refractive index ratio.");
            // Constants 17 to 20 stay 0, so the cylinder starts with its axis on the world's x
            // axis.
            k[21] = modelParams[2];
            k[22] = modelParams[3];
            k[23] = modelParams[4];
            k[26] = modelParams[0];
            k[27] = modelParams[1];
        }
    } else {
        const Degrees d = degreesOf({0, modelParams[0], modelParams[1], modelParams[2]}, code);
        k[1] = d.x;
        k[2] = d.y;
        k[3] = d.z;
        const auto terms = polynomialTerms(d, code == 3);
        // Finds the terms x and y by their exponents, as their positions depend on the degrees.
        // Degrees 1, 1, 1 without the full product give the terms 1, x, y, z, so k[5] and k[10]
        // become 1. With degree 0 along an axis its term does not exist and that coordinate starts
        // at 0.
        for (size_t t = 0; t < terms.size(); ++t) {
            if (terms[t] == std::array<int, 3>{1, 0, 0}) k[4 + t] = 1;
            if (terms[t] == std::array<int, 3>{0, 1, 0}) k[4 + terms.size() + t] = 1;
        }
    }
    // The model is discarded; only its constructor's exceptions matter, for instance for a pitch
    // of 0.
    makeCameraModel(code, k); // checks the values
    return k;
}

// ---------------------------------------------------------------- files

void writeCalFile(const std::string& path, int model, const std::vector<double>& constants) {
    const int fam = cameraModelFamily(model);
    if (fam == 0) throw EngineError("writeCalFile", "Unknown camera model code " + std::to_string(model) + ".");
    // Checked before any output, so a refused set of constants leaves an existing file untouched.
    for (double v : constants)
        if (!std::isfinite(v)) throw EngineError("writeCalFile", "The camera constants must be finite numbers.");
    std::ostringstream s;
    s << calTag << " Fluxa calibration constants\n";
    s << "% Camera model: " << cameraModelFamilyName(model) << "\n";
    s << model << ", camera model code\n";
    s << constants.size() << ", number of constants\n";
    const int n = static_cast<int>(constants.size());
    // The reader takes the value before the comma; the name after it is for people.
    for (int i = 0; i < n; ++i) s << shortest(constants[i]) << ", " << constantName(model, i, n) << "\n";
    writeFileReplacing(path, s.str(), "writeCalFile", "the calibration constants file");
}

// Reads in the order writeCalFile writes: code, count, values. Neither the code nor the count is
// matched against a model here; makeCameraModel does that.
CalFileData readCalFileData(const std::string& path) {
    CalConstReader reader(path, "readCal");
    CalFileData d;
    d.model = reader.readInt();
    const int n = reader.readInt();
    // Tested before the loop so that a damaged count cannot make the vector grow without limit.
    if (n > 100000) throw EngineError("readCal", "Too many constants (" + std::to_string(n) + ") in file: " + path);
    for (int i = 0; i < n; ++i) d.constants.push_back(reader.readReal());
    return d;
}

} // namespace Fluxa_lib
