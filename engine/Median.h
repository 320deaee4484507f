#pragma once
// Medians of samples. Two kinds, kept apart on purpose: the vector validation
// takes the mean of the two middle values of an even count, the PIV peak
// statistics and the disparity search take the upper one.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Fluxa_lib {

// The median of a non-empty sample, reordering it; the mean of the two middle
// values when the count is even.
inline double median(std::vector<double>& a) {
    const size_t n = a.size();
    std::nth_element(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n / 2), a.end());
    const double hi = a[n / 2];
    if (n % 2) return hi;
    const double lo = *std::max_element(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n / 2));
    return 0.5 * (lo + hi);
}

// The upper of the two middle values when the count is even; 0 when empty.
inline double upperMedian(std::vector<double> a) {
    if (a.empty()) return 0;
    const size_t m = a.size() / 2;
    std::nth_element(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(m), a.end());
    return a[m];
}

} // namespace Fluxa_lib
