// Pictures of the calibration tool's input tab: the import of target images
// and the import of plane parameters.

#include "IconRegistry.h"
#include "Shapes.h"

using namespace icongen;

FLUXA_ICON_GROUP(calibInputIcons) {
    r.add(QStringLiteral("browse_file_c.png"), [](QPainter& p) {
        // A dot target picture in front of an open folder.
        folder(p, QRectF(4, 20, 80, 66), hue::folder, true);
        p.setPen(roundPen(hue::ink.lighter(130), 4));
        p.setBrush(QColor(250, 250, 250));
        p.drawRoundedRect(QRectF(44, 6, 50, 50), 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(hue::ink);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) p.drawEllipse(QPointF(56 + 13 * i, 18 + 13 * j), 3.6, 3.6);
    });
    r.add(QStringLiteral("plane.png"), [](QPainter& p) {
        // A tilted plane with its normal and the z axis.
        const QPolygonF plane({QPointF(8, 70), QPointF(38, 44), QPointF(92, 44), QPointF(62, 70)});
        p.setPen(roundPen(hue::calibration.darker(130), 4));
        p.setBrush(QColor(hue::calibration.red(), hue::calibration.green(), hue::calibration.blue(), 150));
        p.drawPolygon(plane);
        p.setPen(roundPen(hue::ink.lighter(120), 3));
        for (int k = 1; k < 3; ++k) {
            const double t = k / 3.0;
            p.drawLine(QPointF(8 + 30 * t, 70 - 26 * t), QPointF(62 + 30 * t, 70 - 26 * t));
        }
        arrow(p, QPointF(50, 57), QPointF(50, 10), hue::piv, 6, 16);
    });
}
