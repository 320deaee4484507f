#include "engine/Interp.h"

#include "engine/Correlator.h"
#include "engine/VectorClones.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace Fluxa_lib {

ImageInterp ImageInterp::fromCode(int code, const std::string& field) {
    ImageInterp ip;
    ip.code = code;
    ip.order = 0;
    if (code == 0) {
        ip.kind = Nearest;
    } else if (code == 1) {
        ip.kind = Simplex;
    } else if (code == 3 || code == 4) {
        ip.kind = MovingWindow;
        ip.symmetric = code == 3;
    } else if (code == 5) {
        ip.kind = Bilinear;
    } else if (code == 2) {
        ip.kind = Quadratic;
    } else if (code == 7) {
        ip.kind = Cubic;
    } else if (code == 6) {
        ip.kind = BSpline;
        ip.order = 3;
    } else if (code == 10) {
        ip.kind = LinearRevitalized;
    } else if (code >= 23 && code <= 40) {
        ip.kind = ShiftTheorem;
        ip.order = code - 20;
    } else if (code >= 41 && code <= 50) {
        ip.kind = Sinc;
        ip.order = code - 40;
    } else if (code >= 52 && code <= 70) {
        ip.kind = BSpline;
        ip.order = code - 50;
    } else {
        throw EngineError("PIV_Run", "Image interpolation code " + std::to_string(code) + " (" + field +
                                         ") is not available in this engine.");
    }
    ip.kernel = makeKernel(ip.kind, ip.order);
    return ip;
}

namespace {

double sinc(double a) {
    if (std::abs(a) < 1e-12) return 1.0;
    const double pa = std::numbers::pi * a;
    return std::sin(pa) / pa;
}

// Weights b[j] of the B-spline of order n at the taps kmax - j, u = fraction (Cox-de Boor).
void bsplineWeights(int n, double u, double* b) {
    if (n == 3) {
        const double u2 = u * u, u3 = u2 * u, v = 1 - u;
        b[0] = u3 / 6;
        b[1] = (-3 * u3 + 3 * u2 + 3 * u + 1) / 6;
        b[2] = (3 * u3 - 6 * u2 + 4) / 6;
        b[3] = v * v * v / 6;
        return;
    }
    b[0] = 1;
    for (int d = 1; d <= n; ++d) {
        b[d] = 0;
        for (int j = d; j >= 0; --j) {
            const double prev = j > 0 ? b[j - 1] : 0.0;
            b[j] = ((u + j) * b[j] + (d + 1 - u - j) * prev) / d;
        }
    }
}

// A kernel given as the weight of a sample at distance d, optionally scaled to unit sum.
template <class Kernel>
auto byDistance(int taps, double offset, int shift, bool normalise, Kernel kernel) {
    return [=](double t, double* w) {
        double sum = 0;
        for (int j = 0; j < taps; ++j) sum += w[j] = kernel(t - offset + shift - j);
        if (normalise)
            for (int j = 0; j < taps; ++j) w[j] /= sum;
    };
}

// Weights of n samples (n >= 3) moved to the position x (from the first of them) with
// the shift theorem: their DFT times a phase ramp, transformed back, weighs them by the
// periodic sinc (an even n keeps the real part of the Nyquist term). The straight line
// through the outer two samples is taken out first and moved exactly, so that the
// periodic continuation of the samples has no jump.
void shiftTheoremWeights(int n, double x, double* w) {
    auto periodicSinc = [n](double d) {
        if (std::abs(d) < 1e-12) return 1.0;
        const double a = std::numbers::pi * d, b = a / n;
        return n % 2 ? std::sin(a) / (n * std::sin(b)) : std::sin(a) * std::cos(b) / (n * std::sin(b));
    };
    const double last = n - 1;
    double s0 = 0, s1 = 0; // what the periodic part makes of the line's two ramps
    for (int j = 0; j < n; ++j) {
        w[j] = periodicSinc(x - j);
        s0 += w[j] * (1 - j / last);
        s1 += w[j] * (j / last);
    }
    w[0] += (1 - x / last) - s0;
    w[n - 1] += x / last - s1;
}

// Taps centred on the nearest sample for an odd count, on the two nearest for an even one.
double centredOffset(int taps) { return taps % 2 ? 0.5 : 0.0; }
int centredShift(int taps) { return taps % 2 ? (taps - 1) / 2 : taps / 2 - 1; }

} // namespace

