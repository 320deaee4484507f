/*
 * Checks transfIm, which crops, turns and mirrors images, and transfVect, which does the same
 * turns to positions and displacements. Small helpers convert between nested rows and NdArray and
 * fill the records that carry the region and the operation lists. The first half compares transfIm
 * with results worked out by hand on a 2 x 3 image, the second half does so for single vectors and
 * a small grid. The last test joins the two: a displacement measured in turned images and passed
 * through transfVect must match the one measured in the fully turned images.
 */
#include "core/OUTpar.h"
#include "core/VISpar.h"
#include "core/transfTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Rows = std::vector<std::vector<double>>;

// The width comes from the first row, so the rows must be equally long, or the flat data no longer
// fits the shape. No rows at all give a 0 x 0 array.
template <class T = double> NdArray array(const Rows& rows) {
    const auto H = static_cast<std::int64_t>(rows.size());
    const auto W = H ? static_cast<std::int64_t>(rows[0].size()) : 0;
    std::vector<T> flat;
    for (const auto& r : rows)
        for (double v : r) flat.push_back(static_cast<T>(v));
    return NdArray::fromVector<T>({H, W}, flat);
}

// Reads a two-dimensional array row by row through its flat index, r * columns + c. Rows without
// columns are kept as empty rows, so a 2 x 0 result compares equal to {{}, {}} and not to an empty
// Rows.
Rows rowsOf(const NdArray& a) {
    Rows out(static_cast<std::size_t>(a.shape()[0]));
    for (std::size_t r = 0; r < out.size(); ++r)
        for (std::int64_t c = 0; c < a.shape()[1]; ++c) out[r].push_back(a.at(r * a.shape()[1] + c));
    return out;
}

Value ops(std::initializer_list<int> l) {
    Value::List out;
    for (int v : l) out.emplace_back(v);
    return Value(std::move(out));
}

// An Output record with the whole 2 x 3 test image as region.
OUTpar outRecord(const Value& aimop, const Value& bimop = ops({0}), const Value& vecop = ops({0})) {
    OUTpar o;
    o["w"] = 3, o["h"] = 2, o["W"] = 3, o["H"] = 2;
    o["aimop"] = aimop;
    o["bimop"] = bimop;
    o["vecop"] = vecop;
    return o;
}

// Six different values on unequal sides, so a wrong turn, mirror or swap of the axes shows in the
// values or in the shape.
const Rows kImage{{1, 2, 3}, {4, 5, 6}};

struct OpCase {
    std::initializer_list<int> op;
    int flagRot;
    Rows expected;
};
// Op 1 is a quarter turn clockwise, -1 one counterclockwise, 2 reverses the columns, 3 reverses
// the rows; 0 and 7 change nothing. A list runs from left to right: {1, 2} turns to {{4, 1}, {5,
// 2}, {6, 3}} and then mirrors to {{1, 4}, {2, 5}, {3, 6}}. flagRot scales the turns only: -1
// reverses them, 2 makes a quarter turn a half turn, and the mirror {2} stays the same under -1.
const OpCase kOpCases[] = {
    {{1}, 1, {{4, 1}, {5, 2}, {6, 3}}},
    {{-1}, 1, {{3, 6}, {2, 5}, {1, 4}}},
    {{2}, 1, {{3, 2, 1}, {6, 5, 4}}},
    {{3}, 1, {{4, 5, 6}, {1, 2, 3}}},
    {{0}, 1, {{1, 2, 3}, {4, 5, 6}}},
    {{7}, 1, {{1, 2, 3}, {4, 5, 6}}},
    {{1, 1}, 1, {{6, 5, 4}, {3, 2, 1}}},
    {{1, -1}, 1, {{1, 2, 3}, {4, 5, 6}}},
    {{1, 2}, 1, {{1, 4}, {2, 5}, {3, 6}}},
    {{1, 3}, 1, {{6, 3}, {5, 2}, {4, 1}}},
    {{1}, -1, {{3, 6}, {2, 5}, {1, 4}}},
    {{-1}, -1, {{4, 1}, {5, 2}, {6, 3}}},
    {{1}, 2, {{6, 5, 4}, {3, 2, 1}}},
    {{2}, -1, {{3, 2, 1}, {6, 5, 4}}},
};

