// Pictures of the project explorer: process and step types, status marks,
// the project, workspace, bin and page pictures, the queue switch's gear.

#include "IconRegistry.h"
#include "Shapes.h"

#include <QConicalGradient>
#include <QRadialGradient>

#include <cmath>

using namespace icongen;

namespace {

// Paints and registers the project explorer's pictures: type glyphs on tiles or discs, status
// marks, tree marks, containers and two animations. The groups at the end tie file names to
// callbacks, which main.cpp later runs on a canvas of 100 by 100 units. Helpers that move or turn
// the painter save and restore it, so their shifts do not leak into what is drawn next. The still
// gear and the turning one share a helper, so a change to its shape shows in both.
const QColor white(255, 255, 255);
// Both squares are centred on (50, 50). The one for discs is smaller because a circle has less
// room towards the corners: a square of side 50 reaches 35.4 units from the centre, one of side 56
// reaches 39.6.
const QRectF glyphInTile(22, 22, 56, 56);
const QRectF glyphInDisc(25, 25, 50, 50);

// A status mark: a disc of the label's colour with its sign.
Drawing statusDisc(const QColor& colour, const std::function<void(QPainter&)>& sign) {
    // Captured by value, because the drawing runs long after registration, when the arguments of
    // this call are gone.
    return [colour, sign](QPainter& p) {
        disc(p, colour, QRectF(6, 6, 88, 88));
        sign(p);
    };
}

void clockHands(QPainter& p, const QColor& colour) {
    p.save();
    p.setPen(roundPen(colour, 8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(50, 50), 27, 27);
    p.drawLine(QPointF(50, 50), QPointF(50, 33));
    // The long hand points to twelve and the short one, 13 right and 7 down, to about four
    // o'clock.
    p.drawLine(QPointF(50, 50), QPointF(63, 57));
    p.restore();
}

void trashCan(QPainter& p, bool open) {
    // The open can differs in colour as well as in its lid; the stripes and the lid are derived
    // from this one colour.
    const QColor body = open ? hue::error : hue::idle;
    p.save();
    p.setPen(Qt::NoPen);
    QPainterPath can;
    can.moveTo(22, 34);
    can.lineTo(78, 34);
    can.lineTo(72, 90);
    can.quadTo(71, 95, 66, 95);
    can.lineTo(34, 95);
    can.quadTo(29, 95, 28, 90);
    can.closeSubpath();
    p.setBrush(body);
    p.drawPath(can);
    p.setPen(roundPen(body.lighter(150), 5));
    for (const double x : {38.0, 50.0, 62.0})
        p.drawLine(QPointF(x, 44), QPointF(x, 85));
    p.setPen(Qt::NoPen);
    p.setBrush(body.darker(115));
    if (open) {
        // The lid turns about a point near its left end, so its right end swings up. Its
        // rectangles are in this turned frame, not in canvas units like those of the closed lid.
        p.translate(24, 26);
        p.rotate(-28);
        p.drawRoundedRect(QRectF(-4, -8, 60, 9), 3, 3);
        p.drawRoundedRect(QRectF(20, -15, 16, 9), 3, 3);
    } else {
        p.drawRoundedRect(QRectF(16, 22, 68, 9), 3, 3);
        p.drawRoundedRect(QRectF(40, 14, 20, 10), 3, 3);
    }
    p.restore();
}

void documentWithPlus(QPainter& p) {
    p.save();
    QPainterPath sheet;
    sheet.moveTo(20, 8);
    sheet.lineTo(58, 8);
    sheet.lineTo(78, 28);
    sheet.lineTo(78, 90);
    sheet.lineTo(20, 90);
    sheet.closeSubpath();
    p.setPen(roundPen(hue::ink.lighter(160), 4));
    p.setBrush(QColor(250, 250, 250));
    p.drawPath(sheet);
    p.setBrush(QColor(220, 224, 230));
    p.drawPolygon(QPolygonF({QPointF(58, 8), QPointF(58, 28), QPointF(78, 28)}));
    p.setPen(roundPen(QColor(200, 205, 212), 4));
    for (const double y : {40.0, 52.0, 64.0})
        p.drawLine(QPointF(30, y), QPointF(56, y));
    // Painted last so that it covers the sheet's lower right corner and the end of the third text
    // line.
    disc(p, hue::done, QRectF(50, 56, 40, 40));
    p.setPen(roundPen(white, 6));
    p.drawLine(QPointF(70, 66), QPointF(70, 86));
    p.drawLine(QPointF(60, 76), QPointF(80, 76));
    p.restore();
}

void linkRing(QPainter& p, const QPointF& centre, double angle, const QColor& colour) {
    p.save();
    p.translate(centre);
    p.rotate(angle);
    p.setPen(roundPen(colour, 9));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(-24, -12, 48, 24), 12, 12);
    p.restore();
}

void curvedArrow(QPainter& p, bool forward) {
    p.save();
    if (forward) {
        // Mirrors the drawing: x becomes 100 - x, so the head's corner at 12 lands at 88. The
        // shift must come before the scaling, or the arrow would end up left of the canvas.
        p.translate(100, 0);
        p.scale(-1, 1);
    }
    const QColor colour(120, 126, 136);
    QPainterPath arc;
    // The shaft starts inside the head's triangle, which is painted afterwards and hides the round
    // end of the line.
    arc.moveTo(30, 42);
    arc.cubicTo(45, 24, 82, 26, 84, 56);
    arc.cubicTo(85, 74, 68, 84, 52, 84);
    p.setPen(roundPen(colour, 10));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(12, 30), QPointF(44, 24), QPointF(30, 58)}));
    p.restore();
}

