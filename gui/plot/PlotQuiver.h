#pragma once
// Arrows of a vector field, all in one colour, drawn as one batch: an
// arrow starts at its point, its components and shaft width are in data
// units, and its head sizes are in shaft widths. Arrows shorter than their
// head shrink as a whole; shorter than `minLength` shaft widths they become
// a small hexagon; missing components draw nothing.

#include "gui/plot/PlotLayerItem.h"

#include <QPolygonF>

#include <vector>

struct ArrowStyle {
    double width = 1.0;         // shaft width, data units
    double headWidth = 3.0;     // shaft widths
    double headLength = 5.0;    // shaft widths
    double headAxisLength = 4.5; // head length along the shaft at its notched back, shaft widths
    double minShaft = 1.0;      // shortest shaft, in head lengths, below which the arrow shrinks
    double minLength = 1.0;     // shaft widths; shorter arrows become a hexagon
};

// Outline of one arrow from (x, y) with components (u, v) in data units;
// empty when a component is not a number.
QPolygonF arrowPolygon(double x, double y, double u, double v, const ArrowStyle& style);

class PlotQuiver : public PlotLayerItem {
    Q_OBJECT
public:
    PlotQuiver(QCPAxis* xAxis, QCPAxis* yAxis);

    // Flat lists of equal length: positions and components.
    void setData(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& u,
                 const std::vector<double>& v, const ArrowStyle& style);
    void setColor(const QColor& c) { color_ = c; }
    QColor color() const { return color_; }
    int arrowCount() const { return static_cast<int>(starts_.size()); }
    // Outline of arrow k in data coordinates.
    QPolygonF arrow(int k) const;

    QRectF dataBounds() const override { return bounds_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    std::vector<QPointF> points_; // every outline, one after the other
    std::vector<int> starts_;     // first point of each outline
    QRectF bounds_;
    QColor color_ = Qt::black;
};