TEST(transfIm, OperationsOnEveryMode) {
    for (const OpCase& c : kOpCases) {
        for (int mode : {0, 1, 2}) {
            // Mode 0 reads bimop, mode 1 aimop and mode 2 vecop. The other two keys hold {0}, so a
            // list taken from the wrong key would leave the image unturned.
            const OUTpar o = outRecord(mode == 1 ? ops(c.op) : ops({0}), mode == 0 ? ops(c.op) : ops({0}),
                                       mode == 2 ? ops(c.op) : ops({0}));
            std::vector<NdArray> images{array(kImage)};
            transfIm(o, mode, images, c.flagRot);
            EXPECT_EQ(rowsOf(images[0]), c.expected)
                << "mode " << mode << " flagRot " << c.flagRot << " first op " << *c.op.begin();
        }
    }
}

TEST(transfIm, EveryElementTypeKeepsItsType) {
    const OUTpar o = outRecord(ops({1, 3}));
    std::vector<NdArray> images{array<std::uint8_t>(kImage), array<std::uint16_t>(kImage), array<float>(kImage),
                                array<double>(kImage), array<std::int64_t>(kImage)};
    // Taken before the call, so that the loop can tell whether transfIm wrote into storage that
    // these copies may share with images.
    const std::vector<NdArray> before = images;
    transfIm(o, 1, images);
    for (std::size_t k = 0; k < images.size(); ++k) {
        EXPECT_EQ(images[k].dtype(), before[k].dtype());
        EXPECT_EQ(rowsOf(images[k]), (Rows{{6, 3}, {5, 2}, {4, 1}})) << NdArray::dtypeName(images[k].dtype()).toStdString();
        EXPECT_EQ(rowsOf(before[k]), kImage) << "the caller's other copies keep their values";
    }
}

TEST(transfIm, Crop) {
    struct Case {
        int x, y, w, h;
        Rows expected;
    };
    // x and y count columns and rows from zero: {1, 0, 2, 2} keeps columns 1 and 2 of both rows. A
    // start past the last column leaves two rows with no columns and is no error.
    const Case cases[] = {
        {1, 0, 2, 2, {{2, 3}, {5, 6}}},
        {0, 1, 3, 1, {{4, 5, 6}}},
        {2, 1, 5, 4, {{6}}},             // cut at the image border
        {0, 0, 0, 1, kImage},             // w 0: no crop
        {1, 1, 2, -3, kImage},            // h negative: no crop
        {3, 0, 2, 2, Rows{{}, {}}},       // starts past the last column
    };
    for (const Case& c : cases) {
        OUTpar o = outRecord(ops({0}));
        o["x"] = c.x, o["y"] = c.y, o["w"] = c.w, o["h"] = c.h;
        std::vector<NdArray> images{array(kImage)};
        transfIm(o, 0, images);
        EXPECT_EQ(rowsOf(images[0]), c.expected) << c.x << "," << c.y << "," << c.w << "," << c.h;
        // The same region in mode 1 must have no effect, even where mode 0 has just cut the image.
        std::vector<NdArray> field{array(kImage)};
        transfIm(o, 1, field);
        EXPECT_EQ(rowsOf(field[0]), kImage) << "fields are never cropped";
    }
}

TEST(transfIm, CropThenTurnInOnePass) {
    OUTpar o = outRecord(ops({0}), ops({1}));
    o["x"] = 1, o["y"] = 0, o["w"] = 2, o["h"] = 2;
    std::vector<NdArray> images{array(kImage)};
    transfIm(o, 0, images);
    // The crop gives {{2, 3}, {5, 6}} and the clockwise turn then {{5, 2}, {6, 3}}. Turning first
    // would leave only one column to the right of x = 1, with the values 1 and 2.
    EXPECT_EQ(rowsOf(images[0]), (Rows{{5, 2}, {6, 3}}));
}

TEST(transfIm, UnchangedArraysKeepTheirBuffer) {
    std::vector<NdArray> images{array(kImage)};
    const std::byte* data = images[0].bytes();
    transfIm(outRecord(ops({0})), 1, images);
    EXPECT_EQ(images[0].bytes(), data);
    // The two turns cancel, so the net result of the list decides whether a new buffer is made,
    // not the presence of turns in it.
    transfIm(outRecord(ops({1, -1})), 1, images);
    EXPECT_EQ(images[0].bytes(), data);
    transfIm(outRecord(ops({2})), 1, images);
    // The old pointer is only compared and must not be read here, as its buffer may be gone after
    // the mirror.
    EXPECT_NE(images[0].bytes(), data);
}

