// The packed correlation of two window pairs: each slot finds its own shift, at the
// height of a perfect match, whichever slots are in use.

#include "engine/Correlator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace Fluxa_lib;

namespace {

// Fills slot with a random window and its cyclic shift by (dy, dx); returns the norm.
double fillShifted(CorrWorkspace& ws, int slot, int dy, int dx, unsigned seed) {
    const int H = ws.H(), W = ws.W();
    std::mt19937 rng(seed);
    std::normal_distribution<float> g;
    std::vector<float> a(static_cast<size_t>(H) * W);
    double mean = 0;
    for (float& x : a) mean += x = g(rng);
    mean /= a.size();
    double energy = 0;
    for (float& x : a) {
        x -= static_cast<float>(mean);
        energy += x * x;
    }
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            ws.a(slot)[2 * (i * W + j)] = a[static_cast<size_t>(i) * W + j];
            const int si = ((i - dy) % H + H) % H, sj = ((j - dx) % W + W) % W;
            ws.b(slot)[2 * (i * W + j)] = a[static_cast<size_t>(si) * W + sj];
        }
    return energy;
}

} // namespace

TEST(Correlator, EachSlotFindsItsOwnShift) {
    struct Case {
        int H, W;
        bool use0, use1;
    };
    const Case cases[] = {{32, 32, true, true}, {16, 48, true, true}, {33, 17, true, true},
                          {32, 32, true, false}, {32, 32, false, true}, {2, 8, true, true}};
    const int shifts[2][2] = {{3, -5}, {-2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.H) + "x" + std::to_string(c.W) + " slots " + std::to_string(c.use0) +
                     std::to_string(c.use1));
        CorrWorkspace ws;
        ws.ensure(c.H, c.W);
        double norm[2];
        int expect[2][2];
        for (int s = 0; s < 2; ++s) {
            expect[s][0] = std::clamp(shifts[s][0], -(c.H / 2 - 1), c.H / 2 - 1);
            expect[s][1] = std::clamp(shifts[s][1], -(c.W / 2 - 1), c.W / 2 - 1);
            if (c.H < 8) expect[s][0] = 0;
            norm[s] = fillShifted(ws, s, expect[s][0], expect[s][1], 10 + s);
        }
        ws.correlate(c.use0, c.use1);
        for (int s = 0; s < 2; ++s) {
            if (!(s == 0 ? c.use0 : c.use1)) continue;
            const PeakResult r = ws.analyse(s, c.H / 2.0, c.W / 2.0, norm[s], 3);
            ASSERT_TRUE(r.ok) << "slot " << s;
            EXPECT_NEAR(r.dy, expect[s][0], 1e-3) << "slot " << s;
            EXPECT_NEAR(r.dx, expect[s][1], 1e-3) << "slot " << s;
            EXPECT_NEAR(r.fcl, 1.0, 1e-4) << "slot " << s; // a cyclic shift matches exactly
        }
    }
}
