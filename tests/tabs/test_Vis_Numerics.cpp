/*
 * Checks the numerical routines behind the Vis plots against results known in closed form. Small
 * sampled fields go through statistics, derivatives, spline resampling and map preparation, with
 * missing values given as NaN. Coordinates are often unevenly spaced, so a formula that assumes a
 * constant step fails. Polynomials of the degree a method reproduces exactly allow tight
 * tolerances. The last tests build a mapping function with two cameras and compare projected plane
 * regions with direct projections of the same points.
 */
#include "tabs/vis/Vis_Numerics.h"

#include "engine/CameraModel.h"
#include "engine/MappingFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace VisNum;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows follow y and columns follow x, so a(i, j) holds f(x[j], y[i]). Swapping the two would
// transpose each field built here.
Array2D sample(const std::vector<double>& x, const std::vector<double>& y,
               const std::function<double(double, double)>& f) {
    Array2D a(y.size(), x.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        for (std::size_t j = 0; j < x.size(); ++j) a(i, j) = f(x[j], y[i]);
    return a;
}

// Strictly increasing, unevenly spaced coordinates.
std::vector<double> uneven(std::size_t n, double start, unsigned seed) {
    // The fixed seed gives the same grid on repeated runs with one library. Steps of at least 0.4
    // keep the coordinates strictly increasing, which the spline requires.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> step(0.4, 1.7);
    std::vector<double> c{start};
    while (c.size() < n) c.push_back(c.back() + step(gen));
    return c;
}
} // namespace

TEST(VisNumerics, BitLengthCountsBinaryDigits) {
    // The pairs sit on both sides of powers of two, where the count changes: 127 needs 7 digits,
    // 128 needs 8. Zero has no digits.
    const std::pair<std::uint64_t, int> cases[] = {{0, 0},     {1, 1},     {127, 7},    {128, 8},    {255, 8},
                                                   {2048, 12}, {4095, 12}, {32768, 16}, {65535, 16}, {65536, 17}};
    for (const auto& [v, bits] : cases) EXPECT_EQ(bitLength(v), bits) << v;
}

TEST(VisNumerics, PercentilesInterpolateBetweenNearestRanks) {
    struct Case {
        std::vector<double> values;
        double p, expected;
    };
    // With 101 values from 0 to 100 the rank p / 100 * 100 equals p, so percentile p is p itself.
    // The descending order shows that the input need not be sorted.
    std::vector<double> hundred;
    for (int k = 100; k >= 0; --k) hundred.push_back(k); // 0..100, unsorted
    // The rank is p / 100 * (n - 1). For four values and p = 50 it is 1.5, halfway between the
    // sorted values 2 and 3, hence 2.5. For {0, 10} and p = 1 it is 0.01, hence 0.1. A single
    // value answers for any p.
    const Case cases[] = {
        {{4, 1, 3, 2}, 50, 2.5}, {{4, 1, 3, 2}, 0, 1},     {{4, 1, 3, 2}, 100, 4}, {hundred, 1, 1},
        {hundred, 99, 99},       {{7}, 1, 7},             {{7}, 99, 7},           {{0, 10}, 1, 0.1},
        {{0, 10}, 99, 9.9},      {{5, 5, 5, 5, 5}, 1, 5},
    };
    for (const Case& c : cases) {
        // The call gets its own copy, so the table entry stays intact even if the values are
        // reordered during the search.
        std::vector<double> v = c.values;
        EXPECT_NEAR(percentile(v, c.p), c.expected, 1e-12) << c.p;
    }
    std::vector<double> none;
    // An empty input has no rank to read and yields NaN instead of failing.
    EXPECT_TRUE(std::isnan(percentile(none, 50)));
}

