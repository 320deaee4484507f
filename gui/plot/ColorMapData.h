#pragma once
// Raw colour tables of the named colour maps (generated source).

#include <cstdint>

namespace ColorMapData {

inline constexpr int tableSize = 256;

struct Entry {
    const char* name;
    std::uint8_t rgb[tableSize * 3]; // entry i at position i / 255
};

extern const int count;
extern const Entry entries[];

} // namespace ColorMapData
