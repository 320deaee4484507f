// Pictures of the Input tab's image-list panel: its tool buttons, the
// operation marks shown while a list operation runs, the editing mark and
// the animation of a locked panel.

#include "IconRegistry.h"
#include "Shapes.h"

#include <cmath>

using namespace icongen;

namespace {

// Paints and registers the Input tab's pictures: list tools, clipboard and sorting marks, folder
// scanning and import, and the ring of dots for a locked panel. Most are put together from a few
// shared shapes, such as a sheet, list rows, a pencil and scissors, placed by a box or a tip
// point. Order matters throughout, since later shapes cover earlier ones. The helpers restore the
// painter after their own changes, while the callbacks set pen and brush for what they draw
// directly.
const QColor paper(250, 250, 250);
const QColor accent(41, 128, 185);
const QColor lines(120, 128, 140);

// A sheet with a folded corner and `rows` lines of text.
void sheet(QPainter& p, const QRectF& box, int rows = 3) {
    p.save();
    const double fold = box.width() * 0.3;
    QPainterPath path;
    path.moveTo(box.topLeft());
    path.lineTo(box.right() - fold, box.top());
    path.lineTo(box.right(), box.top() + fold);
    path.lineTo(box.bottomRight());
    path.lineTo(box.bottomLeft());
    path.closeSubpath();
    p.setPen(roundPen(hue::ink.lighter(150), 4));
    p.setBrush(paper);
    p.drawPath(path);
    p.setPen(roundPen(lines, 4));
    // The guard keeps a sheet without rows from dividing by zero; such a sheet stays blank. For a
    // box of 60 by 80 at top 6 with three rows, the fold is 18, the step (80 - 18 - 8) / 3 = 18,
    // and the lines lie at y = 28, 46 and 64.
    const double step = (box.height() - fold - 8) / std::max(1, rows);
    for (int k = 0; k < rows; ++k) {
        const double y = box.top() + fold + 4 + step * k;
        p.drawLine(QPointF(box.left() + 8, y), QPointF(box.right() - 8, y));
    }
    p.restore();
}

// A list: rows of a bullet and a line.
void listRows(QPainter& p, const QRectF& box, int rows, const QColor& colour) {
    p.save();
    const double step = box.height() / rows;
    for (int k = 0; k < rows; ++k) {
        // Half a step centres each row in its share of the box: height 70 with four rows gives
        // steps of 17.5 and a first row 8.75 below the top. Bullets are always 10 units high, so
        // rows closer than that run into each other.
        const double y = box.top() + step * (k + 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(box.left() + 5, y), 5, 5);
        p.setPen(roundPen(colour, 6));
        p.drawLine(QPointF(box.left() + 18, y), QPointF(box.right(), y));
    }
    p.restore();
}

void pencil(QPainter& p, QPointF tip, double length, double angle) {
    p.save();
    // Moves the origin to the tip first, so that the turn leaves the tip in place. Negative angles
    // raise the other end.
    p.translate(tip);
    p.rotate(angle);
    // Drawn along +x from the tip.
    p.setPen(roundPen(hue::ink, 2.5));
    p.setBrush(QColor(250, 214, 120));
    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(14, -7), QPointF(14, 7)}));
    p.setBrush(QColor(243, 156, 18));
    // The length includes the 14 units of the point and the 12 of the eraser, so it must be more
    // than 26. A length of 62 leaves a shaft of 36.
    p.drawRect(QRectF(14, -7, length - 26, 14));
    p.setBrush(QColor(231, 76, 60));
    p.drawRoundedRect(QRectF(length - 12, -7, 12, 14), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(hue::ink);
    // The lead has the same slope as the wooden point, 2.5 to 5 as 7 to 14, so its edges lie on
    // those of the wood.
    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(5, -2.5), QPointF(5, 2.5)}));
    p.restore();
}

void scissors(QPainter& p, const QRectF& box, const QColor& colour) {
    p.save();
    // Both blades and both shanks meet here, a little above the middle of the box. Every length is
    // a share of the box, so the scissors scale with it.
    const QPointF pivot(box.center().x(), box.top() + box.height() * 0.45);
    p.setPen(roundPen(hue::ink.lighter(130), 6));
    p.drawLine(pivot, QPointF(box.left() + box.width() * 0.22, box.top()));
    p.drawLine(pivot, QPointF(box.right() - box.width() * 0.22, box.top()));
    p.drawLine(pivot, QPointF(box.left() + box.width() * 0.3, box.bottom() - box.height() * 0.28));
    p.drawLine(pivot, QPointF(box.right() - box.width() * 0.3, box.bottom() - box.height() * 0.28));
    p.setPen(roundPen(colour, 6));
    p.setBrush(Qt::NoBrush);
    // Taken from the width for both radii, so the handles stay round in a tall box; they rest on
    // its bottom edge.
    const double r = box.width() * 0.14;
    p.drawEllipse(QPointF(box.left() + box.width() * 0.25, box.bottom() - r), r, r);
    p.drawEllipse(QPointF(box.right() - box.width() * 0.25, box.bottom() - r), r, r);
    p.restore();
}

