#include "PlotTestTools.h"

#include <gtest/gtest.h>

#include <map>
#include <numbers>
#include <random>

using std::numbers::pi;

namespace {
double linearOnTriangles(double a, double b, double c, double d, double s, double t) {
    ContourCell::Triangle tris[4];
    const int n = ContourCell::triangles(a, b, c, d, tris);
    for (int k = 0; k < n; ++k) {
        const auto& tr = tris[k];
        // Barycentric coordinates of (s, t).
        const QPointF p0 = tr.p[0], p1 = tr.p[1], p2 = tr.p[2];
        const double det = (p1.x() - p0.x()) * (p2.y() - p0.y()) - (p2.x() - p0.x()) * (p1.y() - p0.y());
        const double l1 = ((s - p0.x()) * (p2.y() - p0.y()) - (p2.x() - p0.x()) * (t - p0.y())) / det;
        const double l2 = ((p1.x() - p0.x()) * (t - p0.y()) - (s - p0.x()) * (p1.y() - p0.y())) / det;
        const double l0 = 1 - l1 - l2;
        if (l0 >= -1e-12 && l1 >= -1e-12 && l2 >= -1e-12) return l0 * tr.v[0] + l1 * tr.v[1] + l2 * tr.v[2];
    }
    return NAN;
}

// Pixel count of each band colour in a filled-contour export.
std::map<QRgb, long> colourCounts(const QImage& img) {
    std::map<QRgb, long> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ++counts[img.pixel(x, y)];
    return counts;
}
} // namespace

// The fast per-pixel formula and the triangles used for lines describe one
// surface, with and without a missing corner.
TEST(ContourCell, ValueMatchesItsTriangles) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-2, 2), st(0, 1);
    for (int missing = -1; missing < 4; ++missing)
        for (int trial = 0; trial < 200; ++trial) {
            double c[4] = {u(rng), u(rng), u(rng), u(rng)};
            if (missing >= 0) c[missing] = NAN;
            const double s = st(rng), t = st(rng);
            const double fast = ContourCell::value(c[0], c[1], c[2], c[3], s, t);
            const double ref = linearOnTriangles(c[0], c[1], c[2], c[3], s, t);
            if (std::isnan(ref)) EXPECT_TRUE(std::isnan(fast));
            else EXPECT_NEAR(fast, ref, 1e-12);
        }
    EXPECT_TRUE(std::isnan(ContourCell::value(NAN, NAN, 1, 1, 0.9, 0.9))); // two missing: empty
}

TEST(ContourBandColors, MiddleOfEachBandAndExtensions) {
    const ColorLookup lut({qRgb(10, 0, 0), qRgb(20, 0, 0), qRgb(30, 0, 0)});
    const auto c = contourBandColors({0, 1, 2}, lut);
    // Band middles 0.25 and 0.75 of [0, 2] pick entries 0 and 2.
    EXPECT_EQ(c, (std::vector<QRgb>{lut.under(), qRgb(10, 0, 0), qRgb(30, 0, 0), lut.over()}));
    const auto open = contourBandColors({0, 1, 2}, lut, false, false);
    EXPECT_EQ(qAlpha(open.front()), 0);
    EXPECT_EQ(qAlpha(open.back()), 0);
}

