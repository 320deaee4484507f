#pragma once
// The camera models' classes, for the engine's own code that differentiates
// them (the calibration fits instantiate projectT with the solver's jets).
// Only engine .cpp files include this header.

#include "engine/CameraModel.h"
#include "engine/Fluxa_lib.h"

#include <Eigen/Core>
#include <Eigen/LU>
#include <unsupported/Eigen/AutoDiff>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace Fluxa_lib::cammodel {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The plain value of a scalar: a double, an Eigen AutoDiffScalar or a jet of
// the least-squares solver (value in member a).
template <class T>
double valueOf(const T& x) {
    if constexpr (std::is_arithmetic_v<T>)
        return static_cast<double>(x);
    else if constexpr (requires { x.a; })
        return valueOf(x.a);
    else
        return valueOf(x.value());
}

[[noreturn]] inline void modelError(const std::string& reason) { throw EngineError("CameraModel", reason); }

inline void checkFinite(const std::vector<double>& k) {
    for (size_t i = 0; i < k.size(); ++i)
        if (!std::isfinite(k[i])) modelError("Camera constant " + std::to_string(i) + " is not a finite number.");
}

// ---------------------------------------------------------------- polynomial families

struct Degrees {
    int x = 0, y = 0, z = 0;
};

inline Degrees degreesOf(const std::vector<double>& k, int code) {
    if (k.size() < 4)
        modelError("Camera model " + std::to_string(code) + " needs at least the 4 header constants, " +
                   std::to_string(k.size()) + " given.");
    int d[3];
    for (int i = 0; i < 3; ++i) {
        const double v = k[1 + i];
        if (!(v >= 0 && v <= 99) || v != std::floor(v))
            modelError("Camera model " + std::to_string(code) + ": the degree along " + "xyz"[i] +
                       " (constant " + std::to_string(1 + i) + ") must be a whole number from 0 to 99.");
        d[i] = static_cast<int>(v);
    }
    return {d[0], d[1], d[2]};
}

inline std::vector<std::array<int, 3>> polynomialTerms(const Degrees& d, bool fullProduct) {
    const int maxTotal = std::max({d.x, d.y, d.z});
    std::vector<std::array<int, 3>> t;
    for (int kz = 0; kz <= d.z; ++kz)
        for (int jy = 0; jy <= d.y; ++jy)
            for (int ix = 0; ix <= d.x; ++ix)
                if (fullProduct || ix + jy + kz <= maxTotal) t.push_back({ix, jy, kz});
    return t;
}

inline int polynomialCount(int code, const Degrees& d) {
    const auto n = static_cast<int>(polynomialTerms(d, code == 3).size());
    return code == 2 ? 4 + 3 * n - 1 : 4 + 2 * n;
}

class PolynomialModel : public CameraModelT<PolynomialModel> {
public:
    PolynomialModel(int code, std::vector<double> k) : CameraModelT(code, std::move(k)) {
        m_deg = degreesOf(constants(), code);
        m_terms = polynomialTerms(m_deg, code == 3);
        checkConstants(constants());
    }

