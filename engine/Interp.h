#pragma once
// Image and velocity interpolation: B-spline coefficients (computed once per
// image), image sampling at displaced positions, dense predictor from a grid.

#include "engine/Fluxa_lib.h"

#include <array>
#include <string>
#include <vector>

namespace Fluxa_lib {

// How an image interpolation code samples.
struct ImageInterp {
    enum Kind { Nearest, Simplex, MovingWindow, Bilinear, Quadratic, Cubic, BSpline, Sinc };
    Kind kind = BSpline;
    int order = 3;         // B-spline order, or sinc half-width
    bool symmetric = true; // moving window: both windows moved
    int code = 53;

    // Throws EngineError for codes without an implementation here.
    static ImageInterp fromCode(int code, const std::string& field);
    bool usesCoefficients() const { return kind == BSpline; }
    bool deforms() const { return kind != MovingWindow; }
};

// Poles of the B-spline prefilter of order n (|z| < 1).
std::vector<double> bsplinePoles(int n);
// In-place prefilter of a line with mirror boundaries (stride in elements).
void bsplinePrefilterLine(double* line, int n, const std::vector<double>& poles);

// Taps of a 1-D kernel at position x (pixel index units): value = sum w[k] * s[first + k].
struct Taps {
    static constexpr int maxTaps = 22;
    int first = 0;
    int count = 0;
    std::array<float, maxTaps> w{};
};
void kernelTaps(const ImageInterp& ip, double x, Taps& t);
// B-spline weights for order n at fractional offset; see Interp.cpp.
void bsplineTaps(int n, double x, Taps& t);

// Mirror an index into [0, n).
inline int mirrorIndex(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * n - 2;
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

// Samples src (or its B-spline coefficients) at (row + sy * pv, col + sx * pu) for
// every pixel of rows [r0, r1); pu/pv are dense displacement fields (may be null: zero).
void deformRows(const ImageF& src, const ImageInterp& ip, const float* pu, const float* pv, float scale,
                ImageF& out, int r0, int r1);

// Symmetric deformation of a pair: A at -P/2, B at +P/2 (one pass over the displacements).
void deformPairRows(const ImageF& srcA, const ImageF& srcB, const ImageInterp& ip, const float* pu, const float* pv,
                    ImageF& outA, ImageF& outB, int r0, int r1);

// Grid of vector positions: centres xc[j] = x0 + j*dx (edge coordinates), likewise y.
struct GridGeom {
    int nx = 0, ny = 0;
    double x0 = 0, y0 = 0, dx = 1, dy = 1;
};

// Velocity interpolation to every pixel: prepared once per iteration, evaluated by rows.
class DensePredictor {
public:
    // code: 1 bilinear, 52..70 B-spline. Throws for others.
    static void checkCode(int code);
    // Prefilters the grid field; then interpolateGridRows over [0, grid rows), then evalRows.
    void prepare(int code, const GridGeom& g, const std::vector<double>& u, const std::vector<double>& v,
                 int rows, int cols);
    int gridRows() const { return m_g.ny; }
    void interpolateGridRows(int i0, int i1);
    // Fills rows [r0, r1) of pu, pv (rows x cols, row-major).
    void evalRows(float* pu, float* pv, int r0, int r1) const;

private:
    ImageInterp m_ip;
    GridGeom m_g;
    int m_rows = 0, m_cols = 0;
    std::vector<double> m_tmpU, m_tmpV; // grid rows interpolated along x: ny x cols
    std::vector<double> m_cu, m_cv;     // grid field or its B-spline coefficients
    std::vector<Taps> m_rowTaps;        // per pixel row, taps over grid rows
    std::vector<Taps> m_colTaps;        // per pixel column, taps over grid columns
};

} // namespace Fluxa_lib