std::shared_ptr<const KernelTable> makeKernel(ImageInterp::Kind kind, int order) {
    switch (kind) {
    case ImageInterp::Simplex: return nullptr;
    case ImageInterp::Nearest:
    case ImageInterp::MovingWindow:
        return std::make_shared<KernelTable>(1, 0.5, 0, [](double, double* w) { w[0] = 1; });
    case ImageInterp::Bilinear:
        return std::make_shared<KernelTable>(2, 0.0, 0, [](double t, double* w) {
            w[0] = 1 - t;
            w[1] = t;
        });
    case ImageInterp::LinearRevitalized:
        // linear interpolation of the coefficients at x - tau
        return std::make_shared<KernelTable>(2, -revitalizedShift, 0, [](double t, double* w) {
            w[0] = 1 - t;
            w[1] = t;
        });
    case ImageInterp::Quadratic:
        // Piecewise-quadratic interpolating kernel, continuous (Dodgson 1997, r = 1): on the
        // three nearest samples, u = offset from the nearest.
        return std::make_shared<KernelTable>(3, 0.5, 1, [](double t, double* w) {
            const double u = t - 0.5;
            w[0] = u * u - 0.5 * u;
            w[1] = 1 - 2 * u * u;
            w[2] = u * u + 0.5 * u;
        });
    case ImageInterp::Cubic:
        return std::make_shared<KernelTable>(4, 0.0, 1, byDistance(4, 0.0, 1, false, [](double d) {
                                                 const double a = std::abs(d);
                                                 if (a < 1) return (1.5 * a - 2.5) * a * a + 1;
                                                 if (a < 2) return ((-0.5 * a + 2.5) * a - 4) * a + 2;
                                                 return 0.0;
                                             }));
    case ImageInterp::BSpline: {
        const int n = order, taps = n + 1;
        // tap j has the weight b[n - j] (see bsplineWeights); the fraction is t itself
        return std::make_shared<KernelTable>(taps, centredOffset(taps), centredShift(taps), [n](double t, double* w) {
            double b[Taps::maxTaps];
            bsplineWeights(n, t, b);
            for (int j = 0; j <= n; ++j) w[j] = b[n - j];
        });
    }
    case ImageInterp::Sinc: {
        const int n = order, taps = 2 * n;
        return std::make_shared<KernelTable>(taps, 0.0, n - 1, byDistance(taps, 0.0, n - 1, true, [n](double d) {
                                                 return std::abs(d) < n ? sinc(d) * sinc(d / n) : 0.0;
                                             }));
    }
    case ImageInterp::ShiftTheorem: {
        const int n = order;
        if (n % 2 == 0)
            return std::make_shared<KernelTable>(n, centredOffset(n), centredShift(n), [n](double t, double* w) {
                shiftTheoremWeights(n, t + centredShift(n), w);
            });
        // An odd window centred on the nearest sample would jump by a sample as the position
        // crosses the half: the windows centred on the samples either side are blended
        // linearly instead, which keeps the kernel continuous (one tap more).
        const int m = (n - 1) / 2;
        return std::make_shared<KernelTable>(n + 1, 0.0, m, [n, m](double t, double* w) {
            double a[Taps::maxTaps], b[Taps::maxTaps];
            shiftTheoremWeights(n, t + m, a);
            shiftTheoremWeights(n, t + m - 1, b);
            for (int j = 0; j <= n; ++j) w[j] = (1 - t) * (j < n ? a[j] : 0.0) + t * (j > 0 ? b[j - 1] : 0.0);
        });
    }
    }
    return nullptr;
}

void KernelTable::taps(double x, Taps& t) const {
    const double s = x + m_offset;
    const double fl = std::floor(s);
    double u = (s - fl) * resolution;
    const int k = std::min(static_cast<int>(u), resolution - 1);
    u -= k;
    t.first = static_cast<int>(fl) - m_shift;
    t.count = m_taps;
    const float* r0 = row(k);
    const float* r1 = row(k + 1);
    for (int j = 0; j < m_taps; ++j) t.w[j] = static_cast<float>(r0[j] + u * (r1[j] - r0[j]));
}

std::vector<double> bsplinePoles(int n) {
    // Roots inside the unit circle of sum_k beta_n(k) z^k, |k| <= K (a small eigenproblem).
    if (n < 2) return {};
    const int K = n / 2; // beta_n(k) != 0 for |k| < (n+1)/2
    const int deg = 2 * K;
    // c_m = beta_n(m - K): the weights of a position on a sample
    std::vector<double> c(deg + 1, 0.0);
    double b[Taps::maxTaps + 1];
    if (n % 2) {
        bsplineWeights(n, 0.0, b); // taps kmax - j at u = 0: beta_n((n+1)/2 - j)
        for (int m = 0; m <= deg; ++m) c[m] = b[(n + 1) / 2 - (m - K)];
    } else {
        bsplineWeights(n, 0.5, b); // u = 1/2: beta_n(n/2 - j)
        for (int m = 0; m <= deg; ++m) c[m] = b[n / 2 - (m - K)];
    }
    Eigen::MatrixXd comp = Eigen::MatrixXd::Zero(deg, deg);
    for (int i = 1; i < deg; ++i) comp(i, i - 1) = 1.0;
    for (int i = 0; i < deg; ++i) comp(i, deg - 1) = -c[i] / c[deg];
    Eigen::EigenSolver<Eigen::MatrixXd> es(comp, false);
    std::vector<double> poles;
    for (int i = 0; i < deg; ++i) {
        const auto z = es.eigenvalues()[i];
        if (std::abs(z) < 1.0) poles.push_back(z.real());
    }
    std::sort(poles.begin(), poles.end());
    return poles;
}

Prefilter bsplinePrefilter(int n) {
    Prefilter pf;
    pf.poles = bsplinePoles(n);
    for (double z : pf.poles) pf.gain *= (1 - z) * (1 - 1 / z);
    return pf;
}

Prefilter revitalizedPrefilter() {
    const double tau = revitalizedShift;
    Prefilter pf;
    pf.poles = {-tau / (1 - tau)};
    pf.gain = 1 / (1 - tau);
    pf.causalOnly = true;
    return pf;
}

Prefilter prefilterOf(const ImageInterp& ip) {
    if (ip.kind == ImageInterp::BSpline) return bsplinePrefilter(ip.order);
    if (ip.kind == ImageInterp::LinearRevitalized) return revitalizedPrefilter();
    return {};
}

