/*
 * Finds the displacement between windows a and b from the peak of their cyclic cross-correlation,
 * computed with FFTW. A CorrWorkspace is sized by ensure, its slots are filled, correlate turns
 * both into maps, and analyse searches one slot's map and refines its two highest peaks through
 * subPixelFit. One correlate serves an analyse of either slot, since both maps leave the same
 * inverse transform. Plans sit in process-wide caches behind one mutex; buffers belong to the
 * workspace. The transforms may overwrite their input, so slots must be filled again before the
 * next correlate.
 */
#include "engine/Correlator.h"

#include "engine/Fluxa_lib.h"
#include "engine/VectorClones.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <cstring>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

namespace Fluxa_lib {

namespace {

// FFTW's planner is not thread-safe, although executing a finished plan is. Both plan caches
// therefore take this same mutex; one mutex per cache would let two threads plan at once.
std::mutex& planMutex() {
    static std::mutex m;
    return m;
}

} // namespace

// Looks the size up under the lock and plans it on first use. The returned reference stays valid
// while other sizes are added, because std::map does not move its nodes; CorrWorkspace::ensure
// relies on this when it keeps the address.
const FftPlanPair& fftPlans(int H, int W) {
    // The only state shared between engine objects: plans live for the process.
    struct PlanCache : std::map<std::pair<int, int>, FftPlanPair> {
        // The map stores bare FFTW handles, which have no destructor of their own, so they are
        // released here.
        ~PlanCache() {
            for (auto& [size, p] : *this) {
                fftwf_destroy_plan(p.forward);
                fftwf_destroy_plan(p.backward);
            }
        }
    };
    static PlanCache cache;
    std::lock_guard lock(planMutex());
    auto it = cache.find({H, W});
    if (it != cache.end()) return it->second;
    // The cast comes before the multiplication so that the product is formed in size_t and not in
    // int.
    const size_t n = static_cast<size_t>(H) * W;
    // Scratch arrays for planning only, freed on return. They are separate arrays from
    // fftwf_malloc because a plan may later run only on buffers of the same alignment and also out
    // of place, which is how the workspace allocates its own.
    FftwBuffer<fftwf_complex> in(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n)));
    FftwBuffer<fftwf_complex> out(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n)));
    FftPlanPair p;
    // FFTW_DESTROY_INPUT lets both directions overwrite their source, so m_z and m_Y hold no
    // usable data after correlate.
    const unsigned flags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT;
    p.forward = fftwf_plan_dft_2d(H, W, in.get(), out.get(), FFTW_FORWARD, flags);
    p.backward = fftwf_plan_dft_2d(H, W, in.get(), out.get(), FFTW_BACKWARD, flags);
    if (!p.forward || !p.backward)
        throw EngineError("PIV_Run", "Cannot create the FFT plans for " + std::to_string(H) + "x" +
                                         std::to_string(W) + " windows.");
    return cache.emplace(std::make_pair(H, W), p).first->second;
}

