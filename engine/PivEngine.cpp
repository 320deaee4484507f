#include "engine/PivEngine.h"

#include "engine/Median.h"
#include "engine/VectorClones.h"
#include "engine/VectorMath.h"
#include "engine/mtfPIV.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <limits>
#include <numeric>

namespace Fluxa_lib {

namespace {

[[noreturn]] void setupError(const std::string& why) { throw EngineError("PIV_Run", why); }

int entry(const IntVector& v, int i) { return v[std::min<size_t>(i, v.size() - 1)]; }

// Window positions along one axis: first pixel of every window.
std::vector<int> windowStarts(int imgLen, int win, int spacing, int flagBordo) {
    std::vector<int> s;
    // 64-bit positions: a spacing near the int range must not overflow the loop
    if (flagBordo == 1) {
        for (long long c = spacing; c <= imgLen - spacing; c += spacing)
            s.push_back(static_cast<int>(c - win / 2));
    }
    if (s.empty()) // normal placement: the first window touches the border
        for (long long p = 0; p + win <= imgLen; p += spacing) s.push_back(static_cast<int>(p));
    return s;
}

} // namespace

std::vector<IterationSpec> buildPlan(const PIV_Input& inp, const std::vector<IntVector>& vect,
                                     const std::vector<IntVector>& wind, int rows, int cols) {
    if (vect.size() != 4 || vect[0].empty()) setupError("The window vectors have not been set (SetVect).");
    const size_t nRows = vect[0].size();
    for (const auto& v : vect)
        if (v.size() != nRows) setupError("The four window vectors must have the same length.");
    if (wind.size() != 5 || wind[0].empty()) setupError("The windowing vectors have not been set (SetWindowingVect).");
    for (const auto& v : wind)
        if (v.size() != wind[0].size()) setupError("The five windowing vectors must have the same length.");
    for (size_t k = 0; k < nRows; ++k) {
        if (vect[0][k] < 1 || vect[2][k] < 1)
            setupError("Window sizes must be positive (row " + std::to_string(k) + ").");
        if (vect[1][k] < 1 || vect[3][k] < 1)
            setupError("Grid spacings must be positive (row " + std::to_string(k) + ").");
        if (vect[0][k] > rows || vect[2][k] > cols)
            setupError("The images (" + std::to_string(rows) + "x" + std::to_string(cols) +
                       ") are smaller than the interrogation window " + std::to_string(vect[0][k]) + "x" +
                       std::to_string(vect[2][k]) + ".");
    }
    if (inp.NIterazioni < 0) setupError("The number of final iterations cannot be negative.");
    // far beyond any useful count; keeps the plan (one entry per iteration) small
    constexpr int maxFinalIterations = 10000;
    if (inp.NIterazioni > maxFinalIterations)
        setupError("The number of final iterations (" + std::to_string(inp.NIterazioni) + ") exceeds " +
                   std::to_string(maxFinalIterations) + ".");
    if (inp.FlagInt < 0) setupError("FlagInt cannot be negative.");
    if (inp.flagAdaptive < 0 || inp.flagAdaptive > inp.NIterazioni)
        setupError("The adaptive iterations (" + std::to_string(inp.flagAdaptive) +
                   ") must be among the final iterations (" + std::to_string(inp.NIterazioni) + ").");
    if (inp.flagAdaptive > 0 && (inp.LarMin < 1 || inp.LarMax < inp.LarMin || !(inp.MaxC > inp.MinC)))
        setupError("Adaptive process limits are inconsistent (LarMin, LarMax, MinC, MaxC).");
    // A velocity window wider than twice the image averages nothing more; the bound also
    // keeps window lengths and the per-iteration window tables small.
    const int maxHalfWidth = std::max(rows, cols);
    if (inp.flagAdaptive > 0 && inp.LarMax > maxHalfWidth)
        setupError("The largest adaptive half-width (LarMax " + std::to_string(inp.LarMax) +
                   ") exceeds the image size (" + std::to_string(maxHalfWidth) + ").");
    if (inp.FlagBordo != 0 && inp.FlagBordo != 1) setupError("FlagBordo must be 0 or 1.");
    if (inp.FlagValid < 0 || inp.FlagValid > 2) setupError("Unknown median test code FlagValid " + std::to_string(inp.FlagValid) + ".");
    if (inp.FlagValid && inp.SemiDimValid < 1) setupError("The median test kernel (SemiDimValid) must be at least 1.");
    if (inp.FlagAttivaValSN < 0 || inp.FlagAttivaValSN > 3)
        setupError("Unknown S/N and correlation test code FlagAttivaValSN " + std::to_string(inp.FlagAttivaValSN) + ".");
    if (inp.FlagValidNog != 0 && inp.FlagValidNog != 1) setupError("FlagValidNog must be 0 or 1.");
    if (inp.FlagCorrezioneVel < 0 || inp.FlagCorrezioneVel > 2)
        setupError("Unknown vector replacement code FlagCorrezioneVel " + std::to_string(inp.FlagCorrezioneVel) + ".");
    if (inp.FlagCorrHart != 0) setupError("Hart's correction (FlagCorrHart) is not available in this engine.");
    if (inp.FlagFilt != 0) setupError("The additional filter (FlagFilt) is not available in this engine.");
    if (inp.FlagRemNoise != 0) setupError("Noise removal (FlagRemNoise) is not available in this engine.");
    if (inp.PercCap >= 0) setupError("Intensity capping (PercCap >= 0) is not available in this engine.");
    if (inp.FlagSommaProd != 0 && inp.FlagSommaProd != 1) setupError("FlagSommaProd must be 0 or 1.");
    checkPeakFitCode(inp.IntCorr);
    DensePredictor::checkCode(inp.IntVel);
    const ImageInterp ipIniz = ImageInterp::fromCode(inp.IntIniz, "IntIniz");
    const ImageInterp ipFin = inp.FlagInt > 0 ? ImageInterp::fromCode(inp.IntFin, "IntFin") : ipIniz;

    const int nTot = static_cast<int>(nRows) + inp.NIterazioni;
    const int nWind = static_cast<int>(wind[0].size());
    std::vector<IterationSpec> plan;
    for (int i = 0; i < nTot; ++i) {
        IterationSpec s;
        const int row = std::min<int>(i, static_cast<int>(nRows) - 1);
        s.adaptive = inp.flagAdaptive > 0 && i >= nTot - inp.flagAdaptive;
        const int wi = s.adaptive ? std::min(static_cast<int>(nRows), nWind - 1) : std::min(row, nWind - 1);
        s.it = i - (static_cast<int>(nRows) - 1);
        s.H = vect[0][row];
        s.dy = vect[1][row];
        s.W = vect[2][row];
        s.dx = vect[3][row];
        const int md = entry(wind[0], wi);
        s.winB = entry(wind[1], wi);
        s.winA = entry(wind[2], wi);
        s.semi = entry(wind[3], wi);
        const int dc = entry(wind[4], wi);
        if (md == 0) setupError("The maximum displacement cannot be 0 (iteration " + std::to_string(s.it) + ").");
        const double mdPix = md < 0 ? std::min(s.H, s.W) / -double(md) : double(md);
        s.maxDispY = s.maxDispX = mdPix;
        if (dc != 0 && dc != 1) setupError("Direct correlation flags must be 0 or 1.");
        s.dc = dc == 1;
        if (s.semi < 0) setupError("The half-width of the filtering window cannot be negative.");
        if (s.semi > maxHalfWidth)
            setupError("The half-width of the filtering window (" + std::to_string(s.semi) +
                       ") exceeds the image size (" + std::to_string(maxHalfWidth) + ").");
        if (!isWindowCode(s.winA)) setupError("Unknown correlation-map weighting window code " + std::to_string(s.winA) + ".");
        if (!isWindowCode(s.winB)) setupError("Unknown predictor weighting window code " + std::to_string(s.winB) + ".");
        // Degenerate lengths raise here, before any work.
        try {
            winLoc(s.H, s.winA);
            winLoc(s.W, s.winA);
            if (s.adaptive) {
                for (int h = inp.LarMin; h <= inp.LarMax; ++h) {
                    winLoc(velocityWindowLength(s.H, h), s.winB);
                    winLoc(velocityWindowLength(s.W, h), s.winB);
                }
            } else {
                winLoc(velocityWindowLength(s.H, s.semi), s.winB);
                winLoc(velocityWindowLength(s.W, s.semi), s.winB);
            }
        } catch (const EngineError& e) {
            setupError(e.reason() + " (iteration " + std::to_string(s.it) + ")");
        }
        s.ip = (inp.FlagInt > 0 && i >= nTot - inp.FlagInt) ? ipFin : ipIniz;
        plan.push_back(s);
    }
    return plan;
}

struct PivEngine::ThreadScratch {
    CorrWorkspace ws;
    std::vector<float> dcScratch;
    std::vector<float> winA[2], winB[2]; // the windows of each slot, kept for the direct correlation
};

PivEngine::PivEngine(int nThreads) : m_team(std::max(1, nThreads)) {
    for (int i = 0; i < m_team.size(); ++i) m_scratch.push_back(std::make_unique<ThreadScratch>());
}

PivEngine::~PivEngine() = default;

void PivEngine::parallel(int n, int chunk, const ThreadTeam::Body& body) {
    const int pct = static_cast<int>(100.0 * m_iter / std::max(1, m_nIter));
    auto poll = [&] { return (*m_fun)(m_iter, pct, m_out) != 0; };
    if (!m_team.parallelFor(n, chunk, body, poll)) throw Stopped{};
}

const ImageF& PivEngine::samples(const ImageF& img, const ImageInterp& ip, int which) {
    if (!ip.usesCoefficients()) return img;
    CoefficientImage& c = m_coef[which][ip.coefficientKey()]; // storage kept from pair to pair
    if (c.ready) return c.image;
    prepareSamples(img, ip, c.image, [&](int n, const std::function<void(int, int)>& body) {
        parallel(n, 1, [&](int i0, int i1, int) { body(i0, i1); });
    });
    c.ready = true;
    return c.image;
}

PivEngine::Window1D PivEngine::velocityWindow(int L, int semi, int code) {
    const int Lb = velocityWindowLength(L, semi);
    const WindowShape s = winLoc(Lb, code);
    Window1D w;
    if ((L - Lb) % 2 == 0) {
        w.w = s.w;
        w.offset = (L - Lb) / 2;
    } else {
        // centres differ by half a pixel: average the two neighbouring samples
        w.w.assign(Lb + 1, 0.0);
        for (int k = 0; k < Lb; ++k) {
            w.w[k] += 0.5 * s.w[k];
            w.w[k + 1] += 0.5 * s.w[k];
        }
        w.offset = (L - Lb - 1) / 2;
    }
    w.wf.assign(w.w.begin(), w.w.end());
    return w;
}

FLUXA_VECTOR_CLONES void PivEngine::weightedAverage(const float* pu, const float* pv, int r0, int c0,
                                                    const Window1D& wy, const Window1D& wx, double& u,
                                                    double& v) const {
    u = v = 0;
    const int ys = r0 + wy.offset, xs = c0 + wx.offset;
    const int i0 = std::max(0, -ys), i1 = std::min<int>(wy.w.size(), m_rows - ys);
    const int j0 = std::max(0, -xs), j1 = std::min<int>(wx.w.size(), m_cols - xs);
    if (i0 >= i1 || j0 >= j1) return;
    const float* wxv = wx.wf.data() + j0;
    const int n = j1 - j0, n8 = n / 8 * 8;
    // each row in float lanes, weighted by its wy in double
    d4 su = {}, sv = {};
    double tu = 0, tv = 0, swy = 0;
    for (int i = i0; i < i1; ++i) {
        const size_t off = static_cast<size_t>(ys + i) * m_cols + xs + j0;
        v8 ru = {}, rv = {};
        for (int j = 0; j < n8; j += 8) {
            v8 k, a, b;
            load8(k, wxv + j);
            load8(a, pu + off + j);
            load8(b, pv + off + j);
            ru += a * k;
            rv += b * k;
        }
        d4 du = {}, dv = {};
        widenAdd(ru, du);
        widenAdd(rv, dv);
        const double w = wy.w[i];
        su += w * du;
        sv += w * dv;
        double eu = 0, ev = 0;
        for (int j = n8; j < n; ++j) {
            eu += static_cast<double>(pu[off + j]) * wxv[j];
            ev += static_cast<double>(pv[off + j]) * wxv[j];
        }
        tu += w * eu;
        tv += w * ev;
        swy += w;
    }
    const double sw = swy * dot(wxv, nullptr, static_cast<size_t>(n));
    const double uSum = hsumd(su) + tu, vSum = hsumd(sv) + tv;
    if (sw > 0) {
        u = uSum / sw;
        v = vSum / sw;
    }
}

namespace {

// A fixed window with its mean removed (H x W, row-major), the mean, and the sums of
// the centred values and of their squares.
struct CentredWindow {
    const float* data = nullptr;
    float mean = 0;
    double sum = 0, sumSq = 0;
};

// One row r of the moving region (centred on the fly) against the rows of the centred
// fixed window it meets: row r - oy for the vertical shift oy of each bit of Mask. `a`
// is fixed row r (rows r - 1 and r - 2 lie before it). Adds the products into acc[oy][ox]
// and the moving samples of columns 0 .. W-1 and their squares into tot and tot2.
template <int Mask>
FLUXA_INLINE_BODY void flatRow(const float* m, const float* a, int W, const v8& mean, v8 (&acc)[3][3], v8& tot,
                               v8& tot2) {
    for (int j = 0; j < W; j += 8) {
        v8 m0, m1, m2;
        load8(m0, m + j);
        load8(m1, m + j + 1);
        load8(m2, m + j + 2);
        m0 -= mean;
        m1 -= mean;
        m2 -= mean;
        tot += m0;
        tot2 += m0 * m0;
        for (int oy = 0; oy < 3; ++oy) {
            if (!(Mask & (1 << oy))) continue;
            v8 x;
            load8(x, a - static_cast<std::ptrdiff_t>(oy) * W + j);
            acc[oy][0] += x * m0;
            acc[oy][1] += x * m1;
            acc[oy][2] += x * m2;
        }
    }
}

// The fixed window of a top-hat direct map (H x W, row stride C, W a multiple of 8)
// centred on its mean into ac.
FLUXA_INLINE_BODY CentredWindow centreFlatWindow(const float* F, size_t C, int H, int W, float* ac) {
    const double S0 = static_cast<double>(H) * W;
    v8 s[4] = {}; // alternate rows and chunks: four independent chains
    for (int i = 0; i < H; ++i) {
        const float* f = F + i * C;
        v8& s0 = s[2 * (i & 1)];
        v8& s1 = s[2 * (i & 1) + 1];
        int j = 0;
        for (; j + 16 <= W; j += 16) {
            v8 x, y;
            load8(x, f + j);
            load8(y, f + j + 8);
            s0 += x;
            s1 += y;
        }
        if (j < W) {
            v8 x;
            load8(x, f + j);
            s0 += x;
        }
    }
    const float fm = static_cast<float>(((hsum8(s[0]) + hsum8(s[1])) + (hsum8(s[2]) + hsum8(s[3]))) / S0);
    v8 mean;
    splat8(mean, fm);
    v8 sa0 = {}, saa0 = {}, sa1 = {}, saa1 = {}; // two chains each: the sums are latency bound
    auto centre = [&](const float* f, float* d, v8& sa, v8& saa) {
        v8 x;
        load8(x, f);
        x -= mean;
        store8(d, x);
        sa += x;
        saa += x * x;
    };
    for (int i = 0; i < H; ++i) {
        const float* f = F + i * C;
        float* d = ac + static_cast<size_t>(i) * W;
        int j = 0;
        for (; j + 16 <= W; j += 16) {
            centre(f + j, d + j, sa0, saa0);
            centre(f + j + 8, d + j + 8, sa1, saa1);
        }
        if (j < W) centre(f + j, d + j, sa0, saa0);
    }
    return {ac, fm, hsum8(sa0) + hsum8(sa1), hsum8(saa0) + hsum8(saa1)};
}

// directMap of a top-hat window when the fixed window and the moving region lie inside
// the images and W is a multiple of 8: `a` the fixed window centred, M the moving
// region's first sample ((H + 2) x (W + 2), row stride C). Both windows are centred on
// the fixed window's mean: the correlation does not change, and the float sums stay
// free of cancellation. The products of all nine shifts are summed in one pass over the
// region; the sums of the moving samples per shift come from the region's total less
// its edge rows and columns.
FLUXA_INLINE_BODY void flatDirectMap(const CentredWindow& a, const float* M, size_t C, int H, int W, int sign,
                                     double out[3][3]) {
    const double S0 = static_cast<double>(H) * W;
    const float fm = a.mean;
    const float* ac = a.data;
    const double Sa = a.sum, Saa = a.sumSq;
    v8 mean;
    splat8(mean, fm);

    v8 acc[3][3] = {}, tot = {}, tot2 = {};
    auto row = [&](int r) { return M + static_cast<size_t>(r) * C; };
    auto fixedRow = [&](int r) { return ac + static_cast<std::ptrdiff_t>(r) * W; };
    flatRow<1>(row(0), fixedRow(0), W, mean, acc, tot, tot2);
    flatRow<3>(row(1), fixedRow(1), W, mean, acc, tot, tot2);
    for (int r = 2; r < H; ++r) flatRow<7>(row(r), fixedRow(r), W, mean, acc, tot, tot2);
    flatRow<6>(row(H), fixedRow(H), W, mean, acc, tot, tot2);
    flatRow<4>(row(H + 1), fixedRow(H + 1), W, mean, acc, tot, tot2);

    // Edge rows 0, 1, H, H + 1 over columns 0 .. W-1, and columns 0, 1, W, W + 1 by row.
    const int edgeRows[4] = {0, 1, H, H + 1};
    const int edgeCols[4] = {0, 1, W, W + 1};
    double rowSum[4], rowSq[4], colAll[4], colAllSq[4], corner[4][4];
    for (int e = 0; e < 4; ++e) {
        v8 rs = {}, rq = {};
        const float* m = row(edgeRows[e]);
        for (int j = 0; j < W; j += 8) {
            v8 x;
            load8(x, m + j);
            x -= mean;
            rs += x;
            rq += x * x;
        }
        rowSum[e] = hsum8(rs);
        rowSq[e] = hsum8(rq);
    }
    {
        d4 c = {}, q = {}; // the four columns side by side, in registers
        for (int r = 0; r < H + 2; ++r) {
            const float* m = row(r);
            const d4 x = {double(m[0] - fm), double(m[1] - fm), double(m[W] - fm), double(m[W + 1] - fm)};
            c += x;
            q += x * x;
        }
        for (int e = 0; e < 4; ++e) {
            colAll[e] = c[e];
            colAllSq[e] = q[e];
        }
    }
    for (int er = 0; er < 4; ++er)
        for (int e = 0; e < 4; ++e) corner[er][e] = row(edgeRows[er])[edgeCols[e]] - fm;

    // Shift oy covers rows oy .. oy + H - 1: it leaves out two of the edge rows.
    const int leftOut[3][2] = {{2, 3}, {0, 3}, {0, 1}}; // indexes into edgeRows
    double Sab[3][3], Sb[3][3], Sbb[3][3];
    for (int oy = 0; oy < 3; ++oy) {
        double rs = hsum8(tot), rq = hsum8(tot2), col[4], colSq[4];
        for (int e = 0; e < 4; ++e) {
            col[e] = colAll[e];
            colSq[e] = colAllSq[e];
        }
        for (int x : leftOut[oy]) {
            rs -= rowSum[x];
            rq -= rowSq[x];
            for (int e = 0; e < 4; ++e) {
                col[e] -= corner[x][e];
                colSq[e] -= corner[x][e] * corner[x][e];
            }
        }
        // columns ox .. ox + W - 1
        Sb[oy][0] = rs;
        Sbb[oy][0] = rq;
        Sb[oy][1] = Sb[oy][0] - col[0] + col[2];
        Sbb[oy][1] = Sbb[oy][0] - colSq[0] + colSq[2];
        Sb[oy][2] = Sb[oy][1] - col[1] + col[3];
        Sbb[oy][2] = Sbb[oy][1] - colSq[1] + colSq[3];
        for (int ox = 0; ox < 3; ++ox) Sab[oy][ox] = hsum8(acc[oy][ox]);
    }
    const double va = Saa - Sa * Sa / S0;
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
            const int oy = 1 + sign * di, ox = 1 + sign * dj;
            const double vb = Sbb[oy][ox] - Sb[oy][ox] * Sb[oy][ox] / S0;
            out[di + 1][dj + 1] =
                (va > 0 && vb > 0) ? (Sab[oy][ox] - Sa * Sb[oy][ox] / S0) / std::sqrt(va * vb) : 0.0;
        }
}

// Where directMap's moving region ((H + 2) x (W + 2), shifted by sign (iy, ix) - 1
// from the window at (r0, c0)) starts; false when it reaches beyond the image.
FLUXA_INLINE_BODY bool movingRegionInside(const ImageF& moving, int r0, int c0, int H, int W, int iy, int ix, int sign,
                                          int& my, int& mx) {
    my = r0 + sign * iy - 1;
    mx = c0 + sign * ix - 1;
    return my >= 0 && mx >= 0 && my + H + 2 <= moving.rows() && mx + W + 2 <= moving.cols();
}

} // namespace

