#pragma once
// Growth of a target's dot grid from its origin, breadth first: each node is
// searched near a position predicted from the nodes already found around it
// (straight continuation of rows and columns, completion of parallelograms),
// so that perspective and lens distortion bend the grid without losing it.

#include <Eigen/Core>

#include <functional>
#include <optional>
#include <vector>

namespace Fluxa_lib {

struct LatticeNode {
    int i = 0, j = 0; // grid row (along eRow) and column (along eCol)
    Eigen::Vector2d pos;
};

// The dot nearest to a point within a radius, or none.
using DotFinder = std::function<std::optional<Eigen::Vector2d>(const Eigen::Vector2d& near, double radius)>;

struct LatticeGrowth {
    Eigen::Vector2d origin; // the origin dot, already located
    Eigen::Vector2d eCol;   // one grid step along j at the origin
    Eigen::Vector2d eRow;   // one grid step along i
    double radius = 1;      // largest search radius around a prediction
    double width = 0, height = 0; // image size: nodes predicted beyond it are not searched
};

// Every node reached from the origin (first), in the order found.
std::vector<LatticeNode> growLattice(const LatticeGrowth& g, const DotFinder& find);

} // namespace Fluxa_lib
