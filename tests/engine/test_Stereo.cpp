// Stereo PIV and the disparity correction on synthetic two-camera scenes.

#include "engine/Stereo.h"
#include "tests/engine/EngineTestUtil.h"
#include "tools/synthstereo/SynthStereo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fluxa_lib;

namespace {

// A smooth 3-D field, mm per frame interval.
std::array<double, 3> field(double x, double y, double) { return {0.3 + 0.004 * y, -0.2 + 0.003 * x, 0.15}; }

// The laser plane is z = 0.5 + 0.02 x - 0.01 y, in mm. Callers change single fields of the
// returned copy, so an edit here reaches every stereo and disparity test that does not override
// that field.
synthstereo::Params sceneParams() {
    synthstereo::Params p;
    p.width = p.height = 320;
    p.plane = {0.5, 0.02, -0.01};
    p.sheetThickness = 0.4;
    p.camera.k1 = -0.02;
    return p;
}

// The view points into the pixels of img and takes the height before the width; the image must
// outlive it.
ImageView16 view(const synthstereo::Image16& img) { return {img.data.data(), img.height, img.width}; }

// Images are indexed by camera, then by frame. With swap the outer index turns from c to 1 - c
// while f stays, so the cameras trade places but each one's frames keep their time order.
StereoImages views(const synthstereo::Scene& s, bool swap = false) {
    StereoImages v;
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 2; ++f) v[c][f] = view(s.images[swap ? 1 - c : c][f]);
    return v;
}

// Pass the same swap here and to views(): constants and images are paired by position, and
// exchanging only one would dewarp each camera with the other's calibration. Nothing is computed
// from the region yet; callers follow with evalCommonZone().
void setGeometry(StereoBase& st, const synthstereo::Params& p, const synthstereo::Scene& s, bool swap = false) {
    st.setCalConst(s.model, 19, {s.constants[swap ? 1 : 0], s.constants[swap ? 0 : 1]});
    const auto reg = synthstereo::commonRegion(p, 1.0);
    st.dataProc.xinfZC = reg[0];
    st.dataProc.xsupZC = reg[1];
    st.dataProc.yinfZC = reg[2];
    st.dataProc.ysupZC = reg[3];
    st.dataProc.ImgH = p.height;
    st.dataProc.ImgW = p.width;
}

// The scene is generated once for the suite and shared through static members, so tests must only
// read it; the views given to the engine point straight into it.
struct StereoFixture : ::testing::Test {
    static void SetUpTestSuite() {
        params = sceneParams();
        // The field moves particles 0.15 mm along z per frame interval. In the 0.4 mm sheet of
        // sceneParams() that would be 37.5 %, and many more particles would leave between the two
        // frames.
        params.sheetThickness = 1.0; // the out-of-plane motion is 15 % of the sheet
        scene = synthstereo::generate(params, field);
    }
    static synthstereo::Params params;
    static synthstereo::Scene scene;

    // A stereo run in pixel units with the true plane; swap exchanges the cameras.
    static std::unique_ptr<Stereo> runStereo(bool swap, int flagRis = 1) {
        auto st = std::make_unique<Stereo>();
        // Defaults are loaded first, so that the settings below are the ones that stand.
        st->DefaultValues();
        enginetest::setRows(*st, {64, 32}, {32, 16});
        st->Inp.FlagNumThreads = 4;
        setGeometry(*st, params, scene, swap);
        st->SPIVIn.FlagRis = flagRis;
        // The interval is in microseconds and matters for the physical output of FlagRis 0; the
        // pixel results are compared without it.
        st->SPIVIn.dt = 500;
        for (int i = 0; i < 3; ++i) st->vect.PianoLaser[i] = static_cast<float>(params.plane[i]);
        st->evalCommonZone();
        st->initAlloc();
        // EXPECT, because an ASSERT macro returns void and cannot be used in a function that
        // returns a value.
        EXPECT_EQ(st->run(views(scene, swap)), 0);
        return st;
    }
};
synthstereo::Params StereoFixture::params;
synthstereo::Scene StereoFixture::scene;

} // namespace

