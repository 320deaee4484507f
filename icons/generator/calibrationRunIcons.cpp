// Pictures of the calibration tool's Vis tab: the point searches, the fit,
// the maximum-error functions, the grid-limit copy and the mask switch.

#include "IconRegistry.h"
#include "Shapes.h"

#include <QBrush>
#include <QPen>

using namespace icongen;

namespace {

const QColor white(255, 255, 255);
const QColor cap(236, 239, 243);

// A few dots of a target on a light cap.
void dots(QPainter& p, const QRectF& box, int n, const QColor& colour) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double step = box.width() / n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            p.drawEllipse(QPointF(box.left() + (j + 0.5) * step, box.top() + (i + 0.5) * step), step * 0.18, step * 0.18);
    p.restore();
}

void ring(QPainter& p, QPointF c, double r, const QColor& colour, double width) {
    p.save();
    p.setPen(roundPen(colour, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.restore();
}

FLUXA_ICON_GROUP(calibrationRunIcons) {
    r.add(QStringLiteral("find_all_planes.png"), [](QPainter& p) {
        tile(p, cap, QRectF(2, 2, 96, 96), 18);
        for (int k = 2; k >= 0; --k) {
            const QRectF box(14 + 10 * k, 14 + 10 * k, 52, 52);
            p.setPen(roundPen(hue::ink, 3));
            p.setBrush(white);
            p.drawRect(box);
            dots(p, box.adjusted(4, 4, -4, -4), 3, hue::ink);
        }
        ring(p, QPointF(50, 50), 12, hue::error, 5);
    });
    r.add(QStringLiteral("find_plane.png"), [](QPainter& p) {
        tile(p, cap, QRectF(2, 2, 96, 96), 18);
        p.setPen(roundPen(hue::ink, 3));
        p.setBrush(white);
        p.drawRect(QRectF(16, 16, 68, 68));
        dots(p, QRectF(20, 20, 60, 60), 4, hue::ink);
        ring(p, QPointF(27.5, 72.5), 10, hue::error, 5);
    });
    r.add(QStringLiteral("calibrate.png"), [](QPainter& p) {
        tile(p, cap, QRectF(2, 2, 96, 96), 18);
        p.setBrush(hue::calibration);
        p.setPen(Qt::NoPen);
        p.drawPath(gearPath(QPointF(50, 50), 40, 30, 12, 9));
        dots(p, QRectF(38, 38, 24, 24), 2, white);
    });
    r.add(QStringLiteral("focusErrr.png"), [](QPainter& p) {
        tile(p, cap, QRectF(2, 2, 96, 96), 18);
        ring(p, QPointF(50, 50), 32, hue::warning.darker(130), 6);
        p.setPen(roundPen(hue::warning.darker(130), 6));
        p.drawRect(QRectF(36, 36, 28, 28));
        for (const QPointF d : {QPointF(0, -1), QPointF(0, 1), QPointF(-1, 0), QPointF(1, 0)})
            p.drawLine(QPointF(50, 50) + d * 36, QPointF(50, 50) + d * 46);
    });
    r.add(QStringLiteral("deleteErr.png"), [](QPainter& p) {
        tile(p, cap, QRectF(2, 2, 96, 96), 18);
        ring(p, QPointF(44, 44), 26, hue::warning.darker(130), 6);
        disc(p, hue::error, QRectF(54, 54, 40, 40));
        p.setPen(roundPen(white, 7));
        p.drawLine(QPointF(64, 74), QPointF(84, 74));
    });
    r.add(QStringLiteral("copygrid.png"), [](QPainter& p) {
        tile(p, cap, QRectF(2, 2, 96, 96), 18);
        for (const QRectF box : {QRectF(12, 12, 48, 48), QRectF(40, 40, 48, 48)}) {
            p.setPen(roundPen(hue::ink, 3));
            p.setBrush(white);
            p.drawRect(box);
            p.setPen(QPen(hue::piv, 3, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(9, 9, -9, -9));
        }
    });
    r.add(QStringLiteral("mask.png"), [](QPainter& p) {
        tile(p, cap, QRectF(2, 2, 96, 96), 18);
        QRadialGradient g(QPointF(50, 50), 40);
        g.setColorAt(0, white);
        g.setColorAt(0.45, QColor(150, 150, 150));
        g.setColorAt(1, QColor(20, 20, 20));
        p.setPen(roundPen(hue::ink, 3));
        p.setBrush(g);
        p.drawRect(QRectF(12, 12, 76, 76));
    });
}

} // namespace
