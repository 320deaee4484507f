#pragma once
// Image and velocity interpolation.
//
// Images: every image-interpolation code is an ImageInterp; separable families
// carry a tabulated kernel, so all of them share one vectorised sampling path.
// Families that sample coefficients (B-splines, linear revitalized) prefilter
// the image once (prepareSamples); sampleRows then reads any dense map of
// positions: the planar deformation (displacements added to each pixel's own
// position) and a dewarp (absolute positions) go through the same code.
//
// Velocities: DensePredictor interpolates a grid field to every pixel.

#include "engine/Fluxa_lib.h"
#include "engine/ThreadTeam.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Fluxa_lib {

class KernelTable;

// How an image interpolation code samples.
struct ImageInterp {
    enum Kind {
        Nearest,           // 0 "none": the nearest pixel
        Simplex,           // 1 linear on the two triangles of each pixel square
        MovingWindow,      // 3, 4 integer window offsets, no deformation (sampled as Nearest)
        Bilinear,          // 5
        Quadratic,         // 2 biquadratic: the interpolating quadratic of the three nearest samples
        Cubic,             // 7 bicubic convolution (a = -1/2)
        BSpline,           // 6 (order 3), 52..70 B-spline of order code - 50
        Sinc,              // 41..50 Lanczos-windowed sinc of half-width code - 40
        ShiftTheorem,      // 23..40 trigonometric interpolation of code - 20 samples (shift theorem)
        LinearRevitalized, // 10 shifted linear interpolation of prefiltered coefficients
    };
    Kind kind = BSpline;
    int order = 3;         // B-spline order, sinc half-width or shift-theorem kernel width
    bool symmetric = true; // moving window: both windows moved
    int code = 53;
    std::shared_ptr<const KernelTable> kernel; // separable families (every kind but Simplex)

    // Throws EngineError for codes without an interpolation.
    static ImageInterp fromCode(int code, const std::string& field);
    bool usesCoefficients() const { return kind == BSpline || kind == LinearRevitalized; }
    bool deforms() const { return kind != MovingWindow; }
    // Identifies the coefficient image: equal keys share their coefficients.
    int coefficientKey() const { return kind == LinearRevitalized ? -1 : order; }
};

// Shift of the linear revitalized kernel (Blu, Thevenaz and Unser 2004): the
// value of tau that minimises the asymptotic interpolation error.
inline constexpr double revitalizedShift = 0.21132486540518711775; // 1/2 - sqrt(3)/6

// Recursive prefilter that turns samples into interpolation coefficients.
struct Prefilter {
    std::vector<double> poles; // |z| < 1
    double gain = 1;
    bool causalOnly = false;   // one causal pass (linear revitalized) instead of causal + anti-causal
    bool empty() const { return poles.empty(); }
};
// B-spline of order n (n >= 2): its poles, both passes.
Prefilter bsplinePrefilter(int n);
// Linear revitalized: (1 - tau) c[k] + tau c[k-1] = s[k].
Prefilter revitalizedPrefilter();
// The prefilter of an image interpolation (empty when it samples the image itself).
Prefilter prefilterOf(const ImageInterp& ip);

// Poles of the B-spline prefilter of order n (|z| < 1).
std::vector<double> bsplinePoles(int n);
// In-place prefilter of a line with mirror boundaries.
void prefilterLine(double* line, int n, const Prefilter& pf);
void bsplinePrefilterLine(double* line, int n, const std::vector<double>& poles);

// Taps of a 1-D kernel at position x (pixel index units): value = sum w[k] * s[first + k].
struct Taps {
    static constexpr int maxTaps = 24;
    int first = 0;
    int count = 0;
    std::array<float, maxTaps> w{};
};

// Weights of a separable kernel of `taps` samples as a function of the
// fractional position, tabulated at `resolution` steps and interpolated
// linearly (the tabulation error stays below 1e-6 of a weight for every family
// here, and rows that sum to one keep doing so). For a position x the taps start
// at floor(x + offset) - shift and t = frac(x + offset) picks the row.
class KernelTable {
public:
    static constexpr int resolution = 2048;

    // fill(t, w) writes the weights w[0..taps) of the taps for the fraction t.
    template <class Fill>
    KernelTable(int taps, double offset, int shift, Fill fill);

    int taps() const { return m_taps; }
    int width() const { return m_width; } // taps rounded up to the vector width the sampler uses
    float offset() const { return m_offset; }
    int shift() const { return m_shift; }
    // Row k (0..resolution) of width() weights, zero beyond taps().
    const float* row(int k) const { return m_w.data() + static_cast<size_t>(k) * m_width; }
    // Taps at an arbitrary position (scalar; for grids and borders).
    void taps(double x, Taps& t) const;

private:
    int m_taps = 1, m_width = 4, m_shift = 0;
    float m_offset = 0;
    std::vector<float> m_w;
};

