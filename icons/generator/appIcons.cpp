// Pictures of the main window: the logos and the splash, the header and
// run buttons, the step commands, the tab-area marks, the pool state and the
// menu entries.

#include "IconRegistry.h"
#include "Shapes.h"

#include <QConicalGradient>
#include <QFont>
#include <QLinearGradient>

#include <cmath>

using namespace icongen;

namespace {

const QColor white(255, 255, 255);
const QColor brand(30, 100, 200);
const QRectF glyphInTile(22, 22, 56, 56);

// A picture shown stretched into a label of aspect `aspect` (width over
// height) is drawn squeezed, so that it looks right once stretched: the
// drawing works on a canvas 100 wide and 100 / aspect high.
Drawing forAspect(double aspect, const std::function<void(QPainter&, double height)>& draw) {
    return [aspect, draw](QPainter& p) {
        p.save();
        p.scale(1.0, aspect);
        draw(p, 100.0 / aspect);
        p.restore();
    };
}

void text(QPainter& p, const QRectF& box, const QString& s, double pixelSize, const QColor& colour, bool bold,
          Qt::Alignment align = Qt::AlignCenter) {
    p.save();
    QFont f(QStringLiteral("sans-serif"));
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setBold(bold);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(box, int(align), s);
    p.restore();
}

// The mark in a square of side `side` at the top left of `at`.
void markAt(QPainter& p, QPointF at, double side) {
    p.save();
    p.translate(at);
    p.scale(side / 100.0, side / 100.0);
    fluxaLogo(p);
    p.restore();
}

// ---------------------------------------------------------------- glyphs

void floppy(QPainter& p, const QColor& body) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    QPainterPath s;
    s.moveTo(12, 12);
    s.lineTo(74, 12);
    s.lineTo(88, 26);
    s.lineTo(88, 88);
    s.lineTo(12, 88);
    s.closeSubpath();
    p.drawPath(s);
    p.setBrush(white);
    p.drawRoundedRect(QRectF(26, 12, 42, 24), 3, 3);
    p.setBrush(body);
    p.drawRect(QRectF(54, 16, 8, 16));
    p.setBrush(QColor(235, 240, 248));
    p.drawRoundedRect(QRectF(22, 50, 56, 38), 4, 4);
    p.setPen(roundPen(body.lighter(160), 3));
    for (const double y : {60.0, 69.0, 78.0})
        p.drawLine(QPointF(30, y), QPointF(70, y));
    p.restore();
}

void pencil(QPainter& p, QPointF tip, const QColor& colour) {
    p.save();
    p.translate(tip);
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(12, -7, 40, 14), 3, 3);
    p.setBrush(QColor(250, 215, 160));
    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(13, -7), QPointF(13, 7)}));
    p.restore();
}

void circularArrow(QPainter& p, const QColor& colour, double width, bool clockwise) {
    p.save();
    p.setPen(roundPen(colour, width));
    p.setBrush(Qt::NoBrush);
    const QRectF r(20, 20, 60, 60);
    p.drawArc(r, 60 * 16, clockwise ? -290 * 16 : 290 * 16);
    p.restore();
    const double a = clockwise ? (60 - 290) * M_PI / 180 : (60 + 290) * M_PI / 180;
    const QPointF end(50 + 30 * std::cos(a), 50 - 30 * std::sin(a));
    const QPointF tangent = clockwise ? QPointF(std::sin(a), std::cos(a)) : QPointF(-std::sin(a), -std::cos(a));
    arrow(p, end - tangent * 2, end + tangent * 16, colour, width, 18);
}

void chainLink(QPainter& p, const QColor& colour, bool broken) {
    p.save();
    p.setPen(roundPen(colour, 10));
    p.setBrush(Qt::NoBrush);
    p.translate(50, 50);
    p.rotate(-45);
    if (broken) {
        p.drawRoundedRect(QRectF(-44, -13, 34, 26), 13, 13);
        p.drawRoundedRect(QRectF(10, -13, 34, 26), 13, 13);
        p.setPen(roundPen(hue::error, 6));
        p.drawLine(QPointF(-4, -24), QPointF(-2, -16));
        p.drawLine(QPointF(4, 24), QPointF(2, 16));
    } else {
        p.drawRoundedRect(QRectF(-40, -13, 46, 26), 13, 13);
        p.drawRoundedRect(QRectF(-6, -13, 46, 26), 13, 13);
    }
    p.restore();
}

