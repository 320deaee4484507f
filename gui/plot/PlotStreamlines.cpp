/*
 * Traces evenly spread streamlines through a gridded velocity field and draws them with arrow
 * heads. streamlines() seeds lines from free mask cells, walks each backward and forward with
 * rk4Step(), and keeps it if it is long enough. Every step works in axes coordinates through
 * direction(), which converts to data coordinates and interpolates with velocity(). Finished lines
 * are in data coordinates, which PlotStreamlines maps to pixels each time it draws.
 */
#include "gui/plot/PlotStreamlines.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
constexpr double maxLineLength = 4.0; // axes units, each way
constexpr double minLineLength = 0.1;
constexpr int stepsPerCell = 5;

// Density 1 gives 30 cells per side; a density of 0.01 would round to 0 and is raised to 1.
int maskSize(double density) { return std::max(1, static_cast<int>(std::lround(30.0 * density))); }

// Mask cells in a spiral from the border inwards.
std::vector<std::pair<int, int>> spiralCells(int n) {
    std::vector<std::pair<int, int>> out;
    out.reserve(static_cast<std::size_t>(n) * n);
    int left = 0, right = n - 1, bottom = 0, top = n - 1;
    // Each pass takes one ring and then shrinks the bounds. For n = 3 the order is (0,0) (1,0)
    // (2,0) (2,1) (2,2) (1,2) (0,2) (0,1) and last the centre (1,1).
    while (left <= right && bottom <= top) {
        for (int x = left; x <= right; ++x) out.emplace_back(x, bottom);
        for (int y = bottom + 1; y <= top; ++y) out.emplace_back(right, y);
        if (bottom < top)
            for (int x = right - 1; x >= left; --x) out.emplace_back(x, top);
        if (left < right)
            for (int y = top - 1; y > bottom; --y) out.emplace_back(left, y);
        ++left, --right, ++bottom, --top;
    }
    return out;
}

double length(const std::vector<QPointF>& pts) {
    double s = 0;
    for (std::size_t k = 1; k < pts.size(); ++k) s += std::hypot(pts[k].x() - pts[k - 1].x(), pts[k].y() - pts[k - 1].y());
    return s;
}
} // namespace

StreamlineTracer::StreamlineTracer(FieldGrid u, FieldGrid v) : u_(std::move(u)), v_(std::move(v)) {
    u_.validate();
    v_.validate();
    // velocity() finds the cell in u's coordinates and reads v with the same indices, so both
    // grids must match exactly.
    if (u_.x != v_.x || u_.y != v_.y) throw std::invalid_argument("Velocity components lie on different grids");
    x0_ = u_.xmin();
    y0_ = u_.ymin();
    wx_ = u_.xmax() - x0_;
    wy_ = u_.ymax() - y0_;
}

QPointF StreamlineTracer::toData(QPointF a) const { return {x0_ + a.x() * wx_, y0_ + a.y() * wy_}; }
QPointF StreamlineTracer::toAxes(QPointF d) const { return {(d.x() - x0_) / wx_, (d.y() - y0_) / wy_}; }

// x selects column j with fraction s, y selects row i with fraction t. A missing corner makes the
// result NaN even when its weight is 0, so the whole cell counts as missing.
bool StreamlineTracer::velocity(double x, double y, double& u, double& v) const {
    int i, j;
    double s, t;
    if (!locateCell(u_.x, x, j, s) || !locateCell(u_.y, y, i, t)) return false;
    auto bilinear = [&](const FieldGrid& g) {
        return (1 - t) * ((1 - s) * g.at(i, j) + s * g.at(i, j + 1)) + t * ((1 - s) * g.at(i + 1, j) + s * g.at(i + 1, j + 1));
    };
    u = bilinear(u_);
    v = bilinear(v_);
    return !std::isnan(u) && !std::isnan(v);
}

