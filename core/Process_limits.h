#pragma once
// The values the controls of the processing tabs (Process, Process_Min,
// Process_Disp) let their records hold. The record-file schema checks every
// record that comes from elsewhere (a configuration file, a custom type, a
// process, project or workspace file, the run record's copy) against them
// where it enters, so that an absurd value (a billion final iterations, a negative
// threshold, a half-width of a billion pixels, a combo code with no entry) is
// refused there instead of running for ever or allocating the machine away.

#include "core/TabTools.h"
#include "core/imageIO.h"

#include <QString>

#include <optional>
#include <vector>

// The sides of a bound that an earlier release let the user cross: a file
// holding a value beyond such a side gets the bound instead, told once,
// rather than being refused whole. `entry`: a value beyond either side, or
// no number at all, empties the list that holds it, as the tab shows an
// entry still to be given (a target plane has no nearest plane).
enum class BoundMend { none, below, above, both, entry };

struct ProcessLimit {
    const char* field;               // record field: a number, or a list of one number per iteration row
    const char* spin;                // the tab's spin box, or combo box whose entry index the field holds
    double lo, hi;                   // the smallest minimum and the largest maximum of the widgets
    const char* otherSpin = nullptr; // a second spin box whose values the field also takes
    BoundMend mend = BoundMend::none;
    double earlierLo = -1e15;        // with a mend below: the least value an earlier release took
};

// The limits of one record class, with the tab that sets them.
struct TabLimits {
    const char* parClass;
    const char* tab;
    std::vector<ProcessLimit> limits; // in the order the tab shows the fields
};

const TabLimits& processTabLimits();
const TabLimits& processMinTabLimits();
const TabLimits& processDispTabLimits();
// The Input tab's camera count.
const TabLimits& inputTabLimits();
// The Process tab's limits.
const std::vector<ProcessLimit>& processLimits();

// The Process tab's windows (`Vect`): its size and spacing fields, its row
// editor and the reader keep them to these. A window smaller than
// kMinWindowSize leaves the correlation no peak search of one pixel with
// the peak fit's neighbours inside its map; no window or spacing is larger
// than the largest image; kMaxWindowRows rows (halving from the largest
// image takes 15) bound what every edit recomputes per row.
inline constexpr int kMinWindowSize = 4;
inline constexpr int kMaxWindowRows = 20;
// Entries: the window sizes (heights, widths), then the spacings.
const TabLimits& windowLimits();
const ProcessLimit& windowSizeLimit();
const ProcessLimit& windowSpacingLimit();
// The disparity tab's windows (`Vect`, one height, width and two spacings):
// the same bounds, told as that tab's.
const TabLimits& dispWindowLimits();

// The refusal of value `v`, beyond limit `l` of tab `t`.
QString limitText(const TabLimits& t, const ProcessLimit& l, const Value& v);
// The bound limit `l` mends a finite `x` to, when it mends that side.
std::optional<double> mendedBound(const ProcessLimit& l, double x);
// The line that tells such a mend: the refusal, then the value taken.
QString limitMendedText(const TabLimits& t, const ProcessLimit& l, const Value& v, double bound);
// The line that tells an entry emptied for value `v` (BoundMend::entry).
QString limitEmptiedText(const TabLimits& t, const ProcessLimit& l, const Value& v);
