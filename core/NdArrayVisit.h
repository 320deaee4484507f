#pragma once
// Element loops over an NdArray of any element type.

#include "core/Value.h"

#include <cstdint>

// Calls f with the typed element pointer of a (booleans as uint8).
template <class F> void visitTyped(const NdArray& a, F&& f) {
    switch (a.dtype()) {
    case NdArray::DType::Bool:
    case NdArray::DType::UInt8:
        f(a.data<std::uint8_t>());
        return;
    case NdArray::DType::UInt16:
        f(a.data<std::uint16_t>());
        return;
    case NdArray::DType::Int16:
        f(a.data<std::int16_t>());
        return;
    case NdArray::DType::Int32:
        f(a.data<std::int32_t>());
        return;
    case NdArray::DType::Int64:
        f(a.data<std::int64_t>());
        return;
    case NdArray::DType::Float32:
        f(a.data<float>());
        return;
    case NdArray::DType::Float64:
        f(a.data<double>());
        return;
    }
}
