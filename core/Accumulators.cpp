/*
 * Keeps running statistics over many image pairs: one class sums velocity fields and their
 * products and turns them into means and stresses, the other keeps a minimum image and an image
 * sum for each camera frame. Both hold either sums or means, told apart by flagMean_, and go back
 * to sums before anything is added or merged, so averaging can be done midway and accumulation
 * then continued. The array helpers at the top treat a one-element array as a value spread over
 * the other operand, which lets a zero placeholder grow to full size at the first addition. The
 * fields are also read and written by name, with type checks on writing.
 */
#include "core/Accumulators.h"

#include "core/NdArrayVisit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
using DType = NdArray::DType;
using Shape = std::vector<std::int64_t>;

QString shapeText(const Shape& s) {
    QStringList parts;
    for (auto d : s) parts << QString::number(d);
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

[[noreturn]] void sizeMismatch(const Shape& a, const Shape& b) {
    throw std::invalid_argument(
        QStringLiteral("Array sizes do not match: %1 and %2").arg(shapeText(a), shapeText(b)).toStdString());
}

// The one-element zero array that stands for a field not yet added.
NdArray placeholder() { return NdArray(DType::Float64, {1}); }
// Zero cannot be the neutral start of a minimum as it is of a sum, so an unused minimum is an
// array with no elements, and a slot count of 0 tells that it must be replaced, not compared.
NdArray emptyImage() { return NdArray(DType::Float64, {0}); }

// Sums are held in float64 whatever the pixel type, so that adding many integer images does not
// overflow the type of the pixels.
NdArray toFloat64(const NdArray& a) {
    if (a.dtype() == DType::Float64) return a;
    NdArray out(DType::Float64, a.shape());
    double* o = out.mutableData<double>();
    visitTyped(a, [&](const auto* p) {
        for (std::size_t i = 0, n = a.size(); i < n; ++i) o[i] = static_cast<double>(p[i]);
    });
    return out;
}

// Shapes must be equal unless one operand has a single element: {1} with {4, 5} gives {4, 5},
// while {4, 5} with {5, 4} throws although both hold 20 elements.
Shape broadcastShape(const NdArray& a, const NdArray& b) {
    if (a.shape() == b.shape()) return a.shape();
    if (a.size() == 1) return b.shape();
    if (b.size() == 1) return a.shape();
    sizeMismatch(a.shape(), b.shape());
}

// Element-wise f(a, b) in float64; a one-element operand is broadcast.
template <class F> NdArray combine(const NdArray& a, const NdArray& b, F f) {
    const Shape shape = broadcastShape(a, b);
    const NdArray A = toFloat64(a), B = toFloat64(b);
    NdArray out(DType::Float64, shape);
    const std::size_t n = out.size();
    const double* pa = A.data<double>();
    const double* pb = B.data<double>();
    // A stride of 0 keeps reading element 0 of a one-element operand. With 20 output elements, a
    // full operand gets stride 1 and a placeholder gets 0, so the loop needs no branch.
    const std::size_t sa = A.size() == n ? 1 : 0;
    const std::size_t sb = B.size() == n ? 1 : 0;
    double* po = out.mutableData<double>();
    for (std::size_t i = 0; i < n; ++i) po[i] = f(pa[i * sa], pb[i * sb]);
    return out;
}

NdArray plus(const NdArray& a, const NdArray& b) {
    return combine(a, b, [](double x, double y) { return x + y; });
}
NdArray times(const NdArray& a, const NdArray& b) {
    return combine(a, b, [](double x, double y) { return x * y; });
}
// The placeholder is there just to fill the second operand; the function ignores its value and it
// spreads over the shape of a.
NdArray scaled(const NdArray& a, double s) {
    return combine(a, placeholder(), [s](double x, double) { return x * s; });
}

// Makes a float64 sum fit `shape`: a one-element sum is spread over it.
void fitTo(NdArray& sum, const Shape& shape) {
    if (sum.shape() == shape) return;
    if (sum.size() != 1) sizeMismatch(sum.shape(), shape);
    // Read the value first: the next statement replaces the array that holds it.
    const double v = sum.at(0);
    sum = NdArray(DType::Float64, shape);
    std::fill_n(sum.mutableData<double>(), sum.size(), v);
}

// sum += I element by element, I of any pixel type.
void addInto(NdArray& sum, const NdArray& I) {
    fitTo(sum, I.shape());
    double* s = sum.mutableData<double>();
    visitTyped(I, [&](const auto* p) {
        for (std::size_t i = 0, n = I.size(); i < n; ++i) s[i] += static_cast<double>(p[i]);
    });
}

// m = minimum(m, I), keeping the pixel type (the wider one when they differ).
void minimumInto(NdArray& m, const NdArray& I) {
    // No spreading here, unlike the sums: the zero of a placeholder would win against every
    // positive pixel.
    if (m.shape() != I.shape()) sizeMismatch(m.shape(), I.shape());
    const std::size_t n = m.size();
    if (m.dtype() == I.dtype()) {
        std::byte* raw = m.mutableBytes();
        visitTyped(I, [&](const auto* p) {
            using T = std::remove_cv_t<std::remove_pointer_t<decltype(p)>>;
            T* d = reinterpret_cast<T*>(raw);
            for (std::size_t i = 0; i < n; ++i) d[i] = std::min(d[i], p[i]);
        });
        return;
    }
    // std::max compares the enumerators themselves, so this picks the wider type as long as DType
    // lists its types in order of width. The result is built aside and then moved into m.
    NdArray out(std::max(m.dtype(), I.dtype()), m.shape());
    for (std::size_t i = 0; i < n; ++i) out.set(i, std::min(m.at(i), I.at(i)));
    m = std::move(out);
}

const NdArray& asArray(const QString& name, const Value& value) {
    if (!value.isArray())
        throw std::invalid_argument(QStringLiteral("Field %1 must be an array, not %2")
                                        .arg(name, Value::typeName(value.type()))
                                        .toStdString());
    return value.array();
}

std::int64_t asCount(const QString& name, const Value& value,
                     std::int64_t most = std::numeric_limits<std::int64_t>::max()) {
    // A boolean counts as 0 or 1. The type is tested first, so toInt64 is called here just on
    // values that passed as an integer or a boolean.
    if (!(value.isInt() || value.isBool()) || value.toInt64() < 0 || value.toInt64() > most)
        throw std::invalid_argument(QStringLiteral("Field %1 must be a whole number from 0 to %2, not %3")
                                        .arg(name)
                                        .arg(most)
                                        .arg(value.repr())
                                        .toStdString());
    return value.toInt64();
}

int asIntCount(const QString& name, const Value& value) {
    // The upper limit passed to asCount makes this narrowing cast lossless.
    return static_cast<int>(asCount(name, value, std::numeric_limits<int>::max()));
}

[[noreturn]] void unknownField(const QString& cls, const QString& name) {
    throw std::out_of_range(QStringLiteral("%1 has no field <%2>").arg(cls, name).toStdString());
}

Value arrayList(const std::vector<NdArray>& arrays) {
    Value::List out;
    for (const NdArray& a : arrays) out.emplace_back(a);
    return Value(std::move(out));
}

// Sums are widened to float64, while minima are taken with toSums false and keep their pixel type.
// The list is completed before it is returned, so a bad element throws before the caller's field
// is replaced.
std::vector<NdArray> arraysOf(const QString& name, const Value& value, bool toSums) {
    if (!value.isList()) throw std::invalid_argument(QStringLiteral("Field %1 must be a list of arrays").arg(name).toStdString());
    std::vector<NdArray> out;
    for (const Value& v : value.list()) {
        const NdArray& a = asArray(name, v);
        out.push_back(toSums ? toFloat64(a) : a);
    }
    return out;
}
} // namespace