TEST(VisNumerics, FieldStatisticsLeaveMissingValuesOut) {
    const std::vector<double> v{kNaN, -3, 1, kNaN, 2};
    const FieldStats s = fieldStats(v);
    EXPECT_EQ(s.count, 3u);
    EXPECT_DOUBLE_EQ(s.mean, 0);
    EXPECT_DOUBLE_EQ(s.min, -3);
    EXPECT_DOUBLE_EQ(s.max, 2);
    EXPECT_DOUBLE_EQ(s.maxAbs, 3);
    // The three valid values sort to -3, 1, 2. The 1 % rank is 0.02, between -3 and 1, giving
    // -2.92; the 99 % rank is 1.98, between 1 and 2, giving 1.98. Counting the NaN entries would
    // shift both ranks.
    EXPECT_NEAR(s.p1, -3 + 0.02 * 4, 1e-12);
    EXPECT_NEAR(s.p99, 1 + 0.98 * 1, 1e-12);
    const std::vector<double> allMissing{kNaN, kNaN};
    // A count of 0 is how a caller can tell that there was nothing to evaluate.
    EXPECT_EQ(fieldStats(allMissing).count, 0u);
}

TEST(VisNumerics, PictureStatisticsArePopulationMoments) {
    const std::vector<std::uint16_t> px{2, 4, 4, 4, 5, 5, 7, 9};
    // The squared deviations from the mean 5 sum to 32. Dividing by all 8 values gives a variance
    // of 4 and a deviation of 2; dividing by 7 would give about 2.14.
    const PictureStats s = pictureStats<std::uint16_t>(px);
    EXPECT_DOUBLE_EQ(s.mean, 5);
    EXPECT_DOUBLE_EQ(s.std, 2);
    EXPECT_DOUBLE_EQ(s.max, 9);
}

TEST(VisNumerics, RigidRotationGivesTwiceTheAngularVelocityOnUnevenGrids) {
    const double omega = 0.37;
    const std::vector<double> x = uneven(9, -3, 1), y = uneven(7, 2, 2);
    const Array2D U = sample(x, y, [&](double, double yy) { return -omega * yy; });
    const Array2D V = sample(x, y, [&](double xx, double) { return omega * xx; });
    // Vorticity is dV/dx - dU/dy = omega + omega. Both fields are linear, so the one-sided
    // differences at the borders are exact too and the loop can include the edges.
    const Array2D w = zVorticity(U, V, x, y);
    for (const double v : w.v) EXPECT_NEAR(v, 2 * omega, 1e-12);
}

TEST(VisNumerics, QuadraticFieldsAreDifferentiatedExactlyInside) {
    const std::vector<double> x = uneven(8, 0, 3), y = uneven(6, -1, 4);
    auto f = [](double xx, double yy) { return 0.7 * xx * xx - 1.3 * yy * yy + 0.4 * xx * yy + 2 * xx - yy + 5; };
    const Array2D F = sample(x, y, f);
    // A difference across both neighbours alone is not exact for a parabola on uneven steps. The
    // inner formula must weight the two sides by their distances, which also brings in the value
    // at the point itself.
    const Array2D dx = derivativeCols(F, x), dy = derivativeRows(F, y);
    for (std::size_t i = 1; i + 1 < y.size(); ++i)
        for (std::size_t j = 1; j + 1 < x.size(); ++j) {
            // The expected values are the analytic partial derivatives of f. The loops leave out
            // the border, where a one-sided difference is not exact for a parabola.
            EXPECT_NEAR(dx(i, j), 1.4 * x[j] + 0.4 * y[i] + 2, 1e-10);
            EXPECT_NEAR(dy(i, j), -2.6 * y[i] + 0.4 * x[j] - 1, 1e-10);
        }
    // The ends use the one-sided difference to their single neighbour.
    EXPECT_NEAR(dx(2, 0), (F(2, 1) - F(2, 0)) / (x[1] - x[0]), 1e-12);
    EXPECT_NEAR(dy(5, 3), (F(5, 3) - F(4, 3)) / (y[5] - y[4]), 1e-12);
}

TEST(VisNumerics, MissingValuesSpoilOnlyTheDerivativesThatUseThem) {
    Array2D f(1, 5);
    // The valid entries are squares of their index, so the expected slopes are easy to work out.
    f.v = {0, 1, kNaN, 9, 16};
    // Even spacing: the inner formula skips the point itself.
    const Array2D even = derivativeCols(f, {0, 1, 2, 3, 4});
    EXPECT_TRUE(std::isnan(even(0, 1)));
    // The missing point must be left out of the formula altogether: a weight of zero would not
    // help, since 0 * NaN is still NaN.
    EXPECT_DOUBLE_EQ(even(0, 2), (9 - 1) / 2.0);
    EXPECT_TRUE(std::isnan(even(0, 3)));
    EXPECT_DOUBLE_EQ(even(0, 0), 1);
    // Uneven spacing weighs the point itself.
    const Array2D odd = derivativeCols(f, {0, 1, 2.5, 3, 4});
    EXPECT_TRUE(std::isnan(odd(0, 2)));
    // The last column uses only its neighbour: (16 - 9) / (4 - 3) = 7. The NaN two columns away
    // does not reach it.
    EXPECT_DOUBLE_EQ(odd(0, 4), 7);
}

