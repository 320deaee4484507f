// Camera models: projection against an independent pinhole, derivatives against
// finite differences, the inverse onto a tilted plane, calibration files.

#include "engine/CameraModel.h"
#include "engine/Fluxa_lib.h"
#include "engine/MappingFunction.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

using namespace Fluxa_lib;

namespace {

// A camera about 600 mm from the origin, tilted by about 30 degrees about y.
std::vector<double> pinholeConstants(int code) {
    // 19 slots serve codes 10, 12 and 14 alike; slots a code does not use stay zero, so code 10
    // carries no distortion values.
    std::vector<double> k(19, 0.0);
    k[1] = 1;
    // Half a turn about x makes the depth fall as world z grows, so the camera looks down on the
    // plane from the positive z side.
    k[2] = std::numbers::pi + 0.02;
    k[3] = 0.52;
    k[4] = -0.03;
    k[5] = 3.0;
    k[6] = -2.0;
    k[7] = 600.0;
    k[8] = 60.0;
    k[9] = 512.3;
    k[10] = 498.7;
    k[11] = 0.25; // reserved: no effect
    k[17] = 1.02;
    k[18] = 0.0065;
    if (code >= 12) {
        k[13] = -0.08;
        k[14] = 0.3;
    }
    if (code >= 14) {
        k[15] = 1.5e-3;
        k[16] = -8e-4;
    }
    return k;
}

// The pinhole written out independently of the library.
Eigen::Vector2d referencePinhole(int code, const std::vector<double>& k, const Eigen::Vector3d& w) {
    // The product applies right to left: x first, then y, then z. Another order gives a different
    // camera, because these turns do not commute.
    const Eigen::Matrix3d R = (Eigen::AngleAxisd(k[4], Eigen::Vector3d::UnitZ()) *
                               Eigen::AngleAxisd(k[3], Eigen::Vector3d::UnitY()) *
                               Eigen::AngleAxisd(k[2], Eigen::Vector3d::UnitX()))
                                  .toRotationMatrix();
    // Just the sign of k[1] counts here, and z is mirrored before the rotation, so the handedness
    // belongs to the world axes and not to the camera's.
    const Eigen::Vector3d wp(w.x(), w.y(), k[1] < 0 ? -w.z() : w.z());
    const Eigen::Vector3d c = R * wp + Eigen::Vector3d(k[5], k[6], k[7]);
    const double x = c.x() / c.z(), y = c.y() / c.z();
    const double r2 = x * x + y * y;
    double xd = x, yd = y;
    if (code >= 12) {
        const double f = 1 + k[13] * r2 + k[14] * r2 * r2;
        xd = x * f;
        yd = y * f;
    }
    if (code >= 14) {
        // The tangential terms use the undistorted x and y and are added to the radial result;
        // feeding xd and yd in here would be a different model.
        xd += 2 * k[15] * x * y + k[16] * (r2 + 2 * x * x);
        yd += k[15] * (r2 + 2 * y * y) + 2 * k[16] * x * y;
    }
    // k[8] / k[18] turns a slope into pixels: 60 / 0.0065 is about 9231, so a slope of 0.01 lies
    // 92.3 pixels from k[9]. In y the factor is divided by 1.02 as well, about 9050.
    return {k[9] + k[8] / k[18] * xd, k[10] + k[8] / (k[18] * k[17]) * yd};
}

// Polynomial-family constants close to a scaled view of the plane (so the inverse is well posed).
std::vector<double> polynomialConstants(int code, int dx, int dy, int dz) {
    std::vector<double> k = initialCameraConstants(code, {double(dx), double(dy), double(dz)});
    // Seeding with the code gives each model its own coefficients, the same ones on every run, so
    // a failure can be repeated.
    std::mt19937 rng(7 + code);
    // the tri-polynomial's products reach x^2 y^2 z^2: smaller terms keep the view one-to-one
    const double eps = code == 3 ? 1e-8 : 1e-4;
    std::uniform_real_distribution<double> small(-eps, eps);
    const int n = static_cast<int>(k.size());
    // Code 2 stores three blocks of coefficients, the last one short by one, hence (n - 3) / 3;
    // the others store two full blocks after the four header values. For code 1 with 42 constants
    // that is 19 terms.
    const int nTerms = code == 2 ? (n - 3) / 3 : (n - 4) / 2;
    // Starts at 4 because the header holds structure such as the degrees, which must stay whole
    // numbers. The factor 8 makes the view about 8 pixels per world unit; the third block of code
    // 2 is disturbed by at most 1e-6.
    for (int i = 4; i < n; ++i) k[i] = k[i] * 8.0 + small(rng) * (code == 2 && i >= 4 + 2 * nTerms ? 0.01 : 1.0);
    // The offsets are set after the loop, which would otherwise scale and disturb them.
    k[4] = 500;              // X offset
    k[4 + nTerms] = 480;     // Y offset
    return k;
}

struct ModelCase {
    int code;
    std::vector<double> k;
};

std::vector<ModelCase> everyModel() {
    return {{1, polynomialConstants(1, 3, 3, 2)}, {2, polynomialConstants(2, 2, 2, 1)},
            {3, polynomialConstants(3, 2, 2, 2)}, {10, pinholeConstants(10)},
            {12, pinholeConstants(12)},          {14, pinholeConstants(14)}};
}

// Points stay within 40 of the axis in x and y and 3 in z, small against the pinhole's distance of
// 600, so each one lies in front of it.
std::vector<Eigen::Vector3d> samplePoints(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> xy(-40, 40), z(-3, 3);
    std::vector<Eigen::Vector3d> p;
    for (int i = 0; i < n; ++i) p.emplace_back(xy(rng), xy(rng), z(rng));
    return p;
}

// The process id keeps test programs running at the same time from overwriting each other's files;
// within one process the name must tell them apart.
std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("fluxa_cam_" + std::to_string(::getpid()) + "_" + name)).string();
}

} // namespace