void bookGlyph(QPainter& p, const QColor& colour) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(20, 12, 60, 76), 6, 6);
    p.setBrush(white);
    p.drawRect(QRectF(28, 76, 52, 8));
    p.setPen(roundPen(white, 5));
    p.drawLine(QPointF(36, 30), QPointF(68, 30));
    p.drawLine(QPointF(36, 42), QPointF(60, 42));
    p.restore();
}

void moon(QPainter& p) {
    p.save();
    QPainterPath full;
    full.addEllipse(QRectF(14, 14, 72, 72));
    QPainterPath bite;
    bite.addEllipse(QRectF(36, 4, 64, 64));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 80, 110));
    p.drawPath(full.subtracted(bite));
    p.setBrush(hue::warning);
    p.drawEllipse(QPointF(72, 62), 5, 5);
    p.drawEllipse(QPointF(60, 80), 3, 3);
    p.restore();
}

void downloadGlyph(QPainter& p, const QColor& colour) {
    arrow(p, QPointF(50, 10), QPointF(50, 66), colour, 11, 26);
    p.save();
    p.setPen(roundPen(colour, 10));
    p.drawLine(QPointF(16, 88), QPointF(84, 88));
    p.restore();
}

// A tab's mark: a tile of the tab's colour with its glyph.
Drawing tabLogo(const QColor& colour, const std::function<void(QPainter&)>& glyph) {
    return [colour, glyph](QPainter& p) {
        tile(p, colour);
        glyph(p);
    };
}

void folderGlyph(QPainter& p, bool out) {
    folder(p, QRectF(16, 22, 68, 56), white, false);
    arrow(p, out ? QPointF(38, 50) : QPointF(72, 50), out ? QPointF(78, 50) : QPointF(32, 50), hue::piv, 9, 18);
}

void logLines(QPainter& p) {
    p.save();
    p.setPen(roundPen(white, 7));
    for (int k = 0; k < 4; ++k)
        p.drawLine(QPointF(26, 30 + 13 * k), QPointF(k % 2 ? 62 : 74, 30 + 13 * k));
    p.restore();
}

void slidersGlyph(QPainter& p) {
    p.save();
    p.setPen(roundPen(white, 6));
    for (int k = 0; k < 3; ++k)
        p.drawLine(QPointF(26, 32 + 18 * k), QPointF(74, 32 + 18 * k));
    p.setBrush(white);
    const double knobs[3] = {40, 62, 48};
    for (int k = 0; k < 3; ++k)
        p.drawEllipse(QPointF(knobs[k], 32 + 18 * k), 7, 7);
    p.restore();
}

// The rectangular logo of the header: the mark and the name.
void logoRect(QPainter& p, double h) {
    markAt(p, QPointF(1, (h - 42) / 2), 42);
    // Mid-tone letters read on the light and the dark palette alike.
    text(p, QRectF(45, 0, 55, h * 0.64), QStringLiteral("Fluxa"), h * 0.27, QColor(52, 132, 228), true,
         Qt::AlignLeft | Qt::AlignBottom);
    text(p, QRectF(46, h * 0.64, 54, h * 0.3), QStringLiteral("PIV"), h * 0.15, QColor(128, 134, 145), false,
         Qt::AlignLeft | Qt::AlignTop);
}

// The splash: the mark above the name and the subject.
void splash(QPainter& p) {
    p.save();
    p.setPen(Qt::NoPen);
    QLinearGradient g(QPointF(0, 0), QPointF(0, 100));
    g.setColorAt(0, QColor(250, 252, 255));
    g.setColorAt(1, QColor(222, 234, 250));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 96, 96), 10, 10);
    p.restore();
    markAt(p, QPointF(26, 10), 48);
    text(p, QRectF(0, 60, 100, 18), QStringLiteral("Fluxa"), 16, brand, true);
    text(p, QRectF(0, 78, 100, 8), QStringLiteral("Particle Image Velocimetry"), 5.4, hue::ink, false);
}

