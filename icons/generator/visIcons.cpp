// Pictures of the Vis tab: its logo, the switches of its plot tools (view
// results, interrogation windows, common region, minimum subtraction,
// physical units, filled contours, automatic levels and sizes, inverted y),
// the colour buttons, the level and view buttons and the busy cursor.

#include "IconRegistry.h"
#include "Shapes.h"

#include <QLinearGradient>

#include <cmath>

using namespace icongen;

namespace {

const QColor white(255, 255, 255);
const QColor accent(0, 137, 123); // the Vis tab's own colour

// A light key cap under line pictograms, so that their ink reads in the
// light and the dark palette alike.
Drawing onCap(Drawing draw) {
    // The drawing is captured by value, so the returned closure stays usable after this call has
    // ended. The cap is painted before the pictogram, since the other order would cover it.
    return [draw](QPainter& p) {
        tile(p, QColor(236, 239, 243), QRectF(2, 2, 96, 96), 18);
        draw(p);
    };
}

// Colours along a rainbow-like map, t in 0..1.
QColor mapColour(double t) {
    // The hue runs backwards: t = 0 gives 0.67 (blue), t = 0.5 gives 0.335 (green) and t = 1 gives
    // 0 (red). Beyond 1 the hue would turn negative, so callers keep to the range.
    return QColor::fromHsvF(float(0.67 * (1 - t)), 0.85f, 0.95f);
}

// `base` is the midpoint between the feet, and every other measure is a share of `height`. At
// height 76 the feet stand 28.9 to each side and the stroke is about 12 wide. The crossbar stops
// just short of the legs (0.22 against 0.236 of the height), a gap which the stroke width covers.
void letterA(QPainter& p, const QColor& colour, QPointF base, double height) {
    p.setPen(roundPen(colour, height * 0.16));
    const QPointF top = base + QPointF(0, -height);
    p.drawLine(base + QPointF(-height * 0.38, 0), top);
    p.drawLine(top, base + QPointF(height * 0.38, 0));
    p.drawLine(base + QPointF(-height * 0.22, -height * 0.38), base + QPointF(height * 0.22, -height * 0.38));
}

void gradientBar(QPainter& p, const QRectF& r) {
    // The gradient starts at the bottom edge, so low values are blue below and high ones red on
    // top.
    QLinearGradient g(r.bottomLeft(), r.topLeft());
    // Five stops are set because Qt blends linearly between neighbouring colours; with the two end
    // colours alone, the middle would turn purple instead of green.
    for (int k = 0; k <= 4; ++k) g.setColorAt(k / 4.0, mapColour(k / 4.0));
    p.setPen(roundPen(hue::ink, 4));
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);
}

// Corner brackets of a frame.
void corners(QPainter& p, const QRectF& r, double arm, const QColor& colour, double width) {
    // The arrays run in the same corner order, and `d` points from each corner into the frame. For
    // a frame 10..90 with arm 22, the top right corner (90, 10) gets lines to (68, 10) and (90,
    // 32).
    p.setPen(roundPen(colour, width));
    p.setBrush(Qt::NoBrush);
    const QPointF c[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    const QPointF d[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
        p.drawLine(c[k], c[k] + QPointF(d[k].x() * arm, 0));
        p.drawLine(c[k], c[k] + QPointF(0, d[k].y() * arm));
    }
}

void eye(QPainter& p) {
    // A quadratic curve reaches only halfway to its control point, so the lids peak at y 29 and
    // 71, not 8 and 92. The iris, 30 to 70, just fits between them; moving a control point means
    // resizing it.
    QPainterPath lids;
    lids.moveTo(6, 50);
    lids.quadTo(50, 8, 94, 50);
    lids.quadTo(50, 92, 6, 50);
    p.setPen(roundPen(hue::ink, 7));
    p.setBrush(white);
    p.drawPath(lids);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QPointF(50, 50), 20, 20);
    p.setBrush(hue::ink);
    p.drawEllipse(QPointF(50, 50), 9, 9);
}

