// Image interpolation: every code the Process tab offers samples a smooth image
// correctly, through relative (deformation) and absolute (dewarp) maps.

#include "engine/Interp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Fluxa_lib;

namespace {

constexpr int R = 48, C = 56;

// Smooth, with frequencies up to about a quarter of the sampling rate.
double smooth(double r, double c) { return 100 + 30 * std::sin(0.31 * c + 0.2) * std::cos(0.23 * r); }

// Richer: components up to 0.3 cycles per pixel, where kernels differ.
double rich(double r, double c) {
    return 100 + 20 * std::sin(2 * std::numbers::pi * 0.3 * c + 0.4) * std::cos(2 * std::numbers::pi * 0.27 * r) +
           15 * std::cos(2 * std::numbers::pi * 0.12 * c - 0.3 * r);
}

template <class F> ImageF imageOf(F f, int rows = R, int cols = C) {
    ImageF img(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) img(r, c) = static_cast<float>(f(r, c));
    return img;
}

// Largest error of sampling img at (r + dy, c + dx) against f, away from the mirrored borders.
template <class F> double shiftError(int code, F f, float dx, float dy) {
    const ImageInterp ip = ImageInterp::fromCode(code, "IntIniz");
    const ImageF img = imageOf(f);
    ImageF storage;
    const ImageF& samples = prepareSamples(img, ip, storage);
    std::vector<float> mx(R * C, dx), my(R * C, dy);
    SampleMap map;
    map.mapX = mx.data();
    map.mapY = my.data();
    map.rows = R;
    map.cols = C;
    ImageF out(R, C);
    sampleRows(ip, samples, map, out, 0, R);
    double err = 0;
    const int margin = 14;
    for (int r = margin; r < R - margin; ++r)
        for (int c = margin; c < C - margin; ++c) err = std::max(err, std::abs(out(r, c) - f(r + dy, c + dx)));
    return err;
}

struct Family {
    int code;
    double tolSmooth; // largest error of a (0.3, -0.45) shift of the smooth image (amplitude 30)
};

// Bounds a little above what each kernel gives: its order shows (B-splines of order 20 lose
// some digits to their float coefficients).
const Family families[] = {
    {0, 4.0},    {1, 0.6},    {3, 4.0},    {4, 4.0},    {5, 0.6},    {2, 0.4},   {7, 0.03},   {6, 0.002},
    {10, 0.1},   {23, 0.2},   {24, 0.35},  {25, 0.12},  {28, 0.2},   {30, 0.12}, {36, 0.05},  {40, 0.02},
    {41, 1.5},   {43, 0.2},   {45, 0.08},  {50, 0.015}, {52, 0.01},  {53, 0.002}, {55, 0.001}, {57, 0.001},
    {60, 0.005}, {70, 0.05},
};

} // namespace

TEST(Interp, EveryCodeReproducesItsSamplesAndShiftsASmoothImage) {
    for (const Family& f : families) {
        SCOPED_TRACE("code " + std::to_string(f.code));
        EXPECT_LT(shiftError(f.code, smooth, 0, 0), 2e-3);
        EXPECT_LT(shiftError(f.code, smooth, 0.3f, -0.45f), f.tolSmooth);
    }
}

TEST(Interp, ConstantImagesStayConstantEverywhere) {
    // partition of unity, borders included
    for (const Family& f : families) {
        const ImageInterp ip = ImageInterp::fromCode(f.code, "IntFin");
        const ImageF img = ImageF::Constant(R, C, 1234.5f);
        ImageF storage;
        const ImageF& samples = prepareSamples(img, ip, storage);
        std::vector<float> mx(R * C), my(R * C);
        for (int k = 0; k < R * C; ++k) {
            mx[k] = 3.7f * std::sin(0.37f * k);
            my[k] = -2.9f * std::cos(0.11f * k);
        }
        SampleMap map{mx.data(), my.data(), R, C, 1.0f, true};
        ImageF out(R, C);
        sampleRows(ip, samples, map, out, 0, R);
        EXPECT_LT((out - 1234.5f).abs().maxCoeff(), 0.02) << "code " << f.code;
    }
}

