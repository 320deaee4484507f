/*
 * Grows a dot grid outwards from a known origin with a first-in, first-out queue of grid
 * positions. A popped position is predicted from the nodes found around it, searched with the
 * caller's finder, and, if accepted, recorded and its missing neighbours queued. The found map
 * feeds later predictions, so a wrongly accepted dot would bend everything grown from it; the
 * duplicate test and the shrinking search radius guard against that.
 */
#include "engine/CalLattice.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace Fluxa_lib {

namespace {

// Packs a node into one integer, i in the upper 32 bits and j in the lower. The offset of 2^30
// keeps both halves non-negative, so (0, -1) cannot borrow from the half of i; keys are unique
// while both indices stay within 2^30 of zero.
std::int64_t key(int i, int j) {
    return (static_cast<std::int64_t>(i) + (1 << 30)) * (std::int64_t(1) << 32) + (static_cast<std::int64_t>(j) + (1 << 30));
}

constexpr int maxAttempts = 2; // a node failed once is tried again when another neighbour is found

} // namespace

std::vector<LatticeNode> growLattice(const LatticeGrowth& g, const DotFinder& find) {
    std::unordered_map<std::int64_t, Eigen::Vector2d> found;
    std::unordered_map<std::int64_t, int> attempts;
    std::vector<LatticeNode> nodes{{0, 0, g.origin}};
    found[key(0, 0)] = g.origin;
    const double step = std::min(g.eCol.norm(), g.eRow.norm());
    // A tenth of the grid step but at least 2.5 pixels, capped by the full radius: a step of 40
    // gives 4, a step of 10 gives 2.5.
    const double smallRadius = std::min(g.radius, std::max(2.5, 0.1 * step));
    const int dirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};

    auto at = [&](int i, int j) -> const Eigen::Vector2d* {
        const auto it = found.find(key(i, j));
        return it == found.end() ? nullptr : &it->second;
    };
    // The explicit return type makes Eigen evaluate the sum here; a deduced one would return an
    // expression referring to temporaries already gone.
    auto basisStep = [&](int di, int dj) -> Eigen::Vector2d { return dj * g.eCol + di * g.eRow; };

    // Predicted position of node (i, j) and the grid step around it.
    auto predict = [&](int i, int j, Eigen::Vector2d& out, double& localStep) {
        Eigen::Vector2d sum = Eigen::Vector2d::Zero();
        int n = 0;
        localStep = step;
        // rows and columns continued straight
        for (const auto& d : dirs) {
            const auto* p1 = at(i - d[0], j - d[1]);
            const auto* p2 = at(i - 2 * d[0], j - 2 * d[1]);
            if (p1 && p2) {
                // Dots at 20 and then 30 along a row predict 40.
                sum += 2 * *p1 - *p2;
                localStep = std::min(localStep, (*p1 - *p2).norm());
                ++n;
            }
        }
        // parallelograms completed
        for (int si : {-1, 1})
            for (int sj : {-1, 1}) {
                const auto* a = at(i - si, j);
                const auto* b = at(i, j - sj);
                const auto* c = at(i - si, j - sj);
                if (a && b && c) {
                    sum += *a + *b - *c;
                    // The smallest spacing among the nodes used, never above the step at the
                    // origin.
                    localStep = std::min({localStep, (*a - *c).norm(), (*b - *c).norm()});
                    ++n;
                }
            }
        if (n == 0) {
            // a lone neighbour: one step of the seed's axes
            for (const auto& d : dirs)
                if (const auto* p1 = at(i - d[0], j - d[1])) {
                    sum += *p1 + basisStep(d[0], d[1]);
                    ++n;
                }
        }
        if (n == 0) return false;
        out = sum / n;
        return true;
    };

    auto isDuplicate = [&](int i, int j, const Eigen::Vector2d& pos, double localStep) {
        // A dot closer than half a local step to an adjacent node is taken to be that node's own
        // dot, found again from a poor prediction.
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj)
                if (const auto* q = at(i + di, j + dj); q && (*q - pos).norm() < 0.5 * localStep) return true;
        return false;
    };

    std::deque<std::pair<int, int>> queue;
    auto enqueueAround = [&](int i, int j) {
        for (const auto& d : dirs)
            if (!at(i + d[0], j + d[1])) queue.emplace_back(i + d[0], j + d[1]);
    };
    enqueueAround(0, 0);
    const double margin = step;
    while (!queue.empty()) {
        const auto [i, j] = queue.front();
        queue.pop_front();
        // Several neighbours may have queued the same node before it was found.
        if (at(i, j)) continue;
        int& tries = attempts[key(i, j)];
        if (tries >= maxAttempts) continue;
        Eigen::Vector2d pred;
        double localStep = step;
        if (!predict(i, j, pred, localStep)) continue;
        // One grid step of slack, since a prediction may fall just outside the image while its dot
        // lies inside. Beyond that the node is given up for good.
        if (pred.x() < -margin || pred.y() < -margin || pred.x() > g.width + margin || pred.y() > g.height + margin) {
            tries = maxAttempts;
            continue;
        }
        ++tries;
        // the radius shrinks with the grid where perspective or distortion pack the dots closer
        const double radius = std::min(g.radius, g.radius * localStep / step);
        // With a full radius of 12, a step of 40 and a local step of 20, the search tries 4 pixels
        // first, then 6.
        const double small = std::min(smallRadius, radius);
        std::optional<Eigen::Vector2d> pos = find(pred, small);
        if (!pos && small < radius) pos = find(pred, radius);
        if (!pos || isDuplicate(i, j, *pos, localStep)) continue;
        found[key(i, j)] = *pos;
        nodes.push_back({i, j, *pos});
        enqueueAround(i, j);
    }
    return nodes;
}

} // namespace Fluxa_lib