// The moving region is copied once with a border of one; the sums run over it with vector
// accumulators. A flat window inside the image takes the sums of the moving samples from
// column sums of the region.
FLUXA_VECTOR_CLONES void directMap(const ImageF& fixed, const ImageF& moving, int r0, int c0, int H, int W,
                                   const float* w2d, bool flat, int iy, int ix, int sign, double out[3][3],
                                   std::vector<float>& scratch) {
    const int R = static_cast<int>(fixed.rows()), C = static_cast<int>(fixed.cols());
    const size_t nn = static_cast<size_t>(H) * W;
    const int BW = W + 2;
    scratch.resize(3 * nn + static_cast<size_t>(H + 2) * BW + 6 * static_cast<size_t>(BW));
    float* w = scratch.data(); // weights, 0 outside the image
    float* ac = w + nn;        // the fixed window, centred
    float* wa = ac + nn;       // weights times the centred fixed window
    float* mv = wa + nn;       // moving region, (H + 2) x (W + 2), centred
    for (int di = 0; di < 3; ++di)
        for (int dj = 0; dj < 3; ++dj) out[di][dj] = 0;
    const bool inside = r0 >= 0 && c0 >= 0 && r0 + H <= R && c0 + W <= C;
    int my, mx;
    if (flat && inside && W % 8 == 0 && H >= 2 && movingRegionInside(moving, r0, c0, H, W, iy, ix, sign, my, mx)) {
        const CentredWindow a =
            centreFlatWindow(fixed.data() + static_cast<size_t>(r0) * C + c0, static_cast<size_t>(C), H, W, scratch.data());
        flatDirectMap(a, moving.data() + static_cast<size_t>(my) * C + mx, static_cast<size_t>(C), H, W, sign, out);
        return;
    }
    for (int i = 0; i < H; ++i) {
        const float* src = fixed.data() + static_cast<size_t>(std::clamp(r0 + i, 0, R - 1)) * C;
        float* wr = w + static_cast<size_t>(i) * W;
        float* ar = ac + static_cast<size_t>(i) * W;
        const float* w2 = w2d + static_cast<size_t>(i) * W;
        if (inside) {
            for (int j = 0; j < W; ++j) {
                wr[j] = w2[j];
                ar[j] = src[c0 + j];
            }
        } else {
            const bool rowIn = r0 + i >= 0 && r0 + i < R;
            for (int j = 0; j < W; ++j) {
                const int c = c0 + j;
                wr[j] = rowIn && c >= 0 && c < C ? w2[j] : 0.0f;
                ar[j] = src[std::clamp(c, 0, C - 1)];
            }
        }
    }
    const double S0 = dot(w, nullptr, nn);
    if (!(S0 > 0)) return;
    // Both windows are centred on the fixed window's weighted mean: the correlation does
    // not change, and the float sums below stay free of cancellation.
    const float mean = static_cast<float>(dot(w, ac, nn) / S0);
    for (size_t k = 0; k < nn; ++k) {
        ac[k] -= mean;
        wa[k] = w[k] * ac[k];
    }
    const double Saa = dot(wa, ac, nn);
    const double Sa = dot(wa, nullptr, nn);
    const int sy0 = sign * iy - 1, sx0 = sign * ix - 1; // moving region starts here relative to (r0, c0)
    for (int i = 0; i < H + 2; ++i) {
        const float* src = moving.data() + static_cast<size_t>(std::clamp(r0 + sy0 + i, 0, R - 1)) * C;
        float* d = mv + static_cast<size_t>(i) * BW;
        const int cs = c0 + sx0;
        if (cs >= 0 && cs + BW <= C) {
            for (int j = 0; j < BW; ++j) d[j] = src[cs + j] - mean;
        } else {
            for (int j = 0; j < BW; ++j) d[j] = src[std::clamp(cs + j, 0, C - 1)] - mean;
        }
    }
    const double va = Saa - Sa * Sa / S0;
    const int W4 = W / 4 * 4;
    if (flat && inside) {
        // Column sums of b and b^2 over the rows of each of the three row shifts (rows
        // oy .. oy + H - 1 of the region); a shift's box sum adds W of them.
        float* cb = mv + static_cast<size_t>(H + 2) * BW; // [3][BW]
        float* cbb = cb + 3 * BW;                           // [3][BW]
        for (int j = 0; j < BW; ++j) cb[BW + j] = cbb[BW + j] = 0.0f;
        for (int i = 1; i < H; ++i) {
            const float* mr = mv + static_cast<size_t>(i) * BW;
            for (int j = 0; j < BW; ++j) {
                cb[BW + j] += mr[j];
                cbb[BW + j] += mr[j] * mr[j];
            }
        }
        const float* first = mv;
        const float* second = mv + BW;
        const float* last = mv + static_cast<size_t>(H) * BW;
        const float* below = mv + static_cast<size_t>(H + 1) * BW;
        for (int j = 0; j < BW; ++j) { // rows 1 .. H-1 become rows 0 .. H-1, 1 .. H and 2 .. H+1
            const float core = cb[BW + j], core2 = cbb[BW + j];
            cb[j] = core + first[j];
            cbb[j] = core2 + first[j] * first[j];
            cb[2 * BW + j] = core - second[j] + last[j] + below[j];
            cbb[2 * BW + j] = core2 - second[j] * second[j] + last[j] * last[j] + below[j] * below[j];
            cb[BW + j] = core + last[j];
            cbb[BW + j] = core2 + last[j] * last[j];
        }
        for (int di = -1; di <= 1; ++di) {
            const int oy = 1 + sign * di;
            v4 sab[3] = {};
            double tab[3] = {};
            for (int i = 0; i < H; ++i) {
                const float* ar = ac + static_cast<size_t>(i) * W;
                const float* mr = mv + static_cast<size_t>(oy + i) * BW;
                for (int j = 0; j < W4; j += 4) {
                    const v4 a4 = load4(ar + j);
                    for (int k = 0; k < 3; ++k) sab[k] += a4 * load4(mr + 1 + sign * (k - 1) + j);
                }
                for (int j = W4; j < W; ++j)
                    for (int k = 0; k < 3; ++k) tab[k] += ar[j] * mr[1 + sign * (k - 1) + j];
            }
            for (int k = 0; k < 3; ++k) {
                const int off = 1 + sign * (k - 1);
                const double Sb = dot(cb + oy * BW + off, nullptr, W);
                const double Sbb = dot(cbb + oy * BW + off, nullptr, W);
                const double Sab = hsum(sab[k]) + tab[k];
                const double vb = Sbb - Sb * Sb / S0;
                out[di + 1][k] = (va > 0 && vb > 0) ? (Sab - Sa * Sb / S0) / std::sqrt(va * vb) : 0.0;
            }
        }
        return;
    }
    // Three column shifts at a time share the weight loads; separate accumulators keep
    // the sums independent.
    for (int di = -1; di <= 1; ++di) {
        const int oy = 1 + sign * di;
        v4 sb[3] = {}, sbb[3] = {}, sab[3] = {};
        double tb[3] = {}, tbb[3] = {}, tab[3] = {};
        for (int i = 0; i < H; ++i) {
            const float* wr = w + static_cast<size_t>(i) * W;
            const float* war = wa + static_cast<size_t>(i) * W;
            const float* mr = mv + static_cast<size_t>(oy + i) * BW;
            for (int j = 0; j < W4; j += 4) {
                const v4 w4 = load4(wr + j), wa4 = load4(war + j);
                for (int k = 0; k < 3; ++k) {
                    const v4 b4 = load4(mr + 1 + sign * (k - 1) + j);
                    const v4 wb = w4 * b4;
                    sb[k] += wb;
                    sbb[k] += wb * b4;
                    sab[k] += wa4 * b4;
                }
            }
            for (int j = W4; j < W; ++j)
                for (int k = 0; k < 3; ++k) {
                    const float b = mr[1 + sign * (k - 1) + j];
                    tb[k] += wr[j] * b;
                    tbb[k] += wr[j] * b * b;
                    tab[k] += war[j] * b;
                }
        }
        for (int k = 0; k < 3; ++k) {
            const double Sb = hsum(sb[k]) + tb[k], Sbb = hsum(sbb[k]) + tbb[k], Sab = hsum(sab[k]) + tab[k];
            const double vb = Sbb - Sb * Sb / S0;
            out[di + 1][k] = (va > 0 && vb > 0) ? (Sab - Sa * Sb / S0) / std::sqrt(va * vb) : 0.0;
        }
    }
}

