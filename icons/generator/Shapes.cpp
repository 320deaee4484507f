/*
 * Draws the building blocks of the icons with a QPainter: plain marks placed around the canvas
 * centre at (50, 50), and glyphs whose parts are fractions of a box given by the caller. Larger
 * glyphs are put together from smaller helpers, so a change to the arrow also shows in the vector
 * field and the stereo glyph. Later parts paint over earlier ones, which makes the order of the
 * calls part of the picture. The painter's pen, brush, transform and opacity are the same after a
 * call as before it.
 */
#include "Shapes.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>

#include <cmath>

namespace icongen {

// Round caps reach half the pen width beyond the end points of a line, so strokes need that much
// room around their coordinates.
QPen roundPen(const QColor& colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

namespace {
// The gradient is tied to the coordinates of rect, from slightly lighter at the top to slightly
// darker at the bottom. Pass the rectangle that is then filled, or the shading will not line up
// with the shape.
QBrush shaded(const QColor& colour, const QRectF& rect) {
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, colour.lighter(112));
    g.setColorAt(1, colour.darker(108));
    return QBrush(g);
}
} // namespace

void tile(QPainter& p, const QColor& colour, const QRectF& rect, double radius) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(shaded(colour, rect));
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

void disc(QPainter& p, const QColor& colour, const QRectF& rect) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(shaded(colour, rect));
    p.drawEllipse(rect);
    p.restore();
}

void arrow(QPainter& p, QPointF a, QPointF b, const QColor& colour, double width, double head) {
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // Without a length there is no direction, and the division below would fail; nothing is drawn.
    if (length <= 0) return;
    const QPointF u = d / length;
    const QPointF n(-u.y(), u.x());
    // The head's base lies head units behind the tip. From (10, 50) to (90, 50) with a head of 20,
    // the base is at (70, 50) and the barbs are at (70, 62) and (70, 38).
    const QPointF base = b - u * head;
    p.save();
    p.setPen(roundPen(colour, width));
    // The shaft runs a little way into the head, so no gap shows between them, yet it stops short
    // of b and leaves the tip sharp.
    p.drawLine(a, base + u * (head * 0.3));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({b, base + n * (head * 0.6), base - n * (head * 0.6)}));
    p.restore();
}

void tick(QPainter& p, const QColor& colour, double width, double scale) {
    p.save();
    p.translate(50, 50);
    p.scale(scale, scale);
    // The painter's scale also widens the pen, so the width is divided by it first: 12 at scale
    // 1.5 gives a pen of 8, drawn 12 wide. The scale must not be zero.
    p.setPen(roundPen(colour, width / scale));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(-22, 2);
    path.lineTo(-7, 17);
    path.lineTo(23, -15);
    p.drawPath(path);
    p.restore();
}

void cross(QPainter& p, const QColor& colour, double width, double scale) {
    p.save();
    p.translate(50, 50);
    p.scale(scale, scale);
    // As in tick, the stroke keeps its width at any scale. At scale 1 the strokes run from 33 to
    // 67 in both directions.
    p.setPen(roundPen(colour, width / scale));
    p.drawLine(QPointF(-17, -17), QPointF(17, 17));
    p.drawLine(QPointF(-17, 17), QPointF(17, -17));
    p.restore();
}

void exclamation(QPainter& p, const QColor& colour, double width, double top, double bottom) {
    p.save();
    p.setPen(roundPen(colour, width));
    p.drawLine(QPointF(50, top), QPointF(50, bottom));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The dot hangs below the end of the bar and grows with the width. With width 10 and bottom
    // 60, the bar's cap ends at 65 and the dot covers 69.8 to 82.2, so the whole mark reaches 2.22
    // widths below bottom.
    p.drawEllipse(QPointF(50, bottom + width * 1.6), width * 0.62, width * 0.62);
    p.restore();
}

void playTriangle(QPainter& p, const QColor& colour, const QRectF& box) {
    p.save();
    // An outline in the fill colour rounds the corners. It adds 0.04 of the box width around the
    // triangle, so the tip, top and bottom reach slightly past the box.
    p.setPen(roundPen(colour, box.width() * 0.08));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({box.topLeft() + QPointF(box.width() * 0.12, 0),
                             QPointF(box.right(), box.center().y()),
                             box.bottomLeft() + QPointF(box.width() * 0.12, 0)}));
    p.restore();
}