// ================================================================ MediaPIV

MediaPIV::MediaPIV(TypeCode stepType)
    : stepType_(stepType), namesPIV_(ProcStep{.Process = Value(), .Step = Value(stepType)}),
      indu_(stepType == StepTypes::spiv ? 3 : 2) {
    // arrayNames_ and arrays_ run in parallel: the position of a name is the position of its
    // array, so a name added here gets its placeholder from the assign below. indu_ is the
    // position of the first velocity component in an input field: 2 after x and y, 3 when z comes
    // too.
    arrayNames_ = {"x", "y", "u", "v", "up", "vp", "uvp", "sn", "FCl", "Info"};
    if (stepType == StepTypes::disp) arrayNames_ << "z" << "dPar" << "dOrt";
    else if (stepType == StepTypes::spiv) arrayNames_ << "z" << "w" << "wp" << "uwp" << "vwp";
    arrays_.assign(static_cast<std::size_t>(arrayNames_.size()), placeholder());
}

QStringList MediaPIV::fieldNames() const {
    return QStringList{"outName", "stepType", "namesPIV"} + arrayNames_ + QStringList{"indu", "cont", "FlagMean"};
}

Value MediaPIV::field(const QString& name) const {
    if (name == QLatin1String("outName")) return outName_;
    if (name == QLatin1String("stepType")) return Value(stepType_);
    if (name == QLatin1String("namesPIV")) return Value(static_cast<const TABpar&>(namesPIV_));
    if (name == QLatin1String("indu")) return indu_;
    if (name == QLatin1String("cont")) return Value(static_cast<long long>(cont_));
    if (name == QLatin1String("FlagMean")) return flagMean_;
    if (arrayNames_.contains(name)) return arr(name);
    unknownField(className(), name);
}

