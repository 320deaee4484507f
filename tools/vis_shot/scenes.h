#pragma once
// Drawings of the Vis tab on synthetic data, as a user sees them: a particle
// image, the interrogation-window scheme over it, vectors over the image,
// a smooth map with vectors, filled contours of a field with holes, and
// streamlines, each written in the palette given.

#include <QPalette>
#include <QString>

#include <functional>

// Writes DIR/vis_<scene>_{light,dark}.png; 0 on success.
int writeScenes(const QString& folder, const std::function<void(const QPalette&)>& setPalette);
