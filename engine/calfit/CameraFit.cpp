// The module's camera fits: Ceres's Levenberg-Marquardt and OpenCV's pose
// and camera starts. Loaded by the engine (engine/CalFitModule.h).
#include "engine/CalFitModule.h"
#include "engine/CalPoseMath.h"
#include "engine/CameraModelImpl.h"
#include "engine/calfit/CalFitHost.h"

#include <ceres/ceres.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

namespace Fluxa_lib::calfit {

using namespace cammodel;
using calpose::deg;
using calpose::eulerZYX;
using calpose::planeAngles;
using calpose::planePoint;
using calpose::planePointT;

namespace {

// Does not return, so the checks below need no else branch: the host callback throws, and
// engineError terminates the program if that callback ever comes back.
[[noreturn]] void fitError(const std::string& reason) { engineError("calibration", "calibrate", reason); }

// Residual of one observed point, predicted minus measured in image coordinates. Ceres calls it
// with T as double for values and as its dual-number type for derivatives, so everything in it
// must stay templated. The model supplies only the projection formula; the constants come from the
// solver's block k.
template <class Model>
struct PointCost {
    const Model* model;
    FitObservation o;
    template <class T>
    bool operator()(const T* k, const T* pose, T* r) const {
        T w[3], img[2];
        planePointT(pose, o.tx, o.ty, o.zOff, w);
        // False tells Ceres that this trial point cannot be evaluated, so the solver rejects the
        // step instead of using a meaningless residual.
        if (!model->projectT(k, w, img)) return false;
        r[0] = img[0] - o.X;
        r[1] = img[1] - o.Y;
        return true;
    }
};

// The polynomial families have as many constants as their degrees ask.
struct DynamicPointCost {
    const PolynomialModel* model;
    FitObservation o;
    template <class T>
    bool operator()(T const* const* blocks, T* r) const {
        T w[3], img[2];
        // blocks[0] is the camera and blocks[1] the pose. That order is set by the
        // AddParameterBlock and AddResidualBlock calls in fitCameras and must change together with
        // them.
        planePointT(blocks[1], o.tx, o.ty, o.zOff, w);
        if (!model->projectT(blocks[0], w, img)) return false;
        r[0] = img[0] - o.X;
        r[1] = img[1] - o.Y;
        return true;
    }
};

// Reports each iteration to the caller and turns its answer into a solver stop. A requested stop
// and an exception both abort the solver, so they are recorded separately for fitCameras to tell
// apart. It keeps a reference to the callback, which must outlive the solve.
class ProgressCallback : public ceres::IterationCallback {
public:
    ProgressCallback(const FunOutCalibHandle& fun, int nObs) : m_fun(fun), m_nObs(nObs) {}
    ceres::CallbackReturnType operator()(const ceres::IterationSummary& s) override {
        char line[160];
        // Ceres's cost is half the sum of squares, hence the factor 2. The division is by points,
        // not residuals, as for the final rms: cost 50 over 100 points prints sqrt(100 / 100) = 1
        // px.
        std::snprintf(line, sizeof line, "  iteration %d: rms %.4f px\n", s.iteration,
                      std::sqrt(2 * s.cost / std::max(1, m_nObs)));
        try {
            if (m_fun(1, line) == -1) {
                stopped = true;
                return ceres::SOLVER_ABORT;
            }
        } catch (...) {
            // never through the solver: stop it and rethrow after it returned
            failure = std::current_exception();
            return ceres::SOLVER_ABORT;
        }
        return ceres::SOLVER_CONTINUE;
    }
    bool stopped = false;
    std::exception_ptr failure;

private:
    const FunOutCalibHandle& m_fun;
    int m_nObs;
};

// Rebuilds the rotation matrix from the constants without repeating the angle convention: column j
// is the image of world axis j minus the image of the origin, which removes the translation.
Eigen::Matrix3d rotationOf(const std::vector<double>& k) {
    const double zero[3] = {0, 0, 0};
    double c0[3];
    PinholeModel::toCamera(k.data(), zero, c0);
    Eigen::Matrix3d R;
    std::vector<double> kk = k;
    kk[1] = 1; // columns: the camera axes' images of the world axes, handedness apart
    for (int j = 0; j < 3; ++j) {
        double e[3] = {0, 0, 0}, c[3];
        e[j] = 1;
        PinholeModel::toCamera(kk.data(), e, c);
        R.col(j) = Eigen::Vector3d(c[0] - c0[0], c[1] - c0[1], c[2] - c0[2]);
    }
    return R;
}

// OpenCV's matrix in pixels, without skew; the inverse of how initPinhole fills k[8]. With k[8] =
// 50, k[18] = 0.01 and k[17] = 1.25, the focal lengths are 5000 horizontally and 50 / 0.0125 =
// 4000 vertically.
cv::Mat cameraMatrix(const std::vector<double>& k) {
    cv::Mat K = cv::Mat::eye(3, 3, CV_64F);
    K.at<double>(0, 0) = k[8] / k[18];
    K.at<double>(1, 1) = k[8] / (k[18] * k[17]);
    K.at<double>(0, 2) = k[9];
    K.at<double>(1, 2) = k[10];
    return K;
}

// Writes only k[2] to k[7]. The handedness k[1] is left alone, so the caller must set it to match
// the R it passes.
void setPose(std::vector<double>& k, const Eigen::Matrix3d& R, const Eigen::Vector3d& T) {
    const Eigen::Vector3d a = eulerZYX(R);
    k[2] = a[0];
    k[3] = a[1];
    k[4] = a[2];
    k[5] = T[0];
    k[6] = T[1];
    k[7] = T[2];
}

} // namespace

// ---------------------------------------------------------------- the fit

FitResult fitCameras(const FitProblem& pb, const FunOutCalibHandle& fun) {
    FitResult res;
    // The solver works in place on these copies. Ceres identifies a parameter block by its
    // address, so the vectors in res must not be resized or reallocated until the covariance has
    // been read.
    res.cams = pb.cams;
    res.planes = pb.planes;
    const int nCam = static_cast<int>(pb.cams.size());
    if (nCam == 0 || pb.camFree.size() != pb.cams.size() || pb.planeFree.size() != pb.planes.size())
        fitError("The fit has no cameras or inconsistent flags.");
    if (fun(0, pb.title + "\n") == -1) {
        res.cancelled = true;
        return res;
    }
    // The cost functors keep raw pointers to these models, so they are declared before the problem
    // and outlive it.
    std::vector<std::unique_ptr<CameraModel>> models;
    for (const auto& k : pb.cams) models.push_back(host().makeCameraModel(pb.model, k));

    ceres::Problem::Options po;
    po.manifold_ownership = ceres::TAKE_OWNERSHIP;
    ceres::Problem problem(po);
    // Family 10 is handled as pinhole, 30 as cylinder and everything else as polynomial. The
    // static_casts below are unchecked and rely on this number agreeing with the class that
    // makeCameraModel built.
    const int fam = host().cameraModelFamily(pb.model);
    for (const FitObservation& o : pb.obs) {
        if (o.cam < 0 || o.cam >= nCam || o.plane < 0 || o.plane >= static_cast<int>(res.planes.size()))
            fitError("A point belongs to no camera or plane of the fit.");
        double* k = res.cams[static_cast<size_t>(o.cam)].data();
        double* pose = res.planes[static_cast<size_t>(o.plane)].data();
        const CameraModel* m = models[static_cast<size_t>(o.cam)].get();
        ceres::CostFunction* cf = nullptr;
        if (fam == 10)
            cf = new ceres::AutoDiffCostFunction<PointCost<PinholeModel>, 2, pinholeCount, 6>(
                new PointCost<PinholeModel>{static_cast<const PinholeModel*>(m), o});
        else if (fam == 30)
            cf = new ceres::AutoDiffCostFunction<PointCost<CylinderModel>, 2, cylinderCount, 6>(
                new PointCost<CylinderModel>{static_cast<const CylinderModel*>(m), o});
        else {
            // The stride 8 is how many derivatives are carried per evaluation, so it affects speed
            // and not the result: 20 free constants plus 6 pose values take four passes.
            auto* d = new ceres::DynamicAutoDiffCostFunction<DynamicPointCost, 8>(
                new DynamicPointCost{static_cast<const PolynomialModel*>(m), o});
            d->AddParameterBlock(m->numConstants());
            d->AddParameterBlock(6);
            d->SetNumResiduals(2);
            cf = d;
        }
        // No loss function: each point counts with its full squared residual, so a badly measured
        // point pulls the fit strongly. Points of the same camera or plane share its block through
        // the same pointer.
        problem.AddResidualBlock(cf, nullptr, k, pose);
    }
    int nFree = 0;
    for (int c = 0; c < nCam; ++c) {
        double* k = res.cams[static_cast<size_t>(c)].data();
        // A camera that no point refers to was never added to the problem, and Ceres aborts when
        // asked about an unknown block. Such a camera keeps its starting constants.
        if (!problem.HasParameterBlock(k)) continue;
        const auto& free = pb.camFree[static_cast<size_t>(c)];
        // Indices of the constants that must not move. A missing flag counts as held: flags {1, 0,
        // 1} for five constants hold 1, 3 and 4 and add 2 to nFree.
        std::vector<int> held;
        for (size_t i = 0; i < res.cams[static_cast<size_t>(c)].size(); ++i)
            if (i >= free.size() || !free[i]) held.push_back(static_cast<int>(i));
        const int n = static_cast<int>(res.cams[static_cast<size_t>(c)].size());
        nFree += n - static_cast<int>(held.size());
        if (static_cast<int>(held.size()) == n)
            problem.SetParameterBlockConstant(k);
        else if (!held.empty())
            problem.SetManifold(k, new ceres::SubsetManifold(n, held));
    }
    // A plane's pose is free or held as a whole, so it counts for six values or none.
    for (size_t q = 0; q < res.planes.size(); ++q) {
        double* pose = res.planes[q].data();
        if (!problem.HasParameterBlock(pose)) continue;
        if (pb.planeFree[q])
            nFree += 6;
        else
            problem.SetParameterBlockConstant(pose);
    }
    // Each point gives two residuals, and at least one more residual than free values is required,
    // which keeps the divisor nRes - nFree of the variance below positive. With 10 points, 19 free
    // values pass and 20 are refused.
    const int nRes = 2 * static_cast<int>(pb.obs.size());
    if (nRes < nFree + 1)
        fitError(std::to_string(pb.obs.size()) + " points are too few for the " + std::to_string(nFree) +
                 " values to fit.");

    ceres::Solver::Options opt;
    opt.minimizer_type = ceres::TRUST_REGION;
    opt.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    // QR works on the Jacobian itself rather than on the normal equations, whose condition number
    // is squared; this matters for strongly correlated camera constants.
    opt.linear_solver_type = ceres::DENSE_QR;
    opt.max_num_iterations = 300;
    // These tolerances are close to double precision, so a fit may well run to the iteration
    // limit. That ends as no convergence, not as FAILURE, and its result is accepted below.
    opt.function_tolerance = 1e-15;
    opt.gradient_tolerance = 1e-15;
    opt.parameter_tolerance = 1e-14;
    opt.logging_type = ceres::SILENT;
    opt.num_threads = 1;
    ProgressCallback cb(fun, static_cast<int>(pb.obs.size()));
    opt.callbacks.push_back(&cb);
    ceres::Solver::Summary sum;
    // With nothing free the solve is skipped, but the predictions and rms are still computed, so
    // the call then just evaluates the given cameras.
    if (nFree > 0) ceres::Solve(opt, &problem, &sum);
    // These two checks must come before the termination test: an abort from the callback is
    // reported as a user failure, not as FAILURE, and would otherwise pass for a finished fit.
    if (cb.failure) std::rethrow_exception(cb.failure);
    if (cb.stopped) {
        // A cancelled fit hands back the starting values from pb, not the blocks the solver was
        // working on.
        FitResult cancelled;
        cancelled.cancelled = true;
        cancelled.cams = pb.cams;
        cancelled.planes = pb.planes;
        return cancelled;
    }
    if (nFree > 0 && sum.termination_type == ceres::FAILURE)
        fitError("The fit of the camera model failed: " + sum.message);
    // Ceres's list includes iteration 0, the evaluation of the starting values.
    res.iterations = nFree > 0 ? static_cast<int>(sum.iterations.size()) : 0;

    double sum2 = 0;
    res.predicted.resize(pb.obs.size());
    for (size_t i = 0; i < pb.obs.size(); ++i) {
        const FitObservation& o = pb.obs[i];
        const Eigen::Vector3d w = planePoint(res.planes[static_cast<size_t>(o.plane)], o.tx, o.ty, o.zOff);
        Eigen::Vector2d img;
        const auto& m = models[static_cast<size_t>(o.cam)];
        m->project(res.cams[static_cast<size_t>(o.cam)].data(), w.data(), img.data());
        res.predicted[i] = img;
        sum2 += (img - Eigen::Vector2d(o.X, o.Y)).squaredNorm();
    }
    // Root mean square distance per point, not per coordinate: errors (3, 4) and (0, 0) give
    // sqrt(25 / 2) = 3.54.
    res.rms = std::sqrt(sum2 / std::max<size_t>(1, pb.obs.size()));

    // Uncertainty of the camera constants.
    if (nFree > 0 && nRes > nFree) {
        ceres::Covariance::Options co;
        // The SVD with null space rank -1 drops the negligible singular values and gives a
        // pseudo-inverse, so constants that the points cannot separate do not make the computation
        // fail.
        co.algorithm_type = ceres::DENSE_SVD;
        co.null_space_rank = -1;
        co.num_threads = 1;
        ceres::Covariance cov(co);
        std::vector<std::pair<const double*, const double*>> blocks;
        for (auto& k : res.cams)
            if (problem.HasParameterBlock(k.data()) && !problem.IsParameterBlockConstant(k.data()))
                blocks.emplace_back(k.data(), k.data());
        // Ceres's covariance assumes residuals of unit variance, so it is scaled by the variance
        // estimated from the fit. For 200 residuals, 20 free values and sum2 = 45, s2 is 45 / 180
        // = 0.25, a noise of 0.5 px.
        const double s2 = sum2 / (nRes - nFree);
        if (!blocks.empty() && cov.Compute(blocks, &problem)) {
            // On success camSigma gets one entry per camera, in the order of cams, with zeros for
            // cameras that were held or unused. If the covariance cannot be computed, or no camera
            // is free, it stays empty.
            for (auto& k : res.cams) {
                const int n = static_cast<int>(k.size());
                std::vector<double> sigma(static_cast<size_t>(n), 0.0);
                if (problem.HasParameterBlock(k.data()) && !problem.IsParameterBlockConstant(k.data())) {
                    std::vector<double> C(static_cast<size_t>(n) * n);
                    if (cov.GetCovarianceBlock(k.data(), k.data(), C.data()))
                        for (int i = 0; i < n; ++i) sigma[static_cast<size_t>(i)] = std::sqrt(std::max(0.0, C[static_cast<size_t>(i) * n + i] * s2));
                }
                res.camSigma.push_back(std::move(sigma));
            }
        }
    }
    return res;
}

// ---------------------------------------------------------------- pinhole start

std::vector<double> initPinhole(const std::vector<double>& start, const std::vector<Eigen::Vector3d>& world,
                                const std::vector<Eigen::Vector2d>& img, const Eigen::Vector2d& imageCentre) {
    const size_t n = world.size();
    // The 3x4 projection matrix has 11 unknowns up to scale and each point gives two equations, so
    // six points are the minimum.
    if (n < 6 || img.size() != n) fitError("At least 6 points are needed to start a pinhole camera.");
    // The aspect k[17] and pitch k[18] are taken from start, not estimated; entries not written
    // below also keep their starting values.
    std::vector<double> k = start;
    k.resize(pinholeCount);
    const double aspect = k[17], pitch = k[18];
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    for (const auto& w : world) c += w;
    c /= static_cast<double>(n);
    Eigen::Matrix3d S = Eigen::Matrix3d::Zero();
    for (const auto& w : world) S += (w - c) * (w - c).transpose();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(S);
    const Eigen::Vector3d ev = es.eigenvalues(); // ascending
    // The eigenvalues are sums of squared distances along the principal axes, so a ratio of 1e-6
    // means a thickness of a thousandth of the width: with an rms spread of 50 along the widest
    // axis, below 0.05 counts as flat. The direct transform is degenerate for such points.
    const bool planar = ev[0] < 1e-6 * ev[2];
    // Both starts below ignore lens distortion, so its constants begin at zero.
    for (int i = 13; i <= 16; ++i) k[static_cast<size_t>(i)] = 0;

    if (!planar) {
        // normalised direct linear transform
        Eigen::Vector2d ci = Eigen::Vector2d::Zero();
        for (const auto& p : img) ci += p;
        ci /= static_cast<double>(n);
        double sw = 0, si = 0;
        for (size_t i = 0; i < n; ++i) {
            sw += (world[i] - c).norm();
            si += (img[i] - ci).norm();
        }
        // Scales both sets to mean distances sqrt(3) and sqrt(2) from their centroids. Without
        // this, pixel and world magnitudes would mix in AtA, which squares them, and ruin its
        // conditioning.
        sw = std::sqrt(3.0) * static_cast<double>(n) / sw;
        si = std::sqrt(2.0) * static_cast<double>(n) / si;
        Eigen::Matrix<double, 12, 12> AtA = Eigen::Matrix<double, 12, 12>::Zero();
        for (size_t i = 0; i < n; ++i) {
            const Eigen::Vector3d w = (world[i] - c) * sw;
            const Eigen::Vector2d p = (img[i] - ci) * si;
            Eigen::Matrix<double, 1, 12> r1 = Eigen::Matrix<double, 1, 12>::Zero(), r2 = r1;
            const Eigen::Vector4d W(w.x(), w.y(), w.z(), 1);
            r1.segment<4>(0) = W.transpose();
            r1.segment<4>(8) = -p.x() * W.transpose();
            r2.segment<4>(4) = W.transpose();
            r2.segment<4>(8) = -p.y() * W.transpose();
            AtA += r1.transpose() * r1 + r2.transpose() * r2;
        }
        const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 12, 12>> dlt(AtA);
        // The eigenvector of the smallest eigenvalue minimises the algebraic error at unit length.
        // Its sign is arbitrary and is settled further down.
        const Eigen::Matrix<double, 12, 1> h = dlt.eigenvectors().col(0);
        Eigen::Matrix<double, 3, 4> Pn;
        Pn << h.segment<4>(0).transpose(), h.segment<4>(4).transpose(), h.segment<4>(8).transpose();
        Eigen::Matrix3d Ti = Eigen::Matrix3d::Identity();
        Ti(0, 0) = Ti(1, 1) = si;
        Ti.block<2, 1>(0, 2) = -si * ci;
        Eigen::Matrix4d Tw = Eigen::Matrix4d::Identity();
        Tw.block<3, 3>(0, 0) *= sw;
        Tw.block<3, 1>(0, 3) = -sw * c;
        // Undoes the normalisation: Pn maps scaled world points to scaled image points, so Tw is
        // applied first and the inverse of Ti last.
        Eigen::Matrix<double, 3, 4> P = Ti.inverse() * Pn * Tw;
        // Chooses the sign that puts the points' centroid at positive depth, in front of the
        // camera. The handedness read from the determinant below depends on it.
        if (P.row(2).dot(Eigen::Vector4d(c.x(), c.y(), c.z(), 1)) < 0) P = -P;
        Eigen::Matrix3d M = P.block<3, 3>(0, 0);
        const double hand = M.determinant() > 0 ? 1.0 : -1.0;
        // Flipping the world z column takes the mirror out, leaving a matrix that factors into K
        // and a proper rotation; k[1] records the flip. The fourth column is not affected.
        if (hand < 0) M.col(2) = -M.col(2);
        cv::Mat Mc(3, 3, CV_64F), Kc, Rc;
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q) Mc.at<double>(r, q) = M(r, q);
        cv::RQDecomp3x3(Mc, Kc, Rc);
        Eigen::Matrix3d K, R;
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q) {
                K(r, q) = Kc.at<double>(r, q);
                R(r, q) = Rc.at<double>(r, q);
            }
        // The RQ factors are unique only up to signs. Negating a column of K and the same row of R
        // leaves their product unchanged and makes the diagonal of K positive.
        const Eigen::Vector3d sg(K(0, 0) < 0 ? -1 : 1, K(1, 1) < 0 ? -1 : 1, K(2, 2) < 0 ? -1 : 1);
        K = K * sg.asDiagonal();
        R = sg.asDiagonal() * R;
        const double lambda = K(2, 2);
        K /= lambda;
        // P equals lambda K [R | T], so its last column needs both the inverse of the normalised K
        // and the division by lambda.
        const Eigen::Vector3d T = K.inverse() * P.col(3) / lambda;
        if (R.determinant() < 0) fitError("The points give no camera (the direct linear transform failed).");
        k[1] = hand;
        setPose(k, R, T);
        // Only the horizontal focal length is kept. The fitted vertical one and the skew are
        // dropped, since the model's ratio k[17] stays as given.
        k[8] = K(0, 0) * pitch;
        k[9] = K(0, 2);
        k[10] = K(1, 2);
        return k;
    }

    // one plane: homography with the principal point at the image centre, then the pose
    Eigen::Vector3d nrm = es.eigenvectors().col(0), u = es.eigenvectors().col(2);
    // Built as normal cross u, so that u, v, normal is right-handed. Otherwise R = Rp * B^T
    // further down would be a reflection and have no Euler angles.
    const Eigen::Vector3d v = nrm.cross(u);
    Eigen::Matrix3d B;
    B << u, v, nrm;
    std::vector<cv::Point3f> obj;
    std::vector<cv::Point2f> im;
    for (size_t i = 0; i < n; ++i) {
        // Coordinates in the plane's own axes about the centroid. The third is written as exactly
        // zero because initCameraMatrix2D accepts only flat targets.
        const Eigen::Vector3d q = B.transpose() * (world[i] - c);
        obj.emplace_back(static_cast<float>(q.x()), static_cast<float>(q.y()), 0.f);
        im.emplace_back(static_cast<float>(img[i].x()), static_cast<float>(img[i].y()));
    }
    const cv::Size size(static_cast<int>(std::lround(2 * imageCentre.x())), static_cast<int>(std::lround(2 * imageCentre.y())));
    cv::Mat K = cv::initCameraMatrix2D(std::vector<std::vector<cv::Point3f>>{obj},
                                       std::vector<std::vector<cv::Point2f>>{im}, size, aspect);
    // OpenCV derives its principal point from the image size; it is replaced by the given centre,
    // and the vertical focal length is tied to the aspect as in cameraMatrix.
    K.at<double>(0, 2) = imageCentre.x();
    K.at<double>(1, 2) = imageCentre.y();
    K.at<double>(1, 1) = K.at<double>(0, 0) / aspect;
    cv::Mat rvec, tvec, Rm;
    if (!cv::solvePnP(obj, im, K, cv::noArray(), rvec, tvec)) fitError("The plane's pose cannot be found.");
    cv::Rodrigues(rvec, Rm);
    Eigen::Matrix3d Rp;
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) Rp(r, q) = Rm.at<double>(r, q);
    const Eigen::Vector3d tp(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
    const Eigen::Matrix3d R = Rp * B.transpose();
    // Points of a single plane look the same under either handedness, so the unmirrored one is
    // set.
    k[1] = 1;
    // The pose was found for q = B^T (w - c). Substituting gives camera = R w + (tp - R c), hence
    // the corrected translation.
    setPose(k, R, tp - R * c);
    k[8] = K.at<double>(0, 0) * pitch;
    k[9] = imageCentre.x();
    k[10] = imageCentre.y();
    return k;
}

