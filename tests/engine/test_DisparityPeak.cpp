// The peak search of a disparity window's map and the median test of the
// disparity vectors, on maps and grids made to show what each setting does.

#include "engine/DisparityPeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Fluxa_lib;

namespace {

// A map of h rows (across the epipolar line) and w columns (along it).
struct Map {
    int h = 41, w = 128;
    std::vector<float> v = std::vector<float>(static_cast<size_t>(h) * w, 0.f);
    // A Gaussian peak at (s, t) from the map's centre.
    Map& gauss(double height, double s, double t, double sigmaS, double sigmaT) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const double ds = c - w / 2 - s, dt = r - (h - 1) / 2.0 - t;
                at(r, c) += static_cast<float>(
                    height * std::exp(-0.5 * (ds * ds / (sigmaS * sigmaS) + dt * dt / (sigmaT * sigmaT))));
            }
        return *this;
    }
    Map& spike(double height, int s, int t) {
        at((h - 1) / 2 + t, w / 2 + s) += static_cast<float>(height);
        return *this;
    }
    Map& noise(double sd, unsigned seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0, sd);
        for (float& x : v) x += static_cast<float>(n(rng));
        return *this;
    }
    // Neighbouring points alike, as in a correlation map: a moving average
    // over (2 r + 1)^2 points, wrapping round.
    Map& smooth(int r) {
        std::vector<float> out(v.size());
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                double s = 0;
                for (int di = -r; di <= r; ++di)
                    for (int dj = -r; dj <= r; ++dj) s += at((i + di + h) % h, (j + dj + w) % w);
                out[static_cast<size_t>(i) * w + j] = static_cast<float>(s / ((2 * r + 1) * (2 * r + 1)));
            }
        v = std::move(out);
        return *this;
    }
    float& at(int r, int c) { return v[static_cast<size_t>(r) * w + c]; }
    DispPeak peak(int filter, double threshold) const { return findDispPeak(v.data(), h, w, filter, threshold); }
};

} // namespace

TEST(DisparityPeak, BarycentreOfAPeakForAnyThresholdAndFilter) {
    const Map m = Map().gauss(0.4, 5.3, -2.4, 3.0, 1.5);
    // The fewer the points a high threshold leaves, the nearer the
    // barycentre comes to the pixels; 1 leaves the highest pixel alone.
    struct Case {
        double threshold, tolerance;
    };
    for (const Case& c : {Case{0.1, 0.01}, Case{0.3, 0.02}, Case{0.5, 0.05}, Case{0.9, 0.5}}) {
        for (int filter : {0, 5, 10}) {
            SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", filter " << filter);
            const DispPeak p = m.peak(filter, c.threshold);
            ASSERT_TRUE(p.accepted());
            EXPECT_NEAR(p.s, 5.3, c.tolerance);
            EXPECT_NEAR(p.t, -2.4, c.tolerance);
            // the spread of the points tells the difference of the Gaussian's
            // variances along and across
            if (c.threshold <= 0.5) {
                EXPECT_NEAR((p.varS - p.varT) / truncatedVarianceShare(c.threshold), 9.0 - 2.25, 0.5);
            }
        }
    }
    const DispPeak top = m.peak(0, 1.0);
    ASSERT_TRUE(top.found);
    EXPECT_EQ(top.s, 5);
    EXPECT_EQ(top.t, -2);
}

TEST(DisparityPeak, TheThresholdChoosesThePointsOfTheBarycentre) {
    // a shoulder at 0.4 of the peak's height, 8 pixels along the line
    const Map m = Map().gauss(1.0, 0, 0, 2, 1.5).gauss(0.4, 8, 0, 2, 1.5);
    struct Case {
        double threshold;
        bool withShoulder;
    };
    for (const Case& c : {Case{0.05, true}, Case{0.1, true}, Case{0.45, false}, Case{0.7, false}}) {
        SCOPED_TRACE(c.threshold);
        const DispPeak p = m.peak(0, c.threshold);
        ASSERT_TRUE(p.found);
        if (c.withShoulder)
            EXPECT_GT(p.s, 1.0);
        else
            EXPECT_NEAR(p.s, 0.0, 0.05);
    }
}

TEST(DisparityPeak, TheFilterHalfWidthIsInPixels) {
    // a broad peak and, 50 pixels away, one pixel higher than it: only
    // smoothing over more than a pixel finds the broad one
    const Map m = Map().gauss(0.5, -20, 0, 4, 2).spike(0.6, 30, 0);
    struct Case {
        int filter;
        double s;
    };
    for (const Case& c : {Case{0, 30.0}, Case{1, -20.0}, Case{2, -20.0}, Case{10, -20.0}}) {
        SCOPED_TRACE(c.filter);
        const DispPeak p = m.peak(c.filter, 0.5);
        ASSERT_TRUE(p.found);
        EXPECT_NEAR(p.s, c.s, 0.05);
    }
}