void mivraLogo(QPainter& p, double h) {
    p.save();
    p.translate(2, (h - 30) / 2);
    p.scale(0.3, 0.3);
    tile(p, hue::calibration);
    dotTarget(p, glyphInTile, white);
    p.restore();
    text(p, QRectF(36, 0, 64, h), QStringLiteral("Mivra"), h * 0.62, hue::calibration, true, Qt::AlignLeft | Qt::AlignVCenter);
}

// A small waiting wheel of dots for the pool line.
void dotsWheel(QPainter& p, int k, int n) {
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
        const double a = 2 * M_PI * i / 8;
        const int age = (i - k * 8 / n + 16) % 8;
        QColor c = hue::running;
        c.setAlphaF(0.2 + 0.8 * (7 - age) / 7.0);
        p.setBrush(c);
        p.drawEllipse(QPointF(50 + 34 * std::cos(a), 50 + 34 * std::sin(a)), 10, 10);
    }
    p.restore();
}

void pairsWheel(QPainter& p, int k, int n) {
    p.save();
    QConicalGradient g(QPointF(50, 50), -360.0 * k / n);
    g.setColorAt(0, hue::running);
    g.setColorAt(0.8, QColor(48, 107, 255, 0));
    p.setPen(QPen(QBrush(g), 12, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(14, 14, 72, 72), int(-360.0 * k / n * 16), 300 * 16);
    p.restore();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(hue::piv);
    p.drawRoundedRect(QRectF(34, 36, 14, 28), 3, 3);
    p.drawRoundedRect(QRectF(52, 36, 14, 28), 3, 3);
    p.restore();
}

} // namespace

FLUXA_ICON_GROUP(appLogos) {
    r.add(QStringLiteral("logo_Fluxa.png"), [](QPainter& p) { fluxaLogo(p); });
    r.add(QStringLiteral("flaticon_Fluxa.png"), [](QPainter& p) { fluxaLogo(p); }, 64);
    r.add(QStringLiteral("logo_Fluxa_rect.png"), forAspect(92.0 / 60.0, logoRect), 256);
    r.add(QStringLiteral("logo_Fluxa_completo.png"), splash, 512);
    r.add(QStringLiteral("logo_Mivra.png"), forAspect(3.0, mivraLogo), 256);
}

FLUXA_ICON_GROUP(appHeader) {
    r.add(QStringLiteral("flaticon_Fluxa_download.png"), [](QPainter& p) { downloadGlyph(p, hue::piv); });
    r.add(QStringLiteral("flaticon_Fluxa_download_warning.png"), [](QPainter& p) {
        downloadGlyph(p, hue::piv);
        disc(p, hue::error, QRectF(58, 4, 38, 38));
        exclamation(p, white, 5, 12, 26);
    });
    r.add(QStringLiteral("darkmode.png"), moon);
    r.add(QStringLiteral("play.png"), [](QPainter& p) {
        disc(p, hue::done, QRectF(4, 4, 92, 92));
        playTriangle(p, white, QRectF(34, 28, 40, 44));
    });
    r.add(QStringLiteral("pause.png"), [](QPainter& p) {
        disc(p, hue::paused, QRectF(4, 4, 92, 92));
        pauseBars(p, white, QRectF(32, 28, 36, 44));
    });
    r.add(QStringLiteral("abort.png"), [](QPainter& p) {
        disc(p, hue::error, QRectF(4, 4, 92, 92));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawRoundedRect(QRectF(32, 32, 36, 36), 5, 5);
    });
    r.add(QStringLiteral("save_and_stop.png"), [](QPainter& p) {
        floppy(p, hue::piv);
        disc(p, hue::error, QRectF(54, 54, 42, 42));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawRect(QRectF(66, 66, 18, 18));
    });
    r.add(QStringLiteral("loaded.png"), [](QPainter& p) {
        disc(p, hue::done, QRectF(4, 4, 92, 92));
        tick(p, white, 12);
    }, 40);
    r.addAnimation(QStringLiteral("loading_2.gif"), 40, 16, 70, dotsWheel);
    r.addAnimation(QStringLiteral("updating_pairs.gif"), 40, 16, 70, pairsWheel);
}

