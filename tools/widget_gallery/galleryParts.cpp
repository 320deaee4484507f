/*
 * Paints small pictures in code, so that no image files are needed, and builds a titled box around
 * a given widget. The logo and the status mark scale with the requested size, while the run icon
 * is drawn on a fixed 64-pixel canvas; all of them start from the same transparent pixmap.
 */
#include "galleryParts.h"

#include "core/Fluxa_pypacks.h"
#include "gui/addwidgets_ps.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QPixmap canvasPixmap(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, which would show wherever nothing is painted.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A field of little arrows: the logo of a visualisation tab.
QPixmap logoPixmap(int size) {
    QPixmap pixmap = canvasPixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(33, 90, 190));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    p.setPen(QPen(Qt::white, size * 0.06, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // `i` picks the column and `j` the row: at size 100 the arrows start at x = 20, 48, 76
            // and y = 30, 55, 80.
            const QPointF a(size * (0.2 + 0.28 * i), size * (0.3 + 0.25 * j));
            // The top row slopes down, the middle one is level and the bottom one slopes up.
            const QPointF b = a + QPointF(size * 0.18, -size * 0.08 * (j - 1));
            p.drawLine(a, b);
            // The pen is wider than this ellipse, so its white stroke covers the blue brush and
            // leaves a solid dot as the head.
            p.drawEllipse(b, size * 0.02, size * 0.02);
        }
    return pixmap;
}

// A round status mark: an exclamation mark (warning) or a tick (done).
QPixmap statusPixmap(int size, bool warning) {
    QPixmap pixmap = canvasPixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(warning ? QColor(235, 150, 20) : QColor(40, 160, 70));
    // The one-pixel inset keeps the smoothed edge from being cut off.
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    p.setPen(QPen(Qt::white, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (warning) {
        p.drawLine(QPointF(size * 0.5, size * 0.25), QPointF(size * 0.5, size * 0.55));
        // The round cap turns this point into a disc as wide as the stroke above it.
        p.drawPoint(QPointF(size * 0.5, size * 0.75));
    } else {
        QPainterPath tick;
        tick.moveTo(size * 0.27, size * 0.52);
        tick.lineTo(size * 0.44, size * 0.68);
        tick.lineTo(size * 0.74, size * 0.34);
        // drawPath would otherwise also fill the open tick with the disc's brush.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    return pixmap;
}

// A triangle: the run button's icon.
QIcon runIcon() {
    QPixmap pixmap = canvasPixmap(64);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 160, 70));
    p.drawPolygon(QPolygonF({QPointF(14, 8), QPointF(56, 32), QPointF(14, 56)}));
    return QIcon(pixmap);
}

// The box is returned without a parent, so the caller must give it one or delete it. `content`
// becomes a child of the inner group and is destroyed with the box.
CollapsibleBox* collapsibleBox(const QString& name, const QString& title, QWidget* content, bool withReset) {
    auto* box = new CollapsibleBox;
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    auto* toggle = new QToolButton;
    toggle->setText(title);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setMinimumHeight(20);
    titleRow->addWidget(toggle);
    if (withReset) {
        auto* reset = new MyToolButton;
        reset->setText(QStringLiteral("Reset"));
        titleRow->addWidget(reset);
        box->FlagPush = true;
    }
    titleRow->addStretch();
    layout->addLayout(titleRow);
    auto* group = new QGroupBox;
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(content);
    layout->addWidget(group);
    // Taken once from the size hint: content 100 high gives a minimum of 160, and later growth
    // does not change it.
    box->setMinimumHeight(content->sizeHint().height() + 60);
    box->toolMinimumWidth = 200;
    return box;
}