void MediaPIV::setField(const QString& name, const Value& value) {
    if (name == QLatin1String("outName")) {
        outName_ = value.toText();
    } else if (name == QLatin1String("stepType")) {
        // The step type is fixed at construction because the set of arrays and the stereo branches
        // depend on it; a stored value is compared with it and not assigned.
        if (value.toCode() != stepType_)
            throw std::invalid_argument("The stored step type differs from the accumulator's own");
    } else if (name == QLatin1String("namesPIV")) {
        if (!value.isRecord()) throw std::invalid_argument("Field namesPIV must be a record");
        namesPIV_.copyfrom(&value.record());
    } else if (name == QLatin1String("indu")) {
        indu_ = asIntCount(name, value);
    } else if (name == QLatin1String("cont")) {
        // A count of pairs: a step holds at most int's.
        cont_ = asCount(name, value, std::numeric_limits<int>::max());
    } else if (name == QLatin1String("FlagMean")) {
        flagMean_ = value.toBool();
    } else if (arrayNames_.contains(name)) {
        // The shape is not compared with the other arrays here; sum() and the element-wise helpers
        // do that when the array is next used.
        sumRef(name) = toFloat64(asArray(name, value));
    } else {
        throw std::invalid_argument(QStringLiteral("MediaPIV has no field <%1>").arg(name).toStdString());
    }
}

const NdArray& MediaPIV::arr(const QString& name) const {
    const qsizetype k = arrayNames_.indexOf(name);
    if (k < 0) unknownField(className(), name);
    return arrays_[static_cast<std::size_t>(k)];
}

// The cast is sound because this overload is non-const and so works on a modifiable object.
// Nothing here resizes arrays_ after the constructor, so a returned reference stays valid while
// other entries are assigned, which calcMedia and restoreSum rely on.
NdArray& MediaPIV::sumRef(const QString& name) { return const_cast<NdArray&>(arr(name)); }

// These are the arrays that sumMedia adds. The coordinates are left out because they are copied
// once and not summed.
QStringList MediaPIV::sumNames() const {
    QStringList names{"u", "v", "sn", "FCl", "up", "vp", "uvp", "Info"};
    if (isStereo()) names << "w" << "wp" << "uwp" << "vwp";
    return names;
}

