/*
 * Paints named pictograms with a few shared helpers and supplies them as icons when no icon file
 * is found. load looks for the file first and otherwise calls draw, which scales a 64-unit grid to
 * the requested size, sets the pen and hands over to drawShape. The helpers draw with whatever pen
 * and brush are current, so colour and line width are decided in one place.
 */
#include "gui/plot/PlotIcons.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace PlotIcons {

// Each name here has a matching branch in drawShape; a name without one would give a blank icon
// when its file is absent.
QStringList canvasIconFiles() {
    return {QStringLiteral("copy.png"),      QStringLiteral("open_new_window.png"), QStringLiteral("scale_down.png"),
            QStringLiteral("scale_up.png"),  QStringLiteral("scale_all.png"),       QStringLiteral("show_all.png"),
            QStringLiteral("align_all.png"), QStringLiteral("close_all.png"),       QStringLiteral("open_image.png"),
            QStringLiteral("open_result.png")};
}

namespace {

// All drawings on a 64 x 64 grid.
void sheet(QPainter& p, QRectF r) { p.drawRoundedRect(r, 3, 3); }

// Draws the shaft and a filled head that reaches 2 units past the end point. With head 10 the
// wings sit 10 units back and 6 units to either side.
void arrow(QPainter& p, QPointF from, QPointF to, double head = 9) {
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // A zero length has no direction and would divide by zero below.
    if (len == 0) return;
    const QPointF t = d / len, n(-t.y(), t.x());
    QPolygonF tip{to + t * 2, to - t * head + n * head * 0.6, to - t * head - n * head * 0.6};
    p.save();
    p.setBrush(p.pen().color());
    p.drawPolygon(tip);
    p.restore();
}

void magnifier(QPainter& p, QPointF c, double r) {
    p.drawEllipse(c, r, r);
    // Unit vector pointing down and to the right, so the handle starts exactly on the rim and runs
    // 16 units outwards.
    const QPointF k(std::sqrt(0.5), std::sqrt(0.5));
    p.drawLine(c + k * r, c + k * (r + 16));
}

void windows(QPainter& p, int n) {
    // Goes from back to front: the window at (8, 8) comes last, and its white fill hides the parts
    // of the others beneath it.
    for (int k = n - 1; k >= 0; --k) {
        const QRectF r(8 + 8 * k, 8 + 8 * k, 40, 30);
        p.save();
        p.setBrush(Qt::white);
        sheet(p, r);
        p.drawLine(r.topLeft() + QPointF(0, 7), r.topRight() + QPointF(0, 7));
        p.restore();
    }
}

// Picks the drawing by exact name; an unknown name draws nothing. Some branches change the pen
// without restoring it, which is harmless only because each drawing has its own painter.
void drawShape(QPainter& p, const QString& name) {
    if (name == QLatin1String("copy.png")) {
        p.save();
        // The white fill lets the front sheet cover the lines of the one behind.
        p.setBrush(Qt::white);
        sheet(p, {20, 6, 34, 40});
        sheet(p, {10, 18, 34, 40});
        p.restore();
    } else if (name == QLatin1String("open_new_window.png")) {
        sheet(p, {6, 14, 44, 42});
        p.drawLine(QPointF(6, 22), QPointF(50, 22));
        arrow(p, {30, 40}, {56, 10});
    } else if (name == QLatin1String("scale_down.png") || name == QLatin1String("scale_up.png")) {
        magnifier(p, {26, 26}, 16);
        p.drawLine(QPointF(18, 26), QPointF(34, 26));
        // Both scale icons share the lens and the minus bar; the upright stroke turns it into a
        // plus.
        if (name == QLatin1String("scale_up.png")) p.drawLine(QPointF(26, 18), QPointF(26, 34));
    } else if (name == QLatin1String("scale_all.png")) {
        windows(p, 2);
        arrow(p, {36, 36}, {58, 58}, 8);
    } else if (name == QLatin1String("show_all.png")) {
        windows(p, 3);
    } else if (name == QLatin1String("align_all.png")) {
        // Tiles start at 6 and 34 and are 24 wide, which leaves a gap of 4 between them.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) sheet(p, {6.0 + 28 * j, 6.0 + 28 * i, 24, 24});
    } else if (name == QLatin1String("close_all.png")) {
        windows(p, 2);
        QPen pen = p.pen();
        // A heavier stroke makes the cross stand out from the windows under it.
        pen.setWidthF(6);
        p.setPen(pen);
        p.drawLine(QPointF(34, 34), QPointF(58, 58));
        p.drawLine(QPointF(58, 34), QPointF(34, 58));
    } else if (name == QLatin1String("open_image.png")) {
        sheet(p, {6, 10, 52, 44});
        QPainterPath m;
        m.moveTo(10, 50);
        m.lineTo(26, 28);
        m.lineTo(36, 40);
        m.lineTo(44, 32);
        m.lineTo(54, 50);
        m.closeSubpath();
        p.save();
        p.setBrush(p.pen().color());
        p.drawPath(m);
        p.drawEllipse(QPointF(44, 20), 4, 4);
        p.restore();
    } else if (name == QLatin1String("open_result.png")) {
        sheet(p, {6, 6, 52, 52});
        QPen pen = p.pen();
        // Nine small arrows need a thinner line than the default 4 units to stay distinct.
        pen.setWidthF(3);
        p.setPen(pen);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const QPointF c(16 + 16 * j, 16 + 16 * i);
                // The slope changes by row: the top arrows rise by 6 units, the middle ones by 2,
                // and the bottom ones fall by 2.
                arrow(p, c - QPointF(5, -3 + i * 2), c + QPointF(6, -3 + i * 2), 5);
            }
    } else if (name == QLatin1String("home")) {
        QPolygonF roof{{8, 30}, {32, 8}, {56, 30}};
        p.drawPolyline(roof);
        p.drawRect(QRectF(16, 28, 32, 28));
        p.drawRect(QRectF(28, 40, 8, 16));
    } else if (name == QLatin1String("back")) {
        arrow(p, {54, 32}, {10, 32}, 14);
    } else if (name == QLatin1String("forward")) {
        arrow(p, {10, 32}, {54, 32}, 14);
    } else if (name == QLatin1String("pan")) {
        arrow(p, {32, 32}, {32, 6}, 10);
        arrow(p, {32, 32}, {32, 58}, 10);
        arrow(p, {32, 32}, {6, 32}, 10);
        arrow(p, {32, 32}, {58, 32}, 10);
    } else if (name == QLatin1String("zoom")) {
        magnifier(p, {26, 26}, 17);
        QPen pen = p.pen();
        pen.setWidthF(2.5);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        // The dashed square is centred in the lens, and its corners, about 11 units out, stay
        // inside the radius of 17.
        p.drawRect(QRectF(18, 18, 16, 16));
    } else if (name == QLatin1String("save")) {
        p.drawRoundedRect(QRectF(8, 8, 48, 48), 4, 4);
        p.drawRect(QRectF(18, 8, 26, 16));
        p.drawRect(QRectF(16, 34, 32, 22));
    }
}

} // namespace

QImage draw(const QString& name, const QColor& color, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen scales with the drawing: at size 32 the factor is 0.5, and the 4-unit line becomes 2
    // pixels wide.
    p.scale(size / 64.0, size / 64.0);
    QPen pen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawShape(p, name);
    return img;
}

// The two parts are joined as they are, so folder must end with its own separator. The colour
// affects only the drawn fallback, not an icon read from a file.
QIcon load(const QString& folder, const QString& file, const QColor& color) {
    const QString path = folder + file;
    if (QFileInfo::exists(path)) return QIcon(path);
    return QIcon(QPixmap::fromImage(draw(file, color)));
}

} // namespace PlotIcons