TEST(VisNumerics, DerivativesRefuseTooFewPointsOrWrongCoordinates) {
    const Array2D column(4, 1, 1.0);
    // A difference needs at least two points along its direction. The same field has four rows, so
    // it can be differentiated the other way if the coordinates match in number.
    EXPECT_THROW(derivativeCols(column, {0}), std::invalid_argument);
    EXPECT_NO_THROW(derivativeRows(column, {0, 1, 2, 3}));
    EXPECT_THROW(derivativeRows(column, {0, 1, 2}), std::invalid_argument);
    EXPECT_THROW(zVorticity(column, Array2D(4, 2), {0}, {0, 1, 2, 3}), std::invalid_argument);
}

TEST(VisNumerics, MagnitudeUsesTheThirdComponentWhenGiven) {
    Array2D U(1, 3), V(1, 3), W(1, 3);
    U.v = {3, kNaN, 0};
    V.v = {4, 1, 0};
    W.v = {12, 1, 0};
    EXPECT_DOUBLE_EQ(magnitude(U, V)(0, 0), 5);
    // NaN in one component makes the magnitude missing, even though the other component is valid.
    EXPECT_TRUE(std::isnan(magnitude(U, V)(0, 1)));
    EXPECT_DOUBLE_EQ(magnitude(U, V, &W)(0, 0), 13);
    EXPECT_THROW(magnitude(U, Array2D(2, 3)), std::invalid_argument);
}

TEST(VisNumerics, LinspaceKeepsItsLastValueFromTheFormula) {
    const std::vector<double> v = mylinspace(0.1, 0.7, 7);
    ASSERT_EQ(v.size(), 7u);
    // The comparison is exact on purpose: the last value is start plus steps times step, and
    // rounding may leave it a bit away from 0.7. Forcing the end value would break this.
    EXPECT_EQ(v.back(), 0.1 + 6 * ((0.7 - 0.1) / 6));
    EXPECT_EQ(mylinspace(2, 3, 1), std::vector<double>{2});
    EXPECT_TRUE(mylinspace(2, 3, 0).empty());
}

TEST(VisNumerics, SplineResamplingReproducesCubicPolynomials) {
    // No term exceeds degree three in x or in y, and mixed terms are included. A spline applied
    // along one direction and then the other therefore has to reproduce p everywhere, up to
    // rounding.
    auto p = [](double x, double y) {
        return 1 + 0.5 * x - 2 * y + 0.3 * x * x * x - 0.2 * y * y * y + 0.1 * x * x * y - 0.05 * x * y * y * y +
               0.02 * x * x * x * y * y;
    };
    const std::vector<double> x = uneven(9, -2, 5), y = uneven(7, 1, 6);
    const std::vector<double> xn = mylinspace(x.front(), x.back(), 57), yn = mylinspace(y.front(), y.back(), 43);
    const Array2D out = resampleSpline(sample(x, y, p), x, y, xn, yn);
    ASSERT_EQ(out.rows, yn.size());
    ASSERT_EQ(out.cols, xn.size());
    for (std::size_t i = 0; i < yn.size(); ++i)
        for (std::size_t j = 0; j < xn.size(); ++j) {
            const double e = p(xn[j], yn[i]);
            // The tolerance grows with the expected value above 1 and stays absolute below it, so
            // results near zero do not demand impossible precision.
            EXPECT_NEAR(out(i, j), e, 1e-9 * std::max(1.0, std::abs(e))) << i << "," << j;
        }
}

