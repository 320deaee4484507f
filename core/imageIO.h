#pragma once
// Image files as arrays: TIFF through libtiff (8 and 16 bits kept exactly,
// first page), every other format through QImageReader; grey PNG out at the
// array's own depth.

#include "core/Value.h"

#include <QString>

// The longest side, in pixels, of an image the program reads: far above
// any camera. Window sizes and spacings are held to it.
inline constexpr int kMaxImageSide = 1 << 16;

// What becomes of an image that is not made of grey levels.
enum class ImageColours {
    ToGrey, // turned into grey levels of its own depth
    Refuse  // refused: a viewer must not show made-up grey levels
};

// Reads the first image of a file into a 2-D array (rows along y) of the
// file's pixel type: uint8 for 8-bit grey, uint16 for 9- to 16-bit grey.
// Colour and palette images are turned into grey of their own depth (8 or
// 16 bits), or refused; a palette of grey levels only counts as grey.
// Throws std::runtime_error with the reason when the file cannot be read.
NdArray readImage(const QString& path, ImageColours colours = ImageColours::ToGrey);

// Writes a 2-D uint8 or uint16 array as an 8- or 16-bit grey PNG, atomically
// (an existing file is replaced whole or left as it was). Throws
// std::invalid_argument for another array and std::runtime_error when the
// file cannot be written.
void writePngImage(const QString& path, const NdArray& image);