void gear(QPainter& p, double angle) {
    p.save();
    p.setPen(QPen(QColor(88, 92, 100), 4));
    p.setBrush(QColor(246, 247, 249));
    p.drawPath(gearPath(QPointF(50, 50), 46, 34, 12, 8, angle));
    p.restore();
}

void spinner(QPainter& p, int k, int n) {
    disc(p, hue::running, QRectF(4, 4, 92, 92));
    p.save();
    // The gradient and the arc start at the same angle and must turn together. White fades to
    // nothing at 0.75 of the circle, which is where the arc of 270 degrees ends. Angles grow
    // anticlockwise, so the minus sign makes the ring run clockwise: k = 4 of n = 16 starts at -90
    // degrees. Frame n would equal frame 0, so the loop closes without a jump.
    QConicalGradient g(QPointF(50, 50), -360.0 * k / n);
    g.setColorAt(0, white);
    g.setColorAt(0.75, QColor(255, 255, 255, 0));
    p.setPen(QPen(QBrush(g), 11, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(24, 24, 52, 52), int(-360.0 * k / n * 16), int(270 * 16));
    p.restore();
}

} // namespace

// Processes sit on a tile and steps on a disc. Calibration, minimum and PIV use the same hue and
// glyph in both groups, so a change to one belongs in the other too.
FLUXA_ICON_GROUP(processTypes) {
    r.add(QStringLiteral("min_proc.png"), [](QPainter& p) {
        tile(p, hue::minimum);
        imageStack(p, glyphInTile, white, hue::minimum);
    });
    r.add(QStringLiteral("piv_proc.png"), [](QPainter& p) {
        tile(p, hue::piv);
        vectorField(p, glyphInTile, white);
    });
    r.add(QStringLiteral("cal_proc.png"), [](QPainter& p) {
        tile(p, hue::calibration);
        dotTarget(p, glyphInTile, white);
    });
    r.add(QStringLiteral("spiv_proc.png"), [](QPainter& p) {
        tile(p, hue::stereo);
        stereoGlyph(p, glyphInTile, white);
    });
}

FLUXA_ICON_GROUP(stepTypes) {
    r.addWithOff(QStringLiteral("cal_step.png"), [](QPainter& p) {
        disc(p, hue::calibration);
        dotTarget(p, glyphInDisc, white);
    });
    r.addWithOff(QStringLiteral("min_step.png"), [](QPainter& p) {
        disc(p, hue::minimum);
        imageStack(p, glyphInDisc, white, hue::minimum);
    });
    r.addWithOff(QStringLiteral("piv_step.png"), [](QPainter& p) {
        disc(p, hue::piv);
        vectorField(p, glyphInDisc, white);
    });
    r.addWithOff(QStringLiteral("disp_step.png"), [](QPainter& p) {
        disc(p, hue::disparity);
        laserSheet(p, glyphInDisc, white);
    });
}

