/*
 * Supplies the calculations behind the Vis tab's pictures and fields: statistics, derivatives,
 * spline resampling, background subtraction and camera projection. The functions keep no shared
 * state. For a map, calcMap lays out an even grid, and resampleSpline builds one KnotSpline per
 * axis, first solving for curvatures and then evaluating with them. Vorticity similarly combines
 * the two derivative functions, which share their weights and axis checks. Missing values are NaN:
 * field statistics leave them out, while a map containing them is not resampled.
 */
#include "tabs/vis/Vis_Numerics.h"

#include "engine/MappingFunction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace VisNum {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// Number of bits needed to write the value: 0 gives 0, 255 gives 8 and 256 gives 9.
int bitLength(std::uint64_t value) {
    return static_cast<int>(std::bit_width(value));
}

// Two passes: the mean must be known before the squared deviations are summed. The deviation
// divides by n, not n - 1, so pixels 1 and 3 give mean 2 and std 1. An empty picture returns the
// default statistics.
template <class T> PictureStats pictureStats(std::span<const T> pixels) {
    PictureStats s;
    if (pixels.empty()) return s;
    double sum = 0, top = -std::numeric_limits<double>::infinity();
    for (const T p : pixels) {
        const double d = static_cast<double>(p);
        sum += d;
        top = std::max(top, d);
    }
    const double n = static_cast<double>(pixels.size());
    s.mean = sum / n;
    double sq = 0;
    for (const T p : pixels) {
        const double d = static_cast<double>(p) - s.mean;
        sq += d * d;
    }
    s.std = std::sqrt(sq / n);
    s.max = top;
    return s;
}

// The template's body is in this source file, so a pixel type used elsewhere needs its
// instantiation here or linking fails.
template PictureStats pictureStats<std::uint8_t>(std::span<const std::uint8_t>);
template PictureStats pictureStats<std::uint16_t>(std::span<const std::uint16_t>);
template PictureStats pictureStats<std::int16_t>(std::span<const std::int16_t>);
template PictureStats pictureStats<std::int32_t>(std::span<const std::int32_t>);
template PictureStats pictureStats<std::int64_t>(std::span<const std::int64_t>);
template PictureStats pictureStats<float>(std::span<const float>);
template PictureStats pictureStats<double>(std::span<const double>);

// Interpolates linearly between the two nearest ranks and reorders the caller's vector. For 10,
// 20, 30, 40 and p = 50, t is 1.5 and k is 1, so the result is 20 + 0.5 * (30 - 20) = 25. Values
// must be free of NaN, which has no place in the ordering, and p must lie in 0 to 100.
double percentile(std::vector<double>& values, double p) {
    const std::size_t n = values.size();
    if (n == 0) return kNaN;
    const double t = static_cast<double>(n - 1) * p / 100.0;
    const auto k = static_cast<std::size_t>(std::floor(t));
    // At the top rank there is nothing beyond k, and the minimum search below would dereference
    // the end of the vector.
    if (k >= n - 1) return *std::max_element(values.begin(), values.end());
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    const double lo = values[k];
    // After nth_element everything beyond k is at least values[k].
    const double hi = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(k) + 1, values.end());
    return lo + (t - static_cast<double>(k)) * (hi - lo);
}

// Works on a copy without NaN, which both the ordering and the percentiles require. A field with
// no numbers returns the defaults with count 0.
FieldStats fieldStats(std::span<const double> values) {
    FieldStats s;
    std::vector<double> numbers;
    numbers.reserve(values.size());
    double sum = 0;
    for (const double v : values)
        if (!std::isnan(v)) {
            numbers.push_back(v);
            sum += v;
        }
    s.count = numbers.size();
    if (s.count == 0) return s;
    const auto [lo, hi] = std::minmax_element(numbers.begin(), numbers.end());
    // lo and hi are iterators, so they must be read before percentile rearranges the vector.
    s.min = *lo;
    s.max = *hi;
    s.maxAbs = std::max(std::abs(s.min), std::abs(s.max));
    s.mean = sum / static_cast<double>(s.count);
    s.p1 = percentile(numbers, 1);
    s.p99 = percentile(numbers, 99);
    return s;
}

// ---------------------------------------------------------------- derivatives

