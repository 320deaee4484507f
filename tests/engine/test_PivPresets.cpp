// Every process type's settings run and measure a known shift.

#include "tests/engine/EngineTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fluxa_lib;

namespace {

// Engine settings of the process types, as the engine set-up gives them.
struct ProcessType {
    const char* name;
    int intIniz, intVel, nFinal, win, semi, adaptive;
    double tolerance; // |mean error| in pixels
};

const ProcessType processTypes[] = {
    {"preview", 3, 1, 0, 0, 0, 0, 0.04}, // moving windows: the peak fit locks on whole pixels
    // Linear on triangles gives about 0.13 px on this shift: it moves fine detail by only
    // part of a sub-pixel shift, the most along the diagonal it does not interpolate across.
    {"fast", 1, 1, 1, 0, 0, 0, 0.16},
    {"standard", 53, 52, 2, 0, 0, 0, 0.02},
    {"advanced", 57, 53, 2, 2, 0, 0, 0.02},
    {"high resolution", 57, 53, 10, 2, 3, 0, 0.02},
    {"adaptative resolution", 57, 53, 20, 2, 3, 2, 0.02},
};

} // namespace

TEST(PivPresets, EveryProcessTypeMeasuresAShift) {
    synthpiv::Params sp;
    sp.width = sp.height = 192;
    sp.seed = 17;
    const synthpiv::Field f = synthpiv::Field::uniform(2.3, -1.6);
    for (const ProcessType& t : processTypes) {
        PIV piv;
        const IntVector sizes{64, 32}, spacing{32, 16};
        const size_t rows = t.adaptive ? 3 : 2; // the adaptive process adds a row
        IntVector semi(rows, t.semi);
        if (t.adaptive) semi.back() = 16;
        piv.SetVect(sizes, spacing, sizes, spacing);
        piv.SetWindowingVect(IntVector(rows, -4), IntVector(rows, t.win), IntVector(rows, t.win), semi,
                             IntVector(rows, 0));
        piv.Inp.IntIniz = piv.Inp.IntFin = t.intIniz;
        piv.Inp.IntVel = t.intVel;
        piv.Inp.NIterazioni = t.nFinal + t.adaptive;
        piv.Inp.flagAdaptive = t.adaptive;
        piv.Inp.LarMin = 1;
        piv.Inp.LarMax = 16;
        enginetest::setPair(piv, sp, f);
        ASSERT_EQ(piv.PIV_Run(), 0) << t.name;
        const enginetest::ErrorStats e = enginetest::errors(piv, f, 192, 192, 24);
        EXPECT_LE(std::abs(e.meanU), t.tolerance) << t.name;
        EXPECT_LE(std::abs(e.meanV), t.tolerance) << t.name;
        EXPECT_EQ(piv.PD.It.size(), sizes.size() + piv.Inp.NIterazioni) << t.name;
        EXPECT_GT(piv.PD.NVect.back(), 0.9 * piv.u.size()) << t.name;
    }
}

TEST(PivPresets, PeakFitsAndReplacementsAgree) {
    synthpiv::Params sp;
    sp.width = sp.height = 128;
    sp.seed = 4;
    const synthpiv::Field f = synthpiv::Field::uniform(-1.4, 2.7);
    for (int fit : {3, 4, 5}) {
        for (int replace : {0, 1, 2}) {
            PIV piv;
            enginetest::setRows(piv, {64, 32}, {32, 16});
            piv.Inp.IntCorr = fit;
            piv.Inp.FlagCorrezioneVel = replace;
            enginetest::setPair(piv, sp, f);
            ASSERT_EQ(piv.PIV_Run(), 0);
            const enginetest::ErrorStats e = enginetest::errors(piv, f, 128, 128, 20);
            EXPECT_LE(e.rms, 0.03) << "fit " << fit << " replacement " << replace;
        }
    }
}