namespace {

// Number of terms after which z^k is negligible.
int horizonOf(double z) { return static_cast<int>(std::ceil(std::log(1e-9) / std::log(std::abs(z)))); }

// c[0] of the causal recursion over the mirrored line, sum_k z^k c[mirror(k)].
double causalStart(const double* c, int N, double z) {
    const int horizon = horizonOf(z);
    if (horizon < N) {
        double zn = z, sum = c[0];
        for (int k = 1; k < horizon; ++k) {
            sum += zn * c[k];
            zn *= z;
        }
        return sum;
    }
    double zn = z;
    const double iz = 1 / z;
    double z2n = std::pow(z, N - 1);
    double sum = c[0] + z2n * c[N - 1];
    z2n *= z2n * iz;
    for (int k = 1; k < N - 1; ++k) {
        sum += (zn + z2n) * c[k];
        zn *= z;
        z2n *= iz;
    }
    return sum / (1 - zn * zn);
}

} // namespace

void prefilterLine(double* c, int N, const Prefilter& pf) {
    if (N <= 1 || pf.empty()) return;
    for (int k = 0; k < N; ++k) c[k] *= pf.gain;
    for (double z : pf.poles) {
        c[0] = causalStart(c, N, z);
        for (int k = 1; k < N; ++k) c[k] += z * c[k - 1];
        if (pf.causalOnly) continue;
        c[N - 1] = (z / (z * z - 1)) * (c[N - 1] + z * c[N - 2]);
        for (int k = N - 2; k >= 0; --k) c[k] = z * (c[k + 1] - c[k]);
    }
}

void bsplinePrefilterLine(double* c, int N, const std::vector<double>& poles) {
    Prefilter pf;
    pf.poles = poles;
    for (double z : poles) pf.gain *= (1 - z) * (1 - 1 / z);
    prefilterLine(c, N, pf);
}

namespace {

// The prefilter down the columns [c0, c1) of a row-major image (from src, or in place
// when src is null): the rows are swept one after the other so every inner loop runs
// along memory.
FLUXA_VECTOR_CLONES void prefilterColumns(float* d, int rows, size_t stride, int c0, int c1, const Prefilter& pf,
                                          const float* src = nullptr) {
    const int nb = c1 - c0;
    auto row = [&](int r) { return d + r * stride + c0; };
    const float g = rows < 2 ? 1.0f : static_cast<float>(pf.gain);
    // A non-finite sample of the image (a dead pixel of a float image) counts as 0: the
    // recursions would otherwise carry it over the whole image.
    constexpr float maxFinite = std::numeric_limits<float>::max(); // the comparison vectorises
    for (int r = 0; r < rows; ++r) {
        float* p = row(r);
        if (src) {
            const float* s = src + r * stride + c0;
            for (int j = 0; j < nb; ++j) p[j] = std::abs(s[j]) <= maxFinite ? g * s[j] : 0.0f;
        } else {
            for (int j = 0; j < nb; ++j) p[j] *= g;
        }
    }
    if (rows < 2) return;
    std::vector<float> init(nb);
    std::vector<double> line;
    for (double zd : pf.poles) {
        const float z = static_cast<float>(zd);
        const int horizon = horizonOf(zd);
        if (horizon >= rows) {
            // short columns: exact mirror initialisation, one column at a time
            line.resize(rows);
            Prefilter one;
            one.poles = {zd};
            one.causalOnly = pf.causalOnly;
            for (int j = 0; j < nb; ++j) {
                for (int r = 0; r < rows; ++r) line[r] = row(r)[j];
                prefilterLine(line.data(), rows, one);
                for (int r = 0; r < rows; ++r) row(r)[j] = static_cast<float>(line[r]);
            }
            continue;
        }
        std::copy(row(0), row(0) + nb, init.begin());
        float zk = z;
        for (int k = 1; k < horizon; ++k, zk *= z) {
            const float* p = row(k);
            for (int j = 0; j < nb; ++j) init[j] += zk * p[j];
        }
        std::copy(init.begin(), init.end(), row(0));
        for (int r = 1; r < rows; ++r) {
            float* cur = row(r);
            const float* prev = row(r - 1);
            for (int j = 0; j < nb; ++j) cur[j] += z * prev[j];
        }
        if (pf.causalOnly) continue;
        const float k = z / (z * z - 1);
        float* last = row(rows - 1);
        const float* before = row(rows - 2);
        for (int j = 0; j < nb; ++j) last[j] = k * (last[j] + z * before[j]);
        for (int r = rows - 2; r >= 0; --r) {
            float* cur = row(r);
            const float* next = row(r + 1);
            for (int j = 0; j < nb; ++j) cur[j] = z * (next[j] - cur[j]);
        }
    }
}

void computeCoefficients(const ImageF& img, const Prefilter& pf, ImageF& c, const ParallelRange& parallel) {
    const int R = static_cast<int>(img.rows()), C = static_cast<int>(img.cols());
    c.resize(R, C);
    const int block = 256;
    float* d = c.data();
    parallel((C + block - 1) / block, [&](int b0, int b1) { // columns, reading the image
        for (int b = b0; b < b1; ++b)
            prefilterColumns(d, R, static_cast<size_t>(C), b * block, std::min(C, (b + 1) * block), pf, img.data());
    });
    // along the rows: blocks of rows gathered side by side, filtered as short columns
    const int rb = 8;
    parallel((R + rb - 1) / rb, [&](int b0, int b1) {
        std::vector<float> tmp(static_cast<size_t>(C) * rb);
        for (int b = b0; b < b1; ++b) {
            const int r0 = b * rb, n = std::min(rb, R - r0);
            for (int i = 0; i < n; ++i) {
                const float* src = d + static_cast<size_t>(r0 + i) * C;
                for (int k = 0; k < C; ++k) tmp[static_cast<size_t>(k) * rb + i] = src[k];
            }
            prefilterColumns(tmp.data(), C, rb, 0, n, pf);
            for (int i = 0; i < n; ++i) {
                float* dst = d + static_cast<size_t>(r0 + i) * C;
                for (int k = 0; k < C; ++k) dst[k] = tmp[static_cast<size_t>(k) * rb + i];
            }
        }
    });
}

} // namespace

