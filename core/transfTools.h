#pragma once
// Crop, quarter turns and mirrors of the Output record, applied to images
// and to planar vector fields so that both keep one orientation.
//
// Operation codes, on an array of H rows and W columns:
//    1  quarter turn: W rows and H columns, result[r][c] = input[H-1-c][r]
//   -1  the opposite turn: result[r][c] = input[c][W-1-r]
//    2  mirror left-right, 3 mirror up-down; any other code does nothing.
//
// Images and field arrays are 2-D NdArrays of any element type, row-major
// (the form the image readers give and the engine takes). A whole chain of
// crop and operations is done in one pass, and an array that the chain
// leaves as it is keeps its buffer: nothing is copied.
//
// Vector positions are pixel coordinates measured from the edge of the
// processed image: column c spans [c, c+1), its centre lies at c + 0.5. In
// that frame a mirror maps x to exactly w - x.

#include "core/Value.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class TABpar;

// Transforms every array of Images in place by an Output record (or the Vis
// record's Out) and returns Images. flagTransf 0: images before processing
// (crop to x, y, w, h when w and h are set and positive, then `bimop`);
// 1: arrays of a vector field (`aimop`, no crop); 2: images shown beside a
// field (crop, then `vecop`). flagRot multiplies the quarter turns. A
// placeholder record (FlagNone) leaves the arrays as they are. Throws
// std::invalid_argument for an array that is not 2-D.
std::vector<NdArray>& transfIm(const TABpar& OUT, int flagTransf, std::vector<NdArray>& Images, int flagRot = 1);

// Rows and columns of the images handed to the engine: the processed region
// (x, y, w, h clipped to the image W, H; the whole image when no region is
// set) after the quarter turns of `bimop`. {0, 0} when the record holds no
// size.
std::pair<std::int64_t, std::int64_t> processedImageSize(const TABpar& OUT);

// Brings a planar field computed on the processed images (positions x, y
// and components u, v, arrays of one shape) into the output orientation of
// `aimop`: the arrays are re-arranged as transfIm mode 1 does, positions
// move with the pixels and the components turn or mirror with them. The
// width and height of the frame follow every quarter turn, starting from
// processedImageSize (the region as clipped at the image border). Returns x, y, u, v; the inputs are not
// changed. Throws std::invalid_argument when the arrays differ in shape or
// the record has no frame size.
std::array<NdArray, 4> transfVect(const TABpar& OUT, const NdArray& x, const NdArray& y, const NdArray& u,
                                  const NdArray& v);
