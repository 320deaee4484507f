// Weighting windows and the modulation-transfer model shared by the engine and the Process tab.

#include "engine/Fluxa_lib.h"
#include "engine/mtfPIV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace Fluxa_lib;

namespace {

// The fatal size check comes first, so the loop cannot index past the end of the weights.
void expectWeights(int H, int code, const std::vector<double>& expected) {
    const WindowShape s = winLoc(H, code);
    ASSERT_EQ(s.w.size(), expected.size()) << "code " << code;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(s.w[i], expected[i], 1e-12) << "code " << code << " i " << i;
}

// Gives the largest |c * (b - a)| over the wavelengths. In the worked cases below the verdict is
// unstable where it exceeds 1 (1.16 and 1.08) and stable at 0.61.
double maxAbsX(const MtfResult& r) {
    double m = 0;
    for (size_t i = 0; i < r.a.size(); ++i) m = std::max(m, std::abs(r.c[i] * (r.b[i] - r.a[i])));
    return m;
}

const double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(WinLoc, ShapesOfLengthEight) {
    expectWeights(8, 0, {1, 1, 1, 1, 1, 1, 1, 1});
    expectWeights(8, 3, {0, 0, 1, 1, 1, 1, 0, 0});
    expectWeights(8, 4, {0, 1, 1, 1, 1, 1, 1, 0});
    // The triangle is 1 - |i - (H - 1) / 2| / ((H + 1) / 2). For H = 8 the first sample is 1 - 3.5
    // / 4.5 = 2/9 and none reaches 1, since the centre falls between two samples; the odd length 7
    // below has its peak on a sample.
    expectWeights(8, 22, {2. / 9, 4. / 9, 6. / 9, 8. / 9, 8. / 9, 6. / 9, 4. / 9, 2. / 9});
    expectWeights(7, 22, {0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25});
}

TEST(WinLoc, NamesAndSymmetry) {
    struct Case {
        int code;
        const char* name;
        const char* cut;
    };
    // Gaussian codes carry their parameter as (code - 100) / 10: 101 gives 0.1, 120 gives 2.0 and
    // 200 gives 10.0.
    for (const Case& c : {Case{0, "Top Hat", "TH"}, Case{2, "Blackman", "BL"}, Case{6, "Exact Blackman", "ExBL"},
                          Case{10, "Harris 4 term -74", "HA74"}, Case{21, "Nogueira 2005", "NOG05"},
                          Case{23, "Hann", "HA"}, Case{120, "Gaussian 2.0", "GA2.0"},
                          Case{101, "Gaussian 0.1", "GA0.1"}, Case{200, "Gaussian 10.0", "GA10.0"}}) {
        // An odd length puts a sample on the centre, 16, and makes 32 - i the mirror of i.
        const WindowShape s = winLoc(33, c.code);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.sCut, c.cut);
        for (int i = 0; i < 33; ++i) EXPECT_NEAR(s.w[i], s.w[32 - i], 1e-12) << c.code;
        EXPECT_GT(s.w[16], 0);
    }
    // the Blackman window on open positions has no zero end samples; code 5 has
    EXPECT_GT(winLoc(16, 2).w[0], 0);
    EXPECT_NEAR(winLoc(16, 5).w[0], 0, 1e-12);
}

TEST(WinLoc, UnknownCodesAndDegenerateLengthsRaise) {
    // These sit at the borders of the accepted ranges: 11 and 20 between codes 10 and 21, 24 and
    // 100 between 23 and 101, and one beyond each end.
    for (int code : {11, 20, 24, 100, 201, -1}) EXPECT_THROW(winLoc(16, code), EngineError) << code;
    EXPECT_THROW(winLoc(0, 0), EngineError);
    EXPECT_THROW(winLoc(2, 4), EngineError); // edged top hat: all zero
    EXPECT_THROW(winLoc(1, 4), EngineError);
    EXPECT_THROW(winLoc(1, 5), EngineError); // closed positions divide by H - 1
    // Code 4 zeroes the two end samples, so 3 is the shortest length that keeps a nonzero weight.
    EXPECT_NO_THROW(winLoc(3, 4));
    EXPECT_NO_THROW(winLoc(1, 0));
    // EXPECT_THROW checks only the type, so the call is repeated to read the reason.
    try {
        winLoc(2, 4);
    } catch (const EngineError& e) {
        EXPECT_NE(e.reason().find("edged top-hat"), std::string::npos) << e.reason();
    }
}

TEST(MtfSpline, KnownValues) {
    for (int n = 2; n <= 9; ++n) EXPECT_NEAR(mtfSpline({0.0}, n)[0], 1.0, 1e-12) << n;
    const double pi = std::numbers::pi;
    // At frequency 0.5 the sinc is 2 / pi. For n = 2 its cube, 8 / pi^3, is divided by the sampled
    // spline's response 1/2; for n = 3 the fourth power, 16 / pi^4, is divided by 1/3.
    EXPECT_NEAR(mtfSpline({0.5}, 2)[0], 16 / (pi * pi * pi), 1e-12);
    EXPECT_NEAR(mtfSpline({0.5}, 3)[0], 48 / (pi * pi * pi * pi), 1e-12);
    EXPECT_THROW(mtfSpline({0.1}, 1), EngineError);
}

