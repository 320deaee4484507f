/*
 * Checks the functions that load results and pictures and derive display settings from them. The
 * file tests write small arrays with known formulas to a temporary directory, read them back and
 * compare shapes, types and single cells. The statistics tests fill a VISpar record from arrays in
 * memory and follow its levels in order: getImageInfo or getResultInfo stores the defaults,
 * checkResVariables and the reset functions carry them into the current values, and setLevels
 * exposes those of the selected variable. The remaining tests cover scale factors, derived fields
 * and minimum subtraction.
 */
#include "tabs/vis/Vis_Tab_tools.h"

#include "core/VISpar.h"
#include "core/imageIO.h"
#include "core/plt_util.h"
#include "core/procTools.h"
#include "processing/resultWriters.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// NaN compares unequal to itself, so the tests look for it with std::isnan rather than an equality
// check.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills a row-major array by calling f(row, column) for each cell. The result is cast to T, so for
// integer types f must stay within the range of T, and fractions are cut off.
template <class T> NdArray grid(std::int64_t rows, std::int64_t cols, const std::function<double(int, int)>& f) {
    NdArray a(NdArray::dtypeOf<T>(), {rows, cols});
    T* p = a.mutableData<T>();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) p[i * cols + j] = static_cast<T>(f(i, j));
    return a;
}

// Turns row and column into the flat index i * columns + j, so the array needs two dimensions.
// With 5 columns, cell (2, 3) is element 13. There is no range check on i or j here.
double at(const NdArray& a, int i, int j) {
    return a.at(static_cast<std::size_t>(i * a.shape()[1] + j));
}

// A field of 3 rows (y) and 5 columns (x) as the result writer stores it.
struct Field {
    // Names and arrays are paired by position and must stay in step. "foo" is the odd one out with
    // its 2 by 2 shape, and V has a NaN at row 1, column 2 to show how a gap is carried through.
    QStringList names{"x", "y", "U", "V", "Info", "foo"};
    std::vector<NdArray> arrays{
        grid<double>(3, 5, [](int, int j) { return 10.0 + 2 * j; }),
        grid<double>(3, 5, [](int i, int) { return 1.0 + 3 * i; }),
        grid<double>(3, 5, [](int i, int j) { return i + 0.1 * j; }),
        grid<double>(3, 5, [](int i, int j) { return i == 1 && j == 2 ? kNaN : -j + 0.5 * i; }),
        grid<std::int32_t>(3, 5, [](int i, int j) { return i * j; }),
        grid<double>(2, 2, [](int, int) { return 0; }),
    };
};

// A fresh record for the piv process and step. Tests that need a different process build their
// own.
std::unique_ptr<VISpar> pivRecord() {
    auto v = std::make_unique<VISpar>(ProcStep{.Process = ProcessTypes::piv, .Step = StepTypes::piv});
    return v;
}

// Gives each file test its own directory, which QTemporaryDir deletes together with the fixture,
// so equal file names in different tests cannot clash.
class VisFiles : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path(const QString& name) const { return tmp.filePath(name); }
};

} // namespace

