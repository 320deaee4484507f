#include "PlotTestTools.h"

#include <gtest/gtest.h>

#include <numbers>

using std::numbers::pi;

namespace {
// Solid-body rotation u = -y, v = x on [-1, 1]^2.
StreamlineTracer rotation(double missingRadius = -1) {
    const auto x = linspace(-1, 1, 41);
    auto cut = [missingRadius](double a, double b, double val) {
        return std::hypot(a - 0.5, b) < missingRadius ? NAN : val;
    };
    return StreamlineTracer(sampledField(x, x, [&](double a, double b) { return cut(a, b, -b); }),
                            sampledField(x, x, [&](double a, double b) { return cut(a, b, a); }));
}
double arcLength(const std::vector<QPointF>& p) {
    double s = 0;
    for (std::size_t k = 1; k < p.size(); ++k) s += std::hypot(p[k].x() - p[k - 1].x(), p[k].y() - p[k - 1].y());
    return s;
}
} // namespace

// A line traced once round a solid-body rotation comes back to its start
// within 1 % of the radius and stays on its circle.
TEST(StreamlineTracer, SolidBodyRotationCloses) {
    const auto tracer = rotation();
    for (double r : {0.3, 0.6, 0.9}) {
        // Axes units are half the data units here; trace a full turn.
        const auto line = tracer.trace({r, 0}, 1, pi * r);
        ASSERT_GT(line.size(), 10u);
        const QPointF end = line.back();
        EXPECT_LT(std::hypot(end.x() - r, end.y()), 0.01 * r) << "r " << r;
        for (const auto& p : line) ASSERT_NEAR(std::hypot(p.x(), p.y()), r, 0.01 * r);
        EXPECT_NEAR(arcLength(line), 2 * pi * r, 0.01 * r);
        EXPECT_GT(line[1].y(), 0); // counterclockwise
    }
    const auto back = tracer.trace({0.5, 0}, -1, 0.2);
    EXPECT_LT(back.back().y(), 0);
}

TEST(StreamlineTracer, LinesStayApartAndSkipMissingVelocity) {
    const auto tracer = rotation(0.2);
    const auto lines = tracer.streamlines(1.0);
    ASSERT_GT(lines.size(), 5u);
    for (const auto& l : lines) {
        ASSERT_GE(l.points.size(), 3u);
        ASSERT_GE(l.arrowIndex, 0);
        ASSERT_LT(l.arrowIndex + 1, int(l.points.size()));
        for (const auto& p : l.points) {
            EXPECT_LE(std::abs(p.x()), 1.0 + 1e-9);
            EXPECT_LE(std::abs(p.y()), 1.0 + 1e-9);
            // No line runs through the hole of missing vectors.
            EXPECT_GT(std::hypot(p.x() - 0.5, p.y()), 0.15);
        }
    }
    // A denser mask gives more lines.
    EXPECT_GT(tracer.streamlines(2.0).size(), lines.size());
}

TEST(StreamlineTracer, MismatchedGridsAreRefused) {
    const auto x = linspace(0, 1, 5), x2 = linspace(0, 2, 5);
    auto zero = [](double, double) { return 0.0; };
    EXPECT_THROW(StreamlineTracer(sampledField(x, x, zero), sampledField(x2, x, zero)), std::invalid_argument);
    // A field at rest has no streamlines.
    EXPECT_TRUE(StreamlineTracer(sampledField(x, x, zero), sampledField(x, x, zero)).streamlines(1).empty());
}

TEST(PlotStreamlines, DrawnWithHeadsAboveThePicture) {
    auto canvas = bareCanvas(300, -1, 1, -1, 1);
    const auto x = linspace(-1, 1, 21);
    auto* s = canvas->axes->streamplot(sampledField(x, x, [](double, double b) { return -b; }),
                                       sampledField(x, x, [](double a, double) { return a; }), 1.0, Qt::blue);
    EXPECT_FALSE(s->lines().empty());
    EXPECT_EQ(s->layer()->name(), PlotLayers::vectors);
    const QImage img = canvas->renderFigure();
    long blue = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int xx = 0; xx < img.width(); ++xx) blue += qBlue(img.pixel(xx, y)) > 200 && qAlpha(img.pixel(xx, y)) > 200;
    EXPECT_GT(blue, 2000);
}
