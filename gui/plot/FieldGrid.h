#pragma once
// A scalar field on a rectilinear grid: column coordinates x, row
// coordinates y (each strictly monotonic) and values row by row, NaN where a
// value is missing. The first row belongs to y[0].

#include "core/Value.h"

#include <vector>

struct FieldGrid {
    std::vector<double> x; // one per column
    std::vector<double> y; // one per row
    std::vector<double> v; // rows * columns, row-major

    int rows() const { return static_cast<int>(y.size()); }
    int cols() const { return static_cast<int>(x.size()); }
    double at(int row, int col) const { return v[static_cast<std::size_t>(row) * x.size() + col]; }

    // From 2-D coordinate arrays as results store them (x along a row, y down
    // the rows: X[0, j] and Y[i, 0]) and a 2-D value array of the same shape.
    static FieldGrid fromArrays(const NdArray& X, const NdArray& Y, const NdArray& V);
    // From 1-D coordinates and a 2-D value array.
    static FieldGrid fromAxes(std::vector<double> x, std::vector<double> y, const NdArray& V);
    // Throws std::invalid_argument when sizes disagree, a coordinate is not
    // strictly monotonic or the grid has fewer than 2 x 2 points.
    void validate() const;

    double xmin() const;
    double xmax() const;
    double ymin() const;
    double ymax() const;
};

// Where a coordinate falls among monotonic grid coordinates: the cell index
// (between c[i] and c[i+1]) and the fraction in it; false outside.
bool locateCell(const std::vector<double>& c, double value, int& cell, double& frac);

// A 2-D array as doubles, row-major; throws std::invalid_argument unless 2-D.
std::vector<double> arrayValues(const NdArray& a, int* rows = nullptr, int* cols = nullptr);