namespace {

// directMap for a top-hat fixed window given centred (as the extraction leaves it): false
// when the moving region reaches beyond the image (the caller then takes directMap).
FLUXA_VECTOR_CLONES bool directMapCentred(const CentredWindow& a, const ImageF& moving, int r0, int c0, int H, int W,
                                          int iy, int ix, int sign, double out[3][3]) {
    int my, mx;
    if (W % 8 != 0 || H < 2 || !movingRegionInside(moving, r0, c0, H, W, iy, ix, sign, my, mx)) return false;
    const size_t C = static_cast<size_t>(moving.cols());
    flatDirectMap(a, moving.data() + static_cast<size_t>(my) * C + mx, C, H, W, sign, out);
    return true;
}

// One interrogation window on its way through the correlation.
struct WindowJob {
    int q = -1;          // vector index
    int r0 = 0, c0 = 0;  // first pixel of the window
    int oAy = 0, oAx = 0, oBy = 0, oBx = 0; // integer offsets (moving-window interpolation)
    double baseU = 0, baseV = 0;            // displacement already applied by the offsets
    double norm = 0;
    bool used = false;   // reliable: correlated
    bool centred = false; // ca, cb hold the top-hat windows whole: the direct correlation takes them
    CentredWindow ca, cb;
};

struct WindowStats {
    int count = 0;     // pixels inside the image
    double mean = 0, stdev = 0;
    double sum = 0;    // sum after mean removal and weighting
    double energy = 0; // sum of squares after mean removal and weighting
    bool whole = false; // the window lies inside the image
};

// Writes the H x W window at (r0, c0) into dst (H x W, row-major): pixels outside the
// image are 0, the others get the mean removed and are multiplied by wy[i] * wx[j].
// Sums run in float along a row and in double across rows.
FLUXA_VECTOR_CLONES WindowStats extractWindow(const ImageF& img, int r0, int c0, int H, int W, const float* wy,
                                              const float* wx, float* dst) {
    const int R = static_cast<int>(img.rows()), C = static_cast<int>(img.cols());
    const int i0 = std::max(0, -r0), i1 = std::min(H, R - r0);
    const int j0 = std::max(0, -c0), j1 = std::min(W, C - c0);
    WindowStats st;
    if (i0 >= i1 || j0 >= j1 || i0 > 0 || j0 > 0 || i1 < H || j1 < W)
        std::fill(dst, dst + static_cast<size_t>(H) * W, 0.0f);
    if (i0 >= i1 || j0 >= j1) return st;
    const int n = j1 - j0, n8 = n / 8 * 8;
    d4 S = {}, Q = {};
    double tail = 0, tailQ = 0;
    for (int i = i0; i < i1; ++i) {
        const float* src = img.data() + static_cast<size_t>(r0 + i) * C + c0 + j0;
        v8 s = {}, q = {};
        for (int j = 0; j < n8; j += 8) {
            v8 x;
            load8(x, src + j);
            s += x;
            q += x * x;
        }
        widenAdd(s, S);
        widenAdd(q, Q);
        for (int j = n8; j < n; ++j) {
            tail += src[j];
            tailQ += static_cast<double>(src[j]) * src[j];
        }
    }
    st.count = (i1 - i0) * n;
    st.mean = (hsumd(S) + tail) / st.count;
    st.stdev = std::sqrt(std::max(0.0, (hsumd(Q) + tailQ) / st.count - st.mean * st.mean));
    const float fm = static_cast<float>(st.mean);
    v8 mean;
    splat8(mean, fm);
    d4 E = {}, Z = {};
    double tailE = 0, tailZ = 0;
    for (int i = i0; i < i1; ++i) {
        const float* src = img.data() + static_cast<size_t>(r0 + i) * C + c0 + j0;
        float* d = dst + static_cast<size_t>(i) * W + j0;
        const float* wr = wx + j0;
        const float w = wy[i];
        v8 z = {}, e = {};
        for (int j = 0; j < n8; j += 8) {
            v8 x, k;
            load8(x, src + j);
            load8(k, wr + j);
            x = (x - mean) * w * k;
            store8(d + j, x);
            z += x;
            e += x * x;
        }
        widenAdd(z, Z);
        widenAdd(e, E);
        for (int j = n8; j < n; ++j) {
            d[j] = (src[j] - fm) * w * wr[j];
            tailZ += d[j];
            tailE += static_cast<double>(d[j]) * d[j];
        }
    }
    st.sum = hsumd(Z) + tailZ;
    st.energy = hsumd(E) + tailE;
    st.whole = i0 == 0 && j0 == 0 && i1 == H && j1 == W;
    return st;
}

} // namespace