TEST(Interp, WideShiftTheoremAndSincKernelsFollowFineDetail) {
    // components up to 0.3 cycles per pixel: the short kernels fail, the widest follow
    EXPECT_GT(shiftError(23, rich, 0.37f, -0.21f), 2.0);
    EXPECT_LT(shiftError(40, rich, 0.37f, -0.21f), 0.15);
    EXPECT_GT(shiftError(41, rich, 0.37f, -0.21f), 2.0);
    EXPECT_LT(shiftError(50, rich, 0.37f, -0.21f), 0.05);
}

TEST(Interp, AbsoluteMapsSampleAnywhereIntoAnyOutputSize) {
    // a rotated, scaled view of the source onto a smaller output, as a dewarp does
    const int OR = 20, OC = 30;
    std::vector<float> mx(OR * OC), my(OR * OC);
    const double a = 0.3, s = 0.9;
    for (int r = 0; r < OR; ++r)
        for (int c = 0; c < OC; ++c) {
            mx[r * OC + c] = static_cast<float>(14 + s * (std::cos(a) * c - std::sin(a) * r));
            my[r * OC + c] = static_cast<float>(16 + s * (std::sin(a) * c + std::cos(a) * r));
        }
    const ImageF img = imageOf(smooth);
    for (int code : {5, 7, 10, 27, 45, 53, 57}) {
        const ImageInterp ip = ImageInterp::fromCode(code, "FlagInt");
        ImageF storage;
        const ImageF& samples = prepareSamples(img, ip, storage);
        ImageF out(OR, OC);
        sampleRows(ip, samples, SampleMap{mx.data(), my.data(), OR, OC, 1.0f, false}, out, 0, OR);
        double err = 0;
        for (int k = 0; k < OR * OC; ++k) err = std::max(err, std::abs(out.data()[k] - smooth(my[k], mx[k])));
        EXPECT_LT(err, code == 5 ? 1.5 : 0.3) << "code " << code;
    }
}

TEST(Interp, PositionsBeyondTheSourceOrNotANumberTakeTheBorder) {
    const ImageF img = imageOf(smooth);
    const ImageInterp ip = ImageInterp::fromCode(53, "IntIniz");
    ImageF storage;
    const ImageF& samples = prepareSamples(img, ip, storage);
    std::vector<float> mx = {-50.0f, 1e9f, std::nanf(""), 3.0f}, my = {2.0f, 5.0f, 7.0f, -1e9f};
    ImageF out(1, 4);
    sampleRows(ip, samples, SampleMap{mx.data(), my.data(), 1, 4, 1.0f, false}, out, 0, 1);
    EXPECT_NEAR(out(0, 0), img(2, 0), 1e-3);
    EXPECT_NEAR(out(0, 1), img(5, C - 1), 1e-3);
    EXPECT_NEAR(out(0, 2), img(7, 0), 1e-3);
    EXPECT_NEAR(out(0, 3), img(0, 3), 1e-3);
}

TEST(Interp, PairSamplingEqualsTwoSingleSamplings) {
    const ImageF a = imageOf(smooth), b = imageOf(rich);
    std::vector<float> mx(R * C), my(R * C);
    for (int k = 0; k < R * C; ++k) {
        mx[k] = 1.3f * std::sin(0.07f * k);
        my[k] = 0.8f * std::cos(0.05f * k);
    }
    for (int code : {1, 5, 23, 53, 60}) {
        const ImageInterp ip = ImageInterp::fromCode(code, "IntIniz");
        ImageF sa, sb;
        const ImageF& pa = prepareSamples(a, ip, sa);
        const ImageF& pb = prepareSamples(b, ip, sb);
        ImageF outA(R, C), outB(R, C), refA(R, C), refB(R, C);
        const SampleMap map{mx.data(), my.data(), R, C, 1.0f, true};
        samplePairRows(ip, pa, pb, map, -0.5f, 0.5f, outA, outB, 0, R);
        SampleMap half = map;
        half.scale = -0.5f;
        sampleRows(ip, pa, half, refA, 0, R);
        half.scale = 0.5f;
        sampleRows(ip, pb, half, refB, 0, R);
        EXPECT_TRUE((outA == refA).all()) << "code " << code;
        EXPECT_TRUE((outB == refB).all()) << "code " << code;
    }
}

TEST(Interp, UnknownCodesRaise) {
    for (int code : {-1, 8, 9, 11, 22, 51, 71}) EXPECT_THROW(ImageInterp::fromCode(code, "IntIniz"), EngineError) << code;
    for (int code : {0, 6, 51, 71}) EXPECT_THROW(DensePredictor::checkCode(code), EngineError) << code;
}
