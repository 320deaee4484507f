/*
 * Loads the pictures and result files of the Vis tab and derives the levels and axis limits with
 * which they are shown. A result file becomes a ResultMap of Float64 arrays of one shape, to which
 * velocity magnitude and vorticity are added. getImageInfo and getResultInfo then write defaults
 * per variable into the tab's parameters. resetLevels, resetAllLevels or checkResVariables copy
 * these into the per-variable levels, and setLevels copies those of the current variable into the
 * fields shown. The steps must run in that order, since each reads what the one before wrote.
 */
#include "tabs/vis/Vis_Tab_tools.h"

#include "core/Fluxa_pypacks.h"
#include "core/PrintQZ.h"
#include "core/TabTools.h"
#include "core/VISpar.h"
#include "core/imageIO.h"
#include "core/plt_util.h"
#include "core/procTools.h"
#include "engine/LateModule.h"
#include "engine/MatFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

using DType = NdArray::DType;

// Acts as the filter of both result readers: a variable not listed here is dropped on loading.
// Case counts, so "x" and "X" are two different variables.
const QStringList& visResultNames() {
    static const QStringList names{"x",  "y",  "z",  "X",  "Y",     "Z",    "U",    "V",  "W",  "Mod",  "uu",  "vv",
                                   "ww", "uv", "uw", "vw", "ZVort", "dPar", "dOrt", "SN", "CC", "Info", "img", "dispMap"};
    return names;
}

// ---------------------------------------------------------------- result map

const NdArray* ResultMap::find(const QString& name) const {
    // The result points into entries_, so it must not be used after an insert or remove. A null
    // result means the name is absent.
    for (const Entry& e : entries_)
        if (e.first == name) return &e.second;
    return nullptr;
}

namespace {

// Calls `f` with a span of the array's real element type, so one generic lambda serves all types.
// Bool is passed as bytes. Every instance of `f` must return the same type, because the return
// type is deduced from all branches together.
template <class F> decltype(auto) visitNumbers(const NdArray& a, F&& f) {
    switch (a.dtype()) {
    case DType::Bool:
    case DType::UInt8:
        return f(std::span<const std::uint8_t>(a.data<std::uint8_t>(), a.size()));
    case DType::UInt16:
        return f(std::span<const std::uint16_t>(a.data<std::uint16_t>(), a.size()));
    case DType::Int16:
        return f(std::span<const std::int16_t>(a.data<std::int16_t>(), a.size()));
    case DType::Int32:
        return f(std::span<const std::int32_t>(a.data<std::int32_t>(), a.size()));
    case DType::Int64:
        return f(std::span<const std::int64_t>(a.data<std::int64_t>(), a.size()));
    case DType::Float32:
        return f(std::span<const float>(a.data<float>(), a.size()));
    case DType::Float64:
        // Float64 leaves the switch for the last return, so that each path through the function
        // returns a value.
        break;
    }
    return f(std::span<const double>(a.data<double>(), a.size()));
}

// Int64 values beyond 2^53 may be rounded, since a double cannot hold each of them exactly.
NdArray asFloat64(const NdArray& a) {
    if (a.dtype() == DType::Float64) return a;
    NdArray out(DType::Float64, a.shape());
    double* o = out.mutableData<double>();
    visitNumbers(a, [&](auto values) {
        for (std::size_t k = 0; k < values.size(); ++k) o[k] = static_cast<double>(values[k]);
    });
    return out;
}

} // namespace

// Whatever type comes in, Float64 is stored; getResultInfo relies on this when it reads entries as
// double. A known name keeps its place in the order and gets new values, a new one goes to the
// end.
void ResultMap::insert(const QString& name, const NdArray& values) {
    NdArray v = asFloat64(values);
    for (Entry& e : entries_)
        if (e.first == name) {
            e.second = std::move(v);
            return;
        }
    entries_.emplace_back(name, std::move(v));
}

bool ResultMap::remove(const QString& name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == name) {
            // Erasing invalidates the iterator, so the function returns at once instead of going
            // on with the loop.
            entries_.erase(it);
            return true;
        }
    return false;
}

QStringList ResultMap::names() const {
    QStringList out;
    for (const Entry& e : entries_) out << e.first;
    return out;
}

