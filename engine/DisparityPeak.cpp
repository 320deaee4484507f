/*
 * Finds the correlation peak of a disparity map and weeds out vectors that disagree with their
 * neighbours. findDispPeak smooths the map to choose a region, then goes back to the raw map for
 * the highest point there and flood-fills from that point to get position and variances. The
 * smoothed map therefore decides the place and the snr, while the level and the barycentre rest on
 * raw values. dispMedianTest works separately on the whole grid of vectors and edits the caller's
 * valid flags in place.
 */
#include "engine/DisparityPeak.h"

#include "engine/Median.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace Fluxa_lib {

namespace {

// Moving average of half-width r over rows and columns; near the edges the
// average takes the points that exist.
std::vector<double> boxFilter(const float* map, int h, int w, int r) {
    std::vector<double> a(map, map + static_cast<size_t>(h) * w);
    if (r <= 0) return a;
    std::vector<double> line, prefix;
    // Averages each of count lines of n points through prefix sums, so the cost does not grow with
    // r. With n = 5 and r = 1, point 0 takes lo = 0 and hi = 1 and divides by 2, while point 2
    // divides by 3. The accessor returns a reference, which lets the same pass read a line and
    // write it back.
    auto pass = [&](int n, int count, auto&& at) {
        line.resize(static_cast<size_t>(n));
        prefix.assign(static_cast<size_t>(n) + 1, 0.0);
        for (int k = 0; k < count; ++k) {
            // prefix[0] stays 0 from the assign and the other entries are overwritten for each
            // line, so no reset is needed between lines.
            for (int i = 0; i < n; ++i) prefix[static_cast<size_t>(i) + 1] = prefix[static_cast<size_t>(i)] + at(k, i);
            for (int i = 0; i < n; ++i) {
                const int lo = std::max(0, i - r), hi = std::min(n - 1, i + r);
                line[static_cast<size_t>(i)] =
                    (prefix[static_cast<size_t>(hi) + 1] - prefix[static_cast<size_t>(lo)]) / (hi - lo + 1);
            }
            for (int i = 0; i < n; ++i) at(k, i) = line[static_cast<size_t>(i)];
        }
    };
    // Rows first, then columns over the row averages: together they give the mean over the
    // rectangle clipped to the map.
    pass(w, h, [&](int row, int c) -> double& { return a[static_cast<size_t>(row) * w + c]; });
    pass(h, w, [&](int col, int row) -> double& { return a[static_cast<size_t>(row) * w + col]; });
    return a;
}

// Barycentre and variances of the points joined to `from` whose value is at
// least `level`; false when they reach the map's border.
bool barycentre(const float* map, int h, int w, size_t from, double level, DispPeak& pk) {
    // Flood fill with an explicit stack over the four direct neighbours. Points are marked when
    // pushed, not when popped, so none is queued and summed twice.
    std::vector<char> seen(static_cast<size_t>(h) * w, 0);
    std::vector<size_t> todo{from};
    seen[from] = 1;
    double sw = 0, ss = 0, st = 0, sss = 0, stt = 0;
    bool border = false;
    while (!todo.empty()) {
        const size_t i = todo.back();
        todo.pop_back();
        const int r = static_cast<int>(i / static_cast<size_t>(w)), c = static_cast<int>(i % static_cast<size_t>(w));
        // Touching the outermost row or column is enough to reject the peak; pk is then left as it
        // came.
        border = border || r == 0 || c == 0 || r == h - 1 || c == w - 1;
        // the starting point alone when the level is its own value
        const double wt = i == from ? std::max(map[i] - level, 1e-300) : map[i] - level;
        // Weighted sums of order 0, 1 and 2. The starting point weighs at least 1e-300, so sw is
        // above 0 for the divisions below.
        sw += wt;
        ss += wt * c;
        st += wt * r;
        sss += wt * c * c;
        stt += wt * r * r;
        const auto visit = [&](int rr, int cc) {
            if (rr < 0 || cc < 0 || rr >= h || cc >= w) return;
            const size_t j = static_cast<size_t>(rr) * w + cc;
            if (seen[j] || map[j] < level) return;
            seen[j] = 1;
            todo.push_back(j);
        };
        visit(r - 1, c);
        visit(r + 1, c);
        visit(r, c - 1);
        visit(r, c + 1);
    }
    if (border) return false;
    const double cs = ss / sw, ct = st / sw;
    // The column centre is an integer division (w = 8 and w = 9 both give 4), the row centre is
    // not (h = 4 gives 1.5).
    pk.s = cs - w / 2;
    pk.t = ct - (h - 1) / 2.0;
    // Mean square minus squared mean; rounding can take it slightly below 0 for a very narrow
    // peak, hence the clamp.
    pk.varS = std::max(0.0, sss / sw - cs * cs);
    pk.varT = std::max(0.0, stt / sw - ct * ct);
    return true;
}

// The median of a map and its noise deviation (from the median of the
// absolute deviations).
std::pair<double, double> medianAndNoise(std::vector<double> a) {
    const double mid = upperMedian(a);
    for (double& x : a) x = std::abs(x - mid);
    // The factor 1.4826 turns the median absolute deviation of Gaussian noise into its standard
    // deviation.
    return {mid, 1.4826 * upperMedian(std::move(a))};
}

} // namespace

