/*
 * Shows a scale of bounds and colours as a strip with a value axis and title, held in the inset
 * layout of an axes box. The static builders derive a scale from an image or from filled contours,
 * setScale stores it, and the strip reads that stored copy through a pointer at each draw.
 * placeBeside positions the bar using the scale's extension flags, so it has to run again after a
 * scale with different flags is set.
 */
#include "gui/plot/PlotColorBar.h"

#include "gui/plot/PlotContours.h"
#include "gui/plot/PlotImage.h"

#include <algorithm>

// The colour blocks and extension triangles, on the bar's (0..1, value) axes.
class PlotColorBar::Strip : public PlotLayerItem {
public:
    // Keeps only the address of the scale, so the scale must outlive the strip.
    Strip(QCPAxis* x, QCPAxis* y, const ColorBarScale* scale) : PlotLayerItem(x, y), scale_(scale) {
        // The extension triangles lie above and below the axis rect, where clipping would cut them
        // off.
        setClipped(false);
    }
    QRectF dataBounds() const override { return {}; }

protected:
    void draw(QCPPainter* painter) override {
        const ColorBarScale& s = *scale_;
        if (s.colors.empty()) return;
        const QRect r = keyAxis()->axisRect()->rect();
        const double lo = s.vmin(), hi = s.vmax();
        // QRect::bottom() is the last pixel row, so adding 1 gives the true lower edge: with top 0
        // and height 100, vmin maps to 100 and vmax to 0. An empty range would divide by zero and
        // gets a fixed row instead.
        auto ypix = [&](double v) { return hi == lo ? r.bottom() : r.bottom() + 1 - (v - lo) / (hi - lo) * r.height(); };
        painter->save();
        painter->setPen(Qt::NoPen);
        // Hard edges let neighbouring blocks meet exactly; blended edges could show as thin seams.
        painter->setRenderHint(QPainter::Antialiasing, false);
        for (std::size_t k = 0; k < s.colors.size(); ++k) {
            const double y0 = ypix(s.bounds[k]), y1 = ypix(s.bounds[k + 1]);
            painter->setBrush(QColor::fromRgba(s.colors[k]));
            painter->drawRect(QRectF(QPointF(r.left(), std::min(y0, y1)), QPointF(r.right() + 1, std::max(y0, y1))));
        }
        painter->setRenderHint(QPainter::Antialiasing, true);
        const double th = extendFraction * r.height();
        const QPen frame(Qt::black, 1);
        auto triangle = [&](double base, double tip, QRgb c) {
            const QPolygonF tri{QPointF(r.left(), base), QPointF(r.right() + 1, base), QPointF(r.center().x() + 0.5, tip)};
            painter->setBrush(QColor::fromRgba(c));
            painter->setPen(frame);
            painter->drawPolygon(tri);
        };
        if (s.extendAbove) triangle(r.top(), r.top() - th, s.over);
        if (s.extendBelow) triangle(r.bottom() + 1, r.bottom() + 1 + th, s.under);
        painter->restore();
    }

private:
    const ColorBarScale* scale_;
};

ColorBarScale ColorBarScale::forImage(const PlotImage& image) {
    ColorBarScale s;
    const auto& lut = image.lookup();
    const int n = lut.size();
    // Equal or reversed limits are widened to vmin + 1, which keeps the bounds ascending. Limits 0
    // to 10 with 4 colours give the bounds 0, 2.5, 5, 7.5 and 10.
    const double lo = image.vmin(), hi = image.vmax() > image.vmin() ? image.vmax() : image.vmin() + 1;
    for (int k = 0; k <= n; ++k) s.bounds.push_back(lo + (hi - lo) * k / n);
    s.colors = lut.colors();
    return s;
}

ColorBarScale ColorBarScale::forContour(const PlotFilledContour& contour) {
    ColorBarScale s;
    const auto& levels = contour.levels();
    const auto& colors = contour.bandColors();
    // Fewer than two levels enclose no band, so one block of unit height takes the lowest colour:
    // a single level 3 gives the bounds 2 and 3.
    if (levels.size() < 2) {
        const double v = levels.empty() ? 0.0 : levels.front();
        s.bounds = {v - 1, v};
        s.colors = {colors.empty() ? 0u : colors.front()};
    } else {
        s.bounds = levels;
        // The first and last colours belong to the open regions and go to the triangles. Four
        // levels come with five colours, which leaves three for the blocks.
        s.colors.assign(colors.begin() + 1, colors.end() - 1);
    }
    s.under = colors.empty() ? 0 : colors.front();
    s.over = colors.empty() ? 0 : colors.back();
    // A fully transparent outer colour marks a region that is not drawn, so it gets no triangle.
    s.extendBelow = qAlpha(s.under) != 0;
    s.extendAbove = qAlpha(s.over) != 0;
    return s;
}

