// Pictures of the folder loop's option buttons that the other drawings do
// not give: copy when off, change of folder when on and off.

#include "IconRegistry.h"
#include "Shapes.h"

namespace {

using namespace icongen;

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
    r.add(QStringLiteral("copy_process_off.png"), [](QPainter& p) { copiedSheets(p, hue::idle, hue::idle.darker(120)); });
    r.add(QStringLiteral("change_folder.png"), [](QPainter& p) { changeFolder(p, hue::folder, hue::piv); });
    r.add(QStringLiteral("change_folder_off.png"), [](QPainter& p) { changeFolder(p, hue::idle, hue::idle.darker(130)); });
}