const ImageF& prepareSamples(const ImageF& image, const ImageInterp& ip, ImageF& storage,
                             const ParallelRange& parallel) {
    if (!ip.usesCoefficients()) return image;
    computeCoefficients(image, prefilterOf(ip), storage, parallel);
    return storage;
}

namespace {

using v8 = float __attribute__((vector_size(32)));
using v4f = float __attribute__((vector_size(16)));

// Loads and sums through references: vectors wider than the baseline target are never
// passed by value (that would change the calling convention between the clones).
template <class VT> FLUXA_INLINE_BODY void loadv(VT& v, const float* p) { std::memcpy(&v, p, sizeof v); }

template <class VT> FLUXA_INLINE_BODY float hsumv(const VT& v) {
    constexpr int L = sizeof(VT) / sizeof(float);
    float s = 0;
    for (int i = 0; i < L; ++i) s += v[i];
    return s;
}

// Where the output pixels of one row sample one source, in arrays of the row's length:
// first taps (iy, ix), fractions (ty, tx) and, for a kernel table, the offset of the
// table row below each fraction (ky, kx) with the weight of the row above (ay, ax).
struct RowPositions {
    std::vector<int> iy, ix, ky, kx;
    std::vector<float> ty, tx, ay, ax;
    std::vector<float> zeros; // stands for a missing map
    std::vector<float> outRow;
    void resize(int n) {
        for (auto* v : {&iy, &ix, &ky, &kx}) v->resize(n);
        for (auto* v : {&ty, &tx, &ay, &ax, &outRow}) v->resize(n);
        zeros.assign(n, 0.0f);
    }
};

// Row r of the map for one source of R x C (simple loops the compiler vectorises; floor
// written as truncation and a correction, which vectorises where std::floor does not).
// (Every array a restricted parameter: GCC then vectorises without run-time alias checks.)
FLUXA_VECTOR_CLONES void rowPositions(const float* __restrict mu, const float* __restrict mv, int n, float scale,
                                      int rel, int r, int R, int C, float offset, int shift, int rowWidth,
                                      int* __restrict iy, int* __restrict ix, int* __restrict ky, int* __restrict kx,
                                      float* __restrict ty, float* __restrict tx, float* __restrict ay,
                                      float* __restrict ax) {
    const int baseY = rel * r;
    const float loY = static_cast<float>(-baseY), hiY = static_cast<float>(R - 1 - baseY);
    const float relf = static_cast<float>(rel), hiC = static_cast<float>(C - 1);
    constexpr int res = KernelTable::resolution;
    for (int c = 0; c < n; ++c) {
        const float baseX = relf * static_cast<float>(c);
        float dy = scale * mv[c], dx = scale * mu[c];
        // beyond the source: its border (written so that a NaN goes to the low border)
        dy = dy >= loY ? dy : loY;
        dy = dy <= hiY ? dy : hiY;
        dx = dx >= -baseX ? dx : -baseX;
        dx = dx <= hiC - baseX ? dx : hiC - baseX;
        // positions relative to the pixel itself: fractions keep their precision far from the origin
        const float sy = offset + dy, sx = offset + dx;
        int fy = static_cast<int>(sy), fx = static_cast<int>(sx);
        fy -= static_cast<float>(fy) > sy ? 1 : 0;
        fx -= static_cast<float>(fx) > sx ? 1 : 0;
        const float fry = sy - static_cast<float>(fy), frx = sx - static_cast<float>(fx);
        ty[c] = fry;
        tx[c] = frx;
        iy[c] = baseY + fy - shift;
        ix[c] = rel * c + fx - shift;
        const float uy = fry * res, ux = frx * res;
        int k = static_cast<int>(uy);
        k = k < res ? k : res - 1;
        ky[c] = k * rowWidth;
        ay[c] = uy - static_cast<float>(k);
        k = static_cast<int>(ux);
        k = k < res ? k : res - 1;
        kx[c] = k * rowWidth;
        ax[c] = ux - static_cast<float>(k);
    }
}

void rowPositions(const SampleMap& map, float scale, int R, int C, int r, float offset, int shift, int rowWidth,
                  RowPositions& p) {
    const int OC = map.cols;
    const float* mu = map.mapX ? map.mapX + static_cast<size_t>(r) * OC : p.zeros.data();
    const float* mv = map.mapY ? map.mapY + static_cast<size_t>(r) * OC : p.zeros.data();
    rowPositions(mu, mv, OC, scale, map.relative ? 1 : 0, r, R, C, offset, shift, rowWidth, p.iy.data(), p.ix.data(),
                 p.ky.data(), p.kx.data(), p.ty.data(), p.tx.data(), p.ay.data(), p.ax.data());
}

// Weights interpolated between the table row at offset k and the next, a of the way.
template <class VT, int NU>
FLUXA_INLINE_BODY void tableWeights(const float* table, int k, float a, VT (&w)[NU]) {
    constexpr int L = sizeof(VT) / sizeof(float);
    const float* p0 = table + k;
    const float* p1 = p0 + NU * L;
    for (int q = 0; q < NU; ++q) {
        VT w0, w1;
        loadv(w0, p0 + q * L);
        loadv(w1, p1 + q * L);
        w[q] = w0 + a * (w1 - w0);
    }
}

// Separable kernel of up to NU * L taps: each output is the dot product of the weighted
// rows of a block of NU * L columns with the x weights, in short vectors. With one vector
// per row the block is square and every row is summed (weights beyond the kernel are 0),
// so the loops have fixed lengths. Pixels go in blocks: first every weight of the block,
// then the sums, so that neighbouring pixels overlap in the pipeline.
template <class VT, int NU, int M>
FLUXA_INLINE_BODY void sampleSeparable(const KernelTable& K, const ImageF* const (&src)[M], const SampleMap& map,
                                       const float (&scale)[M], ImageF* const (&out)[M], int r0, int r1) {
    constexpr int L = sizeof(VT) / sizeof(float), V = L * NU, B = 8;
    const int R = static_cast<int>(src[0]->rows()), C = static_cast<int>(src[0]->cols());
    const int OC = map.cols;
    const int nt = NU == 1 ? V : K.taps(); // rows summed
    const float* table = K.row(0);
    RowPositions pos;
    pos.resize(OC);
    alignas(64) float wyB[B][V], wxB[B][V];
    for (int r = r0; r < r1; ++r) {
        for (int m = 0; m < M; ++m) {
            rowPositions(map, scale[m], R, C, r, K.offset(), K.shift(), V, pos);
            const float* data = src[m]->data();
            // The row goes to the output at its end: a store to the output right before loads
            // from the source at a matching page offset would stall them (4K aliasing).
            float* o = pos.outRow.data();
            for (int c0 = 0; c0 < OC; c0 += B) {
                const int n = std::min(B, OC - c0);
                for (int k = 0; k < n; ++k) {
                    VT wy[NU], wx[NU];
                    tableWeights<VT, NU>(table, pos.ky[c0 + k], pos.ay[c0 + k], wy);
                    tableWeights<VT, NU>(table, pos.kx[c0 + k], pos.ax[c0 + k], wx);
                    for (int q = 0; q < NU; ++q) {
                        std::memcpy(wyB[k] + q * L, &wy[q], sizeof(VT));
                        std::memcpy(wxB[k] + q * L, &wx[q], sizeof(VT));
                    }
                }
                for (int k = 0; k < n; ++k) {
                    const int iy = pos.iy[c0 + k], ix = pos.ix[c0 + k];
                    const float* wy = wyB[k];
                    if (iy >= 0 && iy + nt <= R && ix >= 0 && ix + V <= C) {
                        const float* base = data + static_cast<size_t>(iy) * C + ix;
                        VT acc[NU] = {};
                        for (int i = 0; i < (NU == 1 ? V : nt); ++i) {
                            const float* row = base + static_cast<size_t>(i) * C;
                            for (int q = 0; q < NU; ++q) {
                                VT x;
                                loadv(x, row + q * L);
                                acc[q] += wy[i] * x;
                            }
                        }
                        VT wx, sum;
                        loadv(wx, wxB[k]);
                        sum = acc[0] * wx;
                        for (int q = 1; q < NU; ++q) {
                            loadv(wx, wxB[k] + q * L);
                            sum += acc[q] * wx;
                        }
                        o[c0 + k] = hsumv(sum);
                    } else { // near the border: mirrored samples
                        const float* wx = wxB[k];
                        float acc = 0;
                        for (int i = 0; i < K.taps(); ++i) {
                            const float* row = data + static_cast<size_t>(mirrorIndex(iy + i, R)) * C;
                            float s = 0;
                            for (int j = 0; j < K.taps(); ++j) s += wx[j] * row[mirrorIndex(ix + j, C)];
                            acc += wy[i] * s;
                        }
                        o[c0 + k] = acc;
                    }
                }
            }
            std::copy(o, o + OC, out[m]->data() + static_cast<size_t>(r) * OC);
        }
    }
}

// Linear interpolation on the two triangles of each pixel square (split along the diagonal
// from (r, c) to (r+1, c+1)).
template <int M>
void sampleSimplex(const ImageF* const (&src)[M], const SampleMap& map, const float (&scale)[M],
                   ImageF* const (&out)[M], int r0, int r1) {
    const int R = static_cast<int>(src[0]->rows()), C = static_cast<int>(src[0]->cols());
    const int OC = map.cols;
    RowPositions pos;
    pos.resize(OC);
    for (int r = r0; r < r1; ++r)
        for (int m = 0; m < M; ++m) {
            rowPositions(map, scale[m], R, C, r, 0.0f, 0, 0, pos);
            const float* data = src[m]->data();
            float* o = out[m]->data() + static_cast<size_t>(r) * OC;
            for (int c = 0; c < OC; ++c) {
                const int ra = pos.iy[c], rb = std::min(ra + 1, R - 1);
                const int ca = pos.ix[c], cb = std::min(ca + 1, C - 1);
                const float a = pos.ty[c], b = pos.tx[c];
                const float* rowA = data + static_cast<size_t>(ra) * C;
                const float* rowB = data + static_cast<size_t>(rb) * C;
                const float p00 = rowA[ca], p01 = rowA[cb], p10 = rowB[ca], p11 = rowB[cb];
                o[c] = b >= a ? (1 - b) * p00 + (b - a) * p01 + a * p11 : (1 - a) * p00 + (a - b) * p10 + b * p11;
            }
        }
}

template <int M>
FLUXA_INLINE_BODY void sampleAny(const ImageInterp& ip, const ImageF* const (&src)[M], const SampleMap& map,
                                 const float (&scale)[M], ImageF* const (&out)[M], int r0, int r1) {
    if (ip.kind == ImageInterp::Simplex) return sampleSimplex<M>(src, map, scale, out, r0, r1);
    if (!ip.kernel) throw EngineError("PIV_Run", "Image interpolation code " + std::to_string(ip.code) + " has no kernel.");
    const KernelTable& K = *ip.kernel;
    switch (K.width()) {
    case 4: return sampleSeparable<v4f, 1, M>(K, src, map, scale, out, r0, r1);
    case 8: return sampleSeparable<v8, 1, M>(K, src, map, scale, out, r0, r1);
    case 16: return sampleSeparable<v8, 2, M>(K, src, map, scale, out, r0, r1);
    default: return sampleSeparable<v8, 3, M>(K, src, map, scale, out, r0, r1);
    }
}

} // namespace