// The cache keeps ownership of the returned handle: callers execute it but must not destroy it.
// The direction is part of the key because the two directions are different transforms of the same
// size.
fftwf_plan cosinePlan(int ny, int nx, bool inverse) {
    struct PlanCache : std::map<std::tuple<int, int, bool>, fftwf_plan> {
        ~PlanCache() {
            for (auto& [key, p] : *this) fftwf_destroy_plan(p);
        }
    };
    static PlanCache cache;
    std::lock_guard lock(planMutex());
    auto it = cache.find({ny, nx, inverse});
    if (it != cache.end()) return it->second;
    const size_t n = static_cast<size_t>(ny) * nx;
    FftwBuffer<float> in(static_cast<float*>(fftwf_malloc(sizeof(float) * n)));
    FftwBuffer<float> out(static_cast<float*>(fftwf_malloc(sizeof(float) * n)));
    const fftwf_r2r_kind kind = inverse ? FFTW_REDFT01 : FFTW_REDFT10;
    fftwf_plan p = fftwf_plan_r2r_2d(ny, nx, in.get(), out.get(), kind, kind, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (!p)
        throw EngineError("PIV_Run", "Cannot create the cosine transform of " + std::to_string(ny) + "x" +
                                         std::to_string(nx) + " values.");
    return cache.emplace(std::make_tuple(ny, nx, inverse), p).first->second;
}

// Accepts 3, 4 and 5. subPixelFit itself does not reject a code: whatever is not 4 or 5 gets the
// three-point fit, so an unsupported code has to be stopped here.
void checkPeakFitCode(int code) {
    if (code < 3 || code > 5)
        throw EngineError("PIV_Run", "Correlation peak interpolation code " + std::to_string(code) +
                                         " (IntCorr) is not available in this engine.");
}

// Must run before the windows are filled. A repeated size returns at once and keeps buffers and
// contents; a new size replaces all buffers with uninitialised ones, so pointers from a() and b()
// become invalid.
void CorrWorkspace::ensure(int H, int W) {
    if (H == m_H && W == m_W) return;
    // Planning may throw. It comes before any member changes, so a failure leaves the old size,
    // plans and buffers matching each other.
    m_plans = &fftPlans(H, W);
    const size_t n = static_cast<size_t>(H) * W;
    auto cplx = [n] {
        return FftwBuffer<fftwf_complex>(static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n)));
    };
    for (int s = 0; s < 2; ++s) {
        m_z[s] = cplx();
        m_Z[s] = cplx();
    }
    m_Y = cplx();
    m_y = cplx();
    m_H = H;
    m_W = W;
}

namespace {

// Vertex of the parabola through the logarithms of three neighbours, as an offset from the centre
// that is positive towards p. For 1, 4, 2 the logs are 0, 1.386, 0.693, so den is -4.159 and the
// offset -0.693 / -4.159 = 0.167.
double gauss3(double m, double c, double p) {
    if (m > 0 && c > 0 && p > 0) {
        const double lm = std::log(m), lc = std::log(c), lp = std::log(p);
        const double den = 2 * (lm - 2 * lc + lp);
        if (den < 0) return (lm - lp) / den;
    }
    // Without three positive values, or when the logs do not curve downwards, the parabola goes
    // through the raw values. For -1, 4, 1 that gives -2 / -16 = 0.125. If these have no maximum
    // either, the offset is 0.
    const double den = 2 * (m - 2 * c + p);
    return den < 0 ? (m - p) / den : 0.0;
}

// Least-squares fit of a full quadratic, cross term included, to the logarithms of all nine
// values; its stationary point is the offset. Unlike two separate axis fits, it follows a peak
// elongated along a diagonal.
void gauss9(const double v[3][3], double& oy, double& ox) {
    double L[3][3];
    double vmax = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) vmax = std::max(vmax, v[i][j]);
    // Correlation values can be zero or negative, so they are raised to a millionth of the maximum
    // before the logarithm. The 1e-30 keeps the logarithm finite when no value is positive.
    const double floorv = std::max(vmax * 1e-6, 1e-30);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) L[i][j] = std::log(std::max(v[i][j], floorv));
    // c10 and c01 are the slopes in x and y, c11 the xy term, c20 and c02 the curvatures. The
    // divisors 6 and 4 come from the sums of squares of the fit's basis functions on the 3x3 grid.
    double c10 = 0, c01 = 0, c11 = 0, c20 = 0, c02 = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double y = i - 1, x = j - 1, l = L[i][j];
            c10 += x * l / 6;
            c01 += y * l / 6;
            c11 += x * y * l / 4;
            c20 += (3 * x * x - 2) * l / 6;
            c02 += (3 * y * y - 2) * l / 6;
        }
    }
    const double det = 4 * c20 * c02 - c11 * c11;
    // Both curvatures negative and a positive determinant mean the stationary point is a maximum.
    // A saddle, valley or ridge has no usable one, and each axis is then fitted alone through the
    // centre.
    if (c20 < 0 && c02 < 0 && det > 0) {
        ox = (c11 * c01 - 2 * c10 * c02) / det;
        oy = (c11 * c10 - 2 * c01 * c20) / det;
    } else {
        oy = gauss3(v[0][1], v[1][1], v[2][1]);
        ox = gauss3(v[1][0], v[1][1], v[1][2]);
    }
}