// The kernel table of a separable family (null for Simplex).
std::shared_ptr<const KernelTable> makeKernel(ImageInterp::Kind kind, int order);

// Mirror an index into [0, n).
inline int mirrorIndex(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * n - 2;
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

// What an interpolation samples for an image: the image itself, or its coefficients
// computed into `storage` (in parallel). The result refers to one of the two.
const ImageF& prepareSamples(const ImageF& image, const ImageInterp& ip, ImageF& storage,
                             const ParallelRange& parallel = serialRange);

// Where each output pixel (r, c) samples its source:
//   x = (relative ? c : 0) + scale * mapX[r * cols + c],  y = (relative ? r : 0) + scale * mapY[r * cols + c]
// in pixel index units of the source (pixel centres at integers). A null map counts as
// zeros. Positions beyond the source are moved to its nearest border. Relative maps keep
// full precision far from the origin, absolute ones have that of a float.
struct SampleMap {
    const float* mapX = nullptr;
    const float* mapY = nullptr;
    int rows = 0, cols = 0; // the output's size
    float scale = 1;
    bool relative = true;
};

// Rows [r0, r1) of out (map.rows x map.cols, sized by the caller) from `samples`
// (what prepareSamples gave for ip).
void sampleRows(const ImageInterp& ip, const ImageF& samples, const SampleMap& map, ImageF& out, int r0, int r1);

// Two sources on one map with their own scales: the symmetric deformation of a pair
// (A at -P/2, B at +P/2) with one pass over the displacements.
void samplePairRows(const ImageInterp& ip, const ImageF& samplesA, const ImageF& samplesB, const SampleMap& map,
                    float scaleA, float scaleB, ImageF& outA, ImageF& outB, int r0, int r1);

// Grid of vector positions: centres xc[j] = x0 + j*dx (edge coordinates), likewise y.
struct GridGeom {
    int nx = 0, ny = 0;
    double x0 = 0, y0 = 0, dx = 1, dy = 1;
};

// Velocity interpolation to every pixel: prepared once per iteration, evaluated by rows.
//   1 bilinear, 2 simplex (linear on triangles), 3 shift theorem (trigonometric
//   interpolation of the mirrored grid), 4 the same on a grid extended by linear
//   extrapolation, which continues beyond the outer vectors, 5 linear revitalized,
//   52..70 B-spline of order code - 50.
// Except for 4, pixels beyond the outer vectors take the value at the grid's border.
class DensePredictor {
public:
    // Throws EngineError for other codes.
    static void checkCode(int code);
    // Prefilters the grid field; then interpolateGridRows over [0, gridRows()), then evalRows.
    void prepare(int code, const GridGeom& g, const std::vector<double>& u, const std::vector<double>& v,
                 int rows, int cols);
    int gridRows() const { return m_g.ny; }
    void interpolateGridRows(int i0, int i1);
    // Fills rows [r0, r1) of pu, pv (rows x cols, row-major).
    void evalRows(float* pu, float* pv, int r0, int r1) const;

private:
    void prepareTrigonometric(bool extrapolate, const std::vector<double>& u, const std::vector<double>& v);
    void evalSimplexRows(float* pu, float* pv, int r0, int r1) const;

    bool m_simplex = false;
    std::shared_ptr<const KernelTable> m_kernel;
    GridGeom m_g;                       // the grid the coefficients live on
    double m_loX = 0, m_hiX = 0;        // range of grid positions a pixel may take (clamped beyond)
    double m_loY = 0, m_hiY = 0;
    int m_rows = 0, m_cols = 0;
    std::vector<double> m_tmpU, m_tmpV; // grid rows interpolated along x: ny x cols
    std::vector<double> m_cu, m_cv;     // grid field or its coefficients
    std::vector<Taps> m_rowTaps;        // per pixel row, taps over grid rows
    std::vector<Taps> m_colTaps;        // per pixel column, taps over grid columns
};

template <class Fill>
KernelTable::KernelTable(int taps, double offset, int shift, Fill fill)
    : m_taps(taps), m_width(taps <= 4 ? 4 : (taps + 7) / 8 * 8), m_shift(shift), m_offset(static_cast<float>(offset)) {
    m_w.assign(static_cast<size_t>(resolution + 1) * m_width, 0.0f);
    std::vector<double> w(taps);
    for (int k = 0; k <= resolution; ++k) {
        fill(static_cast<double>(k) / resolution, w.data());
        for (int j = 0; j < taps; ++j) m_w[static_cast<size_t>(k) * m_width + j] = static_cast<float>(w[j]);
    }
}

} // namespace Fluxa_lib
