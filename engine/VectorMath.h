#pragma once
// Short-vector helpers for the hot loops (GCC/Clang vector extensions: portable,
// and wider where the caller is compiled in its AVX2 clone).

#include "engine/VectorClones.h"

#include <cstddef>
#include <cstring>

namespace Fluxa_lib {

using v4 = float __attribute__((vector_size(16)));

FLUXA_INLINE_BODY v4 load4(const float* p) {
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

FLUXA_INLINE_BODY double hsum(v4 v) { return (double(v[0]) + v[1]) + (double(v[2]) + v[3]); }

// Sum of x[k] * y[k] (y null: of x[k]) over four independent lanes, twice over.
FLUXA_INLINE_BODY double dot(const float* x, const float* y, size_t n) {
    v4 s0 = {}, s1 = {};
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        v4 a0 = load4(x + k), a1 = load4(x + k + 4);
        if (y) {
            a0 *= load4(y + k);
            a1 *= load4(y + k + 4);
        }
        s0 += a0;
        s1 += a1;
    }
    double s = hsum(s0) + hsum(s1);
    for (; k < n; ++k) s += static_cast<double>(x[k]) * (y ? y[k] : 1.0f);
    return s;
}

} // namespace Fluxa_lib