    template <class T>
    bool projectT(const T* k, const T* w, T* img) const {
        // powers of x, y, z up to the degrees
        T px[100], py[100], pz[100];
        px[0] = T(1.0);
        py[0] = T(1.0);
        pz[0] = T(1.0);
        for (int i = 1; i <= m_deg.x; ++i) px[i] = px[i - 1] * w[0];
        for (int i = 1; i <= m_deg.y; ++i) py[i] = py[i - 1] * w[1];
        for (int i = 1; i <= m_deg.z; ++i) pz[i] = pz[i - 1] * w[2];
        const size_t n = m_terms.size();
        const T* cx = k + 4;
        const T* cy = cx + n;
        T X(0.0), Y(0.0), D(1.0);
        for (size_t t = 0; t < n; ++t) {
            const auto& e = m_terms[t];
            const T m = px[e[0]] * py[e[1]] * pz[e[2]];
            X += cx[t] * m;
            Y += cy[t] * m;
        }
        if (code() == 2) {
            const T* cd = cy + n; // denominator, constant term fixed at 1
            for (size_t t = 1; t < n; ++t) {
                const auto& e = m_terms[t];
                D += cd[t - 1] * px[e[0]] * py[e[1]] * pz[e[2]];
            }
            if (std::abs(valueOf(D)) < 1e-12) {
                img[0] = img[1] = T(nan);
                return false;
            }
            X /= D;
            Y /= D;
        }
        img[0] = X;
        img[1] = Y;
        return true;
    }

protected:
    void checkConstants(const std::vector<double>& k) const override {
        checkFinite(k);
        const Degrees d = degreesOf(k, code());
        if (d.x != m_deg.x || d.y != m_deg.y || d.z != m_deg.z)
            modelError("Camera model " + std::to_string(code()) +
                       ": the degrees cannot change in a model; make a new one.");
        const int need = polynomialCount(code(), d);
        if (static_cast<int>(k.size()) != need)
            modelError("Camera model " + std::to_string(code()) + " with degrees " + std::to_string(d.x) + ", " +
                       std::to_string(d.y) + ", " + std::to_string(d.z) + " needs " + std::to_string(need) +
                       " constants, " + std::to_string(k.size()) + " given.");
    }

private:
    Degrees m_deg;
    std::vector<std::array<int, 3>> m_terms;
};

// ---------------------------------------------------------------- pinhole

inline constexpr int pinholeCount = 19;

// Pixel of a normalised camera point (x/z, y/z): Brown distortion (radial k1, k2
// at constants 13, 14; tangential p1, p2 at 15, 16), optional thin prism s1, s2,
// then focal length (8), principal point (9, 10), aspect ratio and pitch.
template <class T>
void imageOfNormalised(const T* k, bool radialOn, bool tangentialOn, const T& xn, const T& yn, const T& aspect,
                       const T& pitch, T* img, const T* prism = nullptr) {
    T xd = xn, yd = yn;
    if (radialOn) {
        const T r2 = xn * xn + yn * yn;
        const T radial = T(1.0) + k[13] * r2 + k[14] * r2 * r2;
        xd = xn * radial;
        yd = yn * radial;
        if (tangentialOn) {
            xd += T(2.0) * k[15] * xn * yn + k[16] * (r2 + T(2.0) * xn * xn);
            yd += k[15] * (r2 + T(2.0) * yn * yn) + T(2.0) * k[16] * xn * yn;
        }
    }
    if (prism) {
        const T r2 = xn * xn + yn * yn;
        xd += prism[0] * r2;
        yd += prism[1] * r2;
    }
    img[0] = k[9] + k[8] * xd / pitch;
    img[1] = k[10] + k[8] * yd / (pitch * aspect);
}

class PinholeModel : public CameraModelT<PinholeModel> {
public:
    PinholeModel(int code, std::vector<double> k) : CameraModelT(code, std::move(k)) { checkConstants(constants()); }

    // Camera point of a world point (rotation and translation), shared by the
    // projection and the start of the inverse.
    template <class T>
    static void toCamera(const T* k, const T* w, T* c) {
        using std::cos;
        using std::sin;
        const T z = valueOf(k[1]) < 0 ? T(-w[2]) : T(w[2]);
        const T ca = cos(k[2]), sa = sin(k[2]), cb = cos(k[3]), sb = sin(k[3]), cc = cos(k[4]), sc = sin(k[4]);
        // Rx(a)
        const T y1 = ca * w[1] - sa * z, z1 = sa * w[1] + ca * z;
        // Ry(b)
        const T x2 = cb * w[0] + sb * z1, z2 = -sb * w[0] + cb * z1;
        // Rz(c)
        c[0] = cc * x2 - sc * y1 + k[5];
        c[1] = sc * x2 + cc * y1 + k[6];
        c[2] = z2 + k[7];
    }