FLUXA_ICON_GROUP(statusMarks) {
    r.add(QStringLiteral("completed.png"), statusDisc(hue::done, [](QPainter& p) { tick(p, white, 11); }));
    r.add(QStringLiteral("issue.png"), statusDisc(hue::error, [](QPainter& p) { exclamation(p, white, 11, 22, 58); }));
    r.add(QStringLiteral("running.png"), statusDisc(hue::running, [](QPainter& p) {
              playTriangle(p, white, QRectF(35, 28, 38, 44));
          }));
    r.add(QStringLiteral("warning_circle.png"), statusDisc(hue::warning, [](QPainter& p) {
              exclamation(p, hue::ink, 11, 22, 58);
          }));
    r.add(QStringLiteral("running_warn.png"), [](QPainter& p) {
        disc(p, hue::running, QRectF(6, 6, 88, 88));
        // Smaller and further up and left than in the plain running mark, to make room for the
        // badge.
        playTriangle(p, white, QRectF(30, 26, 36, 42));
        // A small warning badge at the lower right.
        p.setPen(QPen(white, 4));
        p.setBrush(hue::warning);
        p.drawEllipse(QRectF(56, 56, 40, 40));
        p.setPen(roundPen(hue::ink, 7));
        p.drawLine(QPointF(76, 65), QPointF(76, 79));
        p.drawPoint(QPointF(76, 88));
    });
    r.add(QStringLiteral("paused.png"), statusDisc(hue::paused, [](QPainter& p) {
              pauseBars(p, white, QRectF(32, 28, 36, 44));
          }));
    r.add(QStringLiteral("queue.png"), statusDisc(hue::queue, [](QPainter& p) { clockHands(p, white); }));
    r.add(QStringLiteral("uninitialized.png"), [](QPainter& p) {
        // Qt counts dash lengths in pen widths, so another width also changes how many dashes fit
        // round the circle.
        p.setPen(QPen(hue::idle, 9, Qt::DashLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(10, 10, 80, 80));
        p.setPen(Qt::NoPen);
        p.setBrush(hue::idle);
        for (const double x : {32.0, 50.0, 68.0})
            p.drawEllipse(QPointF(x, 50), 6, 6);
    });
    r.add(QStringLiteral("warning.png"), [](QPainter& p) {
        QPainterPath triangle;
        triangle.moveTo(50, 8);
        triangle.lineTo(94, 88);
        triangle.lineTo(6, 88);
        triangle.closeSubpath();
        // The outline has the fill's colour and only serves to round the corners. It adds 4 units
        // on each side, so the base reaches down to 92.
        p.setPen(QPen(hue::warning, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(hue::warning);
        p.drawPath(triangle);
        exclamation(p, hue::ink, 9, 34, 62);
    });
    r.add(QStringLiteral("redx.png"), [](QPainter& p) { cross(p, hue::error, 14, 1.6); });
    r.add(QStringLiteral("greenv.png"), [](QPainter& p) { tick(p, hue::done, 14, 1.5); });
}

FLUXA_ICON_GROUP(treeMarks) {
    r.add(QStringLiteral("linked.png"), [](QPainter& p) {
        const QColor colour(52, 140, 219);
        // The centres lie 36.8 units apart along the rings' own direction. Each ring is 48 long,
        // so they overlap by about 11 units and read as a chain; another angle needs other
        // centres.
        linkRing(p, QPointF(37, 63), -45, colour);
        linkRing(p, QPointF(63, 37), -45, colour);
    });
    r.add(QStringLiteral("unedited.png"), [](QPainter& p) {
        // A sparkle: the step is as it was made.
        QPainterPath star;
        star.moveTo(50, 6);
        // The control points lie close to the centre and pull each side inwards, which gives four
        // sharp points.
        star.quadTo(56, 44, 94, 50);
        star.quadTo(56, 56, 50, 94);
        star.quadTo(44, 56, 6, 50);
        star.quadTo(44, 44, 50, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(241, 176, 15));
        p.drawPath(star);
    });
    r.add(QStringLiteral("undo.png"), [](QPainter& p) { curvedArrow(p, false); });
    r.add(QStringLiteral("redo.png"), [](QPainter& p) { curvedArrow(p, true); });
    r.add(QStringLiteral("gear.png"), [](QPainter& p) { gear(p, 0); });
}

FLUXA_ICON_GROUP(containers) {
    r.add(QStringLiteral("project.png"), [](QPainter& p) { folder(p, QRectF(6, 14, 88, 74), hue::folder, false); });
    r.add(QStringLiteral("workspace.png"), [](QPainter& p) {
        // Stacked layers: the projects of a workspace.
        const QColor colour(84, 110, 140);
        // Runs from the lowest layer to the top one, so that each covers part of the layer below.
        // The top corners are at y = 46, 26 and 6.
        for (int k = 2; k >= 0; --k) {
            const double y = 22 + 20 * k;
            QPolygonF layer({QPointF(50, y - 16), QPointF(92, y + 4), QPointF(50, y + 24), QPointF(8, y + 4)});
            p.setPen(QPen(white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The layers get darker downwards: factor 140 for the top, 100 (unchanged) for the
            // middle and 80 for the lowest, and Qt darkens when the factor is below 100.
            p.setBrush(k == 0 ? colour.lighter(140) : colour.lighter(100 + 20 * (1 - k)));
            p.drawPolygon(layer);
        }
    });
    r.add(QStringLiteral("bin_off.png"), [](QPainter& p) { trashCan(p, false); });
    r.add(QStringLiteral("bin_on.png"), [](QPainter& p) { trashCan(p, true); });
    r.add(QStringLiteral("new.png"), [](QPainter& p) { documentWithPlus(p); });
    r.add(QStringLiteral("open.png"), [](QPainter& p) { folder(p, QRectF(6, 14, 88, 74), hue::folder, true); });
    r.add(QStringLiteral("icon_Fluxa.png"), [](QPainter& p) { fluxaLogo(p); }, 256);
}

FLUXA_ICON_GROUP(animations) {
    // The angle runs from 0 to just below 45, because k stops at n - 1. The loop closes smoothly
    // only while the gear looks the same after an eighth of a turn.
    r.addAnimation(QStringLiteral("gear.gif"), 38, 12, 60, [](QPainter& p, int k, int n) { gear(p, 45.0 * k / n); });
    r.addAnimation(QStringLiteral("running.gif"), 40, 16, 60, spinner);
}
