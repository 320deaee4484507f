// Spot search and grid growth of the calibration object on rendered targets.

#include "CalTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

using namespace Fluxa_lib;
using namespace caltest;

namespace {

struct SearchKind {
    const char* name;
    int code; // magnitude of FlagPos
    double maxRms;
};

const SearchKind searchKinds[] = {
    {"cross-correlation", 1, 0.05}, {"top hat tight", 4, 0.05}, {"top hat broad", 5, 0.05},
    {"Gaussian", 6, 0.05},          {"interpolation", 2, 0.1},  {"centroid", 3, 0.1},
};

// Dots of 6, 8 and 10 pixels; the rotated view's dots are flat-topped (little blur).
struct Scene {
    View view;
    double dotMm;
    double blur;
};

const Scene scenes[] = {
    {{"rotation", 0, 0, 25, 0}, 0.6, 0.4},
    {{"perspective", 25, 12, 5, 0}, 0.8, 0.8},
    {{"distortion", 5, 5, 10, -8}, 1.0, 0.8},
};

} // namespace

// Every search kind, white and black dots, under rotation, perspective and barrel
// distortion (4 % at the corners): about 100 dots in 512 x 512 pixels, noise of 1 %
// of full scale. Counted are the dots wholly inside the image.
TEST(CalSearch, FindsTheGridOfEveryViewWithEverySearch) {
    for (const Scene& sc : scenes)
        for (bool white : {true, false}) {
            calibtarget::Params prm = targetParams(sc.view, white);
            prm.target.dotDiameter = sc.dotMm;
            prm.blur = sc.blur;
            const calibtarget::Rendering r = calibtarget::render(prm);
            for (const SearchKind& k : searchKinds) {
                SCOPED_TRACE(std::string(sc.view.name) + (white ? " white " : " black ") + k.name);
                Cal cal;
                PlaneSetup s;
                s.flagPos = white ? k.code : -k.code;
                s.dotDiameterPx = sc.dotMm * 10;
                setUpCal(cal, s, {toImage(r.image)});
                if (k.code == 1) {
                    const Punto o = truthPoint(r, 0, 0, 0);
                    const double half = s.dotDiameterPx + 1;
                    cal.setPuTrovaCC({o.x - half, o.y - half, 2 * half, 2 * half}, 0);
                }
                pickAndFind(cal, 0, r);
                const Outcome o = compare(cal, 0, r, 0);
                EXPECT_GE(o.counted, 90);
                EXPECT_GE(o.correct, 0.98 * o.counted);
                EXPECT_EQ(o.wrong, 0);
                EXPECT_LE(o.rms, k.maxRms);
            }
        }
}

namespace {

calibtarget::Rendering renderAt(const View& v, double z, bool twoLevels = false) {
    calibtarget::Params p = targetParams(v, true);
    p.pose.T.z() = z;
    p.target.twoLevels = twoLevels;
    return calibtarget::render(p);
}

} // namespace

// The standard procedure's planes: three picks on the first, the origin on the
// second, nothing on the third (its origin predicted from the first two).
TEST(CalSearch, FollowsTheCameraPlanesFromPicksOriginAndNothing) {
    const View v{"tilted", 22, 8, 4, -2};
    const double z[] = {0, -25, -50};
    std::vector<calibtarget::Rendering> r;
    std::vector<ImageU16> images;
    for (double zk : z) {
        r.push_back(renderAt(v, zk));
        images.push_back(toImage(r.back().image));
    }
    Cal cal;
    PlaneSetup s;
    s.planes = 3;
    s.z = {z[0], z[1], z[2]};
    setUpCal(cal, s, images);
    pickAndFind(cal, 0, r[0]);

    cal.data.piano = 1;
    cal.initFindPoint(1);
    cal.evalAngles(1, 1, {cal.findPoint(truthPoint(r[1], 0, 0, 0, -1.0, 1.5))});
    cal.cleanPlanes();
    cal.findPlane(1);

    cal.data.piano = 2;
    cal.initFindPoint(2);
    cal.evalAngles(2, 2, {});
    cal.cleanPlanes();
    cal.findPlane(2);

    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const Outcome o = compare(cal, p, r[static_cast<size_t>(p)], 0);
        EXPECT_GE(o.correct, 0.98 * o.counted);
        EXPECT_EQ(o.wrong, 0);
        EXPECT_LE(o.rms, 0.05);
        EXPECT_EQ(cal.vect.flagPlane[static_cast<size_t>(p)], 0);
    }
}