// The arrays of var come in the order of the instVelFields names, and each from indu_ on is added
// to the accumulator array of the same name. The first two or three of these must be the velocity
// components, since the products are built from them by position.
void MediaPIV::sum(const std::vector<NdArray>& var) {
    const QStringList inst = namesPIV_[QStringLiteral("instVelFields")].toTextList();
    const std::size_t first = static_cast<std::size_t>(indu_);
    const std::size_t nvel = isStereo() ? 3 : 2;
    if (var.size() != static_cast<std::size_t>(inst.size()) || first + nvel > var.size())
        throw std::invalid_argument(QStringLiteral("A field of this step has %1 arrays (%2), not %3")
                                        .arg(inst.size())
                                        .arg(inst.join(QStringLiteral(", ")))
                                        .arg(var.size())
                                        .toStdString());
    // Everything is checked before anything changes.
    std::vector<NdArray> f;
    f.reserve(var.size());
    for (const NdArray& a : var) {
        if (a.shape() != var[first].shape()) sizeMismatch(var[first].shape(), a.shape());
        f.push_back(toFloat64(a));
    }
    for (std::size_t p = first; p < var.size(); ++p) {
        // A name without an accumulator array throws here, before the count or any sum has
        // changed. A one-element sum fits any shape because the addition will spread it.
        const NdArray& s = sumRef(inst[static_cast<qsizetype>(p)]);
        if (s.size() != 1 && s.shape() != f[p].shape()) sizeMismatch(s.shape(), f[p].shape());
    }
    // This must come before the count goes up, because restoreSum multiplies by cont_: a mean of
    // 2.5 over 4 pairs has to give back 10, not the 12.5 that a count of 5 would give.
    if (flagMean_) restoreSum();

    ++cont_;
    for (std::size_t p = first; p < var.size(); ++p) {
        const QString& name = inst[static_cast<qsizetype>(p)];
        NdArray& s = sumRef(name);
        // Info is a code, not a quantity, so its sum counts the pairs in which it is exactly 1.
        // After calcMedia it is a fraction: 3 such pairs out of 4 give 0.75.
        if (name == QLatin1String("Info"))
            s = combine(s, f[p], [](double acc, double x) { return acc + (x == 1.0 ? 1.0 : 0.0); });
        else s = plus(s, f[p]);
    }
    // The products use the components of this pair, not the running sums; calcMedia later needs
    // the sum of u*u, which cannot be had from the sum of u.
    const NdArray& a = f[first];
    const NdArray& b = f[first + 1];
    sumRef("up") = plus(sumRef("up"), times(a, a));
    sumRef("vp") = plus(sumRef("vp"), times(b, b));
    sumRef("uvp") = plus(sumRef("uvp"), times(a, b));
    if (isStereo()) {
        const NdArray& c = f[first + 2];
        sumRef("wp") = plus(sumRef("wp"), times(c, c));
        sumRef("uwp") = plus(sumRef("uwp"), times(a, c));
        sumRef("vwp") = plus(sumRef("vwp"), times(b, c));
    }
    // The grid is taken from the first field, while x is still a placeholder. Later fields must
    // match it in shape, but their coordinates are not compared.
    if (sumRef("x").size() <= 1) {
        sumRef("x") = f[0];
        sumRef("y") = f[1];
        if (isStereo()) sumRef("z") = f[2];
    }
}

void MediaPIV::sumMedia(const MediaPIV& other) {
    if (other.stepType_ != stepType_)
        throw std::invalid_argument("Accumulators of different step types cannot be merged");
    // The other accumulator is const, so a copy is turned back into sums. restoreSum clears the
    // flag of the copy, so the recursion goes one level deep.
    if (other.flagMean_) {
        MediaPIV sums(other);
        sums.restoreSum();
        sumMedia(sums);
        return;
    }
    restoreSum();
    const QStringList names = sumNames();
    std::vector<NdArray> merged;
    for (const QString& n : names) merged.push_back(plus(sumRef(n), other.arr(n))); // may throw: nothing added yet
    cont_ += other.cont_;
    // The results are moved in after all the additions have succeeded, so a shape mismatch leaves
    // both sums and count as they were. merged has the order of names.
    for (qsizetype k = 0; k < names.size(); ++k) sumRef(names[k]) = std::move(merged[static_cast<std::size_t>(k)]);
    if (sumRef("x").size() <= 1) {
        sumRef("x") = other.arr("x");
        sumRef("y") = other.arr("y");
        if (isStereo()) sumRef("z") = other.arr("z");
    }
}