// Nelder-Mead fit of A exp(-((x-x0)^2 + (y-y0)^2) / (2 s^2)) to the 3x3 values.
void simplexFit(const double v[3][3], double& oy, double& ox) {
    // The three-point result is the starting position, so the search begins close to the peak.
    double y0 = gauss3(v[0][1], v[1][1], v[2][1]);
    double x0 = gauss3(v[1][0], v[1][1], v[1][2]);
    using P = std::array<double, 4>; // A, x0, y0, log s
    auto cost = [&](const P& p) {
        // The width is searched as its logarithm, which keeps s positive whatever step the simplex
        // takes.
        const double s2 = 2 * std::exp(2 * p[3]);
        double e = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double dx = j - 1 - p[1], dy = i - 1 - p[2];
                const double r = p[0] * std::exp(-(dx * dx + dy * dy) / s2) - v[i][j];
                e += r * r;
            }
        return e;
    };
    std::array<P, 5> s;
    s[0] = {v[1][1], x0, y0, std::log(0.8)};
    // Five vertices for four parameters: the start plus one step along each. The amplitude step
    // scales with the centre value, and its 1e-12 keeps the simplex from collapsing when that
    // value is 0.
    for (int k = 1; k < 5; ++k) {
        s[k] = s[0];
        s[k][k - 1] += (k == 1 ? 0.1 * std::abs(v[1][1]) + 1e-12 : 0.1);
    }
    std::array<double, 5> f;
    for (int k = 0; k < 5; ++k) f[k] = cost(s[k]);
    for (int iter = 0; iter < 200; ++iter) {
        std::array<int, 5> idx{0, 1, 2, 3, 4};
        std::sort(idx.begin(), idx.end(), [&](int a, int b) { return f[a] < f[b]; });
        const int best = idx[0], worst = idx[4], second = idx[3];
        // Stops once the costs of best and worst vertex agree to a relative 1e-12; the 1e-30 lets
        // an exact fit with cost 0 stop too. Otherwise the loop ends after 200 rounds.
        if (f[worst] - f[best] <= 1e-12 * (std::abs(f[best]) + 1e-30)) break;
        P cen{0, 0, 0, 0};
        for (int k = 0; k < 5; ++k)
            if (k != worst)
                for (int d = 0; d < 4; ++d) cen[d] += s[k][d] / 4;
        // Points on the line from the centroid of the other four vertices through the worst one: t
        // = 1 is the worst itself, -1 its reflection, -2 the expansion beyond that, 0.5 the
        // contraction halfway back.
        auto along = [&](double t) {
            P p;
            for (int d = 0; d < 4; ++d) p[d] = cen[d] + t * (s[worst][d] - cen[d]);
            return p;
        };
        P r = along(-1);
        const double fr = cost(r);
        if (fr < f[best]) {
            P e = along(-2);
            const double fe = cost(e);
            if (fe < fr) { s[worst] = e; f[worst] = fe; }
            else { s[worst] = r; f[worst] = fr; }
        } else if (fr < f[second]) {
            s[worst] = r;
            f[worst] = fr;
        } else {
            P c = along(0.5);
            const double fc = cost(c);
            if (fc < f[worst]) {
                s[worst] = c;
                f[worst] = fc;
            } else {
                // No trial point beat the worst vertex, so the whole simplex shrinks halfway
                // towards the best one, and the moved vertices need new costs.
                for (int k = 0; k < 5; ++k) {
                    if (k == best) continue;
                    for (int d = 0; d < 4; ++d) s[k][d] = s[best][d] + 0.5 * (s[k][d] - s[best][d]);
                    f[k] = cost(s[k]);
                }
            }
        }
    }
    // The best vertex is searched again because the last round may have replaced a vertex after
    // its sort.
    const int best = static_cast<int>(std::min_element(f.begin(), f.end()) - f.begin());
    ox = s[best][1];
    oy = s[best][2];
}

} // namespace