// A double-plane target: the second level's dots sit between the first level's,
// closer to the camera. Two images give four planes; all but the first are found
// without picks, and no plane takes a dot of the other level.
TEST(CalSearch, KeepsTheLevelsOfADoublePlaneTargetApart) {
    const View v{"tilted", 20, 10, 8, 0};
    const calibtarget::Rendering r0 = renderAt(v, 0, true), r1 = renderAt(v, -20, true);
    Cal cal;
    PlaneSetup s;
    s.planes = 4;
    s.targetType = 1;
    s.dx = s.dy = s.dz = 2.5;
    s.z = {0, 2.5, -20, -17.5};
    setUpCal(cal, s, {toImage(r0.image), toImage(r0.image), toImage(r1.image), toImage(r1.image)});
    pickAndFind(cal, 0, r0);
    for (int p = 1; p < 4; ++p) {
        cal.data.piano = p;
        cal.initFindPoint(p);
        cal.evalAngles(p, 3, {});
        cal.cleanPlanes();
        cal.findPlane(p);
    }
    const calibtarget::Rendering* truth[] = {&r0, &r0, &r1, &r1};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const Outcome o = compare(cal, p, *truth[p], p % 2);
        EXPECT_GE(o.counted, 80);
        EXPECT_GE(o.correct, 0.98 * o.counted);
        EXPECT_EQ(o.wrong, 0);
        EXPECT_LE(o.rms, 0.05);
    }
}

// Picks two columns and three rows away from the origin still label the grid by single steps.
TEST(CalSearch, PicksSeveralDotsAwayGiveSingleSteps) {
    const calibtarget::Rendering r = renderAt({"straight", 10, 0, 15, 0}, 0);
    Cal cal;
    setUpCal(cal, PlaneSetup{}, {toImage(r.image)});
    cal.initFindPoint(0);
    cal.evalAngles(0, 0,
                   {cal.findPoint(truthPoint(r, 0, 0, 0)), cal.findPoint(truthPoint(r, 0, 0, 2)),
                    cal.findPoint(truthPoint(r, 0, 3, 0))});
    cal.findPlane(0);
    const Outcome o = compare(cal, 0, r, 0);
    EXPECT_GE(o.correct, 0.98 * o.counted);
    EXPECT_EQ(o.wrong, 0);
}

// A plane found again from the origin, axes and steps alone, as a resumed run restores them.
TEST(CalSearch, FindsAPlaneFromStoredOriginAndAxes) {
    const calibtarget::Rendering r = renderAt({"tilted", 20, 5, -12, 0}, 0);
    Cal first;
    setUpCal(first, PlaneSetup{}, {toImage(r.image)});
    pickAndFind(first, 0, r);

    Cal again;
    setUpCal(again, PlaneSetup{}, {toImage(r.image)});
    again.vect.XOr[0] = std::round(first.vect.XOr[0]); // stored values lose their fractions
    again.vect.YOr[0] = std::round(first.vect.YOr[0]);
    again.vect.angCol[0] = first.vect.angCol[0];
    again.vect.angRow[0] = first.vect.angRow[0];
    again.vect.dColPix[0] = first.vect.dColPix[0];
    again.vect.dRigPix[0] = first.vect.dRigPix[0];
    again.vect.remPointsRi[0] = 1; // restored limits apply at once
    EXPECT_FALSE(again.originFound(0));
    again.findPlane(0);
    EXPECT_TRUE(again.originFound(0));
    EXPECT_EQ(again.vect.X[0], first.vect.X[0]);
    const int w = again.vect.W[0];
    for (size_t k = 0; k < again.vect.flag[0].size(); ++k) {
        const bool rightmost = static_cast<int>(k) % w == w - 1;
        const int expected = first.vect.flag[0][k] == CalFlags::P_FOUND && rightmost ? CalFlags::P_REMOVED_BULK
                                                                                     : first.vect.flag[0][k];
        EXPECT_EQ(again.vect.flag[0][k], expected) << k;
    }
}