// Turns sums into means and the product sums into stresses, the mean product minus the product of
// the means. For u of 1 and 3 the sums are 4 and 10, so the mean is 2 and up becomes 10 / 2 - 2 *
// 2 = 1. With no pairs nothing changes and flagMean_ stays false, which avoids dividing by zero.
void MediaPIV::calcMedia() {
    if (flagMean_ || cont_ <= 0) return;
    const double c = static_cast<double>(cont_);
    // The means come first because u and v below refer to these same arrays and must already be
    // divided when the stresses are formed.
    for (const char* n : {"u", "v", "sn", "FCl", "Info"}) sumRef(n) = scaled(sumRef(n), 1.0 / c);
    const auto stress = [c](double sumProd, double mean) { return sumProd / c - mean; };
    const NdArray& u = sumRef("u");
    const NdArray& v = sumRef("v");
    sumRef("up") = combine(sumRef("up"), times(u, u), stress);
    sumRef("vp") = combine(sumRef("vp"), times(v, v), stress);
    sumRef("uvp") = combine(sumRef("uvp"), times(u, v), stress);
    if (isStereo()) {
        // w has to be a mean before the three stresses that use it.
        sumRef("w") = scaled(sumRef("w"), 1.0 / c);
        const NdArray& w = sumRef("w");
        sumRef("wp") = combine(sumRef("wp"), times(w, w), stress);
        sumRef("uwp") = combine(sumRef("uwp"), times(u, w), stress);
        sumRef("vwp") = combine(sumRef("vwp"), times(w, v), stress);
    }
    flagMean_ = true;
}

// Undoes calcMedia, up to floating-point rounding, in the reverse order. With mean 2, stress 1 and
// 2 pairs, up returns to (1 + 2 * 2) * 2 = 10 and then u to 4. Multiplying u first would spoil the
// product of means.
void MediaPIV::restoreSum() {
    if (!flagMean_) return;
    const double c = static_cast<double>(cont_);
    const auto sumOf = [c](double stress, double meanProd) { return (stress + meanProd) * c; };
    // The stresses first: they need the means.
    const NdArray& u = sumRef("u");
    const NdArray& v = sumRef("v");
    sumRef("up") = combine(sumRef("up"), times(u, u), sumOf);
    sumRef("vp") = combine(sumRef("vp"), times(v, v), sumOf);
    sumRef("uvp") = combine(sumRef("uvp"), times(u, v), sumOf);
    if (isStereo()) {
        const NdArray& w = sumRef("w");
        sumRef("wp") = combine(sumRef("wp"), times(w, w), sumOf);
        sumRef("uwp") = combine(sumRef("uwp"), times(u, w), sumOf);
        sumRef("vwp") = combine(sumRef("vwp"), times(w, v), sumOf);
        // w is multiplied back after its last use as a mean, in wp, uwp and vwp above.
        sumRef("w") = scaled(sumRef("w"), c);
    }
    for (const char* n : {"u", "v", "sn", "FCl", "Info"}) sumRef(n) = scaled(sumRef(n), c);
    flagMean_ = false;
}

// ================================================================ CompMin

CompMin::CompMin(int ncam, int nframe) { setup(ncam, nframe); }

// Discards whatever was accumulated; negative sizes become 0. The slots of one camera lie side by
// side, so frame j of camera cam is at nframe * cam + j. laserType_ and outName_ are left as they
// are.
void CompMin::setup(int ncam, int nframe) {
    ncam_ = std::max(0, ncam);
    nframe_ = std::max(0, nframe);
    const auto n = static_cast<std::size_t>(nslots());
    imin_.assign(n, emptyImage());
    med_.assign(n, placeholder());
    contab_.assign(n, 0);
    flagMean_ = false;
}

QStringList CompMin::fieldNames() const {
    return {"outName", "ncam", "nframe", "Imin", "med", "contab", "LaserType", "FlagMean"};
}

Value CompMin::field(const QString& name) const {
    if (name == QLatin1String("outName")) return outName_;
    if (name == QLatin1String("ncam")) return ncam_;
    if (name == QLatin1String("nframe")) return nframe_;
    if (name == QLatin1String("Imin")) return arrayList(imin_);
    if (name == QLatin1String("med")) return arrayList(med_);
    if (name == QLatin1String("contab")) {
        Value::List l;
        for (auto c : contab_) l.emplace_back(static_cast<long long>(c));
        return Value(std::move(l));
    }
    if (name == QLatin1String("LaserType")) return laserType_;
    if (name == QLatin1String("FlagMean")) return flagMean_;
    unknownField(className(), name);
}

