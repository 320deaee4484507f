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

// Eight floats, their comparison masks, four doubles: the AVX clone keeps each in one
// register. Passed by reference only (by value the calling convention would differ
// between the clones).
using v8 = float __attribute__((vector_size(32)));
using v8i = int __attribute__((vector_size(32)));
using d4 = double __attribute__((vector_size(32)));

FLUXA_INLINE_BODY void splat8(v8& v, float x) {
    for (int k = 0; k < 8; ++k) v[k] = x;
}
FLUXA_INLINE_BODY void load8(v8& v, const float* p) { std::memcpy(&v, p, sizeof v); }
FLUXA_INLINE_BODY void store8(float* p, const v8& v) { std::memcpy(p, &v, sizeof v); }
FLUXA_INLINE_BODY double hsum8(const v8& v) {
    return ((double(v[0]) + v[1]) + (double(v[2]) + v[3])) + ((double(v[4]) + v[5]) + (double(v[6]) + v[7]));
}
FLUXA_INLINE_BODY double hsumd(const d4& a) { return (a[0] + a[1]) + (a[2] + a[3]); }
// The largest of x and the lanes of v (lanes that are NaN are passed over).
FLUXA_INLINE_BODY float hmax8(const v8& v, float x) {
    for (int k = 0; k < 8; ++k) x = x < v[k] ? v[k] : x;
    return x;
}

// acc += the eight lanes of x, widened to double.
FLUXA_INLINE_BODY void widenAdd(const v8& x, d4& acc) {
    v4 lo, hi;
    std::memcpy(&lo, &x, sizeof lo);
    std::memcpy(&hi, reinterpret_cast<const char*>(&x) + sizeof lo, sizeof hi);
    acc += __builtin_convertvector(lo, d4) + __builtin_convertvector(hi, d4);
}

// One bit per lane that is set (lane k of a comparison: bit k).
FLUXA_INLINE_BODY unsigned laneMask(const v8i& m) {
    const v8i bit = m & v8i{1, 2, 4, 8, 16, 32, 64, 128};
    unsigned r = 0;
    for (int k = 0; k < 8; ++k) r |= static_cast<unsigned>(bit[k]);
    return r;
}

} // namespace Fluxa_lib