void clipboardBoard(QPainter& p, const QRectF& box) {
    p.save();
    p.setPen(roundPen(QColor(139, 94, 60).darker(120), 4));
    p.setBrush(QColor(196, 140, 90));
    p.drawRoundedRect(box, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(paper);
    p.drawRect(box.adjusted(8, 12, -8, -8));
    p.setBrush(hue::ink.lighter(140));
    // The clip stands 5 units above the box, so callers must leave that much room over it.
    p.drawRoundedRect(QRectF(box.center().x() - 14, box.top() - 5, 28, 14), 4, 4);
    p.restore();
}

// Bars of growing (or shrinking) length with an arrow beside them.
void sortBars(QPainter& p, bool growing) {
    p.save();
    p.setPen(roundPen(accent, 9));
    for (int k = 0; k < 4; ++k) {
        const double y = 18 + 21 * k;
        // Growing gives lengths 16, 28, 40 and 52 from the top, shrinking the reverse. The arrow
        // points down in both pictures, so only the bars tell them apart.
        const double len = growing ? 16 + 12 * k : 52 - 12 * k;
        p.drawLine(QPointF(10, y), QPointF(10 + len, y));
    }
    p.restore();
    arrow(p, QPointF(82, 10), QPointF(82, 92), lines, 7, 18);
}

void plusMinusBox(QPainter& p, bool plus) {
    p.save();
    p.setPen(roundPen(hue::ink.lighter(130), 5));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(6, 6, 38, 38), 6, 6);
    p.setPen(roundPen(accent, 6));
    p.drawLine(QPointF(15, 25), QPointF(35, 25));
    if (plus) p.drawLine(QPointF(25, 15), QPointF(25, 35));
    p.setPen(roundPen(lines, 6));
    p.drawLine(QPointF(25, 48), QPointF(25, 84));
    p.drawLine(QPointF(25, 84), QPointF(56, 84));
    // With the plus, a second branch and its row are drawn, so this picture shows two rows under
    // the box and the one with the minus shows one.
    if (plus) {
        p.drawLine(QPointF(25, 62), QPointF(56, 62));
        p.setPen(roundPen(hue::ink.lighter(150), 8));
        p.drawLine(QPointF(66, 62), QPointF(92, 62));
    }
    // Set again because the branch above may not have run, and then the pen is still that of the
    // connecting lines.
    p.setPen(roundPen(hue::ink.lighter(150), 8));
    p.drawLine(QPointF(66, 84), QPointF(92, 84));
    p.drawLine(QPointF(54, 25), QPointF(92, 25));
    p.restore();
}

void toEdge(QPainter& p, bool top) {
    p.save();
    p.setPen(roundPen(lines, 10));
    const double y = top ? 12 : 88;
    p.drawLine(QPointF(16, y), QPointF(84, y));
    p.restore();
    // The arrow stops 10 units short of the bar's middle line, at 22 against 12 or 78 against 88,
    // so the two stay apart.
    arrow(p, QPointF(50, top ? 90 : 10), QPointF(50, top ? 22 : 78), accent, 11, 30);
}

} // namespace