FLUXA_VECTOR_CLONES void sampleRows(const ImageInterp& ip, const ImageF& samples, const SampleMap& map, ImageF& out,
                                    int r0, int r1) {
    const ImageF* const s[1] = {&samples};
    ImageF* const o[1] = {&out};
    const float k[1] = {map.scale};
    sampleAny<1>(ip, s, map, k, o, r0, r1);
}

FLUXA_VECTOR_CLONES void samplePairRows(const ImageInterp& ip, const ImageF& samplesA, const ImageF& samplesB,
                                        const SampleMap& map, float scaleA, float scaleB, ImageF& outA, ImageF& outB,
                                        int r0, int r1) {
    const ImageF* const s[2] = {&samplesA, &samplesB};
    ImageF* const o[2] = {&outA, &outB};
    const float k[2] = {scaleA, scaleB};
    sampleAny<2>(ip, s, map, k, o, r0, r1);
}

// ---------------------------------------------------------------------------
// Dense predictor

void DensePredictor::checkCode(int code) {
    if ((code >= 1 && code <= 5) || (code >= 52 && code <= 70)) return;
    throw EngineError("PIV_Run",
                      "Velocity interpolation code " + std::to_string(code) + " (IntVel) is not available in this engine.");
}

namespace {

// Both passes of a prefilter over a grid field of ny x nx.
void prefilterGrid(std::vector<double>& f, int ny, int nx, const Prefilter& pf) {
    if (pf.empty()) return;
    for (int i = 0; i < ny; ++i) prefilterLine(f.data() + static_cast<size_t>(i) * nx, nx, pf);
    std::vector<double> line(ny);
    for (int j = 0; j < nx; ++j) {
        for (int i = 0; i < ny; ++i) line[i] = f[static_cast<size_t>(i) * nx + j];
        prefilterLine(line.data(), ny, pf);
        for (int i = 0; i < ny; ++i) f[static_cast<size_t>(i) * nx + j] = line[i];
    }
}

// The cosine-series interpolant of an ny x nx grid (mirrored about its borders) on the
// grid up times finer along each axis: fine node m lies at (m + 1/2) / up - 1/2.
std::vector<double> cosineUpsample(const std::vector<double>& f, int ny, int nx, int upY, int upX) {
    const int fny = ny * upY, fnx = nx * upX;
    const size_t n = static_cast<size_t>(ny) * nx, fn = static_cast<size_t>(fny) * fnx;
    FftwBuffer<float> a(static_cast<float*>(fftwf_malloc(sizeof(float) * n)));
    FftwBuffer<float> spec(static_cast<float*>(fftwf_malloc(sizeof(float) * fn)));
    FftwBuffer<float> fine(static_cast<float*>(fftwf_malloc(sizeof(float) * fn)));
    for (size_t k = 0; k < n; ++k) a[k] = static_cast<float>(f[k]);
    std::fill(spec.get(), spec.get() + fn, 0.0f);
    FftwBuffer<float> coef(static_cast<float*>(fftwf_malloc(sizeof(float) * n)));
    fftwf_execute_r2r(cosinePlan(ny, nx, false), a.get(), coef.get());
    for (int i = 0; i < ny; ++i)
        std::copy(coef.get() + static_cast<size_t>(i) * nx, coef.get() + static_cast<size_t>(i + 1) * nx,
                  spec.get() + static_cast<size_t>(i) * fnx);
    fftwf_execute_r2r(cosinePlan(fny, fnx, true), spec.get(), fine.get());
    const double norm = 1.0 / (4.0 * ny * nx);
    std::vector<double> out(fn);
    for (size_t k = 0; k < fn; ++k) out[k] = fine[k] * norm;
    return out;
}

// The grid extended by p nodes before and q after along one axis by point reflection
// about the border node (f(-k) = 2 f(0) - f(k)): the field goes on with its slope.
std::vector<double> extendLinearly(const std::vector<double>& f, int ny, int nx, bool alongX, int p, int q) {
    const int n = alongX ? nx : ny, ne = n + p + q;
    const int eny = alongX ? ny : ne, enx = alongX ? ne : nx;
    std::vector<double> e(static_cast<size_t>(eny) * enx);
    auto at = [&](int i, int j) { return f[static_cast<size_t>(i) * nx + j]; };
    for (int i = 0; i < eny; ++i)
        for (int j = 0; j < enx; ++j) {
            const int k = (alongX ? j : i) - p; // position along the axis in the original grid
            auto orig = [&](int kk) { return alongX ? at(i, kk) : at(kk, j); };
            double v;
            if (n == 1) v = orig(0);
            else if (k < 0) v = 2 * orig(0) - orig(std::min(-k, n - 1));
            else if (k >= n) v = 2 * orig(n - 1) - orig(std::max(2 * (n - 1) - k, 0));
            else v = orig(k);
            e[static_cast<size_t>(i) * enx + j] = v;
        }
    return e;
}

} // namespace

