#include "engine/mtfPIV.h"

#include "engine/Fluxa_lib.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace Fluxa_lib {
namespace {

constexpr double pi = std::numbers::pi;

struct CosineRow {
    const char* name;
    const char* sCut;
    std::array<double, 4> a;
};

// Codes 5 to 10: a0 - a1 cos(2 pi q) + a2 cos(4 pi q) - a3 cos(6 pi q) on closed positions.
constexpr std::array<CosineRow, 6> cosineRows{{
    {"Edged Blackman", "EBL", {0.42, 0.5, 0.08, 0.0}},
    {"Exact Blackman", "ExBL", {0.4265907136715391, 0.4965606190885641, 0.07684866723989682, 0.0}},
    {"Harris 3 term -67", "HA67", {0.42323, 0.49755, 0.07922, 0.0}},
    {"Harris 3 term -61", "HA61", {0.44959, 0.49364, 0.05677, 0.0}},
    {"Harris 4 term -92", "HA92", {0.35875, 0.48829, 0.14128, 0.01168}},
    {"Harris 4 term -74", "HA74", {0.40217, 0.49703, 0.09392, 0.00183}},
}};

[[noreturn]] void windowError(const std::string& what) { throw EngineError("winLoc", what); }

std::string oneDecimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

} // namespace

bool isWindowCode(int t) {
    return (t >= 0 && t <= 10) || (t >= 21 && t <= 23) || (t >= 101 && t <= 200);
}

namespace {

// Weight of window `t` of length H at sample position x (0 to H - 1; a
// fraction lies between two samples).
double weightAt(double x, int H, int t) {
    const double Hd = H;
    const double d = std::abs((Hd - 1) / 2 - x) / Hd;
    const double p = (x + 1) / (Hd + 1);
    const double q = H > 1 ? x / (Hd - 1) : 0.0;
    switch (t) {
    case 0: return 1;
    case 1: return 4 * d * d - 4 * d + 1;
    case 2: return 0.42 - 0.5 * std::cos(2 * pi * p) + 0.08 * std::cos(4 * pi * p);
    case 3: return d <= 0.25 ? 1 : 0;
    case 4: return (x <= 0 || x >= H - 1) ? 0 : 1;
    case 21:
        return (3 * (4 * d * d - 4 * d + 1) + 0.15 * std::cos(4 * pi * d) + 0.2 * std::cos(6 * pi * d) +
                0.1 * std::cos(8 * pi * d) + 0.05 * std::cos(10 * pi * d)) /
               3.5;
    case 22: return 2.0 * (std::min(x, Hd - 1 - x) + 1) / (Hd + 1);
    case 23: return 0.5 - 0.5 * std::cos(2 * pi * p);
    default:
        if (t >= 5 && t <= 10) {
            const auto& a = cosineRows[t - 5].a;
            return a[0] - a[1] * std::cos(2 * pi * q) + a[2] * std::cos(4 * pi * q) - a[3] * std::cos(6 * pi * q);
        }
        const double alpha = (t - 100) / 10.0; // Gaussian
        const double g = 2 * alpha * ((Hd - 1) / 2 - x) / Hd;
        return std::exp(-0.5 * g * g);
    }
}

} // namespace

namespace {

void checkWindow(int H, int t) {
    if (!isWindowCode(t)) windowError("Unknown weighting window code " + std::to_string(t) + ".");
    if (H < 1) windowError("The weighting window length must be at least 1 (got " + std::to_string(H) + ").");
    if (t == 4 && H < 3)
        windowError("The edged top-hat window needs at least 3 samples (length " + std::to_string(H) + ").");
    if (t >= 5 && t <= 10 && H < 2)
        windowError("Weighting window code " + std::to_string(t) + " needs at least 2 samples.");
}

// The window's name and short name, without its weights.
WindowShape namedWindow(int t) {
    WindowShape s;
    switch (t) {
    case 0: s.name = "Top Hat"; s.sCut = "TH"; break;
    case 1: s.name = "Nogueira 1999"; s.sCut = "NOG"; break;
    case 2: s.name = "Blackman"; s.sCut = "BL"; break;
    case 3: s.name = "Double TH"; s.sCut = "DTH"; break;
    case 4: s.name = "Edged TH"; s.sCut = "ETH"; break;
    case 21: s.name = "Nogueira 2005"; s.sCut = "NOG05"; break;
    case 22: s.name = "Triangular"; s.sCut = "TR"; break;
    case 23: s.name = "Hann"; s.sCut = "HA"; break;
    default:
        if (t >= 5 && t <= 10) {
            s.name = cosineRows[t - 5].name;
            s.sCut = cosineRows[t - 5].sCut;
        } else {
            const std::string a = oneDecimal((t - 100) / 10.0);
            s.name = "Gaussian " + a;
            s.sCut = "GA" + a;
        }
    }
    return s;
}

void requirePositiveSum(double sum, int H, int t) {
    if (!(sum > 0))
        windowError("Weighting window \"" + namedWindow(t).name + "\" of length " + std::to_string(H) +
                    " has no positive weight.");
}

} // namespace

