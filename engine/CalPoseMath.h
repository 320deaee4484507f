#pragma once
// The pose arithmetic of CalFit.h, inline: the engine and the calibration's
// fit module (engine/calfit) both use it.

#include "engine/CalFit.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Fluxa_lib::calpose {

inline constexpr double deg = std::numbers::pi / 180;

// World point of target point (tx, ty) of a plane at `pose` (CalFit.h), for
// doubles and for the fit's automatic derivatives.
template <class T>
void planePointT(const T* pose, double tx, double ty, double zOff, T* w) {
    using std::cos;
    using std::sin;
    const T b = pose[0] * deg, a = pose[1] * deg, g = pose[2] * deg;
    // Rx(alpha) (tx, ty, 0)
    const T y1 = cos(a) * ty, z1 = sin(a) * ty;
    // Ry(beta)
    const T x2 = cos(b) * tx + sin(b) * z1, z2 = -sin(b) * tx + cos(b) * z1;
    // Rz(gamma)
    w[0] = cos(g) * x2 - sin(g) * y1 + pose[3];
    w[1] = sin(g) * x2 + cos(g) * y1 + pose[4];
    w[2] = z2 + pose[5] + zOff;
}

inline Eigen::Vector3d planePoint(const PlanePose& pose, double tx, double ty, double zOff) {
    Eigen::Vector3d w;
    planePointT(pose.data(), tx, ty, zOff, w.data());
    return w;
}

// Angles a, b, c of R = Rz(c) Ry(b) Rx(a).
inline Eigen::Vector3d eulerZYX(const Eigen::Matrix3d& R) {
    const double b = std::asin(std::clamp(-R(2, 0), -1.0, 1.0));
    return {std::atan2(R(2, 1), R(2, 2)), b, std::atan2(R(1, 0), R(0, 0))};
}

inline std::array<double, 3> planeAngles(const Eigen::Matrix3d& R) {
    const Eigen::Vector3d e = eulerZYX(R);
    return {e[1] / deg, e[0] / deg, e[2] / deg};
}

} // namespace Fluxa_lib::calpose
