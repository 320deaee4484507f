#pragma once
// Numerics of the Vis tab that need no Qt: statistics of pictures and
// fields, derivatives on uneven grids, magnitude and z-vorticity, the
// interpolating spline that resamples a field for smooth maps, and the
// image of the common region through a camera model.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Fluxa_lib {
class MappingFunction;
}

namespace VisNum {

// A 2-D array of reals, row by row.
struct Array2D {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> v;

    Array2D() = default;
    Array2D(std::size_t r, std::size_t c, double fill = 0.0) : rows(r), cols(c), v(r * c, fill) {}
    double& operator()(std::size_t i, std::size_t j) { return v[i * cols + j]; }
    double operator()(std::size_t i, std::size_t j) const { return v[i * cols + j]; }
    double* row(std::size_t i) { return v.data() + i * cols; }
    const double* row(std::size_t i) const { return v.data() + i * cols; }
    bool empty() const { return v.empty(); }
    bool sameShape(const Array2D& o) const { return rows == o.rows && cols == o.cols; }
};

// Number of binary digits of a value (0 for 0, 8 for 128 to 255).
int bitLength(std::uint64_t value);

// Mean, population standard deviation and largest value of a picture.
struct PictureStats {
    double mean = 0;
    double std = 0;
    double max = 0;
};
template <class T> PictureStats pictureStats(std::span<const T> pixels);

// Statistics of the values of a field that are numbers (NaN left out).
struct FieldStats {
    std::size_t count = 0; // numbers among the values
    double mean = 0, min = 0, max = 0, maxAbs = 0;
    double p1 = 0, p99 = 0; // 1st and 99th percentiles
};
FieldStats fieldStats(std::span<const double> values);

// The p-th percentile (0..100) by linear interpolation between the nearest
// ranks; `values` is reordered. NaN for no values.
double percentile(std::vector<double>& values, double p);

// Derivative along the rows (first index) over row coordinates yc, and along
// the columns (second index) over column coordinates xc: second-order
// differences for uneven spacing inside, one-sided ones at the two ends.
// Throws std::invalid_argument for fewer than two points along the axis or
// coordinates that do not fit.
Array2D derivativeRows(const Array2D& f, const std::vector<double>& yc);
Array2D derivativeCols(const Array2D& f, const std::vector<double>& xc);

// dV/dx - dU/dy with x along the columns (xc) and y along the rows (yc).
Array2D zVorticity(const Array2D& U, const Array2D& V, const std::vector<double>& xc,
                   const std::vector<double>& yc);

// Square root of U^2 + V^2 (+ W^2 when W is given), element by element.
Array2D magnitude(const Array2D& U, const Array2D& V, const Array2D* W = nullptr);

// n values a + k (b - a) / (n - 1); the last one is not replaced by b.
std::vector<double> mylinspace(double a, double b, std::size_t n);

// The interpolating spline through values at fixed knots: not-a-knot cubic
// from four knots on, the interpolating parabola, line or constant for three,
// two or one knots (the highest degree the knots allow). The knots are
// factored once, so many rows of values share the work; evaluation positions
// are fixed at construction too.
class KnotSpline {
public:
    // Knots strictly increasing; throws std::invalid_argument otherwise.
    KnotSpline(std::vector<double> knots, const std::vector<double>& at);

    std::size_t knotCount() const { return knots_.size(); }
    std::size_t pointCount() const { return cell_.size(); }

    // Second derivatives at the knots of `count` interleaved series: the
    // value of series s at knot k is values[k * count + s]. The result has the
    // same layout.
    void curvatures(const double* values, std::size_t count, double* out) const;
    // The splines at evaluation points first .. last - 1 (all by default):
    // out[(p - first) * stride + s], stride 0 meaning count.
    void evaluate(const double* values, const double* curv, std::size_t count, double* out, std::size_t first = 0,
                  std::size_t last = std::size_t(-1), std::size_t stride = 0) const;

private:
    std::vector<double> knots_;
    std::vector<double> h_;
    // Tridiagonal system of the inner curvatures, factored (Thomas).
    std::vector<double> lower_, diagInv_, upper_;
    // Evaluation: the cell of each point and the weights of its two values
    // and its two curvatures.
    std::vector<std::size_t> cell_;
    std::vector<std::array<double, 4>> w_;
};

// Tensor-product resampling of v, given on the grid (y rows, x columns), onto
// (yNew, xNew) with KnotSpline in both directions.
Array2D resampleSpline(const Array2D& v, const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& xNew, const std::vector<double>& yNew);

// A field prepared for display: resampled onto target x target points when
// smaller and free of NaN.
struct MapGrid {
    Array2D values;
    std::vector<double> x, y;       // grid coordinates of columns and rows
    bool smooth = false;            // may be shown as a picture
    std::array<double, 4> extent{}; // x0, x1, y0, y1: half a step of the field beyond its outer points
    std::string error;              // why a resampling failed, else empty
};
// Coordinates from X and Y (their extremes; null for column and row counts),
// target counts in columns and rows. A resampling that throws leaves the
// field as it is with `smooth` false.
MapGrid calcMap(const Array2D& V, const Array2D* X, const Array2D* Y, std::size_t targetCols,
                std::size_t targetRows);

// Picture minus minimum background, in signed arithmetic, negative results
// cut to 0; false when the shapes differ.
template <class T>
bool subtractClamped(std::span<const T> image, std::span<const T> minimum, std::span<T> out);

// Decimals a spin box needs to show a step of this size: at least 2, two
// significant digits of the step, at most 12.
int decimalsForStep(double step);

// A rectangle of the laser plane z = zconst + xterm x + yterm y, in mm.
struct PlaneRegion {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double zconst = 0, xterm = 0, yterm = 0;
};
// Image points, in pixels, of one camera: the region's corners in the order
// (xMin, yMin), (xMax, yMin), (xMax, yMax), (xMin, yMax), and the world
// frame: the origin and the tips of the unit axes x, y and z. A point the
// camera cannot see is NaN.
struct CameraProjection {
    std::vector<std::array<double, 2>> region, frame;
};
// Throws what the camera models throw (for a camera `cam`, from 0, not loaded).
CameraProjection projectPlaneRegion(const Fluxa_lib::MappingFunction& cameras, int cam, const PlaneRegion& r);

} // namespace VisNum