WindowShape winLoc(int H, int t) {
    checkWindow(H, t);
    WindowShape s = namedWindow(t);
    s.w.resize(H);
    for (int i = 0; i < H; ++i) s.w[i] = weightAt(i, H, t);
    double sum = 0;
    for (double w : s.w) sum += w;
    requirePositiveSum(sum, H, t);
    return s;
}

std::vector<double> mtfSpline(const std::vector<double>& o, int n) {
    if (n < 2) throw EngineError("mtfSpline", "The B-spline order must be at least 2.");
    const int K = (n + 1) / 2; // ceil(n/2)
    std::vector<double> beta(K + 1, 0.0);
    std::vector<double> fact(n + 2, 1.0);
    for (int k = 1; k <= n + 1; ++k) fact[k] = fact[k - 1] * k;
    for (int x = 0; x <= K; ++x) {
        double sum = 0;
        for (int k = 0; k <= n; ++k) {
            const double t = x + (n + 1) / 2.0 - k;
            if (t < 0) continue;
            const double term = (n + 1) * std::pow(t, n) / (fact[k] * fact[n + 1 - k]);
            sum += (k % 2 ? -term : term);
        }
        beta[x] = sum;
    }
    std::vector<double> out(o.size());
    for (size_t i = 0; i < o.size(); ++i) {
        double A = beta[0];
        for (int k = 1; k <= K; ++k) A += 2 * beta[k] * std::cos(2 * pi * k * o[i]);
        const double s = o[i] == 0 ? 1.0 : std::sin(pi * o[i]) / (pi * o[i]);
        out[i] = std::pow(s, n + 1) / A;
    }
    return out;
}

int velocityWindowLength(int Wa, int hWb) {
    if (hWb == 0) return Wa;
    return (hWb % 2) ? 2 * hWb - 1 : 2 * hWb;
}