    template <class T>
    bool projectT(const T* k, const T* w, T* img) const {
        T c[3];
        toCamera(k, w, c);
        if (!(valueOf(c[2]) > 0)) {
            img[0] = img[1] = T(nan);
            return false;
        }
        imageOfNormalised(k, code() >= 12, code() >= 14, T(c[0] / c[2]), T(c[1] / c[2]), k[17], k[18], img);
        return true;
    }

protected:
    void checkConstants(const std::vector<double>& k) const override {
        if (static_cast<int>(k.size()) != pinholeCount)
            modelError("Camera model " + std::to_string(code()) + " (pinhole) needs " + std::to_string(pinholeCount) +
                       " constants, " + std::to_string(k.size()) + " given.");
        checkFinite(k);
        if (k[8] == 0) modelError("Camera model " + std::to_string(code()) + ": the focal length is 0.");
        if (!(k[17] > 0)) modelError("Camera model " + std::to_string(code()) + ": the pixel aspect ratio must be positive.");
        if (!(k[18] > 0)) modelError("Camera model " + std::to_string(code()) + ": the pixel pitch must be positive.");
    }

    Eigen::Vector2d planeStart(const Eigen::Vector2d& img, const PlaneConst& plane) const override {
        // Undistort (fixed point), then intersect the line of sight with the plane.
        const auto& k = constants();
        const double xd = (img.x() - k[9]) * k[18] / k[8], yd = (img.y() - k[10]) * k[18] * k[17] / k[8];
        double xn = xd, yn = yd;
        for (int it = 0; it < 20 && code() >= 12; ++it) {
            const double r2 = xn * xn + yn * yn;
            const double radial = 1 + k[13] * r2 + k[14] * r2 * r2;
            double tx = 0, ty = 0;
            if (code() >= 14) {
                tx = 2 * k[15] * xn * yn + k[16] * (r2 + 2 * xn * xn);
                ty = k[15] * (r2 + 2 * yn * yn) + 2 * k[16] * xn * yn;
            }
            if (!(std::abs(radial) > 1e-6)) break;
            xn = (xd - tx) / radial;
            yn = (yd - ty) / radial;
        }
        // world' = R^T (camera - T), with world' = (x, y, s z)
        const double zero[3] = {0, 0, 0};
        double c0[3];
        toCamera(k.data(), zero, c0); // = T
        const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
        Eigen::Matrix3d R; // columns: images of the world axes (with the handedness)
        for (int j = 0; j < 3; ++j) {
            const double* e = j == 0 ? ex : (j == 1 ? ey : ez);
            double c[3];
            toCamera(k.data(), e, c);
            R.col(j) = Eigen::Vector3d(c[0] - c0[0], c[1] - c0[1], c[2] - c0[2]);
        }
        const Eigen::Matrix3d Rinv = R.inverse();
        const Eigen::Vector3d centre = Rinv * (-Eigen::Vector3d(c0[0], c0[1], c0[2]));
        const Eigen::Vector3d dir = Rinv * Eigen::Vector3d(xn, yn, 1.0);
        // plane: z - c1 x - c2 y = c0
        const Eigen::Vector3d nrm(-plane[1], -plane[2], 1.0);
        const double den = nrm.dot(dir);
        if (std::abs(den) < 1e-12) return CameraModel::planeStart(img, plane);
        const double t = (plane[0] - nrm.dot(centre)) / den;
        const Eigen::Vector3d p = centre + t * dir;
        return {p.x(), p.y()};
    }
};


// ---------------------------------------------------------------- pinhole + cylinder

inline constexpr int cylinderCount = 28;
// Index of the wall relative to the air outside (acrylic, the usual pipe wall);
// the model's ratio (constant 23) gives the fluid's index from it.
inline constexpr double cylinderWallIndex = 1.49;

// A pinhole camera looking through the wall of a cylinder filled with fluid:
// the line of sight is refracted at the outer (air to wall) and inner (wall to
// fluid) surfaces. The cylinder's axis runs along x through (0, [17], [18]),
// turned by [19] about y and then by [20] about z (degrees); [21] the inner
// radius, [22] the wall thickness, [23] the fluid-to-wall index ratio (mm).
class CylinderModel : public CameraModelT<CylinderModel> {
public:
    CylinderModel(int code, std::vector<double> k) : CameraModelT(code, std::move(k)) { checkConstants(constants()); }

