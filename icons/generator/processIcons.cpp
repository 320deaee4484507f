// Pictures of the Process tab: the configuration-file export, the plus and
// minus toggles, the custom-type pencil, the iteration table's plot, the
// tab's close button and the custom dialog's import button (delete and
// restore come from the explorer's bar).

#include "IconRegistry.h"
#include "Shapes.h"

#include <cmath>

using namespace icongen;

namespace {

const QColor white(255, 255, 255);
const QColor paper(250, 250, 252);

// A floppy disk: the frame, the shutter and the label.
void disk(QPainter& p, const QColor& body) {
    QPainterPath outline;
    outline.moveTo(12, 10);
    outline.lineTo(76, 10);
    outline.lineTo(90, 24);
    outline.lineTo(90, 90);
    outline.lineTo(12, 90);
    outline.closeSubpath();
    p.setPen(roundPen(hue::ink, 5));
    p.setBrush(body);
    p.drawPath(outline);
    p.setBrush(paper);
    p.drawRect(QRectF(28, 10, 40, 24));
    p.setBrush(hue::ink);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(54, 15, 8, 14));
    p.setPen(roundPen(hue::ink, 4));
    p.setBrush(paper);
    p.drawRect(QRectF(24, 52, 54, 38));
}

// A text file with numbered lines and a folded corner.
void cfgSheet(QPainter& p, const QRectF& r) {
    QPainterPath sheet;
    const double fold = r.width() * 0.3;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(roundPen(hue::ink, 4));
    p.setBrush(paper);
    p.drawPath(sheet);
    p.setPen(roundPen(hue::piv, 4));
    for (int k = 0; k < 4; ++k) {
        const double y = r.top() + fold + 6 + k * 10;
        p.drawLine(QPointF(r.left() + 7, y), QPointF(r.right() - 7 - (k % 2) * 8, y));
    }
}

void plusSign(QPainter& p, const QColor& colour) {
    p.setPen(roundPen(colour, 14));
    p.drawLine(QPointF(50, 18), QPointF(50, 82));
    p.drawLine(QPointF(18, 50), QPointF(82, 50));
}

void minusSign(QPainter& p, const QColor& colour) {
    p.setPen(roundPen(colour, 14));
    p.drawLine(QPointF(18, 50), QPointF(82, 50));
}

void pencil(QPainter& p) {
    p.save();
    p.translate(50, 50);
    p.rotate(45);
    p.setPen(roundPen(hue::ink, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(-10, -40, 20, 56));
    p.setBrush(hue::ink);
    p.drawRect(QRectF(-10, -44, 20, 10));
    QPainterPath tip;
    tip.moveTo(-10, 16);
    tip.lineTo(10, 16);
    tip.lineTo(0, 38);
    tip.closeSubpath();
    p.setBrush(white);
    p.drawPath(tip);
    p.restore();
}

// Two response curves falling from 1 over a frequency axis.
void mtfPlot(QPainter& p) {
    tile(p, QColor(236, 239, 243), QRectF(2, 2, 96, 96), 14);
    p.setPen(roundPen(hue::ink, 5));
    p.drawLine(QPointF(14, 12), QPointF(14, 86));
    p.drawLine(QPointF(14, 86), QPointF(90, 86));
    const QColor colours[] = {hue::piv, hue::error};
    for (int c = 0; c < 2; ++c) {
        QPainterPath curve;
        for (int k = 0; k <= 30; ++k) {
            const double x = k / 30.0;
            const double y = c == 0 ? std::exp(-3.0 * x * x) : std::exp(-6.0 * x * x) * std::cos(2.0 * x);
            const QPointF pt(16 + 72 * x, 82 - 64 * y);
            if (k == 0) curve.moveTo(pt);
            else curve.lineTo(pt);
        }
        p.setPen(roundPen(colours[c], 5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
    }
}

} // namespace

FLUXA_ICON_GROUP(processIcons) {
    r.add(QStringLiteral("save_cfg.png"), [](QPainter& p) {
        disk(p, QColor(190, 198, 210));
        cfgSheet(p, QRectF(46, 40, 46, 56));
    });
    r.add(QStringLiteral("plus.png"), [](QPainter& p) { plusSign(p, hue::done.darker(115)); });
    r.add(QStringLiteral("minus.png"), [](QPainter& p) { minusSign(p, hue::error); });
    r.add(QStringLiteral("pencil_bw.png"), pencil);
    r.add(QStringLiteral("mtplt.png"), mtfPlot);
    // The custom types dialog: import a file.
    r.add(QStringLiteral("import.png"), [](QPainter& p) {
        cfgSheet(p, QRectF(14, 8, 56, 70));
        arrow(p, QPointF(86, 50), QPointF(50, 86), hue::piv, 9, 22);
    });
    r.add(QStringLiteral("close.png"), [](QPainter& p) {
        disc(p, QColor(200, 204, 210));
        cross(p, hue::ink, 10, 0.7);
    });
}