TEST(MtfPIV1, VelocityWindowLength) {
    // In these cases an odd half-width h gives 2h - 1 and an even one 2h, while 0 takes the length
    // of the first window.
    EXPECT_EQ(velocityWindowLength(32, 3), 5);
    EXPECT_EQ(velocityWindowLength(32, 4), 8);
    EXPECT_EQ(velocityWindowLength(32, 1), 1);
    EXPECT_EQ(velocityWindowLength(32, 0), 32);
}

TEST(MtfPIV1, SameWindowsGiveTheWindowResponse) {
    // Equal windows make b - a vanish, so the predictor has no influence: entry 0 gives no
    // response, and 1, 3 and infinity all give a.
    const MtfResult r = mtfPIV1(32, 2, 0, 2, 8, 52, 0.5, 48, 200, {0, 1, 3, inf});
    EXPECT_EQ(r.flagUnstable, 0);
    ASSERT_EQ(r.MTF.size(), 4u);
    for (size_t i = 0; i < r.a.size(); ++i) {
        EXPECT_NEAR(r.b[i], r.a[i], 1e-12);
        EXPECT_EQ(r.MTF[0][i], 0.0);
        for (int k = 1; k < 4; ++k) EXPECT_NEAR(r.MTF[k][i], r.a[i], 1e-12);
    }
    // The shortest wavelength is twice the spacing, 2 * 8, and the longest four times the argument
    // 48.
    EXPECT_NEAR(r.lam.front(), 16, 1e-12);
    EXPECT_NEAR(r.lam.back(), 192, 1e-12);
    double sum = 0;
    for (double w : r.WinA) sum += w;
    EXPECT_NEAR(sum, 1, 1e-12);
}

TEST(MtfPIV1, PredictorTransferFunctions) {
    const MtfResult bil = mtfPIV1(32, 0, 0, 0, 8, 1, 0.5, 48, 50, {inf});
    EXPECT_EQ(bil.order, 1);
    EXPECT_NEAR(bil.c.front(), 0.4105, 1e-4); // oC = 0.5
    const MtfResult ideal = mtfPIV1(32, 0, 0, 0, 8, 5, 0.5, 48, 50, {inf});
    // Order -1 marks the ideal predictor, whose transfer function is 1 at every wavelength.
    EXPECT_EQ(ideal.order, -1);
    for (double c : ideal.c) EXPECT_EQ(c, 1.0);
}

TEST(MtfPIV1, WorkedStabilityVerdicts) {
    const MtfResult r1 = mtfPIV1(32, 0, 2, 0, 4, 52, 0.5, 48, 1000, {2, inf});
    EXPECT_EQ(r1.flagUnstable, 1);
    EXPECT_NEAR(maxAbsX(r1), 1.16, 0.01);
    const MtfResult r2 = mtfPIV1(64, 0, 3, 0, 16, 52, 0.5, 96, 1000, {2, inf});
    EXPECT_EQ(r2.flagUnstable, 1);
    EXPECT_NEAR(maxAbsX(r2), 1.08, 0.01);
    const MtfResult r3 = mtfPIV1(32, 2, 3, 2, 8, 53, 0.5, 48, 1000, {2, inf});
    EXPECT_EQ(r3.flagUnstable, 0);
    EXPECT_NEAR(maxAbsX(r3), 0.61, 0.01);
}

// Windows longer than the model sums sample by sample are summed by blocks,
// without their weights: every window code, at lengths up to the largest
// image side, against the sum over every sample, at wavelengths from 2
// pixels (the finest grid) to six window lengths, with velocity windows of
// their own length and of a half-width.
TEST(MtfPIV1, LongWindowsKeepTheirTransferFunctions) {
    const std::vector<int> codes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21, 22, 23, 101, 115, 150, 200};
    // The first length is the shortest that is no longer summed sample by sample, so the switch
    // between the two ways is covered.
    for (int W : {kMtfSummedLength + 1, 1000, 4097, 65536})
        for (int code : codes)
            for (int hWb : {0, 700}) {
                SCOPED_TRACE(::testing::Message() << "length " << W << ", code " << code << ", half-width " << hWb);
                const int spacing = 1, n = 40;
                const MtfResult r = mtfPIV1(W, code, hWb, code, spacing, 52, 0.5, 1.5 * W, n, {2, inf});
                ASSERT_EQ(r.a.size(), std::size_t(n));
                // Block summation leaves the weights empty, which shows that the intended path
                // ran.
                EXPECT_TRUE(r.WinA.empty());
                // The name does not depend on the length; 3 is used because code 4 raises at 2.
                EXPECT_EQ(r.nameA, winLoc(3, code).name);
                for (const auto& [L, transfer] : {std::pair{W, &r.a}, std::pair{r.Wb, &r.b}}) {
                    const std::vector<double> w = winLoc(L, code).w;
                    // winLoc does not scale its weights to sum 1, so the reference sum divides by
                    // their total.
                    double total = 0;
                    for (double x : w) total += x;
                    for (int k = 0; k < n; ++k) {
                        double sum = 0; // the sum over every sample
                        // Phases are taken from the window's centre; the weights are symmetric, so
                        // the sine parts cancel and the cosine sum is the whole response.
                        for (int i = 0; i < L; ++i)
                            sum += w[std::size_t(i)] / total *
                                   std::cos(2 * std::numbers::pi * (i - (L - 1) / 2.0) / r.lam[std::size_t(k)]);
                        EXPECT_NEAR((*transfer)[std::size_t(k)], sum, 1e-5) << "wavelength " << r.lam[std::size_t(k)];
                    }
                }
            }
}
