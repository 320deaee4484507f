#pragma once
// Least-squares fits of camera models to target points, independent of the
// calibration object: the observations, the starting constants and which of
// them are free go in, the fitted values and the predicted image points come
// out. Pure C++, no Qt.
//
// A target point (tx, ty) of plane q lies at world = R(pose_q) (tx, ty, 0) +
// (pose_q x, y, z) + (0, 0, zOff), with pose_q = [beta, alpha, gamma, x, y, z]
// (degrees, mm) and R = Rz(gamma) Ry(beta) Rx(alpha). A plane at a known z has
// a zero pose held fixed and its z in zOff.

#include "engine/CalTypes.h"

#include <Eigen/Core>

#include <array>
#include <string>
#include <vector>

namespace Fluxa_lib {

using PlanePose = std::array<double, 6>;

struct FitObservation {
    int cam = 0;
    int plane = 0;          // index into FitProblem::planes
    double tx = 0, ty = 0;  // target point, mm
    double zOff = 0;        // added to the world z, mm
    double X = 0, Y = 0;    // found image point, pixels of the whole image
};

struct FitProblem {
    int model = 0;                            // camera-model code
    std::vector<std::vector<double>> cams;    // starting constants per camera
    std::vector<std::vector<bool>> camFree;   // per camera and constant
    std::vector<PlanePose> planes;
    std::vector<bool> planeFree;
    std::vector<FitObservation> obs;
    std::string title;                        // first line of the progress block
};

struct FitResult {
    bool cancelled = false;
    std::vector<std::vector<double>> cams;
    std::vector<PlanePose> planes;
    std::vector<Eigen::Vector2d> predicted;   // per observation; NaN where not seen
    // standard deviations of the camera constants (0 for held ones), from the
    // covariance of the fit scaled by its residual variance; empty when it
    // cannot be computed
    std::vector<std::vector<double>> camSigma;
    int iterations = 0;
    double rms = 0;
};

// World point of a target point (the convention above).
Eigen::Vector3d planePoint(const PlanePose& pose, double tx, double ty, double zOff = 0);
// Rotation of a pose and the pose of a rotation (angles in degrees).
Eigen::Matrix3d planeRotation(const PlanePose& pose);
std::array<double, 3> planeAngles(const Eigen::Matrix3d& R);

// Levenberg-Marquardt over the free values of every camera and plane; the
// callback gets a new block with the title, then a line per iteration, and
// stops the fit by returning -1 (result cancelled, values as they started).
// Throws EngineError for a problem that cannot be set up.
FitResult fitCameras(const FitProblem& problem, const FunOutCalibHandle& fun);

// Linear least squares of a polynomial model (codes 1 and 3; the rational 2
// linearised, then refined by fitCameras) on world points of one camera.
std::vector<double> fitPolynomial(int code, const std::vector<double>& start, const std::vector<Eigen::Vector3d>& world,
                                  const std::vector<Eigen::Vector2d>& img);

// Starting pinhole constants of a camera (codes 10..14 layout; start gives the
// aspect ratio and pitch, kept): a direct linear transform when the world
// points are not on one plane, else a homography of the plane (OpenCV). The
// handedness [1] becomes -1 when the points show a mirrored world.
std::vector<double> initPinhole(const std::vector<double>& start, const std::vector<Eigen::Vector3d>& world,
                                const std::vector<Eigen::Vector2d>& img, const Eigen::Vector2d& imageCentre);
// Pose of a plane from its target points (tx, ty) seen by a known pinhole
// camera (19 constants; distortion used as the code allows).
PlanePose initPlanePose(int code, const std::vector<double>& pinhole, const std::vector<Eigen::Vector2d>& target,
                        const std::vector<Eigen::Vector2d>& img);

} // namespace Fluxa_lib