void pauseBars(QPainter& p, const QColor& colour, const QRectF& box) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Two bars of 0.32 leave a gap of 0.36: in a box 50 wide, bars of 16 and a gap of 18.
    const double w = box.width() * 0.32;
    p.drawRoundedRect(QRectF(box.left(), box.top(), w, box.height()), w * 0.3, w * 0.3);
    p.drawRoundedRect(QRectF(box.right() - w, box.top(), w, box.height()), w * 0.3, w * 0.3);
    p.restore();
}

QPainterPath gearPath(QPointF centre, double outer, double inner, double hole, int teeth, double angle) {
    // Per tooth: up the flank, across the top, down the other flank.
    static constexpr double fractions[4] = {0.0, 0.16, 0.46, 0.62};
    // The four fractions are parts of this pitch. With 8 teeth it is 45 degrees, so the first
    // tooth has its corners at 0, 7.2, 20.7 and 27.9 degrees, and the straight line to the next
    // tooth's start forms the gap.
    const double pitch = 360.0 / teeth;
    QPainterPath path;
    for (int k = 0; k < teeth; ++k)
        for (int m = 0; m < 4; ++m) {
            const double a = qDegreesToRadians(angle + pitch * (k + fractions[m]));
            // The two middle corners are the top of the tooth, the outer two its foot.
            const double r = (m == 1 || m == 2) ? outer : inner;
            const QPointF q = centre + QPointF(std::cos(a) * r, std::sin(a) * r);
            if (k == 0 && m == 0) path.moveTo(q);
            else path.lineTo(q);
        }
    path.closeSubpath();
    path.addEllipse(centre, hole, hole);
    // Odd-even filling leaves the inner circle open, whichever way the two outlines run.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

void vectorField(QPainter& p, const QRectF& box, const QColor& colour) {
    // A swirl over a uniform flow: the picture of a velocity field.
    const double step = box.width() / 3.0;
    const double width = box.width() * 0.075;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double x = -1 + i, y = -1 + j;
            const QPointF c(box.left() + step * (i + 0.5), box.top() + step * (j + 0.5));
            // The rightward part is strongest in the top row, 0.9, and weakest in the bottom row,
            // 0.2. It never reaches zero, so the length divided by below is never zero either.
            QPointF v(0.55 - 0.35 * y, 0.35 * x);
            const double len = std::hypot(v.x(), v.y());
            // Keeps the direction only: each arrow is 0.84 of a cell long and centred in its cell,
            // so neighbours in a row do not touch.
            v = v / len * (step * 0.42);
            arrow(p, c - v, c + v, colour, width, step * 0.34);
        }
}

void imageStack(QPainter& p, const QRectF& box, const QColor& colour, const QColor& background) {
    // Three frames of a sequence; particles on the front one.
    const double w = box.width() * 0.66, h = box.height() * 0.56;
    // The offsets share out the space one frame leaves free, so that three frames just fill the
    // box: the width of 0.66 plus twice 0.17 makes 1.
    const double dx = (box.width() - w) / 2, dy = (box.height() - h) / 2;
    const double line = box.width() * 0.065;
    p.save();
    // From back to front, so that each frame covers part of the one behind. Frame 2 sits at the
    // top right, frame 0 at the bottom left.
    for (int k = 2; k >= 0; --k) {
        const QRectF r(box.left() + dx * k, box.top() + dy * (2 - k), w, h);
        p.setPen(roundPen(colour, line));
        // The front frame is filled with the line colour, which lets the dots in the background
        // colour stand out on it.
        p.setBrush(k == 0 ? QBrush(colour) : QBrush(background));
        p.drawRoundedRect(r, line * 1.2, line * 1.2);
    }
    const QRectF front(box.left(), box.top() + dy * 2, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    // Per dot: its place as fractions of the front frame's width and height, then its radius as a
    // fraction of the width, which keeps it round.
    const double dots[][3] = {{0.22, 0.3, 0.07}, {0.55, 0.22, 0.05}, {0.78, 0.45, 0.07},
                              {0.35, 0.7, 0.06}, {0.65, 0.75, 0.05}};
    for (const auto& d : dots)
        p.drawEllipse(QPointF(front.left() + front.width() * d[0], front.top() + front.height() * d[1]),
                      front.width() * d[2], front.width() * d[2]);
    p.restore();
}

void dotTarget(QPainter& p, const QRectF& box, const QColor& colour) {
    // A calibration plate: a grid of dots, the centre one marked.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double step = box.width() / 3.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const QPointF c(box.left() + step * (i + 0.5), box.top() + step * (j + 0.5));
            const double r = (i == 1 && j == 1) ? step * 0.3 : step * 0.2;
            p.drawEllipse(c, r, r);
        }
    p.setPen(roundPen(colour, box.width() * 0.05));
    p.setBrush(Qt::NoBrush);
    // The ring passes between the centre dot, which ends at 0.3 of a step, and its neighbours,
    // which begin at 0.8.
    p.drawEllipse(box.center(), step * 0.48, step * 0.48);
    p.restore();
}