bool StreamlineTracer::direction(QPointF a, int sign, QPointF& d) const {
    const QPointF p = toData(a);
    double u, v;
    if (!velocity(p.x(), p.y(), u, v)) return false;
    // Dividing by the extent gives axes units per time. On a grid 10 wide and 2 high, the velocity
    // (10, 2) becomes (1, 1) and then the unit vector (0.71, 0.71).
    const double ua = u / wx_, va = v / wy_;
    const double speed = std::hypot(ua, va);
    if (!(speed > 0)) return false;
    d = QPointF(sign * ua / speed, sign * va / speed);
    return true;
}

// All four samples must succeed, so a line ends at its last good point when one sample ahead of it
// falls outside the grid or on missing or still flow.
bool StreamlineTracer::rk4Step(QPointF a, int sign, double h, QPointF& next) const {
    QPointF k1, k2, k3, k4;
    if (!direction(a, sign, k1) || !direction(a + 0.5 * h * k1, sign, k2) || !direction(a + 0.5 * h * k2, sign, k3) ||
        !direction(a + h * k3, sign, k4))
        return false;
    next = a + h / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
    return true;
}

// One fifth of a mask cell, 1/150 at density 1, so a line can't jump over a whole cell between two
// steps.
double StreamlineTracer::stepLength(double density) const { return 1.0 / (stepsPerCell * maskSize(density)); }

std::vector<QPointF> StreamlineTracer::trace(QPointF start, int direction, double maxLength) const {
    const double h = stepLength(1.0);
    std::vector<QPointF> out{start};
    QPointF a = toAxes(start);
    // The last step is shortened to end at maxLength; the small tolerance stops rounding from
    // adding a tiny extra step.
    for (double s = 0; s < maxLength - 1e-12;) {
        const double step = std::min(h, maxLength - s);
        QPointF next;
        if (!rk4Step(a, direction, step, next)) break;
        a = next;
        s += step;
        out.push_back(toData(a));
    }
    return out;
}

// One line's walk through the mask: cells it enters are marked; entering a
// cell marked before (other than the current one) stops it.
struct StreamlineTracer::Walk {
    // Shared by all lines of one streamlines() call, whereas the list of marked cells belongs to
    // this line alone.
    std::vector<unsigned char>& mask;
    int n;
    std::vector<int> marked;
    int current = -1;

    // A coordinate of exactly 1 would give index n, so it is clamped into the last cell.
    int cellOf(QPointF a) const {
        const int cx = std::clamp(static_cast<int>(a.x() * n), 0, n - 1);
        const int cy = std::clamp(static_cast<int>(a.y() * n), 0, n - 1);
        return cy * n + cx;
    }
    bool enter(QPointF a) {
        const int c = cellOf(a);
        // Tested before the mask, because the current cell is marked already and would otherwise
        // stop the line at its next step.
        if (c == current) return true;
        if (mask[c]) return false;
        mask[c] = 1;
        marked.push_back(c);
        current = c;
        return true;
    }
    // Frees just the cells this line marked, so those of accepted lines stay taken.
    void undo() {
        for (int c : marked) mask[c] = 0;
        marked.clear();
    }
};

