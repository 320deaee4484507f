#pragma once
// The application's look at start-up: the "Fusion" style and the font
// (fontName at fontPixelSize). Set once, after the application object is
// built and before any window; the shot tools set it the same way so that
// their pictures look like the program.

void setFluxaStyleAndFont();