TEST_F(VisFiles, MatResultsKeepStoredNamesWithRowsAlongY) {
    const Field f;
    writeMat(path("r.mat"), f.arrays, f.names);
    const ResultMap r = readResultFile(path("r.mat"), "");
    // Stored fields come first in their stored order, followed by the derived Mod and ZVort. "foo"
    // is dropped without spoiling the rest.
    EXPECT_EQ(r.names(), (QStringList{"x", "y", "U", "V", "Info", "Mod", "ZVort"}));
    for (const auto& [name, a] : r.entries()) {
        EXPECT_EQ(a.shape(), (std::vector<std::int64_t>{3, 5})) << name.toStdString();
        // Info was written as int32, so this also proves the conversion to double on reading.
        EXPECT_EQ(a.dtype(), NdArray::DType::Float64);
    }
    // Row 2, column 4 tells the axes apart: x is 10 + 2 * 4 = 18 and y is 1 + 3 * 2 = 7. A
    // transposed read would fail here or in the shape check.
    EXPECT_DOUBLE_EQ(at(*r.find("x"), 2, 4), 18);
    EXPECT_DOUBLE_EQ(at(*r.find("y"), 2, 4), 7);
    EXPECT_DOUBLE_EQ(at(*r.find("U"), 2, 3), 2.3);
    EXPECT_DOUBLE_EQ(at(*r.find("Info"), 2, 4), 8);
    EXPECT_TRUE(std::isnan(at(*r.find("V"), 1, 2)));
    // The NaN in V must carry over to the magnitude of the same cell rather than turn into a
    // number.
    EXPECT_TRUE(std::isnan(at(*r.find("Mod"), 1, 2)));
    // U is 0.3 and V is -3 in this cell, so the magnitude is sqrt(9 + 0.09), written here as 3 *
    // sqrt(1.01).
    EXPECT_DOUBLE_EQ(at(*r.find("Mod"), 0, 3), 3 * std::sqrt(1 + 0.01 * 1));
    // dV/dx = -1/2 over x steps of 2, dU/dy = 1/3 over y steps of 3.
    EXPECT_NEAR(at(*r.find("ZVort"), 0, 0), -0.5 - 1.0 / 3, 1e-12);
}

TEST_F(VisFiles, TecplotResultsBecomeNamedArrays) {
    const Field f;
    // Takes the first four arrays, x to V, which share one shape; a single zone is written from
    // them.
    const std::vector<NdArray> arrays(f.arrays.begin(), f.arrays.begin() + 4);
    writePlt(path("r.plt"), arrays, "title", {"x", "y", "U", "V"}, "zone");
    const ResultMap r = readResultFile(path("r.plt"), "");
    EXPECT_EQ(r.names(), (QStringList{"x", "y", "U", "V", "Mod", "ZVort"}));
    EXPECT_EQ(r.find("U")->shape(), (std::vector<std::int64_t>{3, 5}));
    EXPECT_NEAR(at(*r.find("U"), 2, 3), 2.3, 1e-6); // float32 in the file
    // 18 has an exact float32 form, so unlike 2.3 it can be compared without a wider tolerance.
    EXPECT_DOUBLE_EQ(at(*r.find("x"), 1, 4), 18);
}