TEST_F(StereoFixture, ThreeComponentsOfTheSyntheticField) {
    const auto st = runStereo(false);
    // Millimetres per pixel. The synthetic field is in mm and the run gives pixels, so true values
    // are divided by it.
    const double res = st->dataProc.RisxRadd;
    ASSERT_GT(res, 0);
    // maxD becomes the largest true displacement of any component, in pixels. All three errors are
    // judged against this one scale, so the smaller w gets no tighter limit than u.
    double maxD = 0, se[3] = {0, 0, 0}, biasW = 0;
    int n = 0;
    for (Eigen::Index r = 0; r < st->x.rows(); ++r)
        for (Eigen::Index c = 0; c < st->x.cols(); ++c) {
            // Grid positions are in pixels of the dewarped image, and the field must be evaluated
            // in world millimetres.
            const double X = st->worldX(st->x(r, c)), Y = st->worldY(st->y(r, c));
            const auto d = field(X, Y, 0);
            const double got[3] = {st->u(r, c), st->v(r, c), st->w(r, c)};
            for (int k = 0; k < 3; ++k) {
                const double e = got[k] - d[k] / res;
                se[k] += e * e;
                maxD = std::max(maxD, std::abs(d[k] / res));
            }
            // The sign is kept here, so a steady offset of w shows up separately from scatter,
            // which the squared sums cannot tell apart.
            biasW += st->w(r, c) - d[2] / res;
            EXPECT_NEAR(st->z(r, c) * res, params.plane[0] + params.plane[1] * X + params.plane[2] * Y, 1e-6); // the plane is held in floats
            ++n;
        }
    ASSERT_GT(n, 50);
    for (int k = 0; k < 3; ++k) {
        EXPECT_LT(std::sqrt(se[k] / n), 0.02 * maxD) << "component " << k;
        RecordProperty("rms" + std::to_string(k), std::to_string(std::sqrt(se[k] / n) / maxD));
    }
    RecordProperty("biasW", std::to_string(biasW / n));
    EXPECT_LT(std::abs(biasW / n), 0.01);
    EXPECT_FALSE(st->PD0.It.empty());
    EXPECT_FALSE(st->PD1.It.empty());
}

TEST_F(StereoFixture, ARunAfterTheLaserPlaneMovedUsesTheNewPlane) {
    auto st = runStereo(false);
    const Field2D u0 = st->u;
    ASSERT_EQ(st->run(views(scene)), 0);
    // Equality is exact although four threads work on the run: anything left over from the first
    // run that leaked into the second would show.
    EXPECT_TRUE((st->u == u0).all()); // the same pair again: the same field
    // Only the plane changes, with no new evalCommonZone() or initAlloc(), so run() itself has to
    // notice it. The height at the origin goes from 0.5 to 1.0 mm.
    st->vect.PianoLaser[0] += 0.5f;
    ASSERT_EQ(st->run(views(scene)), 0);
    const double res = st->dataProc.RisxRadd;
    const double X = st->worldX(st->x(3, 4)), Y = st->worldY(st->y(3, 4));
    EXPECT_NEAR(st->z(3, 4) * res, params.plane[0] + 0.5 + params.plane[1] * X + params.plane[2] * Y, 1e-6);
}

TEST_F(StereoFixture, SwappingTheCamerasGivesTheSameField) {
    const auto a = runStereo(false), b = runStereo(true);
    // The shapes must match before the element-wise differences below can be taken.
    ASSERT_EQ(a->u.rows(), b->u.rows());
    ASSERT_EQ(a->u.cols(), b->u.cols());
    EXPECT_LT((a->u - b->u).abs().maxCoeff(), 0.01);
    EXPECT_LT((a->v - b->v).abs().maxCoeff(), 0.01);
    EXPECT_LT((a->w - b->w).abs().maxCoeff(), 0.01);
}

TEST_F(StereoFixture, PhysicalUnitsAreMillimetresAndMetresPerSecond) {
    const auto px = runStereo(false, 1), mm = runStereo(false, 0);
    const double res = px->dataProc.RisxRadd;
    EXPECT_NEAR(mm->x(2, 3), px->worldX(px->x(2, 3)), 1e-9);
    EXPECT_NEAR(mm->y(2, 3), px->worldY(px->y(2, 3)), 1e-9);
    // pixels per pair * mm per pixel / 500 us = m/s
    EXPECT_NEAR(mm->u(2, 3), px->u(2, 3) * res * 1000 / 500, 1e-9);
    // The factor 1000 turns mm per microsecond into m/s, and it applies to w just as to the
    // in-plane components: one pixel gives 2 * res m/s at 500 us.
    EXPECT_NEAR(mm->w(2, 3), px->w(2, 3) * res * 1000 / 500, 1e-9);
}

