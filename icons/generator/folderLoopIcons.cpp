// Pictures of the folder loop's option buttons that the other drawings do
// not give: copy when off, change of folder when on and off.

#include "IconRegistry.h"
#include "Shapes.h"

namespace {

using namespace icongen;

void page(QPainter& p, const QRectF& r, const QColor& edge) {
    QPainterPath s;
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

// A folder with a bent arrow leading into it.
void changeFolder(QPainter& p, const QColor& body, const QColor& arrowColour) {
    folder(p, QRectF(8, 30, 84, 62), body, true);
    p.save();
    p.setPen(roundPen(arrowColour, 8));
    p.setBrush(Qt::NoBrush);
    QPainterPath bend;
    bend.moveTo(20, 14);
    bend.cubicTo(48, 4, 66, 14, 66, 40);
    p.drawPath(bend);
    p.restore();
    arrow(p, QPointF(66, 34), QPointF(66, 58), arrowColour, 8, 20);
}

} // namespace

FLUXA_ICON_GROUP(folderLoopOptions) {
    r.add(QStringLiteral("copy_process_off.png"), [](QPainter& p) {
        page(p, QRectF(14, 8, 48, 60), hue::idle);
        page(p, QRectF(38, 32, 48, 60), hue::idle.darker(120));
    });
    r.add(QStringLiteral("change_folder.png"), [](QPainter& p) { changeFolder(p, hue::folder, hue::piv); });
    r.add(QStringLiteral("change_folder_off.png"), [](QPainter& p) { changeFolder(p, hue::idle, hue::idle.darker(130)); });
}