void DensePredictor::prepare(int code, const GridGeom& g, const std::vector<double>& u, const std::vector<double>& v,
                             int rows, int cols) {
    checkCode(code);
    m_g = g;
    m_rows = rows;
    m_cols = cols;
    m_loX = m_loY = 0;
    m_hiX = g.nx - 1;
    m_hiY = g.ny - 1;
    m_simplex = code == 2;
    m_kernel.reset();
    if (code == 3 || code == 4) {
        prepareTrigonometric(code == 4, u, v);
    } else {
        m_cu = u;
        m_cv = v;
        Prefilter pf;
        if (code == 1) {
            m_kernel = makeKernel(ImageInterp::Bilinear, 0);
        } else if (code == 5) {
            m_kernel = makeKernel(ImageInterp::LinearRevitalized, 0);
            pf = revitalizedPrefilter();
        } else if (code >= 52) {
            m_kernel = makeKernel(ImageInterp::BSpline, code - 50);
            pf = bsplinePrefilter(code - 50);
        }
        prefilterGrid(m_cu, g.ny, g.nx, pf);
        prefilterGrid(m_cv, g.ny, g.nx, pf);
    }
    if (m_simplex) return;
    const GridGeom& cg = m_g;
    // interpolateGridRows writes every value (in parallel): clearing them here was a serial pass for nothing
    m_tmpU.resize(static_cast<size_t>(cg.ny) * cols);
    m_tmpV.resize(static_cast<size_t>(cg.ny) * cols);
    m_colTaps.resize(cols);
    for (int c = 0; c < cols; ++c)
        m_kernel->taps(std::clamp((c + 0.5 - cg.x0) / cg.dx, m_loX, m_hiX), m_colTaps[c]);
    m_rowTaps.resize(rows);
    for (int r = 0; r < rows; ++r)
        m_kernel->taps(std::clamp((r + 0.5 - cg.y0) / cg.dy, m_loY, m_hiY), m_rowTaps[r]);
}

