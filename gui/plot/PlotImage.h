#pragma once
// A 2-D array drawn as a picture over an extent in data coordinates, row 0
// at the extent's first y, coloured by a colour lookup between two colour
// limits. The coloured picture is cached and made again only when the data,
// the limits or the lookup change.

#include "core/Value.h"
#include "gui/plot/ColorMaps.h"
#include "gui/plot/PlotLayerItem.h"

#include <functional>
#include <optional>

class PlotImage : public PlotLayerItem {
    Q_OBJECT
public:
    PlotImage(QCPAxis* xAxis, QCPAxis* yAxis);

    // A 2-D array of any numeric dtype; throws std::invalid_argument otherwise.
    void setData(const NdArray& array);
    const NdArray& data() const { return data_; }
    int rows() const;
    int cols() const;

    // Extent [x0, x1, y0, y1]: column 0 starts at x0, row 0 at y0.
    void setExtent(double x0, double x1, double y0, double y1);
    QRectF extent() const { return extent_; } // left x0, top y0, right x1, bottom y1

    void setColorLimits(double vmin, double vmax);
    double vmin() const { return vmin_; }
    double vmax() const { return vmax_; }
    void setLookup(const ColorLookup& lookup);
    const ColorLookup& lookup() const { return lookup_; }

    // Smooth resampling when the picture is drawn smaller than its pixels.
    void setSmoothWhenReduced(bool on) { smoothReduced_ = on; }

    // The value under a data position, when inside the picture.
    std::optional<double> valueAt(double x, double y) const;
    // Text of the value under the cursor; "[value]" by default.
    void setCursorFormatter(std::function<QString(double)> f) { cursorFormatter_ = std::move(f); }
    QString cursorText(double value) const;

    QImage coloredImage() const; // the cached picture (made when stale)
    QRectF dataBounds() const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    NdArray data_;
    QRectF extent_;
    double vmin_ = 0, vmax_ = 1;
    ColorLookup lookup_;
    bool smoothReduced_ = true;
    std::function<QString(double)> cursorFormatter_;
    mutable QImage cache_;
    mutable bool stale_ = true;
};
