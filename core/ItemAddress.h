#pragma once
// The address of an item, stored in its records' field "ind" as a list:
// project, tree, process, step and version.

#include "core/Value.h"

#include <QString>

#include <cstddef>

struct ItemAddress {
    enum Part : std::size_t { Project, Tree, Process, Step, Version };

    // The part `k` of a stored address, or `fallback`.
    static int part(const Value& ind, std::size_t k, int fallback = -1);

    // The first `parts` parts of two addresses agree, missing ones reading as -1.
    static bool samePrefix(const Value& a, const Value& b, std::size_t parts);
    // Two whole addresses (at least four parts each) of one step.
    static bool sameStep(const Value& a, const Value& b);

    // The stored list of an address.
    static Value of(int project, int tree, int process, int step, int version);
    // The address with another step and version, missing parts reading as -1.
    static Value ofStep(const Value& ind, int step, int version);
    // The address with its first three parts replaced, a missing step or
    // version reading as 0.
    static Value moved(const Value& ind, int project, int tree, int process);
    // The address without its last part, the version.
    static Value withoutVersion(const Value& ind);
};