TEST(CalSearch, RefusesPicksWithoutDotsAndPlanesWithoutGrid) {
    const calibtarget::Rendering r = renderAt({"straight", 0, 0, 0, 0}, 0);
    Cal cal;
    setUpCal(cal, PlaneSetup{}, {toImage(r.image)});
    cal.initFindPoint(0);
    // the middle of a grid cell is 35 pixels from every dot, the search radius 20
    const Punto a = truthPoint(r, 0, 0, 0), b = truthPoint(r, 0, 1, 1);
    EXPECT_THROW(cal.findPoint({(a.x + b.x) / 2, (a.y + b.y) / 2}), CalValueError);
    EXPECT_THROW(cal.findPoint({-50, 20}), CalValueError);

    const Punto o = cal.findPoint(a), x = cal.findPoint(truthPoint(r, 0, 0, 1)), y = cal.findPoint(truthPoint(r, 0, 1, 0));
    const Punto x2 = cal.findPoint(truthPoint(r, 0, 0, 2));
    EXPECT_THROW(cal.evalAngles(0, 0, {o, x, x2}), CalValueError); // on one line
    EXPECT_THROW(cal.evalAngles(0, 0, {o, o, y}), CalValueError);  // x point on the origin
    EXPECT_THROW(cal.evalAngles(0, 0, {o, x}), CalValueError);
    EXPECT_THROW(cal.evalAngles(0, 1, {o}), CalValueError);         // no previous plane
    EXPECT_THROW(cal.evalAngles(0, 2, {}), CalValueError);
    EXPECT_THROW(cal.evalAngles(0, 3, {}), CalValueError);          // single-plane target
    EXPECT_THROW(cal.evalAngles(0, 4, {o, x, y}), CalValueError);
    EXPECT_THROW(cal.evalAngles(1, 0, {o, x, y}), CalValueError);   // no such plane
    EXPECT_FALSE(cal.originFound(0));
    // a plane whose grid was never set
    try {
        cal.findPlane(0);
        ADD_FAILURE() << "accepted";
    } catch (const CalValueError&) {
        ADD_FAILURE() << "a value error";
    } catch (const EngineError& e) {
        EXPECT_NE(e.reason().find("pick"), std::string::npos) << e.reason();
    }
}

TEST(CalSearch, AnEmptyPlaneOrTwoRowsAreNotAPlane) {
    auto runtimeFailure = [](Cal& cal, const char* words) {
        try {
            cal.findPlane(0);
            ADD_FAILURE() << "accepted";
        } catch (const CalValueError&) {
            ADD_FAILURE() << "a value error";
        } catch (const EngineError& e) {
            EXPECT_NE(e.reason().find(words), std::string::npos) << e.reason();
        }
        EXPECT_TRUE(cal.vect.flagPlane[0] & CalFlags::PLANE_NOT_FOUND);
        EXPECT_TRUE(cal.vect.flag[0].empty());
    };
    // an image of noise, with a grid set as a resumed run would
    calibtarget::Params p = targetParams({"none", 0, 0, 0, 0}, true);
    p.target.iMin = p.target.iMax = p.target.jMin = p.target.jMax = 400; // far outside the view
    const calibtarget::Rendering empty = calibtarget::render(p);
    Cal cal;
    setUpCal(cal, PlaneSetup{}, {toImage(empty.image)});
    cal.vect.XOr[0] = cal.vect.YOr[0] = 256;
    cal.vect.angRow[0] = -std::numbers::pi / 2;
    cal.vect.dColPix[0] = cal.vect.dRigPix[0] = 50;
    runtimeFailure(cal, "Plane not found");

    // a target of two rows
    p.target.iMin = 0;
    p.target.iMax = 1;
    p.target.jMin = -20;
    p.target.jMax = 20;
    const calibtarget::Rendering rows = calibtarget::render(p);
    setUpCal(cal, PlaneSetup{}, {toImage(rows.image)});
    cal.initFindPoint(0);
    cal.evalAngles(0, 0,
                   {cal.findPoint(truthPoint(rows, 0, 0, 0)), cal.findPoint(truthPoint(rows, 0, 0, 1)),
                    cal.findPoint(truthPoint(rows, 0, 1, 0))});
    runtimeFailure(cal, "3 x 3");
}