namespace {

// Coefficients of the previous point, the point and the next point of the
// inner formula at each inner point; the point's own coefficient is exactly
// 0 on an evenly spaced axis, where it is not used at all.
struct InnerWeights {
    std::vector<double> prev, here, next;
    // Stays true for an axis of two points, which has no inner point to test.
    bool even = true;
};

// Builds weights indexed like the axis; the entries at both ends stay 0 and are not used, as the
// ends take one-sided differences. The spacing test is exact, so steps that differ only by
// rounding take the uneven formula.
InnerWeights innerWeights(const std::vector<double>& c) {
    const std::size_t n = c.size();
    InnerWeights w;
    for (std::size_t i = 1; i + 1 < n && w.even; ++i)
        w.even = (c[i + 1] - c[i]) == (c[1] - c[0]);
    w.prev.resize(n);
    w.here.resize(n);
    w.next.resize(n);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double a = c[i] - c[i - 1], b = c[i + 1] - c[i];
        if (w.even) {
            w.prev[i] = -1.0 / (2 * a);
            w.next[i] = 1.0 / (2 * a);
            continue;
        }
        // Slope at the middle point of the parabola through three points. For coordinates 0, 1, 3
        // the steps are a = 1 and b = 2, den is 6 and the weights are -4/6, 3/6 and 1/6. Applied
        // to the squares 0, 1, 9 they give 0.5 + 1.5 = 2, the exact slope at 1.
        const double den = a * b * (a + b);
        w.prev[i] = -b * b / den;
        w.here[i] = (b * b - a * a) / den;
        w.next[i] = a * a / den;
    }
    return w;
}

// Two points are the least that the one-sided differences at the ends can use. Neighbouring
// coordinates must also differ, since the steps between them become divisors.
void checkAxis(std::size_t points, const std::vector<double>& c, const char* what) {
    if (points < 2)
        throw std::invalid_argument(std::string("A derivative along the ") + what + " needs at least two points");
    if (c.size() != points)
        throw std::invalid_argument(std::string("The coordinates along the ") + what + " do not fit the field");
}

} // namespace

// Differentiates down each column: one-sided differences in the first and last row, weighted
// neighbours between them. With two rows both ends get the same difference and the inner loop
// doesn't run.
Array2D derivativeRows(const Array2D& f, const std::vector<double>& yc) {
    checkAxis(f.rows, yc, "rows");
    const std::size_t n = f.rows, m = f.cols;
    Array2D d(n, m);
    const InnerWeights w = innerWeights(yc);
    const double h0 = yc[1] - yc[0], h1 = yc[n - 1] - yc[n - 2];
    for (std::size_t j = 0; j < m; ++j) {
        d(0, j) = (f(1, j) - f(0, j)) / h0;
        d(n - 1, j) = (f(n - 1, j) - f(n - 2, j)) / h1;
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double* p = f.row(i - 1);
        const double* h = f.row(i);
        const double* q = f.row(i + 1);
        double* o = d.row(i);
        // On an even axis the centre value is left out instead of being multiplied by 0, because 0
        // times NaN is NaN and a missing centre would spoil a slope its neighbours can supply.
        if (w.even)
            for (std::size_t j = 0; j < m; ++j) o[j] = w.prev[i] * p[j] + w.next[i] * q[j];
        else
            for (std::size_t j = 0; j < m; ++j) o[j] = w.prev[i] * p[j] + w.here[i] * h[j] + w.next[i] * q[j];
    }
    return d;
}

// Counterpart of derivativeRows along each row, with the same one-sided ends and the same
// treatment of even axes.
Array2D derivativeCols(const Array2D& f, const std::vector<double>& xc) {
    checkAxis(f.cols, xc, "columns");
    const std::size_t n = f.rows, m = f.cols;
    Array2D d(n, m);
    const InnerWeights w = innerWeights(xc);
    const double h0 = xc[1] - xc[0], h1 = xc[m - 1] - xc[m - 2];
    for (std::size_t i = 0; i < n; ++i) {
        const double* r = f.row(i);
        double* o = d.row(i);
        o[0] = (r[1] - r[0]) / h0;
        o[m - 1] = (r[m - 1] - r[m - 2]) / h1;
        if (w.even)
            for (std::size_t j = 1; j + 1 < m; ++j) o[j] = w.prev[j] * r[j - 1] + w.next[j] * r[j + 1];
        else
            for (std::size_t j = 1; j + 1 < m; ++j)
                o[j] = w.prev[j] * r[j - 1] + w.here[j] * r[j] + w.next[j] * r[j + 1];
    }
    return d;
}

