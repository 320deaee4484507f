/*
 * Follows a colour from the name of a map to pixels in an exported picture. The first tests check
 * the named tables, the next ones the lookup that turns a number into a table entry or into the
 * under, over or bad colour, and how whole arrays are coloured with it. Array colouring is checked
 * by comparing two ways to the same image instead of listing colours. The last two tests go
 * through a canvas, one reading back an exported PNG, the other reading values at data positions.
 */
#include "PlotTestTools.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(ColorMaps, CatalogueNamesAllResolve) {
    const QStringList catalogue{
        "gray",    "jet",     "viridis", "cividis",  "inferno",  "hsv",       "brg",     "magma",  "plasma",
        "terrain", "ocean",   "twilight", "rainbow", "cubehelix", "prism",    "flag",    "binary", "bone",
        "pink",    "spring",  "summer",  "autumn",   "winter",   "cool",      "Wistia",  "hot",    "afmhot",
        "gist_heat", "copper", "PiYG",   "PRGn",     "BrBG",     "PuOr",      "RdGy",    "RdBu",   "RdYlBu",
        "RdYlGn",  "Spectral", "coolwarm", "bwr",    "seismic",  "Pastel1",   "Pastel2", "Paired", "Accent",
        "Dark2",   "Set1",    "Set2",    "Set3",     "tab10",    "tab20",     "tab20b",  "tab20c"};
    // Guards the list itself: a name dropped by mistake would otherwise simply go untested.
    EXPECT_EQ(catalogue.size(), 53);
    for (const auto& name : catalogue) EXPECT_TRUE(ColorMaps::contains(name)) << name.toStdString();
    EXPECT_FALSE(ColorMaps::contains("Jet")); // names are case-sensitive
    EXPECT_THROW(ColorMaps::table("nomap"), std::invalid_argument);
}

TEST(ColorMaps, KnownColoursAtTheEnds) {
    struct Case {
        const char* name;
        double pos;
        QRgb rgb;
    };
    // The middle of gray is 128, not 127: 0.5 * 255 = 127.5 lies between the two, and the upper
    // one is expected.
    const Case cases[] = {
        {"gray", 0.0, qRgb(0, 0, 0)},      {"gray", 1.0, qRgb(255, 255, 255)}, {"gray", 0.5, qRgb(128, 128, 128)},
        {"viridis", 0.0, qRgb(68, 1, 84)}, {"jet", 0.0, qRgb(0, 0, 127)},     {"binary", 0.0, qRgb(255, 255, 255)},
        {"bwr", 0.0, qRgb(0, 0, 255)},     {"bwr", 1.0, qRgb(255, 0, 0)},     {"tab10", 0.0, qRgb(31, 119, 180)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorMaps::colorAt(c.name, c.pos), c.rgb) << c.name << " at " << c.pos;
}

TEST(ColorMaps, DiscreteTableSamplesStartToEnd) {
    // Both ends are included, so three samples lie at 0, 0.5 and 1.
    const auto t = ColorMaps::table("gray", 3);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], qRgb(0, 0, 0));
    EXPECT_EQ(t[1], qRgb(128, 128, 128));
    EXPECT_EQ(t[2], qRgb(255, 255, 255));
    EXPECT_EQ(ColorMaps::table("viridis"), ColorLookup::fromMap("viridis").colors());
}

TEST(ColorLookup, NormalisedValuesPickTheirEntry) {
    // The red values 1 to 4 differ, so a returned colour tells which entry was picked.
    const ColorLookup lut({qRgb(1, 0, 0), qRgb(2, 0, 0), qRgb(3, 0, 0), qRgb(4, 0, 0)});
    struct Case {
        double value;
        QRgb expected;
    };
    // Four entries cut [0, 1] into quarters: 0.2499 * 4 = 0.9996 gives entry 0, and 0.25 * 4 = 1
    // gives entry 1. The value 1.0 would give 4, one past the end, and has to stay in the last
    // entry. Values just outside and NaN have colours of their own.
    const Case cases[] = {{0.0, qRgb(1, 0, 0)},  {0.2499, qRgb(1, 0, 0)}, {0.25, qRgb(2, 0, 0)},
                          {0.99, qRgb(4, 0, 0)}, {1.0, qRgb(4, 0, 0)},    {-0.01, lut.under()},
                          {1.01, lut.over()},    {NAN, lut.bad()}};
    for (const auto& c : cases) EXPECT_EQ(lut.colorOfNormalized(c.value), c.expected) << c.value;
    EXPECT_EQ(qAlpha(lut.bad()), 0);
    // Normalising 5 between 5 and 5 would divide zero by zero, so this case needs a defined
    // result.
    EXPECT_EQ(lut.colorOf(5, 5, 5), qRgb(1, 0, 0)); // equal limits: first colour
}

