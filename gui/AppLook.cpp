/*
 * Gives the whole application one Qt style and one font, sized in pixels rather than points.
 */
#include "gui/AppLook.h"

#include "core/Fluxa_pypacks.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

void setFluxaStyleAndFont() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(fontName);
    font.setPixelSize(fontPixelSize);
    QApplication::setFont(font);
}