// Copies element k to element k, so both containers must use the same storage order. Any number
// type is accepted, but any other number of dimensions throws, and callers have to catch that.
VisNum::Array2D toArray2D(const NdArray& a) {
    if (a.ndim() != 2) throw std::invalid_argument("A field must be a 2-D array");
    VisNum::Array2D out(static_cast<std::size_t>(a.shape()[0]), static_cast<std::size_t>(a.shape()[1]));
    visitNumbers(a, [&](auto values) {
        for (std::size_t k = 0; k < values.size(); ++k) out.v[k] = static_cast<double>(values[k]);
    });
    return out;
}

NdArray fromArray2D(const VisNum::Array2D& a) {
    return NdArray::fromVector<double>({std::int64_t(a.rows), std::int64_t(a.cols)}, a.v);
}

// ---------------------------------------------------------------- images

namespace {
// Starts from 0, so an empty or wholly negative array gives 0. A NaN loses the comparison inside
// std::max and is skipped.
double largestValue(const NdArray& a) {
    return visitNumbers(a, [](auto values) {
        double top = 0;
        for (const auto v : values) top = std::max(top, static_cast<double>(v));
        return top;
    });
}

// The negated test also sends NaN to 0. The upper bound comes before the cast because converting a
// double of 2^64 or more to a 64-bit integer is undefined. Fractions are cut off: 4095.7 is
// measured as 4095.
int bitsOf(double largest) {
    if (!(largest >= 1)) return 0;
    if (largest >= 18446744073709551615.0) return 64;
    return VisNum::bitLength(static_cast<std::uint64_t>(largest));
}
} // namespace

// Returns an empty array both for a missing file, silently, and for a failed read, with a report.
// `nbits` is written only after a successful read, so on failure it keeps the caller's earlier
// value.
NdArray readImageFile(const QString& fileName, const QString& shownSoFar, int& nbits) {
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) return {};
    pri.Info.white(QStringLiteral("Opening: ") + fileName + QStringLiteral("  [<--") + shownSoFar +
                   QStringLiteral("]"));
    try {
        NdArray image = readImage(fileName, ImageColours::Refuse);
        // Thrown inside the try block so that an unsuitable picture takes the same reporting path
        // as a read error.
        if (image.ndim() != 2 || image.size() == 0)
            throw std::runtime_error("The file holds no picture of grey levels");
        nbits = bitsOf(largestValue(image));
        return image;
    } catch (...) {
        pri.Error.red(QStringLiteral("Error opening image file: ") + fileName + QStringLiteral("\n") +
                      printException() + QStringLiteral("\n") + exceptionMessage());
    }
    return {};
}

// Needs two 2-D arrays of equal type and shape; otherwise the image comes back unchanged, without
// a message. The same happens for types without a case in the switch: Bool, Int16 and Int64.
NdArray subtractMinimum(const NdArray& image, const NdArray& minimum) {
    if (image.dtype() != minimum.dtype() || image.shape() != minimum.shape() || image.ndim() != 2) return image;
    NdArray out(image.dtype(), image.shape());
    const std::size_t n = image.size();
    // The argument serves only to carry the element type; its value is not used.
    auto run = [&](auto tag) {
        using T = decltype(tag);
        VisNum::subtractClamped<T>(std::span<const T>(image.data<T>(), n), std::span<const T>(minimum.data<T>(), n),
                                   std::span<T>(out.mutableData<T>(), n));
    };
    switch (image.dtype()) {
    case DType::UInt8:
        run(std::uint8_t{});
        break;
    case DType::UInt16:
        run(std::uint16_t{});
        break;
    case DType::Int32:
        run(std::int32_t{});
        break;
    case DType::Float32:
        run(float{});
        break;
    case DType::Float64:
        run(double{});
        break;
    default:
        return image;
    }
    return out;
}

// ---------------------------------------------------------------- results

namespace {

// Fills both placeholders in one arg() call, so a "%2" inside a file name is not taken for a
// placeholder. Being noreturn, it can end a branch that would otherwise have to yield a value.
[[noreturn]] void refuse(const QString& file, const QString& reason) {
    throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(file, reason).toStdString());
}

// The name filter is handed to the reader, and a false return becomes an exception carrying the
// reader's reason.
ResultMap readMatResult(const QString& file) {
    std::vector<Fluxa_lib::MatVariable> variables;
    std::string reason;
    const auto wanted = [](const std::string& name) { return visResultNames().contains(QString::fromStdString(name)); };
    if (!Fluxa_lib::readMatVariables(QFile::encodeName(file).toStdString(), wanted, variables, reason))
        refuse(file, QString::fromStdString(reason));
    ResultMap out;
    for (const Fluxa_lib::MatVariable& v : variables) {
        NdArray a(DType::Float64, {std::int64_t(v.rows), std::int64_t(v.cols)});
        // Values are taken over in the order delivered, so the reader has to supply them in the
        // array's own element order and no more than rows * cols of them.
        std::copy(v.values.begin(), v.values.end(), a.mutableData<double>());
        out.insert(QString::fromStdString(v.name), a);
    }
    return out;
}

