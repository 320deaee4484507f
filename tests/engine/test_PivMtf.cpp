// Spatial response of the engine to a sinusoidal displacement, against the
// modulation-transfer model that the Process tab shows.

#include "engine/mtfPIV.h"
#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <limits>
#include <numbers>

using namespace Fluxa_lib;

namespace {

struct Preset {
    const char* name;
    int winA, winB, semi, intIniz, intVel, nFinal;
};

// Amplitude of the u component at the given wavelength (least squares on interior rows).
double measuredAmplitude(const PIV& piv, double wavelength, double margin, int height) {
    std::vector<double> ys, us;
    for (int i = 0; i < piv.u.rows(); ++i)
        for (int j = 0; j < piv.u.cols(); ++j) {
            const double y = piv.y(i, j), x = piv.x(i, j);
            if (y < margin || y > height - margin || x < margin || x > height - margin) continue;
            ys.push_back(y);
            us.push_back(piv.u(i, j));
        }
    Eigen::MatrixXd A(ys.size(), 3);
    Eigen::VectorXd b(ys.size());
    for (size_t k = 0; k < ys.size(); ++k) {
        const double ph = 2 * std::numbers::pi * ys[k] / wavelength;
        A(k, 0) = std::sin(ph);
        A(k, 1) = std::cos(ph);
        A(k, 2) = 1;
        b(k) = us[k];
    }
    const Eigen::VectorXd s = A.colPivHouseholderQr().solve(b);
    return std::hypot(s(0), s(1));
}

double runSinusoid(const Preset& p, double wavelength, double amplitude, int size, int seed) {
    PIV piv;
    enginetest::setRows(piv, {64, 32}, {16, 8}, p.winA, p.winB, p.semi, 0);
    piv.Inp.IntIniz = piv.Inp.IntFin = p.intIniz;
    piv.Inp.IntVel = p.intVel;
    piv.Inp.NIterazioni = p.nFinal;
    piv.Inp.FlagNumThreads = 4;
    synthpiv::Params sp;
    sp.width = sp.height = size;
    sp.bits = 16;
    sp.seed = seed;
    sp.density = 0.08;
    sp.diameter = 3;
    enginetest::setPair(piv, sp, synthpiv::Field::sinusoid(amplitude, wavelength));
    EXPECT_EQ(piv.PIV_Run(), 0);
    return measuredAmplitude(piv, wavelength, 24, size) / amplitude;
}

} // namespace

TEST(PivMtf, AmplitudeRatioMatchesTheModel) {
    const Preset presets[] = {
        {"standard", 0, 0, 0, 53, 52, 2},
        {"advanced", 2, 2, 0, 57, 53, 2},
        {"high resolution", 2, 2, 3, 57, 53, 10},
    };
    for (const Preset& p : presets) {
        for (double windows : {2.0, 4.0}) {
            const double lam = windows * 32;
            const double n = 1 + p.nFinal; // iterations at the finest level
            const MtfResult m = mtfPIV1(32, p.winA, p.semi, p.winB, 8, p.intVel, 8 / lam, lam / 4, 1, {n});
            const double expected = m.MTF[0][0];
            const double measured = runSinusoid(p, lam, 0.3, 256, 21); // small: the model is linear
            EXPECT_NEAR(measured, expected, 0.03) << p.name << " at " << lam << " px";
        }
    }
}

TEST(PivMtf, UnstableSettingGrowsWithTheIterations) {
    // top-hat 32 windows, velocity half-width 2, spacing 4, quadratic B-spline predictor
    auto rmsAfter = [](int nFinal) {
        PIV piv;
        enginetest::setRows(piv, {32}, {4}, 0, 0, 2, 0);
        piv.Inp.IntVel = 52;
        piv.Inp.NIterazioni = nFinal;
        piv.Inp.FlagValid = 0;
        piv.Inp.FlagSecMax = 0;
        piv.Inp.FlagNumThreads = 4;
        synthpiv::Params sp;
        sp.width = sp.height = 192;
        sp.bits = 16;
        sp.seed = 8;
        const synthpiv::Field f = synthpiv::Field::uniform(1.3, 0.6);
        enginetest::setPair(piv, sp, f);
        EXPECT_EQ(piv.PIV_Run(), 0);
        return enginetest::errors(piv, f, 192, 192, 24).rms;
    };
    const MtfResult m = mtfPIV1(32, 0, 2, 0, 4, 52, 0.5, 48, 1000, {std::numeric_limits<double>::infinity()});
    ASSERT_EQ(m.flagUnstable, 1);
    const double early = rmsAfter(2), late = rmsAfter(20);
    EXPECT_GT(late, 3 * early) << "early " << early << " late " << late;
}