void subPixelFit(const double v[3][3], int fitCode, double& oy, double& ox) {
    if (fitCode == 4) {
        gauss9(v, oy, ox);
    } else if (fitCode == 5) {
        simplexFit(v, oy, ox);
    } else {
        oy = gauss3(v[0][1], v[1][1], v[2][1]);
        ox = gauss3(v[1][0], v[1][1], v[1][2]);
    }
    // The finite test has to precede the clamp, since std::clamp passes a NaN through unchanged.
    if (!std::isfinite(oy)) oy = 0;
    if (!std::isfinite(ox)) ox = 0;
    oy = std::clamp(oy, -1.0, 1.0);
    ox = std::clamp(ox, -1.0, 1.0);
}

namespace {


// Index into a cyclic map of n samples; the search box of a window of one or two
// samples reaches more than one period away. (Steps, not a division: this runs for
// every sample of every search box.)
inline int wrapIndex(int i, int n) {
    while (i < 0) i += n;
    while (i >= n) i -= n;
    return i;
}

} // namespace

FLUXA_VECTOR_CLONES void CorrWorkspace::setWindows(int slot, const float* a, const float* b) {
    const size_t n = static_cast<size_t>(m_H) * m_W;
    float* z = &m_z[slot][0][0];
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        v8 va, vb;
        std::memcpy(&va, a + k, sizeof va);
        std::memcpy(&vb, b + k, sizeof vb);
        // Indices 0 to 7 select from va and 8 to 15 from vb, so lo becomes a0 b0 a1 b1 a2 b2 a3 b3
        // and hi continues with a4 b4.
        const v8 lo = __builtin_shuffle(va, vb, v8i{0, 8, 1, 9, 2, 10, 3, 11});
        const v8 hi = __builtin_shuffle(va, vb, v8i{4, 12, 5, 13, 6, 14, 7, 15});
        std::memcpy(z + 2 * k, &lo, sizeof lo);
        std::memcpy(z + 2 * k + 8, &hi, sizeof hi);
    }
    for (; k < n; ++k) {
        z[2 * k] = a[k];
        z[2 * k + 1] = b[k];
    }
}