TEST(CameraModel, PinholeMatchesAnIndependentProjection) {
    for (int code : {10, 12, 14}) {
        SCOPED_TRACE(code);
        const auto k = pinholeConstants(code);
        const auto m = makeCameraModel(code, k);
        for (const auto& w : samplePoints(200, 3)) {
            const Eigen::Vector2d a = m->worldToImg(w), b = referencePinhole(code, k, w);
            EXPECT_NEAR(a.x(), b.x(), 1e-6);
            EXPECT_NEAR(a.y(), b.y(), 1e-6);
        }
    }
}

// The mirrored camera at z = 2.5 must agree with the unmirrored one at z = -2.5. The second check
// ties the sign to the reference, so two equally wrong library results cannot pass.
TEST(CameraModel, ReversedHandednessMirrorsZ) {
    auto k = pinholeConstants(14);
    const auto right = makeCameraModel(14, k);
    k[1] = -1;
    const auto left = makeCameraModel(14, k);
    const Eigen::Vector3d w(5, -7, 2.5);
    EXPECT_NEAR((left->worldToImg(w) - right->worldToImg({5, -7, -2.5})).norm(), 0.0, 1e-12);
    EXPECT_NEAR((left->worldToImg(w) - referencePinhole(14, k, w)).norm(), 0.0, 1e-6);
}

TEST(CameraModel, DerivativesMatchFiniteDifferences) {
    for (const auto& mc : everyModel()) {
        SCOPED_TRACE(mc.code);
        const auto m = makeCameraModel(mc.code, mc.k);
        const int n = m->numConstants();
        for (const auto& w : samplePoints(5, 11)) {
            double img[2], Jw[6];
            // Both Jacobians are stored by rows: the derivatives of the image x first, then those
            // of y. Jk therefore needs 2 n values, and y's derivative by constant i sits at n + i.
            std::vector<double> Jk(2 * static_cast<size_t>(n));
            ASSERT_TRUE(m->projectJacobians(mc.k.data(), w.data(), img, Jw, Jk.data()));
            double img2[2], Jw2[6];
            // A null Jk asks for the world derivatives alone, which must not change the values in
            // Jw.
            ASSERT_TRUE(m->projectJacobians(mc.k.data(), w.data(), img2, Jw2, nullptr));
            for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(Jw[j], Jw2[j]);
            for (int j = 0; j < 3; ++j) {
                const double h = 1e-5;
                Eigen::Vector3d wp = w, wm = w;
                wp[j] += h;
                wm[j] -= h;
                const Eigen::Vector2d d = (m->worldToImg(wp) - m->worldToImg(wm)) / (2 * h);
                // The tolerance is absolute for small derivatives and relative for large ones: a
                // slope of 15 pixels per unit may be off by 1.6e-4.
                EXPECT_NEAR(Jw[j], d.x(), 1e-5 * (1 + std::abs(d.x())));
                EXPECT_NEAR(Jw[3 + j], d.y(), 1e-5 * (1 + std::abs(d.y())));
            }
            for (int i = 0; i < n; ++i) {
                if (mc.code < 10 && i < 4) continue; // the header is structure, not a value
                // k[1] acts through its sign, so a small step about 1 changes nothing and a
                // difference quotient says nothing about it.
                if (mc.code >= 10 && i == 1) continue;
                // The step grows with the constant so that it is not lost in rounding: 6e-4 for a
                // distance of 600, but 1e-6 for a distortion term of 1.5e-3.
                const double h = 1e-6 * std::max(1.0, std::abs(mc.k[i]));
                auto kp = mc.k, km = mc.k;
                kp[i] += h;
                km[i] -= h;
                double a[2], b[2];
                // project takes the constants as an argument, so the disturbed sets are tried
                // without touching those stored in the model.
                m->project(kp.data(), w.data(), a);
                m->project(km.data(), w.data(), b);
                for (int r = 0; r < 2; ++r) {
                    const double fd = (a[r] - b[r]) / (2 * h);
                    EXPECT_NEAR(Jk[static_cast<size_t>(r) * n + i], fd, 1e-4 * (1 + std::abs(fd))) << "constant " << i;
                }
            }
        }
    }
}

