#pragma once
// Drawing helpers shared by the drawing files; all in canvas units (0..100).

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace icongen {

// The colours of the process and step types, so that a type looks the same
// on its button, its rows and its page.
namespace hue {
inline const QColor minimum(142, 68, 173);
inline const QColor piv(41, 128, 185);
inline const QColor calibration(230, 126, 34);
inline const QColor stereo(63, 81, 181);
inline const QColor disparity(22, 160, 133);
inline const QColor done(46, 204, 113);
inline const QColor error(231, 76, 60);
inline const QColor running(48, 107, 255);
inline const QColor warning(245, 196, 30);
inline const QColor paused(255, 127, 42);
inline const QColor queue(150, 135, 250);
inline const QColor idle(149, 165, 166);
inline const QColor ink(60, 64, 72);
inline const QColor folder(243, 166, 35);
} // namespace hue

// A pen of `width` units with round caps and joins.
QPen roundPen(const QColor& colour, double width);

// A filled rounded square tile with a slight top-to-bottom shade.
void tile(QPainter& p, const QColor& colour, const QRectF& rect = QRectF(4, 4, 92, 92), double radius = 20);
// A filled disc with the same shade.
void disc(QPainter& p, const QColor& colour, const QRectF& rect = QRectF(4, 4, 92, 92));

// An arrow from a to b with a filled head of length `head`.
void arrow(QPainter& p, QPointF a, QPointF b, const QColor& colour, double width, double head);

// Marks drawn inside a disc or on their own.
void tick(QPainter& p, const QColor& colour, double width, double scale = 1.0);
void cross(QPainter& p, const QColor& colour, double width, double scale = 1.0);
void exclamation(QPainter& p, const QColor& colour, double width, double top = 24, double bottom = 60);
void playTriangle(QPainter& p, const QColor& colour, const QRectF& box);
void pauseBars(QPainter& p, const QColor& colour, const QRectF& box);

// A gear centred on `centre`: `teeth` teeth between radii `inner` and
// `outer`, rotated by `angle` degrees, with a hole of radius `hole`.
QPainterPath gearPath(QPointF centre, double outer, double inner, double hole, int teeth, double angle = 0);

// The glyphs of the process and step types, in white, inside `box`.
void vectorField(QPainter& p, const QRectF& box, const QColor& colour);
void imageStack(QPainter& p, const QRectF& box, const QColor& colour, const QColor& background);
void dotTarget(QPainter& p, const QRectF& box, const QColor& colour);
void stereoGlyph(QPainter& p, const QRectF& box, const QColor& colour);
void laserSheet(QPainter& p, const QRectF& box, const QColor& colour);

// A sheet of paper with a folded top-right corner, outlined in `edge`.
void sheet(QPainter& p, const QRectF& r, const QColor& edge);
// Two sheets, the copy in front lower right: the copy commands.
void copiedSheets(QPainter& p, const QColor& back, const QColor& front);

// A folder; `open` lifts the front flap.
void folder(QPainter& p, const QRectF& box, const QColor& colour, bool open);

// The application mark: streamlines of a vortex on a blue disc.
void fluxaLogo(QPainter& p);

} // namespace icongen