// Computes dV/dx - dU/dy. For the rotation U = -y, V = x this is 1 - (-1) = 2 everywhere. xc needs
// one entry per column and yc one per row.
Array2D zVorticity(const Array2D& U, const Array2D& V, const std::vector<double>& xc,
                   const std::vector<double>& yc) {
    if (!U.sameShape(V)) throw std::invalid_argument("The velocity components differ in shape");
    Array2D w = derivativeCols(V, xc);
    const Array2D dUdy = derivativeRows(U, yc);
    for (std::size_t k = 0; k < w.v.size(); ++k) w.v[k] -= dUdy.v[k];
    return w;
}

// W is optional: components 3 and 4 give 5, and adding W = 12 gives 13. A NaN in a component used
// makes the result at that point NaN.
Array2D magnitude(const Array2D& U, const Array2D& V, const Array2D* W) {
    if (!U.sameShape(V) || (W && !U.sameShape(*W)))
        throw std::invalid_argument("The velocity components differ in shape");
    Array2D m(U.rows, U.cols);
    for (std::size_t k = 0; k < m.v.size(); ++k) {
        double s = U.v[k] * U.v[k] + V.v[k] * V.v[k];
        if (W) s += W->v[k] * W->v[k];
        m.v[k] = std::sqrt(s);
    }
    return m;
}

std::vector<double> mylinspace(double a, double b, std::size_t n) {
    std::vector<double> out(n);
    // A single point would make the divisor n - 1 zero, so it takes the start value.
    if (n == 1) {
        out[0] = a;
        return out;
    }
    const double step = (b - a) / static_cast<double>(n - 1);
    // Each value is computed from a, so rounding doesn't build up from point to point; the last
    // one can still differ from b by a rounding error.
    for (std::size_t k = 0; k < n; ++k) out[k] = a + static_cast<double>(k) * step;
    return out;
}

// ---------------------------------------------------------------- spline

KnotSpline::KnotSpline(std::vector<double> knots, const std::vector<double>& at) : knots_(std::move(knots)) {
    // Everything that depends only on the knots and target positions is prepared once here: the
    // factored equation system and four weights per position. Many series of values can then share
    // it through curvatures and evaluate.
    const std::size_t n = knots_.size();
    if (n == 0) throw std::invalid_argument("A spline needs at least one knot");
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double h = knots_[k + 1] - knots_[k];
        // Written as a negation so that NaN knots are refused as well.
        if (!(h > 0) || !std::isfinite(h))
            throw std::invalid_argument("The knots of a spline must increase strictly");
        h_.push_back(h);
    }
    // The equation system is needed from four knots on; curvatures handles shorter splines
    // directly.
    if (n >= 4) {
        const std::size_t m = n - 2; // inner curvatures M1 .. M(n-2)
        lower_.assign(m, 0);
        diagInv_.assign(m, 0);
        upper_.assign(m, 0);
        std::vector<double> a(m), b(m), c(m);
        for (std::size_t r = 0; r < m; ++r) {
            const std::size_t i = r + 1;
            a[r] = h_[i - 1];
            b[r] = 2 * (h_[i - 1] + h_[i]);
            c[r] = h_[i];
        }
        // Not-a-knot: the third derivative is continuous at the second and at
        // the last but one knot, which ties M0 and M(n-1) to their neighbours.
        const double h0 = h_[0], h1 = h_[1];
        // The not-a-knot condition gives M0 = ((h0 + h1) * M1 - h0 * M2) / h1. Putting this into
        // the first equation removes M0 and changes two coefficients. With unit steps the diagonal
        // goes from 4 to 6 and the upper entry from 1 to 0.
        b[0] += h0 * (h0 + h1) / h1;
        c[0] -= h0 * h0 / h1;
        const double hp = h_[n - 3], hl = h_[n - 2];
        b[m - 1] += hl * (hp + hl) / hp;
        a[m - 1] -= hl * hl / hp;
        // Elimination for a tridiagonal system. The reciprocal pivots and reduced upper entries
        // are stored so that curvatures needs only a forward and a backward pass for each series.
        double cPrev = 0;
        for (std::size_t r = 0; r < m; ++r) {
            const double den = b[r] - (r > 0 ? a[r] * cPrev : 0.0);
            diagInv_[r] = 1.0 / den;
            lower_[r] = r > 0 ? a[r] : 0.0;
            upper_[r] = c[r] * diagInv_[r];
            cPrev = upper_[r];
        }
    }
    cell_.resize(at.size());
    w_.resize(at.size());
    for (std::size_t p = 0; p < at.size(); ++p) {
        if (n == 1) {
            cell_[p] = 0;
            w_[p] = {1, 0, 0, 0};
            continue;
        }
        const auto it = std::upper_bound(knots_.begin(), knots_.end(), at[p]);
        // Finds the interval that starts at or before the position. A position on or past the last
        // knot is held to the last interval, and one before the first knot to interval 0, so
        // outside positions continue the end cubics.
        std::size_t i = it == knots_.begin() ? 0 : static_cast<std::size_t>(it - knots_.begin()) - 1;
        i = std::min(i, n - 2);
        const double h = h_[i];
        const double A = (knots_[i + 1] - at[p]) / h, B = (at[p] - knots_[i]) / h;
        cell_[p] = i;
        // Weights of the two end values and the two end curvatures. In the middle of a unit
        // interval A = B = 0.5, which gives 0.5, 0.5, -0.0625 and -0.0625.
        w_[p] = {A, B, (A * A * A - A) * h * h / 6, (B * B * B - B) * h * h / 6};
    }
}