TEST(transfIm, PlaceholderAndEmptyListAreLeftAlone) {
    OUTpar o = outRecord(ops({1}), ops({1}), ops({1}));
    o["x"] = 1, o["w"] = 1;
    // After this call the record counts as a placeholder, and the turns and the one-column crop
    // set above must have no effect in the three modes. The loop reuses one array, so a change in
    // an early mode would still be seen at the end.
    o.copyfrom(nullptr);
    std::vector<NdArray> images{array(kImage)};
    for (int mode : {0, 1, 2}) transfIm(o, mode, images);
    EXPECT_EQ(rowsOf(images[0]), kImage);
    std::vector<NdArray> none;
    EXPECT_TRUE(transfIm(outRecord(ops({1})), 1, none).empty());
}

TEST(transfIm, VisRecordOutputCopyCarriesOnlyVecop) {
    VISpar::OUT o;
    o["vecop"] = ops({2});
    std::vector<NdArray> images{array(kImage)};
    // The test sets no region on this record, and mode 2 must then mirror the whole image.
    transfIm(o, 2, images);
    EXPECT_EQ(rowsOf(images[0]), (Rows{{3, 2, 1}, {6, 5, 4}}));
}

TEST(transfIm, OnlyTwoDimensionalArrays) {
    std::vector<double> v{1, 2, 3};
    std::vector<NdArray> images{NdArray::fromVector<double>({3}, v)};
    EXPECT_THROW(transfIm(outRecord(ops({1})), 1, images), std::invalid_argument);
}

// ---------------------------------------------------------------- vectors

struct Vec {
    // Position x, y and displacement u, v in pixels, with y growing downwards like the row index.
    double x, y, u, v;
};

// Wraps each component in a 1 x 1 array, which keeps its shape under turns. This checks the
// changed values only; the moving of elements within the arrays is left to the grid test. The
// result comes in the order x, y, u, v.
Vec transformOne(const TABpar& o, Vec in) {
    auto one = [](double d) { return array(Rows{{d}}); };
    const auto out = transfVect(o, one(in.x), one(in.y), one(in.u), one(in.v));
    return {out[0].at(0), out[1].at(0), out[2].at(0), out[3].at(0)};
}

void expectVec(const Vec& got, const Vec& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.u, want.u, 1e-9) << what;
    EXPECT_NEAR(got.v, want.v, 1e-9) << what;
}

// A region w x h that is the whole image.
OUTpar region(double w, double h, const Value& aimop, const Value& bimop = ops({0})) {
    OUTpar o;
    o["w"] = w, o["h"] = h, o["W"] = w, o["H"] = h;
    o["aimop"] = aimop;
    o["bimop"] = bimop;
    return o;
}

TEST(transfVect, CanonicalListsOnANonSquareRegion) {
    struct Case {
        std::initializer_list<int> aimop;
        Vec expected;
    };
    // Region 100 wide and 50 high; the vector (1, 2) at (10, 20).
    const Case cases[] = {
        {{0}, {10, 20, 1, 2}},   {{1}, {30, 10, -2, 1}},   {{1, 1}, {90, 30, -1, -2}}, {{-1}, {20, 90, 2, -1}},
        {{3}, {10, 30, 1, -2}},  {{2}, {90, 20, -1, 2}},   {{1, 2}, {20, 10, 2, 1}},   {{1, 3}, {30, 90, -2, -1}},
        {{-1, -1}, {90, 30, -1, -2}}, {{1, 1, 1, 1}, {10, 20, 1, 2}},
    };
    for (const Case& c : cases)
        expectVec(transformOne(region(100, 50, ops(c.aimop)), {10, 20, 1, 2}), c.expected,
                  "aimop starting " + std::to_string(*c.aimop.begin()) + " of " + std::to_string(c.aimop.size()));
}

TEST(transfVect, SingleOperations) {
    expectVec(transformOne(region(200, 80, ops({2})), {30, 5, 1.5, 0.5}), {170, 5, -1.5, 0.5}, "mirror");
    expectVec(transformOne(region(120, 100, ops({1})), {10, 20, 1, 2}), {80, 10, -2, 1}, "quarter turn");
}