TEST(DisparityPeak, APeakReachingTheBorderIsNotFound) {
    struct Case {
        double s, t;
        bool found;
    };
    for (const Case& c : {Case{0, 0, true}, Case{0, 17, true}, Case{0, 20, false}, Case{0, -20, false},
                          Case{-63, 0, false}, Case{62, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.s << ", " << c.t);
        EXPECT_EQ(Map().gauss(0.4, c.s, c.t, 2, 1.2).peak(3, 0.5).found, c.found);
    }
}

TEST(DisparityPeak, OnlyAPeakStandingOutOfTheNoiseIsAccepted) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const DispPeak noise = Map().noise(0.05, seed).peak(3, 0.5);
        EXPECT_FALSE(noise.accepted()) << noise.snr;
        EXPECT_LT(noise.snr, kDispMinPeakSnr);
        const DispPeak peak = Map().noise(0.05, seed).gauss(0.3, 10, 1, 3, 1.5).peak(3, 0.5);
        EXPECT_TRUE(peak.accepted()) << peak.snr;
        EXPECT_NEAR(peak.s, 10, 0.5);
    }
    // nothing above zero: nothing found
    EXPECT_FALSE(Map().gauss(-0.3, 0, 0, 3, 3).peak(0, 0.5).found);
}

TEST(DisparityPeak, AThresholdBelowTheNoiseStillStopsAtThePeak) {
    // Half the points of a correlation map lie above 0: joined to the peak
    // they reach the border. The points of the barycentre stay above the
    // map's noise whatever the threshold.
    for (unsigned seed : {1u, 2u, 3u, 4u})
        for (double threshold : {0.0, 0.01, 0.05}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", threshold " << threshold);
            const DispPeak p = Map().noise(0.05, seed).smooth(1).gauss(0.3, 10, 1, 3, 1.5).peak(3, threshold);
            ASSERT_TRUE(p.accepted()) << p.snr;
            EXPECT_NEAR(p.s, 10, 0.3);
            EXPECT_NEAR(p.t, 1, 0.3);
            EXPECT_GT(p.level, threshold) << "the level the noise asked for";
            EXPECT_LT(p.level, 0.5);
        }
}

TEST(DisparityPeak, TruncatedVarianceShare) {
    EXPECT_EQ(truncatedVarianceShare(0), 1.0);
    EXPECT_EQ(truncatedVarianceShare(1), 0.0);
    EXPECT_NEAR(truncatedVarianceShare(0.5), 0.21713, 1e-5);
    EXPECT_GT(truncatedVarianceShare(0.1), truncatedVarianceShare(0.5));
}

// A 4 x 4 grid of equal vectors with two outliers side by side: the large one
// hides the small one from the first round.
TEST(DisparityMedianTest, RoundsAndThresholdDropWhatTheyShould) {
    const int ny = 4, nx = 4;
    std::vector<std::array<double, 2>> d(ny * nx, {1.0, 0.0});
    const int big = 1 * nx + 1, small = 1 * nx + 2;
    d[big] = {101.0, 0.0};
    d[small] = {6.0, 0.0};
    struct Case {
        int rounds;
        double numStd;
        bool bigKept, smallKept;
    };
    for (const Case& c : {Case{0, 3, true, true}, Case{1, 3, false, true}, Case{2, 3, false, false},
                          Case{5, 3, false, false}, Case{5, 30, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.rounds << " rounds, " << c.numStd << " std");
        std::vector<char> valid(ny * nx, 1);
        dispMedianTest(valid, d, ny, nx, c.rounds, c.numStd);
        EXPECT_EQ(bool(valid[big]), c.bigKept);
        EXPECT_EQ(bool(valid[small]), c.smallKept);
        int others = 0;
        for (int k = 0; k < ny * nx; ++k) others += k != big && k != small && valid[k];
        EXPECT_EQ(others, ny * nx - 2) << "the equal vectors stay";
    }
}

TEST(DisparityMedianTest, VectorsWithinATenthOfAPixelAlwaysPass) {
    std::vector<std::array<double, 2>> d(9, {0.0, 0.0});
    d[4] = {0.05, 0.0};
    std::vector<char> valid(9, 1);
    dispMedianTest(valid, d, 3, 3, 5, 1.0);
    for (char v : valid) EXPECT_TRUE(v);
    // invalid vectors are neither tested nor neighbours
    std::vector<char> one(9, 0);
    one[4] = 1;
    dispMedianTest(one, d, 3, 3, 5, 0.0);
    EXPECT_TRUE(one[4]);
}