TEST_F(StereoFixture, ImagesOfDifferentSizesAreRefused) {
    Stereo st;
    st.DefaultValues();
    setGeometry(st, params, scene);
    st.evalCommonZone();
    st.initAlloc();
    StereoImages v = views(scene);
    // Only the view is altered, to 319 rows against 320 in the others; the shared scene stays
    // intact, so views(scene) restores a valid set for the next case.
    v[1][1].rows -= 1;
    EXPECT_THROW(st.run(v), EngineError);
    v = views(scene);
    v[0][1].data = nullptr;
    EXPECT_THROW(st.run(v), EngineError);
}

TEST(StereoSetUp, RegionOutsideOneCameraIsAValueErrorNamingIt) {
    const auto p = sceneParams();
    Stereo st;
    st.setCalConst(14, 19, {synthstereo::cameraConstants(p, 0), synthstereo::cameraConstants(p, 1)});
    st.dataProc.ImgH = p.height;
    st.dataProc.ImgW = p.width;
    const auto reg = synthstereo::commonRegion(p, 1.0);
    st.dataProc.xinfZC = reg[0];
    st.dataProc.xsupZC = reg[1];
    st.dataProc.yinfZC = reg[2];
    st.dataProc.ysupZC = reg[3];
    // The unmodified region has to pass first, so that the later refusals can only come from the
    // changed limit.
    EXPECT_NO_THROW(st.evalCommonZone());
    // camera 0 sits on the +x side: its image ends first towards -x ... either way, a
    // region far along x leaves one camera's image
    st.dataProc.xsupZC = reg[1] + 6;
    // A try block instead of EXPECT_THROW, since the text of the reason is examined too.
    try {
        st.evalCommonZone();
        ADD_FAILURE() << "accepted";
    } catch (const EngineValueError& e) {
        const std::string r = e.reason();
        // rfind with position 0 matches only at the start, which makes this a prefix test.
        EXPECT_EQ(r.rfind("********** Error ", 0), 0u) << r;
        EXPECT_NE(r.find(" **********"), std::string::npos) << r;
        EXPECT_NE(r.find("camera "), std::string::npos) << r;
        EXPECT_TRUE(r.find("camera 2") == std::string::npos) << r;
    }
    EXPECT_GT(st.dataProc.RisxRadd, 0);
    // A region of zero width.
    st.dataProc.xsupZC = st.dataProc.xinfZC;
    EXPECT_THROW(st.evalCommonZone(), EngineValueError);
    st.dataProc.xsupZC = 1e6; // a dewarped image no memory holds
    EXPECT_THROW(st.evalCommonZone(), EngineValueError);
}

TEST(StereoSetUp, CalibrationConstantsAreChecked) {
    const auto p = sceneParams();
    const auto k = synthstereo::cameraConstants(p, 0);
    Stereo st;
    auto shortK = k;
    shortK.pop_back();
    // Four refusals: one camera a constant short, a count of 18 for model 14, model 34 with 19
    // constants, and constants for one camera only.
    EXPECT_THROW(st.setCalConst(14, 19, {k, shortK}), EngineError);
    EXPECT_THROW(st.setCalConst(14, 18, {shortK, shortK}), EngineError);
    EXPECT_THROW(st.setCalConst(34, 19, {k, k}), EngineError);
    EXPECT_THROW(st.setCalConst(14, 19, {k}), EngineError);
    // A refused call must leave the object uncalibrated, not half set.
    EXPECT_FALSE(st.hasCalibration());
    EXPECT_THROW(st.evalCommonZone(), EngineError);
    st.setCalConst(14, 19, {k, k});
    EXPECT_TRUE(st.hasCalibration());
    EXPECT_EQ(st.dataProc.FlagCal, 14);
    EXPECT_EQ(st.dataProc.NumCostCalib, 19);
}