void DensePredictor::prepareTrigonometric(bool extrapolate, const std::vector<double>& u,
                                          const std::vector<double>& v) {
    // The trigonometric interpolant of the grid mirrored about its borders (cosine
    // series: no jump where the period closes) is evaluated exactly on a grid `up`
    // times finer by a zero-padded inverse cosine transform; a cubic B-spline carries
    // the fine grid, far above its band limit, to the pixels. Extrapolation first adds
    // linearly extended nodes up to the image border.
    GridGeom g = m_g;
    std::vector<double> fu = u, fv = v;
    int padY0 = 0, padX0 = 0;
    if (extrapolate) {
        auto nodesTo = [](double distance, double spacing) { return static_cast<int>(std::ceil(distance / spacing)) + 2; };
        padX0 = nodesTo(g.x0, g.dx);
        const int padX1 = nodesTo(m_cols - (g.x0 + (g.nx - 1) * g.dx), g.dx);
        padY0 = nodesTo(g.y0, g.dy);
        const int padY1 = nodesTo(m_rows - (g.y0 + (g.ny - 1) * g.dy), g.dy);
        for (auto* f : {&fu, &fv}) *f = extendLinearly(*f, g.ny, g.nx, true, padX0, padX1);
        g.nx += padX0 + padX1;
        for (auto* f : {&fu, &fv}) *f = extendLinearly(*f, g.ny, g.nx, false, padY0, padY1);
        g.ny += padY0 + padY1;
        g.x0 -= padX0 * g.dx;
        g.y0 -= padY0 * g.dy;
    }
    // finer by up to 4 along each axis, never finer than the pixels
    const int upY = g.ny > 1 ? std::clamp(static_cast<int>(std::ceil(g.dy)), 1, 4) : 1;
    const int upX = g.nx > 1 ? std::clamp(static_cast<int>(std::ceil(g.dx)), 1, 4) : 1;
    const int fny = g.ny * upY, fnx = g.nx * upX;
    std::vector<double> out[2];
    int comp = 0;
    for (const auto* f : {&fu, &fv}) {
        out[comp] = cosineUpsample(*f, g.ny, g.nx, upY, upX);
        ++comp;
    }
    // fine node m sits at grid position (m + 1/2) / up - 1/2
    GridGeom fine;
    fine.ny = fny;
    fine.nx = fnx;
    fine.dy = g.dy / upY;
    fine.dx = g.dx / upX;
    fine.y0 = g.y0 + (0.5 / upY - 0.5) * g.dy;
    fine.x0 = g.x0 + (0.5 / upX - 0.5) * g.dx;
    // pixels take the grid's range: the original grid, or the extended one
    const double y0 = extrapolate ? g.y0 : m_g.y0, y1 = extrapolate ? g.y0 + (g.ny - 1) * g.dy : m_g.y0 + (m_g.ny - 1) * m_g.dy;
    const double x0 = extrapolate ? g.x0 : m_g.x0, x1 = extrapolate ? g.x0 + (g.nx - 1) * g.dx : m_g.x0 + (m_g.nx - 1) * m_g.dx;
    m_loY = (y0 - fine.y0) / fine.dy;
    m_hiY = (y1 - fine.y0) / fine.dy;
    m_loX = (x0 - fine.x0) / fine.dx;
    m_hiX = (x1 - fine.x0) / fine.dx;
    m_g = fine;
    m_cu = std::move(out[0]);
    m_cv = std::move(out[1]);
    const Prefilter pf = bsplinePrefilter(3);
    prefilterGrid(m_cu, fny, fnx, pf);
    prefilterGrid(m_cv, fny, fnx, pf);
    m_kernel = makeKernel(ImageInterp::BSpline, 3);
}

