/*
 * Turns a gridded field into coloured bands or into line segments, using one shared split of each
 * grid cell into linear triangles. Filled contours keep the field and sample it per device pixel
 * when drawn, caching the picture until the data, transform or visible area changes. Contour lines
 * do their work in setData instead: they store segments in data coordinates and only map them when
 * drawn. The point evaluation and the triangle list must describe the same split, or lines would
 * drift off the band edges.
 */
#include "gui/plot/PlotContours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}

namespace ContourCell {

// Picks the triangle that holds (s, t) and blends its corners with weights that sum to 1. For
// corners 0, 1, 2, 3 the centre is 1.5, and (0.5, 0.25) lies in the bottom triangle: 0.25 * 0 +
// 0.25 * 1 + 0.5 * 1.5 = 1. Points on a shared edge get the same value from either side, so the
// order of the tests does not matter.
double value(double a, double b, double c, double d, double s, double t) {
    const int missing = std::isnan(a) + std::isnan(b) + std::isnan(c) + std::isnan(d);
    if (missing == 0) {
        const double m = 0.25 * (a + b + c + d);
        if (t <= s && t <= 1 - s) return a * (1 - s - t) + b * (s - t) + m * 2 * t;       // bottom
        if (s >= t && s >= 1 - t) return b * (s - t) + d * (s + t - 1) + m * 2 * (1 - s); // right
        if (t >= s && t >= 1 - s) return c * (t - s) + d * (s + t - 1) + m * 2 * (1 - t); // top
        return a * (1 - s - t) + c * (t - s) + m * 2 * s;                                 // left
    }
    if (missing > 1) return NaN;
    // With one corner missing, only the half of the cell away from it has values; the diagonal
    // itself still counts as inside.
    if (std::isnan(d)) return s + t <= 1 ? a * (1 - s - t) + b * s + c * t : NaN;
    if (std::isnan(a)) return s + t >= 1 ? b * (1 - t) + c * (1 - s) + d * (s + t - 1) : NaN;
    if (std::isnan(b)) return t >= s ? a * (1 - t) + c * (t - s) + d * s : NaN;
    return t <= s ? a * (1 - s) + b * (s - t) + d * t : NaN; // c missing
}

// Fills only as many entries of out as it returns; the rest keep their old contents. No returned
// vertex carries a missing value.
int triangles(double a, double b, double c, double d, Triangle out[4]) {
    const QPointF A(0, 0), B(1, 0), C(0, 1), D(1, 1), M(0.5, 0.5);
    const int missing = std::isnan(a) + std::isnan(b) + std::isnan(c) + std::isnan(d);
    if (missing == 0) {
        const double m = 0.25 * (a + b + c + d);
        out[0] = {{A, B, M}, {a, b, m}};
        out[1] = {{B, D, M}, {b, d, m}};
        out[2] = {{D, C, M}, {d, c, m}};
        out[3] = {{C, A, M}, {c, a, m}};
        return 4;
    }
    if (missing > 1) return 0;
    if (std::isnan(d)) out[0] = {{A, B, C}, {a, b, c}};
    else if (std::isnan(a)) out[0] = {{B, D, C}, {b, d, c}};
    else if (std::isnan(b)) out[0] = {{A, D, C}, {a, d, c}};
    else out[0] = {{A, B, D}, {a, b, d}};
    return 1;
}

} // namespace ContourCell

std::vector<QRgb> contourBandColors(const std::vector<double>& levels, const ColorLookup& lookup,
                                    bool extendBelow, bool extendAbove) {
    // Entry k is the band between levels k - 1 and k, and the two ends start transparent. For
    // levels 0, 1, 3, entry 2 is coloured by the value 2 within the range 0 to 3.
    std::vector<QRgb> out(levels.size() + 1, qRgba(0, 0, 0, 0));
    if (levels.empty()) return out;
    const double lo = levels.front(), hi = levels.back();
    for (std::size_t k = 1; k < levels.size(); ++k)
        out[k] = lookup.colorOf(0.5 * (levels[k - 1] + levels[k]), lo, hi);
    if (extendBelow) out.front() = lookup.under();
    if (extendAbove) out.back() = lookup.over();
    return out;
}

// ---------------------------------------------------------------- filled

PlotFilledContour::PlotFilledContour(QCPAxis* xAxis, QCPAxis* yAxis) : PlotLayerItem(xAxis, yAxis) {}