TEST(VisNumerics, SplineWithFewPointsUsesTheHighestDegreeTheyAllow) {
    // 3 rows: parabolas in y; 2 columns: lines in x; 1 row: constants.
    auto f = [](double x, double y) { return (2 + 3 * x) * (1 - y + 0.5 * y * y); };
    const std::vector<double> x{0, 1.5}, y{-1, 0.5, 2}, xn = mylinspace(0, 1.5, 11), yn = mylinspace(-1, 2, 13);
    const Array2D out = resampleSpline(sample(x, y, f), x, y, xn, yn);
    for (std::size_t i = 0; i < yn.size(); ++i)
        for (std::size_t j = 0; j < xn.size(); ++j) EXPECT_NEAR(out(i, j), f(xn[j], yn[i]), 1e-12);

    Array2D one(1, 4);
    one.v = {1, 2, 4, 8};
    const Array2D flat = resampleSpline(one, {0, 1, 2, 3}, {5}, {0, 1, 2, 3}, {5, 5});
    // The single row is repeated for both requested y values. Column 2 falls on a knot, so its
    // value 4 comes back unchanged.
    EXPECT_EQ(flat.rows, 2u);
    EXPECT_DOUBLE_EQ(flat(1, 2), 4);
}

TEST(VisNumerics, SplineInterpolatesAndIsOneCubicOverTheFirstTwoCells) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> val(-1, 1);
    const std::vector<double> knots = uneven(6, 0, 8);
    std::vector<double> y(knots.size());
    for (double& v : y) v = val(gen);
    // At the knots the spline takes the values.
    const KnotSpline atKnots(knots, knots);
    // The curvatures depend on the knots and values, not on the target points, so they are
    // computed once here and used again by the second spline below. They must be filled before
    // evaluate reads them.
    std::vector<double> curv(knots.size()), out(knots.size());
    atKnots.curvatures(y.data(), 1, curv.data());
    atKnots.evaluate(y.data(), curv.data(), 1, out.data());
    for (std::size_t k = 0; k < knots.size(); ++k) EXPECT_NEAR(out[k], y[k], 1e-12);
    // Not-a-knot: no break of the third derivative at the second knot, so
    // the cubic through four points of [x0, x2] predicts a fifth.
    const std::vector<double> t{knots[0], 0.5 * (knots[0] + knots[1]), knots[1] + 0.1 * (knots[2] - knots[1]),
                                knots[2], knots[1] + 0.7 * (knots[2] - knots[1])};
    // The targets are not in ascending order, as the fifth lies before the fourth, so evaluation
    // has to find the cell of each one separately.
    const KnotSpline inside(knots, t);
    std::vector<double> s(t.size());
    inside.evaluate(y.data(), curv.data(), 1, s.data());
    // Lagrange weights give the cubic through the first four samples, evaluated at t[4]. Those
    // samples lie in both cells, so the prediction matches only if one polynomial covers both.
    double lagrange = 0;
    for (int a = 0; a < 4; ++a) {
        double w = 1;
        for (int b = 0; b < 4; ++b)
            if (b != a) w *= (t[4] - t[b]) / (t[a] - t[b]);
        lagrange += w * s[a];
    }
    EXPECT_NEAR(s[4], lagrange, 1e-12);
}

TEST(VisNumerics, SplineKnotsMustIncrease) {
    // Equal neighbouring knots would give a cell of zero width and a division by zero.
    EXPECT_THROW(KnotSpline({0, 1, 1, 2}, {}), std::invalid_argument);
    EXPECT_THROW(KnotSpline({}, {}), std::invalid_argument);
}