    template <class T>
    bool projectT(const T* k, const T* w, T* img) const {
        // The line of sight through the walls has no closed form: find it in
        // doubles, then take one Newton step in T from the converged direction,
        // which carries the exact first derivatives (implicit function).
        double kd[cylinderCount], wd[3];
        for (int i = 0; i < cylinderCount; ++i) kd[i] = valueOf(k[i]);
        for (int i = 0; i < 3; ++i) wd[i] = valueOf(w[i]);
        double cam[3];
        PinholeModel::toCamera(kd, wd, cam);
        Frame f;
        double u[2];
        if (!(cam[2] > 0) || !solveDirection(kd, wd, cam, f, u)) {
            img[0] = img[1] = T(nan);
            return false;
        }
        T r[2];
        if (!offset(k, w, T(u[0]), T(u[1]), f, r)) {
            img[0] = img[1] = T(nan);
            return false;
        }
        const T xn = T(T(u[0]) - (T(f.Jinv(0, 0)) * r[0] + T(f.Jinv(0, 1)) * r[1]));
        const T yn = T(T(u[1]) - (T(f.Jinv(1, 0)) * r[0] + T(f.Jinv(1, 1)) * r[1]));
        imageOfNormalised(k, code() >= 32, code() >= 34, xn, yn, k[26], k[27], img, k + 24);
        return true;
    }

    // The equivalent pinhole constants (the cylinder left out).
    static std::vector<double> pinholePart(const std::vector<double>& k) {
        std::vector<double> p(k.begin(), k.begin() + 17);
        p.push_back(k[26]);
        p.push_back(k[27]);
        return p;
    }

protected:
    void checkConstants(const std::vector<double>& k) const override {
        const std::string m = "Camera model " + std::to_string(code()) + " (pinhole + cylinder)";
        if (static_cast<int>(k.size()) != cylinderCount)
            modelError(m + " needs " + std::to_string(cylinderCount) + " constants, " + std::to_string(k.size()) +
                       " given.");
        checkFinite(k);
        if (k[8] == 0) modelError(m + ": the focal length is 0.");
        if (!(k[21] > 0)) modelError(m + ": the cylinder's inner radius must be positive.");
        if (!(k[22] >= 0)) modelError(m + ": the wall thickness cannot be negative.");
        if (!(k[23] > 0)) modelError(m + ": the refractive index ratio must be positive.");
        if (!(k[26] > 0)) modelError(m + ": the pixel aspect ratio must be positive.");
        if (!(k[27] > 0)) modelError(m + ": the pixel pitch must be positive.");
    }

    Eigen::Vector2d planeStart(const Eigen::Vector2d& img, const PlaneConst& plane) const override {
        // the straight line of sight, refraction left out: close enough for the Newton steps
        const PinholeModel straight(14, pinholePart(constants()));
        try {
            const Eigen::Vector3d p = straight.imgToPlane(img, plane);
            return {p.x(), p.y()};
        } catch (const EngineError&) {
            return CameraModel::planeStart(img, plane);
        }
    }

private:
    // Directions fixed while a line of sight is sought: two unit vectors across
    // the straight line of sight (the offsets are measured along them) and the
    // inverse Jacobian of the offsets at the solution.
    struct Frame {
        double d0[3], e1[3], e2[3];
        Eigen::Matrix2d Jinv;
    };

    template <class T>
    static T dot3(const T* a, const T* b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }

    // World ray of normalised camera direction (xn, yn): origin O, unit direction D.
    template <class T>
    static void ray(const T* k, const T& xn, const T& yn, T* O, T* D) {
        using std::cos;
        using std::sin;
        using std::sqrt;
        const T ca = cos(k[2]), sa = sin(k[2]), cb = cos(k[3]), sb = sin(k[3]), cc = cos(k[4]), sc = sin(k[4]);
        // R^T v = Rx(-a) Ry(-b) Rz(-c) v
        auto rotT = [&](const T* v, T* out) {
            const T x1 = cc * v[0] + sc * v[1], y1 = -sc * v[0] + cc * v[1], z1 = v[2];
            const T x2 = cb * x1 - sb * z1, z2 = sb * x1 + cb * z1;
            const T y3 = ca * y1 + sa * z2, z3 = -sa * y1 + ca * z2;
            out[0] = x2;
            out[1] = y3;
            out[2] = z3;
        };
        const T minusT[3] = {-k[5], -k[6], -k[7]};
        rotT(minusT, O);
        const T n = sqrt(xn * xn + yn * yn + T(1.0));
        const T d[3] = {xn / n, yn / n, T(1.0) / n};
        rotT(d, D);
        if (valueOf(k[1]) < 0) {
            O[2] = -O[2];
            D[2] = -D[2];
        }
    }

    // Entry point of the ray O + s D into the cylinder of the given radius, with
    // its outward normal. False when the ray misses it or meets it behind O.
    template <class T>
    static bool enter(const T* O, const T* D, const T* A, const T* a, const T& radius, T* H, T* nrm) {
        using std::sqrt;
        T w[3], wp[3], dp[3];
        for (int i = 0; i < 3; ++i) w[i] = O[i] - A[i];
        const T wa = dot3(w, a), da = dot3(D, a);
        for (int i = 0; i < 3; ++i) {
            wp[i] = w[i] - wa * a[i];
            dp[i] = D[i] - da * a[i];
        }
        const T qa = dot3(dp, dp), qb = T(2.0) * dot3(wp, dp), qc = dot3(wp, wp) - radius * radius;
        const T disc = qb * qb - T(4.0) * qa * qc;
        if (!(valueOf(disc) > 0) || !(valueOf(qa) > 0)) return false;
        const T s = (-qb - sqrt(disc)) / (T(2.0) * qa);
        if (!(valueOf(s) > 0)) return false;
        for (int i = 0; i < 3; ++i) {
            H[i] = O[i] + s * D[i];
            nrm[i] = (wp[i] + s * dp[i]) / radius;
        }
        return true;
    }

    // Snell's law: unit direction D refracted at a surface of outward normal n
    // (towards the incoming side) with index ratio eta = n_in / n_out.
    template <class T>
    static bool refract(T* D, const T* n, const T& eta) {
        using std::sqrt;
        const T cosi = -dot3(n, D);
        const T kk = T(1.0) - eta * eta * (T(1.0) - cosi * cosi);
        if (!(valueOf(kk) > 0)) return false;
        const T g = eta * cosi - sqrt(kk);
        for (int i = 0; i < 3; ++i) D[i] = eta * D[i] + g * n[i];
        return true;
    }

    // Where the refracted line of sight of (xn, yn) passes the plane through the
    // world point P across d0, relative to P, along e1 and e2 (mm).
    template <class T>
    static bool offset(const T* k, const T* P, const T& xn, const T& yn, const Frame& f, T* r) {
        using std::cos;
        using std::sin;
        constexpr double deg = 3.14159265358979323846 / 180;
        T O[3], D[3];
        ray(k, xn, yn, O, D);
        const T b = T(k[19] * deg), g = T(k[20] * deg);
        const T A[3] = {T(0.0), k[17], k[18]};
        const T a[3] = {T(cos(b) * cos(g)), T(cos(b) * sin(g)), T(-sin(b))};
        T H[3], n[3];
        if (!enter(O, D, A, a, T(k[21] + k[22]), H, n)) return false;
        if (!refract(D, n, T(1.0 / cylinderWallIndex))) return false;
        T H2[3];
        if (!(valueOf(k[22]) > 0)) {
            for (int i = 0; i < 3; ++i) H2[i] = H[i]; // no wall: both surfaces at one place
        } else if (!enter(H, D, A, a, k[21], H2, n)) {
            return false;
        }
        if (!refract(D, n, T(T(1.0) / k[23]))) return false;
        const T d0[3] = {T(f.d0[0]), T(f.d0[1]), T(f.d0[2])};
        const T den = dot3(D, d0);
        if (!(valueOf(den) > 1e-9)) return false;
        T v[3];
        for (int i = 0; i < 3; ++i) v[i] = P[i] - H2[i];
        const T s = dot3(v, d0) / den;
        T q[3];
        for (int i = 0; i < 3; ++i) q[i] = H2[i] + s * D[i] - P[i];
        const T e1[3] = {T(f.e1[0]), T(f.e1[1]), T(f.e1[2])}, e2[3] = {T(f.e2[0]), T(f.e2[1]), T(f.e2[2])};
        r[0] = dot3(q, e1);
        r[1] = dot3(q, e2);
        return true;
    }

