/*
 * Shows a 2-D array as a coloured picture stretched over an extent in data coordinates. Changes to
 * data, limits or lookup only mark the picture stale, and coloredImage recolours it when it is
 * next asked for. The extent affects placement alone, so moving the image costs no recolouring.
 */
#include "gui/plot/PlotImage.h"

#include <cmath>
#include <stdexcept>

PlotImage::PlotImage(QCPAxis* xAxis, QCPAxis* yAxis)
    : PlotLayerItem(xAxis, yAxis), lookup_(ColorLookup::fromMap(QStringLiteral("gray"))) {}

void PlotImage::setData(const NdArray& array) {
    if (array.ndim() != 2) throw std::invalid_argument("Only 2-D arrays can be shown as images");
    data_ = array;
    // The default extent, one unit per pixel, applies only while none is set; later arrays of
    // another shape keep the existing extent.
    if (extent_.isNull()) setExtent(0, cols(), 0, rows());
    stale_ = true;
}

int PlotImage::rows() const { return data_.ndim() == 2 ? static_cast<int>(data_.shape()[0]) : 0; }
int PlotImage::cols() const { return data_.ndim() == 2 ? static_cast<int>(data_.shape()[1]) : 0; }

void PlotImage::setExtent(double x0, double x1, double y0, double y1) {
    // Reversed limits are kept as a negative width or height, which mirrors the picture in draw.
    extent_ = QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

void PlotImage::setColorLimits(double vmin, double vmax) {
    if (vmin == vmin_ && vmax == vmax_) return;
    vmin_ = vmin;
    vmax_ = vmax;
    stale_ = true;
}

void PlotImage::setLookup(const ColorLookup& lookup) {
    if (lookup == lookup_) return;
    lookup_ = lookup;
    stale_ = true;
}

QImage PlotImage::coloredImage() const {
    if (stale_) {
        // Same-sized pictures (live plots) are coloured into the old pixels.
        if (data_.ndim() == 2) colorizeArray(data_, vmin_, vmax_, lookup_, cache_);
        else cache_ = QImage();
        stale_ = false;
    }
    return cache_;
}

QRectF PlotImage::dataBounds() const { return data_.ndim() == 2 ? extent_.normalized() : QRectF(); }

std::optional<double> PlotImage::valueAt(double x, double y) const {
    const int r = rows(), c = cols();
    if (r == 0 || c == 0 || extent_.width() == 0 || extent_.height() == 0) return std::nullopt;
    const double fc = (x - extent_.left()) / extent_.width() * c;
    const double fr = (y - extent_.top()) / extent_.height() * r;
    // Written as a negation so that NaN positions are rejected too. The far edges are outside,
    // which keeps the indices below r and c. With x from 10 to 0 over 5 columns, x = 9 gives fc =
    // 0.5, column 0.
    if (!(fc >= 0 && fc < c && fr >= 0 && fr < r)) return std::nullopt;
    return data_.at(static_cast<std::size_t>(fr) * c + static_cast<std::size_t>(fc));
}

QString PlotImage::cursorText(double value) const {
    if (cursorFormatter_) return cursorFormatter_(value);
    return QStringLiteral("[%1]").arg(value, 0, 'g', 5);
}

void PlotImage::draw(QCPPainter* painter) {
    const QImage img = coloredImage();
    if (img.isNull() || extent_.width() == 0 || extent_.height() == 0) return;
    // Image pixel (c, r) -> data (x0 + c*w/C, y0 + r*h/R) -> device pixels.
    const QTransform toData(extent_.width() / img.width(), 0, 0, extent_.height() / img.height(), extent_.left(),
                            extent_.top());
    const QTransform t = toData * dataToPixel();
    // True when an image pixel covers less than one logical pixel in either direction. Enlarged
    // pictures are never smoothed, so their pixels stay sharp blocks.
    const bool reduced = std::abs(t.m11()) < 1.0 || std::abs(t.m22()) < 1.0;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smoothReduced_ && reduced);
    // Combines with the painter's existing transform instead of replacing it.
    painter->setTransform(t, true);
    painter->drawImage(QPointF(0, 0), img);
    painter->restore();
}
