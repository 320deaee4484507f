#pragma once
// Streamlines of a 2-D vector field on a rectilinear grid, with an arrow head
// at the middle of each line.
//
// Lines are traced in axes coordinates (the grid's extent mapped to the unit
// square) at unit speed with fixed-step fourth-order Runge-Kutta steps, the
// velocity interpolated bilinearly. A mask of 30 x density cells per side
// keeps lines apart: seeds are taken from the cells in a spiral from the
// border inwards, a line runs backward and forward from its seed and stops
// where it leaves the grid, meets a missing or zero velocity, or enters a
// cell that a line (itself included) already crossed. Lines shorter than
// a tenth of the axes are dropped.

#include "gui/plot/FieldGrid.h"
#include "gui/plot/PlotLayerItem.h"

#include <QPointF>

#include <vector>

struct Streamline {
    std::vector<QPointF> points; // data coordinates, in the direction of the flow
    int arrowIndex = 0;          // the head points from points[arrowIndex] along the line
};

class StreamlineTracer {
public:
    // Components on one grid (same coordinates); throws std::invalid_argument
    // when they do not fit.
    StreamlineTracer(FieldGrid u, FieldGrid v);

    // Interpolated velocity at a data position; false outside or where a
    // corner value is missing.
    bool velocity(double x, double y, double& u, double& v) const;

    // One line from a data position, along (+1) or against (-1) the flow,
    // at most maxLength long in axes units, without a mask.
    std::vector<QPointF> trace(QPointF start, int direction, double maxLength) const;

    std::vector<Streamline> streamlines(double density) const;

    double stepLength(double density) const; // axes units

private:
    struct Walk;
    // Axes (unit square) to data coordinates and back.
    QPointF toData(QPointF a) const;
    QPointF toAxes(QPointF d) const;
    // Unit direction of the flow in axes coordinates; false where it stops.
    bool direction(QPointF a, int sign, QPointF& d) const;
    bool rk4Step(QPointF a, int sign, double h, QPointF& next) const;

    FieldGrid u_, v_;
    double x0_, y0_, wx_, wy_;
};

class PlotStreamlines : public PlotLayerItem {
    Q_OBJECT
public:
    PlotStreamlines(QCPAxis* xAxis, QCPAxis* yAxis);

    void setLines(std::vector<Streamline> lines);
    const std::vector<Streamline>& lines() const { return lines_; }
    void setColor(const QColor& c) { color_ = c; }
    void setLineWidth(double px) { width_ = px; }
    void setArrowSize(double px) { arrow_ = px; } // head length in pixels

    QRectF dataBounds() const override { return bounds_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    std::vector<Streamline> lines_;
    QRectF bounds_;
    QColor color_ = Qt::black;
    double width_ = 1.5;
    double arrow_ = 8.0;
};
