/*
 * Reads, compares and rebuilds item addresses, which are lists of project, tree, process, step and
 * version; part is the tolerant reader on which most of the other functions rest.
 */
#include "core/ItemAddress.h"

int ItemAddress::part(const Value& ind, std::size_t k, int fallback) {
    return ind.isList() && ind.size() > k && ind.list()[k].isNumber() ? ind.list()[k].toInt() : fallback;
}

// Compares through part, so an entry that is missing or not a number counts as its fallback.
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

Value ItemAddress::of(int project, int tree, int process, int step, int version) {
    return Value::listOf({project, tree, process, step, version});
}

Value ItemAddress::ofStep(const Value& ind, int step, int version) {
    return of(part(ind, Project), part(ind, Tree), part(ind, Process), step, version);
}

Value ItemAddress::moved(const Value& ind, int project, int tree, int process) {
    return of(project, tree, process, part(ind, Step, 0), part(ind, Version, 0));
}

Value ItemAddress::withoutVersion(const Value& ind) {
    Value out = Value(Value::List{});
    // Writing k + 1 < size avoids unsigned wraparound for an empty list; [1, 2, 3, 4, 5] gives [1,
    // 2, 3, 4].
    for (std::size_t k = 0; k + 1 < ind.size(); ++k) out.append(ind[k]);
    return out;
}