// Solves for the second derivatives of count series at once. In values and out, row k holds knot k
// and each column is one series. The two arrays must not overlap, because values is still read
// while out is written.
void KnotSpline::curvatures(const double* values, std::size_t count, double* out) const {
    const std::size_t n = knots_.size();
    auto y = [&](std::size_t k, std::size_t s) { return values[k * count + s]; };
    if (n < 3) {
        // Zero curvatures reduce the evaluation to a straight line through two knots, or to a
        // constant for one.
        std::fill(out, out + n * count, 0.0);
        return;
    }
    if (n == 3) {
        // The parabola through three points: one curvature, twice the second
        // divided difference.
        for (std::size_t s = 0; s < count; ++s) {
            // For values 0, 1, 4 at knots 0, 1, 2 the slopes are 1 and 3, so d = 2 / 2 = 1 and the
            // curvature is 2, as expected for a square.
            const double d = ((y(2, s) - y(1, s)) / h_[1] - (y(1, s) - y(0, s)) / h_[0]) / (h_[0] + h_[1]);
            out[s] = out[count + s] = out[2 * count + s] = 2 * d;
        }
        return;
    }
    const std::size_t m = n - 2;
    // Forward sweep into rows 1 .. n-2 of out.
    for (std::size_t r = 0; r < m; ++r) {
        const std::size_t i = r + 1;
        double* o = out + i * count;
        const double* prev = out + (i - 1) * count;
        for (std::size_t s = 0; s < count; ++s) {
            const double rhs = 6 * ((y(i + 1, s) - y(i, s)) / h_[i] - (y(i, s) - y(i - 1, s)) / h_[i - 1]);
            // Row 0 of out is not filled yet, so the first equation must not read it through prev;
            // M0 has already been eliminated there.
            o[s] = (rhs - (r > 0 ? lower_[r] * prev[s] : 0.0)) * diagInv_[r];
        }
    }
    // Back substitution.
    for (std::size_t r = m - 1; r-- > 0;) {
        // Starts at the last but one equation, since the last unknown is already final after the
        // forward sweep.
        double* o = out + (r + 1) * count;
        const double* next = out + (r + 2) * count;
        for (std::size_t s = 0; s < count; ++s) o[s] -= upper_[r] * next[s];
    }
    const double h0 = h_[0], h1 = h_[1], hp = h_[n - 3], hl = h_[n - 2];
    for (std::size_t s = 0; s < count; ++s) {
        // The end curvatures follow from the not-a-knot conditions and need the finished inner
        // ones, so this step comes last.
        out[s] = ((h0 + h1) * out[count + s] - h0 * out[2 * count + s]) / h1;
        out[(n - 1) * count + s] =
            ((hp + hl) * out[(n - 2) * count + s] - hl * out[(n - 3) * count + s]) / hp;
    }
}

// Evaluates positions first up to but not including last, writing position p to row p - first of
// out. curv must come from curvatures for the same values and count. A stride wider than count
// lets the result fill a strip of a larger array.
void KnotSpline::evaluate(const double* values, const double* curv, std::size_t count, double* out,
                          std::size_t first, std::size_t last, std::size_t stride) const {
    last = std::min(last, cell_.size());
    if (stride == 0) stride = count;
    for (std::size_t p = first; p < last; ++p) {
        double* o = out + (p - first) * stride;
        if (knots_.size() == 1) {
            std::copy(values, values + count, o);
            continue;
        }
        const std::size_t i = cell_[p];
        const auto& w = w_[p];
        const double* y0 = values + i * count;
        const double* y1 = y0 + count;
        const double* m0 = curv + i * count;
        const double* m1 = m0 + count;
        for (std::size_t s = 0; s < count; ++s) o[s] = w[0] * y0[s] + w[1] * y1[s] + w[2] * m0[s] + w[3] * m1[s];
    }
}