TEST(StereoDisparity, FindsTheLaserPlaneFromOneMillimetreOff) {
    auto p = sceneParams();
    p.plane = {0.4, 0.03, -0.02};
    std::vector<synthstereo::Scene> scenes;
    // Each index gives different particles on the same plane. Views are taken only after the
    // vector is complete, so no reallocation can leave them dangling.
    for (int k = 0; k < 2; ++k) scenes.push_back(synthstereo::generate(p, field, k));
    StereoDisp d;
    setGeometry(d, p, scenes[0]);
    d.dataProc.FlagInt = 53;
    d.dataProc.FlagNumThreads = 4;
    d.dispAvCo.HCella = d.dispAvCo.WCella = 64;
    d.dispAvCo.HGrid = d.dispAvCo.WGrid = 32;
    d.dispAvCo.N_NormEpi = 8;
    d.dispAvCo.SogliaCor = 0.1;
    d.dispAvCo.RaggioFiltro = 2;
    // The start is 1 mm too high and flat: 1.4, 0, 0 against the true 0.4, 0.03, -0.02.
    d.vect.PianoLaser = {static_cast<float>(p.plane[0] + 1), 0.f, 0.f};
    d.evalCommonZone();
    d.initAllocDisp();
    // One correction step. evaldXdY() is repeated because calcDisparity() has moved the plane
    // since the last pass; both scenes are correlated before the single calcDisparity() call that
    // uses them.
    auto iterate = [&] {
        d.evaldXdY();
        for (const auto& s : scenes) d.deWarpAndCalcCC(views(s));
        d.calcDisparity();
    };
    int it = 0;
    // The counter is declared outside so that it survives the loop: convergence on the third pass
    // leaves 2, and 5 means it never converged.
    for (; it < 5; ++it) {
        iterate();
        const auto& pl = d.vect.PianoLaser;
        if (std::abs(pl[0] - p.plane[0]) < 0.05 && std::abs(pl[1] - p.plane[1]) < 1e-3 &&
            std::abs(pl[2] - p.plane[2]) < 1e-3)
            break;
    }
    // A reference, so the checks after the extra iterate() below read the plane as that pass left
    // it.
    const auto& pl = d.vect.PianoLaser;
    EXPECT_LT(it, 5) << pl[0] << " " << pl[1] << " " << pl[2];
    RecordProperty("iterations", it + 1);
    iterate(); // from the plane found, little disparity is left
    EXPECT_NEAR(pl[0], p.plane[0], 0.05);
    EXPECT_NEAR(pl[1], p.plane[1], 1e-3);
    EXPECT_NEAR(pl[2], p.plane[2], 1e-3);
    EXPECT_LT(d.dispAvCo.dParMean, 1.0);
    EXPECT_LT(d.dispAvCo.dOrtMean, 0.5);
    EXPECT_GT(std::abs(d.dispAvCo.ta1Mean - d.dispAvCo.ta0Mean), 0.5);
    // N_NormEpi is a half-height: 8 rows on either side of the centre row give 17. The width is
    // that of the window, 64.
    EXPECT_EQ(d.vect.CCrot.h, 2 * 8 + 1);
    EXPECT_EQ(d.vect.CCrot.w, 64);
    EXPECT_EQ(d.vect.dPar.rows(), d.vect.CCrot.n);
}

TEST(StereoDisparity, CallsOutOfOrderAreErrors) {
    const auto p = sceneParams();
    StereoDisp d;
    EXPECT_THROW(d.initAllocDisp(), EngineError); // no calibration
    d.setCalConst(14, 19, {synthstereo::cameraConstants(p, 0), synthstereo::cameraConstants(p, 1)});
    // Calibrated but not yet allocated.
    EXPECT_THROW(d.evaldXdY(), EngineError);
    d.dataProc.ImgH = p.height;
    d.dataProc.ImgW = p.width;
    const auto reg = synthstereo::commonRegion(p, 1.0);
    d.dataProc.xinfZC = reg[0];
    d.dataProc.xsupZC = reg[1];
    d.dataProc.yinfZC = reg[2];
    d.dataProc.ysupZC = reg[3];
    d.dispAvCo.HCella = d.dispAvCo.WCella = 4096;
    EXPECT_THROW(d.initAllocDisp(), EngineError); // window larger than the region
    d.dispAvCo.HCella = d.dispAvCo.WCella = 128;
    d.dispAvCo.HGrid = d.dispAvCo.WGrid = 1;
    EXPECT_THROW(d.initAllocDisp(), EngineError); // correlation maps beyond any memory
    d.dispAvCo.HCella = d.dispAvCo.WCella = 32;
    d.dispAvCo.HGrid = d.dispAvCo.WGrid = 16;
    // After two refusals the same object must still accept valid settings.
    d.initAllocDisp();
    d.evaldXdY();
    EXPECT_THROW(d.calcDisparity(), EngineError); // nothing correlated
}

