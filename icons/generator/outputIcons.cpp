// Pictures of the Output tab: the folder browser, the automatic
// reshape switch, the turn and mirror tools of images and velocity fields
// and the three preview pictures (axes, a particle image, the image with
// vectors). The previews are drawn in the middle band of the canvas: the tab
// cuts that band out (3:2 for the images, 10:7 for the axes).

#include "IconRegistry.h"
#include "Shapes.h"

#include <QPainterPath>

#include <cmath>

using namespace icongen;

namespace {

const QColor accent(192, 57, 43); // the Output tab's own colour
const QColor velocity(41, 128, 185);

Drawing onCap(Drawing draw) {
    return [draw](QPainter& p) {
        tile(p, QColor(236, 239, 243), QRectF(2, 2, 96, 96), 18);
        draw(p);
    };
}

// A small picture frame with a marked corner, so that a turn or a mirror
// shows in the tool's icon.
void framedPicture(QPainter& p, const QRectF& r, const QColor& mark) {
    p.setPen(roundPen(hue::ink, 4));
    p.setBrush(QColor(214, 234, 248));
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawPolygon(QPolygonF({r.topLeft(), r.topLeft() + QPointF(r.width() * 0.5, 0),
                             r.topLeft() + QPointF(0, r.height() * 0.5)}));
}

// A quarter-turn arrow around the centre; clockwise when `clockwise`.
void turnArrow(QPainter& p, bool clockwise, const QColor& colour) {
    p.save();
    if (clockwise) {
        p.translate(100, 0);
        p.scale(-1, 1);
    }
    p.setPen(roundPen(colour, 7));
    p.setBrush(Qt::NoBrush);
    // From the right side over the top to the left side, counterclockwise.
    p.drawArc(QRectF(12, 12, 76, 76), 0 * 16, 150 * 16);
    p.restore();
    const double a = 160.0 * M_PI / 180.0;
    const QPointF tipPoint(50 + 38 * std::cos(a), 50 - 38 * std::sin(a));
    const QPointF tail(50 + 38 * std::cos(a - 0.5), 50 - 38 * std::sin(a - 0.5));
    QPointF t = tipPoint + (tipPoint - tail) * 0.9, s = tail;
    if (clockwise) {
        t.setX(100 - t.x());
        s.setX(100 - s.x());
    }
    arrow(p, s, t, colour, 7, 20);
}

void turnTool(QPainter& p, bool clockwise, bool ofVelocity) {
    if (ofVelocity) {
        arrow(p, QPointF(34, 66), QPointF(66, 40), velocity, 7, 18);
    } else {
        framedPicture(p, QRectF(32, 38, 36, 36), accent);
    }
    turnArrow(p, clockwise, hue::ink);
}

// A mirror: a dashed axis with two arrows facing away from it; `across` the
// vertical axis (left-right) or the horizontal one (up-down).
void mirrorTool(QPainter& p, bool leftRight, const QColor& colour) {
    p.save();
    if (!leftRight) {
        p.translate(50, 50);
        p.rotate(90);
        p.translate(-50, -50);
    }
    QPen dash = roundPen(hue::ink, 4);
    dash.setDashPattern({2, 2});
    p.setPen(dash);
    p.drawLine(QPointF(50, 8), QPointF(50, 92));
    arrow(p, QPointF(42, 50), QPointF(10, 50), colour, 8, 20);
    arrow(p, QPointF(58, 50), QPointF(90, 50), colour.darker(130), 8, 20);
    p.restore();
}

// The particle picture of the previews, in the band y 16.7 .. 83.3: dots on
// a dark ground and a bright corner mark at the top left.
void particles(QPainter& p) {
    const QRectF band(0, 100.0 / 6, 100, 200.0 / 3);
    QLinearGradient g(band.topLeft(), band.bottomRight());
    g.setColorAt(0, QColor(40, 44, 60));
    g.setColorAt(1, QColor(20, 22, 30));
    p.setPen(QPen(QColor(120, 120, 130), 1.2));
    p.setBrush(g);
    p.drawRect(band.adjusted(0.6, 0.6, -0.6, -0.6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    unsigned seed = 12345u;
    for (int k = 0; k < 70; ++k) {
        seed = seed * 1103515245u + 12345u;
        const double x = 4 + (seed >> 8) % 92;
        seed = seed * 1103515245u + 12345u;
        const double y = band.top() + 4 + (seed >> 8) % int(band.height() - 8);
        const double r = 0.8 + ((seed >> 4) % 3) * 0.5;
        p.drawEllipse(QPointF(x, y), r, r);
    }
    p.setBrush(QColor(241, 196, 15));
    p.drawPolygon(
        QPolygonF({band.topLeft(), band.topLeft() + QPointF(24, 0), band.topLeft() + QPointF(0, 24)}));
}

// A shear flow: arrows to the right, longer towards the top.
void shearVectors(QPainter& p) {
    const double top = 100.0 / 6;
    for (int i = 0; i < 4; ++i) {
        const double y = top + 12 + i * 14;
        const double length = 30 - i * 6;
        for (int j = 0; j < 3; ++j) {
            const double x = 14 + j * 30;
            arrow(p, QPointF(x, y), QPointF(x + length, y), QColor(46, 204, 113), 2.6, 7);
        }
    }
}

} // namespace

FLUXA_ICON_GROUP(outputIcons) {
    r.add(QStringLiteral("browse_folder_c.png"),
          [](QPainter& p) { folder(p, QRectF(6, 14, 88, 72), hue::folder, true); });
    r.add(QStringLiteral("automatic_on.png"), onCap([](QPainter& p) {
              p.setPen(roundPen(accent, 12));
              const QPointF base(50, 88);
              const double h = 76;
              const QPointF top = base + QPointF(0, -h);
              p.drawLine(base + QPointF(-h * 0.38, 0), top);
              p.drawLine(top, base + QPointF(h * 0.38, 0));
              p.drawLine(base + QPointF(-h * 0.22, -h * 0.38), base + QPointF(h * 0.22, -h * 0.38));
          }));
    r.add(QStringLiteral("rotate_counter.png"), onCap([](QPainter& p) { turnTool(p, false, false); }));
    r.add(QStringLiteral("rotate_clock.png"), onCap([](QPainter& p) { turnTool(p, true, false); }));
    r.add(QStringLiteral("mirror_x.png"), onCap([](QPainter& p) { mirrorTool(p, true, accent); }));
    r.add(QStringLiteral("mirror_y.png"), onCap([](QPainter& p) { mirrorTool(p, false, accent); }));
    r.add(QStringLiteral("rotate_v_counter.png"), onCap([](QPainter& p) { turnTool(p, false, true); }));
    r.add(QStringLiteral("rotate_v_clock.png"), onCap([](QPainter& p) { turnTool(p, true, true); }));
    r.add(QStringLiteral("mirror_u.png"), onCap([](QPainter& p) { mirrorTool(p, true, velocity); }));
    r.add(QStringLiteral("mirror_v.png"), onCap([](QPainter& p) { mirrorTool(p, false, velocity); }));

    r.add(
        QStringLiteral("axes.png"),
        [](QPainter& p) {
            // Origin at the lower left of the 10:7 band (y 15 .. 85).
            const QPointF o(8, 80);
            arrow(p, o, QPointF(44, 80), QColor(231, 76, 60), 3, 9);
            arrow(p, o, QPointF(8, 44), QColor(46, 204, 113), 3, 9);
            QFont f;
            f.setPixelSize(12);
            f.setBold(true);
            p.setFont(f);
            p.setPen(QColor(231, 76, 60));
            p.drawText(QPointF(44, 76), QStringLiteral("x"));
            p.setPen(QColor(46, 204, 113));
            p.drawText(QPointF(12, 46), QStringLiteral("y"));
        },
        200);
    r.add(QStringLiteral("background.png"), particles, 180);
    r.add(
        QStringLiteral("background_vectors.png"),
        [](QPainter& p) {
            particles(p);
            shearVectors(p);
        },
        180);
}