// Interpolates along x and then along y, which gives the two-dimensional spline without one large
// equation system. The coordinates in x and y must increase strictly, or building the splines
// throws.
Array2D resampleSpline(const Array2D& v, const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& xNew, const std::vector<double>& yNew) {
    if (v.cols != x.size() || v.rows != y.size())
        throw std::invalid_argument("The grid coordinates do not fit the field");
    const KnotSpline sx(x, xNew);
    const KnotSpline sy(y, yNew);
    // Curvatures along x, row by row.
    Array2D cx(v.rows, v.cols);
    for (std::size_t i = 0; i < v.rows; ++i) sx.curvatures(v.row(i), 1, cx.row(i));
    // Then blocks of output columns: along x into a block of rows, along y
    // for every column of the block at once (rows of the block are
    // contiguous series). Blocks keep the intermediate data in cache.
    constexpr std::size_t kBlock = 64;
    Array2D out(yNew.size(), xNew.size());
    std::vector<double> tb(v.rows * kBlock), cb(v.rows * kBlock);
    for (std::size_t c0 = 0; c0 < xNew.size(); c0 += kBlock) {
        // With 150 new columns the blocks are 64, 64 and 22 wide. The buffers fit the widest
        // block, and a narrower one packs its rows at its own width.
        const std::size_t c1 = std::min(c0 + kBlock, xNew.size()), width = c1 - c0;
        // One series per call with stride 1, so the new columns c0 to c1 - 1 of row i lie side by
        // side in tb.
        for (std::size_t i = 0; i < v.rows; ++i) sx.evaluate(v.row(i), cx.row(i), 1, tb.data() + i * width, c0, c1, 1);
        sy.curvatures(tb.data(), width, cb.data());
        // Writes straight into the columns of out from c0 on; the stride of a full output row
        // leaves the other blocks alone.
        sy.evaluate(tb.data(), cb.data(), width, out.v.data() + c0, 0, yNew.size(), out.cols);
    }
    return out;
}

// ---------------------------------------------------------------- map grid

