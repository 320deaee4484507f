#pragma once
// Filled contours (bands between levels) and contour lines of a field on a
// rectilinear grid. Each grid cell is split into four triangles about its
// centre (centre value: the mean of the corners), and the field is linear
// on each triangle; a cell with one missing corner keeps the triangle of its
// three others, a cell with more missing corners stays empty. Bands are
// rasterised at the device resolution of each draw, so thousands of cells
// cost one picture, and the boundaries stay sharp at any zoom.

#include "gui/plot/ColorMaps.h"
#include "gui/plot/FieldGrid.h"
#include "gui/plot/PlotLayerItem.h"

#include <QLineF>

#include <vector>

namespace ContourCell {

// Value inside a cell with corner values a (s=0,t=0), b (1,0), c (0,1),
// d (1,1) at local coordinates s, t in [0, 1]; NaN where the cell is empty.
double value(double a, double b, double c, double d, double s, double t);

struct Triangle {
    QPointF p[3]; // local (s, t)
    double v[3];
};
// The triangles the cell is drawn from (0, 1 or 4).
int triangles(double a, double b, double c, double d, Triangle out[4]);

} // namespace ContourCell

// Colours of the bands of filled contours coloured by a lookup: a band
// between two levels takes the colour of its middle value normalised by the
// first and the last level; the regions below the first and above the last
// level take the under and over colours, or stay empty when not extended.
std::vector<QRgb> contourBandColors(const std::vector<double>& levels, const ColorLookup& lookup,
                                    bool extendBelow = true, bool extendAbove = true);

class PlotFilledContour : public PlotLayerItem {
    Q_OBJECT
public:
    PlotFilledContour(QCPAxis* xAxis, QCPAxis* yAxis);

    // Levels ascending; colours: one per band, levels.size() + 1 of them
    // (below the first level, between each pair, above the last). Throws
    // std::invalid_argument when they do not fit.
    void setData(FieldGrid field, std::vector<double> levels, std::vector<QRgb> bandColors);
    const FieldGrid& field() const { return field_; }
    const std::vector<double>& levels() const { return levels_; }
    const std::vector<QRgb>& bandColors() const { return colors_; }

    // Band index of a value: the number of levels below it.
    int bandOf(double value) const;
    // Field value at a data position, NaN outside or in an empty cell.
    double valueAt(double x, double y) const;

    QRectF dataBounds() const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    QImage render(const QTransform& dataToDevice, const QRect& deviceRect) const;

    FieldGrid field_;
    std::vector<double> levels_;
    std::vector<QRgb> colors_;
    quint64 version_ = 0;
    // Cached raster of the last draw.
    QImage cache_;
    QRect cacheRect_;
    QTransform cacheTransform_;
    quint64 cacheVersion_ = ~quint64(0);
};

class PlotContourLines : public PlotLayerItem {
    Q_OBJECT
public:
    PlotContourLines(QCPAxis* xAxis, QCPAxis* yAxis);

    // One colour per level, or a single colour for all.
    void setData(const FieldGrid& field, std::vector<double> levels, std::vector<QColor> colors);
    void setLineWidth(double px) { width_ = px; }
    // Segments of level k in data coordinates.
    const std::vector<QLineF>& segments(int level) const { return segments_[level]; }
    int levelCount() const { return static_cast<int>(segments_.size()); }

    QRectF dataBounds() const override { return bounds_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    std::vector<std::vector<QLineF>> segments_;
    std::vector<QColor> colors_;
    QRectF bounds_;
    double width_ = 1.0;
};