void stereoGlyph(QPainter& p, const QRectF& box, const QColor& colour) {
    // Two cameras looking at one field: two lenses above three vectors.
    p.save();
    // Heights are fractions of the width too, so the box's own height has no effect here.
    const double w = box.width();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (const double x : {0.2, 0.8}) {
        const QPointF c(box.left() + w * x, box.top() + w * 0.14);
        p.drawRoundedRect(QRectF(c.x() - w * 0.13, c.y() - w * 0.1, w * 0.26, w * 0.2), w * 0.04, w * 0.04);
        // The light cone starts slightly inside the camera body, so the two join without a seam.
        // It narrows to a point just on its own side of the middle.
        p.drawPolygon(QPolygonF({QPointF(c.x() - w * 0.06, c.y() + w * 0.08), QPointF(c.x() + w * 0.06, c.y() + w * 0.08),
                                 QPointF(box.center().x() + (x < 0.5 ? -w * 0.05 : w * 0.05), box.top() + w * 0.55)}));
    }
    const double y0 = box.top() + w * 0.72;
    for (int k = 0; k < 3; ++k) {
        const double x = box.left() + w * (0.12 + 0.3 * k);
        // The factor k - 1 tilts the arrows: the first slopes down, the second is level and the
        // third rises.
        arrow(p, QPointF(x, y0 + w * 0.08 * (k - 1)), QPointF(x + w * 0.24, y0 - w * 0.08 * (k - 1)), colour,
              w * 0.07, w * 0.13);
    }
    p.restore();
}

void laserSheet(QPainter& p, const QRectF& box, const QColor& colour) {
    // A tilted light sheet and the two rays that meet on it.
    p.save();
    const double w = box.width();
    const QPolygonF sheet({QPointF(box.left() + w * 0.05, box.top() + w * 0.72),
                           QPointF(box.left() + w * 0.35, box.top() + w * 0.5),
                           QPointF(box.left() + w * 0.95, box.top() + w * 0.5),
                           QPointF(box.left() + w * 0.65, box.top() + w * 0.72)});
    QColor translucent = colour;
    // Only the fill is translucent; the outline and the rays keep the colour as given.
    translucent.setAlphaF(0.55);
    p.setPen(roundPen(colour, w * 0.05));
    p.setBrush(translucent);
    p.drawPolygon(sheet);
    // The centre of the sheet, the mean of its four corners. Move it along with them, or the rays
    // miss the sheet.
    const QPointF hit(box.left() + w * 0.5, box.top() + w * 0.61);
    p.setPen(roundPen(colour, w * 0.06));
    p.drawLine(QPointF(box.left() + w * 0.12, box.top() + w * 0.08), hit);
    p.drawLine(QPointF(box.left() + w * 0.88, box.top() + w * 0.08), hit);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(box.left() + w * 0.12, box.top() + w * 0.08), w * 0.08, w * 0.08);
    p.drawEllipse(QPointF(box.left() + w * 0.88, box.top() + w * 0.08), w * 0.08, w * 0.08);
    p.drawEllipse(hit, w * 0.06, w * 0.06);
    p.restore();
}

void sheet(QPainter& p, const QRectF& r, const QColor& edge) {
    QPainterPath s;
    // The top right corner is cut off at 45 degrees: 14.4 units for a sheet 48 wide.
    const double fold = r.width() * 0.3;
    s.moveTo(r.topLeft());
    s.lineTo(r.right() - fold, r.top());
    s.lineTo(r.right(), r.top() + fold);
    s.lineTo(r.bottomRight());
    s.lineTo(r.bottomLeft());
    s.closeSubpath();
    p.save();
    p.setPen(roundPen(edge, 4));
    p.setBrush(QColor(250, 250, 250));
    p.drawPath(s);
    p.restore();
}