TEST(CameraModel, InverseOntoATiltedPlaneAndBack) {
    // The plane is z = p0 + p1 x + p2 y; at (10, 20) that gives 1.2 + 0.5 - 0.6 = 1.1.
    const PlaneConst plane{1.2, 0.05, -0.03};
    for (const auto& mc : everyModel()) {
        SCOPED_TRACE(mc.code);
        const auto m = makeCameraModel(mc.code, mc.k);
        for (const auto& s : samplePoints(50, 5)) {
            // The sample's own z is dropped: the point has to lie on the plane, or the inverse
            // could not return it.
            const Eigen::Vector3d w(s.x(), s.y(), plane[0] + plane[1] * s.x() + plane[2] * s.y());
            const Eigen::Vector2d img = m->worldToImg(w);
            const Eigen::Vector3d back = m->imgToPlane(img, plane);
            EXPECT_NEAR(back.z(), plane[0] + plane[1] * back.x() + plane[2] * back.y(), 1e-9);
            EXPECT_LT((m->worldToImg(back) - img).norm(), 1e-6);
            // The two checks above would also pass for another point of the plane with the same
            // image; this one demands the point we started from.
            EXPECT_LT((back - w).norm(), 1e-5);
        }
    }
}

TEST(CameraModel, PointsTheCameraCannotSeeAreNaN) {
    const auto m = makeCameraModel(10, pinholeConstants(10));
    // Depth here is about 600 - 0.868 * 5000 = -3738, where 0.868 comes from the tilt of 0.52.
    // Dividing by it would give a finite but meaningless image point.
    const Eigen::Vector2d p = m->worldToImg({0, 0, 5000}); // behind the camera
    EXPECT_TRUE(std::isnan(p.x()) && std::isnan(p.y()));
}

TEST(CameraModel, RefusedCodesAndConstants) {
    struct Case {
        int code;
        std::vector<double> k;
        const char* reason;
    };
    auto shortPin = pinholeConstants(12);
    shortPin.pop_back();
    auto nonFinite = pinholeConstants(10);
    nonFinite[8] = std::nan("");
    auto badDegree = polynomialConstants(1, 3, 3, 2);
    badDegree[2] = 2.5;
    auto shortPoly = polynomialConstants(1, 3, 3, 2);
    shortPoly.pop_back();
    const Case cases[] = {
        {34, pinholeConstants(10), "(pinhole + cylinder) needs 28 constants, 19 given"},
        {33, pinholeConstants(10), "Unknown camera model code 33"},
        {11, pinholeConstants(10), "Unknown camera model code 11"},
        {7, {}, "Unknown camera model code 7"},
        {12, shortPin, "needs 19 constants, 18 given"},
        {10, nonFinite, "not a finite number"},
        {1, badDegree, "whole number"},
        {1, shortPoly, "needs 42 constants, 41 given"},
        {2, {0, 1}, "header"},
    };
    // EXPECT_THROW would not look at the text, so the exception is caught by hand and its reason
    // searched for the expected fragment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            makeCameraModel(c.code, c.k);
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& e) {
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        }
    }
    auto m = makeCameraModel(12, pinholeConstants(12));
    // A refused set must leave the model with its 19 constants.
    EXPECT_THROW(m->setConstants(shortPin), EngineError);
    EXPECT_EQ(m->numConstants(), 19);
}

TEST(CameraModel, ConstantCountsAndStartingConstants) {
    // 19 equals the 20 products of x, y and z up to total degree 3, less z^3, which a z degree of
    // 2 rules out. Code 3 keeps every product instead: 2 * 2 * 2 = 8 for degrees of 1.
    EXPECT_EQ(numCameraConstants(1, {3, 3, 2}), 4 + 2 * 19);
    EXPECT_EQ(numCameraConstants(2, {3, 3, 2}), 4 + 3 * 19 - 1);
    EXPECT_EQ(numCameraConstants(3, {1, 1, 1}), 4 + 2 * 8);
    EXPECT_EQ(numCameraConstants(14, {1, 0.0065}), 19);
    const auto k = initialCameraConstants(1, {1, 1, 1});
    const auto m = makeCameraModel(1, k);
    // The starting polynomial passes x and y straight through and ignores z.
    const Eigen::Vector2d p = m->worldToImg({3, -4, 1});
    EXPECT_DOUBLE_EQ(p.x(), 3);
    EXPECT_DOUBLE_EQ(p.y(), -4);
    const auto pin = makeCameraModel(10, initialCameraConstants(10, {1, 0.0065}));
    EXPECT_TRUE(pin->worldToImg({0, 0, 0}).allFinite());
}

