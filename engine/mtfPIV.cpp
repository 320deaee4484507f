#include "engine/mtfPIV.h"

#include "engine/Fluxa_lib.h"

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

WindowShape winLoc(int H, int t) {
    if (!isWindowCode(t)) windowError("Unknown weighting window code " + std::to_string(t) + ".");
    if (H < 1) windowError("The weighting window length must be at least 1 (got " + std::to_string(H) + ").");
    if (t == 4 && H < 3)
        windowError("The edged top-hat window needs at least 3 samples (length " + std::to_string(H) + ").");
    if (t >= 5 && t <= 10 && H < 2)
        windowError("Weighting window code " + std::to_string(t) + " needs at least 2 samples.");

    WindowShape s;
    s.w.resize(H);
    const double Hd = H;
    for (int i = 0; i < H; ++i) {
        const double d = std::abs((Hd - 1) / 2 - i) / Hd;
        const double p = (i + 1) / (Hd + 1);
        const double q = H > 1 ? i / (Hd - 1) : 0.0;
        double w = 0;
        switch (t) {
        case 0: w = 1; break;
        case 1: w = 4 * d * d - 4 * d + 1; break;
        case 2: w = 0.42 - 0.5 * std::cos(2 * pi * p) + 0.08 * std::cos(4 * pi * p); break;
        case 3: w = d <= 0.25 ? 1 : 0; break;
        case 4: w = (i == 0 || i == H - 1) ? 0 : 1; break;
        case 21:
            w = (3 * (4 * d * d - 4 * d + 1) + 0.15 * std::cos(4 * pi * d) + 0.2 * std::cos(6 * pi * d) +
                 0.1 * std::cos(8 * pi * d) + 0.05 * std::cos(10 * pi * d)) /
                3.5;
            break;
        case 22: w = 2.0 * (std::min(i, H - 1 - i) + 1) / (Hd + 1); break;
        case 23: w = 0.5 - 0.5 * std::cos(2 * pi * p); break;
        default:
            if (t >= 5 && t <= 10) {
                const auto& a = cosineRows[t - 5].a;
                w = a[0] - a[1] * std::cos(2 * pi * q) + a[2] * std::cos(4 * pi * q) - a[3] * std::cos(6 * pi * q);
            } else { // Gaussian
                const double alpha = (t - 100) / 10.0;
                const double x = 2 * alpha * ((Hd - 1) / 2 - i) / Hd;
                w = std::exp(-0.5 * x * x);
            }
        }
        s.w[i] = w;
    }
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
    double sum = 0;
    for (double w : s.w) sum += w;
    if (!(sum > 0))
        windowError("Weighting window \"" + s.name + "\" of length " + std::to_string(H) +
                    " has no positive weight.");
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

} // namespace

MtfResult mtfPIV1(int Wa, int FlagWindowing, int hWb, int FlagCalcVel, int Wc, int IntVel, double oMaxC,
                  double WBase, int nPointPlot, const std::vector<double>& Niter) {
    MtfResult r;
    r.Wa = Wa;
    r.Wb = velocityWindowLength(Wa, hWb);
    WindowShape A = winLoc(Wa, FlagWindowing);
    WindowShape B = winLoc(r.Wb, FlagCalcVel);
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
    r.a = windowTransfer(r.WinA, oA);
    r.b = windowTransfer(r.WinB, oB);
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