DispPeak findDispPeak(const float* map, int h, int w, int filterHalfWidth, double threshold) {
    DispPeak pk;
    // The default result has found false, so accepted() refuses it.
    if (h < 1 || w < 1) return pk;
    const std::vector<double> f = boxFilter(map, h, w, filterHalfWidth);
    const size_t fmax = static_cast<size_t>(std::max_element(f.begin(), f.end()) - f.begin());
    const auto [mid, noise] = medianAndNoise(f);
    // The noise is 0 when most points equal the median. A maximum above it then counts as
    // infinitely clear, and a flat map gets 0.
    pk.snr = noise > 0 ? (f[fmax] - mid) / noise : (f[fmax] > mid ? HUGE_VAL : 0.0);
    const int r0 = static_cast<int>(fmax / static_cast<size_t>(w)),
              c0 = static_cast<int>(fmax % static_cast<size_t>(w));
    // A negative half-width means no smoothing in boxFilter and no search around the maximum here.
    const int reach = std::max(0, filterHalfWidth);
    size_t top = fmax;
    for (int r = std::max(0, r0 - reach); r <= std::min(h - 1, r0 + reach); ++r)
        for (int c = std::max(0, c0 - reach); c <= std::min(w - 1, c0 + reach); ++c)
            if (map[static_cast<size_t>(r) * w + c] > map[top]) top = static_cast<size_t>(r) * w + c;
    // The level is a fraction of this value and is divided by it below, so it must be positive;
    // the negated test also stops NaN.
    if (!(map[top] > 0)) return pk;
    const auto [rawMid, rawNoise] = medianAndNoise(std::vector<double>(map, map + f.size()));
    // The higher of the two floors applies, capped at the peak so that the starting point still
    // qualifies. Peak 0.8, threshold 0.5, median 0.05 and noise 0.2 give max(0.4, 0.45) = 0.45,
    // and pk.level = 0.5625.
    const double level = std::min(double(map[top]), std::max(threshold * map[top], rawMid + kDispMinPointSnr * rawNoise));
    pk.level = level / map[top];
    pk.found = barycentre(map, h, w, top, level, pk);
    return pk;
}

// T = 0.5 gives den = 0.153 and a share of about 0.217. Values at or below 0 return 1, values from
// 1 up return 0, and so does a den that rounding has brought to 0 just below 1.
double truncatedVarianceShare(double T) {
    // Over the ellipse where a 2-D Gaussian is above T, with weights (value - T):
    // 1 - T ln^2 T / (2 (1 - T + T ln T)).
    if (!(T > 0)) return 1.0;
    if (!(T < 1)) return 0.0;
    const double l = std::log(T), den = 1 - T + T * l;
    return den > 0 ? 1 - T * l * l / (2 * den) : 0.0;
}

void dispMedianTest(std::vector<char>& valid, const std::vector<std::array<double, 2>>& d, int ny, int nx, int rounds,
                    double numStd) {
    const int n = ny * nx;
    // A distance of -1 marks a vector not tested in this round; for numStd of 0 or more it cannot
    // exceed the limit.
    std::vector<double> dist(static_cast<size_t>(n), -1.0);
    std::vector<double> a, b;
    for (int round = 0; round < rounds; ++round) {
        double s2 = 0;
        int tested = 0;
        for (int k = 0; k < n; ++k) {
            dist[static_cast<size_t>(k)] = -1;
            if (!valid[static_cast<size_t>(k)]) continue;
            const int i = k / nx, j = k % nx;
            a.clear();
            b.clear();
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    const int ii = i + di, jj = j + dj;
                    if (!(di || dj) || ii < 0 || ii >= ny || jj < 0 || jj >= nx) continue;
                    const size_t m = static_cast<size_t>(ii) * nx + jj;
                    if (!valid[m]) continue;
                    a.push_back(d[m][0]);
                    b.push_back(d[m][1]);
                }
            // A vector without valid neighbours keeps its -1 and stays valid.
            if (a.empty()) continue; // nothing to compare with
            const auto& v = d[static_cast<size_t>(k)];
            // The median is taken for each component separately, so the reference need not be one
            // of the neighbours.
            const double r = std::hypot(v[0] - upperMedian(a), v[1] - upperMedian(b));
            dist[static_cast<size_t>(k)] = r;
            s2 += r * r;
            ++tested;
        }
        if (tested == 0) return;
        // The scale is the root mean square of the distances, with a floor: for numStd = 2 and a
        // scale of 0.04 the limit is 0.2, not 0.08.
        const double limit = numStd * std::max(std::sqrt(s2 / tested), kDispMinMedianScale);
        bool dropped = false;
        // Flags change only once all distances are known, so the outcome of a round does not
        // depend on the scan order.
        for (int k = 0; k < n; ++k)
            if (dist[static_cast<size_t>(k)] > limit) {
                valid[static_cast<size_t>(k)] = 0;
                dropped = true;
            }
        if (!dropped) return;
    }
}

} // namespace Fluxa_lib