TEST(VisNumerics, MapGridExtentAndResampling) {
    Array2D V(3, 3, 1.0);
    Array2D X(3, 3), Y(3, 3);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            X(i, j) = double(j);
            Y(i, j) = 2.0 * double(i);
        }
    MapGrid g = calcMap(V, &X, &Y, 1000, 1000);
    // The extent reaches half a step beyond the outer points, so that each point lies in the
    // middle of its cell: x steps by 1 and gives -0.5 to 2.5, y steps by 2 and gives -1 to 5.
    EXPECT_EQ(g.extent, (std::array<double, 4>{-0.5, 2.5, -1, 5}));
    EXPECT_TRUE(g.smooth);
    EXPECT_EQ(g.values.rows, 1000u);
    EXPECT_EQ(g.values.cols, 1000u);
    EXPECT_DOUBLE_EQ(g.values(500, 500), 1);

    V(1, 1) = kNaN; // a missing value keeps the field as it is
    g = calcMap(V, &X, &Y, 1000, 1000);
    // Spline resampling would spread one NaN along its row and column, so the 3 by 3 field stays
    // at its own size and smooth reports that.
    EXPECT_FALSE(g.smooth);
    EXPECT_EQ(g.values.rows, 3u);
    EXPECT_EQ(g.x, (std::vector<double>{0, 1, 2}));

    // Without coordinates: 0 .. columns and 0 .. rows; at its own size a
    // field is shown as it is.
    const Array2D W(4, 5, 2.0);
    g = calcMap(W, nullptr, nullptr, 5, 4);
    EXPECT_TRUE(g.smooth);
    EXPECT_EQ(g.values.rows, 4u);
    // Five columns over 0..5 step by 5 / 4 = 1.25, half of which is 0.625. Four rows over 0..4
    // step by 4 / 3, half of which is 2 / 3.
    EXPECT_EQ(g.extent, (std::array<double, 4>{-0.625, 5.625, -2.0 / 3, 4 + 2.0 / 3}));

    // One column: no step to halve; the field still covers an area.
    const Array2D col(4, 1, 3.0);
    g = calcMap(col, nullptr, nullptr, 10, 10);
    EXPECT_TRUE(std::isfinite(g.extent[0]) && g.extent[1] > g.extent[0]);
}

TEST(VisNumerics, MinimumIsSubtractedInSignedArithmetic) {
    const std::vector<std::uint16_t> img{10, 20, 65535, 0}, mn{20, 10, 1, 0};
    std::vector<std::uint16_t> out(4);
    // In unsigned 16-bit arithmetic 10 - 20 would wrap to 65526, a bright pixel; the clamp makes
    // it 0.
    ASSERT_TRUE(subtractClamped<std::uint16_t>(img, mn, out));
    EXPECT_EQ(out, (std::vector<std::uint16_t>{0, 10, 65534, 0}));
    std::vector<std::uint16_t> shortMin{1};
    // Pictures of different size are refused through the return value, not by an exception.
    EXPECT_FALSE(subtractClamped<std::uint16_t>(img, shortMin, out));
}

TEST(VisNumerics, SpinDecimalsShowTheStep) {
    // The count is one place more than the step's first significant digit needs: 2e-5 has it in
    // the fifth place and gets 6. It is held between 2 and 12, and a step of zero or NaN falls
    // back to 2.
    const std::pair<double, int> cases[] = {{1000, 2}, {1, 2},     {0.5, 2},  {0.01, 3}, {0.015, 3},
                                            {2e-5, 6}, {1e-20, 12}, {0.0, 2}, {kNaN, 2}};
    for (const auto& [step, d] : cases) EXPECT_EQ(decimalsForStep(step), d) << step;
}

namespace {

// Two pinhole cameras at 1000 mm on the z axis looking at the origin, the
// second with a longer focal length.
Fluxa_lib::MappingFunction twoPinholes() {
    std::vector<std::unique_ptr<Fluxa_lib::CameraModel>> cams;
    for (double f : {50.0, 80.0}) {
        // Both cameras start from the same constants and differ only in entry 8, the focal length.
        // It has to be set before k is moved into the model.
        std::vector<double> k = Fluxa_lib::initialCameraConstants(10, {1.0, 0.01});
        k[8] = f;
        cams.push_back(Fluxa_lib::makeCameraModel(10, std::move(k)));
    }
    Fluxa_lib::MappingFunction m;
    m.setCameras(std::move(cams));
    return m;
}

void expectNear(const std::array<double, 2>& a, const std::array<double, 2>& b, const char* what) {
    EXPECT_NEAR(a[0], b[0], 1e-9) << what;
    EXPECT_NEAR(a[1], b[1], 1e-9) << what;
}

} // namespace