TEST(CalSearch, LimitsAndRemovalsMarkPointsAndCanBeUndone) {
    const calibtarget::Rendering r = renderAt({"straight", 0, 0, 0, 0}, 0);
    Cal cal;
    setUpCal(cal, PlaneSetup{}, {toImage(r.image)});
    pickAndFind(cal, 0, r);
    auto count = [&](int state) { return std::count(cal.vect.flag[0].begin(), cal.vect.flag[0].end(), state); };
    const auto found = count(CalFlags::P_FOUND);
    const int w = cal.vect.W[0], h = cal.vect.H[0];
    ASSERT_EQ(found, w * h); // a straight view of a large target fills its grid
    cal.data.piano = 0;
    cal.vect.remPointsUp[0] = 1;
    cal.vect.remPointsLe[0] = 2;
    cal.removeBulk();
    EXPECT_EQ(count(CalFlags::P_REMOVED_BULK), w + 2 * h - 2);
    // the top row is the one of the largest i (towards the y pick)
    const int topRow = cal.coordFromInd(w * h - 1, 0)[0];
    for (int j = 0; j < 3; ++j) {
        const int k = cal.indFromCoord(topRow, j, 0);
        ASSERT_GE(k, 0);
        EXPECT_EQ(cal.vect.flag[0][k], CalFlags::P_REMOVED_BULK) << j;
    }

    const Punto near = truthPoint(r, 0, 0, 0, 3, -2);
    cal.removePoint(near);
    EXPECT_EQ(cal.vect.flag[0][cal.indFromCoord(0, 0, 0)], CalFlags::P_REMOVED);
    cal.vect.remPointsUp[0] = cal.vect.remPointsLe[0] = 0;
    cal.removeBulk();
    EXPECT_EQ(count(CalFlags::P_REMOVED_BULK), 0);
    EXPECT_EQ(count(CalFlags::P_FOUND), found - 1); // the single removal stays
    EXPECT_EQ(cal.indFromCoord(1000, 0, 0), -1);
    EXPECT_THROW(cal.indFromCoord(0, 0, 3), CalValueError);
}

TEST(CalSearch, MasksFollowTheSearchKindAndTheUsersWindow) {
    const calibtarget::Rendering r = renderAt({"straight", 0, 0, 0, 0}, 0);
    for (int code : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(code);
        Cal cal;
        PlaneSetup s;
        s.flagPos = code;
        setUpCal(cal, s, {toImage(r.image)});
        const std::vector<MaskImage> masks = cal.getMask();
        ASSERT_EQ(masks.size(), 1u);
        if (code == 2 || code == 3) {
            EXPECT_EQ(masks[0].size(), 0);
            continue;
        }
        ASSERT_GT(masks[0].size(), 0);
        EXPECT_EQ(masks[0].rows() % 2, 1); // centred on a pixel
        if (code != 1) continue;
        cal.setPuTrovaCC({100.4, 120, 17, 15}, 0);
        EXPECT_EQ(cal.getPuTrovaCC(0), (std::array<int, 4>{100, 120, 17, 15}));
        const std::vector<MaskImage> cut = cal.getMask();
        EXPECT_EQ(cut[0].rows(), 15);
        EXPECT_EQ(cut[0].cols(), 17);
        EXPECT_DOUBLE_EQ(cut[0](0, 0), r.image.at(120, 100));
        cal.setPuTrovaCC({0, 0, 0, 0}, 0);
        EXPECT_EQ(cal.getMask()[0].rows(), masks[0].rows());
    }
}