void CompMin::setField(const QString& name, const Value& value) {
    if (name == QLatin1String("outName")) outName_ = value.toText();
    else if (name == QLatin1String("ncam")) ncam_ = asIntCount(name, value);
    else if (name == QLatin1String("nframe")) nframe_ = asIntCount(name, value);
    else if (name == QLatin1String("Imin")) imin_ = arraysOf(name, value, false);
    else if (name == QLatin1String("med")) med_ = arraysOf(name, value, true);
    else if (name == QLatin1String("contab")) {
        if (!value.isList()) throw std::invalid_argument("Field contab must be a list of counts");
        // Collected aside, so an invalid count throws without touching contab_.
        std::vector<std::int64_t> counts;
        for (const Value& v : value.list()) counts.push_back(asCount(name, v));
        contab_ = std::move(counts);
    } else if (name == QLatin1String("LaserType")) {
        if (!value.isInt()) throw std::invalid_argument("Field LaserType must be a whole number");
        laserType_ = value.toInt();
    } else if (name == QLatin1String("FlagMean")) flagMean_ = value.toBool();
    else throw std::invalid_argument(QStringLiteral("CompMin has no field <%1>").arg(name).toStdString());
}

// Takes the largest count among the frames of each camera and adds these over the cameras: with
// two frames per camera, counts 5, 4, 3, 3 give 5 + 3 = 8. The step is at least 1, since a step of
// 0 would loop forever, and the end of the last group is clipped because the list may have been
// set by name to any length.
std::int64_t CompMin::fewestPairs() const {
    std::int64_t pairs = 0;
    const auto perCamera = static_cast<std::size_t>(std::max(1, nframe_));
    for (std::size_t k = 0; k < contab_.size(); k += perCamera)
        pairs += *std::max_element(contab_.begin() + std::ptrdiff_t(k),
                                   contab_.begin() + std::ptrdiff_t(std::min(contab_.size(), k + perCamera)));
    return pairs;
}

// An accumulator without slots also counts as empty.
bool CompMin::isEmpty() const {
    return std::all_of(contab_.begin(), contab_.end(), [](std::int64_t c) { return c == 0; });
}

// setField changes sizes and lists one at a time, so they can disagree while an accumulator is
// being filled by name. The methods that index the slots by camera and frame call this first to
// keep within the lists.
void CompMin::checkSlots() const {
    const auto n = static_cast<std::size_t>(nslots());
    if (imin_.size() != n || med_.size() != n || contab_.size() != n)
        throw std::runtime_error(QStringLiteral("The minimum accumulator holds %1 minima, %2 sums and %3 counts for "
                                                "%4 cameras of %5 frames")
                                     .arg(imin_.size())
                                     .arg(med_.size())
                                     .arg(contab_.size())
                                     .arg(ncam_)
                                     .arg(nframe_)
                                     .toStdString());
}

// The source must hold at least one image, which the callers check by its count. A still unused
// target takes over the minimum as it is; otherwise minimumInto checks the shape before it writes,
// and the sum and count follow only after that.
void CompMin::mergeSlot(std::size_t k, const NdArray& imin, const NdArray& med, std::int64_t count) {
    NdArray newMed = plus(med_[k], med); // may throw: nothing changed yet
    if (contab_[k] == 0) imin_[k] = imin;
    else minimumInto(imin_[k], imin);
    med_[k] = std::move(newMed);
    contab_[k] += count;
}

void CompMin::minSum(const NdArray& I, int k) {
    checkSlots();
    if (k < 0 || k >= nslots())
        throw std::invalid_argument(QStringLiteral("Slot %1 outside the %2 slots of the minimum accumulator")
                                        .arg(k)
                                        .arg(nslots())
                                        .toStdString());
    // An image without rows is skipped and not counted, so it does not lower the mean.
    if (I.ndim() == 0 || I.shape()[0] == 0) return;
    // Must precede the new count, as restoreMin multiplies the mean by the old one. When frames
    // were pooled it also empties the slots after the first of each camera.
    if (flagMean_) restoreMin();
    const auto s = static_cast<std::size_t>(k);
    // Both shapes are checked before any change, so the minimum, the sum and the count of a slot
    // keep describing the same images.
    if (contab_[s] > 0 && imin_[s].shape() != I.shape()) sizeMismatch(imin_[s].shape(), I.shape());
    if (med_[s].size() != 1 && med_[s].shape() != I.shape()) sizeMismatch(med_[s].shape(), I.shape());
    if (contab_[s] == 0) imin_[s] = I;
    else minimumInto(imin_[s], I);
    addInto(med_[s], I);
    ++contab_[s];
}

