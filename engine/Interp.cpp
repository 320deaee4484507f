#include "engine/Interp.h"

#include "engine/VectorClones.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numbers>

namespace Fluxa_lib {

ImageInterp ImageInterp::fromCode(int code, const std::string& field) {
    ImageInterp ip;
    ip.code = code;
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
    } else if (code >= 52 && code <= 70) {
        ip.kind = BSpline;
        ip.order = code - 50;
    } else if (code >= 41 && code <= 50) {
        ip.kind = Sinc;
        ip.order = code - 40;
    } else {
        throw EngineError("PIV_Run", "Image interpolation code " + std::to_string(code) + " (" + field +
                                         ") is not available in this engine.");
    }
    return ip;
}

std::vector<double> bsplinePoles(int n) {
    // Roots inside the unit circle of sum_k beta_n(k) z^k, |k| <= K (a small eigenproblem,
    // solved per image rather than cached, so the engine keeps no global state here).
    if (n < 2) return {};
    const int K = n / 2; // beta_n(k) != 0 for |k| < (n+1)/2
    std::vector<double> fact(n + 2, 1.0);
    for (int k = 1; k <= n + 1; ++k) fact[k] = fact[k - 1] * k;
    auto beta = [&](double x) {
        double sum = 0;
        for (int k = 0; k <= n + 1; ++k) {
            const double t = x + (n + 1) / 2.0 - k;
            if (t <= 0) continue;
            const double term = (n + 1) * std::pow(t, n) / (fact[k] * fact[n + 1 - k]);
            sum += (k % 2 ? -term : term);
        }
        return sum;
    };
    const int deg = 2 * K;
    if (deg == 0) return {};
    // Polynomial p(z) = sum_{m=0}^{deg} c_m z^m with c_m = beta(m - K); companion matrix.
    std::vector<double> c(deg + 1);
    for (int m = 0; m <= deg; ++m) c[m] = beta(m - K);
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

void bsplinePrefilterLine(double* c, int N, const std::vector<double>& poles) {
    if (N <= 1 || poles.empty()) return;
    double gain = 1;
    for (double z : poles) gain *= (1 - z) * (1 - 1 / z);
    for (int k = 0; k < N; ++k) c[k] *= gain;
    for (double z : poles) {
        // causal initialisation, mirror boundary
        const int horizon = static_cast<int>(std::ceil(std::log(1e-9) / std::log(std::abs(z))));
        double sum;
        if (horizon < N) {
            double zn = z;
            sum = c[0];
            for (int k = 1; k < horizon; ++k) {
                sum += zn * c[k];
                zn *= z;
            }
        } else {
            double zn = z;
            const double iz = 1 / z;
            double z2n = std::pow(z, N - 1);
            sum = c[0] + z2n * c[N - 1];
            z2n *= z2n * iz;
            for (int k = 1; k < N - 1; ++k) {
                sum += (zn + z2n) * c[k];
                zn *= z;
                z2n *= iz;
            }
            sum /= (1 - zn * zn);
        }
        c[0] = sum;
        for (int k = 1; k < N; ++k) c[k] += z * c[k - 1];
        c[N - 1] = (z / (z * z - 1)) * (c[N - 1] + z * c[N - 2]);
        for (int k = N - 2; k >= 0; --k) c[k] = z * (c[k + 1] - c[k]);
    }
}

void bsplineTaps(int n, double x, Taps& t) {
    // Centred B-spline beta_n(x - k) = M_n(x - k + (n+1)/2), M_n supported on [0, n+1].
    const double s = x + (n + 1) / 2.0;
    const double fl = std::floor(s);
    const int kmax = static_cast<int>(fl);
    const double u = s - fl;
    double b[Taps::maxTaps];
    if (n == 3) {
        const double u2 = u * u, u3 = u2 * u, v = 1 - u;
        b[0] = u3 / 6;
        b[1] = (-3 * u3 + 3 * u2 + 3 * u + 1) / 6;
        b[2] = (3 * u3 - 6 * u2 + 4) / 6;
        b[3] = v * v * v / 6;
    } else {
        b[0] = 1;
        for (int d = 1; d <= n; ++d) {
            b[d] = 0;
            for (int j = d; j >= 0; --j) {
                const double prev = j > 0 ? b[j - 1] : 0.0;
                b[j] = ((u + j) * b[j] + (d + 1 - u - j) * prev) / d;
            }
        }
    }
    // tap k = kmax - j has weight b[j]; store in increasing k
    t.first = kmax - n;
    t.count = n + 1;
    for (int j = 0; j <= n; ++j) t.w[n - j] = static_cast<float>(b[j]);
}

void kernelTaps(const ImageInterp& ip, double x, Taps& t) {
    switch (ip.kind) {
    case ImageInterp::Nearest:
    case ImageInterp::MovingWindow:
        t.first = static_cast<int>(std::floor(x + 0.5));
        t.count = 1;
        t.w[0] = 1;
        return;
    case ImageInterp::Simplex: // not separable; handled by the caller
    case ImageInterp::Bilinear: {
        const double f = std::floor(x);
        const double u = x - f;
        t.first = static_cast<int>(f);
        t.count = 2;
        t.w[0] = static_cast<float>(1 - u);
        t.w[1] = static_cast<float>(u);
        return;
    }
    case ImageInterp::Quadratic: {
        const double r = std::floor(x + 0.5);
        const double u = x - r;
        t.first = static_cast<int>(r) - 1;
        t.count = 3;
        t.w[0] = static_cast<float>(u * (u - 1) / 2);
        t.w[1] = static_cast<float>(1 - u * u);
        t.w[2] = static_cast<float>(u * (u + 1) / 2);
        return;
    }
    case ImageInterp::Cubic: {
        const double f = std::floor(x);
        const double u = x - f, u2 = u * u, u3 = u2 * u;
        t.first = static_cast<int>(f) - 1;
        t.count = 4;
        t.w[0] = static_cast<float>(-0.5 * u3 + u2 - 0.5 * u);
        t.w[1] = static_cast<float>(1.5 * u3 - 2.5 * u2 + 1);
        t.w[2] = static_cast<float>(-1.5 * u3 + 2 * u2 + 0.5 * u);
        t.w[3] = static_cast<float>(0.5 * u3 - 0.5 * u2);
        return;
    }
    case ImageInterp::BSpline: bsplineTaps(ip.order, x, t); return;
    case ImageInterp::Sinc: {
        // Lanczos-windowed sinc of half-width n, normalised to unit sum.
        const int n = ip.order;
        const double f = std::floor(x);
        t.first = static_cast<int>(f) - n + 1;
        t.count = 2 * n;
        double sum = 0;
        double w[Taps::maxTaps];
        for (int k = 0; k < 2 * n; ++k) {
            const double d = x - (t.first + k);
            auto sinc = [](double a) {
                if (std::abs(a) < 1e-12) return 1.0;
                const double pa = std::numbers::pi * a;
                return std::sin(pa) / pa;
            };
            w[k] = std::abs(d) < n ? sinc(d) * sinc(d / n) : 0.0;
            sum += w[k];
        }
        for (int k = 0; k < 2 * n; ++k) t.w[k] = static_cast<float>(w[k] / sum);
        return;
    }
    }
}

namespace {

inline float simplexSample(const ImageF& s, double y, double x) {
    const int R = static_cast<int>(s.rows()), C = static_cast<int>(s.cols());
    const double fy = std::floor(y), fx = std::floor(x);
    const double ty = y - fy, tx = x - fx;
    const int r0 = std::clamp(static_cast<int>(fy), 0, R - 1), r1 = std::clamp(static_cast<int>(fy) + 1, 0, R - 1);
    const int c0 = std::clamp(static_cast<int>(fx), 0, C - 1), c1 = std::clamp(static_cast<int>(fx) + 1, 0, C - 1);
    const double p00 = s(r0, c0), p01 = s(r0, c1), p10 = s(r1, c0), p11 = s(r1, c1);
    if (tx >= ty) return static_cast<float>((1 - tx) * p00 + (tx - ty) * p01 + ty * p11);
    return static_cast<float>((1 - ty) * p00 + (ty - tx) * p10 + tx * p11);
}

} // namespace

namespace {

// Weighted sum over a ny x nx block of taps starting at (iy, ix); mirrored at the borders.
// N > 0 fixes the tap count at compile time.
template <int N>
FLUXA_INLINE_BODY float sample2D(const float* data, int R, int C, int iy, int ix, const float* wy, const float* wx, int ny = N,
                      int nx = N) {
    if constexpr (N > 0) {
        ny = N;
        nx = N;
    }
    float acc = 0;
    if (iy >= 0 && iy + ny <= R && ix >= 0 && ix + nx <= C) {
        const float* base = data + static_cast<size_t>(iy) * C + ix;
        if constexpr (N == 4) {
            // four rows of four taps as short vectors (portable vector extensions)
            using v4 = float __attribute__((vector_size(16)));
            v4 r[4], w;
            for (int i = 0; i < 4; ++i) std::memcpy(&r[i], base + static_cast<size_t>(i) * C, sizeof(v4));
            std::memcpy(&w, wx, sizeof(v4));
            const v4 col = wy[0] * r[0] + wy[1] * r[1] + wy[2] * r[2] + wy[3] * r[3];
            const v4 p = col * w;
            return (p[0] + p[1]) + (p[2] + p[3]);
        }
        for (int i = 0; i < ny; ++i) {
            const float* row = base + static_cast<size_t>(i) * C;
            float s = 0;
            for (int j = 0; j < nx; ++j) s += wx[j] * row[j];
            acc += wy[i] * s;
        }
    } else {
        for (int i = 0; i < ny; ++i) {
            const float* row = data + static_cast<size_t>(mirrorIndex(iy + i, R)) * C;
            float s = 0;
            for (int j = 0; j < nx; ++j) s += wx[j] * row[mirrorIndex(ix + j, C)];
            acc += wy[i] * s;
        }
    }
    return acc;
}

// Cubic B-spline weights of taps floor(x)-1 .. floor(x)+2 for a block of fractions.
struct CubicBSpline {
    static constexpr int taps = 4;
    static constexpr int shift = 1;
    template <int B> static void weights(const float (&t)[B], float (&w)[taps][B]) {
        for (int k = 0; k < B; ++k) {
            const float a = t[k], a2 = a * a, a3 = a2 * a, u = 1 - a;
            w[0][k] = u * u * u * (1.0f / 6);
            w[1][k] = (3 * a3 - 6 * a2 + 4) * (1.0f / 6);
            w[2][k] = (-3 * a3 + 3 * a2 + 3 * a + 1) * (1.0f / 6);
            w[3][k] = a3 * (1.0f / 6);
        }
    }
};

struct Linear {
    static constexpr int taps = 2;
    static constexpr int shift = 0;
    template <int B> static void weights(const float (&t)[B], float (&w)[taps][B]) {
        for (int k = 0; k < B; ++k) {
            w[0][k] = 1 - t[k];
            w[1][k] = t[k];
        }
    }
};

// Fixed-kernel deformation: taps of floor(position) - shift ... + taps - 1. Pixels go in
// blocks whose positions and weights are computed in simple loops the compiler vectorises.
template <class K, int N>
FLUXA_INLINE_BODY void deformRowsFixed(const ImageF* const (&src)[N], const float* pu, const float* pv,
                                       const float (&scale)[N], ImageF* const (&out)[N], int r0, int r1) {
    constexpr int B = 16;
    const int R = static_cast<int>(src[0]->rows()), C = static_cast<int>(src[0]->cols());
    const float maxY = static_cast<float>(R - 1), maxX = static_cast<float>(C - 1);
    alignas(64) float wy[K::taps][B], wx[K::taps][B];
    alignas(64) int iy[B], ix[B];
    for (int r = r0; r < r1; ++r) {
        const float* ru = pu + static_cast<size_t>(r) * C;
        const float* rv = pv + static_cast<size_t>(r) * C;
        const float fr = static_cast<float>(r);
        for (int c0 = 0; c0 < C; c0 += B) {
            const int n = std::min(B, C - c0);
            for (int m = 0; m < N; ++m) { // the images share the displacement loads
                alignas(64) float ty[B], tx[B];
                for (int k = 0; k < B; ++k) {
                    const int c = c0 + (k < n ? k : 0);
                    // clamped to >= 0, so truncation is floor (and avoids a libm call)
                    const float y = std::min(std::max(fr + scale[m] * rv[c], 0.0f), maxY);
                    const float x = std::min(std::max(static_cast<float>(c) + scale[m] * ru[c], 0.0f), maxX);
                    const int fy = static_cast<int>(y), fx = static_cast<int>(x);
                    iy[k] = fy - K::shift;
                    ix[k] = fx - K::shift;
                    ty[k] = y - static_cast<float>(fy);
                    tx[k] = x - static_cast<float>(fx);
                }
                K::weights(ty, wy);
                K::weights(tx, wx);
                const float* data = src[m]->data();
                float* o = out[m]->data() + static_cast<size_t>(r) * C;
                for (int k = 0; k < n; ++k) {
                    float wyk[K::taps], wxk[K::taps];
                    for (int j = 0; j < K::taps; ++j) {
                        wyk[j] = wy[j][k];
                        wxk[j] = wx[j][k];
                    }
                    o[c0 + k] = sample2D<K::taps>(data, R, C, iy[k], ix[k], wyk, wxk);
                }
            }
        }
    }
}

} // namespace

FLUXA_VECTOR_CLONES void deformRows(const ImageF& src, const ImageInterp& ip, const float* pu, const float* pv,
                                    float scale, ImageF& out, int r0, int r1) {
    if (pu && pv) {
        const ImageF* const s[1] = {&src};
        ImageF* const o[1] = {&out};
        const float k[1] = {scale};
        if (ip.kind == ImageInterp::BSpline && ip.order == 3) return deformRowsFixed<CubicBSpline>(s, pu, pv, k, o, r0, r1);
        if (ip.kind == ImageInterp::Bilinear) return deformRowsFixed<Linear>(s, pu, pv, k, o, r0, r1);
    }
    const int R = static_cast<int>(src.rows()), C = static_cast<int>(src.cols());
    const float* data = src.data();
    Taps tx, ty;
    for (int r = r0; r < r1; ++r) {
        float* o = out.data() + static_cast<size_t>(r) * C;
        const float* ru = pu ? pu + static_cast<size_t>(r) * C : nullptr;
        const float* rv = pv ? pv + static_cast<size_t>(r) * C : nullptr;
        for (int c = 0; c < C; ++c) {
            const double y = std::clamp(r + (rv ? scale * rv[c] : 0.0), 0.0, R - 1.0);
            const double x = std::clamp(c + (ru ? scale * ru[c] : 0.0), 0.0, C - 1.0);
            if (ip.kind == ImageInterp::Simplex) {
                o[c] = simplexSample(src, y, x);
                continue;
            }
            kernelTaps(ip, y, ty);
            kernelTaps(ip, x, tx);
            o[c] = sample2D<0>(data, R, C, ty.first, tx.first, ty.w.data(), tx.w.data(), ty.count, tx.count);
        }
    }
}

FLUXA_VECTOR_CLONES void deformPairRows(const ImageF& srcA, const ImageF& srcB, const ImageInterp& ip, const float* pu,
                                        const float* pv, ImageF& outA, ImageF& outB, int r0, int r1) {
    const ImageF* const s[2] = {&srcA, &srcB};
    ImageF* const o[2] = {&outA, &outB};
    const float k[2] = {-0.5f, 0.5f};
    if (ip.kind == ImageInterp::BSpline && ip.order == 3) return deformRowsFixed<CubicBSpline>(s, pu, pv, k, o, r0, r1);
    if (ip.kind == ImageInterp::Bilinear) return deformRowsFixed<Linear>(s, pu, pv, k, o, r0, r1);
    deformRows(srcA, ip, pu, pv, -0.5f, outA, r0, r1);
    deformRows(srcB, ip, pu, pv, 0.5f, outB, r0, r1);
}

void DensePredictor::checkCode(int code) {
    if (code == 1 || (code >= 52 && code <= 70)) return;
    throw EngineError("PIV_Run",
                      "Velocity interpolation code " + std::to_string(code) + " (IntVel) is not available in this engine.");
}

void DensePredictor::prepare(int code, const GridGeom& g, const std::vector<double>& u,
                             const std::vector<double>& v, int rows, int cols) {
    checkCode(code);
    m_ip = ImageInterp{};
    if (code == 1) {
        m_ip.kind = ImageInterp::Bilinear;
    } else {
        m_ip.kind = ImageInterp::BSpline;
        m_ip.order = code - 50;
    }
    m_g = g;
    m_rows = rows;
    m_cols = cols;
    std::vector<double> cu(u), cv(v);
    if (m_ip.kind == ImageInterp::BSpline) {
        const auto poles = bsplinePoles(m_ip.order);
        std::vector<double> line;
        for (auto* f : {&cu, &cv}) {
            for (int i = 0; i < g.ny; ++i) bsplinePrefilterLine(f->data() + static_cast<size_t>(i) * g.nx, g.nx, poles);
            line.resize(g.ny);
            for (int j = 0; j < g.nx; ++j) {
                for (int i = 0; i < g.ny; ++i) line[i] = (*f)[static_cast<size_t>(i) * g.nx + j];
                bsplinePrefilterLine(line.data(), g.ny, poles);
                for (int i = 0; i < g.ny; ++i) (*f)[static_cast<size_t>(i) * g.nx + j] = line[i];
            }
        }
    }
    m_cu = std::move(cu);
    m_cv = std::move(cv);
    m_tmpU.assign(static_cast<size_t>(g.ny) * cols, 0.0);
    m_tmpV.assign(static_cast<size_t>(g.ny) * cols, 0.0);
    m_colTaps.resize(cols);
    for (int c = 0; c < cols; ++c) {
        const double gx = std::clamp((c + 0.5 - g.x0) / g.dx, 0.0, g.nx - 1.0);
        kernelTaps(m_ip, gx, m_colTaps[c]);
    }
    m_rowTaps.resize(rows);
    for (int r = 0; r < rows; ++r) {
        const double gy = std::clamp((r + 0.5 - g.y0) / g.dy, 0.0, g.ny - 1.0);
        kernelTaps(m_ip, gy, m_rowTaps[r]);
    }
}

void DensePredictor::interpolateGridRows(int i0, int i1) {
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

FLUXA_VECTOR_CLONES void DensePredictor::evalRows(float* pu, float* pv, int r0, int r1) const {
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