FLUXA_ICON_GROUP(appStepCommands) {
    r.add(QStringLiteral("restore_undo.png"), [](QPainter& p) {
        circularArrow(p, hue::piv, 10, false);
        p.setPen(Qt::NoPen);
        p.setBrush(hue::done);
        p.drawEllipse(QPointF(50, 50), 10, 10);
    });
    r.add(QStringLiteral("reset.png"), [](QPainter& p) { circularArrow(p, hue::error, 11, true); });
    r.add(QStringLiteral("step_inheritance.png"), [](QPainter& p) {
        tile(p, hue::piv.lighter(130), QRectF(8, 8, 46, 46), 10);
        tile(p, hue::piv, QRectF(46, 46, 46, 46), 10);
        arrow(p, QPointF(30, 60), QPointF(30, 82), hue::ink, 7, 14);
        arrow(p, QPointF(28, 82), QPointF(44, 82), hue::ink, 7, 12);
    });
    r.add(QStringLiteral("copy_process.png"), [](QPainter& p) { copiedSheets(p, hue::ink.lighter(160), hue::piv); });
    r.add(QStringLiteral("link.png"), [](QPainter& p) { chainLink(p, hue::piv, false); });
    r.add(QStringLiteral("unlink.png"), [](QPainter& p) { chainLink(p, hue::idle, true); });
}

FLUXA_ICON_GROUP(appTabLogos) {
    r.add(QStringLiteral("input_logo.png"), tabLogo(hue::folder, [](QPainter& p) { folderGlyph(p, false); }));
    r.add(QStringLiteral("output_logo.png"), tabLogo(hue::done.darker(115), [](QPainter& p) { folderGlyph(p, true); }));
    r.add(QStringLiteral("process_logo.png"), tabLogo(hue::stereo, slidersGlyph));
    r.add(QStringLiteral("log_logo.png"), tabLogo(hue::ink, logLines));
    r.add(QStringLiteral("calibration_logo.png"),
          tabLogo(hue::calibration, [](QPainter& p) { dotTarget(p, glyphInTile, white); }));
}

