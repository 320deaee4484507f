/*
 * Fits polynomial camera models by linear least squares here, and hands the iterative fit and the
 * pinhole and plane starting values to a separately loaded module. The forwarding functions go
 * through calfit::module(), which loads and checks that module once and then returns the same
 * table. The pose functions turn the angles and offsets of a plane into rotations and world
 * points, sharing their arithmetic with calpose.
 */
#include "engine/CalFit.h"

#include "engine/CalFitModule.h"
#include "engine/CalPoseMath.h"
#include "engine/CameraModelImpl.h"
#include "engine/LateModule.h"

#include <Eigen/Dense>

#include <cmath>
#include <memory>

namespace Fluxa_lib {

using namespace cammodel;

namespace {

[[noreturn]] void fitError(const std::string& reason) { throw EngineError("calibration", "calibrate", reason); }

} // namespace

// ---------------------------------------------------------------- the module

namespace calfit {

const Api& module() {
    // Initialised once, even with concurrent first calls. If loading or the version check throws,
    // the static stays uninitialised and the next call tries again.
    static const Api& api = [] () -> const Api& {
        // Static because the module receives its address and may use it after this initialiser has
        // returned.
        static const Host host{
            [](const std::string& module, const std::string& function, const std::string& reason) {
                throw EngineError(module, function, reason);
            },
            [](const std::string& function, const std::string& reason) { throw CalValueError(function, reason); },
            makeCameraModel, cameraModelFamily};
        const auto entry = reinterpret_cast<Entry>(lateModuleSymbol(moduleFile, entryName));
        const Api* a = entry(&host);
        // Checked before any function pointer of the table is used, since another build may lay
        // them out differently. version is the first member, so its own place does not depend on
        // the others.
        if (!a || a->version != apiVersion)
            throw EngineError("calibration", "calibrate",
                              std::string("The calibration module ") + moduleFile + " comes from another build.");
        return *a;
    }();
    return api;
}

} // namespace calfit

// ---------------------------------------------------------------- poses

Eigen::Matrix3d planeRotation(const PlanePose& pose) {
    using calpose::deg;
    const double b = pose[0] * deg, a = pose[1] * deg, g = pose[2] * deg;
    // The rightmost factor acts first. This product must stay the one planePointT writes out by
    // hand: with beta 90 and the other angles 0, both send the target's x axis to world -z.
    return (Eigen::AngleAxisd(g, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(b, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(a, Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
}

// Beta comes back within -90 to 90 degrees, so the angles may differ from those that built R while
// giving the same rotation: beta 120 alone returns as beta 60 with alpha and gamma turned by 180.
std::array<double, 3> planeAngles(const Eigen::Matrix3d& R) { return calpose::planeAngles(R); }

Eigen::Vector3d planePoint(const PlanePose& pose, double tx, double ty, double zOff) {
    return calpose::planePoint(pose, tx, ty, zOff);
}

// ---------------------------------------------------------------- the fit

FitResult fitCameras(const FitProblem& pb, const FunOutCalibHandle& fun) { return calfit::module().fitCameras(pb, fun); }

// ---------------------------------------------------------------- polynomial models

std::vector<double> fitPolynomial(int code, const std::vector<double>& start, const std::vector<Eigen::Vector3d>& world,
                                  const std::vector<Eigen::Vector2d>& img) {
    const Degrees d = degreesOf(start, code);
    const auto terms = polynomialTerms(d, code == 3);
    const int n = static_cast<int>(terms.size());
    const int rows = static_cast<int>(world.size());
    // The rational model has n coefficients for X, n for Y and n - 1 for the shared denominator.
    // The others solve X and Y separately with the same n columns.
    const int unknowns = code == 2 ? 3 * n - 1 : n;
    // At least one equation more than unknowns is required. With n = 10, the rational model has 29
    // unknowns and needs 15 points (30 equations); the others need 11 points.
    if ((code == 2 ? 2 * rows : rows) < unknowns + 1)
        fitError(std::to_string(rows) + " points are too few for the " + std::to_string(code == 2 ? unknowns : 2 * n) +
                 " constants of the " + cameraModelFamilyName(code) + " model.");
    Eigen::MatrixXd M(rows, n);
    for (int r = 0; r < rows; ++r)
        for (int t = 0; t < n; ++t) {
            const auto& e = terms[static_cast<size_t>(t)];
            // pow(0, 0) is 1, so a zero exponent drops its coordinate even for a point at 0.
            M(r, t) = std::pow(world[r].x(), e[0]) * std::pow(world[r].y(), e[1]) * std::pow(world[r].z(), e[2]);
        }
    auto solve = [](Eigen::MatrixXd A, const Eigen::MatrixXd& b) {
        // Columns are brought to unit length because powers of millimetre coordinates differ by
        // orders of magnitude, which would distort the rank decision. A is taken by value, so the
        // caller's matrix keeps its scale.
        Eigen::VectorXd scale = A.colwise().norm().transpose();
        for (Eigen::Index j = 0; j < A.cols(); ++j) {
            // An all-zero column keeps the divisor 1 and is left for the rank test to refuse, as
            // happens to a term with a power of z when all points have z = 0.
            if (!(scale[j] > 0)) scale[j] = 1;
            A.col(j) /= scale[j];
        }
        const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(A);
        if (qr.rank() < A.cols())
            fitError("The points do not determine every constant of the model: lower the degrees or add planes.");
        Eigen::MatrixXd x = qr.solve(b);
        // The solution belongs to the scaled columns; dividing each row by its column's scale
        // gives the coefficients of the original terms.
        for (Eigen::Index j = 0; j < A.cols(); ++j) x.row(j) /= scale[j];
        return x;
    };
    std::vector<double> k = start;
    if (code != 2) {
        Eigen::MatrixXd b(rows, 2);
        for (int r = 0; r < rows; ++r) b.row(r) = img[r].transpose();
        const Eigen::MatrixXd x = solve(M, b);
        for (int t = 0; t < n; ++t) {
            // The first four entries of start are kept; the X coefficients follow, then the Y
            // ones. k is not resized, so start must already have the full length of the model.
            k[static_cast<size_t>(4 + t)] = x(t, 0);
            k[static_cast<size_t>(4 + n + t)] = x(t, 1);
        }
        return k;
    }
    // X (1 + sum cd m) = sum cx m, and the same for Y: linear in every coefficient
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(2 * rows, unknowns);
    Eigen::MatrixXd b(2 * rows, 1);
    for (int r = 0; r < rows; ++r) {
        A.block(r, 0, 1, n) = M.row(r);
        A.block(rows + r, n, 1, n) = M.row(r);
        // Starts at 1 because the denominator's first coefficient is fixed at 1; that term is what
        // leaves the bare X and Y on the right-hand side.
        for (int t = 1; t < n; ++t) {
            A(r, 2 * n + t - 1) = -img[r].x() * M(r, t);
            A(rows + r, 2 * n + t - 1) = -img[r].y() * M(r, t);
        }
        b(r, 0) = img[r].x();
        b(rows + r, 0) = img[r].y();
    }
    const Eigen::MatrixXd x = solve(A, b);
    for (int u = 0; u < unknowns; ++u) k[static_cast<size_t>(4 + u)] = x(u, 0);
    return k;
}

// ---------------------------------------------------------------- pinhole start

std::vector<double> initPinhole(const std::vector<double>& start, const std::vector<Eigen::Vector3d>& world,
                                const std::vector<Eigen::Vector2d>& img, const Eigen::Vector2d& imageCentre) {
    return calfit::module().initPinhole(start, world, img, imageCentre);
}

PlanePose initPlanePose(int code, const std::vector<double>& k, const std::vector<Eigen::Vector2d>& target,
                        const std::vector<Eigen::Vector2d>& img) {
    return calfit::module().initPlanePose(code, k, target, img);
}

} // namespace Fluxa_lib