// The spread needs the finished mean, hence two passes over the pixels, and the variance is
// divided by n, not n - 1: pixels 2 and 4 give mean 3 and deviation 1. An empty image is rejected
// before the division.
bool CompMin::checkImg(const NdArray& I, double sogliaMedia, double sogliaStd) {
    const std::size_t n = I.size();
    if (n == 0) return false;
    double mean = 0, var = 0;
    visitTyped(I, [&](const auto* p) {
        for (std::size_t i = 0; i < n; ++i) mean += static_cast<double>(p[i]);
        mean /= static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double d = static_cast<double>(p[i]) - mean;
            var += d * d;
        }
    });
    const double stdDev = std::sqrt(var / static_cast<double>(n));
    return mean > sogliaMedia && stdDev > sogliaStd * sogliaStd;
}

void CompMin::calcMin(const CompMin& other) {
    checkSlots();
    other.checkSlots();
    if (other.nslots() != nslots())
        throw std::invalid_argument("Minimum accumulators of different sizes cannot be merged");
    // As in sumMedia, a const source that holds means is copied and the copy turned back into
    // sums, then merged by one further call.
    if (other.flagMean_) {
        CompMin sums(other);
        sums.restoreMin();
        calcMin(sums);
        return;
    }
    if (flagMean_) restoreMin();
    for (std::size_t k = 0; k < contab_.size(); ++k)
        if (other.contab_[k] > 0) mergeSlot(k, other.imin_[k], other.med_[k], other.contab_[k]);
}

// Divides the sums by their counts. With laserType_ 0 the frames of a camera are first pooled in
// its first slot, then minimum, mean and count are copied to the others: sums 30 over 3 images and
// 50 over 5 become 80 over 8, so both slots show mean 10 and count 8. For other values each slot
// is averaged alone.
void CompMin::calcMed() {
    if (flagMean_) return;
    checkSlots();
    if (laserType_ == 0 && nframe_ > 0) { // a stored accumulator may have no frame at all
        for (int cam = 0; cam < ncam_; ++cam) {
            const auto k = static_cast<std::size_t>(nframe_ * cam);
            for (int j = 1; j < nframe_; ++j)
                if (contab_[k + j] > 0) mergeSlot(k, imin_[k + j], med_[k + j], contab_[k + j]);
            // Divided after all frames have been merged, so that each image has equal weight. A
            // camera without images keeps its placeholder.
            if (contab_[k] > 0) med_[k] = scaled(med_[k], 1.0 / static_cast<double>(contab_[k]));
            for (int j = 1; j < nframe_; ++j) {
                imin_[k + j] = imin_[k];
                med_[k + j] = med_[k];
                contab_[k + j] = contab_[k];
            }
        }
    } else {
        for (std::size_t k = 0; k < contab_.size(); ++k)
            if (contab_[k] > 0) med_[k] = scaled(med_[k], 1.0 / static_cast<double>(contab_[k]));
    }
    flagMean_ = true;
}

// Multiplies the means back into sums. Pooled frames cannot be separated again, so the total stays
// in the first slot of each camera and the copies are cleared; otherwise the next calcMed would
// add the same images once per frame.
void CompMin::restoreMin() {
    if (!flagMean_) return;
    checkSlots();
    for (std::size_t k = 0; k < contab_.size(); ++k) med_[k] = scaled(med_[k], static_cast<double>(contab_[k]));
    if (laserType_ == 0)
        for (int cam = 0; cam < ncam_; ++cam)
            for (int j = 1; j < nframe_; ++j) {
                const auto s = static_cast<std::size_t>(nframe_ * cam + j);
                med_[s] = placeholder();
                // A count of 0 is enough to retire the copied minimum: the next image or merge
                // replaces it without comparing.
                contab_[s] = 0;
            }
    flagMean_ = false;
}
