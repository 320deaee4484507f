#include "engine/CameraModel.h"

#include "engine/CalConstReader.h"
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

namespace {

constexpr const char* calTag = "%SP00015";
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

inline double valueOf(double x) { return x; }
template <class D>
double valueOf(const Eigen::AutoDiffScalar<D>& x) {
    return x.value();
}

[[noreturn]] void modelError(const std::string& reason) { throw EngineError("CameraModel", reason); }

void checkFinite(const std::vector<double>& k) {
    for (size_t i = 0; i < k.size(); ++i)
        if (!std::isfinite(k[i])) modelError("Camera constant " + std::to_string(i) + " is not a finite number.");
}

// ---------------------------------------------------------------- polynomial families

struct Degrees {
    int x = 0, y = 0, z = 0;
};

Degrees degreesOf(const std::vector<double>& k, int code) {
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

std::vector<std::array<int, 3>> polynomialTerms(const Degrees& d, bool fullProduct) {
    const int maxTotal = std::max({d.x, d.y, d.z});
    std::vector<std::array<int, 3>> t;
    for (int kz = 0; kz <= d.z; ++kz)
        for (int jy = 0; jy <= d.y; ++jy)
            for (int ix = 0; ix <= d.x; ++ix)
                if (fullProduct || ix + jy + kz <= maxTotal) t.push_back({ix, jy, kz});
    return t;
}

int polynomialCount(int code, const Degrees& d) {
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

constexpr int pinholeCount = 19;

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
        const T xn = c[0] / c[2], yn = c[1] / c[2];
        T xd = xn, yd = yn;
        if (code() >= 12) {
            const T r2 = xn * xn + yn * yn;
            const T radial = T(1.0) + k[13] * r2 + k[14] * r2 * r2;
            xd = xn * radial;
            yd = yn * radial;
            if (code() >= 14) {
                xd += T(2.0) * k[15] * xn * yn + k[16] * (r2 + T(2.0) * xn * xn);
                yd += k[15] * (r2 + T(2.0) * yn * yn) + T(2.0) * k[16] * xn * yn;
            }
        }
        img[0] = k[9] + k[8] * xd / k[18];
        img[1] = k[10] + k[8] * yd / (k[18] * k[17]);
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

// ---------------------------------------------------------------- constant names for the files

std::string constantName(int code, int i, int n) {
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
    const int fam = cameraModelFamily(code);
    if (fam == 10 && i < pinholeCount) return pin[i];
    if (fam >= 1 && fam <= 3) {
        if (i == 0) return "reserved";
        if (i <= 3) return std::string("degree along ") + "xyz"[i - 1];
        const int nTerms = fam == 2 ? (n - 4 + 1) / 3 : (n - 4) / 2;
        const int t = i - 4;
        if (t < nTerms) return "X coefficient " + std::to_string(t);
        if (t < 2 * nTerms) return "Y coefficient " + std::to_string(t - nTerms);
        return "denominator coefficient " + std::to_string(t - 2 * nTerms + 1);
    }
    return "constant " + std::to_string(i);
}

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

template <class Derived>
bool CameraModelT<Derived>::projectJacobians(const double* k, const double* world, double* img, double* dWorld,
                                             double* dK) const {
    const Derived& self = static_cast<const Derived&>(*this);
    const int n = numConstants();
    if (!dK) {
        using AD = Eigen::AutoDiffScalar<Eigen::Vector3d>;
        std::vector<AD> kk(n);
        for (int i = 0; i < n; ++i) kk[i] = AD(k[i], Eigen::Vector3d::Zero());
        AD w[3], out[2];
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
    const int m = n + 3;
    std::vector<AD> kk(n);
    for (int i = 0; i < n; ++i) kk[i] = AD(k[i], m, 3 + i);
    AD w[3], out[2];
    for (int j = 0; j < 3; ++j) w[j] = AD(world[j], m, j);
    const bool ok = self.projectT(kk.data(), w, out);
    for (int r = 0; r < 2; ++r) {
        img[r] = out[r].value();
        const Eigen::VectorXd& d = out[r].derivatives();
        const bool has = ok && d.size() == m;
        if (dWorld)
            for (int j = 0; j < 3; ++j) dWorld[3 * r + j] = has ? d[j] : (ok ? 0.0 : nan);
        for (int i = 0; i < n; ++i) dK[static_cast<size_t>(r) * n + i] = has ? d[3 + i] : (ok ? 0.0 : nan);
    }
    return ok;
}

template class CameraModelT<PolynomialModel>;
template class CameraModelT<PinholeModel>;

// ---------------------------------------------------------------- CameraModel

void CameraModel::setConstants(std::vector<double> k) {
    checkConstants(k);
    m_k = std::move(k);
}

Eigen::Vector2d CameraModel::worldToImg(const Eigen::Vector3d& world) const {
    Eigen::Vector2d img;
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

Eigen::Vector2d CameraModel::planeStart(const Eigen::Vector2d&, const PlaneConst&) const { return {0.0, 0.0}; }

Eigen::Vector3d CameraModel::imgToPlane(const Eigen::Vector2d& img, const PlaneConst& plane,
                                        const Eigen::Vector2d* start) const {
    if (!img.allFinite()) modelError("The image point to bring onto the plane is not finite.");
    Eigen::Vector2d p = start ? *start : planeStart(img, plane);
    auto residual = [&](const Eigen::Vector2d& q, Eigen::Matrix2d* J) {
        const Eigen::Vector3d w(q.x(), q.y(), plane[0] + plane[1] * q.x() + plane[2] * q.y());
        double out[2], Jw[6];
        const bool ok = projectJacobians(m_k.data(), w.data(), out, J ? Jw : nullptr, nullptr);
        if (!ok) return Eigen::Vector2d(nan, nan);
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
        if (!(std::abs(det) > 0)) break;
        const Eigen::Vector2d step = -J.partialPivLu().solve(r);
        double lambda = 1;
        Eigen::Vector2d q, rq;
        bool better = false;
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
    if (fam == 30)
        modelError("Camera model " + std::to_string(code) + " (pinhole + cylinder) is not available in this engine yet.");
    if (fam == 0 || code == 11 || code == 13) modelError("Unknown camera model code " + std::to_string(code) + ".");
}

} // namespace

std::unique_ptr<CameraModel> makeCameraModel(int code, std::vector<double> constants) {
    checkAvailable(code);
    if (cameraModelFamily(code) == 10) return std::make_unique<PinholeModel>(code, std::move(constants));
    return std::make_unique<PolynomialModel>(code, std::move(constants));
}

int numCameraConstants(int code, const std::vector<double>& modelParams) {
    checkAvailable(code);
    if (cameraModelFamily(code) == 10) return pinholeCount;
    if (modelParams.size() < 3) modelError("The polynomial camera models need the three degrees.");
    return polynomialCount(code, degreesOf({0, modelParams[0], modelParams[1], modelParams[2]}, code));
}

std::vector<double> initialCameraConstants(int code, const std::vector<double>& modelParams) {
    const int n = numCameraConstants(code, modelParams);
    std::vector<double> k(n, 0.0);
    if (cameraModelFamily(code) == 10) {
        if (modelParams.size() < 2) modelError("The pinhole camera model needs the pixel aspect ratio and pitch.");
        k[1] = 1;
        k[2] = std::numbers::pi; // looking down the z axis towards the origin, image y against world y
        k[7] = 1000;
        k[8] = 50;
        k[17] = modelParams[0];
        k[18] = modelParams[1];
    } else {
        const Degrees d = degreesOf({0, modelParams[0], modelParams[1], modelParams[2]}, code);
        k[1] = d.x;
        k[2] = d.y;
        k[3] = d.z;
        const auto terms = polynomialTerms(d, code == 3);
        for (size_t t = 0; t < terms.size(); ++t) {
            if (terms[t] == std::array<int, 3>{1, 0, 0}) k[4 + t] = 1;
            if (terms[t] == std::array<int, 3>{0, 1, 0}) k[4 + terms.size() + t] = 1;
        }
    }
    makeCameraModel(code, k); // checks the values
    return k;
}

// ---------------------------------------------------------------- files

void writeCalFile(const std::string& path, int model, const std::vector<double>& constants) {
    const int fam = cameraModelFamily(model);
    if (fam == 0) throw EngineError("writeCalFile", "Unknown camera model code " + std::to_string(model) + ".");
    for (double v : constants)
        if (!std::isfinite(v)) throw EngineError("writeCalFile", "The camera constants must be finite numbers.");
    std::ostringstream s;
    s << calTag << " Fluxa calibration constants\n";
    s << "% Camera model: " << cameraModelFamilyName(model) << "\n";
    s << model << ", camera model code\n";
    s << constants.size() << ", number of constants\n";
    const int n = static_cast<int>(constants.size());
    for (int i = 0; i < n; ++i) s << shortest(constants[i]) << ", " << constantName(model, i, n) << "\n";
    const std::string text = s.str();

    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path tmp = target;
    tmp += ".writing~";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw EngineError("writeCalFile", "Cannot write the calibration constants file: " + path);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        f.flush();
        if (!f) {
            f.close();
            std::error_code ec;
            fs::remove(tmp, ec);
            throw EngineError("writeCalFile", "Error while writing the calibration constants file: " + path);
        }
        f.close();
        if (!f) {
            std::error_code ec;
            fs::remove(tmp, ec);
            throw EngineError("writeCalFile", "Error while writing the calibration constants file: " + path);
        }
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        std::error_code ec2;
        fs::remove(tmp, ec2);
        throw EngineError("writeCalFile", "Cannot replace the calibration constants file: " + path + " (" +
                                              ec.message() + ")");
    }
}

CalFileData readCalFileData(const std::string& path) {
    CalConstReader reader(path, "readCal");
    CalFileData d;
    d.model = reader.readInt();
    const int n = reader.readInt();
    if (n > 100000) throw EngineError("readCal", "Too many constants (" + std::to_string(n) + ") in file: " + path);
    for (int i = 0; i < n; ++i) d.constants.push_back(reader.readReal());
    return d;
}

} // namespace Fluxa_lib