namespace {
// Extremes of the numbers among the values; false when there are none.
bool extremes(const Array2D& a, double& lo, double& hi) {
    // Starting from an inverted range makes lo <= hi fail when no number was found.
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const double v : a.v)
        if (!std::isnan(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    return lo <= hi;
}

// Half a grid step; half a unit where the field has a single point or no
// extent along the axis, so that it still covers an area.
double halfStep(double lo, double hi, std::size_t n) {
    // Five points from 0 to 4 have step 1 and give 0.5.
    if (n < 2 || !(hi > lo)) return 0.5;
    return (hi - lo) / static_cast<double>(n - 1) / 2;
}
} // namespace

// Only the extremes of X and Y are used, and points are laid evenly between them, so the field is
// taken to lie on a regular grid. If either grid is absent, empty or without numbers, both axes
// fall back to ranges from 0 to the column and row counts.
MapGrid calcMap(const Array2D& V, const Array2D* X, const Array2D* Y, std::size_t targetCols,
                std::size_t targetRows) {
    const std::size_t C = V.cols, N = V.rows;
    double xmin = 0, xmax = static_cast<double>(C), ymin = 0, ymax = static_cast<double>(N);
    if (X && Y && !X->empty() && !Y->empty()) {
        double a, b, c, d;
        if (extremes(*X, a, b) && extremes(*Y, c, d)) {
            xmin = a;
            xmax = b;
            ymin = c;
            ymax = d;
        }
    }
    MapGrid g;
    const double hx = halfStep(xmin, xmax, C), hy = halfStep(ymin, ymax, N);
    g.x = mylinspace(xmin, xmax, C);
    g.y = mylinspace(ymin, ymax, N);
    // Grown by half a step so that border points sit in the middle of their cells: 11 columns from
    // 0 to 10 give -0.5 to 10.5.
    g.extent = {xmin - hx, xmax + hx, ymin - hy, ymax + hy};
    // The curvatures of a series depend on all its values, so one NaN would spread far beyond its
    // own cell in the resampled map.
    const bool hasNaN = std::any_of(V.v.begin(), V.v.end(), [](double v) { return std::isnan(v); });
    if ((C < targetCols || N < targetRows) && !hasNaN) {
        try {
            std::vector<double> xn = mylinspace(xmin, xmax, targetCols);
            std::vector<double> yn = mylinspace(ymin, ymax, targetRows);
            g.values = resampleSpline(V, g.x, g.y, xn, yn);
            // The axes are replaced only after resampling succeeded, so on failure they still
            // match the field's own points.
            g.x = std::move(xn);
            g.y = std::move(yn);
            g.smooth = true;
            return g;
        } catch (const std::exception& e) {
            // Reached, for example, when several columns share a single x, as the knots then don't
            // increase. The map keeps the original values and carries the reason.
            g.error = e.what();
        }
        g.values = V;
        g.smooth = false;
        return g;
    }
    g.values = V;
    g.smooth = !hasNaN;
    return g;
}

// ---------------------------------------------------------------- pictures

template <class T>
bool subtractClamped(std::span<const T> image, std::span<const T> minimum, std::span<T> out) {
    // On a size mismatch out is left untouched and false is returned.
    if (image.size() != minimum.size() || out.size() != image.size()) return false;
    for (std::size_t k = 0; k < image.size(); ++k) {
        if constexpr (std::is_integral_v<T>) {
            // The wider signed type keeps a negative difference negative: for 8-bit pixels 5 - 9
            // gives -4 and becomes 0 instead of wrapping to 252.
            const std::int64_t d = std::int64_t(image[k]) - std::int64_t(minimum[k]);
            out[k] = d > 0 ? static_cast<T>(d) : T(0);
        } else {
            const T d = image[k] - minimum[k];
            // A NaN difference fails the comparison and also becomes 0.
            out[k] = d > T(0) ? d : T(0);
        }
    }
    return true;
}

template bool subtractClamped<std::uint8_t>(std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                                            std::span<std::uint8_t>);
template bool subtractClamped<std::uint16_t>(std::span<const std::uint16_t>, std::span<const std::uint16_t>,
                                             std::span<std::uint16_t>);
template bool subtractClamped<std::int32_t>(std::span<const std::int32_t>, std::span<const std::int32_t>,
                                            std::span<std::int32_t>);
template bool subtractClamped<float>(std::span<const float>, std::span<const float>, std::span<float>);
template bool subtractClamped<double>(std::span<const double>, std::span<const double>, std::span<double>);

// Enough decimals to show two significant digits of the step, held between 2 and 12. A step of
// 0.05 has lead -2 and gets 3 decimals; a step of 10 would get 0 and is raised to 2. Zero,
// negative or non-finite steps have no usable logarithm and get 2.
int decimalsForStep(double step) {
    if (!(step > 0) || !std::isfinite(step)) return 2;
    const int lead = static_cast<int>(std::floor(std::log10(step)));
    return std::clamp(1 - lead, 2, 12);
}

namespace {

std::vector<std::array<double, 2>> pointsOf(const Fluxa_lib::ImagePoints& img) {
    std::vector<std::array<double, 2>> out;
    out.reserve(std::size_t(img.rows()));
    for (Eigen::Index k = 0; k < img.rows(); ++k)
        out.push_back({img(k, 0), img(k, 1)});
    return out;
}

} // namespace

// Lifts the rectangle's corners onto the plane z = zconst + xterm * x + yterm * y and projects
// them into the camera's image. The corners run around the rectangle, so joining them in order
// draws its outline without crossing.
CameraProjection projectPlaneRegion(const Fluxa_lib::MappingFunction& cameras, int cam, const PlaneRegion& r) {
    auto z = [&](double x, double y) { return r.zconst + r.xterm * x + r.yterm * y; };
    Fluxa_lib::WorldPoints corners(4, 3);
    const double xy[4][2] = {{r.xMin, r.yMin}, {r.xMax, r.yMin}, {r.xMax, r.yMax}, {r.xMin, r.yMax}};
    for (int k = 0; k < 4; ++k)
        corners.row(k) << xy[k][0], xy[k][1], z(xy[k][0], xy[k][1]);
    Fluxa_lib::WorldPoints axes(4, 3);
    // The rows are the origin and the points one unit along x, y and z, so frame[0] is the image
    // of the origin and the next three are the axis tips.
    axes << 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1;
    CameraProjection p;
    p.region = pointsOf(cameras.worldToImg(corners, cam));
    p.frame = pointsOf(cameras.worldToImg(axes, cam));
    return p;
}

} // namespace VisNum
