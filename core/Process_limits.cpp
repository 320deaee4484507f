/*
 * Holds the ranges that record fields may take, one table per tab, and words the messages for
 * values beyond them. Each table is built at its first call and lives to the end of the program,
 * so references to it or its entries stay valid. A caller compares a value with an entry, asks
 * mendedBound whether a bound may replace it, and takes the matching text from limitText,
 * limitMendedText or limitEmptiedText. These functions only answer and describe; changing the
 * record is left to the caller.
 */
#include "core/Process_limits.h"

#include <functional>

const TabLimits& processTabLimits() {
    // An entry reads field, control, lowest, highest and, where given, a second control. None here
    // names a mend, so mendedBound offers no replacement for these fields. SemiDimCalcVel copies
    // the selected entry of vSemiDimCalcVel, so the two ranges must stay equal.
    static const TabLimits limits{"PROpar",
                                  "Process",
                                  {
                                      {"NIterazioni", "spin_final_iter", 0, 99},
                                      {"KernMed", "spin_KernMed", 0, 99},
                                      {"SogliaMed", "spin_SogliaMed", 0, 99.99},
                                      {"ErroreMed", "spin_ErroreMed", 0, 99.99},
                                      {"JumpMed", "spin_JumpMed", 1, 10},
                                      {"SogliaSN", "spin_SogliaSN", 1, 99.99},
                                      {"SogliaCP", "spin_SogliaCP", 0, 1},
                                      {"SogliaMedia", "spin_SogliaMedia", 0, 1},
                                      {"SogliaNumVet", "spin_SogliaNumVet", 0, 1},
                                      {"SogliaNoise", "spin_SogliaNoise", 0, 4294967296.0},
                                      {"SogliaStd", "spin_SogliaStd", 0, 99.99},
                                      {"FlagCorrezioneVel", "combo_FlagCorrezioneVel", 0, 2},
                                      // The adaptive row's half-widths are the correlation levels' widths.
                                      {"SemiDimCalcVel", "spin_Wind_halfwidth", 0, 10000, "spin_LarMax"},
                                      {"vSemiDimCalcVel", "spin_Wind_halfwidth", 0, 10000, "spin_LarMax"},
                                      {"FlagSommaProd", "combo_FlagSommaProd", 0, 1},
                                      {"NItAdaptative", "spin_NItAdaptative", 0, 99},
                                      {"MinC", "spin_MinC", 0, 1},
                                      {"MaxC", "spin_MaxC", 0, 1},
                                      {"LarMin", "spin_LarMin", 1, 10000},
                                      {"LarMax", "spin_LarMax", 1, 10000},
                                  }};
    return limits;
}

const TabLimits& processMinTabLimits() {
    // SogliaNoise and SogliaStd repeat the ranges of the Process table as separate entries; a
    // change there does not reach these. A combo range counts entry indices, so 0 to 1 admits two
    // choices.
    static const TabLimits limits{"PROpar_Min",
                                  "Process_Min",
                                  {
                                      {"LaserType", "combo_LaserType", 0, 1},
                                      {"SogliaNoise", "spin_SogliaNoise", 0, 4294967296.0},
                                      {"SogliaStd", "spin_SogliaStd", 0, 99.99},
                                  }};
    return limits;
}

// The two half-widths are left out: the tab narrows their maximum to a
// quarter of the windows, so no fixed range holds them.
const TabLimits& processDispTabLimits() {
    static const TabLimits limits{"PROpar_Disp",
                                  "Process_Disp",
                                  {
                                      {"Nit", "spin_Nit", 0, 99},
                                      {"frames", "combo_frames", 0, 2},
                                      {"Threshold", "spin_Threshold", 0, 1},
                                      {"Nit_OutDet", "spin_Nit_OutDet", 0, 99},
                                      {"Std_Threshold", "spin_Std_Threshold", 0, 1000},
                                  }};
    return limits;
}

const TabLimits& inputTabLimits() {
    static const TabLimits limits{"INPpar", "Input", {{"inp_ncam", "spin_inp_ncam", 1, 99}}};
    return limits;
}

