#pragma once
// Base of our own plottables: drawn from cached data on an x/y axis pair,
// never selectable, with a data range from their bounds so that rescaling
// the axes finds them.

#include <qcustomplot.h>

#include <QRectF>
#include <QTransform>

// A text centred above an axes box, padding pixels clear of it.
QCPItemText* makeBoxTitle(QCPAxisRect* box, int padding);

class PlotLayerItem : public QCPAbstractPlottable {
    Q_OBJECT
public:
    PlotLayerItem(QCPAxis* xAxis, QCPAxis* yAxis);

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

    // Bounds in data coordinates; an empty (null) rectangle has no range.
    virtual QRectF dataBounds() const = 0;

    // Data to pixel coordinates of the current axes (linear axes).
    QTransform dataToPixel() const;

    // Whether drawing stops at the axes box (on by default).
    void setClipped(bool on) { clipped_ = on; }

protected:
    QRect clipRect() const override;
    void drawLegendIcon(QCPPainter*, const QRectF&) const override {}

private:
    bool clipped_ = true;
};
