/*
 * Holds the numeric bounds of a Process record in one table and tests a record against it,
 * stopping at the first field out of bounds and returning a ready message.
 */
#include "tabs/process/Process_limits.h"

const std::vector<ProcessLimit>& processLimits() {
    static const std::vector<ProcessLimit> limits = {
        {"NIterazioni", "spin_final_iter", 0, 99},
        {"KernMed", "spin_KernMed", 0, 99},
        {"SogliaMed", "spin_SogliaMed", 0, 99.99},
        {"ErroreMed", "spin_ErroreMed", 0, 99.99},
        {"SogliaSN", "spin_SogliaSN", 1, 99.99},
        {"SogliaCP", "spin_SogliaCP", 0, 1},
        {"SogliaNoise", "spin_SogliaNoise", 0, 4294967296.0},
        {"SogliaStd", "spin_SogliaStd", 0, 99.99},
        {"NItAdaptative", "spin_NItAdaptative", 0, 99},
        {"MinC", "spin_MinC", 0, 1},
        {"MaxC", "spin_MaxC", 0, 1},
        {"LarMin", "spin_LarMin", 1, 10000},
        {"LarMax", "spin_LarMax", 1, 10000},
    };
    return limits;
}

QString processValueOutOfRange(const TABpar& pro) {
    for (const ProcessLimit& l : processLimits()) {
        const Value* v = pro.find(QLatin1String(l.field));
        // A field that is absent or holds no number is passed over, so an empty result does not
        // prove that the field is there.
        if (!v || !v->isNumber()) continue;
        const double x = v->toDouble();
        // Both bounds are inclusive, and a NaN fails the comparisons and so is reported.
        if (x >= l.lo && x <= l.hi) continue;
        return QStringLiteral("The value %1 of \"%2\" is out of the range %3 to %4 that the Process tab allows.")
            .arg(v->repr(), QLatin1String(l.field), QString::number(l.lo, 'g', 12), QString::number(l.hi, 'g', 12));
    }
    return {};
}
