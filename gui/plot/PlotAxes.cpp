/*
 * Lays out one axes box in a plot and creates what is drawn in it. Each drawing method makes an
 * object that registers itself with the plot, which then owns it, puts it on one of three stacked
 * layers and returns a plain pointer that ends with clear(). The title and colour bar take room at
 * the box's edges: their sizes are passed to the axis rect, whose update() turns them into margins
 * during layout and then shrinks the box for equal aspect. The methods call no replot themselves,
 * so the caller must ask for one after a change.
 */
#include "gui/plot/PlotAxes.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- box

PlotAxisRect::PlotAxisRect(QCustomPlot* plot) : QCPAxisRect(plot, true) {}

// The library calls this once per phase in each layout pass. Preparation sets the smallest margins
// before the library computes the real ones, and the layout phase then works out the box from the
// outcome.
void PlotAxisRect::update(UpdatePhase phase) {
    if (phase == upPreparation) {
        QMargins room(0, titleRoom_, 0, 0);
        if (colorBar_) {
            const int w = mOuterRect.width();
            room.setRight(colorBar_->reservedWidth(w, dpi_));
            // The title and the colour bar share the strip above the box, so the larger need
            // counts, not the sum.
            room.setTop(std::max(room.top(), colorBar_->reservedHeight()));
        }
        setMinimumMargins(room);
    }
    if (phase == upLayout) {
        // The outer rect may be unchanged since the last pass, so start from
        // it again rather than from the shrunk box.
        QRect box = mOuterRect.adjusted(mMargins.left(), mMargins.top(), -mMargins.right(), -mMargins.bottom());
        const double xr = std::abs(axis(QCPAxis::atBottom)->range().size());
        const double yr = std::abs(axis(QCPAxis::atLeft)->range().size());
        // A zero range or an empty box would give a useless scale, so the box is then left
        // unshrunk.
        if (aspectEqual_ && xr > 0 && yr > 0 && box.width() > 0 && box.height() > 0) {
            // Pixels per data unit; the axis with more is cut down to the other. A box of 600 by
            // 400 with both ranges 10 has 60 and 40, so the width becomes 40 * 10 = 400 and the
            // left edge moves in by 100.
            const double sx = box.width() / xr, sy = box.height() / yr;
            if (sx > sy) {
                const int w = std::max(1, static_cast<int>(std::lround(sy * xr)));
                box = QRect(box.left() + (box.width() - w) / 2, box.top(), w, box.height());
            } else {
                const int h = std::max(1, static_cast<int>(std::lround(sx * yr)));
                box = QRect(box.left(), box.top() + (box.height() - h) / 2, box.width(), h);
            }
        }
        mRect = box;
        // The colour bar gets the shrunk size, so it has to wait until the box is final. The base
        // class comes last because it passes this box on to the inset layout.
        if (colorBar_) colorBar_->placeBeside(box.width(), box.height(), dpi_);
    }
    QCPAxisRect::update(phase);
}

// ---------------------------------------------------------------- axes

