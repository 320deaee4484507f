#pragma once
// The axes of a figure and what is drawn on them: pictures, filled contours,
// contour lines, arrows, streamlines, line plots, overlays (rectangles,
// polygons, markers, text, arrows), a colour bar, titles, limits, equal
// aspect and inverted axes, and the text of the cursor read-out.
//
// Drawing levels: pictures and contours lie lowest, overlays above them,
// arrows and streamlines above the overlays.

#include "core/Value.h"
#include "gui/plot/ColorMaps.h"
#include "gui/plot/FieldGrid.h"
#include "gui/plot/PlotColorBar.h"
#include "gui/plot/PlotContours.h"
#include "gui/plot/PlotImage.h"
#include "gui/plot/PlotQuiver.h"
#include "gui/plot/PlotStreamlines.h"

#include <qcustomplot.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

// The axes box. With equal aspect it shrinks about its centre so that one
// data unit is as long on screen in x as in y; it keeps room for its title
// and colour bar.
class PlotAxisRect : public QCPAxisRect {
    Q_OBJECT
public:
    explicit PlotAxisRect(QCustomPlot* plot);

    void setAspectEqual(bool on) { aspectEqual_ = on; }
    bool aspectEqual() const { return aspectEqual_; }
    void setColorBar(PlotColorBar* bar) { colorBar_ = bar; }
    void setTitleRoom(int px) { titleRoom_ = px; }
    void setDpi(double dpi) { dpi_ = dpi; }

    void update(UpdatePhase phase) override;

private:
    bool aspectEqual_ = false;
    PlotColorBar* colorBar_ = nullptr;
    int titleRoom_ = 0;
    double dpi_ = 100;
};

namespace PlotLayers {
inline constexpr const char* fields = "main";       // pictures and contours
inline constexpr const char* overlays = "overlays"; // rectangles, lines, markers, text
inline constexpr const char* vectors = "vectors";   // arrows and streamlines
} // namespace PlotLayers

// Must be deleted before its plot's own destructor runs (MplCanvas does).
class PlotAxes : public QObject {
    Q_OBJECT
public:
    explicit PlotAxes(QCustomPlot* plot, double dpi = 100);
    ~PlotAxes() override;

    QCustomPlot* plot() const { return plot_; }
    PlotAxisRect* rect() const { return rect_; }
    QCPAxis* xAxis() const;
    QCPAxis* yAxis() const;

    // Removes everything drawn (colour bar and titles too) and shows or hides
    // the axis lines, ticks and labels.
    void clear(bool showAxis = true);
    void setAxisVisible(bool on);
    bool axisVisible() const { return axisVisible_; }

    // Limits as shown: x from left to right, y from bottom to top, so y0 > y1
    // turns the y axis over (and x0 > x1 the x axis).
    void setLimits(double x0, double x1, double y0, double y1);
    void setXLim(double x0, double x1);
    void setYLim(double y0, double y1);
    std::pair<double, double> xLim() const;
    std::pair<double, double> yLim() const;
    void setAspectEqual(bool on);

    void setTitle(const QString& text);
    QString title() const;
    void setXLabel(const QString& text);
    void setYLabel(const QString& text);

    // --- fields
    PlotImage* imshow(const NdArray& data, double x0, double x1, double y0, double y1, double vmin, double vmax,
                      const ColorLookup& lookup);
    PlotFilledContour* contourf(FieldGrid field, std::vector<double> levels, std::vector<QRgb> bandColors);
    PlotContourLines* contour(const FieldGrid& field, std::vector<double> levels, std::vector<QColor> colors,
                              double width = 1.0);
    PlotQuiver* quiver(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& u,
                       const std::vector<double>& v, const ArrowStyle& style, const QColor& color);
    PlotStreamlines* streamplot(FieldGrid u, FieldGrid v, double density, const QColor& color, double width = 1.5);
    QCPCurve* plot(const std::vector<double>& x, const std::vector<double>& y, const QPen& pen,
                   const QCPScatterStyle& marker = QCPScatterStyle());

    // --- overlays (data coordinates)
    QCPItemRect* addRectangle(const QRectF& r, const QPen& edge, const QBrush& face = Qt::NoBrush);
    QCPCurve* addPolyline(const std::vector<QPointF>& pts, const QPen& pen, bool closed = false, bool clipped = true);
    QCPCurve* addMarkers(const std::vector<QPointF>& pts, const QColor& color, double size = 6,
                         QCPScatterStyle::ScatterShape shape = QCPScatterStyle::ssDisc);
    QCPItemText* addText(QPointF pos, const QString& text, const QColor& color, const QFont& font,
                         Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignBottom);
    PlotQuiver* addArrow(QPointF from, QPointF delta, const ArrowStyle& style, const QColor& color);

    // Removes an item or plottable; a null or already removed one is passed over.
    void remove(QCPLayerable* item);

    // --- colour bar
    PlotColorBar* colorbar(const ColorBarScale& scale, const QString& title = {});
    PlotColorBar* colorBar() const { return colorBar_.get(); }
    void removeColorBar();

    // --- cursor read-out
    // The coordinate text; "x=... y=..." unless replaced.
    void setFormatCoord(std::function<QString(double, double)> f) { formatCoord_ = std::move(f); }
    QString formatCoord(double x, double y) const;
    // Full read-out at a widget position: coordinates and, over a picture,
    // its value on a second line; empty outside the box.
    QString cursorText(QPointF pixel) const;

private:
    QCustomPlot* plot_;
    PlotAxisRect* rect_;
    QCPItemText* title_ = nullptr;
    std::unique_ptr<PlotColorBar> colorBar_;
    std::function<QString(double, double)> formatCoord_;
    bool axisVisible_ = true;
    double dpi_;
    void makeTitle();
    void updateTitleRoom();
};