void windowsGrid(QPainter& p) {
    p.setPen(roundPen(hue::ink, 5));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p.drawRect(QRectF(10 + 27 * i, 10 + 27 * j, 26, 26));
    // The middle cell (10 + 27 = 37) is drawn again after the grid, so that its accent outline
    // lies over the ink of its neighbours.
    p.setPen(roundPen(accent, 7));
    p.drawRect(QRectF(37, 37, 26, 26));
}

void commonRegion(QPainter& p) {
    p.setPen(roundPen(hue::ink, 5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(8, 14, 56, 50));
    p.drawRect(QRectF(36, 36, 56, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    // The frames overlap in the square 36..64. Taking half the pen width of 5 off each side leaves
    // 38.5..61.5, so the fill doesn't cover the outlines.
    p.drawRect(QRectF(38.5, 38.5, 23, 23));
}

void minusMinimum(QPainter& p) {
    p.setPen(roundPen(hue::ink, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRoundedRect(QRectF(8, 8, 62, 62), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(hue::ink);
    for (const QPointF c : {QPointF(24, 26), QPointF(48, 20), QPointF(36, 50), QPointF(58, 46)})
        p.drawEllipse(c, 5, 5);
    // The disc comes after the picture and its dots because it overlaps the lower right corner.
    // Its centre is (74, 74), on which the minus bar is centred too.
    disc(p, hue::error, QRectF(52, 52, 44, 44));
    p.setPen(roundPen(white, 8));
    p.drawLine(QPointF(63, 74), QPointF(85, 74));
}

void ruler(QPainter& p) {
    p.save();
    p.translate(50, 50);
    p.rotate(-35);
    p.setPen(roundPen(hue::ink, 5));
    p.setBrush(hue::folder);
    p.drawRoundedRect(QRectF(-44, -15, 88, 30), 4, 4);
    // Ticks hang from the upper edge at -15. Even ones reach 0 and odd ones stop at -5, giving
    // long and short marks in turn.
    for (int k = 0; k < 8; ++k) {
        const double x = -34 + k * 10;
        p.drawLine(QPointF(x, -15), QPointF(x, k % 2 ? -5 : 0));
    }
    p.restore();
}

void filledContours(QPainter& p) {
    p.setPen(Qt::NoPen);
    // The largest ellipse goes first, as each later one covers the middle of those before it. The
    // radii fall 44, 35, 26, 17, 8 while the colour climbs from blue to red.
    for (int k = 0; k < 5; ++k) {
        const double r = 44 - 9 * k;
        p.setBrush(mapColour(k / 4.0));
        p.drawEllipse(QPointF(50 + 2 * k, 50 - k), r, r * 0.8);
    }
}

void colourArrow(QPainter& p) {
    QLinearGradient g(QPointF(8, 0), QPointF(92, 0));
    g.setColorAt(0, QColor(220, 40, 40));
    g.setColorAt(0.5, QColor(40, 170, 60));
    g.setColorAt(1, QColor(40, 80, 220));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    QPainterPath a;
    a.moveTo(8, 42);
    a.lineTo(60, 42);
    a.lineTo(56, 22);
    a.lineTo(94, 50);
    a.lineTo(56, 78);
    a.lineTo(60, 58);
    a.lineTo(8, 58);
    a.closeSubpath();
    p.drawPath(a);
}

void flipY(QPainter& p) {
    arrow(p, QPointF(50, 46), QPointF(50, 8), hue::ink, 8, 18);
    arrow(p, QPointF(50, 54), QPointF(50, 92), accent, 8, 18);
    p.setPen(roundPen(hue::ink, 4));
    p.drawLine(QPointF(14, 50), QPointF(86, 50));
}

} // namespace

FLUXA_ICON_GROUP(visIcons) {
    r.add(QStringLiteral("vis_logo.png"), [](QPainter& p) {
        tile(p, accent);
        vectorField(p, QRectF(22, 22, 56, 56), white);
    });
    // Pictures with a filled body of their own, such as the eye and the ruler, are registered
    // without the cap; the line pictograms below go through onCap.
    r.addWithOff(QStringLiteral("view.png"), eye);
    r.addWithOff(QStringLiteral("showIW_on.png"), QStringLiteral("showIW_off.png"), onCap(windowsGrid));
    r.addWithOff(QStringLiteral("common_region.png"), onCap(commonRegion));
    r.addWithOff(QStringLiteral("subMIN_on.png"), QStringLiteral("subMIN_off.png"), minusMinimum);
    r.addWithOff(QStringLiteral("measure.png"), ruler);
    r.addWithOff(QStringLiteral("contourf_on.png"), QStringLiteral("contourf_off.png"), filledContours);
    r.add(QStringLiteral("colormap.png"), [](QPainter& p) { gradientBar(p, QRectF(30, 6, 40, 88)); });
    r.add(QStringLiteral("vectorColor.png"), colourArrow);
    // The letter has the same base and height as automatic_on.png in the Output group, which draws
    // its own strokes. Change the two together, or the pair no longer matches.
    r.add(QStringLiteral("automatic_off.png"), onCap([](QPainter& p) { letterA(p, hue::idle, QPointF(50, 88), 76); }));
    r.addWithOff(QStringLiteral("automatic_levels_on.png"), QStringLiteral("automatic_levels_off.png"),
                 onCap([](QPainter& p) {
                     gradientBar(p, QRectF(70, 8, 22, 84));
                     letterA(p, hue::ink, QPointF(34, 88), 76);
                 }));
    r.addWithOff(QStringLiteral("automatic_size_on.png"), QStringLiteral("automatic_size_off.png"),
                 onCap([](QPainter& p) {
                     corners(p, QRectF(10, 10, 80, 80), 22, accent, 7);
                     letterA(p, hue::ink, QPointF(50, 76), 52);
                 }));
    r.add(QStringLiteral("reset_levels.png"), onCap([](QPainter& p) {
        gradientBar(p, QRectF(38, 26, 24, 48));
        p.setPen(roundPen(hue::ink, 7));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counterclockwise from the right. Starting at
        // 120 and sweeping 300 degrees ends at 60, which leaves a gap at the top; the arrow below
        // sits at the 120 degree end.
        p.drawArc(QRectF(10, 10, 80, 80), 120 * 16, 300 * 16);
        arrow(p, QPointF(24, 16), QPointF(10, 30), hue::ink, 7, 16);
    }));
    r.add(QStringLiteral("resize_icon.png"), onCap([](QPainter& p) {
        for (const QPointF d : {QPointF(1, 1), QPointF(-1, 1), QPointF(-1, -1), QPointF(1, -1)})
            arrow(p, QPointF(50, 50) + d * 8, QPointF(50, 50) + d * 36, hue::ink, 8, 20);
    }));
    r.addWithOff(QStringLiteral("flip_y_on.png"), QStringLiteral("flip_y_off.png"), onCap(flipY));
    r.add(QStringLiteral("window.png"), onCap([](QPainter& p) {
        p.setPen(roundPen(hue::ink, 6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(18, 18, 64, 64));
        p.setPen(roundPen(accent, 5));
        p.drawLine(QPointF(50, 28), QPointF(50, 72));
        p.drawLine(QPointF(28, 50), QPointF(72, 50));
    }));
    r.add(QStringLiteral("brush_cursor.png"), [](QPainter& p) {
        p.save();
        p.translate(50, 50);
        // The brush is drawn upright around the origin with its tip at (0, 46). The turn carries
        // the tip to about (17, 83), the lower left of the canvas.
        p.rotate(45);
        p.setPen(roundPen(hue::ink, 4));
        p.setBrush(hue::folder);
        p.drawRoundedRect(QRectF(-7, -46, 14, 50), 5, 5);
        p.setBrush(QColor(180, 180, 190));
        p.drawRect(QRectF(-9, 2, 18, 12));
        p.setBrush(accent);
        QPainterPath tip;
        tip.moveTo(-9, 14);
        tip.lineTo(9, 14);
        tip.quadTo(8, 34, 0, 46);
        tip.quadTo(-8, 34, -9, 14);
        p.drawPath(tip);
        p.restore();
    });
}