TEST(ColorLookup, IntegerTablesAgreeWithRealValues) {
    const ColorLookup lut = ColorLookup::fromMap("jet", 256);
    NdArray u16(NdArray::DType::UInt16, {1, 1000});
    NdArray f64(NdArray::DType::Float64, {1, 1000});
    for (int k = 0; k < 1000; ++k) {
        // The highest value, 999 * 65 = 64935, still fits 16 bits. The ramp also leaves the limits
        // on both sides: 15 * 65 = 975 is below 1000 and 924 * 65 = 60060 above 60000.
        u16.set(k, k * 65);
        f64.set(k, k * 65);
    }
    EXPECT_EQ(colorizeArray(u16, 1000, 60000, lut), colorizeArray(f64, 1000, 60000, lut));
    // One dimension gives no rows and columns to make an image from.
    NdArray one(NdArray::DType::UInt8, {5});
    EXPECT_THROW(colorizeArray(one, 0, 1, lut), std::invalid_argument);
}

TEST(ColorLookup, ColouringIntoAnImageReusesItsPixelsOnlyWhenItsOwnAndOfTheSize) {
    const ColorLookup lut = ColorLookup::fromMap("jet", 256);
    NdArray a(NdArray::DType::Float64, {3, 4}), b(NdArray::DType::Float64, {3, 4});
    for (int k = 0; k < 12; ++k) {
        a.set(k, k);
        // The reverse of a, so an image left over from a cannot pass for b.
        b.set(k, 11 - k);
    }
    QImage image;
    colorizeArray(a, 0, 11, lut, image);
    EXPECT_EQ(image, colorizeArray(a, 0, 11, lut));
    // constBits does not detach, so reading the address leaves the image's pixels where they are.
    const uchar* pixels = image.constBits();
    colorizeArray(b, 0, 11, lut, image); // same size, not shared: coloured in place
    EXPECT_EQ(image.constBits(), pixels);
    EXPECT_EQ(image, colorizeArray(b, 0, 11, lut));
    // QImage shares its pixels between copies; colouring in place now would change shown as well.
    const QImage shown = image; // a copy being drawn keeps its pixels
    colorizeArray(a, 0, 11, lut, image);
    EXPECT_EQ(shown, colorizeArray(b, 0, 11, lut));
    EXPECT_EQ(image, colorizeArray(a, 0, 11, lut));
    NdArray wide(NdArray::DType::Float64, {3, 5});
    colorizeArray(wide, 0, 11, lut, image);
    EXPECT_EQ(image.size(), QSize(5, 3));
}

// A ramp of 0..255 drawn over 256 x 64 pixels and written as PNG: every
// pixel column shows exactly the table entry of its value.
TEST(PlotImage, ExportedRampEqualsTheTable) {
    for (const char* name : {"viridis", "jet", "RdBu"}) {
        auto canvas = bareCanvas(512, 0, 256, 0, 1);
        NdArray ramp(NdArray::DType::UInt8, {1, 256});
        for (int k = 0; k < 256; ++k) ramp.set(k, k);
        const ColorLookup lut = ColorLookup::fromMap(name);
        canvas->axes->imshow(ramp, 0, 256, 0, 1, 0, 255, lut);
        QTemporaryDir dir;
        const QString file = dir.filePath("ramp.png");
        canvas->replot();
        canvas->saveFigure(file);
        const QImage img(file);
        ASSERT_EQ(img.size(), QSize(512, 512));
        for (int k = 0; k < 256; ++k) {
            // 512 pixels for 256 values give two columns per value. The second one is read: value
            // 10 is at column 21.
            const QRgb px = img.pixel(2 * k + 1, 256);
            // Value k normalised by 255 picks entry floor(k / 255 * 256).
            const QRgb want = lut.colors()[std::min(255, k * 256 / 255)];
            // The mask drops alpha, so just red, green and blue are compared.
            ASSERT_EQ(px & 0xffffff, want & 0xffffff) << name << " value " << k;
        }
    }
}

TEST(PlotImage, CursorValueAndExtent) {
    auto canvas = bareCanvas(200, 0, 4, 0, 2);
    NdArray a(NdArray::DType::UInt16, {2, 4});
    for (int k = 0; k < 8; ++k) a.set(k, 10 * k);
    auto* img = canvas->axes->imshow(a, 0, 4, 0, 2, 0, 70, ColorLookup::fromMap("gray"));
    EXPECT_EQ(img->valueAt(0.5, 0.5), 0.0);
    // Column 3 of row 1 is element 1 * 4 + 3 = 7, which holds 70.
    EXPECT_EQ(img->valueAt(3.5, 1.5), 70.0); // row 1 lies above row 0
    EXPECT_FALSE(img->valueAt(4.5, 0.5).has_value());
    EXPECT_EQ(img->cursorText(2.5), "[2.5]");
}