std::vector<Streamline> StreamlineTracer::streamlines(double density) const {
    const int n = maskSize(density);
    const double h = stepLength(density);
    std::vector<unsigned char> mask(static_cast<std::size_t>(n) * n, 0);
    std::vector<Streamline> out;
    const auto walkFrom = [&](Walk& walk, QPointF seed, int sign) {
        std::vector<QPointF> pts;
        QPointF a = seed;
        // The second walk starts from the seed again. Without this reset, current would still name
        // the cell where the first walk ended, and the marked seed cell would stop the second at
        // once.
        walk.current = walk.cellOf(seed);
        for (double s = 0; s + h <= maxLineLength; s += h) {
            QPointF next;
            if (!rk4Step(a, sign, h, next)) break;
            if (next.x() < 0 || next.x() > 1 || next.y() < 0 || next.y() > 1) break;
            // Checked before the point is stored, so a line ends short of the occupied cell.
            if (!walk.enter(next)) break;
            a = next;
            pts.push_back(toData(a));
        }
        return pts;
    };
    for (const auto& [cx, cy] : spiralCells(n)) {
        if (mask[static_cast<std::size_t>(cy) * n + cx]) continue;
        const QPointF seed((cx + 0.5) / n, (cy + 0.5) / n);
        QPointF probe;
        // Only success matters here: a seed without flow is passed over before it marks its cell.
        if (!direction(seed, 1, probe)) continue;
        Walk walk{mask, n, {}, -1};
        walk.enter(seed);
        // Both halves use one Walk, so the forward half also stops at cells the backward half has
        // crossed.
        std::vector<QPointF> back = walkFrom(walk, seed, -1);
        std::vector<QPointF> fwd = walkFrom(walk, seed, 1);
        Streamline line;
        // The backward half was collected away from the seed. Reversed, it runs in flow order up
        // to the seed, which neither half contains.
        line.points.assign(back.rbegin(), back.rend());
        line.points.push_back(toData(seed));
        line.points.insert(line.points.end(), fwd.begin(), fwd.end());
        std::vector<QPointF> axesPts;
        axesPts.reserve(line.points.size());
        for (const auto& p : line.points) axesPts.push_back(toAxes(p));
        if (line.points.size() < 3 || length(axesPts) < minLineLength) {
            // A rejected line must not block its cells for later seeds.
            walk.undo();
            continue;
        }
        // At least three points remain here, so a next point exists for the head's direction: 3
        // points give index 1, 10 give 5.
        line.arrowIndex = static_cast<int>(line.points.size() / 2);
        if (line.arrowIndex + 1 >= static_cast<int>(line.points.size())) line.arrowIndex = static_cast<int>(line.points.size()) - 2;
        out.push_back(std::move(line));
    }
    return out;
}

// ---------------------------------------------------------------- plottable

PlotStreamlines::PlotStreamlines(QCPAxis* xAxis, QCPAxis* yAxis) : PlotLayerItem(xAxis, yAxis) {}

void PlotStreamlines::setLines(std::vector<Streamline> lines) {
    lines_ = std::move(lines);
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const auto& l : lines_)
        for (const auto& p : l.points) {
            x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        }
    // Without any point x0 stays above x1, and the null rectangle reports no range.
    bounds_ = x0 <= x1 ? QRectF(QPointF(x0, y0), QPointF(x1, y1)) : QRectF();
}

// Reads the point after arrowIndex, so each line passed to setLines() needs at least arrowIndex +
// 2 points.
void PlotStreamlines::draw(QCPPainter* painter) {
    if (lines_.empty()) return;
    const QTransform T = dataToPixel();
    QPainterPath paths, heads;
    for (const auto& l : lines_) {
        QPolygonF poly;
        poly.reserve(static_cast<int>(l.points.size()));
        for (const auto& p : l.points) poly << T.map(p);
        paths.addPolygon(poly);
        // Head: a triangle whose tip lies arrow_ pixels beyond the anchor.
        const QPointF a = poly[l.arrowIndex], b = poly[l.arrowIndex + 1];
        const QPointF d = b - a;
        const double len = std::hypot(d.x(), d.y());
        // Two anchor points on the same pixel give no direction; the line is still drawn, without
        // a head.
        if (len == 0) continue;
        const QPointF t = d / len, nrm(-t.y(), t.x());
        const QPointF tip = a + t * arrow_;
        // With a size of 8 the tip lies 8 pixels ahead and the base reaches 3.6 pixels to each
        // side.
        const double half = 0.45 * arrow_;
        heads.addPolygon(QPolygonF{tip, a + nrm * half, a - nrm * half, tip});
    }
    painter->save();
    applyDefaultAntialiasingHint(painter);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(color_, width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(paths);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    // The default odd-even rule would leave holes where heads overlap.
    heads.setFillRule(Qt::WindingFill);
    painter->drawPath(heads);
    painter->restore();
}