TEST(transfVect, RegionClippedAtTheImageBorder) {
    // Image 100 wide; the region from x 50, 100 wide, is cut to 50 columns.
    OUTpar o = region(100, 40, ops({2}));
    o["x"] = 50, o["W"] = 100, o["H"] = 40;
    // Only 100 - 50 = 50 columns remain, so x becomes 50 - 10 = 40. The width as entered would
    // give 90.
    expectVec(transformOne(o, {10, 5, 1, 2}), {40, 5, -1, 2}, "mirror of a clipped region");
}

TEST(transfVect, FrameFollowsTheImageTurnsBeforeProcessing) {
    // The engine saw the region turned by bimop: 50 wide and 100 high.
    expectVec(transformOne(region(100, 50, ops({2}), ops({1})), {10, 20, 1, 2}), {40, 20, -1, 2}, "bimop [1]");
    // Two quarter turns swap the sides twice, so the frame is 100 wide again and x becomes 100 -
    // 10 = 90, where the single turn above gave 50 - 10 = 40.
    expectVec(transformOne(region(100, 50, ops({2}), ops({1, 1})), {10, 20, 1, 2}), {90, 20, -1, 2}, "bimop [1, 1]");
}

TEST(transfVect, WithoutRegionTheImageSizeIsTheFrame) {
    OUTpar o = region(0, 0, ops({2}));
    o["W"] = 64, o["H"] = 32;
    expectVec(transformOne(o, {10, 20, 1, 2}), {54, 20, -1, 2}, "whole image");
    VISpar::OUT noSize;
    noSize.setAttr("aimop", ops({2}));
    // A mirror needs the width of the frame, and this record was given neither a region nor an
    // image size. With {0} no size is needed, so the same record must then pass the vector
    // through.
    EXPECT_THROW(transformOne(noSize, {10, 20, 1, 2}), std::invalid_argument);
    noSize["aimop"] = ops({0});
    expectVec(transformOne(noSize, {10, 20, 1, 2}), {10, 20, 1, 2}, "nothing to turn");
}

TEST(transfVect, InputsUnchangedAndShapesChecked) {
    const NdArray x = array(Rows{{1, 2}}), y = array(Rows{{3, 4}}), u = array(Rows{{5, 6}}), v = array(Rows{{7, 8}});
    transfVect(region(10, 10, ops({1})), x, y, u, v);
    EXPECT_EQ(rowsOf(x), (Rows{{1, 2}}));
    EXPECT_EQ(rowsOf(u), (Rows{{5, 6}}));
    // The y array is 2 x 1 and the others 1 x 2: the element count agrees, so the check has to
    // compare shapes.
    EXPECT_THROW(transfVect(region(10, 10, ops({1})), x, array(Rows{{1}, {2}}), u, v), std::invalid_argument);
}

// A regular field grid stays regular: after every canonical list the
// re-arranged positions again grow along columns (x) and rows (y).
TEST(transfVect, GridStaysRegular) {
    const int rows = 2, cols = 3;
    const double spacing = 10;
    Rows x(rows), y(rows), u(rows), v(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            x[r].push_back((c + 0.5) * spacing), y[r].push_back((r + 0.5) * spacing);
            u[r].push_back(c), v[r].push_back(r);
        }
    for (auto list : {ops({0}), ops({1}), ops({1, 1}), ops({-1}), ops({3}), ops({2}), ops({1, 2}), ops({1, 3})}) {
        // Both the values and their places must change. Under {1} the point (5, 5) of the 30 x 20
        // region becomes (20 - 5, 5) = (15, 5), so it has to move from column 0 to column 1 of row
        // 0.
        const auto out = transfVect(region(cols * spacing, rows * spacing, list), array(x), array(y), array(u), array(v));
        const auto X = rowsOf(out[0]), Y = rowsOf(out[1]);
        // The bounds come from the result, since a quarter turn makes the 2 x 3 grid a 3 x 2 one.
        for (std::size_t r = 0; r < X.size(); ++r)
            for (std::size_t c = 0; c < X[r].size(); ++c) {
                EXPECT_DOUBLE_EQ(X[r][c], (c + 0.5) * spacing) << list.repr().toStdString();
                EXPECT_DOUBLE_EQ(Y[r][c], (r + 0.5) * spacing) << list.repr().toStdString();
            }
    }
}