namespace {

std::vector<double> normalised(const std::vector<double>& w) {
    double s = 0;
    for (double v : w) s += v;
    std::vector<double> out(w);
    for (double& v : out) v /= s;
    return out;
}

std::vector<double> windowTransfer(const std::vector<double>& w, const std::vector<double>& o) {
    const int W = static_cast<int>(w.size());
    std::vector<double> T(o.size(), 0.0);
    for (size_t k = 0; k < o.size(); ++k) {
        double sum = 0;
        for (int m = 1; m <= W; ++m) sum += w[m - 1] * std::cos(2 * pi * o[k] * (m - W / 2.0 - 0.5) / W);
        T[k] = sum;
    }
    return T;
}

// Equal blocks of n samples whose centres lie n apart: the window's weight
// and its first and second differences (half a sample either side) at each
// centre.
struct BlockRun {
    int n = 1;
    double firstCentre = 0;
    std::vector<double> w, slope, curvature;
};

// Sample ranges within which the window is smooth: the end samples alone,
// the halves either side of the centre (an odd length's centre sample
// alone) and the double top hat's central ones.
std::vector<std::pair<int, int>> smoothRanges(int H, int t) {
    std::vector<int> starts{0, 1, H - 1, H / 2, (H + 1) / 2};
    if (t == 3) {
        int first = static_cast<int>(std::ceil((H - 1) / 2.0 - H / 4.0));
        while (first > 0 && weightAt(first - 1, H, t) > 0) --first;
        while (first < H - 1 && weightAt(first, H, t) == 0) ++first;
        starts.push_back(first);
        starts.push_back(H - first);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<std::pair<int, int>> ranges;
    for (size_t k = 0; k < starts.size(); ++k) {
        const int first = starts[k], last = k + 1 < starts.size() ? starts[k + 1] - 1 : H - 1;
        if (first >= 0 && first <= last && last < H) ranges.emplace_back(first, last);
    }
    return ranges;
}

std::vector<BlockRun> blockRuns(int H, int t) {
    const int L = (H + kMtfSummedLength - 1) / kMtfSummedLength;
    std::vector<BlockRun> runs;
    auto addRun = [&](int first, int n, int count) {
        BlockRun r;
        r.n = n;
        r.firstCentre = first + (n - 1) / 2.0;
        for (int j = 0; j < count; ++j) {
            const double c = r.firstCentre + double(j) * n;
            const double w = weightAt(c, H, t);
            r.w.push_back(w);
            // n >= 2 keeps the points half a sample away inside the block.
            const double lo = n > 1 ? weightAt(c - 0.5, H, t) : w, hi = n > 1 ? weightAt(c + 0.5, H, t) : w;
            r.slope.push_back(hi - lo);
            r.curvature.push_back(4 * (hi - 2 * w + lo));
        }
        runs.push_back(std::move(r));
    };
    for (const auto& [first, last] : smoothRanges(H, t)) {
        const int m = last - first + 1, full = m / L, rest = m % L;
        if (full > 0) addRun(first, L, full);
        if (rest > 0) addRun(first + full * L, rest, 1);
    }
    return runs;
}

// Sums over a block of n samples at u = -(n-1)/2 ... (n-1)/2, at angular
// frequency th = 2 b: of cos(th u), of u sin(th u) and of u^2 cos(th u),
// with the sine and cosine of n b. Near th = 0 the closed forms cancel, and
// their series serve.
struct BlockSums {
    double D, S, Q;
};
BlockSums blockSums(int n, double b, double sb, double cb, double sa, double ca) {
    const double nd = n, th = 2 * b;
    const double s2 = nd * (nd * nd - 1) / 12, s4 = s2 * (3 * nd * nd - 7) / 20,
                 s6 = s2 * (3 * nd * nd * nd * nd - 18 * nd * nd + 31) / 112;
    if (std::abs(nd * b) < 0.05) {
        const double t2 = th * th;
        return {nd - t2 / 2 * s2 + t2 * t2 / 24 * s4, th * (s2 - t2 / 6 * s4 + t2 * t2 / 120 * s6),
                s2 - t2 / 2 * s4 + t2 * t2 / 24 * s6};
    }
    const double D = sa / sb;
    const double S = (sa * cb - nd * ca * sb) / (2 * sb * sb);
    const double Q = -((1 - nd * nd) * sa * sb * sb - 2 * cb * (nd * ca * sb - sa * cb)) / (4 * sb * sb * sb);
    return {D, S, Q};
}

// The transfer function of window `t` of length H, normalised, by blocks:
// within a block the weight is taken as a parabola about the block's
// centre, the oscillation is summed exactly.
std::vector<double> blockTransfer(int H, int t, const std::vector<double>& o) {
    const std::vector<BlockRun> runs = blockRuns(H, t);
    double total = 0;
    for (const BlockRun& r : runs) {
        const double s2 = r.n * (double(r.n) * r.n - 1) / 12;
        for (size_t j = 0; j < r.w.size(); ++j) total += r.w[j] * r.n + r.curvature[j] / 2 * s2;
    }
    requirePositiveSum(total, H, t);
    const double centre = (H - 1) / 2.0;
    std::vector<double> T(o.size(), 0.0);
    for (size_t k = 0; k < o.size(); ++k) {
        const double th = 2 * pi * o[k] / H, b = th / 2, sb = std::sin(b), cb = std::cos(b);
        double sum = 0;
        for (const BlockRun& r : runs) {
            const double delta = th * (r.firstCentre - centre);
            double c = std::cos(delta);
            if (r.n == 1 && r.w.size() == 1) { // a single sample
                sum += r.w[0] * c;
                continue;
            }
            double s = std::sin(delta);
            const double sa = std::sin(r.n * b), ca = std::cos(r.n * b);
            const BlockSums sums = blockSums(r.n, b, sb, cb, sa, ca);
            // Rotation by th n from one block centre to the next.
            const double cr = 1 - 2 * sa * sa, sr = 2 * sa * ca;
            for (size_t j = 0; j < r.w.size(); ++j) {
                sum += (r.w[j] * sums.D + r.curvature[j] / 2 * sums.Q) * c - r.slope[j] * sums.S * s;
                const double c1 = c * cr - s * sr;
                s = s * cr + c * sr;
                c = c1;
            }
        }
        T[k] = sum / total;
    }
    return T;
}

// Window `t` of length H as the model takes it: with its weights when it
// is summed sample by sample, else named and checked only.
WindowShape modelWindow(int H, int t) {
    if (H <= kMtfSummedLength) return winLoc(H, t);
    checkWindow(H, t);
    return namedWindow(t);
}

// The transfer function of window `t` of length H at the normalised
// frequencies `o`; `normalisedWindow` holds its weights when it has them.
std::vector<double> transfer(const std::vector<double>& normalisedWindow, int H, int t, const std::vector<double>& o) {
    return H <= kMtfSummedLength ? windowTransfer(normalisedWindow, o) : blockTransfer(H, t, o);
}

} // namespace

MtfResult mtfPIV1(int Wa, int FlagWindowing, int hWb, int FlagCalcVel, int Wc, int IntVel, double oMaxC,
                  double WBase, int nPointPlot, const std::vector<double>& Niter) {
    MtfResult r;
    r.Wa = Wa;
    r.Wb = velocityWindowLength(Wa, hWb);
    WindowShape A = modelWindow(Wa, FlagWindowing);
    WindowShape B = modelWindow(r.Wb, FlagCalcVel);
    r.WinA = normalised(A.w);
    r.nameA = A.name;
    r.sCutA = A.sCut;
    r.WinB = normalised(B.w);
    r.nameB = B.name;
    r.sCutB = B.sCut;

    const int n = nPointPlot;
    r.lam.resize(n);
    const double l0 = Wc / oMaxC, l1 = 4 * WBase;
    for (int i = 0; i < n; ++i) r.lam[i] = n == 1 ? l0 : l0 + (l1 - l0) * i / (n - 1.0);
    std::vector<double> oC(n), oA(n), oB(n);
    for (int i = 0; i < n; ++i) {
        oC[i] = Wc / r.lam[i];
        oA[i] = oC[i] * Wa / Wc;
        oB[i] = oC[i] * r.Wb / Wc;
    }
    r.a = transfer(r.WinA, Wa, FlagWindowing, oA);
    r.b = transfer(r.WinB, r.Wb, FlagCalcVel, oB);
    if (IntVel == 1) {
        r.order = 1;
        r.c.resize(n);
        for (int i = 0; i < n; ++i) {
            const double num = std::sin(pi * oC[i]);
            const double den = Wc * std::sin(pi * oC[i] / Wc);
            const double ratio = den == 0 ? 1.0 : num / den;
            r.c[i] = ratio * ratio;
        }
    } else if (IntVel >= 52 && IntVel <= 70) {
        r.order = IntVel - 50;
        r.c = mtfSpline(oC, r.order);
    } else {
        r.order = -1;
        r.c.assign(n, 1.0);
    }
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        x[i] = r.c[i] * (r.b[i] - r.a[i]);
        if (std::abs(x[i]) > 1) r.flagUnstable = 1;
    }
    for (double N : Niter) {
        std::vector<double> row(n);
        for (int i = 0; i < n; ++i) {
            if (std::isinf(N)) {
                row[i] = r.a[i] / (1 - x[i]);
            } else {
                // Geometric sum a (1 + x + ... + x^(N-1)); summed directly so x = 1 is fine.
                double sum = 0, p = 1;
                for (int k = 0; k < static_cast<int>(N); ++k) {
                    sum += p;
                    p *= x[i];
                }
                row[i] = r.a[i] * sum;
            }
        }
        r.MTF.push_back(std::move(row));
    }
    return r;
}

} // namespace Fluxa_lib