TEST(EngineCalFile, WriteThenReadIsBitExact) {
    for (const auto& mc : everyModel()) {
        SCOPED_TRACE(mc.code);
        auto k = mc.k;
        k.back() = 0.1 + 0.2; // not the shortest decimal of its neighbour
        // Minus zero compares equal to zero, so just the comparison of bytes below can tell
        // whether its sign survived. The 5e-324 that follows is the smallest double, lost by any
        // reader or writer that flushes tiny values.
        k[0] = -0.0;
        k[k.size() / 2] = 5e-324;
        const std::string path = tempPath("bits.cal");
        writeCalFile(path, mc.code, k);
        const CalFileData d = readCalFileData(path);
        EXPECT_EQ(d.model, mc.code);
        // ASSERT, since memcmp would read past the end of a shorter vector.
        ASSERT_EQ(d.constants.size(), k.size());
        EXPECT_EQ(std::memcmp(d.constants.data(), k.data(), k.size() * sizeof(double)), 0);
        std::filesystem::remove(path);
    }
}

TEST(EngineCalFile, ReadErrors) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"%SP00016\n10\n1\n1\n", "Wrong tag in file"},
        {"%SP00015\nten\n1\n1\n", "Error reading line:2 of"},
        {"%SP00015\n10\n3\n1.5\n2\n", "Error reading array in line:6 of"},
        {"%SP00015\n%c\n10\n2\n1\n%c\n1e400\n", "Error reading line:6 of"}, // comments of the read not counted
    };
    const std::string path = tempPath("bad.cal");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the read, and opening it again empties the previous case.
        std::ofstream(path) << c.text;
        try {
            readCalFileData(path);
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& e) {
            EXPECT_NE(e.reason().find(c.message), std::string::npos) << e.reason();
        }
    }
    std::filesystem::remove(path);
    EXPECT_THROW(readCalFileData(tempPath("missing.cal")), EngineError);
    EXPECT_THROW(writeCalFile(tempPath("x.cal"), 14, {std::nan("")}), EngineError);
}

TEST(MappingFunction, ReadsOneFilePerCameraAndMapsPoints) {
    const std::string p0 = tempPath("cam0.cal"), p1 = tempPath("cam1.cal");
    auto k1 = pinholeConstants(12);
    // Tilting the second camera the other way makes its image points differ clearly from the first
    // one's, so a mixed-up camera index shows.
    k1[3] = -0.5;
    writeCalFile(p0, 14, pinholeConstants(14));
    writeCalFile(p1, 12, k1);
    MappingFunction mf;
    mf.readCal({p0, p1});
    ASSERT_EQ(mf.numCams(), 2);
    WorldPoints pts(3, 3);
    // Filled row by row, one point per row: (0, 0, 0), (10, -5, 1), (-20, 12, -2).
    pts << 0, 0, 0, 10, -5, 1, -20, 12, -2;
    const ImagePoints a = mf.worldToImg(pts, 1);
    for (int i = 0; i < 3; ++i) {
        const Eigen::Vector2d r = referencePinhole(12, k1, pts.row(i).transpose());
        EXPECT_NEAR(a(i, 0), r.x(), 1e-6);
        EXPECT_NEAR(a(i, 1), r.y(), 1e-6);
    }
    // Cameras count from 0, so 2 is the first index past the end.
    EXPECT_THROW(mf.worldToImg(pts, 2), EngineError);
    // a bad file leaves the loaded cameras as they were
    writeCalFile(p1, 34, pinholeConstants(12));
    // Writing does not check the count against code 34, so the refusal comes from readCal, after a
    // valid first file. The message must name the bad file as well as the reason.
    try {
        mf.readCal({p0, p1});
        ADD_FAILURE() << "accepted";
    } catch (const EngineError& e) {
        EXPECT_NE(e.reason().find("needs 28 constants"), std::string::npos) << e.reason();
        EXPECT_NE(e.reason().find(p1), std::string::npos) << e.reason();
    }
    EXPECT_EQ(mf.numCams(), 2);
    std::filesystem::remove(p0);
    std::filesystem::remove(p1);
}
