// Accuracy of the engine on synthetic images with a known displacement.

#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace Fluxa_lib;

namespace {

constexpr int imageSize = 256;

using enginetest::accurateSetup;
using enginetest::accuracyImages;

enginetest::ErrorStats measure(const synthpiv::Field& f, std::uint64_t seed) {
    PIV piv;
    accurateSetup(piv);
    enginetest::setPair(piv, accuracyImages(seed), f);
    EXPECT_EQ(piv.PIV_Run(), 0);
    EXPECT_EQ(piv.PD.NVect.back(), piv.u.size()) << "no vector should need replacing";
    return enginetest::errors(piv, f, imageSize, imageSize, 24);
}

// Worst bias and random error of one family over the fractions 0, 0.1, ... 0.9.
struct Worst {
    double bias = 0, random = 0;
};

// Each run measures two fractions: u = 3 + f and v = -(1 + g) with g = f + 0.5 (mod 1); the
// bias at g is the mean error of v with its sign turned, as v moves the other way.
Worst worstOverFractions(int intIniz, int intVel) {
    constexpr int size = 128;
    Worst w;
    for (int k = 0; k < 5; ++k) {
        const double f = k / 10.0, g = f + 0.5;
        const synthpiv::Field field = synthpiv::Field::uniform(3 + f, -1 - g);
        PIV piv;
        accurateSetup(piv, intIniz, intVel);
        piv.Inp.FlagNumThreads = 2;
        enginetest::setPair(piv, accuracyImages(300 + k, size), field);
        EXPECT_EQ(piv.PIV_Run(), 0);
        const enginetest::ErrorStats e = enginetest::errors(piv, field, size, size, 24);
        w.bias = std::max({w.bias, std::abs(e.meanU), std::abs(e.meanV)});
        w.random = std::max({w.random, e.stdU, e.stdV});
    }
    return w;
}

struct FamilyBound {
    int code;
    double bias, random; // pixels
};

} // namespace

TEST(PivAccuracy, UniformShiftsAtEveryFraction) {
    for (int k = 0; k <= 9; ++k) {
        const double fr = k / 10.0;
        const synthpiv::Field f = synthpiv::Field::uniform(3 + fr, -1 - fr);
        const enginetest::ErrorStats e = measure(f, 11 + k);
        SCOPED_TRACE("fraction " + std::to_string(fr));
        EXPECT_GT(e.n, 100);
        EXPECT_LE(std::abs(e.meanU), 0.005);
        EXPECT_LE(std::abs(e.meanV), 0.005);
        EXPECT_LE(e.stdU, 0.005);
        EXPECT_LE(e.stdV, 0.005);
    }
}

TEST(PivAccuracy, ShearAndVortex) {
    const enginetest::ErrorStats shear = measure(synthpiv::Field::shearFlow(0.03, imageSize / 2.0), 5);
    EXPECT_LE(shear.rms, 0.05);
    const enginetest::ErrorStats vortex = measure(synthpiv::Field::vortex(2000, 80, imageSize / 2.0, imageSize / 2.0), 6);
    EXPECT_LE(vortex.rms, 0.05);
}

TEST(PivAccuracy, EveryImageInterpolationWithinWhatItsOrderAllows) {
    // 2.5-pixel particles, 32-pixel windows; bounds about a third above the worst measured.
    const FamilyBound families[] = {
        {0, 0.02, 0.08},     // none: whole-pixel moves, mixed where the predictor rounds both ways
        {1, 0.065, 0.008},   // simplex
        {3, 0.045, 0.045},   // moving windows: no deformation, the peak fit locks on
        {4, 0.045, 0.045},   //
        {5, 0.085, 0.008},   // bilinear
        {2, 0.15, 0.009},    // biquadratic: a three-sample kernel shifts fine detail less than bilinear
        {7, 0.095, 0.008},   // bicubic convolution
        {6, 0.023, 0.007},   // bicubic spline
        {10, 0.028, 0.007},  // linear revitalized
        {23, 0.115, 0.008},  // shift theorem, 3 to 20 samples
        {24, 0.042, 0.007},  //
        {27, 0.009, 0.008},  //
        {30, 0.0035, 0.007}, //
        {40, 0.0035, 0.007}, //
        {41, 0.45, 0.085},   // sinc, half-width 1 to 10
        {42, 0.046, 0.008},  //
        {45, 0.0035, 0.007}, //
        {50, 0.0035, 0.007}, //
        {52, 0.066, 0.007},  // B-spline, orders 2 to 20
        {53, 0.023, 0.007},  //
        {55, 0.008, 0.007},  //
        {57, 0.0045, 0.007}, //
        {70, 0.0035, 0.007}, //
    };
    std::map<int, Worst> table;
    for (const FamilyBound& f : families) {
        const Worst w = table[f.code] = worstOverFractions(f.code, 53);
        EXPECT_LE(w.bias, f.bias) << "IntIniz " << f.code;
        EXPECT_LE(w.random, f.random) << "IntIniz " << f.code;
    }
    // the shift theorem and sinc families improve as their kernel grows (within the error of
    // the estimate once the error is small)
    for (const auto& codes : {std::vector<int>{23, 24, 27, 30, 40}, std::vector<int>{41, 42, 45, 50}})
        for (size_t k = 1; k < codes.size(); ++k) {
            const Worst &w = table[codes[k]], &prev = table[codes[k - 1]];
            EXPECT_LE(w.bias, 1.1 * prev.bias + 0.001) << "IntIniz " << codes[k];
            EXPECT_LE(w.random, 1.1 * prev.random + 0.002) << "IntIniz " << codes[k];
        }
}

TEST(PivAccuracy, EveryVelocityInterpolationOnUniformShifts) {
    // a uniform field is exact for every predictor: the bias is the image interpolation's
    for (int code : {1, 2, 3, 4, 5, 52, 53, 57, 70}) {
        const Worst w = worstOverFractions(57, code);
        EXPECT_LE(w.bias, 0.005) << "IntVel " << code;
        EXPECT_LE(w.random, 0.008) << "IntVel " << code;
    }
}
