#pragma once
// Shared fixtures of the plot tests: analytic fields and a canvas whose
// axes fill a known pixel box.

#include "gui/plot/MplCanvas.h"

#include <cmath>
#include <functional>
#include <vector>

inline std::vector<double> linspace(double a, double b, int n) {
    std::vector<double> out(n);
    for (int k = 0; k < n; ++k) out[k] = a + (b - a) * k / (n - 1);
    return out;
}

// f(x, y) sampled on a rectilinear grid.
inline FieldGrid sampledField(const std::vector<double>& x, const std::vector<double>& y,
                              const std::function<double(double, double)>& f) {
    NdArray V(NdArray::DType::Float64, {static_cast<std::int64_t>(y.size()), static_cast<std::int64_t>(x.size())});
    for (std::size_t i = 0; i < y.size(); ++i)
        for (std::size_t j = 0; j < x.size(); ++j) V.set(i * x.size() + j, f(x[j], y[i]));
    return FieldGrid::fromAxes(x, y, V);
}

// A canvas without axis decorations, so the axes box is the whole figure:
// data [x0, x1] x [y0, y1] maps onto size x size pixels.
inline std::unique_ptr<MplCanvas> bareCanvas(int size, double x0, double x1, double y0, double y1) {
    auto c = std::make_unique<MplCanvas>(nullptr, size / 100.0, size / 100.0, 100);
    c->resize(size, size);
    c->axes->setAxisVisible(false);
    c->axes->rect()->setAutoMargins(QCP::msNone);
    c->axes->rect()->setMargins(QMargins(0, 0, 0, 0));
    c->plotLayout()->setMargins(QMargins(0, 0, 0, 0));
    c->axes->setLimits(x0, x1, y0, y1);
    return c;
}
