/*
 * Checks the arithmetic behind the Vis controls with literal inputs and hand-computed results,
 * without building a widget. The level tests go from the limits of the four spins to the coupling
 * that keeps them consistent after an edit, and the coupling takes those limits as input. The
 * remaining tests cover page turning, view focus and panning, the window scheme, arrows, cursor
 * texts and live plot timing. Most calls stand alone, but the panning and pacing tests feed the
 * result of one call into the next, so their order matters.
 */
#include "tabs/vis/Vis_Controls.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VisNum;

namespace {
void expectLevels(const Levels& l, double min, double max, double mean, double range) {
    EXPECT_NEAR(l.min, min, 1e-9);
    EXPECT_NEAR(l.max, max, 1e-9);
    EXPECT_NEAR(l.mean, mean, 1e-9);
    EXPECT_NEAR(l.range, range, 1e-9);
}
} // namespace

// The smallest range is 2e-5 of the top level: 510 gives 0.0102 and 2 gives 0.00004. The minimum
// must stay that far below the top and the maximum that far above the bottom, while the mean keeps
// half of it from either end. With signed levels the bottom is the negated top, so the largest
// range doubles to 4.
TEST(VisLevels, BoundsOfTheFourSpins) {
    const LevelBounds u = levelBounds(510, false);
    EXPECT_NEAR(u.minLo, 0, 1e-12);
    EXPECT_NEAR(u.minHi, 509.9898, 1e-9);
    EXPECT_NEAR(u.maxLo, 0.0102, 1e-12);
    EXPECT_NEAR(u.maxHi, 510, 1e-12);
    EXPECT_NEAR(u.meanLo, 0.0051, 1e-12);
    EXPECT_NEAR(u.meanHi, 509.9949, 1e-9);
    EXPECT_NEAR(u.rangeLo, 0.0102, 1e-12);
    EXPECT_NEAR(u.rangeHi, 510, 1e-12);
    const LevelBounds s = levelBounds(2, true);
    EXPECT_NEAR(s.minLo, -2, 1e-12);
    EXPECT_NEAR(s.minHi, 1.99996, 1e-12);
    EXPECT_NEAR(s.maxLo, -1.99996, 1e-12);
    EXPECT_NEAR(s.meanLo, -1.99998, 1e-12);
    EXPECT_NEAR(s.meanHi, 1.99998, 1e-12);
    EXPECT_NEAR(s.rangeLo, 0.00004, 1e-12);
    EXPECT_NEAR(s.rangeHi, 4, 1e-12);
}