void DensePredictor::interpolateGridRows(int i0, int i1) {
    if (m_simplex) return;
    // every grid row to every pixel column (constant beyond the grid)
    const GridGeom& g = m_g;
    for (int i = i0; i < i1; ++i) {
        const double* ru = m_cu.data() + static_cast<size_t>(i) * g.nx;
        const double* rv = m_cv.data() + static_cast<size_t>(i) * g.nx;
        double* tu = m_tmpU.data() + static_cast<size_t>(i) * m_cols;
        double* tv = m_tmpV.data() + static_cast<size_t>(i) * m_cols;
        for (int c = 0; c < m_cols; ++c) {
            const Taps& t = m_colTaps[c];
            double su = 0, sv = 0;
            for (int k = 0; k < t.count; ++k) {
                const int j = mirrorIndex(t.first + k, g.nx);
                su += t.w[k] * ru[j];
                sv += t.w[k] * rv[j];
            }
            tu[c] = su;
            tv[c] = sv;
        }
    }
}

void DensePredictor::evalSimplexRows(float* pu, float* pv, int r0, int r1) const {
    const GridGeom& g = m_g;
    std::vector<int> j0(m_cols), j1(m_cols);
    std::vector<double> tx(m_cols);
    for (int c = 0; c < m_cols; ++c) {
        const double gx = std::clamp((c + 0.5 - g.x0) / g.dx, 0.0, g.nx - 1.0);
        j0[c] = std::min(static_cast<int>(gx), std::max(g.nx - 2, 0));
        j1[c] = std::min(j0[c] + 1, g.nx - 1);
        tx[c] = gx - j0[c];
    }
    for (int r = r0; r < r1; ++r) {
        const double gy = std::clamp((r + 0.5 - g.y0) / g.dy, 0.0, g.ny - 1.0);
        const int i0 = std::min(static_cast<int>(gy), std::max(g.ny - 2, 0));
        const int i1 = std::min(i0 + 1, g.ny - 1);
        const double a = gy - i0;
        float* ou = pu + static_cast<size_t>(r) * m_cols;
        float* ov = pv + static_cast<size_t>(r) * m_cols;
        for (int c = 0; c < m_cols; ++c) {
            const double b = tx[c];
            // weights of the corners 00, 01, 10, 11 on the triangle holding (a, b)
            double w00, w01, w10, w11;
            if (b >= a) {
                w00 = 1 - b;
                w01 = b - a;
                w10 = 0;
                w11 = a;
            } else {
                w00 = 1 - a;
                w01 = 0;
                w10 = a - b;
                w11 = b;
            }
            const size_t q00 = static_cast<size_t>(i0) * g.nx + j0[c], q01 = static_cast<size_t>(i0) * g.nx + j1[c];
            const size_t q10 = static_cast<size_t>(i1) * g.nx + j0[c], q11 = static_cast<size_t>(i1) * g.nx + j1[c];
            ou[c] = static_cast<float>(w00 * m_cu[q00] + w01 * m_cu[q01] + w10 * m_cu[q10] + w11 * m_cu[q11]);
            ov[c] = static_cast<float>(w00 * m_cv[q00] + w01 * m_cv[q01] + w10 * m_cv[q10] + w11 * m_cv[q11]);
        }
    }
}

FLUXA_VECTOR_CLONES void DensePredictor::evalRows(float* pu, float* pv, int r0, int r1) const {
    if (m_simplex) return evalSimplexRows(pu, pv, r0, r1);
    const int C = m_cols;
    std::vector<double> au(C), av(C);
    for (int r = r0; r < r1; ++r) {
        const Taps& t = m_rowTaps[r];
        std::fill(au.begin(), au.end(), 0.0);
        std::fill(av.begin(), av.end(), 0.0);
        for (int k = 0; k < t.count; ++k) {
            const int i = mirrorIndex(t.first + k, m_g.ny);
            const double w = t.w[k];
            const double* su = m_tmpU.data() + static_cast<size_t>(i) * C;
            const double* sv = m_tmpV.data() + static_cast<size_t>(i) * C;
            for (int c = 0; c < C; ++c) {
                au[c] += w * su[c];
                av[c] += w * sv[c];
            }
        }
        float* ou = pu + static_cast<size_t>(r) * C;
        float* ov = pv + static_cast<size_t>(r) * C;
        for (int c = 0; c < C; ++c) {
            ou[c] = static_cast<float>(au[c]);
            ov[c] = static_cast<float>(av[c]);
        }
    }
}

} // namespace Fluxa_lib
