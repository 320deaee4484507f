// Spatial response of the engine to a sinusoidal displacement, against the
// modulation-transfer model that the Process tab shows; validation on smooth fields.

#include "engine/mtfPIV.h"
#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace Fluxa_lib;

namespace {

constexpr int imageSize = 256;

// A process type as the engine set-up gives it, on windows 64 then 32 with spacings 16, 8.
struct Preset {
    const char* name;
    int win, semi, intIniz, intVel, nFinal, adaptive;
    int spacing = 8;
};

void setPreset(PIV& piv, const Preset& p) {
    enginetest::setProcessType(piv, {p.win, p.semi, p.intIniz, p.intVel, p.nFinal, p.adaptive}, {64, 32},
                               {2 * p.spacing, p.spacing});
    piv.Inp.FlagNumThreads = 2;
}

// Amplitude of the u component at the given wavelength (least squares on interior rows).
double measuredAmplitude(const PIV& piv, double wavelength, double margin, int size) {
    std::vector<double> ys, us;
    for (int i = 0; i < piv.u.rows(); ++i)
        for (int j = 0; j < piv.u.cols(); ++j) {
            const double y = piv.y(i, j), x = piv.x(i, j);
            if (y < margin || y > size - margin || x < margin || x > size - margin) continue;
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

struct Response {
    double ratio = 0;    // measured amplitude / true amplitude
    double replaced = 0; // fraction of the vectors replaced at the last iteration
};

Response runSinusoid(const Preset& p, double wavelength, double amplitude, bool validation = true, int seed = 21) {
    PIV piv;
    setPreset(piv, p);
    if (!validation) {
        piv.Inp.FlagValid = 0;
        piv.Inp.FlagSecMax = 0;
    }
    synthpiv::Params sp;
    sp.width = sp.height = imageSize;
    sp.bits = 16;
    sp.seed = seed;
    sp.density = 0.08;
    sp.diameter = 3;
    enginetest::setPair(piv, sp, synthpiv::Field::sinusoid(amplitude, wavelength));
    EXPECT_EQ(piv.PIV_Run(), 0);
    Response r;
    r.ratio = measuredAmplitude(piv, wavelength, 24, imageSize) / amplitude;
    r.replaced = 1.0 - static_cast<double>(piv.PD.NVect.back()) / piv.u.size();
    return r;
}

// The model's response after the iterations at the finest level. `gain` is the share of a
// sub-pixel shift that the image interpolation really applies (1 for an ideal one): the
// predictor then meets a residual the deformation left, and the iteration converges to
// x = c (b - gain a) instead of c (b - a).
double modelResponse(const Preset& p, double wavelength, double gain = 1.0) {
    const int Wa = 32, Wc = p.spacing;
    const double n = 1 + p.nFinal + p.adaptive; // iterations at the finest level
    const MtfResult m = mtfPIV1(Wa, p.win, p.semi, p.win, Wc, p.intVel, Wc / wavelength, wavelength / 4, 1, {n});
    const double a = m.a[0], b = m.b[0], c = m.c[0];
    const double x = c * (b - gain * a);
    return std::abs(1 - x) < 1e-12 ? a * n : a * (1 - std::pow(x, n)) / (1 - x);
}

} // namespace

TEST(PivMtf, EveryProcessTypeFollowsTheModel) {
    const Preset presets[] = {
        {"standard", 0, 0, 53, 52, 2, 0},
        {"advanced", 2, 0, 57, 53, 2, 0},
        {"high resolution", 2, 3, 57, 53, 10, 0},
        {"adaptative resolution", 2, 3, 57, 53, 20, 2},
    };
    for (const Preset& p : presets) {
        for (double windows : {2.0, 4.0}) {
            const double lam = windows * 32;
            const double measured = runSinusoid(p, lam, 0.3).ratio; // small: the model is linear
            EXPECT_NEAR(measured, modelResponse(p, lam), 0.03) << p.name << " at " << lam << " px";
        }
    }
}

TEST(PivMtf, FastProcessFollowsTheModelOfItsInterpolation) {
    // Linear interpolation on triangles moves fine detail by about 0.82 of a sub-pixel
    // shift: the field converges above the ideal model (by 0.07 at two windows and 0.15
    // at four), as the model with that gain predicts.
    const Preset fast{"fast", 0, 0, 1, 1, 1, 0};
    for (double windows : {2.0, 4.0}) {
        const double lam = windows * 32;
        const double measured = runSinusoid(fast, lam, 0.3).ratio;
        EXPECT_GT(measured - modelResponse(fast, lam), 0.04) << lam;
        EXPECT_NEAR(measured, modelResponse(fast, lam, 0.82), 0.03) << lam;
    }
}

TEST(PivMtf, EveryVelocityInterpolationFollowsTheModel) {
    // windows of the high-resolution type, where the predictor enters the model
    for (int code : {1, 2, 3, 4, 5, 52, 53, 57, 70}) {
        const Preset p{"predictor", 2, 3, 57, code, 2, 0};
        for (double windows : {2.0, 4.0}) {
            const double lam = windows * 32;
            const double measured = runSinusoid(p, lam, 0.3).ratio;
            EXPECT_NEAR(measured, modelResponse(p, lam), 0.03) << "IntVel " << code << " at " << lam << " px";
        }
    }
}

TEST(PivMtf, ValidationKeepsSmoothFields) {
    // A 2-pixel sinusoid sampled by eight or more grid spacings per wavelength: the median
    // test with the record's defaults leaves it alone, and the response is the model's.
    // (At four spacings the crests sit on rows whose neighbours agree among themselves,
    // and the normalised median test flags any crest above 1 px by its definition.)
    const Preset presets[] = {
        {"standard", 0, 0, 53, 52, 2, 0},
        {"high resolution", 2, 3, 57, 53, 10, 0},
    };
    for (const Preset& p : presets) {
        for (double perSpacing : {8.0, 12.0}) {
            const double lam = perSpacing * p.spacing;
            const Response on = runSinusoid(p, lam, 2.0);
            EXPECT_LE(on.replaced, 0.01) << p.name << " at " << lam << " px";
            EXPECT_NEAR(on.ratio, modelResponse(p, lam), 0.03) << p.name << " at " << lam << " px";
        }
    }
}

TEST(PivMtf, ValidationStillCatchesOutliersInASmoothField) {
    // Final windows of 32 at a spacing of 32 over a smooth 2-pixel sinusoid (eight spacings
    // per wavelength); three windows show particles that move otherwise: single outliers.
    constexpr int size = 384;
    const synthpiv::Field f = synthpiv::Field::sinusoid(2.0, 256);
    synthpiv::Params sp;
    sp.width = sp.height = size;
    sp.bits = 16;
    sp.seed = 5;
    sp.density = 0.08;
    const synthpiv::Pair pair = synthpiv::generate(sp, f);
    ImageF a = enginetest::toImage(pair.a), b = enginetest::toImage(pair.b);
    sp.seed = 77;
    const synthpiv::Pair other = synthpiv::generate(sp, synthpiv::Field::uniform(5, -4));
    const std::pair<int, int> blocks[] = {{112, 112}, {208, 272}, {272, 48}}; // whole final windows
    for (const auto& [r, c] : blocks) {
        a.block(r, c, 32, 32) = enginetest::toImage(other.a).block(r, c, 32, 32);
        b.block(r, c, 32, 32) = enginetest::toImage(other.b).block(r, c, 32, 32);
    }
    PIV piv;
    setPreset(piv, Preset{"standard", 0, 0, 53, 52, 2, 0, 32});
    piv.SetImg(a, b);
    ASSERT_EQ(piv.PIV_Run(), 0);
    int replaced = 0, wrong = 0;
    for (int i = 0; i < piv.u.rows(); ++i)
        for (int j = 0; j < piv.u.cols(); ++j) {
            const bool isBlock = std::any_of(std::begin(blocks), std::end(blocks), [&](const auto& rc) {
                return piv.y(i, j) == rc.first + 16 && piv.x(i, j) == rc.second + 16;
            });
            const bool wasReplaced = piv.Info(i, j) == piv.Inp.InfoNo;
            EXPECT_EQ(wasReplaced, isBlock) << "vector at " << piv.x(i, j) << ", " << piv.y(i, j);
            replaced += wasReplaced;
            // a replacement is the neighbours' average, which cuts a crest of the sinusoid
            const double tolerance = wasReplaced ? 0.6 : 0.3;
            const synthpiv::Displacement d = f.at(piv.x(i, j), piv.y(i, j));
            wrong += std::abs(piv.u(i, j) - d.u) > tolerance || std::abs(piv.v(i, j) - d.v) > tolerance;
        }
    EXPECT_EQ(replaced, 3);
    EXPECT_EQ(wrong, 0);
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
