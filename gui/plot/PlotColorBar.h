#pragma once
// Colour bar: a strip right of the axes box, as tall as the box, showing the
// colours of an image or of filled-contour bands against a value axis, with
// triangles for the regions below and above the extreme levels and a title
// above.

#include "gui/plot/PlotLayerItem.h"

#include <vector>

class PlotImage;
class PlotFilledContour;

struct ColorBarScale {
    std::vector<double> bounds; // ascending, one more than colours
    std::vector<QRgb> colors;
    bool extendBelow = false, extendAbove = false;
    QRgb under = 0, over = 0;

    static ColorBarScale forImage(const PlotImage& image);
    static ColorBarScale forContour(const PlotFilledContour& contour);
    double vmin() const { return bounds.empty() ? 0.0 : bounds.front(); }
    double vmax() const { return bounds.empty() ? 1.0 : bounds.back(); }
};

class PlotColorBar : public QObject {
    Q_OBJECT
public:
    static constexpr double widthFraction = 0.05; // of the axes box width
    static constexpr double gapInches = 0.05;
    static constexpr double extendFraction = 0.05; // triangle height, of the bar

    // Made by PlotAxes inside the inset layout of its box.
    PlotColorBar(QCPAxisRect* box, const ColorBarScale& scale, const QString& title);
    ~PlotColorBar() override;

    void setScale(const ColorBarScale& scale);
    const ColorBarScale& scale() const { return scale_; }
    void setTitle(const QString& title);
    QString title() const;

    QCPAxisRect* rect() const { return bar_; }
    QCPAxis* axis() const; // the value axis, right of the strip
    // Places the strip beside a box of the given size in pixels.
    void placeBeside(int boxWidth, int boxHeight, double dpi);
    // Room right of the box the bar needs, in pixels.
    int reservedWidth(int boxWidth, double dpi) const;
    int reservedHeight() const; // room above the box for the title

private:
    class Strip;
    QCPAxisRect* box_;
    QCPAxisRect* bar_;
    Strip* strip_;
    QCPItemText* title_;
    ColorBarScale scale_;
};