namespace {

IterationGrid makeGrid(const IterationSpec& s, int rows, int cols, int flagBordo) {
    IterationGrid g;
    g.ys = windowStarts(rows, s.H, s.dy, flagBordo);
    g.xs = windowStarts(cols, s.W, s.dx, flagBordo);
    g.geom.ny = static_cast<int>(g.ys.size());
    g.geom.nx = static_cast<int>(g.xs.size());
    g.geom.y0 = g.ys[0] + s.H / 2.0;
    g.geom.x0 = g.xs[0] + s.W / 2.0;
    g.geom.dy = g.geom.ny > 1 ? g.ys[1] - g.ys[0] : s.dy;
    g.geom.dx = g.geom.nx > 1 ? g.xs[1] - g.xs[0] : s.dx;
    return g;
}

// Symmetric direct correlation around the integer FFT peak: two maps (a fixed, then b
// fixed) combined by product or sum. False when its peak is not the centre (the FFT
// result then stands).
// j.centred: the extraction's top-hat windows stand for the fixed ones.
bool refineDirect(const ImageF& A, const ImageF& B, const IterationSpec& s, const WindowJob& j, const float* w2d,
                  bool flat, const PIV_Input& inp, PeakResult& pr, std::vector<float>& scratch) {
    const int iy = static_cast<int>(std::lround(pr.dy)), ix = static_cast<int>(std::lround(pr.dx));
    double m1[3][3], m2[3][3], m[3][3];
    if (!j.centred || !directMapCentred(j.ca, B, j.r0, j.c0, s.H, s.W, iy, ix, 1, m1))
        directMap(A, B, j.r0, j.c0, s.H, s.W, w2d, flat, iy, ix, 1, m1, scratch);
    if (!j.centred || !directMapCentred(j.cb, A, j.r0, j.c0, s.H, s.W, iy, ix, -1, m2))
        directMap(B, A, j.r0, j.c0, s.H, s.W, w2d, flat, iy, ix, -1, m2, scratch);
    for (int di = 0; di < 3; ++di)
        for (int dj = 0; dj < 3; ++dj)
            m[di][dj] = inp.FlagSommaProd == 1 ? 0.5 * (m1[di][dj] + m2[di][dj])
                                               : std::sqrt(std::max(0.0, m1[di][dj]) * std::max(0.0, m2[di][dj]));
    if (!(m[1][1] > 0)) return false;
    for (int di = 0; di < 3; ++di)
        for (int dj = 0; dj < 3; ++dj)
            if ((di != 1 || dj != 1) && m[di][dj] > m[1][1]) return false;
    double oy, ox;
    subPixelFit(m, inp.IntCorr, oy, ox);
    pr.dy = iy + oy;
    pr.dx = ix + ox;
    pr.fcl = m[1][1];
    return true;
}

// One PD entry and the result arrays of an iteration.
void recordIteration(const IterationSpec& s, const IterationGrid& g, const GridField& f, int dcErrors,
                     const PIV_Input& inp, PIV_Output& out, ProcessingData& pd) {
    const int ny = g.geom.ny, nx = g.geom.nx, nVec = g.size();
    int nValid = 0;
    double fsum = 0;
    for (int q = 0; q < nVec; ++q) {
        nValid += f.valid[q];
        fsum += f.fcl[q];
    }
    pd.It.push_back(s.it);
    pd.WCella.push_back(s.W);
    pd.HCella.push_back(s.H);
    pd.W.push_back(nx);
    pd.H.push_back(ny);
    pd.NVect.push_back(nValid);
    pd.Fc.push_back(upperMedian(f.fcl));
    pd.FcMedia.push_back(nVec ? fsum / nVec : 0.0);
    pd.ContErorreDc.push_back(dcErrors);

    for (auto* a : {&out.x, &out.y, &out.u, &out.v, &out.FCl, &out.sn}) a->resize(ny, nx);
    out.Info.resize(ny, nx);
    for (int gi = 0; gi < ny; ++gi)
        for (int gj = 0; gj < nx; ++gj) {
            const int q = gi * nx + gj;
            out.x(gi, gj) = g.xs[gj] + s.W / 2.0;
            out.y(gi, gj) = g.ys[gi] + s.H / 2.0;
            out.u(gi, gj) = f.u[q];
            out.v(gi, gj) = f.v[q];
            out.FCl(gi, gj) = f.fcl[q];
            out.sn(gi, gj) = f.sn[q];
            out.Info(gi, gj) = f.valid[q] ? inp.InfoSi : inp.InfoNo;
        }
}

} // namespace