// Splits one H x W x N block, in which the N variables of a grid point lie side by side, into one
// H x W array per variable.
ResultMap readPltResult(const QString& file) {
    const PltField f = readPlt(file);
    if (f.data.ndim() != 3) refuse(file, QStringLiteral("the field is not a grid of variables"));
    const std::size_t H = f.data.shape()[0], W = f.data.shape()[1], N = f.data.shape()[2];
    ResultMap out;
    // Stops at the shorter of the two counts, so a slice without a name or a name without a slice
    // is ignored.
    for (std::size_t j = 0; j < N && j < std::size_t(f.varNames.size()); ++j) {
        const QString& name = f.varNames[qsizetype(j)];
        if (!visResultNames().contains(name)) continue;
        NdArray slice(DType::Float64, {std::int64_t(H), std::int64_t(W)});
        double* o = slice.mutableData<double>();
        visitNumbers(f.data, [&](auto values) {
            // Point p of variable j lies at p * N + j. With N = 4 and j = 2 the elements read are
            // 2, 6, 10 and so on.
            for (std::size_t p = 0; p < H * W; ++p) o[p] = static_cast<double>(values[p * N + j]);
        });
        out.insert(name, slice);
    }
    return out;
}

// Compares each variable with the first one and throws at the first mismatch. An empty map passes,
// so a file without any listed variable gives an empty result rather than an error.
void checkOneShape(const QString& file, const ResultMap& r) {
    if (r.empty()) return;
    const auto& first = r.entries().front();
    for (const auto& [name, a] : r.entries())
        if (a.shape() != first.second.shape())
            refuse(file, QStringLiteral("the variables differ in shape (%1 is %2 x %3, %4 is %5 x %6)")
                             .arg(first.first)
                             .arg(first.second.shape()[0])
                             .arg(first.second.shape()[1])
                             .arg(name)
                             .arg(a.shape()[0])
                             .arg(a.shape()[1]));
}

} // namespace

// Throws on failure; readResultFile is the variant that reports instead. The extension is compared
// with case, so ".MAT" is refused. A name without a dot is taken whole as the extension and
// refused too.
ResultMap loadResultFile(const QString& fileName) {
    const QString ext = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')));
    ResultMap r;
    if (ext == QLatin1String(".mat")) r = readMatResult(fileName);
    else if (ext == QLatin1String(".plt")) r = readPltResult(fileName);
    else refuse(fileName, QStringLiteral("the extension is neither \".mat\" nor \".plt\""));
    checkOneShape(fileName, r);
    // A magnitude or vorticity stored in the file is replaced by the one computed here. If a
    // calculation fails or lacks its inputs, the stored one stays.
    if (r.contains(QStringLiteral("U")) && r.contains(QStringLiteral("V"))) {
        calcMagnitude(r);
        calcZVorticity(r);
    }
    return r;
}

// An empty map stands for a missing file, a failed read and a file with no known variable alike;
// only a failed read is reported.
ResultMap readResultFile(const QString& fileName, const QString& shownSoFar,
                         const ModuleUnavailable& moduleUnavailable) {
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) return {};
    pri.Info.white(QStringLiteral("Opening: ") + fileName + QStringLiteral(" [<--") + shownSoFar + QStringLiteral("]"));
    // Called from inside the catch blocks, while the exception being described is still the
    // current one.
    const auto report = [&fileName] {
        pri.Error.red(QStringLiteral("Error opening result file: ") + fileName + QStringLiteral("\n") +
                      printException() + QStringLiteral("\n") + exceptionMessage());
    };
    try {
        // LateModuleError has its own handler ahead of the general one, so that the caller can
        // learn which module file failed and why. The callback is optional and is tested before
        // use.
        return loadResultFile(fileName);
    } catch (const Fluxa_lib::LateModuleError& e) {
        report();
        if (moduleUnavailable)
            moduleUnavailable(QString::fromStdString(e.fileName()), QString::fromStdString(e.reason()));
    } catch (...) {
        report();
    }
    return {};
}

