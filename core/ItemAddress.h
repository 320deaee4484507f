#pragma once
// The address of an item, stored in its records' field "ind" as a list:
// project, tree, process, step and version.

#include "core/Value.h"

#include <QString>

#include <cstddef>

// The field that holds an address in every record that has one.
inline const QString kInd = QStringLiteral("ind");

struct ItemAddress {
    enum Part : std::size_t { Project, Tree, Process, Step, Version };

    // The part `k` of a stored address, or `fallback`.
    static int part(const Value& ind, std::size_t k, int fallback = -1);

    // The first `parts` parts of two addresses agree, missing ones reading as -1.
    static bool samePrefix(const Value& a, const Value& b, std::size_t parts);
    // Two whole addresses (at least four parts each) of one step.
    static bool sameStep(const Value& a, const Value& b);
};
