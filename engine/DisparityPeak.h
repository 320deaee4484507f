#pragma once
// What the disparity correction reads of each window: the peak of its
// correlation map, and the median test of the disparity vectors of the grid.
// The settings are those of the disparity step: the filter half-width and the
// threshold of the barycentric search, the rounds and the threshold of the
// median test.

#include <array>
#include <vector>

namespace Fluxa_lib {

// A peak must stand this many noise deviations above the map's median to
// count: the highest point of a map of noise alone stays well below it.
inline constexpr double kDispMinPeakSnr = 8.0;
// The points of a peak's barycentre stand at least this many noise deviations
// above the map's median: a lower threshold would join the noise around the
// peak, half the map, up to the border.
inline constexpr double kDispMinPointSnr = 2.0;
// Vectors within this many pixels of their neighbours' median always pass the
// median test, however alike the others are.
inline constexpr double kDispMinMedianScale = 0.1;

// The peak of one window's map, rows across (t) and columns along (s) the
// epipolar direction.
struct DispPeak {
    double s = 0, t = 0;       // barycentre, pixels from the map's centre (column w / 2, row (h - 1) / 2)
    double varS = 0, varT = 0; // variances of the barycentre's points about it (weighted alike), pixels^2
    double snr = 0;            // height of the smoothed maximum above the smoothed map's median, in noise deviations
    double level = 0;          // the points' lowest value, a fraction of the peak's (the threshold, or more above noise)
    bool found = false;        // the peak's points lie inside the map
    bool accepted() const { return found && snr >= kDispMinPeakSnr; }
};

// The maximum is found on the map smoothed by a moving average of half-width
// filterHalfWidth pixels; the peak is the map's highest point within that
// half-width of it, and its position the barycentre of the points joined to
// it whose value is at least threshold (0 to 1) times the peak's, and at
// least kDispMinPointSnr noise deviations above the map's median, each
// weighted by its excess over that level. A peak whose points reach the map's
// border lies outside the band searched and is not found. map: h x w, row by row.
DispPeak findDispPeak(const float* map, int h, int w, int filterHalfWidth, double threshold);

// For a Gaussian peak, the variance of the barycentre's points (weighted as
// above) over the Gaussian's own variance, for the threshold used (1 at 0,
// 0 at 1).
double truncatedVarianceShare(double threshold);

// Rounds of the median test on the disparity vectors (along, across) of an
// ny x nx grid, row by row: a valid vector farther from the median of its
// valid neighbours (the 8 around it) than numStd standard deviations of those
// distances becomes invalid; the rounds stop early when one drops none.
void dispMedianTest(std::vector<char>& valid, const std::vector<std::array<double, 2>>& d, int ny, int nx, int rounds,
                    double numStd);

} // namespace Fluxa_lib