FLUXA_VECTOR_CLONES void CorrWorkspace::correlate(bool use0, bool use1) {
    const int H = m_H, W = m_W;
    const FftPlanPair& plans = *m_plans; // looked up once: no lock per window
    // an unused slot transforms zeros: its map is 0
    for (int s = 0; s < 2; ++s) {
        if (s == 0 ? use0 : use1) fftwf_execute_dft(plans.forward, m_z[s].get(), m_Z[s].get());
        else std::memset(m_Z[s].get(), 0, sizeof(fftwf_complex) * static_cast<size_t>(H) * W);
    }
    // With z = a + i b, P = Z(k) and M = Z(-k), the cross-spectrum conj(A) B is
    //   X(k) = Im(M P) / 2 + i (|M|^2 - |P|^2) / 4,
    // even real part, odd imaginary part. Y = X0 + i X1 brings both maps back through one
    // inverse (slot 0 as its real part, slot 1 as its imaginary part); the constant factors
    // go into the normalisation (see analyse). Rows ky and -ky are done together.
    const float* Z0 = &m_Z[0][0][0];
    const float* Z1 = &m_Z[1][0][0];
    float* Y = &m_Y[0][0];
    // For ky = 0, and for H / 2 when H is even, the mirrored row is the row itself. Its elements
    // are then written twice with the same spectrum value, because s is even and t is odd in k.
    for (int ky = 0; ky <= H / 2; ++ky) {
        const int my = ky ? H - ky : 0;
        const float* p0 = Z0 + 2 * static_cast<size_t>(ky) * W;
        const float* p1 = Z1 + 2 * static_cast<size_t>(ky) * W;
        const float* m0 = Z0 + 2 * static_cast<size_t>(my) * W;
        const float* m1 = Z1 + 2 * static_cast<size_t>(my) * W;
        float* yk = Y + 2 * static_cast<size_t>(ky) * W;
        float* ym = Y + 2 * static_cast<size_t>(my) * W;
        auto one = [&](int kx) {
            const int mx = kx ? W - kx : 0;
            const float* P0 = p0 + 2 * kx;
            const float* M0 = m0 + 2 * mx;
            const float* P1 = p1 + 2 * kx;
            const float* M1 = m1 + 2 * mx;
            // s is four times the real part of X and t four times its imaginary part. Dropping the
            // divisions is where the factor 4 in analyse's scale comes from.
            const float s0 = 2 * (M0[0] * P0[1] + M0[1] * P0[0]);
            const float t0 = M0[0] * M0[0] + M0[1] * M0[1] - P0[0] * P0[0] - P0[1] * P0[1];
            const float s1 = 2 * (M1[0] * P1[1] + M1[1] * P1[0]);
            const float t1 = M1[0] * M1[0] + M1[1] * M1[1] - P1[0] * P1[0] - P1[1] * P1[1];
            // X(-k) = s - i t
            yk[2 * kx] = s0 - t1;
            yk[2 * kx + 1] = t0 + s1;
            ym[2 * mx] = s0 + t1;
            ym[2 * mx + 1] = s1 - t0;
        };
        // Column 0 mirrors to itself and not to W, so it does not fit the descending run of
        // mirrored columns used below.
        one(0);
        // then four frequencies at a time: M runs backwards, its complex values reversed
        int kx = 1;
        for (; kx + 4 <= W; kx += 4) {
            // With W = 8 and kx = 1, the columns 1 to 4 mirror to 7 down to 4, so the load starts
            // at 4. Columns 5 to 7 are left to the scalar loop.
            const int mx = W - kx - 3; // the lowest of the four mirrored frequencies
            const float* pp[2] = {p0, p1};
            const float* mm[2] = {m0, m1};
            v8 sv[2], tv[2];
            for (int q = 0; q < 2; ++q) {
                v8 P, M;
                std::memcpy(&P, pp[q] + 2 * kx, sizeof P);
                std::memcpy(&M, mm[q] + 2 * mx, sizeof M);
                M = __builtin_shuffle(M, v8i{6, 7, 4, 5, 2, 3, 0, 1});
                const v8 u = M * __builtin_shuffle(P, v8i{1, 0, 3, 2, 5, 4, 7, 6}); // mr pi, mi pr
                const v8 w = M * M - P * P;                                        // mr^2 - pr^2, mi^2 - pi^2
                // the two parts of each complex value summed, in both lanes
                sv[q] = 2 * (u + __builtin_shuffle(u, v8i{1, 0, 3, 2, 5, 4, 7, 6}));
                tv[q] = w + __builtin_shuffle(w, v8i{1, 0, 3, 2, 5, 4, 7, 6});
            }
            const v8i reParts = {0, 9, 2, 11, 4, 13, 6, 15}; // real parts from the first, imaginary from the second
            const v8 yK = __builtin_shuffle(v8(sv[0] - tv[1]), v8(tv[0] + sv[1]), reParts);
            // The values are built in the order of kx, so they are reversed again before being
            // stored at ascending mirrored columns.
            const v8 yM = __builtin_shuffle(__builtin_shuffle(v8(sv[0] + tv[1]), v8(sv[1] - tv[0]), reParts),
                                            v8i{6, 7, 4, 5, 2, 3, 0, 1});
            std::memcpy(yk + 2 * kx, &yK, sizeof yK);
            std::memcpy(ym + 2 * mx, &yM, sizeof yM);
        }
        for (; kx < W; ++kx) one(kx);
    }
    // FFTW's backward transform is unnormalised, which adds the factor H W that analyse divides
    // out.
    fftwf_execute_dft(plans.backward, m_Y.get(), m_y.get());
}

