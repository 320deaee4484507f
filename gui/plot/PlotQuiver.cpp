#include "gui/plot/PlotQuiver.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

QPolygonF arrowPolygon(double x, double y, double u, double v, const ArrowStyle& st) {
    if (std::isnan(u) || std::isnan(v) || std::isnan(x) || std::isnan(y) || st.width <= 0) return {};
    const double len = std::hypot(u, v) / st.width; // in shaft widths
    std::vector<QPointF> shape;                      // horizontal arrow, shaft widths
    if (len < st.minLength) {
        // A hexagon of diameter minLength.
        for (int k = 0; k < 6; ++k) {
            const double a = k * std::numbers::pi / 3;
            shape.emplace_back(0.5 * st.minLength * std::cos(a), 0.5 * st.minLength * std::sin(a));
        }
    } else {
        const double minsh = st.minShaft * st.headLength;
        const double hw = 0.5 * st.headWidth;
        double xs[4] = {0, len - st.headAxisLength, len - st.headLength, len};
        double shrink = 1.0;
        if (len < minsh) {
            // Head only, scaled down with the arrow.
            xs[0] = 0;
            xs[1] = minsh - st.headAxisLength;
            xs[2] = minsh - st.headLength;
            xs[3] = minsh;
            shrink = len / minsh;
        }
        const double ys[4] = {0.5, 0.5, hw, 0};
        const int order[8] = {0, 1, 2, 3, 2, 1, 0, 0};
        for (int k = 0; k < 7; ++k) {
            const int i = order[k];
            const double sign = (k >= 3 && k < 7) ? -1.0 : 1.0;
            shape.emplace_back(shrink * xs[i], shrink * sign * ys[i]);
        }
        shape[3].setY(0); // the tip
    }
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
    path_ = QPainterPath();
    path_.setFillRule(Qt::WindingFill); // overlapping arrows stay filled
    count_ = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const QPolygonF poly = arrowPolygon(x[k], y[k], u[k], v[k], style);
        if (poly.isEmpty()) continue;
        path_.addPolygon(poly);
        path_.closeSubpath();
        ++count_;
    }
    bounds_ = count_ ? path_.boundingRect() : QRectF();
}

void PlotQuiver::draw(QCPPainter* painter) {
    if (!count_) return;
    painter->save();
    applyFillAntialiasingHint(painter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    painter->setTransform(dataToPixel(), true);
    painter->drawPath(path_);
    painter->restore();
}
