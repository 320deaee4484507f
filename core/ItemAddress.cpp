#include "core/ItemAddress.h"

int ItemAddress::part(const Value& ind, std::size_t k, int fallback) {
    return ind.isList() && ind.size() > k && ind.list()[k].isNumber() ? ind.list()[k].toInt() : fallback;
}

bool ItemAddress::samePrefix(const Value& a, const Value& b, std::size_t parts) {
    for (std::size_t k = 0; k < parts; ++k)
        if (part(a, k) != part(b, k)) return false;
    return true;
}

bool ItemAddress::sameStep(const Value& a, const Value& b) {
    if (!a.isList() || !b.isList() || a.size() <= Step || b.size() <= Step) return false;
    for (std::size_t k = 0; k <= Step; ++k)
        if (a[k] != b[k]) return false;
    return true;
}
