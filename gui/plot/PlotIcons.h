#pragma once
// Simple pictograms of the plot canvas's menus and navigation bar, drawn in
// one colour on a transparent square, so that they follow the palette.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

namespace PlotIcons {

// Names: the canvas's menu icons by file name ("copy.png", ...) and the
// navigation bar's ("home", "back", "forward", "pan", "zoom", "save").
QStringList canvasIconFiles();
QImage draw(const QString& name, const QColor& color, int size = 64);
// The icon file of the icon folder when it exists, else the drawing.
QIcon load(const QString& folder, const QString& file, const QColor& color = QColor(40, 40, 40));

} // namespace PlotIcons
