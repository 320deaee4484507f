#include "core/Process_limits.h"

#include <functional>

const std::vector<ProcessLimit>& processLimits() {
    static const std::vector<ProcessLimit> limits = {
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
        // The adaptive row's half-widths are the correlation levels' widths.
        {"SemiDimCalcVel", "spin_Wind_halfwidth", 0, 10000, "spin_LarMax"},
        {"vSemiDimCalcVel", "spin_Wind_halfwidth", 0, 10000, "spin_LarMax"},
        {"NItAdaptative", "spin_NItAdaptative", 0, 99},
        {"MinC", "spin_MinC", 0, 1},
        {"MaxC", "spin_MaxC", 0, 1},
        {"LarMin", "spin_LarMin", 1, 10000},
        {"LarMax", "spin_LarMax", 1, 10000},
    };
    return limits;
}

namespace {

QString outOfRange(const ProcessLimit& l, const Value& v) {
    return QStringLiteral("The value %1 of \"%2\" is out of the range %3 to %4 that the Process tab allows.")
        .arg(v.repr(), QLatin1String(l.field), QString::number(l.lo, 'g', 12), QString::number(l.hi, 'g', 12));
}

// A number, or each number of a list; NaN is never within a range.
QString valueOutOfRange(const ProcessLimit& l, const Value& v) {
    if (v.isList()) {
        for (const Value& e : v.list())
            if (QString why = valueOutOfRange(l, e); !why.isEmpty()) return why;
        return {};
    }
    if (!v.isNumber()) return {};
    const double x = v.toDouble();
    return x >= l.lo && x <= l.hi ? QString() : outOfRange(l, v);
}

QString firstOutOfRange(const std::function<const Value*(const QString&)>& find) {
    for (const ProcessLimit& l : processLimits())
        if (const Value* v = find(QLatin1String(l.field)))
            if (QString why = valueOutOfRange(l, *v); !why.isEmpty()) return why;
    return {};
}

} // namespace

QString processValueOutOfRange(const TABpar& pro) {
    return firstOutOfRange([&pro](const QString& f) { return pro.find(f); });
}

QString processValueOutOfRange(const ValueMap& pro) {
    return firstOutOfRange([&pro](const QString& f) { return pro.find(f); });
}