PlotColorBar::PlotColorBar(QCPAxisRect* box, const ColorBarScale& scale, const QString& title)
    : box_(box), scale_(scale) {
    QCustomPlot* plot = box->parentPlot();
    bar_ = new QCPAxisRect(plot, true);
    bar_->setMinimumSize(1, 1);
    // Without margins the axis rect fills its inset exactly, and the tick labels hang outside it.
    bar_->setAutoMargins(QCP::msNone);
    bar_->setMargins(QMargins(0, 0, 0, 0));
    bar_->setRangeDrag(Qt::Orientations());
    bar_->setRangeZoom(Qt::Orientations());
    for (QCPAxis* a : bar_->axes()) {
        a->setTicks(false);
        a->setTickLabels(false);
        a->grid()->setVisible(false);
        a->setLayer(QStringLiteral("axes"));
    }
    QCPAxis* value = bar_->axis(QCPAxis::atRight);
    value->setVisible(true);
    value->setTicks(true);
    value->setTickLabels(true);
    value->setTickLengthIn(0);
    value->setTickLengthOut(4);
    value->setSubTicks(false);
    bar_->axis(QCPAxis::atBottom)->setRange(0, 1);
    box->insetLayout()->addElement(bar_, QRectF(1.01, 0, widthFraction, 1));
    strip_ = new Strip(bar_->axis(QCPAxis::atBottom), value, &scale_);
    strip_->setLayer(QStringLiteral("main"));
    title_ = makeBoxTitle(bar_, 4);
    // Needs bar_ for the value axis, just as setTitle needs title_, so both calls come last.
    setScale(scale);
    setTitle(title);
}

PlotColorBar::~PlotColorBar() {
    QCustomPlot* plot = box_->parentPlot();
    // The title and strip are attached to the bar, so they go before it does. The checks skip
    // whichever the plot no longer holds.
    if (plot->hasItem(title_)) plot->removeItem(title_);
    if (plot->hasPlottable(strip_)) plot->removePlottable(strip_);
    box_->insetLayout()->take(bar_);
    box_->insetLayout()->simplify();
    delete bar_;
}

QCPAxis* PlotColorBar::axis() const { return bar_->axis(QCPAxis::atRight); }

void PlotColorBar::setScale(const ColorBarScale& scale) {
    scale_ = scale;
    axis()->setRange(scale_.vmin(), scale_.vmax());
}

void PlotColorBar::setTitle(const QString& title) { title_->setText(title); }
QString PlotColorBar::title() const { return title_->text(); }

void PlotColorBar::placeBeside(int boxWidth, int boxHeight, double dpi) {
    if (boxWidth <= 0) return;
    const double gap = gapInches * dpi / boxWidth;
    const bool ext = scale_.extendBelow || scale_.extendAbove;
    // Shrinks the bar so that bar and triangles together fill the box height: e = 0.05 / 1.1 =
    // 0.045, and a triangle is 0.05 of the remaining 0.909, again 0.045. Both ends are inset even
    // if only one has a triangle.
    const double e = ext ? extendFraction / (1 + 2 * extendFraction) : 0.0;
    const int idx = box_->insetLayout()->elements(false).indexOf(bar_);
    if (idx >= 0) box_->insetLayout()->setInsetRect(idx, QRectF(1 + gap, e, widthFraction, 1 - 2 * e));
    // Keep the title clear of the upper triangle.
    const int above = scale_.extendAbove ? static_cast<int>(e * boxHeight) : 0;
    // For a box 400 pixels high with an upper triangle the bottom padding is 4 + 18 = 22.
    title_->setPadding(QMargins(0, 0, 0, 4 + above));
}

int PlotColorBar::reservedWidth(int boxWidth, double dpi) const {
    const QFontMetrics fm(axis()->tickLabelFont());
    int labels = 0;
    for (const QString& t : axis()->tickVectorLabels()) labels = std::max(labels, fm.horizontalAdvance(t));
    // With no tick labels to measure, a typical label width is assumed.
    if (labels == 0) labels = fm.horizontalAdvance(QStringLiteral("0.000"));
    return static_cast<int>(gapInches * dpi + widthFraction * boxWidth) + axis()->tickLengthOut() +
           axis()->tickLabelPadding() + labels + 6;
}

int PlotColorBar::reservedHeight() const {
    if (title_->text().isEmpty()) return 0;
    return QFontMetrics(title_->font()).height() + 8;
}