TEST(VisNumerics, CommonRegionAndWorldFrameThroughTheChosenCamera) {
    const Fluxa_lib::MappingFunction m = twoPinholes();
    // The first four numbers are the x and y limits; the last three give the plane as a constant,
    // a slope in x and a slope in y, all zero for the plane z = 0.
    const PlaneRegion flat{-5, 5, -4, 4, 0, 0, 0};
    const CameraProjection p0 = projectPlaneRegion(m, 0, flat);
    const CameraProjection p1 = projectPlaneRegion(m, 1, flat);
    ASSERT_EQ(p1.region.size(), 4u);
    ASSERT_EQ(p1.frame.size(), 4u);
    // Corners in the stated order, of the camera asked for.
    Fluxa_lib::WorldPoints corners(4, 3);
    // The corners run around the rectangle from the lowest x and y, so 0 and 2 are opposite and 0
    // to 1 is an edge along x. The checks below rely on this order.
    corners << -5, -4, 0, 5, -4, 0, 5, 4, 0, -5, 4, 0;
    const Fluxa_lib::ImagePoints img = m.worldToImg(corners, 1);
    for (int k = 0; k < 4; ++k)
        expectNear(p1.region[std::size_t(k)], {img(k, 0), img(k, 1)}, "corner");
    EXPECT_GT(std::abs(p1.region[1][0] - p1.region[0][0]), std::abs(p0.region[1][0] - p0.region[0][0]))
        << "the longer lens sees the region larger";
    // A camera looking straight at the origin: opposite corners lie about the
    // origin's image, and the x and y axes run along the image axes.
    const auto& o = p1.frame[0];
    expectNear({(p1.region[0][0] + p1.region[2][0]) / 2, (p1.region[0][1] + p1.region[2][1]) / 2}, o, "centre");
    EXPECT_NEAR(p1.frame[1][1], o[1], 1e-9);
    // Only a nonzero length is required, since the direction of an image axis depends on the
    // camera model.
    EXPECT_GT(std::abs(p1.frame[1][0] - o[0]), 0.0);
    EXPECT_NEAR(p1.frame[2][0], o[0], 1e-9);
    EXPECT_GT(std::abs(p1.frame[2][1] - o[1]), 0.0);
}

TEST(VisNumerics, CommonRegionLiesOnTheTiltedLaserPlane) {
    const Fluxa_lib::MappingFunction m = twoPinholes();
    const PlaneRegion tilted{-5, 5, -4, 4, 20, 2, -3};
    const CameraProjection p = projectPlaneRegion(m, 0, tilted);
    const double xy[4][2] = {{-5, -4}, {5, -4}, {5, 4}, {-5, 4}};
    // The expected corners are put on z = 20 + 2x - 3y by hand: (-5, -4) gets 20 - 10 + 12 = 22
    // and (5, -4) gets 42.
    Fluxa_lib::WorldPoints corners(4, 3);
    for (int k = 0; k < 4; ++k)
        corners.row(k) << xy[k][0], xy[k][1], 20 + 2 * xy[k][0] - 3 * xy[k][1];
    const Fluxa_lib::ImagePoints img = m.worldToImg(corners, 0);
    ASSERT_EQ(p.region.size(), 4u);
    for (int k = 0; k < 4; ++k)
        expectNear(p.region[std::size_t(k)], {img(k, 0), img(k, 1)}, "corner on the plane");
    // The plane moves the corners, not the world frame.
    const CameraProjection flat = projectPlaneRegion(m, 0, {-5, 5, -4, 4, 0, 0, 0});
    // Corner 1 is 42 off the plane z = 0, which changes its distance to the camera and so its
    // image position. Without this check a projection that ignored the slopes in both calls could
    // pass unnoticed.
    EXPECT_GT(std::abs(p.region[1][0] - flat.region[1][0]), 1e-6);
    for (std::size_t k = 0; k < 4; ++k)
        expectNear(p.frame[k], flat.frame[k], "frame");
}

TEST(VisNumerics, CommonRegionOfACameraNotLoadedThrows) {
    const Fluxa_lib::MappingFunction m = twoPinholes();
    // Two cameras make 0 and 1 the valid indices. The value just past the end, a negative one and
    // a mapping with no cameras must all throw instead of returning an empty projection.
    EXPECT_THROW(projectPlaneRegion(m, 2, {}), std::exception);
    EXPECT_THROW(projectPlaneRegion(m, -1, {}), std::exception);
    EXPECT_THROW(projectPlaneRegion(Fluxa_lib::MappingFunction(), 0, {}), std::exception);
}
