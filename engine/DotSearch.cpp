/*
 * Checks the settings and image of a dot search, then leaves the searching to a core made by the
 * calibration module. The core is created last in the constructor, after every check has passed,
 * so the accessors and find can use image, settings and core without testing them.
 */
#include "engine/DotSearch.h"

#include "engine/CalFitModule.h"

#include <cstdlib>

namespace Fluxa_lib {

// The settings are checked here; the search itself is the calibration
// module's (engine/CalFitModule.h), loaded on the first search.
struct DotSearch::Impl {
    std::shared_ptr<const ImageU16> img;
    DotSearchSettings s;
    double D = 0;
    std::unique_ptr<calfit::SpotSearchCore> core;
};

DotSearch::DotSearch(std::shared_ptr<const ImageU16> image, const DotSearchSettings& s) : d(std::make_unique<Impl>()) {
    const int kind = std::abs(s.flagPos);
    if (kind < 1 || kind > 6)
        throw CalValueError("initFindPoint", "Unknown dot search " + std::to_string(s.flagPos) +
                                                 " (FlagPos must be 1 to 6 for white dots, -1 to -6 for black dots).");
    if (s.searchRadius < 1)
        throw CalValueError("initFindPoint", "The dot diameter must be positive (search radius " +
                                                 std::to_string(s.searchRadius) + " pixels).");
    // Written as a negation so that NaN is refused too.
    if (!(s.threshold > 0 && s.threshold <= 1))
        throw CalValueError("initFindPoint", "The dot threshold must be above 0 and at most 1.");
    if (!image || image->size() == 0) throw CalValueError("initFindPoint", "The plane has no image.");
    d->img = image;
    d->s = s;
    // A search radius of 25 gives a dot diameter of 10 pixels.
    d->D = s.searchRadius / 2.5;
    // The pointer is moved only here, after d->img has taken its own share of the image.
    d->core = calfit::module().makeSpotSearch(std::move(image), s);
}

DotSearch::~DotSearch() = default;

const DotSearchSettings& DotSearch::settings() const { return d->s; }
const ImageU16& DotSearch::image() const { return *d->img; }
double DotSearch::dotDiameter() const { return d->D; }
const MaskImage& DotSearch::mask() const { return d->core->maskImage(); }

std::optional<Eigen::Vector2d> DotSearch::find(const Eigen::Vector2d& near, double radius) const {
    // A non-finite point, or a radius that is NaN, zero or negative, yields no dot without
    // reaching the core.
    if (!near.allFinite() || !(radius > 0)) return std::nullopt;
    return d->core->find(near, radius);
}

} // namespace Fluxa_lib
