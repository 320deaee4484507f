/*
 * Builds a field on a grid from arrays and finds the cell in which a coordinate falls. fromArrays
 * reduces the 2-D coordinates to one axis each and passes them to fromAxes, which converts the
 * values, compares the sizes and validates before handing out the grid. The extent methods and
 * locateCell rely on the strict order that validate enforces, rising or falling.
 */
#include "gui/plot/FieldGrid.h"

#include <algorithm>
#include <stdexcept>

std::vector<double> arrayValues(const NdArray& a, int* rows, int* cols) {
    if (a.ndim() != 2) throw std::invalid_argument("A field must be a 2-D array");
    std::vector<double> out(a.size());
    if (a.dtype() == NdArray::DType::Float64) std::copy_n(a.data<double>(), out.size(), out.begin());
    else
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = a.at(i);
    if (rows) *rows = static_cast<int>(a.shape()[0]);
    if (cols) *cols = static_cast<int>(a.shape()[1]);
    return out;
}

FieldGrid FieldGrid::fromArrays(const NdArray& X, const NdArray& Y, const NdArray& V) {
    int rx = 0, cx = 0, ry = 0, cy = 0;
    const auto xs = arrayValues(X, &rx, &cx);
    const auto ys = arrayValues(Y, &ry, &cy);
    if (X.shape() != V.shape() || Y.shape() != V.shape())
        throw std::invalid_argument("Coordinate and value arrays differ in shape");
    // Only the first row of X and the first column of Y are used; the other entries are not
    // compared with them. For 2 x 3 arrays, y comes from flat indices 0 and 3.
    std::vector<double> x(xs.begin(), xs.begin() + cx);
    std::vector<double> y(ry);
    for (int i = 0; i < ry; ++i) y[i] = ys[static_cast<std::size_t>(i) * cy];
    return fromAxes(std::move(x), std::move(y), V);
}

FieldGrid FieldGrid::fromAxes(std::vector<double> x, std::vector<double> y, const NdArray& V) {
    FieldGrid g;
    int r = 0, c = 0;
    g.v = arrayValues(V, &r, &c);
    g.x = std::move(x);
    g.y = std::move(y);
    // validate compares only the product of the sizes, so a transposed array, 3 x 2 values on 2 x
    // 3 axes, has to be caught here.
    if (g.rows() != r || g.cols() != c) throw std::invalid_argument("Coordinates do not fit the value array");
    g.validate();
    return g;
}

namespace {
bool strictlyMonotonic(const std::vector<double>& c) {
    if (c.size() < 2) return false;
    const bool up = c[1] > c[0];
    // The first pair fixes the direction. The negated comparisons reject equal neighbours and NaN
    // as well.
    for (std::size_t i = 1; i < c.size(); ++i)
        if (up ? !(c[i] > c[i - 1]) : !(c[i] < c[i - 1])) return false;
    return true;
}
} // namespace

void FieldGrid::validate() const {
    if (v.size() != x.size() * y.size()) throw std::invalid_argument("Coordinates do not fit the value array");
    if (x.size() < 2 || y.size() < 2) throw std::invalid_argument("A field needs at least 2 x 2 points");
    if (!strictlyMonotonic(x) || !strictlyMonotonic(y))
        throw std::invalid_argument("Grid coordinates must be strictly monotonic");
}

// An axis may fall, so either end can be the smaller. The vectors must not be empty.
double FieldGrid::xmin() const { return std::min(x.front(), x.back()); }
double FieldGrid::xmax() const { return std::max(x.front(), x.back()); }
double FieldGrid::ymin() const { return std::min(y.front(), y.back()); }
double FieldGrid::ymax() const { return std::max(y.front(), y.back()); }

bool locateCell(const std::vector<double>& c, double value, int& cell, double& frac) {
    const int n = static_cast<int>(c.size());
    // NaN differs from itself and leaves here. Whenever the result is false, cell and frac stay
    // untouched.
    if (n < 2 || !(value == value)) return false;
    const bool up = c[n - 1] > c[0];
    const double lo = up ? c[0] : c[n - 1], hi = up ? c[n - 1] : c[0];
    if (value < lo || value > hi) return false;
    int i;
    // Finds the last coordinate not beyond value. In {0, 10, 20}, 10 gives i = 1 and fraction 0;
    // in {20, 10, 0}, 15 gives i = 0 and (15 - 20) / (10 - 20) = 0.5.
    if (up) i = static_cast<int>(std::upper_bound(c.begin(), c.end(), value) - c.begin()) - 1;
    else i = static_cast<int>(std::upper_bound(c.begin(), c.end(), value, std::greater<>()) - c.begin()) - 1;
    // No cell starts at the last coordinate: 20 in {0, 10, 20} gives i = 2, moved back to 1 with
    // fraction 1.
    i = std::clamp(i, 0, n - 2);
    cell = i;
    frac = (value - c[i]) / (c[i + 1] - c[i]);
    return true;
}
