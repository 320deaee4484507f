/*
 * Supplies the parts that drawn layers share on top of QCustomPlot: axis ranges taken from their
 * bounds, a data-to-pixel transform and the clip area. A layer implements dataBounds() and draw().
 * Rescaling reads the bounds through the two range methods, and drawing maps points through
 * dataToPixel(). makeBoxTitle() stands apart and anchors a text to an axes box.
 */
#include "gui/plot/PlotLayerItem.h"

PlotLayerItem::PlotLayerItem(QCPAxis* xAxis, QCPAxis* yAxis) : QCPAbstractPlottable(xAxis, yAxis) {
    setSelectable(QCP::stNone);
    setAntialiasedFill(true);
}

double PlotLayerItem::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange PlotLayerItem::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    const QRectF b = dataBounds();
    // QRectF counts as null when width and height are both zero, so bounds of a single point
    // report no range either.
    foundRange = !b.isNull();
    return foundRange ? QCPRange(b.left(), b.right()) : QCPRange();
}

QCPRange PlotLayerItem::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    const QRectF b = dataBounds();
    foundRange = !b.isNull();
    return foundRange ? QCPRange(b.top(), b.bottom()) : QCPRange();
}

QTransform PlotLayerItem::dataToPixel() const {
    QCPAxis* kx = keyAxis();
    QCPAxis* vy = valueAxis();
    if (!kx || !vy) return {};
    const QCPRange xr = kx->range(), yr = vy->range();
    const double x0 = kx->coordToPixel(xr.lower), x1 = kx->coordToPixel(xr.upper);
    const double y0 = vy->coordToPixel(yr.lower), y1 = vy->coordToPixel(yr.upper);
    const double sx = xr.size() != 0 ? (x1 - x0) / xr.size() : 1.0;
    const double sy = yr.size() != 0 ? (y1 - y0) / yr.size() : 1.0;
    // Maps the lower end of each range onto its pixel. A range of 10 to 20 on pixels 100 to 300
    // gives scale 20 and offset 100 - 200 = -100, so 15 lands on 200.
    return QTransform(sx, 0, 0, sy, x0 - sx * xr.lower, y0 - sy * yr.lower);
}

QRect PlotLayerItem::clipRect() const {
    return clipped_ ? QCPAbstractPlottable::clipRect() : mParentPlot->viewport();
}

QCPItemText* makeBoxTitle(QCPAxisRect* box, int padding) {
    auto* title = new QCPItemText(box->parentPlot());
    title->setClipToAxisRect(false);
    title->position->setType(QCPItemPosition::ptAxisRectRatio);
    title->position->setAxisRect(box);
    title->position->setCoords(0.5, 0);
    title->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    title->setPadding(QMargins(0, 0, 0, padding));
    title->setLayer(QStringLiteral("axes"));
    title->setText(QString()); // the library starts with a placeholder
    return title;
}