// Values that would give a zero search radius or a division by zero are refused.
TEST(CalSetUp, RefusesImpossibleValues) {
    const calibtarget::Rendering r = renderAt({"straight", 0, 0, 0, 0}, 0);
    struct Case {
        const char* name;
        std::function<void(CalData&)> change;
        std::vector<double> par;
    };
    const std::vector<double> poly{3, 2, 2, 2};
    const Case cases[] = {
        {"dot diameter 0", [](CalData& d) { d.raggioInizialeRicerca = 0; }, poly},
        {"x spacing 0", [](CalData& d) { d.pasX = 0; }, poly},
        {"y spacing negative", [](CalData& d) { d.pasY = -5; }, poly},
        {"pixel aspect ratio 0", [](CalData&) {}, {10, 0, 0.0065}},
        {"pixel pitch 0", [](CalData&) {}, {12, 1, 0}},
        {"no degrees", [](CalData&) {}, {1}},
        {"unknown model", [](CalData&) {}, {7, 1, 1, 1}},
        {"plane count", [](CalData& d) { d.Numpiani = 3; }, poly},
        {"odd planes of a double target", [](CalData& d) { d.TipoTarget = 1; }, poly},
        {"search kind 7", [](CalData& d) { d.FlagPos = 7; }, poly},
        {"search kind 0", [](CalData& d) { d.FlagPos = 0; }, poly},
        {"threshold 0", [](CalData& d) { d.Threshold = 0; }, poly},
        {"crop width 0", [](CalData& d) { d.ImgW = 0; }, poly},
        {"type word beyond its bits", [](CalData& d) { d.TipoCal = 1 << 15; }, poly},
        {"self-calibration", [](CalData& d) { d.TipoCal = CalFlags::SELFCAL; }, poly},
        {"cylinder set 6", [](CalData& d) { d.TipoCal = CalFlags::CYL + (6 << CalFlags::SHIFT_CYL); }, poly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cal cal;
        cal.data.Numpiani = cal.data.Numpiani_PerCam = 1;
        cal.data.ImgW = cal.data.ImgH = 512;
        c.change(cal.data);
        EXPECT_THROW(cal.allocAndinit(c.par, 0), CalValueError);
    }
    // after a valid set-up, the search checks the record it reads too
    Cal cal;
    setUpCal(cal, PlaneSetup{}, {toImage(r.image)});
    cal.data.raggioInizialeRicerca = 0;
    EXPECT_THROW(cal.initFindPoint(0), CalValueError);
}

TEST(CalSetUp, ImagesMustMatchThePlanes) {
    const calibtarget::Rendering r = renderAt({"straight", 0, 0, 0, 0}, 0);
    Cal cal;
    PlaneSetup s;
    s.planes = 2;
    setUpCal(cal, s, {toImage(r.image), toImage(r.image)});
    const ImageU16 good = toImage(r.image);
    EXPECT_THROW(cal.setImgs({good}), CalValueError);
    EXPECT_THROW(cal.setImgs({good, good, good}), CalValueError);
    EXPECT_THROW(cal.setImgs({good, ImageU16(good.rows() - 1, good.cols())}), CalValueError);
    EXPECT_THROW(cal.setImgs({ImageU16(good.rows(), good.cols() + 1), good}), CalValueError);
    // the images set before stay in use
    pickAndFind(cal, 1, r);
    EXPECT_GE(compare(cal, 1, r, 0).correct, 90);

    Cal none;
    EXPECT_THROW(none.setImgs({good}), CalValueError);
    EXPECT_THROW(none.findPoint({10, 10}), CalValueError);
    EXPECT_TRUE(none.getMask().empty());
}
