#pragma once
// Camera models: world points (x, y, z in mm) to image points (X, Y in pixels,
// from the image's top-left corner, pixel centres at +0.5, Y downwards), their
// derivatives, the inverse onto a plane and the calibration-constant files.
// One library serves the mapping of overlays, the stereo engine and the
// calibration fits.
//
// A model is chosen by its code and holds its constants as one vector, the
// row a ".cal" file stores. Codes and constant layouts:
//
//   1 polynomial, 2 rational, 3 tri-polynomial. Constants 0..3 are a header:
//     [0] reserved (0), [1..3] the degrees along x, y, z (whole numbers 0..99).
//     Terms x^i y^j z^k with i <= dx, j <= dy, k <= dz, ordered with k outermost
//     and i innermost; polynomial and rational keep only i + j + k <= max(dx,dy,dz)
//     (the 3-3-2 case is the usual 19-term fit), the tri-polynomial keeps the full
//     product. After the header: the coefficients of X, then those of Y (one per
//     term); the rational model adds the denominator's coefficients of every term
//     but the constant one, whose coefficient is 1.
//
//  10, 12, 14 pinhole without distortion, with radial, with radial and
//     tangential distortion; 19 constants:
//     [0] reserved, [1] handedness (negative: the world's z is reversed),
//     [2..4] rotation angles a, b, c in radians (R = Rz(c) Ry(b) Rx(a)),
//     [5..7] translation T (camera point = R world + T, mm), [8] focal length f (mm),
//     [9..10] principal point (pixels), [11..12] reserved, [13..14] radial k1, k2
//     (12 and 14), [15..16] tangential p1, p2 (14), [17] pixel aspect ratio (y/x),
//     [18] pixel pitch (mm). Normalised point n = camera point / its z, distorted
//     d = n (1 + k1 r^2 + k2 r^4) + tangential terms (Brown), X = X0 + f dx / pitch,
//     Y = Y0 + f dy / (pitch * aspect ratio).
//
//  30, 32, 34..38 pinhole + cylinder: the pinhole seen through the wall of a
//     cylinder filled with fluid (refraction at the outer and inner surfaces);
//     28 constants: [0..16] as the pinhole (distortion: 30 none, 32 radial, 34 and
//     up radial and tangential), [17..18] the axis's y and z at x = 0 (mm; the axis
//     runs along x), [19..20] the axis turned about y, then about z (degrees),
//     [21] inner radius, [22] wall thickness (mm), [23] refractive index ratio
//     fluid/wall (the wall's index against the air is 1.49), [24..25] thin prism
//     s1, s2, [26] pixel aspect ratio, [27] pixel pitch. Codes 35..38 differ from
//     34 only in what the calibration fits (origin, rotation, radius and
//     thickness, index ratio).
//
// To add a model: derive from CameraModelT<YourModel> (it supplies the double
// projection, the Jacobians and the clone from one templated projectT), and give
// makeCameraModel and familyName its codes.

#include <Eigen/Core>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Fluxa_lib {

// Laser (or any) plane z = c0 + c1 x + c2 y.
using PlaneConst = std::array<double, 3>;

class CameraModel {
public:
    virtual ~CameraModel() = default;

    int code() const { return m_code; }
    const std::vector<double>& constants() const { return m_k; }
    int numConstants() const { return static_cast<int>(m_k.size()); }
    // Replaces the constants; throws EngineError for a wrong count or values the model refuses.
    void setConstants(std::vector<double> k);

    // Image point of a world point with constants k (numConstants() of them;
    // a fitter passes its trial values). False when the camera cannot see the
    // point (behind it, or a zero denominator); img is then NaN.
    virtual bool project(const double* k, const double* world, double* img) const = 0;
    // The same with Jacobians, row-major: dWorld 2x3 (dX/dx dX/dy dX/dz, dY/...),
    // dK 2 x numConstants(). Either may be null.
    virtual bool projectJacobians(const double* k, const double* world, double* img, double* dWorld,
                                  double* dK) const = 0;
    virtual std::unique_ptr<CameraModel> clone() const = 0;

    // With the model's own constants. NaN when the point is not seen.
    Eigen::Vector2d worldToImg(const Eigen::Vector3d& world) const;
    // d(X, Y)/d(x, y, z) at a world point.
    Eigen::Matrix<double, 2, 3> worldJacobian(const Eigen::Vector3d& world) const;
    // The world point on the plane z = c0 + c1 x + c2 y that the camera sees at
    // img. start: a first guess on the plane (x, y), or null. Throws EngineError
    // when no point is found.
    Eigen::Vector3d imgToPlane(const Eigen::Vector2d& img, const PlaneConst& plane,
                               const Eigen::Vector2d* start = nullptr) const;

protected:
    CameraModel(int code, std::vector<double> k) : m_code(code), m_k(std::move(k)) {}
    CameraModel(const CameraModel&) = default;
    // Throws EngineError when k does not fit the model.
    virtual void checkConstants(const std::vector<double>& k) const = 0;
    // A first guess on the plane for imgToPlane; the default is the plane's origin.
    virtual Eigen::Vector2d planeStart(const Eigen::Vector2d& img, const PlaneConst& plane) const;

private:
    int m_code;
    std::vector<double> m_k;
};

// Supplies the virtual projections of a model from Derived::projectT<T>(k, world, img),
// written once for doubles and for automatic differentiation. projectT returns
// false when the point is not seen.
template <class Derived>
class CameraModelT : public CameraModel {
public:
    bool project(const double* k, const double* world, double* img) const override;
    bool projectJacobians(const double* k, const double* world, double* img, double* dWorld,
                          double* dK) const override;
    std::unique_ptr<CameraModel> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

protected:
    using CameraModel::CameraModel;
};

// Family of a model code: 1, 2, 3, 10 (10..14) or 30 (30..38); 0 for none.
int cameraModelFamily(int code);
// "polynomial", "rational", "tri-polynomial", "pinhole", "pinhole + cylinder"; empty for none.
std::string cameraModelFamilyName(int code);

// The model of a code with its constants. Throws EngineError for unknown or
// unavailable codes, a wrong constant count or refused values.
std::unique_ptr<CameraModel> makeCameraModel(int code, std::vector<double> constants);

// Starting constants of a model for a fit, from the model parameters the
// calibration set-up gives: polynomial families [XDeg, YDeg, ZDeg] (X = x, Y = y,
// the rest 0; the rational denominator 1); pinhole [PixAR, PixPitch] (a camera at
// 1000 mm on the z axis looking at the origin, f 50 mm). Throws EngineError.
std::vector<double> initialCameraConstants(int code, const std::vector<double>& modelParams);
// Number of constants of a model (see the layouts above). Throws EngineError.
int numCameraConstants(int code, const std::vector<double>& modelParams);

// Contents of a calibration-constant file.
struct CalFileData {
    int model = 0;
    std::vector<double> constants;
};

// Writes a calibration-constant file: the tag line "%SP00015", comments, the
// model code, the count and the constants, each value first on its line and
// written so that it reads back bit for bit. The file is written beside the
// target and renamed over it. Throws EngineError when it cannot be written.
void writeCalFile(const std::string& path, int model, const std::vector<double>& constants);
// Reads a calibration-constant file (the same rules as the application's
// reader: "%" comment lines, the value before the first ","). Throws EngineError.
CalFileData readCalFileData(const std::string& path);

} // namespace Fluxa_lib