PlanePose initPlanePose(int code, const std::vector<double>& k, const std::vector<Eigen::Vector2d>& target,
                        const std::vector<Eigen::Vector2d>& img) {
    if (target.size() < 4 || img.size() != target.size()) fitError("At least 4 points are needed for a plane's pose.");
    std::vector<cv::Point3d> obj;
    std::vector<cv::Point2d> im;
    for (size_t i = 0; i < target.size(); ++i) {
        obj.emplace_back(target[i].x(), target[i].y(), 0.0);
        im.emplace_back(img[i].x(), img[i].y());
    }
    const cv::Mat K = cameraMatrix(k);
    cv::Mat dist = cv::Mat::zeros(1, 4, CV_64F);
    const int fam = host().cameraModelFamily(code);
    // The code within the family tells which distortion terms exist: 10 has none, 12 adds the
    // radial pair, 14 the tangential pair too, and likewise for 32 and 34. They fill OpenCV's
    // order, radial first.
    const bool radial = fam == 10 ? code >= 12 : code >= 32, tangential = fam == 10 ? code >= 14 : code >= 34;
    if (radial) {
        dist.at<double>(0) = k[13];
        dist.at<double>(1) = k[14];
    }
    if (tangential) {
        dist.at<double>(2) = k[15];
        dist.at<double>(3) = k[16];
    }
    cv::Mat rvec, tvec, Rm;
    if (!cv::solvePnP(obj, im, K, dist, rvec, tvec)) fitError("The plane's pose cannot be found.");
    cv::Rodrigues(rvec, Rm);
    Eigen::Matrix3d Rp;
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) Rp(r, q) = Rm.at<double>(r, q);
    const Eigen::Vector3d tp(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
    // camera = R S world + T with S the handedness; world = Rw target + Tw
    const Eigen::Matrix3d R = rotationOf(k);
    const Eigen::Vector3d T(k[5], k[6], k[7]);
    const Eigen::Matrix3d S = Eigen::Vector3d(1, 1, k[1] < 0 ? -1 : 1).asDiagonal();
    // Equating Rp t + tp with R S (Rw t + Tw) + T gives Rw = S R^T Rp. The extra S on the right
    // does not move target points, whose z is 0 here, and it keeps the determinant at +1 for a
    // mirrored camera, so that planeAngles gets a proper rotation.
    const Eigen::Matrix3d Rw = S * (R.transpose() * Rp) * S;
    const Eigen::Vector3d Tw = S * R.transpose() * (tp - T);
    const auto a = planeAngles(Rw);
    return {a[0], a[1], a[2], Tw.x(), Tw.y(), Tw.z()};
}

} // namespace Fluxa_lib::calfit
