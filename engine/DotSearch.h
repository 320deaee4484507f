#pragma once
// Spot search on one cropped target image: the mask of the chosen search kind,
// and the dot nearest to a point, located to a fraction of a pixel. Used by the
// calibration object only; OpenCV stays in the .cpp.
//
// Search kinds, by the magnitude of FlagPos (its sign: + white dots, - black):
//   1 cross-correlation with the user's window (a cut of the image; without a
//     window, the broad top hat), 4 top hat with tight tails, 5 top hat with
//     broad tails, 6 Gaussian: normalised cross-correlation of the mask for the
//     whole pixel, then a least-squares fit of the mask moved by a fraction of
//     a pixel (amplitude, background and centre);
//   2 interpolation: the peak of the image smoothed at the dot's scale,
//     interpolated by three-point Gaussian fits;
//   3 centroid: the intensity-weighted centroid of the connected pixels above
//     the threshold between the local background and the dot's level.

#include "engine/CalTypes.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace Fluxa_lib {

using ImageU16 = Eigen::Array<std::uint16_t, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using MaskImage = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

struct DotSearchSettings {
    int flagPos = -1;          // sign: dot colour; magnitude: search kind (1..6)
    int searchRadius = 25;     // pixels; the dot diameter is a 2.5th of it
    double threshold = 0.5;    // correlation (masks) or fraction of the dot contrast
    std::array<int, 4> rect{}; // user window x, y, w, h for kind 1; h 0: none
    bool operator==(const DotSearchSettings&) const = default;
};

class DotSearch {
public:
    // Throws CalValueError for settings out of range or a user window without a dot.
    DotSearch(std::shared_ptr<const ImageU16> image, const DotSearchSettings& s);
    ~DotSearch();
    DotSearch(const DotSearch&) = delete;
    DotSearch& operator=(const DotSearch&) = delete;

    const DotSearchSettings& settings() const;
    const ImageU16& image() const;
    double dotDiameter() const;
    // The mask the search correlates (the user's cut, or the synthetic one);
    // empty for interpolation and centroid.
    const MaskImage& mask() const;

    // The dot nearest to `near` whose centre lies within `radius` pixels of it
    // and whose whole neighbourhood lies inside the image; none when no dot passes.
    std::optional<Eigen::Vector2d> find(const Eigen::Vector2d& near, double radius) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Fluxa_lib