// Does nothing without U and V. Errors are reported, not passed on, and the map then stays as it
// was, because insert runs last.
void calcMagnitude(ResultMap& result) {
    const NdArray* U = result.find(QStringLiteral("U"));
    const NdArray* V = result.find(QStringLiteral("V"));
    if (!U || !V) return;
    try {
        const NdArray* W = result.find(QStringLiteral("W"));
        // This local copy has to outlive the call below, which takes its address. Without W a null
        // pointer is passed and the copy stays empty.
        const VisNum::Array2D w = W ? toArray2D(*W) : VisNum::Array2D();
        result.insert(QStringLiteral("Mod"),
                      fromArray2D(VisNum::magnitude(toArray2D(*U), toArray2D(*V), W ? &w : nullptr)));
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while computing velocity magnitude:\n") + printException() +
                      QStringLiteral("\n") + exceptionMessage() + QStringLiteral("\n"));
    }
}

void calcZVorticity(ResultMap& result) {
    const NdArray* x = result.find(QStringLiteral("x"));
    const NdArray* y = result.find(QStringLiteral("y"));
    const NdArray* U = result.find(QStringLiteral("U"));
    const NdArray* V = result.find(QStringLiteral("V"));
    if (!x || !y || !U || !V) return;
    try {
        const VisNum::Array2D X = toArray2D(*x), Y = toArray2D(*y), u = toArray2D(*U), v = toArray2D(*V);
        // The axes below take their lengths from the coordinate arrays, so these must have the
        // shape of U to match its columns and rows.
        if (!X.sameShape(u) || !Y.sameShape(u))
            throw std::invalid_argument("The coordinates do not fit the velocity field");
        // Derivatives in the file's own coordinates: first row of x, first
        // column of y.
        std::vector<double> xc(X.cols), yc(Y.rows);
        // One row and one column stand for the whole grid, which presumes that x changes only
        // along columns and y only along rows.
        for (std::size_t j = 0; j < X.cols; ++j) xc[j] = X(0, j);
        for (std::size_t i = 0; i < Y.rows; ++i) yc[i] = Y(i, 0);
        result.insert(QStringLiteral("ZVort"), fromArray2D(VisNum::zVorticity(u, v, xc, yc)));
    } catch (...) {
        pri.Error.red(QStringLiteral("Error while computing vorticity field:\n") + printException() +
                      QStringLiteral("\n") + exceptionMessage() + QStringLiteral("\n"));
    }
}

// ---------------------------------------------------------------- statistics

namespace {

using Vis = VISpar::F;
using VisOut = VISpar::OUT::F;

// Each level shown, its value per variable and its default per variable.
struct LevelFields {
    RecordField<double> shown;
    RecordField<ValueMap> perVariable;
    RecordField<ValueMap> defaults;
};
// Each row ties together the three places of one level, so the functions below can loop instead of
// naming them. A new level needs a row here and a default in setDefaults.
const LevelFields kLevels[] = {{Vis::min, Vis::vmin, Vis::vmin_default},
                               {Vis::max, Vis::vmax, Vis::vmax_default},
                               {Vis::mean, Vis::vmean, Vis::vmean_default},
                               {Vis::range, Vis::vrange, Vis::vrange_default}};

// Returns a reference into the parameters, so inserting through it changes `vis` directly.
ValueMap& table(TABpar& vis, const RecordField<ValueMap>& field) { return vis[field].map(); }

// The "mean" is the middle of the range, not the average of the data: lo = 10 and hi = 50 give 30,
// with a range of 40. Levels in use are not touched.
void setDefaults(TABpar& vis, const QString& key, double lo, double hi, double limit) {
    table(vis, Vis::vLim).insert(key, limit);
    table(vis, Vis::vmin_default).insert(key, lo);
    table(vis, Vis::vmax_default).insert(key, hi);
    table(vis, Vis::vmean_default).insert(key, (lo + hi) / 2);
    table(vis, Vis::vrange_default).insert(key, hi - lo);
}

// Existing entries win, so a colour chosen for a variable survives the loading of another file.
void setColoursIfMissing(TABpar& vis, const QString& key, const QString& map, const QString& vector) {
    if (!table(vis, Vis::vcolorMap).contains(key)) table(vis, Vis::vcolorMap).insert(key, map);
    if (!table(vis, Vis::vvectorColor).contains(key)) table(vis, Vis::vvectorColor).insert(key, vector);
}

// Rounds halves to the even neighbour, as the default rounding mode does.
double roundHalfEven(double v) {
    return std::nearbyint(v);
}

// NaN is skipped. If nothing remains, the pair is (+infinity, -infinity), with the lower bound
// above the upper.
std::pair<double, double> extremes(const NdArray& a) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    visitNumbers(a, [&](auto values) {
        for (const auto v : values) {
            const double d = static_cast<double>(v);
            if (std::isnan(d)) continue;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    });
    return {lo, hi};
}

} // namespace

