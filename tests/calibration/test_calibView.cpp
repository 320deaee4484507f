// The calibration tool's target view on its own: grey levels, the fit to the
// view, the origin and axes drawn in crop coordinates, origin offsets and
// grid limits edited, and the search window set by a middle-button drag.

#include "CalibRunTools.h"

#include "calibration/CalibSetup.h"
#include "calibration/calibView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>

using namespace calrun;

// The levels are passed upper first, then lower. With 1100 and 100, the value 600 gives 255 * 500
// / 1000 = 127.5, cut to 127, and 50 lies below the lower level and is clamped to 0.
TEST(CalibViewRender, LevelsMarkersAndFit) {
    Fluxa_lib::ImageU16 a(1, 4);
    a << 100, 600, 1100, 50;
    const ImageU8 n = CalibView::normalizeArray(a, 1100, 100);
    EXPECT_EQ(n(0, 0), 0);
    EXPECT_EQ(n(0, 1), 127);
    EXPECT_EQ(n(0, 2), 255);
    EXPECT_EQ(n(0, 3), 0);
    // A lower level of 0 is a level, not "the image's own minimum".
    EXPECT_EQ(CalibView::normalizeArray(a, 1100, 0)(0, 3), static_cast<std::uint8_t>(255.0 * 50 / 1100));
    // Upper not above lower is raised to lower + 1.
    EXPECT_EQ(CalibView::normalizeArray(a, 10, 20)(0, 2), 255);
    Fluxa_lib::MaskImage m(1, 2);
    m << 0.5, 0.5;
    // With no levels given, a constant image has no grey range; it must come out as 0 instead of
    // dividing by zero.
    EXPECT_EQ(CalibView::normalizeArray(m)(0, 1), 0);

    CalibView view(nullptr, {}, {}, {}, {});
    view.calib->imgs = {Fluxa_lib::ImageU16::Zero(996, 996)};
    // The narrower side decides: the width of 500 limits the scale, the height would allow about
    // 1. 500 / 996 alone would be 0.502, so the expected 0.5 includes a small margin around the
    // image.
    EXPECT_DOUBLE_EQ(view.fitFactor(QSize(500, 1000)), 0.5);
}

// Finds the origin on a cropped image and looks for its red ring in the drawn pixmap, once where
// the crop puts it and once where it would be if the crop offset were forgotten.
TEST(CalibViewRender, OriginAndAxesAreDrawnInCropCoordinates) {
    TargetSet targets;
    renderTargets(targets, {-10, 0, 10});
    CalibView view(nullptr, {}, {}, {}, {});
    CalibSetup setup(*view.calib);
    INPpar_Mivra INP = inputRecord(targets);
    INP["x"] = 40;
    INP["y"] = 30;
    INP["w"] = 300;
    INP["h"] = 320;
    PROpar_Mivra PRO = processRecord();
    VISpar_Mivra VIS;
    setup.initDataFromGui(INP, PRO, VIS);
    ASSERT_TRUE(setup.setImgFromGui(VIS).isEmpty());
    ScriptedView script(*view.calib, targets);
    // The script must know the same crop as the input record, since the rendered dots are given in
    // full-image coordinates.
    script.cropX = 40;
    script.cropY = 30;
    ASSERT_TRUE(script.run(CalibTasks::findCurrentPlane));
    ASSERT_FALSE(script.error) << script.log.join("\n").toStdString();
    // Fixed levels and no mask leave a plain grey background, which can't pass the red test below
    // because its three channels are equal.
    view.calib->LMin = 0;
    view.calib->LMax = 65535;
    view.calib->flagShowMask = false;
    ASSERT_TRUE(view.plotPlane(0));
    const QImage im = view.pixmap().toImage();
    const auto* origin = targets.renderings[0].dot(0, 0, 0);
    // Red on the origin's ring of radius 15.
    auto redOnRing = [&](double cx, double cy) {
        int hits = 0;
        for (int k = 0; k < 24; ++k) {
            const double a = k * 2 * M_PI / 24;
            bool red = false;
            for (int dy = -1; dy <= 1 && !red; ++dy)
                for (int dx = -1; dx <= 1 && !red; ++dx) {
                    const QPoint p(int(cx + 15 * std::cos(a)) + dx, int(cy + 15 * std::sin(a)) + dy);
                    if (!im.rect().contains(p)) continue;
                    const QColor c = im.pixelColor(p);
                    red = c.red() > 180 && c.green() < 90 && c.blue() < 90;
                }
            hits += red;
        }
        return hits;
    };
    EXPECT_GE(redOnRing(origin->x - 40, origin->y - 30), 16);
    // The wrong place lies 50 pixels from the right one (40 across, 30 down), more than two radii
    // of 15, so the real ring can't reach it. The few hits allowed leave room for other red marks
    // crossing there.
    EXPECT_LE(redOnRing(origin->x, origin->y), 4);
}

