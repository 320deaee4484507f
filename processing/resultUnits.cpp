/*
 * Derives pixel-to-result factors from a run record's Output settings and applies them to a
 * field's arrays in place, choosing the factor by variable name. Unusable settings and other steps
 * give factors of one, which leave the field untouched.
 */
#include "processing/resultUnits.h"

#include "core/dataTreePar.h"
#include "core/procTools.h"

#include <cmath>

namespace {
bool planarPiv(const dataTreePar& data) {
    return data.Process() == ProcessTypes::piv && data.Step() == StepTypes::piv;
}

// A missing entry, or one that is not a number, gives the fallback. The fallbacks of resolutionOf
// (1, 1 and 1000) produce the identity scale.
double outputValue(const dataTreePar& data, const char* name, double fallback) {
    const Value& out = data["OUT_dict"];
    if (!out.isMap()) return fallback;
    const Value* v = out.map().find(QString::fromLatin1(name));
    return v && (v->isInt() || v->isReal()) ? v->toDouble() : fallback;
}

struct Resolution {
    double xres, pixAR, dt;
    bool usable() const {
        // Written as !(r > 0) so that NaN fails as well as zero and negative values.
        for (double r : {xres, pixAR, dt})
            if (!(r > 0) || !std::isfinite(r)) return false;
        return true;
    }
};

Resolution resolutionOf(const dataTreePar& data) {
    return {outputValue(data, "xres", 1.0), outputValue(data, "pixAR", 1.0), outputValue(data, "dt", 1000.0)};
}

void scale(NdArray& a, double f) {
    // Returning early also leaves an array shared with the caller unduplicated.
    if (f == 1.0) return;
    if (a.dtype() == NdArray::DType::Float64) {
        double* p = a.mutableData<double>();
        for (std::size_t k = 0, n = a.size(); k < n; ++k) p[k] *= f;
        return;
    }
    for (std::size_t k = 0, n = a.size(); k < n; ++k) a.set(k, a.at(k) * f);
}
} // namespace

ResultScale resultScale(const dataTreePar& data) {
    if (!planarPiv(data)) return {};
    const Resolution r = resolutionOf(data);
    if (!r.usable()) return {};
    const double yres = r.xres * r.pixAR;
    // With xres 10, pixAR 2 and dt 1000, yres is 20: x and u become 0.1, y and v 0.05.
    return {1.0 / r.xres, 1.0 / yres, 1000.0 / (r.xres * r.dt), 1000.0 / (yres * r.dt)};
}

bool keepsPixelUnits(const dataTreePar& data) {
    return planarPiv(data) && !resolutionOf(data).usable();
}

QString pixelUnitsNote() {
    return QStringLiteral("The X resolution, the pixel aspect ratio or the time delay of the Output tab is not a "
                          "positive number: results are written in pixels and pixels per pair.");
}

void toResultUnits(const dataTreePar& data, std::vector<NdArray>& field, const QStringList& names) {
    const ResultScale s = resultScale(data);
    if (s.identity()) return;
    // Second-order quantities take the product of two velocity factors: with u 0.1 and v 0.05, uv
    // is scaled by 0.005.
    const std::pair<const char*, double> factors[] = {{"x", s.x},       {"y", s.y},       {"U", s.u},
                                                      {"V", s.v},       {"uu", s.u * s.u}, {"vv", s.v * s.v},
                                                      {"uv", s.u * s.v}};
    for (std::size_t k = 0; k < field.size() && k < std::size_t(names.size()); ++k)
        for (const auto& [name, f] : factors)
            if (names[qsizetype(k)] == QLatin1String(name)) scale(field[k], f);
}