void PlotFilledContour::setData(FieldGrid field, std::vector<double> levels, std::vector<QRgb> bandColors) {
    // All checks come before the first assignment, so a throw leaves the previous data in place.
    // Equal neighbouring levels pass the order check and make a band of no height.
    field.validate();
    if (levels.empty()) throw std::invalid_argument("Filled contours need at least one level");
    if (!std::is_sorted(levels.begin(), levels.end()))
        throw std::invalid_argument("Contour levels must be ascending");
    if (bandColors.size() != levels.size() + 1)
        throw std::invalid_argument("Filled contours need one colour per band");
    field_ = std::move(field);
    levels_ = std::move(levels);
    colors_ = std::move(bandColors);
    // Makes the cached picture outdated, so the next visible draw renders again.
    ++version_;
}

int PlotFilledContour::bandOf(double value) const {
    // A value equal to a level falls in the band below it: with levels 0, 1, 2, the value 1 gives
    // band 1, 1.5 gives 2 and 5 gives 3. The result is a valid index into colors_, since there is
    // one more colour than levels.
    return static_cast<int>(std::lower_bound(levels_.begin(), levels_.end(), value) - levels_.begin());
}

double PlotFilledContour::valueAt(double x, double y) const {
    int i, j;
    double s, t;
    if (field_.v.empty() || !locateCell(field_.x, x, j, s) || !locateCell(field_.y, y, i, t)) return NaN;
    return ContourCell::value(field_.at(i, j), field_.at(i, j + 1), field_.at(i + 1, j), field_.at(i + 1, j + 1), s,
                              t);
}

QRectF PlotFilledContour::dataBounds() const {
    if (field_.v.empty()) return {};
    return QRectF(QPointF(field_.xmin(), field_.ymin()), QPointF(field_.xmax(), field_.ymax()));
}

namespace {
// Per device pixel line: the grid cell and the fraction in it, -1 outside.
struct CellPos {
    int cell;
    double frac;
};
// Inverts device = coord * scale + offset at each pixel centre. With scale 2 and offset 10, pixel
// 10 has its centre at 10.5 and so the coordinate 0.25. The scale must not be zero; a negative
// one, as for an upward y axis, works the same way.
std::vector<CellPos> cellPositions(const std::vector<double>& c, int first, int count, double scale, double offset) {
    std::vector<CellPos> out(count);
    for (int k = 0; k < count; ++k) {
        const double coord = (first + k + 0.5 - offset) / scale;
        CellPos p{-1, 0};
        if (!locateCell(c, coord, p.cell, p.frac)) p.cell = -1;
        out[k] = p;
    }
    return out;
}
} // namespace

