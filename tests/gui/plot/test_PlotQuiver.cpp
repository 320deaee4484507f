#include "PlotTestTools.h"

#include <gtest/gtest.h>

TEST(ArrowPolygon, ShapeInDataUnits) {
    ArrowStyle st;
    st.width = 0.1;
    st.headWidth = 4;
    st.headLength = 5;
    st.headAxisLength = 3;
    // Along +y from (1, 2), 2 units long: tip at (1, 4), shaft 0.1 wide,
    // barbs 0.4 wide, 0.5 back from the tip.
    const QPolygonF p = arrowPolygon(1, 2, 0, 2, st);
    ASSERT_EQ(p.size(), 7);
    EXPECT_NEAR(p[3].x(), 1, 1e-12);
    EXPECT_NEAR(p[3].y(), 4, 1e-12);
    EXPECT_NEAR(std::abs(p[0].x() - p[6].x()), 0.1, 1e-12);
    EXPECT_NEAR(std::abs(p[2].x() - p[4].x()), 0.4, 1e-12);
    EXPECT_NEAR(p[2].y(), 3.5, 1e-12);
    EXPECT_NEAR(p[1].y(), 3.7, 1e-12); // notched back of the head
}

TEST(ArrowPolygon, ShortZeroAndMissingVectors) {
    ArrowStyle st;
    st.width = 1;
    // Shorter than its head: the whole arrow scales down, tip at the length.
    const QPolygonF shortArrow = arrowPolygon(0, 0, 2, 0, st);
    ASSERT_EQ(shortArrow.size(), 7);
    EXPECT_NEAR(shortArrow[3].x(), 2, 1e-12);
    // Zero length: a small hexagon about the point.
    const QPolygonF dot = arrowPolygon(5, 5, 0, 0, st);
    ASSERT_EQ(dot.size(), 6);
    EXPECT_NEAR(dot.boundingRect().center().x(), 5, 1e-12);
    EXPECT_LE(dot.boundingRect().width(), st.minLength + 1e-12);
    EXPECT_TRUE(arrowPolygon(0, 0, NAN, 1, st).isEmpty());
}

// Thousands of arrows are one path, drawn in one colour; missing vectors
// draw nothing, and the arrows are where the data put them.
TEST(PlotQuiver, ManyArrowsOneBatch) {
    std::vector<double> x, y, u, v;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            x.push_back(j), y.push_back(i);
            u.push_back((i * j) % 7 == 3 ? NAN : 2.0), v.push_back(0);
        }
    auto canvas = bareCanvas(1000, -1, 100, -1, 100);
    ArrowStyle st;
    st.width = 0.3;
    auto* q = canvas->axes->quiver(x, y, u, v, st, Qt::red);
    int missing = 0;
    for (double a : u) missing += std::isnan(a);
    EXPECT_EQ(q->arrowCount(), 10000 - missing);
    EXPECT_EQ(canvas->plottableCount(), 1);
    EXPECT_EQ(q->layer()->name(), PlotLayers::vectors);
    const QImage img = canvas->renderFigure();
    // The shaft of the arrow at (50, 50) runs right of its point.
    const int px = int((50.2 + 1) / 101 * 1000), py = int((100 - 50.0) / 101 * 1000);
    EXPECT_EQ(QColor(img.pixel(px, py)).red(), 255);
}