// ---------------------------------------------------------------- agreement

// A Gaussian particle image centred at (px, py); pixel column c spans [c, c+1).
NdArray particle(int H, int W, double px, double py) {
    std::vector<double> v;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            // Sampled at the pixel centre, the same convention as in centroid. A mirror then takes
            // c + 0.5 exactly to W - (c + 0.5), with no shift of half a pixel.
            const double dx = c + 0.5 - px, dy = r + 0.5 - py;
            v.push_back(std::exp(-(dx * dx + dy * dy) / (2 * 1.2 * 1.2)));
        }
    return NdArray::fromVector<double>({H, W}, v);
}

// Mean position weighted by intensity. A crop that cuts the tail of the particle shifts it
// slightly from (px, py), so the test compares centroids with centroids of the same cropped pixels
// and never with the nominal centre. The intensities must not sum to zero.
std::pair<double, double> centroid(const NdArray& a) {
    double s = 0, sx = 0, sy = 0;
    for (std::int64_t r = 0; r < a.shape()[0]; ++r)
        for (std::int64_t c = 0; c < a.shape()[1]; ++c) {
            const double I = a.at(r * a.shape()[1] + c);
            s += I, sx += I * (c + 0.5), sy += I * (r + 0.5);
        }
    return {sx / s, sy / s};
}

Value concat(const Value& a, const Value& b) {
    Value out = a;
    for (const Value& e : b.list()) out.append(e);
    return out;
}

// The images before processing are cropped and turned by bimop; the engine
// finds the particle and its displacement there; transfVect must put the
// vector where the particle lies in the images shown beside the field
// (crop, then vecop = bimop followed by aimop).
TEST(transfVect, AgreesWithTheTransformedImages) {
    // The eight distinct orientations of a rectangle: four turns, each with and without a mirror.
    // With five regions the loops below run 5 * 8 * 8 = 320 combinations.
    const Value canonical[] = {ops({0}), ops({1}), ops({1, 1}), ops({-1}), ops({3}), ops({2}), ops({1, 2}), ops({1, 3})};
    const NdArray frameA = particle(30, 40, 13.3, 9.7);
    // The particle moves by 2.6 to the right and 1.4 up. Unequal sizes and opposite signs make
    // swapped components or a lost sign visible.
    const NdArray frameB = particle(30, 40, 15.9, 8.3);
    // Regions x, y, w, h on the image of 40 x 30 pixels.
    const struct {
        const char* what;
        int x, y, w, h;
    } regions[] = {
        {"inside the image", 5, 3, 24, 16}, {"clipped on the right", 5, 3, 60, 16},
        {"clipped below", 5, 3, 24, 50},    {"clipped on both sides", 6, 4, 100, 100},
        {"the whole image", 0, 0, 0, 0},
    };
    for (const auto& reg : regions)
        for (const Value& bimop : canonical)
            for (const Value& aimop : canonical) {
                OUTpar o;
                o["x"] = reg.x, o["y"] = reg.y, o["w"] = reg.w, o["h"] = reg.h, o["W"] = 40, o["H"] = 30;
                o["bimop"] = bimop, o["aimop"] = aimop, o["vecop"] = concat(bimop, aimop);
                const std::string what = std::string(reg.what) + ", bimop " + bimop.repr().toStdString() +
                                         " aimop " + aimop.repr().toStdString();

                std::vector<NdArray> processed{frameA, frameB};
                transfIm(o, 0, processed);
                const auto [ax, ay] = centroid(processed[0]);
                const auto [bx, by] = centroid(processed[1]);
                // The vector is measured in the frame already turned by bimop, so transfVect has
                // to add aimop only, while taking the frame size from the clipped and turned
                // region.
                const Vec field = transformOne(o, {ax, ay, bx - ax, by - ay});

                // Starts again from the untouched frames, because vecop already contains bimop;
                // using the processed images would crop and turn them twice.
                std::vector<NdArray> shown{frameA, frameB};
                transfIm(o, 2, shown);
                const auto [sax, say] = centroid(shown[0]);
                const auto [sbx, sby] = centroid(shown[1]);
                expectVec(field, {sax, say, sbx - sax, sby - say}, what);
            }
}

} // namespace