QImage PlotFilledContour::render(const QTransform& T, const QRect& R) const {
    QImage img(R.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Without rotation a column depends only on x and a row only on y, so each grid search runs
    // once per column or row instead of once per pixel.
    const auto cols = cellPositions(field_.x, R.left(), R.width(), T.m11(), T.dx());
    const auto rows = cellPositions(field_.y, R.top(), R.height(), T.m22(), T.dy());
    std::vector<QRgb> premul(colors_.size());
    // The image format stores premultiplied colours, and writing to scan lines directly bypasses
    // Qt's conversion.
    for (std::size_t k = 0; k < colors_.size(); ++k) premul[k] = qPremultiply(colors_[k]);
    const int nc = field_.cols();
    const double* v = field_.v.data();
    for (int py = 0; py < R.height(); ++py) {
        const CellPos rp = rows[py];
        if (rp.cell < 0) continue;
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        // Start of the grid row below the pixel's position in index order; r1 is the next row,
        // giving the cell's other two corners.
        const double* r0 = v + static_cast<std::size_t>(rp.cell) * nc;
        const double* r1 = r0 + nc;
        for (int px = 0; px < R.width(); ++px) {
            const CellPos cp = cols[px];
            if (cp.cell < 0) continue;
            const int j = cp.cell;
            const double val = ContourCell::value(r0[j], r0[j + 1], r1[j], r1[j + 1], cp.frac, rp.frac);
            if (std::isnan(val)) continue;
            line[px] = premul[bandOf(val)];
        }
    }
    return img;
}

void PlotFilledContour::draw(QCPPainter* painter) {
    if (field_.v.empty()) return;
    // Rasterise in device pixels: data -> logical pixels -> device.
    const QTransform device = painter->transform();
    const QTransform T = dataToPixel() * device;
    if (T.m12() != 0 || T.m21() != 0 || T.m11() == 0 || T.m22() == 0) return; // axes never rotate
    // Rasterises only the part of the field inside the clip rect, which bounds the image size
    // however far the axes are zoomed in.
    const QRect visible = T.mapRect(dataBounds()).toAlignedRect() & device.mapRect(QRectF(clipRect())).toAlignedRect();
    if (visible.isEmpty()) return;
    if (cacheVersion_ != version_ || cacheRect_ != visible || cacheTransform_ != T) {
        cache_ = render(T, visible);
        cacheRect_ = visible;
        cacheTransform_ = T;
        cacheVersion_ = version_;
    }
    painter->save();
    // The cached picture is already in device pixels, so the painter's own transform must not be
    // applied a second time.
    painter->resetTransform();
    painter->drawImage(visible.topLeft(), cache_);
    painter->restore();
}

// ---------------------------------------------------------------- lines

PlotContourLines::PlotContourLines(QCPAxis* xAxis, QCPAxis* yAxis) : PlotLayerItem(xAxis, yAxis) {}

namespace {
// The segment where a linear triangle crosses `level`, if it does.
bool crossing(const ContourCell::Triangle& tr, double level, QPointF& p, QPointF& q) {
    QPointF pts[2];
    int n = 0;
    // Going round a closed triangle, the side of the level changes either twice or not at all, so
    // two points are enough. A triangle lying flat on the level gives no segment.
    for (int e = 0; e < 3 && n < 2; ++e) {
        const int a = e, b = (e + 1) % 3;
        const double va = tr.v[a] - level, vb = tr.v[b] - level;
        // Half-open test so a vertex exactly on the level counts once.
        if ((va < 0) != (vb < 0)) {
            // The ends are on different sides, so va - vb is not zero. With va = -1 and vb = 3 the
            // crossing lies a quarter of the way along the edge.
            const double f = va / (va - vb);
            pts[n++] = tr.p[a] + f * (tr.p[b] - tr.p[a]);
        }
    }
    if (n < 2) return false;
    p = pts[0];
    q = pts[1];
    return true;
}
} // namespace

// Cuts every cell's triangles at each level and keeps only the segments and the bounds, not the
// field. Levels need no particular order here, as each is handled on its own.
void PlotContourLines::setData(const FieldGrid& field, std::vector<double> levels, std::vector<QColor> colors) {
    field.validate();
    if (colors.empty()) throw std::invalid_argument("Contour lines need a colour");
    if (colors.size() != 1 && colors.size() != levels.size())
        throw std::invalid_argument("Contour lines need one colour per level");
    segments_.assign(levels.size(), {});
    colors_ = std::move(colors);
    ContourCell::Triangle tris[4];
    for (int i = 0; i + 1 < field.rows(); ++i) {
        const double y0 = field.y[i], dy = field.y[i + 1] - y0;
        for (int j = 0; j + 1 < field.cols(); ++j) {
            const double x0 = field.x[j], dx = field.x[j + 1] - x0;
            const int nt = ContourCell::triangles(field.at(i, j), field.at(i, j + 1), field.at(i + 1, j),
                                                  field.at(i + 1, j + 1), tris);
            for (int k = 0; k < static_cast<int>(levels.size()); ++k)
                for (int n = 0; n < nt; ++n) {
                    QPointF p, q;
                    if (!crossing(tris[n], levels[k], p, q)) continue;
                    // Maps the crossing from the cell's local 0 to 1 coordinates to data
                    // coordinates.
                    segments_[k].emplace_back(QPointF(x0 + p.x() * dx, y0 + p.y() * dy),
                                              QPointF(x0 + q.x() * dx, y0 + q.y() * dy));
                }
        }
    }
    bounds_ = QRectF(QPointF(field.xmin(), field.ymin()), QPointF(field.xmax(), field.ymax()));
}

void PlotContourLines::draw(QCPPainter* painter) {
    const QTransform T = dataToPixel();
    applyDefaultAntialiasingHint(painter);
    for (int k = 0; k < levelCount(); ++k) {
        if (segments_[k].empty()) continue;
        std::vector<QLineF> px;
        px.reserve(segments_[k].size());
        // Mapping the points rather than the painter keeps the pen width independent of the axis
        // scaling.
        for (const auto& s : segments_[k]) px.push_back(T.map(s));
        painter->setPen(QPen(colors_.size() == 1 ? colors_[0] : colors_[k], width_));
        painter->drawLines(px.data(), static_cast<int>(px.size()));
    }
}
