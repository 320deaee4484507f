#pragma once
// The values the Process tab's controls let a Process record hold. Every
// record that comes from elsewhere (a configuration file, a custom type, a
// process, project or workspace file, the run record's copy) is checked
// against them where it enters, so that an absurd value (a billion final
// iterations, a negative threshold, a half-width of a billion pixels) is
// refused there instead of running for ever or allocating the machine away.

#include "core/TabTools.h"

#include <QString>

#include <vector>

struct ProcessLimit {
    const char* field;               // record field: a number, or a list of one number per iteration row
    const char* spin;                // the Process tab's spin box that edits it
    double lo, hi;                   // the smallest minimum and the largest maximum of the spin boxes
    const char* otherSpin = nullptr; // a second spin box whose values the field also takes
};

// Every limit, in the order the tab shows the fields.
const std::vector<ProcessLimit>& processLimits();

// The first value of `pro` beyond its limit, named with its field and the
// range; empty when every value keeps to them.
QString processValueOutOfRange(const TABpar& pro);
// The same for the run record's copy of a Process record.
QString processValueOutOfRange(const ValueMap& pro);