    // The normalised direction u whose refracted line of sight meets P; damped
    // Gauss-Newton from the straight line of sight (cam: P in camera axes).
    static bool solveDirection(const double* k, const double* P, const double* cam, Frame& f, double* u) {
        using AD = Eigen::AutoDiffScalar<Eigen::Vector2d>;
        u[0] = cam[0] / cam[2];
        u[1] = cam[1] / cam[2];
        {
            double O[3], D[3];
            ray(k, u[0], u[1], O, D);
            for (int i = 0; i < 3; ++i) f.d0[i] = D[i];
            const int m = std::abs(D[0]) < std::abs(D[1]) ? (std::abs(D[0]) < std::abs(D[2]) ? 0 : 2)
                                                          : (std::abs(D[1]) < std::abs(D[2]) ? 1 : 2);
            double ref[3] = {0, 0, 0};
            ref[m] = 1;
            // e1 = normalised ref x D, e2 = D x e1
            f.e1[0] = ref[1] * D[2] - ref[2] * D[1];
            f.e1[1] = ref[2] * D[0] - ref[0] * D[2];
            f.e1[2] = ref[0] * D[1] - ref[1] * D[0];
            const double n1 = std::sqrt(dot3(f.e1, f.e1));
            for (double& e : f.e1) e /= n1;
            f.e2[0] = D[1] * f.e1[2] - D[2] * f.e1[1];
            f.e2[1] = D[2] * f.e1[0] - D[0] * f.e1[2];
            f.e2[2] = D[0] * f.e1[1] - D[1] * f.e1[0];
        }
        AD ka[cylinderCount], Pa[3];
        for (int i = 0; i < cylinderCount; ++i) ka[i] = AD(k[i], Eigen::Vector2d::Zero());
        for (int i = 0; i < 3; ++i) Pa[i] = AD(P[i], Eigen::Vector2d::Zero());
        auto eval = [&](const double* uu, Eigen::Vector2d& r, Eigen::Matrix2d* J) {
            AD ra[2];
            if (!offset(ka, Pa, AD(uu[0], 2, 0), AD(uu[1], 2, 1), f, ra)) return false;
            r = {ra[0].value(), ra[1].value()};
            if (J) {
                J->row(0) = ra[0].derivatives().transpose();
                J->row(1) = ra[1].derivatives().transpose();
            }
            return true;
        };
        Eigen::Vector2d r;
        Eigen::Matrix2d J;
        if (!eval(u, r, &J)) return false;
        for (int it = 0; it < 60; ++it) {
            if (r.norm() < 1e-11) break;
            const Eigen::Vector2d step = -J.partialPivLu().solve(r);
            if (!step.allFinite()) return false;
            double lambda = 1;
            bool better = false;
            for (int h = 0; h < 30; ++h, lambda *= 0.5) {
                const double q[2] = {u[0] + lambda * step[0], u[1] + lambda * step[1]};
                Eigen::Vector2d rq;
                if (eval(q, rq, nullptr) && rq.norm() < r.norm()) {
                    u[0] = q[0];
                    u[1] = q[1];
                    better = true;
                    break;
                }
            }
            if (!better || !eval(u, r, &J)) break;
            if (lambda * step.norm() < 1e-15) break;
        }
        if (!(r.norm() < 1e-7)) return false;
        const double det = J.determinant();
        if (!(std::abs(det) > 0)) return false;
        f.Jinv = J.inverse();
        return true;
    }
};

} // namespace Fluxa_lib::cammodel