void copiedSheets(QPainter& p, const QColor& back, const QColor& front) {
    // The back sheet must come first, since the opaque front one, set 24 units right and down,
    // hides its lower right part. Together they cover 14 to 86 across and 8 to 92 down.
    sheet(p, QRectF(14, 8, 48, 60), back);
    sheet(p, QRectF(38, 32, 48, 60), front);
}

void folder(QPainter& p, const QRectF& box, const QColor& colour, bool open) {
    p.save();
    const double w = box.width(), h = box.height();
    p.setPen(Qt::NoPen);
    // Back with its tab.
    QPainterPath back;
    back.moveTo(box.left(), box.top() + h * 0.12);
    back.quadTo(box.left(), box.top(), box.left() + w * 0.08, box.top());
    back.lineTo(box.left() + w * 0.36, box.top());
    back.lineTo(box.left() + w * 0.46, box.top() + h * 0.12);
    back.lineTo(box.right() - w * 0.06, box.top() + h * 0.12);
    back.quadTo(box.right(), box.top() + h * 0.12, box.right(), box.top() + h * 0.2);
    back.lineTo(box.right(), box.bottom() - h * 0.06);
    back.quadTo(box.right(), box.bottom(), box.right() - w * 0.06, box.bottom());
    back.lineTo(box.left() + w * 0.06, box.bottom());
    back.quadTo(box.left(), box.bottom(), box.left(), box.bottom() - h * 0.06);
    back.closeSubpath();
    // The back is darker than the flap, so the two stay apart where they meet.
    p.setBrush(colour.darker(118));
    p.drawPath(back);
    // A sheet of paper inside.
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(QRectF(box.left() + w * 0.1, box.top() + h * 0.2, w * 0.8, h * 0.5), w * 0.03, w * 0.03);
    // Front flap.
    QPolygonF front;
    // The flap hides the lower part of the paper and leaves a strip showing above it: 0.1 of the
    // height when closed, 0.18 when open. The open flap leans right and goes 0.02 of the width
    // past the box.
    if (open)
        front << QPointF(box.left() + w * 0.14, box.top() + h * 0.38) << QPointF(box.right() + w * 0.02, box.top() + h * 0.38)
              << QPointF(box.right() - w * 0.1, box.bottom()) << QPointF(box.left(), box.bottom());
    else
        front << QPointF(box.left(), box.top() + h * 0.3) << QPointF(box.right(), box.top() + h * 0.3)
              << QPointF(box.right(), box.bottom()) << QPointF(box.left(), box.bottom());
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, colour.lighter(115));
    g.setColorAt(1, colour);
    p.setBrush(g);
    QPainterPath flap;
    flap.addPolygon(front);
    flap.closeSubpath();
    p.drawPath(flap);
    p.restore();
}

// The application mark: a vortex on a blue disc.
void fluxaLogo(QPainter& p) {
    p.save();
    // The bright spot sits up and left of the centre. The radius of 70 just covers the farthest
    // edge of the disc, about 67.6 away, so the dark end is reached only there.
    QRadialGradient g(QPointF(38, 32), 70);
    g.setColorAt(0, QColor(80, 190, 255));
    g.setColorAt(1, QColor(20, 70, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(4, 4, 92, 92));
    // Streamlines of a vortex.
    p.setPen(roundPen(QColor(255, 255, 255), 6));
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 3; ++k) {
        QPainterPath s;
        const double r0 = 10 + 11 * k;
        for (int i = 0; i <= 40; ++i) {
            // Each line turns through 4.2 radians, about 240 degrees, and starts 2.1 radians after
            // the one before.
            const double t = i / 40.0 * 4.2 + k * 2.1;
            // The radius grows with the angle, which makes a spiral: the first line goes from 10
            // to 24.7.
            const double r = r0 + 3.5 * t;
            const QPointF q(50 + r * std::cos(t), 50 + r * std::sin(t) * 0.8);
            if (i == 0) s.moveTo(q);
            else s.lineTo(q);
        }
        // Outer lines are fainter: 1, 0.75 and 0.5.
        p.setOpacity(1.0 - 0.25 * k);
        p.drawPath(s);
    }
    p.restore();
}

} // namespace icongen
