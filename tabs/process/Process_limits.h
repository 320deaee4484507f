#pragma once
// The values the Process tab's controls let a Process record hold. A record
// that comes from elsewhere (a configuration file) is checked against them,
// so that an absurd value (a billion final iterations) is refused where it
// enters instead of running for ever.

#include "core/TabTools.h"

#include <QString>

#include <vector>

struct ProcessLimit {
    const char* field; // record field
    const char* spin;  // the Process tab's spin box that edits it
    double lo, hi;
};

// Every limit, in the order the tab shows the fields.
const std::vector<ProcessLimit>& processLimits();

// The first field of `pro` beyond its limit, named with its value and the
// range; empty when every field keeps to them.
QString processValueOutOfRange(const TABpar& pro);