FLUXA_VECTOR_CLONES PeakResult CorrWorkspace::analyse(int slot, double maxDispY, double maxDispX, double norm, int fitCode) const {
    const int H = m_H, W = m_W;
    const fftwf_complex* y = m_y.get();
    // the maps come back 4 H W times the correlation (see correlate)
    const double scale = 1.0 / (4.0 * H * W * (norm > 0 ? norm : 1.0));

    // The radius is the rounded-down limit, kept below half the window and at least 1. For H = 32,
    // a limit of 8.7 gives 8, 20 gives 15 and 0.4 gives 1.
    const int ry = std::max(1, std::min(static_cast<int>(std::floor(maxDispY)), H / 2 - 1));
    const int rx = std::max(1, std::min(static_cast<int>(std::floor(maxDispX)), W / 2 - 1));
    // the search box plus a border of one, unwrapped from the cyclic map; rows padded so
    // that eight samples can be read from any column of the box
    const int RH = 2 * ry + 3, RW = 2 * rx + 3, RS = RW + 8;
    // Scratch storage is reused between calls even though the method is const, so two threads must
    // not analyse the same workspace at once.
    m_region.resize(static_cast<size_t>(RH) * RS);
    for (int i = 0; i < RH; ++i) {
        const fftwf_complex* src = y + static_cast<size_t>(wrapIndex(i - ry - 1, H)) * W;
        float* dst = m_region.data() + static_cast<size_t>(i) * RS;
        if (rx + 2 <= W) { // columns W - rx - 1 .. W - 1, then 0 .. rx + 1
            // For W = 32 and rx = 7, j = 0 to 7 reads columns 24 to 31 (dx = -8 to -1), and j = 8
            // to 16 reads columns 0 to 8. The slot index picks the real or imaginary part.
            for (int j = 0; j <= rx; ++j) dst[j] = src[W - rx - 1 + j][slot];
            for (int j = rx + 1; j < RW; ++j) dst[j] = src[j - rx - 1][slot];
        } else {
            for (int j = 0; j < RW; ++j) dst[j] = src[wrapIndex(j - rx - 1, W)][slot];
        }
        for (int j = RW; j < RS; ++j) dst[j] = 0.0f;
    }
    auto at = [&](int dy, int dx) { return m_region[static_cast<size_t>(dy + ry + 1) * RS + dx + rx + 1]; };
    const int n = 2 * rx + 1, n8 = n / 8 * 8; // box columns; those in whole vectors
    // highest value in the search box: the value first (independent running maxima),
    // then its first position in row order
    v8 lanes;
    splat8(lanes, -std::numeric_limits<float>::max());
    float tailMax = -std::numeric_limits<float>::max();
    for (int dy = -ry; dy <= ry; ++dy) {
        // The offset of 1 skips the border column. Border samples cannot become the maximum; they
        // only serve as neighbours in the second-peak test and the fits.
        const float* p = &m_region[static_cast<size_t>(dy + ry + 1) * RS + 1];
        for (int j = 0; j < n8; j += 8) {
            v8 x;
            std::memcpy(&x, p + j, sizeof x);
            lanes = lanes < x ? x : lanes;
        }
        for (int j = n8; j < n; ++j) tailMax = std::max(tailMax, p[j]);
    }
    const float bestf = hmax8(lanes, tailMax);
    const double best = bestf;
    // its first position in row order
    auto firstEqual = [&](const float* rows, int stride, float value, int& fy, int& fx) {
        for (int dy = -ry; dy <= ry; ++dy) {
            const float* p = rows + static_cast<size_t>(dy + ry) * stride;
            int j = 0;
            for (; j < n8; j += 8) {
                v8 x;
                std::memcpy(&x, p + j, sizeof x);
                // The lowest set bit belongs to the leftmost matching lane, which keeps the first
                // position in row order.
                if (const unsigned m = laneMask(x == value)) {
                    j += std::countr_zero(m);
                    break;
                }
            }
            // After a vector hit this loop stops at once, as p[j] already equals the value;
            // otherwise it scans the columns after the last whole vector.
            for (; j < n && p[j] != value; ++j) {}
            if (j < n) {
                fy = dy;
                fx = j - rx;
                return;
            }
        }
    };
    int by = 0, bx = 0;
    firstEqual(m_region.data() + RS + 1, RS, bestf, by, bx);
    // second: the highest local maximum outside the 3x3 of the first, first in row order.
    // Every sample of the box becomes a candidate value (lowest float where it is none).
    const float none = -std::numeric_limits<float>::max();
    m_candidates.resize(static_cast<size_t>(2 * ry + 1) * n);
    v8 high, noneV;
    splat8(high, none);
    splat8(noneV, none);
    float highTail = none;
    for (int dy = -ry; dy <= ry; ++dy) {
        const float* p = &m_region[static_cast<size_t>(dy + ry + 1) * RS + 1]; // dx = -rx
        float* cand = m_candidates.data() + static_cast<size_t>(dy + ry) * n;
        const bool nearRow = std::abs(dy - by) <= 1;
        for (int j = 0; j < n8; j += 8) {
            v8 c, q;
            std::memcpy(&c, p + j, sizeof c);
            v8i out = {};
            // The eight neighbours, with RS as one row. The comparison is strict, so equal samples
            // of a plateau all remain candidates, and samples on the edge of the box are tested
            // against the real map values in the border.
            for (const int off : {-1, 1, -RS, RS, -RS - 1, -RS + 1, RS - 1, RS + 1}) {
                std::memcpy(&q, p + j + off, sizeof q);
                out |= q > c;
            }
            if (nearRow) {
                // Lanes within one column of the first peak are ruled out, so its own shoulder, or
                // an equal value beside it, cannot count as the second peak.
                const v8i dx = v8i{0, 1, 2, 3, 4, 5, 6, 7} + (j - rx);
                out |= (dx >= bx - 1) & (dx <= bx + 1);
            }
            const v8 v = out ? noneV : c;
            std::memcpy(cand + j, &v, sizeof v);
            high = high < v ? v : high;
        }
        // Same test as the vector loop for the remaining columns; the two must stay in step, or
        // the result would depend on the column.
        for (int j = n8; j < n; ++j) {
            const float* e = p + j;
            const float c = *e;
            const bool local = !(e[-1] > c || e[1] > c || e[-RS] > c || e[RS] > c || e[-RS - 1] > c ||
                                 e[-RS + 1] > c || e[RS - 1] > c || e[RS + 1] > c);
            cand[j] = local && !(nearRow && std::abs(j - rx - bx) <= 1) ? c : none;
            highTail = std::max(highTail, cand[j]);
        }
    }
    const float secondf = hmax8(high, highTail);
    const double second = secondf;
    int sy = 0, sx = 0;
    if (secondf > none) firstEqual(m_candidates.data(), n, secondf, sy, sx);
    PeakResult r;
    r.ok = best > 0;
    r.fcl = std::max(0.0, best * scale);
    // The scale cancels in this ratio, so raw values are used: 50 against 20 gives 2.5. The ratio
    // is capped at 1000, which also stands for no positive second peak; without a positive first
    // peak sn stays 0.
    if (best > 0) r.sn = second > 0 ? std::min(best / second, 1000.0) : 1000.0;
    double v[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i][j] = at(by + i - 1, bx + j - 1);
    double oy, ox;
    subPixelFit(v, fitCode, oy, ox);
    // Integer position plus fitted offset: by = 3 with oy = -0.2 gives 2.8.
    r.dy = by + oy;
    r.dx = bx + ox;
    // A candidate of zero or less is not reported as a peak. This also covers a box without
    // candidates, where second is still the lowest float and sy and sx were not set by a search.
    if (second > 0) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v[i][j] = at(sy + i - 1, sx + j - 1);
        subPixelFit(v, fitCode, oy, ox);
        r.hasSecond = true;
        r.dy2 = sy + oy;
        r.dx2 = sx + ox;
    }
    return r;
}

} // namespace Fluxa_lib
