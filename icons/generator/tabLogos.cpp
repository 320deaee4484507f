// The logos of the tabs (Input, Output, Process, Log, Calibration; the Vis
// logo is drawn with the Vis pictures): one coloured tile each with a white
// glyph, as the tab area's buttons and the tabs' headers show them.

#include "IconRegistry.h"
#include "Shapes.h"

using namespace icongen;

namespace {

const QColor white(255, 255, 255);
const QRectF glyphBox(22, 22, 56, 56);

Drawing tabLogo(const QColor& colour, Drawing glyph) {
    return [colour, glyph](QPainter& p) {
        tile(p, colour);
        glyph(p);
    };
}

// Image frames flowing into a folder.
void inputGlyph(QPainter& p) {
    imageStack(p, QRectF(18, 16, 52, 52), white, hue::piv);
    arrow(p, QPointF(58, 56), QPointF(80, 80), white, 7, 16);
}

// A folder with a field leaving it.
void outputGlyph(QPainter& p) {
    folder(p, QRectF(18, 30, 50, 44), white, false);
    arrow(p, QPointF(52, 50), QPointF(84, 22), white, 7, 16);
}

// A gear: the processing settings.
void processGlyph(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawPath(gearPath(QPointF(50, 50), 31, 23, 10, 8));
}

// Lines of text of varying length.
void logGlyph(QPainter& p) {
    p.setPen(roundPen(white, 7));
    const double lengths[] = {52, 38, 46, 28};
    for (int k = 0; k < 4; ++k) p.drawLine(QPointF(24, 28 + 15 * k), QPointF(24 + lengths[k], 28 + 15 * k));
}

} // namespace

FLUXA_ICON_GROUP(tabLogos) {
    r.add(QStringLiteral("input_logo.png"), tabLogo(hue::piv, inputGlyph));
    r.add(QStringLiteral("output_logo.png"), tabLogo(hue::done.darker(125), outputGlyph));
    r.add(QStringLiteral("process_logo.png"), tabLogo(hue::stereo, processGlyph));
    r.add(QStringLiteral("log_logo.png"), tabLogo(hue::ink, logGlyph));
    r.add(QStringLiteral("calibration_logo.png"),
          tabLogo(hue::calibration, [](QPainter& p) { dotTarget(p, glyphBox, white); }));
}