// f = x^2 + y^2 on [-1, 1]^2, levels 0.25, 0.5, 0.75: the bands are the
// annuli between radii sqrt(level), so their areas are pi/4 each, and the
// region above the last level is 4 - 3 pi / 4.
TEST(PlotFilledContour, BandAreasOfAnAnalyticField) {
    const auto x = linspace(-1, 1, 81);
    const FieldGrid f = sampledField(x, x, [](double a, double b) { return a * a + b * b; });
    const std::vector<QRgb> colors{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    auto canvas = bareCanvas(600, -1, 1, -1, 1);
    canvas->axes->contourf(f, {0.25, 0.5, 0.75}, colors);
    const QImage img = canvas->renderFigure();
    const auto counts = colourCounts(img);
    const double pxArea = 4.0 / (600.0 * 600.0);
    const double expected[4] = {pi / 4, pi / 4, pi / 4, 4 - 3 * pi / 4};
    for (int k = 0; k < 4; ++k) {
        const auto it = counts.find(colors[k] | 0xff000000);
        ASSERT_NE(it, counts.end()) << "band " << k;
        EXPECT_NEAR(it->second * pxArea, expected[k], 0.01 * expected[k]) << "band " << k;
    }
}

// One missing value leaves the cells around it empty (transparent), and
// nothing else: the cells one further away are filled.
TEST(PlotFilledContour, MissingValuesStayEmpty) {
    const auto x = linspace(0, 10, 11);
    NdArray V(NdArray::DType::Float64, {11, 11});
    for (int k = 0; k < 121; ++k) V.set(k, 1.0);
    V.set(5 * 11 + 5, NAN); // at (5, 5)
    auto canvas = bareCanvas(400, 0, 10, 0, 10);
    auto* cf = canvas->axes->contourf(FieldGrid::fromAxes(x, x, V), {0.5, 1.5},
                                      {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)});
    const QImage img = canvas->renderFigure();
    auto alphaAt = [&](double dx, double dy) {
        return qAlpha(img.pixel(int(dx / 10 * 400), int((10 - dy) / 10 * 400)));
    };
    EXPECT_EQ(alphaAt(5.0, 5.0), 0);     // the missing point
    EXPECT_EQ(alphaAt(5.4, 5.2), 0);     // inside a cell next to it, on its side of the diagonal
    EXPECT_EQ(alphaAt(5.8, 5.8), 255);   // far corner of the same cell: triangle of the three others
    EXPECT_EQ(alphaAt(3.5, 3.5), 255);   // untouched cell
    EXPECT_EQ(img.pixel(int(3.5 / 10 * 400), int(6.5 / 10 * 400)), qRgb(0, 0, 255));
    EXPECT_TRUE(std::isnan(cf->valueAt(5.0, 5.0)));
    EXPECT_DOUBLE_EQ(cf->valueAt(2.3, 7.1), 1.0);
}

TEST(PlotFilledContour, RejectsBadInput) {
    auto canvas = bareCanvas(100, 0, 1, 0, 1);
    const auto x = linspace(0, 1, 3);
    const FieldGrid f = sampledField(x, x, [](double, double) { return 0.0; });
    EXPECT_THROW(canvas->axes->contourf(f, {1, 0}, {0, 0, 0}), std::invalid_argument);
    EXPECT_THROW(canvas->axes->contourf(f, {0, 1}, {0, 0}), std::invalid_argument);
    EXPECT_EQ(canvas->plottableCount(), 0); // a failed set-up leaves nothing behind
    NdArray V(NdArray::DType::Float64, {3, 3});
    EXPECT_THROW(FieldGrid::fromAxes({0, 0, 1}, x, V), std::invalid_argument); // not monotonic
    EXPECT_THROW(FieldGrid::fromAxes(x, {0, 1}, V), std::invalid_argument);    // does not fit
}

// Descending coordinates (y from top to bottom) draw the same bands.
TEST(PlotFilledContour, DescendingCoordinatesAreAccepted) {
    const auto x = linspace(-1, 1, 41);
    auto y = x;
    std::reverse(y.begin(), y.end());
    const FieldGrid f = sampledField(x, y, [](double, double b) { return b; });
    auto canvas = bareCanvas(200, -1, 1, -1, 1);
    auto* cf = canvas->axes->contourf(f, {0.0}, {qRgb(255, 0, 0), qRgb(0, 0, 255)});
    EXPECT_NEAR(cf->valueAt(0.3, 0.7), 0.7, 1e-9);
    const QImage img = canvas->renderFigure();
    EXPECT_EQ(img.pixel(100, 20), qRgb(0, 0, 255));  // top: y > 0
    EXPECT_EQ(img.pixel(100, 180), qRgb(255, 0, 0)); // bottom
}

TEST(PlotContourLines, LevelLinesLieOnTheIsoline) {
    const auto x = linspace(-1, 1, 61);
    const FieldGrid f = sampledField(x, x, [](double a, double b) { return a * a + b * b; });
    auto canvas = bareCanvas(100, -1, 1, -1, 1);
    auto* lines = canvas->axes->contour(f, {0.25, 0.81}, {QColor(Qt::black)});
    for (int k = 0; k < 2; ++k) {
        const double r = k == 0 ? 0.5 : 0.9;
        ASSERT_GT(lines->segments(k).size(), 50u);
        double length = 0;
        for (const auto& s : lines->segments(k)) {
            EXPECT_NEAR(std::hypot(s.p1().x(), s.p1().y()), r, 0.01);
            length += s.length();
        }
        EXPECT_NEAR(length, 2 * pi * r, 0.01 * 2 * pi * r);
    }
}