// The limit is half the plane's grid width in whole steps: 15 / 2 gives 7, so 9 becomes 7 and -9
// becomes -7. A width of 14 still allows 7, and a width of 0 allows only 0.
TEST(CalibViewEdit, OriginOffsetsAreClampedToHalfTheGrid) {
    CalibView view(nullptr, {}, {}, {}, {});
    auto& v = view.calib->cal.vect;
    v.W = {15, 14, 0};
    v.H = {14, 14, 0};
    v.xOrShift = v.yOrShift = {0, 0, 0};
    QSpinBox spin;
    // Wider than any case, so that the clamping seen is the view's and not the spin box's.
    spin.setRange(-9999, 9999);
    struct Case {
        int plane, offset, expected;
    };
    for (const Case& c : {Case{0, 9, 7}, Case{0, -9, -7}, Case{0, 3, 3}, Case{1, 7, 7}, Case{2, 5, 0}}) {
        view.calib->plane = c.plane;
        spin.setValue(c.offset);
        view.spinOriginChanged(c.offset, &spin, true, false);
        EXPECT_EQ(v.xOrShift[static_cast<size_t>(c.plane)], c.expected) << c.plane << " " << c.offset;
        // The spin box must be set back as well, or it would go on showing a value that was not
        // stored.
        EXPECT_EQ(spin.value(), c.expected);
    }
}

// Two cameras with two planes each are stored one after the other, so entries 0 and 1 belong to
// the first camera and 2 and 3 to the second. Copying from plane 0 must reach entry 1 and leave
// the second camera at 0.
TEST(CalibViewEdit, GridLimitsAreCopiedWithinTheCamera) {
    TargetSet targets;
    renderTargets(targets, {-10, 0}, {15, 10}, {1, 2});
    CalibView view(nullptr, {}, {}, {}, {});
    CalibSetup setup(*view.calib);
    INPpar_Mivra INP = inputRecord(targets);
    VISpar_Mivra VIS;
    setup.initDataFromGui(INP, processRecord(), VIS);
    ASSERT_TRUE(setup.setImgFromGui(VIS).isEmpty());
    ASSERT_EQ(view.calib->nPlanes, 4);
    auto& v = view.calib->cal.vect;
    view.calib->plane = 0;
    v.remPointsLe[0] = 2;
    v.remPointsUp[0] = 1;
    view.copyRemPoints();
    EXPECT_EQ(v.remPointsLe, (std::vector<int>{2, 2, 0, 0}));
    EXPECT_EQ(v.remPointsUp, (std::vector<int>{1, 1, 0, 0}));
    // The copy passes over other planes but must leave the current one selected.
    EXPECT_EQ(view.calib->cal.data.piano, 0);
}

TEST(CalibViewEdit, MiddleDragSetsTheSearchWindowAndRefusesSmallOnes) {
    TargetSet targets;
    renderTargets(targets, {-10});
    CalibView view(nullptr, {}, {}, {}, {});
    CalibSetup setup(*view.calib);
    INPpar_Mivra INP = inputRecord(targets);
    PROpar_Mivra PRO = processRecord();
    PRO["DotTypeSearch"] = 0;
    VISpar_Mivra VIS;
    setup.initDataFromGui(INP, PRO, VIS);
    ASSERT_TRUE(setup.setImgFromGui(VIS).isEmpty());
    view.calib->LMin = 0;
    view.calib->LMax = 65535;
    ASSERT_TRUE(view.plotPlane(0));
    // Plays a whole drag with the button states Qt itself would report: a move names no causing
    // button but lists the middle one as held, and a release names it but no longer lists it.
    // sendEvent delivers at once, so the result can be checked right after the call.
    auto drag = [&](QPointF a, QPointF b) {
        QMouseEvent press(QEvent::MouseButtonPress, a, view.mapToGlobal(a), Qt::MiddleButton, Qt::MiddleButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        QMouseEvent move(QEvent::MouseMove, b, view.mapToGlobal(b), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, b, view.mapToGlobal(b), Qt::MiddleButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
    };
    drag({100, 100}, {102, 103});
    EXPECT_TRUE(view.rectMask.has_value()); // refused: the band stays
    // Entries 2 and 3 are the window's width and height; the 2 by 3 pixel drag left the height at
    // 0.
    EXPECT_EQ(view.calib->cal.getPuTrovaCC(0)[3], 0);
    drag({140, 150}, {110, 120});
    EXPECT_FALSE(view.rectMask.has_value());
    // Dragged up and to the left, the window is still stored from its top left corner: (140,150)
    // to (110,120) gives x 110, y 120, width 30, height 30.
    EXPECT_EQ(view.calib->cal.getPuTrovaCC(0), (std::array<int, 4>{110, 120, 30, 30}));
    // While the mask is shown, nothing is dragged.
    view.calib->flagPlotMask = true;
    drag({10, 10}, {60, 60});
    EXPECT_FALSE(view.rectMask.has_value());
}