// The shown values may be inconsistent, because only the edited spin has changed. The edit says
// which value leads, and the others are recomputed around it within the bounds.
TEST(VisLevels, CouplingKeepsSpanMeanAndBounds) {
    const LevelBounds b = levelBounds(1000, false);
    struct Case {
        const char* what;
        Levels shown;
        LevelEdit edit;
        Levels expected;
    };
    // For a top of 1000 the smallest range is 0.02. A mean of 980 leaves room for only 20 above
    // it, so the range shrinks from 100 to 40 and the mean is kept. A range edit keeps the range
    // instead and moves the mean: 200 around 925 would end at 1025, so the window slides down to
    // 800..1000 with mean 900. A minimum or maximum that meets or crosses its partner pushes that
    // partner 0.02 away.
    const Case cases[] = {
        {"mean moves the window", {100, 200, 200, 100}, LevelEdit::mean, {150, 250, 200, 100}},
        {"mean near the top shrinks the range", {150, 250, 980, 100}, LevelEdit::mean, {960, 1000, 980, 40}},
        {"largest range pins the minimum", {50, 150, 100, 1000}, LevelEdit::range, {0, 1000, 500, 1000}},
        {"range near the top pins the maximum", {900, 950, 925, 200}, LevelEdit::range, {800, 1000, 900, 200}},
        {"minimum onto the maximum", {400, 400, 300, 200}, LevelEdit::min, {400, 400.02, 400.01, 0.02}},
        {"maximum below the minimum", {300, 100, 200, 100}, LevelEdit::max, {99.98, 100, 99.99, 0.02}},
        {"plain minimum", {120, 400, 300, 200}, LevelEdit::min, {120, 400, 260, 280}},
        {"range inside", {100, 300, 200, 50}, LevelEdit::range, {175, 225, 200, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Levels l = coupleLevels(c.shown, c.edit, b);
        expectLevels(l, c.expected.min, c.expected.max, c.expected.mean, c.expected.range);
        // These relations must hold whichever spin was edited; checking them separately also
        // catches a wrong expectation in the table.
        EXPECT_NEAR(l.max - l.min, l.range, 1e-9);
        EXPECT_NEAR((l.min + l.max) / 2, l.mean, 1e-9);
        EXPECT_GE(l.range, b.rangeLo - 1e-12);
    }
    // Signed levels use the negative bounds.
    const LevelBounds s = levelBounds(1000, true);
    // A range of 40 around -990 would reach -1010. Only 10 remain down to -1000, so the range
    // becomes 20.
    expectLevels(coupleLevels({-1, 1, -990, 40}, LevelEdit::mean, s), -1000, -980, -990, 20);
}

TEST(VisPages, OneRuleForLayoutAndArrows) {
    // Image without vectors: two pages; a stored third page shows the first.
    EXPECT_EQ(lastSettingsPage(false, 0, 0), 1);
    EXPECT_EQ(lastSettingsPage(true, 0, 0), 1);
    EXPECT_EQ(lastSettingsPage(true, 0, 1), 2);
    // Either count being nonzero is enough to open the third page, but only when the first
    // argument is true.
    EXPECT_EQ(lastSettingsPage(true, 1, 0), 2);
    EXPECT_EQ(shownSettingsPage(2, 1), 0);
    EXPECT_EQ(shownSettingsPage(2, 2), 2);
    // Arrows wrap over the pages the layout offers: never onto a page it hides.
    EXPECT_EQ(pageAfterArrow(0, -1, 2), 2);
    EXPECT_EQ(pageAfterArrow(0, -1, 1), 1);
    EXPECT_EQ(pageAfterArrow(1, +1, 1), 0);
    EXPECT_EQ(pageAfterArrow(2, +1, 2), 0);
}

TEST(VisView, FocusFitsThenSnapsToTheWindowGrid) {
    const View start{0, 512, 0, 512, 7};
    // The full view differs in size from the 32 by 32 window, so it is cut to one window at its
    // origin. A view that already has the window's size moves down to the grid instead: 50 goes to
    // 48 and 5 to 0 with a spacing of 8. The fifth member passes through unchanged.
    const View first = focusWindow(start, 32, 32, 8, 8, false);
    EXPECT_EQ(first, (View{0, 32, 0, 32, 7}));
    EXPECT_EQ(focusWindow({50, 82, 50, 82, 7}, 32, 32, 8, 8, false), (View{48, 80, 48, 80, 7}));
    EXPECT_EQ(focusWindow({5, 37, 5, 37, 7}, 32, 32, 8, 8, false), (View{0, 32, 0, 32, 7}));
    // With the border flag the grid starts one spacing from the border.
    EXPECT_EQ(focusWindow({30, 62, 0, 32, 1}, 32, 32, 8, 8, true), (View{24, 56, -8, 24, 1}));
    // Disparity map: the window itself is the grid step.
    const View d1 = focusWindow({0, 1000, 0, 1000, 1}, 256, 81, 256, 81, false);
    EXPECT_EQ(d1, (View{0, 256, 0, 81, 1}));
    const View d2 = focusWindow({600, 856, 200, 281, 1}, 256, 81, 256, 81, false);
    // The two directions snap with their own step: 600 falls to 2 * 256 = 512 and 200 to 2 * 81 =
    // 162.
    EXPECT_EQ(d2, (View{512, 768, 162, 243, 1}));
}

TEST(VisView, PansByTheExtentShown) {
    View v{0, 512, 0, 100, 1};
    v = panView(v, 512, 100, +1, 0);
    EXPECT_EQ(v, (View{512, 1024, 0, 100, 1}));
    // The second step starts from the already shifted view. Nothing stops the view at the original
    // 512, and the upward step below even gives negative coordinates.
    v = panView(v, 512, 100, +1, 0);
    EXPECT_EQ(v, (View{1024, 1536, 0, 100, 1}));
    v = panView(v, 512, 100, 0, -1);
    EXPECT_EQ(v, (View{1024, 1536, -100, 0, 1}));
}

TEST(VisView, AutomaticVectorSpacing) {
    // A diagonal over 4 screen pixels in the tighter direction: 10 / 4 = 2.5 -> 2.
    EXPECT_EQ(autoVectorSpacing(1, 100, 50, 400, 400), 2);
    // Here a vector has 9.14 pixels, and 10 / 9.14 = 1.09 is cut to 1.
    EXPECT_EQ(autoVectorSpacing(1, 100, 100, 914, 914), 1);
    // The result stays at 1 even when the first argument is 0, so it can serve as a stride.
    EXPECT_EQ(autoVectorSpacing(0, 100, 100, 500, 500), 1);
}

TEST(VisScheme, StacksIterationsAndStartsNewColumns) {
    // The order within a level is height, vertical spacing, width, horizontal spacing, as the
    // rectangular case further down shows.
    const std::vector<IWLevel> its{{128, 32, 128, 32}, {64, 16, 64, 16}, {32, 8, 32, 8}};
    const Scheme tall = iwScheme(its, false, 1000);
    ASSERT_EQ(tall.windows.size(), 27u);
    // Three windows of 128 spaced by 32 cover 64 + 128 = 192, where the next iteration begins.
    // That one covers 32 + 64 = 96 and ends at 288, and the last adds 16 + 32 = 48 to reach 336.
    const double firstRows[3][3] = {{0, 32, 64}, {192, 208, 224}, {288, 296, 304}};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            const SchemeWindow& w = tall.windows[k * 9 + i];
            EXPECT_EQ(w.iteration, k);
            EXPECT_EQ(w.n, i);
            EXPECT_DOUBLE_EQ(w.y, firstRows[k][i]);
            EXPECT_DOUBLE_EQ(w.x, 0);
        }
    EXPECT_DOUBLE_EQ(tall.yMax, 336);
    EXPECT_DOUBLE_EQ(tall.xMax, 192);

    // Stacking the second block would end at 192 + 96 = 288, beyond the limit of 250, so it goes
    // to the top of a new column at x = 192.
    const Scheme low = iwScheme(its, false, 250);
    EXPECT_DOUBLE_EQ(low.windows[9].x, 192);
    EXPECT_DOUBLE_EQ(low.windows[9].y, 0);
    // Window n = 3 is the second column: one spacing to the right.
    EXPECT_DOUBLE_EQ(low.windows[12].x, 192 + 16);

    const Scheme border = iwScheme(its, true, 1000);
    EXPECT_DOUBLE_EQ(border.windows[0].x, -32);
    EXPECT_DOUBLE_EQ(border.windows[0].y, -32);
    EXPECT_DOUBLE_EQ(border.windows[0].x + 64, 32); // centre one spacing from the border
    // The block stacked above keeps only the x shift.
    EXPECT_DOUBLE_EQ(border.windows[9].x, -64 / 2.0 + 16);
    // The first block starts at -32 and is 192 high, so the next begins at 160; its own vertical
    // border shift is not added.
    EXPECT_DOUBLE_EQ(border.windows[9].y, 160);

    const Scheme rect = iwScheme({{64, 16, 128, 32}}, false, 1000);
    EXPECT_DOUBLE_EQ(rect.windows[0].W, 128);
    EXPECT_DOUBLE_EQ(rect.windows[0].H, 64);
    EXPECT_EQ(schemeColor(6), 'r');
    EXPECT_EQ(schemeColor(4), 'm');
    EXPECT_TRUE(iwScheme({}, false, 10).windows.empty());
}

TEST(VisArrows, EqualLengthInDataUnits) {
    Array2D X(3, 4), Y(3, 4), U(3, 4), V(3, 4);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            X(i, j) = 2.0 * j;
            Y(i, j) = 2.0 * i;
            U(i, j) = double(j + 1);
            V(i, j) = double(i);
        }
    U(1, 1) = 0;
    V(1, 1) = 0;
    // One missing component is enough to drop the arrow, although U is valid here.
    V(2, 3) = std::nan("");
    const Arrows a = equalLengthArrows(X, Y, U, V, 1, 1.0, 1.0);
    EXPECT_EQ(a.x.size(), 11u); // one missing
    // The common length is the diagonal of one grid cell, the square root of 2 * 2 + 2 * 2.
    EXPECT_NEAR(a.length, std::sqrt(8.0), 1e-12);
    for (std::size_t k = 0; k < a.x.size(); ++k) {
        const double len = std::hypot(a.u[k], a.v[k]);
        if (a.x[k] == 2 && a.y[k] == 2)
            EXPECT_EQ(len, 0); // zero magnitude, zero arrow
        else
            EXPECT_NEAR(len, a.length, 1e-12);
    }
    EXPECT_DOUBLE_EQ(a.headWidth, 4);
    EXPECT_DOUBLE_EQ(a.headLength, 5);
    EXPECT_DOUBLE_EQ(a.headAxisLength, 3);
    EXPECT_NEAR(a.width, 0.001 * 4, 1e-12);
    const Arrows every2 = equalLengthArrows(X, Y, U, V, 2, 1.0, 2.0);
    // A stride of 2 picks rows 0 and 2 and columns 0 and 2. The missing value sits in column 3 and
    // is not sampled, so all four arrows remain.
    EXPECT_EQ(every2.x.size(), 4u);
    EXPECT_NEAR(every2.length, 2 * std::sqrt(8.0), 1e-12);
    EXPECT_NEAR(every2.width, 0.016, 1e-12);
}

