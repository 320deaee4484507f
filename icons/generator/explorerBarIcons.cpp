// Pictures of the explorer's action bars (save comes with the main
// window's pictures): information, save as,
// close a project, copy for a folder loop, restore, delete.

#include "IconRegistry.h"
#include "Shapes.h"

namespace {

using namespace icongen;

// Registers six pictures for the explorer's action bars as painter callbacks under their file
// names; the painting happens later, when main.cpp calls each one. Coordinates are on a canvas of
// 100 by 100 units whatever the pixel size, with y growing downwards. The two helpers leave their
// pen and brush set on the painter, so a drawing that goes on with its own shapes sets them anew.
const QColor white(255, 255, 255);
const QColor accent(41, 128, 185);

// A floppy disk.
void disk(QPainter& p, const QRectF& box) {
    // One unit is a hundredth of the box's width and serves for y as well, so the box's height is
    // not used. A box 84 wide gives 0.84, and pen widths shrink with it.
    const double u = box.width() / 100.0;
    auto at = [&](double x, double y) { return QPointF(box.left() + x * u, box.top() + y * u); };
    QPainterPath body;
    body.moveTo(at(8, 8));
    body.lineTo(at(76, 8));
    body.lineTo(at(92, 24));
    body.lineTo(at(92, 92));
    body.lineTo(at(8, 92));
    body.closeSubpath();
    p.setPen(roundPen(hue::ink, 5 * u));
    p.setBrush(accent);
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawRect(QRectF(at(24, 8), at(70, 34)));
    p.setBrush(accent.darker(130));
    p.drawRect(QRectF(at(56, 12), at(66, 30)));
    p.setBrush(white);
    p.drawRoundedRect(QRectF(at(20, 52), at(80, 88)), 4 * u, 4 * u);
}

void bin(QPainter& p, bool crossed) {
    p.setPen(roundPen(hue::ink, 6));
    p.setBrush(QColor(200, 205, 210));
    QPainterPath can;
    can.moveTo(22, 28);
    can.lineTo(78, 28);
    can.lineTo(72, 94);
    can.lineTo(28, 94);
    can.closeSubpath();
    p.drawPath(can);
    p.drawLine(QPointF(12, 24), QPointF(88, 24));
    p.drawLine(QPointF(40, 24), QPointF(42, 10));
    p.drawLine(QPointF(42, 10), QPointF(58, 10));
    p.drawLine(QPointF(58, 10), QPointF(60, 24));
    for (const double x : {38.0, 50.0, 62.0})
        p.drawLine(QPointF(x, 40), QPointF(x, 82));
    if (crossed) cross(p, hue::error, 12, 0.6);
}

} // namespace

FLUXA_ICON_GROUP(explorerBars) {
    r.add(QStringLiteral("information.png"), [](QPainter& p) {
        disc(p, accent);
        p.setPen(roundPen(white, 12));
        p.drawLine(QPointF(50, 46), QPointF(50, 74));
        p.drawPoint(QPointF(50, 27));
    });
    r.add(QStringLiteral("saveas.png"), [](QPainter& p) {
        disk(p, QRectF(0, 0, 84, 84));
        // A pencil over the corner: a new name.
        p.save();
        // The pencil is drawn along +x in a turned frame, so it rises to the right. Its tip at
        // local (-6, 0) lands near (62, 96) and its end at x = 48 near (100, 58), just inside the
        // canvas.
        p.translate(66, 92);
        p.rotate(-45);
        p.setPen(roundPen(hue::ink, 4));
        p.setBrush(QColor(241, 176, 15));
        p.drawRect(QRectF(8, -7, 40, 14));
        QPolygonF tip({QPointF(8, -7), QPointF(8, 7), QPointF(-6, 0)});
        p.setBrush(QColor(250, 220, 170));
        p.drawPolygon(tip);
        p.restore();
    });
    r.add(QStringLiteral("close_project.png"), [](QPainter& p) {
        folder(p, QRectF(4, 14, 80, 68), hue::folder, false);
        p.setPen(QPen(white, 6));
        p.setBrush(hue::error);
        p.drawEllipse(QRectF(52, 52, 44, 44));
        p.setPen(roundPen(white, 7));
        p.drawLine(QPointF(64, 64), QPointF(84, 84));
        p.drawLine(QPointF(84, 64), QPointF(64, 84));
    });
    r.add(QStringLiteral("process_loop.png"), [](QPainter& p) {
        // Two arrows chasing each other round the folders.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 10, Qt::SolidLine, Qt::FlatCap));
        // Angles are sixteenths of a degree, anticlockwise from three o'clock. The arcs cover 30
        // to 170 and 210 to 350 degrees, which leaves gaps of 40 degrees at the left and right for
        // the heads.
        p.drawArc(QRectF(14, 14, 72, 72), 30 * 16, 140 * 16);
        p.drawArc(QRectF(14, 14, 72, 72), 210 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawPolygon(QPolygonF({QPointF(8, 38), QPointF(30, 38), QPointF(17, 58)}));
        // The first head turned half round the centre, (x, y) to (100 - x, 100 - y); move both
        // together.
        p.drawPolygon(QPolygonF({QPointF(92, 62), QPointF(70, 62), QPointF(83, 42)}));
    });
    r.add(QStringLiteral("restore.png"), [](QPainter& p) {
        bin(p, false);
        arrow(p, QPointF(50, 80), QPointF(50, 36), hue::done, 10, 22);
    });
    r.add(QStringLiteral("delete.png"), [](QPainter& p) { bin(p, false); });
}