TEST_F(VisFiles, BrokenResultFilesGiveNothing) {
    const Field f;
    // U is 3 by 5 and V is 2 by 2. A mismatch between these two fields rejects the whole file,
    // whereas the odd-sized "foo" in the earlier test was merely skipped.
    writeMat(path("mixed.mat"), {f.arrays[2], f.arrays[5]}, {"U", "V"});
    writePlt(path("whole.plt"), {f.arrays[0], f.arrays[1]}, "t", {"x", "y"}, "z");
    QFile whole(path("whole.plt"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(path("cut.plt"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Dropping the last nine bytes leaves the start of the file intact and cuts into its end, so
    // the reader has to notice that data is short.
    cut.write(bytes.left(bytes.size() - 9));
    cut.close();
    // An ordinary MAT file apart from its upper-case suffix, which is expected to give an empty
    // result.
    writeMat(path("upper.MAT"), {f.arrays[2]}, {"U"});
    QFile junk(path("junk.mat"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a mat file at all");
    junk.close();

    for (const char* name : {"mixed.mat", "cut.plt", "upper.MAT", "junk.mat", "missing.mat"})
        EXPECT_TRUE(readResultFile(path(name), "").empty()) << name;
    EXPECT_TRUE(readResultFile("", "").empty());
    // The two readers report failure differently: loadResultFile throws, while readResultFile
    // returns an empty map for the same file.
    EXPECT_THROW(loadResultFile(path("mixed.mat")), std::runtime_error);
    EXPECT_THROW(loadResultFile(path("cut.plt")), std::runtime_error);
    // The uncut file does load, so the empty result for cut.plt comes from the missing bytes and
    // not from the way the file was written.
    EXPECT_FALSE(readResultFile(path("whole.plt"), "").empty());
}

TEST_F(VisFiles, ImagesKeepTheirPixelTypeAndColourIsRefused) {
    writePngImage(path("g8.png"), grid<std::uint8_t>(4, 6, [](int i, int j) { return i * j * 10; })); // max 150
    writePngImage(path("g16.png"), grid<std::uint16_t>(3, 2, [](int i, int j) { return 4000 + 1000 * i + j; }));
    QImage rgb(5, 4, QImage::Format_RGB32);
    rgb.fill(qRgb(200, 30, 10));
    ASSERT_TRUE(rgb.save(path("rgb.png")));

    // Starts at an impossible value, so the 8 expected below must have been set by the read.
    int nbits = -1;
    const NdArray g8 = readImageFile(path("g8.png"), "", nbits);
    EXPECT_EQ(g8.dtype(), NdArray::DType::UInt8);
    EXPECT_EQ(g8.shape(), (std::vector<std::int64_t>{4, 6}));
    EXPECT_EQ(nbits, 8);
    const NdArray g16 = readImageFile(path("g16.png"), "", nbits);
    EXPECT_EQ(g16.dtype(), NdArray::DType::UInt16);
    EXPECT_DOUBLE_EQ(at(g16, 2, 1), 6001);
    // The largest pixel is 6001, between 4096 (2^12) and 8192 (2^13), so it needs 13 bits although
    // the file stores 16 per pixel.
    EXPECT_EQ(nbits, 13);

    // A refused or unreadable picture comes back as an array with no dimensions, so callers can
    // test ndim() instead of catching an exception.
    EXPECT_EQ(readImageFile(path("rgb.png"), "", nbits).ndim(), 0u);
    EXPECT_EQ(nbits, 13); // unchanged by a failure
    EXPECT_EQ(readImageFile(path("none.png"), "", nbits).ndim(), 0u);
    EXPECT_EQ(readImageFile("", "", nbits).ndim(), 0u);
}

TEST(VisStatistics, PictureDefaultsAndLimits) {
    struct Case {
        const char* what;
        NdArray image;
        // limit is twice the largest pixel, or 1 for a black picture. lo and hi are the mean minus
        // and plus two standard deviations, rounded, with lo held at 0 or above and hi at least lo
        // + 1. The ramp 0 to 200 has mean 100 and variance 5000, which gives 241 for hi and, since
        // 100 - 141 is negative, 0 for lo. The flat picture has no spread and gets 3000 and 3001.
        double limit, lo, hi;
    };
    // 200 on a ramp of 8-bit values; a dark image; all zero; a flat 16-bit one.
    const Case cases[] = {
        {"8-bit up to 200", grid<std::uint8_t>(1, 5, [](int, int j) { return 50 * j > 200 ? 200 : 50 * j; }), 400, 0,
         std::nearbyint(100 + 2 * std::sqrt(5000.0))},
        {"dark", grid<std::uint16_t>(1, 4, [](int, int j) { return j == 0 ? 1000 : 0; }), 2000, 0,
         std::nearbyint(250 + 2 * std::sqrt(187500.0))},
        {"all zero", grid<std::uint16_t>(3, 3, [](int, int) { return 0; }), 1, 0, 1},
        {"flat", grid<std::uint16_t>(2, 2, [](int, int) { return 3000; }), 6000, 3000, 3001},
    };
    for (const Case& c : cases) {
        auto v = pivRecord();
        (*v)["variableKey"] = "img";
        // getImageInfo takes an array it may modify, as the disparity test below shows, so it gets
        // a copy of the constant case.
        NdArray image = c.image;
        getImageInfo(image, *v);
        EXPECT_DOUBLE_EQ((*v)["vLim"].map().at("img").toDouble(), c.limit) << c.what;
        EXPECT_DOUBLE_EQ((*v)["vmin_default"].map().at("img").toDouble(), c.lo) << c.what;
        EXPECT_DOUBLE_EQ((*v)["vmax_default"].map().at("img").toDouble(), c.hi) << c.what;
        EXPECT_DOUBLE_EQ((*v)["vmean_default"].map().at("img").toDouble(), (c.lo + c.hi) / 2) << c.what;
        EXPECT_DOUBLE_EQ((*v)["vrange_default"].map().at("img").toDouble(), c.hi - c.lo) << c.what;
        // Slot 0 of size_default belongs to pictures and slot 1 to results. The picture extent is
        // given as 0 to columns, then 0 to rows.
        EXPECT_EQ((*v)["size_default"][0],
                  Value::listOf({0, c.image.shape()[1], 0, c.image.shape()[0], 1}))
            << c.what;
    }
}

TEST(VisStatistics, DisparityMapsBecomeRealsInPlusMinusOne) {
    auto v = pivRecord();
    (*v)["variableKey"] = "dispMap";
    // The 16-bit range 0 to 65535 is mapped linearly to -1 to 1, so 49151 becomes about 0.49999.
    NdArray image = grid<std::uint16_t>(2, 3, [](int, int) { return 49151; });
    getImageInfo(image, *v);
    // The caller's array itself is replaced by the real-valued one; the record only receives the
    // statistics.
    EXPECT_EQ(image.dtype(), NdArray::DType::Float64);
    const double c = 49151.0 / 65535 * 2 - 1;
    EXPECT_DOUBLE_EQ(at(image, 1, 1), c);
    EXPECT_DOUBLE_EQ((*v)["vLim"].map().at("dispMap").toDouble(), 1.0);
    // For a constant map both levels equal the value itself. The minimum gap of 1 used for
    // ordinary pictures does not apply here, as it would cover half of the full range.
    EXPECT_DOUBLE_EQ((*v)["vmin_default"].map().at("dispMap").toDouble(), c);
    EXPECT_DOUBLE_EQ((*v)["vmax_default"].map().at("dispMap").toDouble(), c);
    EXPECT_EQ((*v)["vcolorMap"].map().at("dispMap").toText(), "gray");
}

TEST(VisStatistics, ResultDefaultsLimitsAndViewSize) {
    ResultMap r;
    r.insert("U", grid<double>(63, 79, [](int, int) { return 0.01; })); // constant, small
    r.insert("V", grid<double>(63, 79, [](int, int) { return -2; }));   // constant
    r.insert("x", grid<double>(63, 79, [](int, int j) { return 4.0 * j; }));
    r.insert("y", grid<double>(63, 79, [](int i, int) { return 8.0 + 4 * i; }));
    // A field without a single finite value; its levels must fall back to 0 and 1 instead of
    // becoming NaN.
    r.insert("SN", grid<double>(63, 79, [](int, int) { return kNaN; }));
    auto v = pivRecord();
    getResultInfo(r, *v);
    const ValueMap& lim = (*v)["vLim"].map();
    EXPECT_DOUBLE_EQ(lim.at("U").toDouble(), 1);  // 5 * 0.01 is below 0.1
    EXPECT_DOUBLE_EQ(lim.at("V").toDouble(), 10); // 5 * |-2|
    EXPECT_DOUBLE_EQ((*v)["vmin_default"].map().at("V").toDouble(), -2);
    EXPECT_DOUBLE_EQ((*v)["vmax_default"].map().at("V").toDouble(), -2);
    // Nothing to measure still gives usable levels.
    EXPECT_DOUBLE_EQ((*v)["vmin_default"].map().at("SN").toDouble(), 0);
    EXPECT_DOUBLE_EQ((*v)["vmax_default"].map().at("SN").toDouble(), 1);
    EXPECT_EQ((*v)["vcolorMap"].map().at("U").toText(), "jet");
    EXPECT_EQ((*v)["vvectorColor"].map().at("U").toText(), "black");
    // The extent comes from the coordinate arrays: x ends at 4 * 78 = 312, and y runs from 8 to 8
    // + 4 * 62 = 256.
    EXPECT_EQ((*v)["size_default"][1], Value::listOf({0.0, 312.0, 8.0, 256.0, 19}));

    ResultMap noCoordinates;
    noCoordinates.insert("U", grid<double>(2, 2, [](int i, int j) { return i - j; }));
    // The same record is used again, so the fallback extent must overwrite the one taken from the
    // coordinates above.
    getResultInfo(noCoordinates, *v);
    EXPECT_EQ((*v)["size_default"][1], Value::listOf({0, 1, 0, 1, 1}));
}

TEST(VisStatistics, PercentileDefaultsOfAField) {
    ResultMap r;
    // A falling ramp from 100 to 0, so the data has to be ordered before percentiles are taken.
    // With 101 evenly spaced values, the 1st percentile is 1 and the 99th is 99.
    r.insert("U", grid<double>(1, 101, [](int, int j) { return 100 - j; }));
    auto v = pivRecord();
    getResultInfo(r, *v);
    EXPECT_DOUBLE_EQ((*v)["vmin_default"].map().at("U").toDouble(), 1);
    EXPECT_DOUBLE_EQ((*v)["vmax_default"].map().at("U").toDouble(), 99);
    // mean 50, r = 250: max(500, 300, 200)
    EXPECT_DOUBLE_EQ((*v)["vLim"].map().at("U").toDouble(), 500);
}

TEST(VisStatistics, NewResultsReplaceTheDefaultsButKeepCurrentLevels) {
    auto v = pivRecord();
    ResultMap first;
    first.insert("U", grid<double>(2, 2, [](int i, int) { return i; }));
    first.insert("Mod", grid<double>(2, 2, [](int, int j) { return 3 * j; }));
    getResultInfo(first, *v);
    // Creates the current levels from the defaults just stored. It has to follow getResultInfo,
    // which supplies those defaults.
    checkResVariables(*v);
    (*v)["vmax"].map().insert("Mod", 42.0);
    checkResVariables(*v); // existing levels stay
    EXPECT_DOUBLE_EQ((*v)["vmax"].map().at("Mod").toDouble(), 42);

    ResultMap second;
    second.insert("U", grid<double>(2, 2, [](int, int) { return 7; }));
    // The new results lack Mod, so its default must go, while the picture entries img and dispMap
    // stay although no picture was loaded here.
    getResultInfo(second, *v);
    QStringList keys;
    for (const ValueKey& k : (*v)["vmin_default"].map().keys()) keys << k.text();
    // Sorted so that the comparison does not depend on the order in which the map returns its
    // keys.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"U", "dispMap", "img"}));
    // Only the default of Mod was removed; the level in use remains, so it is still there if the
    // variable returns.
    EXPECT_TRUE((*v)["vmin"].map().contains("Mod"));

    (*v)["variableKey"] = "U";
    // The order matters: resetLevels puts the defaults of the selected variable back into its
    // current levels, and setLevels then copies those into the plain fields such as min and range.
    resetLevels(*v);
    setLevels(*v);
    EXPECT_DOUBLE_EQ((*v)["min"].toDouble(), 7);
    EXPECT_DOUBLE_EQ((*v)["range"].toDouble(), 0);
    (*v)["vmax"].map().insert("U", 9.0);
    // Works on all variables that have a default, whatever variableKey says: U returns from 9 to
    // 7.
    resetAllLevels(*v);
    EXPECT_DOUBLE_EQ((*v)["vmax"].map().at("U").toDouble(), 7);
    EXPECT_DOUBLE_EQ((*v)["vmax"].map().at("Mod").toDouble(), 42); // no default, kept
}

TEST(VisStatistics, ViewSizesAreResetFromTheirDefaults) {
    auto v = pivRecord();
    (*v)["size_default"][1] = Value::listOf({1, 2, 3, 4, 5});
    (*v)["size_default"][0] = Value::listOf({0, 640, 0, 480, 1});
    (*v)["type"] = 1;
    // With type 1 only the results slot is reset; the picture slot keeps its initial extent until
    // resetAllXYLims runs.
    resetXYLims(*v);
    EXPECT_EQ((*v)["size"][1], Value::listOf({1, 2, 3, 4, 5}));
    EXPECT_EQ((*v)["size"][0], Value::listOf({0, 1, 0, 1, 1}));
    (*v)["size_default"][1][0] = 99; // a copy, not shared
    // The default was changed to 99 after the reset, and the view must still hold 1; shared
    // storage would let later edits of the view alter its default.
    EXPECT_EQ((*v)["size"][1][0], Value(1));
    resetAllXYLims(*v);
    EXPECT_EQ((*v)["size"][0], Value::listOf({0, 640, 0, 480, 1}));
}

TEST(VisStatistics, ScaleFactorsFollowResolutionAndAspectRatio) {
    struct Case {
        int process;
        double xres, pixAR;
        int t;
        // For xres 2 and pixAR 1.5 the factors are 2 and 2 * 1.5 = 3. The row with t = -1 expects
        // the reciprocals, 1/4 and 1/(4 * 0.5) = 1/2. The spiv process, a zero xres and a negative
        // pixAR all give the neutral pair 1, 1.
        std::pair<double, double> expected;
    };
    const Case cases[] = {
        {ProcessTypes::piv, 2, 1.5, 1, {2, 3}},     {ProcessTypes::piv, 2, 1.5, 0, {2, 3}},
        {ProcessTypes::piv, 4, 0.5, -1, {2.0 / 8, 1.0 / 2}},
        {ProcessTypes::spiv, 2, 1.5, 1, {1, 1}},    {ProcessTypes::piv, 0, 1, 1, {1, 1}},
        {ProcessTypes::piv, 2, -1, 1, {1, 1}},
    };
    for (const Case& c : cases) {
        // The record's type is 0 just for the row with t = -1 and 1 for the others, so the row
        // with t = 0 runs against a record of type 1.
        auto v = std::make_unique<VISpar>(ProcStep{.Process = c.process, .Step = StepTypes::piv});
        (*v)["type"] = c.t == -1 ? 0 : 1;
        v->rec("Out")["xres"] = c.xres;
        v->rec("Out")["pixAR"] = c.pixAR;
        const auto f = getXYRes(*v, c.t);
        EXPECT_DOUBLE_EQ(f.first, c.expected.first) << c.process << " " << c.xres << " " << c.t;
        EXPECT_DOUBLE_EQ(f.second, c.expected.second) << c.process << " " << c.xres << " " << c.t;
    }
}

TEST(VisStatistics, DerivedFieldsNeedTheirInputs) {
    ResultMap noCoordinates;
    noCoordinates.insert("U", grid<double>(3, 3, [](int, int) { return 3; }));
    noCoordinates.insert("V", grid<double>(3, 3, [](int, int) { return 4; }));
    calcMagnitude(noCoordinates);
    calcZVorticity(noCoordinates);
    // The magnitude needs U and V alone, but the vorticity also needs x and y; without them it is
    // skipped quietly.
    EXPECT_EQ(noCoordinates.names(), (QStringList{"U", "V", "Mod"}));

    ResultMap column;
    // All four inputs are present, but a single column has no neighbour in x, so dV/dx cannot be
    // formed and ZVort must not be added.
    for (const char* n : {"x", "y", "U", "V"}) column.insert(n, grid<double>(4, 1, [](int i, int) { return i; }));
    calcMagnitude(column);
    calcZVorticity(column);
    EXPECT_TRUE(column.contains("Mod"));
    EXPECT_FALSE(column.contains("ZVort"));
}

TEST(VisStatistics, MinimumSubtractionNeedsMatchingPictures) {
    const NdArray img = grid<std::uint16_t>(2, 2, [](int i, int j) { return 100 * i + j; });
    const NdArray mn = grid<std::uint16_t>(2, 2, [](int, int) { return 50; });
    const NdArray d = subtractMinimum(img, mn);
    EXPECT_EQ(d.dtype(), NdArray::DType::UInt16);
    // 1 - 50 is clamped to 0; plain unsigned 16-bit arithmetic would wrap round to 65487.
    EXPECT_DOUBLE_EQ(at(d, 0, 1), 0);
    EXPECT_DOUBLE_EQ(at(d, 1, 1), 51);
    // A minimum of another shape or, in the next check, another pixel type is ignored, and the
    // picture comes back unchanged.
    EXPECT_EQ(subtractMinimum(img, grid<std::uint16_t>(1, 2, [](int, int) { return 1; })), img);
    EXPECT_EQ(subtractMinimum(img, grid<std::uint8_t>(2, 2, [](int, int) { return 1; })), img);
}
