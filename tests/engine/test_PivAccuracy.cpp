// Accuracy of the engine on synthetic images with a known displacement.

#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

using namespace Fluxa_lib;

namespace {

constexpr int imageSize = 256;

synthpiv::Params accuracyImages(std::uint64_t seed) {
    synthpiv::Params p;
    p.width = p.height = imageSize;
    p.diameter = 2.5;
    p.density = 0.05;
    p.bits = 16;
    p.seed = seed;
    return p;
}

// Windows 64 then 32, Blackman-free top hats, B-spline images, direct correlation at the end.
void accurateSetup(PIV& piv) {
    enginetest::setRows(piv, {64, 32}, {32, 16}, 0, 0, 0, 1);
    piv.Inp.IntIniz = piv.Inp.IntFin = 57;
    piv.Inp.IntVel = 53;
    piv.Inp.NIterazioni = 2;
}

enginetest::ErrorStats measure(const synthpiv::Field& f, std::uint64_t seed) {
    PIV piv;
    accurateSetup(piv);
    enginetest::setPair(piv, accuracyImages(seed), f);
    EXPECT_EQ(piv.PIV_Run(), 0);
    EXPECT_EQ(piv.PD.NVect.back(), piv.u.size()) << "no vector should need replacing";
    return enginetest::errors(piv, f, imageSize, imageSize, 24);
}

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