FLUXA_ICON_GROUP(appMenus) {
    r.add(QStringLiteral("normal_run.png"), [](QPainter& p) {
        disc(p, hue::piv, QRectF(4, 4, 92, 92));
        playTriangle(p, white, QRectF(36, 28, 38, 44));
    });
    r.add(QStringLiteral("clean_run.png"), [](QPainter& p) {
        disc(p, hue::done, QRectF(4, 4, 92, 92));
        playTriangle(p, white, QRectF(36, 28, 38, 44));
        p.setPen(roundPen(white, 5));
        p.drawLine(QPointF(20, 80), QPointF(34, 80));
    });
    r.add(QStringLiteral("debug_run.png"), [](QPainter& p) {
        disc(p, hue::paused, QRectF(4, 4, 92, 92));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QRectF(34, 34, 32, 40));
        p.drawEllipse(QRectF(40, 22, 20, 16));
        p.setPen(roundPen(white, 5));
        for (const double y : {44.0, 56.0, 68.0}) {
            p.drawLine(QPointF(22, y), QPointF(34, y));
            p.drawLine(QPointF(66, y), QPointF(78, y));
        }
    });
    r.add(QStringLiteral("new_workspace.png"), [](QPainter& p) {
        sheet(p, QRectF(18, 8, 60, 80), hue::ink.lighter(160));
        disc(p, hue::done, QRectF(52, 52, 44, 44));
        p.setPen(roundPen(white, 7));
        p.drawLine(QPointF(74, 62), QPointF(74, 86));
        p.drawLine(QPointF(62, 74), QPointF(86, 74));
    });
    r.add(QStringLiteral("open_workspace.png"), [](QPainter& p) { folder(p, QRectF(8, 18, 84, 66), hue::folder, true); });
    // Shared by the File menu and the explorer's action bars.
    r.add(QStringLiteral("save.png"), [](QPainter& p) { floppy(p, hue::piv); });
    r.add(QStringLiteral("saveas_workspace.png"), [](QPainter& p) {
        floppy(p, hue::piv);
        pencil(p, QPointF(52, 92), hue::paused);
    });
    r.add(QStringLiteral("close_workspace.png"), [](QPainter& p) {
        folder(p, QRectF(8, 18, 76, 60), hue::folder, false);
        disc(p, hue::error, QRectF(52, 52, 44, 44));
        cross(p, white, 7, 0.55);
    });
    r.add(QStringLiteral("quit.png"), [](QPainter& p) {
        p.save();
        p.setPen(roundPen(hue::error, 10));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(16, 18, 68, 68), 125 * 16, 290 * 16);
        p.drawLine(QPointF(50, 10), QPointF(50, 48));
        p.restore();
    });
    r.add(QStringLiteral("news.png"), [](QPainter& p) {
        sheet(p, QRectF(16, 10, 68, 80), hue::ink.lighter(160));
        p.setPen(roundPen(hue::piv, 6));
        for (int k = 0; k < 4; ++k)
            p.drawLine(QPointF(28, 34 + 13 * k), QPointF(k == 3 ? 56 : 70, 34 + 13 * k));
    });
    r.add(QStringLiteral("guide.png"), [](QPainter& p) { bookGlyph(p, hue::piv); });
    r.add(QStringLiteral("about.png"), [](QPainter& p) {
        disc(p, hue::piv, QRectF(4, 4, 92, 92));
        p.setPen(roundPen(white, 11));
        p.drawLine(QPointF(50, 44), QPointF(50, 74));
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawEllipse(QPointF(50, 28), 7, 7);
    });
}

namespace {
QPolygonF starShape(QPointF c, double outer, double inner) {
    QPolygonF s;
    for (int k = 0; k < 10; ++k) {
        const double a = -M_PI / 2 + k * M_PI / 5;
        const double r = k % 2 ? inner : outer;
        s << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    return s;
}

// The header logo with confetti for the days of greeting.
void partyLogoRect(QPainter& p, double h) {
    logoRect(p, h);
    p.save();
    p.setPen(Qt::NoPen);
    const QColor bits[] = {hue::error, hue::warning, hue::done, hue::queue, hue::paused};
    for (int k = 0; k < 12; ++k) {
        p.setBrush(bits[k % 5]);
        p.drawEllipse(QPointF(48 + 4.3 * k, 3 + (k * 7 % 9)), 1.6, 1.6);
    }
    p.restore();
}
} // namespace

FLUXA_ICON_GROUP(appNews) {
    r.add(QStringLiteral("logo_Fluxa_party_rect.png"), forAspect(92.0 / 60.0, partyLogoRect), 256);
    r.add(QStringLiteral("flaticon_Fluxa_beta.png"), [](QPainter& p) {
        tile(p, hue::minimum);
        text(p, QRectF(4, 20, 92, 60), QString(QChar(0x03B2)), 58, white, true);
    });
    r.add(QStringLiteral("bugfix.png"), [](QPainter& p) {
        disc(p, hue::done);
        tick(p, white, 12);
    });
    r.add(QStringLiteral("announcement.png"), [](QPainter& p) {
        disc(p, hue::piv);
        exclamation(p, white, 12);
    });
    r.add(QStringLiteral("star.png"), [](QPainter& p) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(hue::warning);
        p.drawPolygon(starShape(QPointF(50, 53), 46, 19));
        p.restore();
    });
    r.add(QStringLiteral("pylog.png"), [](QPainter& p) {
        tile(p, hue::ink);
        logLines(p);
    });
}