TEST(VisReadout, Texts) {
    EXPECT_EQ(cursorValueText(2.5), "[2.5]");
    EXPECT_EQ(cursorValueText(3.0), "[3]");
    EXPECT_EQ(cursorValueText(0), "[0]");
    // The value rounds to zero but its sign survives in the text.
    EXPECT_EQ(cursorValueText(-0.00001), "[-0]");
    EXPECT_EQ(coordText(12.5, 6.25), "(x, y)=(12.50, 6.25)");
    // Starting both indices at 9, outside the grid, shows that a successful lookup really writes
    // them.
    std::size_t r = 9, c = 9;
    const std::vector<double> gx{0, 1, 2}, gy{0, 10};
    EXPECT_FALSE(mapCell(gx, gy, 0, 5, r, c)); // exactly at the smallest grid x
    ASSERT_TRUE(mapCell(gx, gy, 1.5, 5, r, c));
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(r, 0u);
    EXPECT_FALSE(mapCell(gx, gy, 2.5, 5, r, c));
}

TEST(VisLivePace, TwoHundredFieldsFiftyMillisecondsApart) {
    LivePlotPace pace(0.0);
    int plots = 0;
    for (int k = 0; k < 200; ++k) {
        const double now = 0.05 * k;
        // The pace learns of a plot only through plotted, so the caller must report each one it
        // makes. The clock runs from 0 to 0.05 * 199 = 9.95, and 13 or 14 plots in that time mean
        // one about every 0.7 to 0.8.
        if (pace.due(now)) {
            ++plots;
            pace.plotted(now);
        }
    }
    EXPECT_LE(plots, 14);
    EXPECT_GE(plots, 13);
}