namespace {
// A window size and a spacing, as the fields `sizeEdit` and `spacingEdit`
// take them. An earlier release took any size from 1 on, and beyond the
// largest image.
std::vector<ProcessLimit> windowEntries(const char* sizeEdit, const char* spacingEdit) {
    // The order matters: windowSizeLimit and windowSpacingLimit pick entries 0 and 1. Sizes 1 to 3
    // are raised to kMinWindowSize (4), while 0 lies below the earlier least value 1 and is not
    // mended. A spacing is mended only from above, so 0 gets no replacement. The entries keep the
    // two name pointers as given, so pass string literals.
    return {{"Vect", sizeEdit, kMinWindowSize, kMaxImageSide, nullptr, BoundMend::both, 1},
            {"Vect", spacingEdit, 1, kMaxImageSide, nullptr, BoundMend::above}};
}
} // namespace

const TabLimits& windowLimits() {
    static const TabLimits limits{"PROpar", "Process", windowEntries("line_edit_size", "line_edit_spacing")};
    return limits;
}

const ProcessLimit& windowSizeLimit() { return windowLimits().limits[0]; }
const ProcessLimit& windowSpacingLimit() { return windowLimits().limits[1]; }

const TabLimits& dispWindowLimits() {
    // One edit holds sizes and spacings here, so both entries carry the same control name and only
    // their position tells them apart.
    static const TabLimits limits{"PROpar_Disp", "Process_Disp", windowEntries("line_edit_IW", "line_edit_IW")};
    return limits;
}

const std::vector<ProcessLimit>& processLimits() { return processTabLimits().limits; }

QString limitText(const TabLimits& t, const ProcessLimit& l, const Value& v) {
    // A pane's size is the window's, no tab's.
    const QString owner = *t.tab ? QStringLiteral("the %1 tab").arg(QLatin1String(t.tab)) : QStringLiteral("the window");
    // Twelve digits keep a bound such as 4294967296 written out, where the default six would give
    // 4.29497e+09. The single arg call fills all places in one pass, so a percent sign inside the
    // value's text is not taken for a place.
    return QStringLiteral("The value %1 of \"%2\" is out of the range %3 to %4 that %5 allows.")
        .arg(v.repr(), QLatin1String(l.field), QString::number(l.lo, 'g', 12), QString::number(l.hi, 'g', 12),
             owner);
}

// An empty result means no replacement, which covers values in range as well as those to refuse,
// so the caller must test the range itself. NaN fails each comparison and also ends there.
std::optional<double> mendedBound(const ProcessLimit& l, double x) {
    const bool below = l.mend == BoundMend::below || l.mend == BoundMend::both;
    const bool above = l.mend == BoundMend::above || l.mend == BoundMend::both;
    if (below && x < l.lo && x >= l.earlierLo) return l.lo;
    // The ceiling keeps infinity and huge values from being mended: 1e16 gives no bound.
    if (above && x > l.hi && x <= 1e15) return l.hi;
    return std::nullopt;
}

namespace {
// The refusal of `v` without its full stop, for the mend that follows it.
QString refusalHead(const TabLimits& t, const ProcessLimit& l, const Value& v) {
    QString refused = limitText(t, l, v);
    // Relies on limitText ending in exactly one full stop; another ending there would lose a
    // letter or leave a stop before the colon.
    refused.chop(1);
    return refused;
}
} // namespace

// The bound is printed with the same twelve digits as the range, so both read alike in the one
// sentence.
QString limitMendedText(const TabLimits& t, const ProcessLimit& l, const Value& v, double bound) {
    return refusalHead(t, l, v) + QStringLiteral(": it was set to %1.").arg(QString::number(bound, 'g', 12));
}

// Puts the tab name in directly, without limitText's wording for an empty one, so it suits limits
// that name a tab.
QString limitEmptiedText(const TabLimits& t, const ProcessLimit& l, const Value& v) {
    return refusalHead(t, l, v) +
           QStringLiteral(": the entry holding it was emptied, for the %1 tab to ask for it again.")
               .arg(QLatin1String(t.tab));
}