int PivEngine::correlateWindows(const PIV_Input& inp, const IterationSpec& s, const IterationGrid& g,
                                const ImageF& defA, const ImageF& defB, const float* pu, const float* pv,
                                GridField& f) {
    const bool hasPredictor = pu != nullptr;
    const bool moving = !s.ip.deforms();
    const int nx = g.geom.nx, nVec = g.size();
    const WindowShape wyA = winLoc(s.H, s.winA), wxA = winLoc(s.W, s.winA);
    // each frame carries the square root of the correlation window: their product carries it once
    std::vector<float> sqy(s.H), sqx(s.W);
    for (int k = 0; k < s.H; ++k) sqy[k] = static_cast<float>(std::sqrt(std::max(0.0, wyA.w[k])));
    for (int k = 0; k < s.W; ++k) sqx[k] = static_cast<float>(std::sqrt(std::max(0.0, wxA.w[k])));
    std::vector<float> w2d(static_cast<size_t>(s.H) * s.W); // the window itself, for the direct correlation
    for (int ii = 0; ii < s.H; ++ii)
        for (int jj = 0; jj < s.W; ++jj) w2d[static_cast<size_t>(ii) * s.W + jj] = static_cast<float>(wyA.w[ii] * wxA.w[jj]);
    const bool flatWindow = std::all_of(w2d.begin(), w2d.end(), [](float x) { return x == 1.0f; });
    std::vector<Window1D> velY, velX; // by half-width (adaptive) or one entry
    if (s.adaptive) {
        for (int h = inp.LarMin; h <= inp.LarMax; ++h) {
            velY.push_back(velocityWindow(s.H, h, s.winB));
            velX.push_back(velocityWindow(s.W, h, s.winB));
        }
    } else {
        velY.push_back(velocityWindow(s.H, s.semi, s.winB));
        velX.push_back(velocityWindow(s.W, s.semi, s.winB));
    }
    std::vector<int> dcErrors(nVec, 0);

    // After the correlation: optional direct correlation, velocity window, results.
    auto finishWindow = [&](const WindowJob& j, PeakResult pr, ThreadScratch& sc) {
        const int q = j.q;
        if (!pr.ok) {
            f.reliable[q] = 0;
            return;
        }
        if (s.dc && !moving && !refineDirect(defA, defB, s, j, w2d.data(), flatWindow, inp, pr, sc.dcScratch))
            dcErrors[q] = 1;
        double baseU = j.baseU, baseV = j.baseV;
        if (!moving && hasPredictor) {
            int k = 0;
            if (s.adaptive) { // high correlation: narrow velocity window; low: wide
                const double t = std::clamp((inp.MaxC - pr.fcl) / (inp.MaxC - inp.MinC), 0.0, 1.0);
                k = static_cast<int>(std::lround(t * (inp.LarMax - inp.LarMin)));
            }
            weightedAverage(pu, pv, j.r0, j.c0, velY[k], velX[k], baseU, baseV);
        }
        f.reliable[q] = 1;
        f.u[q] = baseU + pr.dx;
        f.v[q] = baseV + pr.dy;
        f.fcl[q] = pr.fcl;
        f.sn[q] = pr.sn;
        f.hasSecond[q] = pr.hasSecond;
        f.u2[q] = baseU + pr.dx2;
        f.v2[q] = baseV + pr.dy2;
    };

    // Windows go in pairs (2k, 2k+1) through the packed transforms; the chunk
    // size is even, so the pairs do not depend on the number of threads.
    const int chunk = 2 * std::max(1, std::min(32, nVec / (16 * m_team.size()) + 1));
    parallel(nVec, chunk, [&](int v0, int v1, int t) {
        ThreadScratch& sc = *m_scratch[t];
        sc.ws.ensure(s.H, s.W);
        for (int slot = 0; slot < 2; ++slot) {
            sc.winA[slot].resize(static_cast<size_t>(s.H) * s.W);
            sc.winB[slot].resize(static_cast<size_t>(s.H) * s.W);
        }
        for (int q0 = v0; q0 < v1; q0 += 2) {
            WindowJob jobs[2];
            for (int slot = 0; slot < 2 && q0 + slot < v1; ++slot) {
                WindowJob& j = jobs[slot];
                j.q = q0 + slot;
                j.r0 = g.ys[j.q / nx];
                j.c0 = g.xs[j.q % nx];
                if (moving && hasPredictor) {
                    // moving windows: integer offsets from the predictor at the window centre
                    const int rc = std::clamp(j.r0 + s.H / 2, 0, m_rows - 1);
                    const int cc = std::clamp(j.c0 + s.W / 2, 0, m_cols - 1);
                    const int ny_ = static_cast<int>(std::lround(pv[static_cast<size_t>(rc) * m_cols + cc]));
                    const int nx_ = static_cast<int>(std::lround(pu[static_cast<size_t>(rc) * m_cols + cc]));
                    if (s.ip.symmetric) {
                        j.oAy = -(ny_ / 2);
                        j.oAx = -(nx_ / 2);
                    }
                    j.oBy = ny_ + j.oAy;
                    j.oBx = nx_ + j.oAx;
                    j.baseU = nx_;
                    j.baseV = ny_;
                }
                // extract, remove the mean over the pixels inside the image, weight
                const WindowStats sa = extractWindow(defA, j.r0 + j.oAy, j.c0 + j.oAx, s.H, s.W, sqy.data(), sqx.data(),
                                                     sc.winA[slot].data());
                const WindowStats sb = extractWindow(defB, j.r0 + j.oBy, j.c0 + j.oBx, s.H, s.W, sqy.data(), sqx.data(),
                                                     sc.winB[slot].data());
                sc.ws.setWindows(slot, sc.winA[slot].data(), sc.winB[slot].data());
                j.centred = flatWindow && !moving && sa.whole && sb.whole;
                j.ca = {sc.winA[slot].data(), static_cast<float>(sa.mean), sa.sum, sa.energy};
                j.cb = {sc.winB[slot].data(), static_cast<float>(sb.mean), sb.sum, sb.energy};
                j.used = sa.count > 0 && sb.count > 0 && sa.mean >= inp.SogliaNoise && sb.mean >= inp.SogliaNoise &&
                         sa.stdev >= inp.SogliaStd && sb.stdev >= inp.SogliaStd;
                j.norm = std::sqrt(sa.energy * sb.energy);
                if (!j.used) f.reliable[j.q] = 0;
            }
            if (!jobs[0].used && !jobs[1].used) continue;
            sc.ws.correlate(jobs[0].used, jobs[1].used);
            for (int slot = 0; slot < 2; ++slot) {
                const WindowJob& j = jobs[slot];
                if (j.used) finishWindow(j, sc.ws.analyse(slot, s.maxDispY, s.maxDispX, j.norm, inp.IntCorr), sc);
            }
        }
    });
    return std::accumulate(dcErrors.begin(), dcErrors.end(), 0);
}