// Sets the defaults for the current variable key, so the key must be chosen before the call. For
// "dispMap" the image itself is replaced by its rescaled values; a second call on the same array
// would rescale it again.
void getImageInfo(NdArray& image, TABpar& vis) {
    if (image.ndim() != 2 || image.size() == 0) return;
    const QString key = vis.get(Vis::variableKey);
    const bool disparity = key == QLatin1String("dispMap");
    if (disparity) {
        NdArray d(DType::Float64, image.shape());
        double* o = d.mutableData<double>();
        visitNumbers(image, [&](auto values) {
            // Maps 0..65535 linearly to -1..1: 0 becomes -1, 65535 becomes 1.
            for (std::size_t k = 0; k < values.size(); ++k) o[k] = static_cast<double>(values[k]) / 65535.0 * 2 - 1;
        });
        image = std::move(d);
        // `o` is still read after the move, which relies on the move handing the same buffer over
        // to `image`.
        const VisNum::PictureStats s = VisNum::pictureStats(std::span<const double>(o, image.size()));
        // Two standard deviations around the mean, cut to the scaled range: mean 0.2 and std 0.5
        // give -0.8 to 1.0.
        setDefaults(vis, key, std::max(s.mean - 2 * s.std, -1.0), std::min(s.mean + 2 * s.std, 1.0), 1.0);
    } else {
        const VisNum::PictureStats s = visitNumbers(image, [](auto values) { return VisNum::pictureStats(values); });
        // The bit depth of the picture shown, whatever file was read last.
        const int nbits = bitsOf(s.max);
        // A maximum of 255 with nbits = 8 gives min(510, 512) = 510. An all-black picture would
        // give 0, so the limit is held at 1 or more.
        const double limit = std::max(std::min(2 * s.max, std::ldexp(1.0, nbits + 1)), 1.0);
        // Mean 100 and std 20 give levels 60 and 140. A negative lower level is raised to 0.
        const double lo = roundHalfEven(std::max(s.mean - 2 * s.std, 0.0));
        double hi = roundHalfEven(std::min(s.mean + 2 * s.std, limit));
        // A flat picture still gets a range of colours.
        if (!(hi > lo)) hi = lo + 1;
        setDefaults(vis, key, lo, hi, limit);
    }
    Value& sizes = vis[Vis::size_default];
    // Entry 0 belongs to images and entry 1 to results. The order is x range, y range, vector
    // spacing; columns come first, so 1024 rows by 1280 columns give 0, 1280, 0, 1024, 1.
    sizes[0] = Value::listOf({0, image.shape()[1], 0, image.shape()[0], 1});
    const bool picture = disparity || key == QLatin1String("img");
    setColoursIfMissing(vis, key, picture ? "gray" : "jet", picture ? "green" : "black");
}

// Drops the defaults of the previous result, so variables missing from the new one do not linger,
// but keeps those of the two image keys. Per-variable levels are left alone; resetAllLevels or
// checkResVariables decides about them.
void getResultInfo(const ResultMap& result, TABpar& vis) {
    if (result.empty()) return;
    for (const auto& field :
         {Vis::vmin_default, Vis::vmax_default, Vis::vmean_default, Vis::vrange_default, Vis::vLim}) {
        ValueMap& t = table(vis, field);
        for (const ValueKey& k : t.keys())
            if (k.text() != QLatin1String("img") && k.text() != QLatin1String("dispMap")) t.remove(k);
    }
    for (const auto& [name, a] : result.entries()) {
        const VisNum::FieldStats s = VisNum::fieldStats(std::span<const double>(a.data<double>(), a.size()));
        if (s.count == 0) {
            // Nothing to measure: a unit range keeps the controls usable.
            setDefaults(vis, name, 0.0, 1.0, 1.0);
        } else {
            // The limit covers five times the largest magnitude and 2.5 spans either side of the
            // mean. For min -1, max 1, mean 0.5 and maxAbs 1, r is 5 and the limit max(5, 5.5,
            // 4.5) = 5.5. Limits below 0.1 become 1.
            const double r = 2.5 * (s.max - s.min);
            double limit = std::max({5 * s.maxAbs, std::abs(s.mean + r), std::abs(s.mean - r)});
            if (limit < 0.1) limit = 1;
            setDefaults(vis, name, s.p1, s.p99, limit);
        }
        setColoursIfMissing(vis, name, "jet", "black");
    }
    // The capital pair is used only when both are present, so X is not combined with y.
    const bool upper = result.contains("X") && result.contains("Y");
    const NdArray* X = result.find(upper ? "X" : "x");
    const NdArray* Y = result.find(upper ? "Y" : "y");
    Value& sizes = vis[Vis::size_default];
    // Without coordinates a unit frame is set; with empty ones the earlier limits stay.
    if (!X || !Y) {
        sizes[1] = Value::listOf({0, 1, 0, 1, 1});
        return;
    }
    if (X->size() == 0 || Y->size() == 0) return;
    const auto [x0, x1] = extremes(*X);
    const auto [y0, y1] = extremes(*Y);
    // The spacing is a quarter of the longer side in whole numbers: a 120 x 80 grid gives 30,
    // while a side of 3 gives 0 and is raised to 1.
    const std::int64_t longest = std::max(X->shape()[0], X->ndim() > 1 ? X->shape()[1] : 1);
    // At least 1: the spacing control starts at 1.
    sizes[1] = Value::listOf({x0, x1, y0, y1, std::max<std::int64_t>(longest / 4, 1)});
}