PlotAxes::PlotAxes(QCustomPlot* plot, double dpi) : QObject(plot), plot_(plot), dpi_(dpi) {
    // Each layer is added just above the one named, so overlays must exist before vectors. Layers
    // already present are kept.
    if (!plot->layer(PlotLayers::overlays))
        plot->addLayer(PlotLayers::overlays, plot->layer(PlotLayers::fields), QCustomPlot::limAbove);
    if (!plot->layer(PlotLayers::vectors))
        plot->addLayer(PlotLayers::vectors, plot->layer(PlotLayers::overlays), QCustomPlot::limAbove);
    // This deletes the plot's default axis rect along with its axes. Other code must go through
    // xAxis() and yAxis() here, not through the plot's own members.
    plot->plotLayout()->clear();
    rect_ = new PlotAxisRect(plot);
    rect_->setDpi(dpi);
    plot->plotLayout()->addElement(0, 0, rect_);
    for (QCPAxis* a : rect_->axes()) {
        a->grid()->setVisible(false);
        a->setSubTicks(false);
        a->setTickLengthIn(0);
        a->setTickLengthOut(4);
    }
    // Top and right axes serve as bare lines that close the frame, without ticks or numbers.
    for (auto side : {QCPAxis::atTop, QCPAxis::atRight}) {
        QCPAxis* a = rect_->axis(side);
        a->setVisible(true);
        a->setTicks(false);
        a->setTickLabels(false);
    }
    // These only choose the directions; dragging and zooming also need the matching interactions
    // switched on in the plot.
    rect_->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    rect_->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    // The frame lines follow the main axes.
    connect(xAxis(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), rect_->axis(QCPAxis::atTop),
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(yAxis(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), rect_->axis(QCPAxis::atRight),
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    makeTitle();
}

PlotAxes::~PlotAxes() = default;

QCPAxis* PlotAxes::xAxis() const { return rect_->axis(QCPAxis::atBottom); }
QCPAxis* PlotAxes::yAxis() const { return rect_->axis(QCPAxis::atLeft); }

// Creates an empty title item with a font 1.2 times the plot's, so 14 pixels become 17. A font set
// in points reports no pixel size and is scaled in points instead.
void PlotAxes::makeTitle() {
    title_ = makeBoxTitle(rect_, 6);
    QFont f = plot_->font();
    if (f.pixelSize() > 0) f.setPixelSize(qRound(f.pixelSize() * 1.2));
    else f.setPointSizeF(f.pointSizeF() * 1.2);
    title_->setFont(f);
    updateTitleRoom();
}

void PlotAxes::updateTitleRoom() {
    // An empty title takes no room. The new value is used when update() next prepares a layout.
    rect_->setTitleRoom(title_ && !title_->text().isEmpty() ? QFontMetrics(title_->font()).height() + 8 : 0);
}

// Limits, aspect setting and coordinate formatter survive; pointers to drawn objects handed out
// earlier do not.
void PlotAxes::clear(bool showAxis) {
    removeColorBar();
    plot_->clearPlottables();
    plot_->clearItems();
    // clearItems() has deleted the title along with the other items, so the pointer is dropped and
    // a new title made before anything can use it.
    title_ = nullptr;
    makeTitle();
    setXLabel({});
    setYLabel({});
    setAxisVisible(showAxis);
}

void PlotAxes::setAxisVisible(bool on) {
    axisVisible_ = on;
    for (QCPAxis* a : rect_->axes()) a->setVisible(on);
    // With the axes hidden the box is not filled either, so the transparent face of the canvas
    // shows through.
    rect_->setBackground(on ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
}

// The library keeps a range with its lower end first, so the direction goes into a separate flag:
// (100, 0) is stored as 0 to 100, reversed. Equal limits are refused by the library and leave the
// old range in place.
void PlotAxes::setXLim(double x0, double x1) {
    xAxis()->setRangeReversed(x0 > x1);
    xAxis()->setRange(std::min(x0, x1), std::max(x0, x1));
}

void PlotAxes::setYLim(double y0, double y1) {
    yAxis()->setRangeReversed(y0 > y1);
    yAxis()->setRange(std::min(y0, y1), std::max(y0, y1));
}

void PlotAxes::setLimits(double x0, double x1, double y0, double y1) {
    setXLim(x0, x1);
    setYLim(y0, y1);
}

// Undoes the split made by setXLim(), so a range of 0 to 100 on a reversed axis comes back as
// (100, 0) and can be passed to setXLim() again.
std::pair<double, double> PlotAxes::xLim() const {
    const QCPRange r = xAxis()->range();
    return xAxis()->rangeReversed() ? std::pair{r.upper, r.lower} : std::pair{r.lower, r.upper};
}

std::pair<double, double> PlotAxes::yLim() const {
    const QCPRange r = yAxis()->range();
    return yAxis()->rangeReversed() ? std::pair{r.upper, r.lower} : std::pair{r.lower, r.upper};
}

void PlotAxes::setAspectEqual(bool on) { rect_->setAspectEqual(on); }

void PlotAxes::setTitle(const QString& text) {
    title_->setText(text);
    updateTitleRoom();
}

QString PlotAxes::title() const { return title_->text(); }
void PlotAxes::setXLabel(const QString& text) { xAxis()->setLabel(text); }
void PlotAxes::setYLabel(const QString& text) { yAxis()->setLabel(text); }

PlotImage* PlotAxes::imshow(const NdArray& data, double x0, double x1, double y0, double y1, double vmin, double vmax,
                            const ColorLookup& lookup) {
    // The constructor has already registered the picture with the plot. If setData() throws,
    // removePlottable() both unregisters and deletes it, so no empty picture stays behind.
    auto* img = new PlotImage(xAxis(), yAxis());
    img->setLayer(PlotLayers::fields);
    try {
        img->setData(data);
    } catch (...) {
        plot_->removePlottable(img);
        throw;
    }
    img->setExtent(x0, x1, y0, y1);
    img->setColorLimits(vmin, vmax);
    img->setLookup(lookup);
    return img;
}

namespace {
// A curve that may draw beyond the axes box.
class PlotCurve : public QCPCurve {
public:
    using QCPCurve::QCPCurve;
    // Set per curve by addPolyline(); false lets the line run into the margins, as far as the
    // widget's viewport.
    bool clipped = true;

protected:
    QRect clipRect() const override { return clipped ? QCPCurve::clipRect() : mParentPlot->viewport(); }
};

// Runs a set-up on a new plottable; a failure removes it again.
template <class T, class F> T* made(QCustomPlot* plot, T* item, const char* layer, F&& setup) {
    item->setLayer(layer);
    try {
        setup(item);
    } catch (...) {
        plot->removePlottable(item);
        throw;
    }
    return item;
}
} // namespace

PlotFilledContour* PlotAxes::contourf(FieldGrid field, std::vector<double> levels, std::vector<QRgb> bandColors) {
    return made(plot_, new PlotFilledContour(xAxis(), yAxis()), PlotLayers::fields, [&](PlotFilledContour* c) {
        c->setData(std::move(field), std::move(levels), std::move(bandColors));
    });
}

PlotContourLines* PlotAxes::contour(const FieldGrid& field, std::vector<double> levels, std::vector<QColor> colors,
                                    double width) {
    // Contour lines go on the overlays layer, not with the filled contours, so a picture added
    // later cannot cover them.
    return made(plot_, new PlotContourLines(xAxis(), yAxis()), PlotLayers::overlays, [&](PlotContourLines* c) {
        c->setData(field, std::move(levels), std::move(colors));
        c->setLineWidth(width);
    });
}

PlotQuiver* PlotAxes::quiver(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& u,
                             const std::vector<double>& v, const ArrowStyle& style, const QColor& color) {
    return made(plot_, new PlotQuiver(xAxis(), yAxis()), PlotLayers::vectors, [&](PlotQuiver* q) {
        q->setData(x, y, u, v, style);
        q->setColor(color);
    });
}

PlotStreamlines* PlotAxes::streamplot(FieldGrid u, FieldGrid v, double density, const QColor& color, double width) {
    return made(plot_, new PlotStreamlines(xAxis(), yAxis()), PlotLayers::vectors, [&](PlotStreamlines* s) {
        // The tracing runs inside the set-up so that an exception from it also removes the new
        // item. The grids are moved into the tracer, which lives only until the lines have been
        // taken.
        const StreamlineTracer tracer(std::move(u), std::move(v));
        s->setLines(tracer.streamlines(density));
        s->setColor(color);
        s->setLineWidth(width);
        // The arrow size follows the resolution: 8 at 100 dpi, 16 at 200.
        s->setArrowSize(0.08 * dpi_);
    });
}

QCPCurve* PlotAxes::plot(const std::vector<double>& x, const std::vector<double>& y, const QPen& pen,
                         const QCPScatterStyle& marker) {
    // Checked before the curve is created, so there is nothing to remove when it throws.
    if (x.size() != y.size()) throw std::invalid_argument("x and y differ in length");
    // A curve joins its points in the order given, so x may run backwards or repeat, as closed
    // outlines need; a graph would sort by x. addPolyline() relies on the object being a
    // PlotCurve.
    auto* c = new PlotCurve(xAxis(), yAxis());
    c->setLayer(PlotLayers::overlays);
    c->setSelectable(QCP::stNone);
    c->setData(QVector<double>(x.begin(), x.end()), QVector<double>(y.begin(), y.end()));
    c->setPen(pen);
    c->setScatterStyle(marker);
    return c;
}

QCPItemRect* PlotAxes::addRectangle(const QRectF& r, const QPen& edge, const QBrush& face) {
    auto* item = new QCPItemRect(plot_);
    item->setLayer(PlotLayers::overlays);
    item->setClipAxisRect(rect_);
    item->setSelectable(false);
    // New item positions refer to the plot's default axes, which the constructor removed, so they
    // must be bound to these before the coordinates are set.
    for (auto* p : {item->topLeft, item->bottomRight}) p->setAxes(xAxis(), yAxis());
    // QRectF counts y downwards while data y grows upwards, so bottom(), the larger y, becomes the
    // upper edge. QRectF(0, 0, 4, 2) gives the corners (0, 2) and (4, 0).
    item->topLeft->setCoords(r.left(), r.bottom());
    item->bottomRight->setCoords(r.right(), r.top());
    item->setPen(edge);
    item->setBrush(face);
    return item;
}

QCPCurve* PlotAxes::addPolyline(const std::vector<QPointF>& pts, const QPen& pen, bool closed, bool clipped) {
    std::vector<double> x, y;
    for (const auto& p : pts) x.push_back(p.x()), y.push_back(p.y());
    // Closing repeats the first point, so a triangle has four. An empty list has no first point
    // and stays empty.
    if (closed && !pts.empty()) x.push_back(pts.front().x()), y.push_back(pts.front().y());
    QCPCurve* c = plot(x, y, pen);
    // The cast holds because plot() creates nothing but PlotCurve objects.
    static_cast<PlotCurve*>(c)->clipped = clipped;
    return c;
}

QCPCurve* PlotAxes::addMarkers(const std::vector<QPointF>& pts, const QColor& color, double size,
                               QCPScatterStyle::ScatterShape shape) {
    std::vector<double> x, y;
    for (const auto& p : pts) x.push_back(p.x()), y.push_back(p.y());
    QCPCurve* c = plot(x, y, QPen(color), QCPScatterStyle(shape, color, color, size));
    // The points stay in the curve but no line joins them, leaving just the markers.
    c->setLineStyle(QCPCurve::lsNone);
    return c;
}

QCPItemText* PlotAxes::addText(QPointF pos, const QString& text, const QColor& color, const QFont& font,
                               Qt::Alignment alignment) {
    auto* item = new QCPItemText(plot_);
    item->setLayer(PlotLayers::overlays);
    item->setClipAxisRect(rect_);
    item->setSelectable(false);
    item->position->setAxes(xAxis(), yAxis());
    item->position->setCoords(pos);
    // The alignment names the part of the text that sits on pos; the default left and bottom lets
    // it extend up and to the right.
    item->setPositionAlignment(alignment);
    item->setText(text);
    item->setColor(color);
    item->setFont(font);
    return item;
}

PlotQuiver* PlotAxes::addArrow(QPointF from, QPointF delta, const ArrowStyle& style, const QColor& color) {
    // This is a quiver with a single arrow, so it lies on the vectors layer, above the other
    // overlays.
    return quiver({from.x()}, {from.y()}, {delta.x()}, {delta.y()}, style, color);
}

void PlotAxes::remove(QCPLayerable* item) {
    if (!item) return;
    if (auto* p = qobject_cast<QCPAbstractPlottable*>(item)) {
        if (plot_->hasPlottable(p)) plot_->removePlottable(p);
    } else if (auto* i = qobject_cast<QCPAbstractItem*>(item)) {
        if (plot_->hasItem(i)) plot_->removeItem(i);
    }
}

// Replaces any earlier bar, since the axes hold one at a time. The returned pointer is owned here
// and ends with the next colorbar(), removeColorBar() or clear().
PlotColorBar* PlotAxes::colorbar(const ColorBarScale& scale, const QString& title) {
    removeColorBar();
    colorBar_ = std::make_unique<PlotColorBar>(rect_, scale, title);
    rect_->setColorBar(colorBar_.get());
    return colorBar_.get();
}

void PlotAxes::removeColorBar() {
    // The rect holds a plain pointer that update() uses, so it is cleared before the bar is
    // deleted.
    rect_->setColorBar(nullptr);
    colorBar_.reset();
}

QString PlotAxes::formatCoord(double x, double y) const {
    if (formatCoord_) return formatCoord_(x, y);
    // Six significant digits: 1234.5678 reads as 1234.57.
    return QStringLiteral("x=%1 y=%2").arg(x, 0, 'g', 6).arg(y, 0, 'g', 6);
}

QString PlotAxes::cursorText(QPointF pixel) const {
    // This is the box after shrinking for equal aspect, so the blank strips beside it give no
    // text.
    if (!rect_->rect().contains(pixel.toPoint())) return {};
    const double x = xAxis()->pixelToCoord(pixel.x());
    const double y = yAxis()->pixelToCoord(pixel.y());
    QString text = formatCoord(x, y);
    // The topmost picture under the cursor adds its value.
    for (int k = plot_->plottableCount() - 1; k >= 0; --k) {
        const auto* img = qobject_cast<const PlotImage*>(plot_->plottable(k));
        if (!img || !img->visible()) continue;
        if (const auto v = img->valueAt(x, y)) {
            text += QLatin1Char('\n') + img->cursorText(*v);
            break;
        }
    }
    return text;
}
