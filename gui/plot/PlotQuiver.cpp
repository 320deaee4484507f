/*
 * Turns vector components into arrow outlines in data coordinates and paints them in one colour.
 * setData() builds each outline with arrowPolygon() and appends its points to one flat list, with
 * starts_ marking where each outline begins. draw() maps the whole list to pixels and paints slice
 * by slice, skipping outlines outside the clip area. The bounds are computed once in setData(), so
 * they cover the heads as well as the starting points.
 */
#include "gui/plot/PlotQuiver.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

QPolygonF arrowPolygon(double x, double y, double u, double v, const ArrowStyle& st) {
    // An empty outline tells setData() to leave the arrow out.
    if (std::isnan(u) || std::isnan(v) || std::isnan(x) || std::isnan(y) || st.width <= 0) return {};
    const double len = std::hypot(u, v) / st.width; // in shaft widths
    std::vector<QPointF> shape;                      // horizontal arrow, shaft widths
    // A zero vector also ends here, and atan2(0, 0) gives it angle 0.
    if (len < st.minLength) {
        // A hexagon of diameter minLength.
        for (int k = 0; k < 6; ++k) {
            const double a = k * std::numbers::pi / 3;
            shape.emplace_back(0.5 * st.minLength * std::cos(a), 0.5 * st.minLength * std::sin(a));
        }
    } else {
        const double minsh = st.minShaft * st.headLength;
        const double hw = 0.5 * st.headWidth;
        // Distances along the shaft of its start, the notch, the head's back corners and the tip.
        // With the default style and length 10 they are 0, 5.5, 5 and 10, so the back corners lie
        // behind the notch.
        double xs[4] = {0, len - st.headAxisLength, len - st.headLength, len};
        double shrink = 1.0;
        // With the defaults minsh is 5. An arrow of length 2 is built with its tip at 5 and then
        // scaled by 0.4, which puts the tip at 2 and narrows the head in proportion.
        if (len < minsh) {
            // Head only, scaled down with the arrow.
            xs[0] = 0;
            xs[1] = minsh - st.headAxisLength;
            xs[2] = minsh - st.headLength;
            xs[3] = minsh;
            shrink = len / minsh;
        }
        const double ys[4] = {0.5, 0.5, hw, 0};
        // Goes along the upper edge to the tip and returns along the lower one with y negated,
        // giving seven points.
        const int order[8] = {0, 1, 2, 3, 2, 1, 0, 0};
        for (int k = 0; k < 7; ++k) {
            const int i = order[k];
            const double sign = (k >= 3 && k < 7) ? -1.0 : 1.0;
            shape.emplace_back(shrink * xs[i], shrink * sign * ys[i]);
        }
        shape[3].setY(0); // the tip
    }
    // Rotates to the arrow's direction, scales shaft widths back to data units and moves the start
    // to (x, y).
    const double ang = std::atan2(v, u);
    const double c = std::cos(ang) * st.width, s = std::sin(ang) * st.width;
    QPolygonF out;
    out.reserve(static_cast<int>(shape.size()));
    for (const auto& p : shape) out << QPointF(x + c * p.x() - s * p.y(), y + s * p.x() + c * p.y());
    return out;
}

PlotQuiver::PlotQuiver(QCPAxis* xAxis, QCPAxis* yAxis) : PlotLayerItem(xAxis, yAxis) {}

void PlotQuiver::setData(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& u,
                         const std::vector<double>& v, const ArrowStyle& style) {
    if (y.size() != x.size() || u.size() != x.size() || v.size() != x.size())
        throw std::invalid_argument("Arrow positions and components differ in number");
    points_.clear();
    starts_.clear();
    points_.reserve(7 * x.size());
    starts_.reserve(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        const QPolygonF poly = arrowPolygon(x[k], y[k], u[k], v[k], style);
        // Skipped arrows get no entry in starts_, so the index taken by arrow() counts stored
        // outlines, not input positions.
        if (poly.isEmpty()) continue;
        starts_.push_back(static_cast<int>(points_.size()));
        points_.insert(points_.end(), poly.begin(), poly.end());
    }
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const auto& p : points_) {
        x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
    }
    bounds_ = points_.empty() ? QRectF() : QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QPolygonF PlotQuiver::arrow(int k) const {
    // An outline ends where the next begins, and the last at the end of the list; k must be below
    // arrowCount().
    const int end = k + 1 < arrowCount() ? starts_[k + 1] : static_cast<int>(points_.size());
    return QPolygonF(QList<QPointF>(points_.begin() + starts_[k], points_.begin() + end));
}

void PlotQuiver::draw(QCPPainter* painter) {
    if (points_.empty()) return;
    // One small polygon per arrow: the rasteriser handles many small shapes
    // far faster than one path of many thousands of subpaths.
    const QTransform T = dataToPixel();
    const QRectF visible = QRectF(clipRect()).adjusted(-2, -2, 2, 2);
    std::vector<QPointF> px(points_.size());
    for (std::size_t k = 0; k < points_.size(); ++k) px[k] = T.map(points_[k]);
    painter->save();
    applyFillAntialiasingHint(painter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    const int n = arrowCount();
    for (int k = 0; k < n; ++k) {
        const int first = starts_[k];
        const int count = (k + 1 < n ? starts_[k + 1] : static_cast<int>(px.size())) - first;
        // A first point inside the area is enough to draw. Otherwise the bounding box decides,
        // since an arrow that starts outside may still reach in.
        if (!visible.contains(px[first])) {
            double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
            for (int i = first; i < first + count; ++i) {
                x0 = std::min(x0, px[i].x()), x1 = std::max(x1, px[i].x());
                y0 = std::min(y0, px[i].y()), y1 = std::max(y1, px[i].y());
            }
            if (x1 < visible.left() || x0 > visible.right() || y1 < visible.top() || y0 > visible.bottom()) continue;
        }
        painter->drawPolygon(px.data() + first, count, Qt::WindingFill);
    }
    painter->restore();
}