// Cameras that see unrelated particles: no window's map holds a peak that
// stands out of its noise, whatever the filter.
TEST(StereoDisparity, UnrelatedImagesGiveNoValidWindow) {
    auto p = sceneParams();
    p.width = p.height = 512;
    const auto a = synthstereo::generate(p, field, 0);
    const auto b = synthstereo::generate(p, field, 7);
    StereoImages v;
    // Camera 0 comes from one scene and camera 1 from the other. Both were built from the same p,
    // so the calibration of a fits the images of b.
    for (int f = 0; f < 2; ++f) {
        v[0][f] = view(a.images[0][f]);
        v[1][f] = view(b.images[1][f]);
    }
    for (int filter : {0, 3, 10}) {
        SCOPED_TRACE(filter);
        // A new object for each filter, so no maps or plane carry over.
        StereoDisp d;
        setGeometry(d, p, a);
        d.dataProc.FlagInt = 57;
        d.dispAvCo.RaggioFiltro = filter;
        d.evalCommonZone();
        d.initAllocDisp();
        d.evaldXdY();
        d.deWarpAndCalcCC(v);
        try {
            d.calcDisparity();
            ADD_FAILURE() << "a plane from unrelated images";
        } catch (const EngineError& e) {
            // every window seen, none with a peak out of the noise
            const std::string what = e.what();
            EXPECT_NE(what.find("No valid disparity window: of "), std::string::npos) << what;
            // Together with the zero checked below, this puts every window in the first group; the
            // total itself is left unchecked because it depends on the grid.
            EXPECT_NE(what.find(" hold no correlation peak standing out of the noise, 0 a peak"), std::string::npos)
                << what;
            EXPECT_NE(what.find("and 0 are not seen by both cameras."), std::string::npos) << what;
        }
    }
}

// Windows in one row cannot tell the slope along y: the plane moves along z
// only, its slopes stay, and the statistics say so.
TEST(StereoDisparity, WindowsOnOneLineMoveThePlaneAlongZOnly) {
    auto p = sceneParams();
    p.width = p.height = 512;
    p.plane = {0.4, 0.03, -0.02};
    const auto s = synthstereo::generate(p, field, 0);
    StereoDisp d;
    setGeometry(d, p, s);
    d.dataProc.FlagInt = 57;
    // At 400 pixels high in a 512-pixel image, only one row of windows fits, while the 128-pixel
    // width leaves room for several side by side.
    d.dispAvCo.HCella = 400;
    d.dispAvCo.WCella = d.dispAvCo.WGrid = 128;
    // Both slopes start wrong, 0.04 and 0 against 0.03 and -0.02, so a fit that touched them would
    // be noticed.
    d.vect.PianoLaser = {static_cast<float>(p.plane[0] + 1), static_cast<float>(p.plane[1] + 0.01), 0.f};
    d.evalCommonZone();
    d.initAllocDisp();
    d.evaldXdY();
    d.deWarpAndCalcCC(views(s));
    d.calcDisparity();
    ASSERT_EQ(d.vect.z.rows(), 1);
    // Three windows would normally fix a plane; here they lie on one line, so the count alone must
    // not enable the slopes.
    EXPECT_GE(d.dispAvCo.nValid, 3);
    EXPECT_EQ(d.dispAvCo.nWindows, d.vect.z.cols());
    EXPECT_EQ(d.dispAvCo.FlagSlopes, 0);
    EXPECT_FLOAT_EQ(d.vect.PianoLaser[1], static_cast<float>(p.plane[1] + 0.01));
    EXPECT_FLOAT_EQ(d.vect.PianoLaser[2], 0.f);
    // Looser than the 0.05 of the iterated test: this is a single pass, and the slopes are still
    // off.
    EXPECT_NEAR(d.vect.PianoLaser[0], p.plane[0], 0.1);
}