// Tests only vmin for the key, relying on the four per-variable tables being filled together, as
// the loops over kLevels do. An unknown key leaves the shown levels as they are.
void setLevels(TABpar& vis) {
    const QString key = vis.get(Vis::variableKey);
    if (!table(vis, Vis::vmin).contains(key)) return;
    for (const LevelFields& l : kLevels) vis.set(l.shown, table(vis, l.perVariable).at(key));
}

// Affects the current variable alone. The shown fields change only once setLevels is called.
void resetLevels(TABpar& vis) {
    const QString key = vis.get(Vis::variableKey);
    if (!table(vis, Vis::vmin_default).contains(key)) return;
    for (const LevelFields& l : kLevels) table(vis, l.perVariable).insert(key, table(vis, l.defaults).at(key));
}

// Overwrites the levels of each variable that has a default, including those the user has changed.
void resetAllLevels(TABpar& vis) {
    for (const LevelFields& l : kLevels)
        for (const auto& [k, v] : table(vis, l.defaults)) table(vis, l.perVariable).insert(k, v);
}

// Unlike resetAllLevels, this fills in only missing entries, so levels already set survive a new
// file.
void checkResVariables(TABpar& vis) {
    for (const LevelFields& l : kLevels)
        for (const auto& [k, v] : table(vis, l.defaults))
            if (!table(vis, l.perVariable).contains(k)) table(vis, l.perVariable).insert(k, v);
}

// The type is the index into both lists, 0 or 1. A duplicate is stored so that later edits of the
// limits do not reach the defaults.
void resetXYLims(TABpar& vis) {
    const int t = vis.get(Vis::type);
    vis[Vis::size][t] = vis[Vis::size_default][t].duplicated();
}

void resetAllXYLims(TABpar& vis) {
    for (std::size_t t = 0; t < 2; ++t) vis[Vis::size][t] = vis[Vis::size_default][t].duplicated();
}

// A `t` of 0 or less means the current type, so image factors are returned only when that type is
// 0. Without a PIV process or a usable output record both factors are 1, which leaves coordinates
// unscaled.
std::pair<double, double> getXYRes(const TABpar& vis, int t) {
    if (t <= 0) t = vis.get(Vis::type);
    if (vis[Vis::Process].toCode() != ProcessTypes::piv) return {1.0, 1.0};
    const Value* out = vis.find(Vis::Out);
    if (!out || !out->isRecord() || out->record().get(VisOut::FlagNone)) return {1.0, 1.0};
    const double xres = out->record().get(VisOut::xres);
    const double pixAR = out->record().get(VisOut::pixAR);
    // The negated comparisons also catch NaN; together with the finiteness tests they keep the
    // divisions below from a zero or meaningless divisor.
    if (!(xres > 0) || !(pixAR > 0) || !std::isfinite(xres) || !std::isfinite(pixAR)) return {1.0, 1.0};
    // Images get the reciprocals of the result factors. With xres = 20 and pixAR = 1.25 an image
    // gets 0.05 and 0.04, a result 20 and 25.
    if (t == 0) return {1.0 / xres, 1.0 / (xres * pixAR)};
    return {xres, xres * pixAR};
}
