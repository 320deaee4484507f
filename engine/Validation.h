#pragma once
// Outlier detection and replacement on a grid field.

#include "engine/Fluxa_lib.h"
#include "engine/ThreadTeam.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Fluxa_lib {

struct GridField {
    int ny = 0, nx = 0;
    std::vector<double> u, v, fcl, sn;
    std::vector<double> u2, v2;            // candidates from the second correlation peak
    std::vector<std::uint8_t> hasSecond;
    std::vector<std::uint8_t> reliable;    // the window passed the intensity test and gave a peak
    std::vector<std::uint8_t> valid;       // after validation: measured (not replaced)

    void resize(int rows, int cols);
    size_t size() const { return u.size(); }
};

// Validates (tests chosen by Inp), rescues with second peaks, replaces the
// outliers. On return every value is finite and `valid` marks measured vectors.
// The per-vector tests run through `parallel`; the result does not depend on it.
void validateAndReplace(GridField& f, const PIV_Input& inp, const ParallelRange& parallel);

} // namespace Fluxa_lib
