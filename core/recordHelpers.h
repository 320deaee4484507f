#pragma once
// Small builders of default field values shared by the record classes.

#include "core/Value.h"

#include <vector>

inline Value intList(const std::vector<int>& values) {
    Value::List out;
    out.reserve(values.size());
    for (int v : values) out.emplace_back(v);
    return Value(std::move(out));
}

inline Value repeated(std::size_t n, const Value& value) { return Value(Value::List(n, value)); }

// ncam camera entries, each with two empty frame lists: the shape of the
// pair lists [camera][frame][pair] before anything is listed.
inline Value cameraFrameLists(int ncam) {
    const Value frames = Value::listOf({Value(Value::List{}), Value(Value::List{})});
    return repeated(static_cast<std::size_t>(ncam > 0 ? ncam : 0), frames);
}