int PivEngine::run(const PIV_Input& inp, const std::vector<IterationSpec>& plan, const ImageF& A, const ImageF& B,
                   const FunOutHandle& fun, PIV_Output& out, ProcessingData& pd) {
    m_fun = &fun;
    m_out = &out;
    m_rows = static_cast<int>(A.rows());
    m_cols = static_cast<int>(A.cols());
    m_nIter = static_cast<int>(plan.size());
    for (auto& frame : m_coef)
        for (auto& [order, c] : frame) c.ready = false;
    pd.clear();
    const size_t npix = static_cast<size_t>(m_rows) * m_cols;
    try {
        GridField& f = m_field;
        GridField& prev = m_prevField;
        DensePredictor& predictor = m_predictor;
        GridGeom prevGeom;
        for (int i = 0; i < m_nIter; ++i) {
            m_iter = i;
            const IterationSpec& s = plan[i];
            if (fun(i, static_cast<int>(100.0 * i / m_nIter), &out) != 0) throw Stopped{};
            const IterationGrid g = makeGrid(s, m_rows, m_cols, inp.FlagBordo);

            // dense predictor from the previous field, and both frames deformed by half of it
            const float* pu = nullptr;
            const float* pv = nullptr;
            if (i > 0) {
                m_pu.resize(npix);
                m_pv.resize(npix);
                predictor.prepare(inp.IntVel, prevGeom, prev.u, prev.v, m_rows, m_cols);
                parallel(predictor.gridRows(), 1, [&](int i0, int i1, int) { predictor.interpolateGridRows(i0, i1); });
                const bool wholePixels = s.ip.kind == ImageInterp::Nearest;
                parallel(m_rows, 8, [&](int r0, int r1, int) {
                    predictor.evalRows(m_pu.data(), m_pv.data(), r0, r1);
                    // Without interpolation the frames move by whole pixels: the displacement
                    // applied, and so the base of the velocity, is the predictor rounded
                    // (its halves then round the same way in both frames).
                    if (wholePixels)
                        for (size_t k = static_cast<size_t>(r0) * m_cols; k < static_cast<size_t>(r1) * m_cols; ++k) {
                            m_pu[k] = std::floor(m_pu[k] + 0.5f);
                            m_pv[k] = std::floor(m_pv[k] + 0.5f);
                        }
                });
                pu = m_pu.data();
                pv = m_pv.data();
            }
            const ImageF* defA = &A;
            const ImageF* defB = &B;
            if (pu && s.ip.deforms()) {
                const ImageF& srcA = samples(A, s.ip, 0);
                const ImageF& srcB = samples(B, s.ip, 1);
                SampleMap map;
                map.mapX = pu;
                map.mapY = pv;
                map.rows = m_rows;
                map.cols = m_cols;
                m_defA.resize(m_rows, m_cols);
                m_defB.resize(m_rows, m_cols);
                parallel(m_rows, 4, [&](int r0, int r1, int) {
                    samplePairRows(s.ip, srcA, srcB, map, -0.5f, 0.5f, m_defA, m_defB, r0, r1);
                });
                defA = &m_defA;
                defB = &m_defB;
            }

            f.resize(g.geom.ny, g.geom.nx);
            const int dcErrors = correlateWindows(inp, s, g, *defA, *defB, pu, pv, f);
            validateAndReplace(f, inp, [&](int n, const std::function<void(int, int)>& body) {
                parallel(n, 256, [&](int i0, int i1, int) { body(i0, i1); });
            });
            recordIteration(s, g, f, dcErrors, inp, out, pd);
            std::swap(prev, f); // f is sized afresh by the next iteration
            prevGeom = g.geom;
        }
    } catch (const Stopped&) {
        return PIV_STOPPED;
    }
    return 0;
}

} // namespace Fluxa_lib
