// The packed correlation of two window pairs (each slot finds its own shift at the height
// of a perfect match) and the direct correlation against its definition.

#include "engine/Correlator.h"
#include "engine/PivEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

namespace {

// Normalised weighted correlation of the fixed window with the moving one shifted by
// (dy, dx), in doubles, straight from its definition (clamped samples of `moving`).
double directReference(const ImageF& fixed, const ImageF& moving, int r0, int c0, int H, int W,
                       const std::vector<float>& w, int dy, int dx) {
    const int R = static_cast<int>(fixed.rows()), C = static_cast<int>(fixed.cols());
    double S0 = 0, Sa = 0, Sb = 0, Saa = 0, Sbb = 0, Sab = 0;
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const int r = r0 + i, c = c0 + j;
            if (r < 0 || r >= R || c < 0 || c >= C) continue;
            const double wk = w[static_cast<size_t>(i) * W + j];
            const double a = fixed(r, c);
            const double b = moving(std::clamp(r + dy, 0, R - 1), std::clamp(c + dx, 0, C - 1));
            S0 += wk;
            Sa += wk * a;
            Sb += wk * b;
            Saa += wk * a * a;
            Sbb += wk * b * b;
            Sab += wk * a * b;
        }
    const double va = Saa - Sa * Sa / S0, vb = Sbb - Sb * Sb / S0;
    return (Sab - Sa * Sb / S0) / std::sqrt(va * vb);
}

} // namespace

TEST(Correlator, DirectCorrelationMatchesItsDefinition) {
    constexpr int R = 96, C = 80;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> grey(100, 4000);
    ImageF a(R, C), b(R, C);
    // b is a shifted by (3, 2) plus noise: all of a first, then b reads it
    for (int k = 0; k < a.size(); ++k) a.data()[k] = grey(rng);
    for (int k = 0; k < b.size(); ++k) b.data()[k] = 0.6f * a.data()[(k + 3 * C + 2) % a.size()] + 0.4f * grey(rng);
    struct Case {
        int r0, c0, H, W, iy, ix, sign;
        bool flat;
    };
    const Case cases[] = {
        {20, 16, 32, 32, 3, 2, 1, true},   {20, 16, 32, 32, -3, -2, -1, true}, // inside, top hat
        {30, 10, 24, 37, 1, -4, 1, true},                                       // width not a multiple of 4
        {20, 16, 32, 32, 3, 2, 1, false},  {-5, 60, 32, 32, 0, 1, 1, true},    // weighted; across the border
        {70, -6, 32, 32, 2, 0, -1, false},
        {8, 8, 40, 64, 1, 2, 1, true},     {8, 8, 40, 64, -1, -2, -1, true},   // wide top hats inside
        {1, 30, 32, 16, -2, 0, 1, true},   {40, 47, 16, 32, 1, 1, 1, true},    // moving region across the border
    };
    std::vector<float> scratch;
    for (const Case& c : cases) {
        std::vector<float> w(static_cast<size_t>(c.H) * c.W, 1.0f);
        if (!c.flat)
            for (int i = 0; i < c.H; ++i)
                for (int j = 0; j < c.W; ++j)
                    w[static_cast<size_t>(i) * c.W + j] = std::sin(3.14159f * (i + 0.5f) / c.H) *
                                                          std::sin(3.14159f * (j + 0.5f) / c.W);
        double out[3][3];
        directMap(a, b, c.r0, c.c0, c.H, c.W, w.data(), c.flat, c.iy, c.ix, c.sign, out, scratch);
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj) {
                // sign -1: `moving` shifted by -(iy + di), -(ix + dj)
                const double ref = directReference(a, b, c.r0, c.c0, c.H, c.W, w, c.sign * (c.iy + di),
                                                   c.sign * (c.ix + dj));
                EXPECT_NEAR(out[di + 1][dj + 1], ref, 2e-5)
                    << "window at " << c.r0 << ", " << c.c0 << " shift " << di << ", " << dj;
            }
    }
}
