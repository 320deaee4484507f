/*
 * Drives a navigation bar attached to a canvas, through its actions, its methods and simulated
 * mouse events. The tests check which interaction of the plot library a mode switches on, how
 * views are stored and revisited, and what the position label shows. Bar and canvas share the axes
 * limits: a zoom changes them, and back, forward and home set them again from the stored views.
 */
#include "PlotTestTools.h"

#include "gui/plot/PlotNavigationBar.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {
// A 400 x 400 canvas showing [0, 100] in x and y.
std::unique_ptr<MplCanvas> squareCanvas() {
    auto canvas = std::make_unique<MplCanvas>(nullptr, 4, 4, 100);
    canvas->resize(400, 400);
    canvas->axes->setLimits(0, 100, 0, 100);
    // The replot lays out the axes box, which the coordToPixel calls in the tests depend on.
    canvas->replot();
    return canvas;
}
} // namespace

TEST(PlotNavigationBar, ActionsAndModes) {
    MplCanvas canvas(nullptr, 3, 3, 100);
    PlotNavigationBar bar(&canvas);
    for (const char* t : {"Home", "Back", "Forward", "Pan", "Zoom", "Save"}) EXPECT_NE(bar.action(t), nullptr) << t;
    EXPECT_EQ(bar.action("Customize"), nullptr);
    bar.action("Pan")->trigger();
    EXPECT_EQ(bar.mode(), PlotNavigationBar::Mode::Pan);
    EXPECT_TRUE(canvas.interactions().testFlag(QCP::iRangeDrag));
    bar.action("Zoom")->trigger();
    EXPECT_EQ(bar.mode(), PlotNavigationBar::Mode::Zoom);
    // The modes exclude each other: choosing Zoom must end the dragging that Pan switched on.
    EXPECT_FALSE(canvas.interactions().testFlag(QCP::iRangeDrag));
    EXPECT_EQ(canvas.selectionRectMode(), QCP::srmZoom);
    // Triggering the active mode again switches it off.
    bar.action("Zoom")->trigger();
    EXPECT_EQ(bar.mode(), PlotNavigationBar::Mode::None);
    // The Vis tab removes actions by text; the bar keeps working.
    bar.removeAction(bar.action("Home"));
    EXPECT_EQ(bar.action("Home"), nullptr);
}

// A zoom rectangle drawn with the left button zooms, lands in the history
// before the release hooks run, and Back and Home return.
TEST(PlotNavigationBar, ZoomRectangleAndViewHistory) {
    const auto owner = squareCanvas();
    MplCanvas& canvas = *owner;
    PlotNavigationBar bar(&canvas);
    std::pair<double, double> seen;
    // Keeps the limits as the hook sees them; equality with the final limits shows that the zoom
    // was applied before the hook ran.
    canvas.addfuncrelease.insert("fPlotCallback", [&] { seen = canvas.axes->xLim(); });
    bar.zoom();
    QCPAxis* x = canvas.axes->xAxis();
    QCPAxis* y = canvas.axes->yAxis();
    // Cutting to whole pixels shifts the corners a little. With 100 units on at most 400 pixels,
    // one pixel is 0.25 units or more, hence the tolerance of 1.
    const QPoint a(int(x->coordToPixel(20)), int(y->coordToPixel(60)));
    const QPoint b(int(x->coordToPixel(40)), int(y->coordToPixel(40)));
    QTest::mousePress(&canvas, Qt::LeftButton, {}, a);
    QTest::mouseMove(&canvas, b);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, b);
    const auto zoomed = canvas.axes->xLim();
    EXPECT_NEAR(zoomed.first, 20, 1.0);
    EXPECT_NEAR(zoomed.second, 40, 1.0);
    EXPECT_EQ(seen, zoomed);
    // Two views: the one before the zoom and the zoomed one.
    EXPECT_EQ(bar.viewCount(), 2);
    bar.back();
    EXPECT_EQ(canvas.axes->xLim(), std::make_pair(0.0, 100.0));
    bar.forward();
    EXPECT_EQ(canvas.axes->xLim(), zoomed);
    bar.home();
    EXPECT_EQ(canvas.axes->xLim(), std::make_pair(0.0, 100.0));
    bar.clearViewHistory();
    EXPECT_EQ(bar.viewCount(), 0);
    bar.home(); // nothing to go to
    EXPECT_EQ(canvas.axes->xLim(), std::make_pair(0.0, 100.0));
}

TEST(PlotNavigationBar, ReadoutFollowsThePointer) {
    const auto owner = squareCanvas();
    MplCanvas& canvas = *owner;
    PlotNavigationBar bar(&canvas);
    const QPointF p(canvas.axes->xAxis()->coordToPixel(25), canvas.axes->yAxis()->coordToPixel(75));
    // Sends the move directly and without a button, so the label is up to date when the call
    // returns.
    auto moveTo = [&](QPointF at) {
        QMouseEvent e(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &e);
    };
    moveTo(p);
    const QStringList parts = bar.locLabel->text().split(' ');
    ASSERT_EQ(parts.size(), 2) << bar.locLabel->text().toStdString();
    // mid(2) skips the two characters in front of the number.
    EXPECT_NEAR(parts[0].mid(2).toDouble(), 25, 0.5);
    EXPECT_NEAR(parts[1].mid(2).toDouble(), 75, 0.5);
    // This point lies in the margin outside the axes box, where the label has to be emptied.
    moveTo(QPointF(1, 1));
    EXPECT_TRUE(bar.locLabel->text().isEmpty());
}