FLUXA_ICON_GROUP(imageListPanel) {
    r.add(QStringLiteral("up.png"), [](QPainter& p) { toEdge(p, true); });
    r.add(QStringLiteral("down.png"), [](QPainter& p) { toEdge(p, false); });
    r.add(QStringLiteral("scan_list.png"), [](QPainter& p) {
        sheet(p, QRectF(10, 6, 60, 80));
        // A magnifier over the list.
        p.setPen(roundPen(accent, 8));
        // Half transparent, so that the lines of the sheet show through the lens.
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawEllipse(QPointF(60, 58), 18, 18);
        // The handle starts 13 right and 13 below the lens's centre, 18.4 units away and so right
        // on its rim of radius 18.
        p.drawLine(QPointF(73, 71), QPointF(90, 88));
    });
    r.add(QStringLiteral("cut_warnings.png"), [](QPainter& p) {
        QPainterPath triangle;
        triangle.moveTo(30, 6);
        triangle.lineTo(56, 52);
        triangle.lineTo(4, 52);
        triangle.closeSubpath();
        p.setPen(QPen(hue::warning, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(hue::warning);
        p.drawPath(triangle);
        exclamation(p, hue::ink, 6, 20, 38);
        p.save();
        // Shifts the scissors' box from 36 to 76 over to 60 to 100, clear of the triangle.
        p.translate(24, 0);
        scissors(p, QRectF(36, 36, 40, 60), hue::error);
        p.restore();
    });
    r.add(QStringLiteral("edit_list.png"), [](QPainter& p) {
        listRows(p, QRectF(6, 8, 60, 70), 4, lines);
        pencil(p, QPointF(44, 92), 62, -50);
    });
    r.add(QStringLiteral("read_list.png"), [](QPainter& p) {
        sheet(p, QRectF(34, 6, 58, 84));
        // The head ends inside the sheet: the arrow goes in. In the write picture it starts inside
        // and ends beyond the right edge.
        arrow(p, QPointF(4, 50), QPointF(52, 50), accent, 10, 26);
    });
    r.add(QStringLiteral("write_list.png"), [](QPainter& p) {
        sheet(p, QRectF(8, 6, 58, 84));
        arrow(p, QPointF(44, 56), QPointF(96, 56), hue::done.darker(115), 10, 26);
    });
    r.add(QStringLiteral("read.png"), [](QPainter& p) {
        // A picture with a plus: image files join the list.
        p.setPen(roundPen(hue::ink.lighter(130), 5));
        p.setBrush(QColor(214, 234, 248));
        p.drawRoundedRect(QRectF(6, 14, 70, 58), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(39, 174, 96));
        p.drawPolygon(QPolygonF({QPointF(10, 68), QPointF(32, 40), QPointF(50, 68)}));
        p.setBrush(QColor(30, 132, 73));
        p.drawPolygon(QPolygonF({QPointF(36, 68), QPointF(54, 48), QPointF(72, 68)}));
        p.setBrush(QColor(241, 196, 15));
        p.drawEllipse(QPointF(58, 28), 7, 7);
        disc(p, accent, QRectF(52, 52, 44, 44));
        p.setPen(roundPen(QColor(255, 255, 255), 7));
        p.drawLine(QPointF(74, 62), QPointF(74, 86));
        p.drawLine(QPointF(62, 74), QPointF(86, 74));
    });
    r.add(QStringLiteral("sort.png"), [](QPainter& p) { sortBars(p, true); });
    r.add(QStringLiteral("sort_reversed.png"), [](QPainter& p) { sortBars(p, false); });
    r.add(QStringLiteral("wrap_items.png"), [](QPainter& p) { plusMinusBox(p, false); });
    r.add(QStringLiteral("unwrap_items.png"), [](QPainter& p) { plusMinusBox(p, true); });
    r.add(QStringLiteral("copy.png"), [](QPainter& p) {
        sheet(p, QRectF(8, 6, 54, 66), 2);
        // The second sheet is opaque and must come last to lie in front of the first.
        sheet(p, QRectF(38, 28, 54, 66), 3);
    });
    r.add(QStringLiteral("cut.png"), [](QPainter& p) { scissors(p, QRectF(14, 6, 72, 90), hue::error); });
    r.add(QStringLiteral("paste_below.png"), [](QPainter& p) {
        clipboardBoard(p, QRectF(6, 10, 60, 82));
        arrow(p, QPointF(80, 30), QPointF(80, 94), accent, 10, 24);
    });
    r.add(QStringLiteral("paste_above.png"), [](QPainter& p) {
        clipboardBoard(p, QRectF(6, 10, 60, 82));
        arrow(p, QPointF(80, 94), QPointF(80, 30), accent, 10, 24);
    });
    r.add(QStringLiteral("clean.png"), [](QPainter& p) {
        // An eraser.
        p.save();
        p.translate(50, 54);
        p.rotate(-35);
        p.setPen(roundPen(hue::ink.lighter(120), 4));
        p.setBrush(QColor(236, 112, 99));
        p.drawRoundedRect(QRectF(-40, -18, 48, 36), 6, 6);
        p.setBrush(QColor(214, 234, 248));
        // Overlaps the first part by 4 units, which hides that part's rounded end at the join.
        p.drawRoundedRect(QRectF(4, -18, 36, 36), 6, 6);
        p.restore();
        // Drawn after the restore, so the line under the eraser stays level.
        p.setPen(roundPen(lines, 4));
        p.drawLine(QPointF(8, 92), QPointF(60, 92));
    });
    r.add(QStringLiteral("editing.png"), [](QPainter& p) { pencil(p, QPointF(12, 88), 100, -45); });
}

FLUXA_ICON_GROUP(imageListAnimations) {
    // Dots running round: the panel is locked while its list is edited.
    r.addAnimation(QStringLiteral("updating_import.gif"), 40, 12, 80, [](QPainter& p, int k, int n) {
        p.setPen(Qt::NoPen);
        for (int d = 0; d < 8; ++d) {
            const double angle = 2 * M_PI * d / 8;
            // Whole-number steps from the leading dot, which has index k * 8 / n. Adding 8 before
            // the second remainder is needed because C++ gives a negative remainder for a negative
            // number. For k = 3 of n = 12 the leader is dot 2, and dot 1 gets -1 + 8 = 7.
            const int age = ((d - k * 8 / n) % 8 + 8) % 8;
            QColor c = accent;
            // Runs from 255 for the leader to 255 - 7 * 28 = 59, so the faintest dot can still be
            // seen. More dots need a smaller factor than 28 to keep this above zero.
            c.setAlpha(255 - age * 28);
            p.setBrush(c);
            p.drawEllipse(QPointF(50 + 34 * std::cos(angle), 50 + 34 * std::sin(angle)), 9, 9);
        }
    });
}

// Pictures of the Input tab itself: the folder scan, the example list, the
// import of a set and the mark of a folder whose state is being found.
FLUXA_ICON_GROUP(inputTabIcons) {
    r.add(QStringLiteral("scan_path.png"), [](QPainter& p) {
        folder(p, QRectF(4, 16, 70, 58), hue::folder, false);
        // Two arrows round: the folder is read again.
        p.setPen(roundPen(accent, 8));
        p.setBrush(Qt::NoBrush);
        // The arcs end at 180 and 360 degrees, at the far left and right of the circle. The heads
        // below are set there and follow the anticlockwise run, down on the left and up on the
        // right.
        p.drawArc(QRectF(46, 46, 44, 44), 30 * 16, 150 * 16);
        p.drawArc(QRectF(46, 46, 44, 44), 210 * 16, 150 * 16);
        arrow(p, QPointF(52, 56), QPointF(47, 66), accent, 6, 14);
        arrow(p, QPointF(84, 80), QPointF(89, 70), accent, 6, 14);
    });
    r.add(QStringLiteral("example_list.png"), [](QPainter& p) {
        // No text rows, because the bulleted list is drawn on the sheet instead.
        sheet(p, QRectF(10, 6, 62, 84), 0);
        listRows(p, QRectF(20, 30, 44, 36), 3, accent);
        p.setPen(roundPen(hue::ink, 6));
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawEllipse(QPointF(70, 66), 15, 15);
        p.drawLine(QPointF(81, 77), QPointF(94, 90));
    });
    r.add(QStringLiteral("import_set.png"), [](QPainter& p) {
        imageStack(p, QRectF(6, 34, 64, 60), hue::piv, paper);
        // Ends 10 units above the small list, so the images seem to drop into it.
        arrow(p, QPointF(72, 4), QPointF(72, 56), hue::done.darker(115), 10, 24);
        listRows(p, QRectF(56, 66, 40, 26), 2, lines);
    });
    r.add(QStringLiteral("sandglass.png"), [](QPainter& p) {
        p.setPen(roundPen(hue::ink, 6));
        p.drawLine(QPointF(24, 10), QPointF(76, 10));
        p.drawLine(QPointF(24, 90), QPointF(76, 90));
        QPainterPath glass;
        glass.moveTo(30, 12);
        glass.lineTo(70, 12);
        glass.cubicTo(70, 38, 54, 44, 54, 50);
        glass.cubicTo(54, 56, 70, 62, 70, 88);
        glass.lineTo(30, 88);
        glass.cubicTo(30, 62, 46, 56, 46, 50);
        glass.cubicTo(46, 44, 30, 38, 30, 12);
        p.setPen(roundPen(hue::ink.lighter(140), 4));
        p.setBrush(QColor(214, 234, 248));
        p.drawPath(glass);
        p.setPen(Qt::NoPen);
        p.setBrush(hue::folder);
        // The sand above narrows towards the neck at y = 50, and the heap below has its peak at
        // 70.
        p.drawPolygon(QPolygonF({QPointF(38, 30), QPointF(62, 30), QPointF(50, 46)}));
        p.drawPolygon(QPolygonF({QPointF(34, 86), QPointF(66, 86), QPointF(50, 70)}));
    });
}
