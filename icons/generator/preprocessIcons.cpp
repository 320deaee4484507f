// Pictures of the pre-processing tab: the timing of camera frames and laser
// pulses for a sequence of separate pairs (two lasers), and for time-resolved
// sequences with one or two lasers. The tab stretches each to 400 x 180.

#include "IconRegistry.h"
#include "Shapes.h"

#include <QPainterPath>

using namespace icongen;

namespace {

constexpr double W = 400, H = 180; // the label's shape
constexpr double t0 = 92, t1 = 388; // time axis
const QColor paper(252, 252, 250);
const QColor frameFill(214, 230, 245);
const QColor laser1(39, 174, 96);
const QColor laser2(230, 126, 34);

struct Row {
    const char* name;
    double y; // baseline
};
constexpr Row cameraRow{"camera", 52};
constexpr Row laser1Row{"laser 1", 112};
constexpr Row laser2Row{"laser 2", 160};

// The canvas in label coordinates, a sheet behind it so that it reads on any palette.
void canvas(QPainter& p, bool secondLaser) {
    p.scale(100.0 / W, 100.0 / H);
    p.setPen(QPen(hue::ink.lighter(170), 2));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(2, 2, W - 4, H - 4), 10, 10);
    QFont f;
    f.setPixelSize(17);
    p.setFont(f);
    p.setPen(hue::ink);
    for (const Row& r : {cameraRow, laser1Row, laser2Row}) {
        if (&r == &laser2Row && !secondLaser) continue;
        p.drawText(QRectF(10, r.y - 24, 78, 24), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(r.name));
        p.setPen(QPen(hue::ink.lighter(200), 1.5));
        p.drawLine(QPointF(t0, r.y), QPointF(t1, r.y));
        p.setPen(hue::ink);
    }
}

// One camera exposure from a to b.
void frame(QPainter& p, double a, double b) {
    p.setPen(QPen(hue::piv, 2));
    p.setBrush(frameFill);
    p.drawRect(QRectF(a, cameraRow.y - 30, b - a, 30));
}

// A short laser pulse at time t on its row.
void pulse(QPainter& p, double t, const Row& row, const QColor& colour) {
    QPainterPath path;
    path.moveTo(t - 5, row.y);
    path.lineTo(t, row.y - 34);
    path.lineTo(t + 5, row.y);
    path.closeSubpath();
    p.setPen(QPen(colour.darker(130), 1.5));
    p.setBrush(colour);
    p.drawPath(path);
}

} // namespace

FLUXA_ICON_GROUP(preprocessPictures) {
    // Separate pairs: each pair straddles two frames, one pulse of each laser.
    r.add(QStringLiteral("laser_NTR.png"), [](QPainter& p) {
        canvas(p, true);
        for (double start : {t0 + 4, t0 + 154}) {
            frame(p, start, start + 60);
            frame(p, start + 62, start + 122);
            pulse(p, start + 54, laser1Row, laser1);
            pulse(p, start + 68, laser2Row, laser2);
        }
    }, 400);
    // Time-resolved, one laser: a pulse in every frame, evenly spaced.
    r.add(QStringLiteral("laser_TR_single.png"), [](QPainter& p) {
        canvas(p, false);
        for (int k = 0; k < 6; ++k) {
            const double a = t0 + 4 + k * 49;
            frame(p, a, a + 47);
            pulse(p, a + 23.5, laser1Row, laser1);
        }
    }, 400);
    // Time-resolved, two lasers: the lasers take turns, frame by frame.
    r.add(QStringLiteral("laser_TR_double.png"), [](QPainter& p) {
        canvas(p, true);
        for (int k = 0; k < 6; ++k) {
            const double a = t0 + 4 + k * 49;
            frame(p, a, a + 47);
            if (k % 2 == 0)
                pulse(p, a + 23.5, laser1Row, laser1);
            else
                pulse(p, a + 23.5, laser2Row, laser2);
        }
    }, 400);
}
